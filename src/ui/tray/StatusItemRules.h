#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringView>

#include <chrono>

namespace quorvel {

// How the application shows itself in the desktop's tray.
enum class TrayForm {
    // No tray: no icon, and closing the main window quits.
    none,
    // A click on the icon opens the small window; the icon's menu offers Open,
    // Paste Link and Quit for hosts that only show menus.
    popover,
};

TrayForm trayForm(bool trayAvailable);

// Where the small window goes when it opens.
enum class PopoverPlacement {
    // Beside the tray icon, whose place the tray told.
    besideIcon,
    // Around the pointer: the tray keeps its icon's place to itself.
    atPointer,
    // Wherever the compositor puts it: the platform does not let an application
    // place its windows (Wayland), so the window opens unplaced.
    byCompositor,
};

// `platformName` is the Qt platform plugin's ("xcb", "wayland", "wayland-egl", ...).
PopoverPlacement popoverPlacement(QStringView platformName, bool iconPlaceKnown);

// What a click on the tray icon does to the small window.
enum class PopoverToggle {
    close,
    // The same click already closed it by taking the focus away: it stays closed.
    keepClosed,
    // The main window's content has not come on screen yet: bring the
    // application forward instead.
    showMainWindow,
    open,
};

// A click that arrives within this time after the window closed on losing the
// focus is the click that took the focus.
inline constexpr std::chrono::milliseconds popoverReopenGuard{400};

PopoverToggle popoverToggle(bool popoverShown, bool mainWindowShown, bool closedByFocusJustNow);

// Where the small window's top-left corner goes: centred below the tray icon
// (`anchor`) when the icon is in the upper half of the screen, above it
// otherwise, kept inside `available`. Without the icon's place (an empty
// anchor) the same around the pointer.
QPoint popoverPosition(const QRect& anchor, const QPoint& cursor, const QSize& size, const QRect& available);

}  // namespace quorvel
