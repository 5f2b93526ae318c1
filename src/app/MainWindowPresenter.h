#pragma once

#include "SidebarSelection.h"

#include <QByteArray>
#include <QPointer>

#include <functional>
#include <optional>

class QWindow;

namespace quorvel {

// Finds the main window and brings it to the front, reopening it when the user
// closed it, on a sidebar destination. The one way the shell fronts its window:
// menu commands, the tray and incoming links all come here. Main thread only.
//
// The view layer registers the window when it creates it and hands in how to
// make a new one; the registry forgets a window by itself when it is destroyed.
class MainWindowPresenter {
public:
    // Makes a new main window (which registers itself).
    using OpenWindow = std::function<void()>;
    using Select = std::function<void(SidebarSelection)>;

    void registerWindow(QWindow* window);
    // Forgets `window` if it is the registered one.
    void unregisterWindow(QWindow* window);
    QWindow* window() const;

    void setOpenWindow(OpenWindow openWindow) { openWindow_ = std::move(openWindow); }
    bool canOpenWindow() const { return static_cast<bool>(openWindow_); }

    // The activation token another start of the application handed over with its
    // request; the next show() uses it once.
    void setActivationToken(QByteArray token) { activationToken_ = std::move(token); }

    // Fronts the registered window; without one opens a new one; without a way to
    // open one fronts whichever top-level window is showing. Then, when given,
    // switches the sidebar through `select`.
    void show(std::optional<SidebarSelection> selection, const Select& select);

    // Unminimises, shows and raises `window` and asks for the focus: with the
    // activation token when there is one (the compositor needs it to hand over
    // the focus), else by asking for the user's attention.
    static void front(QWindow* window, const QByteArray& activationToken);

private:
    QPointer<QWindow> window_;
    OpenWindow openWindow_;
    QByteArray activationToken_;
};

}  // namespace quorvel
