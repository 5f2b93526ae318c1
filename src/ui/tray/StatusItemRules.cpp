/*
 * Turns plain facts about the tray, the platform, the icon and the screen into decisions about the
 * small window; nothing here keeps state or touches a window, so the functions can be called in
 * any order.
 */
#include "StatusItemRules.h"

#include <algorithm>

namespace quorvel {

namespace {

// The gap between the icon and the window.
constexpr int kGap = 4;

// std::clamp is undefined when high is below low, as for a window larger than the screen; the low
// edge wins then.
int clampInto(int value, int low, int high) {
    return high < low ? low : std::clamp(value, low, high);
}

}  // namespace

TrayForm trayForm(bool trayAvailable) {
    return trayAvailable ? TrayForm::popover : TrayForm::none;
}

PopoverPlacement popoverPlacement(QStringView platformName, bool iconPlaceKnown) {
    if (platformName.startsWith(u"wayland")) return PopoverPlacement::byCompositor;
    return iconPlaceKnown ? PopoverPlacement::besideIcon : PopoverPlacement::atPointer;
}

PopoverToggle popoverToggle(bool popoverShown, bool mainWindowShown, bool closedByFocusJustNow) {
    if (popoverShown) return PopoverToggle::close;
    if (closedByFocusJustNow) return PopoverToggle::keepClosed;
    if (!mainWindowShown) return PopoverToggle::showMainWindow;
    return PopoverToggle::open;
}

QPoint popoverPosition(const QRect& anchor, const QPoint& cursor, const QSize& size, const QRect& available) {
    const QRect around = anchor.isEmpty() ? QRect(cursor, QSize(1, 1)) : anchor;
    const int x = around.x() + around.width() / 2 - size.width() / 2;
    const bool below = around.y() + around.height() / 2 < available.y() + available.height() / 2;
    // An icon at y 0, 24 high, in an area 1080 high has its middle at 12, above 540, so y is 23 +
    // 1 + 4 = 28.
    const int y = below ? around.bottom() + 1 + kGap : around.top() - kGap - size.height();
    return {clampInto(x, available.left(), available.right() + 1 - size.width()),
            clampInto(y, available.top(), available.bottom() + 1 - size.height())};
}

}  // namespace quorvel
