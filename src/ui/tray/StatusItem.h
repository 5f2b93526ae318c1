#pragma once

#include "SidebarSelection.h"
#include "StatusItemRules.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QQmlEngine;

namespace quorvel {

class AppViewModel;

// The application's icon in the desktop's tray and its small window: a click on
// the icon opens the window beside the icon (at the pointer when the tray does
// not tell where its icon is, wherever the compositor puts it where windows
// cannot be placed) and a second click closes it, as does the window losing the
// focus. The icon's menu offers Open, Paste Link and Quit. Without a tray there
// is no icon. GUI thread only; needs a QApplication.
class StatusItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application.")

public:
    struct Platform {
        bool trayAvailable = false;
        // The Qt platform plugin's name: whether a window may be placed follows from it.
        QString name;
        // The desktop's tray and this platform.
        static Platform detect();
    };

    struct Actions {
        // Brings the main window forward, on a destination when given.
        std::function<void(std::optional<SidebarSelection>)> showMainWindow;
        std::function<void()> pasteLink;
        std::function<void()> quit;
        // Whether the main window's content has come on screen.
        std::function<bool()> mainWindowShown;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The small window's content is made with `engine`, given `viewModel` as `vm`.
    StatusItem(QQmlEngine& engine, AppViewModel* viewModel, Actions actions, Platform platform = Platform::detect(),
               Clock clock = {}, QObject* parent = nullptr);
    ~StatusItem() override;

    TrayForm form() const { return form_; }
    // Closing the main window quits only when there is no tray to come back from.
    bool closingMainWindowQuits() const { return form_ == TrayForm::none; }
    // Null without a tray.
    QSystemTrayIcon* icon() const { return icon_.get(); }
    QMenu* menu() const { return menu_.get(); }
    // The small window while it is open, else null.
    QQuickWindow* popover() const { return popover_; }
    // Where the small window went when it last opened.
    PopoverPlacement placement() const { return placement_; }

    // A click on the icon (nothing unless the form is `popover`).
    void togglePopover();
    Q_INVOKABLE void closePopover();

    // For the small window's content: brings the main window forward and closes
    // the small window; `destination` is a SidebarSelection value, or -1 to
    // keep the current one.
    Q_INVOKABLE void openMainWindow(int destination = -1);
    Q_INVOKABLE void showQueue() { openMainWindow(int(SidebarSelection::queue)); }
    Q_INVOKABLE void showSettings() { openMainWindow(int(SidebarSelection::settings)); }
    // The application's quit sequence.
    Q_INVOKABLE void quit();

signals:
    void popoverOpened();
    void popoverClosed();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void openPopover();
    void popoverActiveChanged();
    // Keeps the small window beside the icon, and on the screen, at its size.
    void placePopover();

    QQmlEngine& engine_;
    QPointer<AppViewModel> viewModel_;
    const Actions actions_;
    const TrayForm form_;
    const QString platformName_;
    PopoverPlacement placement_ = PopoverPlacement::atPointer;
    const Clock clock_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QPointer<QQuickWindow> popover_;
    bool popoverWasActive_ = false;
    // Where the pointer was when the window opened, for trays that do not
    // tell where their icon is.
    QPoint popoverCursor_;
    std::optional<std::chrono::steady_clock::time_point> closedByFocusAt_;
};

}  // namespace quorvel
