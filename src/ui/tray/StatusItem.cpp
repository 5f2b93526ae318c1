/*
 * Puts an icon in the desktop's tray and opens or closes a small QML window from it. A click
 * passes through activated() to togglePopover(), where popoverToggle() picks the step from three
 * facts: whether the window is open, whether the main window is shown and whether a focus loss has
 * just closed the small one. Each opening builds a new window, and closePopover() is the one way
 * out, whether by click, focus loss, menu or destruction. popover_ is non-null only while that
 * window is open, and the handlers test it first.
 */
#include "StatusItem.h"

#include "AppViewModel.h"
#include "IconMap.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace quorvel {

namespace {

// screenAt() gives null for a point on no screen, such as a gap between monitors; the primary
// screen then stands in.
QScreen* screenAround(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

StatusItem::Platform StatusItem::Platform::detect() {
    return {QSystemTrayIcon::isSystemTrayAvailable(), QGuiApplication::platformName()};
}

StatusItem::StatusItem(QQmlEngine& engine, AppViewModel* viewModel, Actions actions, Platform platform, Clock clock,
                       QObject* parent)
    : QObject(parent),
      engine_(engine),
      viewModel_(viewModel),
      actions_(std::move(actions)),
      form_(trayForm(platform.trayAvailable)),
      platformName_(std::move(platform.name)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    // Leaves icon_ and menu_ null, so later code has to test icon_ before using it.
    if (form_ == TrayForm::none) return;

    menu_ = std::make_unique<QMenu>();
    QAction* open = menu_->addAction(tr("Open"));
    open->setObjectName(QStringLiteral("open"));
    connect(open, &QAction::triggered, this, [this] {
        closePopover();
        if (actions_.showMainWindow) actions_.showMainWindow(std::nullopt);
    });
    QAction* paste = menu_->addAction(tr("Paste Link"));
    paste->setObjectName(QStringLiteral("pasteLink"));
    connect(paste, &QAction::triggered, this, [this] {
        closePopover();
        if (actions_.pasteLink) actions_.pasteLink();
    });
    menu_->addSeparator();
    QAction* quit = menu_->addAction(tr("Quit"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QAction::triggered, this, &StatusItem::quit);

    icon_ = std::make_unique<QSystemTrayIcon>(IconMap::icon(QStringLiteral("arrow.down.circle")));
    icon_->setToolTip(QStringLiteral("Quorvel"));
    // The icon does not take ownership of the menu. menu_ is declared before icon_, so the icon is
    // destroyed first and never points at a deleted menu.
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &StatusItem::activated);
    icon_->show();
}

StatusItem::~StatusItem() {
    closePopover();
    if (icon_) icon_->hide();
}

void StatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    // The menu opens by itself on a right click; a double click also sent a Trigger.
    if (reason != QSystemTrayIcon::Trigger) return;
    togglePopover();
}

void StatusItem::togglePopover() {
    if (form_ != TrayForm::popover) return;
    // Clicking the icon can take the focus from the window and close it before this runs. popover_
    // is then already null, and without the time stamp the click meant to close would look like
    // one to open.
    const bool justClosed = closedByFocusAt_ && clock_() - *closedByFocusAt_ < popoverReopenGuard;
    // Cleared on each click, so one focus loss can hold back one click at most.
    closedByFocusAt_.reset();
    const bool mainWindowShown = actions_.mainWindowShown && actions_.mainWindowShown();
    switch (popoverToggle(popover_ != nullptr, mainWindowShown, justClosed)) {
        case PopoverToggle::close:
            closePopover();
            break;
        case PopoverToggle::keepClosed:
            break;
        case PopoverToggle::showMainWindow:
            if (actions_.showMainWindow) actions_.showMainWindow(std::nullopt);
            break;
        case PopoverToggle::open:
            openPopover();
            break;
    }
}

void StatusItem::openPopover() {
    if (!viewModel_) return;
    // Fresh content each time it opens.
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/tray/TrayPopover.qml")));
    QObject* created =
        component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(viewModel_.data())},
                                               {QStringLiteral("statusItem"), QVariant::fromValue(this)}});
    auto* window = qobject_cast<QQuickWindow*>(created);
    if (!window) {
        qWarning("The tray window could not be made: %s", qUtf8Printable(component.errorString()));
        // Handles both failures: null when nothing was made, or an object whose root is not a
        // window.
        delete created;
        return;
    }
    popover_ = window;
    popoverWasActive_ = false;
    connect(window, &QWindow::activeChanged, this, &StatusItem::popoverActiveChanged);
    // Its content grows and shrinks with the downloads it lists.
    connect(window, &QWindow::heightChanged, this, &StatusItem::placePopover);
    // Read once per opening, because placePopover() runs again at each height change and would
    // otherwise move the window after the pointer.
    popoverCursor_ = QCursor::pos();
    // Placed before show(), so the window does not first appear elsewhere and then jump.
    placePopover();
    window->show();
    window->raise();
    window->requestActivate();
    emit popoverOpened();
}

void StatusItem::placePopover() {
    if (!popover_) return;
    // Without an icon, or when the tray reports no geometry, the rectangle is empty and the saved
    // pointer position is used to find the screen.
    const QRect anchor = icon_ ? icon_->geometry() : QRect();
    placement_ = popoverPlacement(platformName_, !anchor.isEmpty());
    if (placement_ == PopoverPlacement::byCompositor) return;
    const QScreen* screen = screenAround(anchor.isEmpty() ? popoverCursor_ : anchor.center());
    const QRect available = screen ? screen->availableGeometry() : QRect();
    popover_->setPosition(popoverPosition(anchor, popoverCursor_, popover_->size(), available));
}

void StatusItem::popoverActiveChanged() {
    if (!popover_) return;
    if (popover_->isActive()) {
        popoverWasActive_ = true;
        return;
    }
    // There is no watching clicks elsewhere: losing the focus is what closes it.
    if (!popoverWasActive_) return;
    // Reached only after the window has been active once, so an inactive report during opening
    // does not close it. The time is stamped here and not in closePopover(), so closing by the
    // menu or a second click does not hold back the next click.
    closePopover();
    closedByFocusAt_ = clock_();
}

void StatusItem::closePopover() {
    if (!popover_) return;
    QQuickWindow* window = popover_;
    // Cleared and disconnected before hide(), since hiding can change the active state and would
    // lead back into popoverActiveChanged(). Deletion is deferred because the call may come from
    // the window's own QML or signal.
    popover_ = nullptr;
    disconnect(window, nullptr, this, nullptr);
    window->hide();
    window->deleteLater();
    emit popoverClosed();
}

void StatusItem::quit() {
    closePopover();
    if (actions_.quit) actions_.quit();
}

void StatusItem::openMainWindow(int destination) {
    // Comes before the callback test, so the small window closes even when no showMainWindow was
    // given.
    closePopover();
    if (!actions_.showMainWindow) return;
    actions_.showMainWindow(toSidebarSelection(destination));
}

}  // namespace quorvel
