/*
 * Brings the main window to the front, opening one if needed, and then switches the sidebar.
 * show() takes the stored activation token, chooses a window and leaves raising it and asking for
 * the focus to front(). The token reaches the platform through an environment variable, which both
 * of them may set.
 */
#include "MainWindowPresenter.h"

#include <QGuiApplication>
#include <QWindow>

namespace quorvel {

namespace {

constexpr char kActivationTokenVariable[] = "XDG_ACTIVATION_TOKEN";

QWindow* showingTopLevelWindow() {
    if (QWindow* focused = QGuiApplication::focusWindow()) return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() == Qt::Window) return window;
    return nullptr;
}

}  // namespace

void MainWindowPresenter::registerWindow(QWindow* window) {
    window_ = window;
}

QWindow* MainWindowPresenter::window() const {
    return window_;
}

void MainWindowPresenter::unregisterWindow(QWindow* window) {
    if (window_ == window) window_ = nullptr;
}

void MainWindowPresenter::show(std::optional<SidebarSelection> selection, const Select& select) {
    const QByteArray token = std::exchange(activationToken_, {});
    if (window_) {
        front(window_, token);
    } else if (openWindow_) {
        // A new window takes the token when its surface is made.
        if (!token.isEmpty()) qputenv(kActivationTokenVariable, token);
        openWindow_();
        // The token is left empty here because the environment already holds it for the new
        // window.
        if (window_) front(window_, {});
    } else if (QWindow* showing = showingTopLevelWindow()) {
        front(showing, token);
    }
    // Runs even when no window was found or opened.
    if (selection && select) select(*selection);
}

void MainWindowPresenter::front(QWindow* window, const QByteArray& activationToken) {
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible()) window->show();
    window->raise();
    if (window->isActive()) return;
    // The Wayland platform takes the token from the environment when it asks the
    // compositor for the focus.
    if (!activationToken.isEmpty()) qputenv(kActivationTokenVariable, activationToken);
    // Looks at the environment and not the parameter, so a token that show() set for a new window
    // counts too.
    const bool hasToken = !qgetenv(kActivationTokenVariable).isEmpty();
    window->requestActivate();
    if (!hasToken) window->alert(0);
}

}  // namespace quorvel
