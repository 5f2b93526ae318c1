#pragma once

#include "AppSettings.h"
#include "AppViewModel.h"
#include "ConnectionGroup.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "PlainTextClipboard.h"

#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The Settings screen's browser rows: the browser whose sign-in downloads
// borrow, with a warning when it has none here; the companion extensions' store
// pages; and the bookmarklet with its short "Copied" feedback, which starts
// afresh each time the screen is shown again (startAfresh).
class BrowserSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Settings screen's model")
    Q_PROPERTY(QStringList cookieSourceLabels READ cookieSourceLabels CONSTANT)
    // -1 shows no choice: a stored browser the picker doesn't offer stays until the user picks one.
    Q_PROPERTY(int cookieSourceIndex READ cookieSourceIndex WRITE setCookieSourceIndex NOTIFY cookieSourceChanged)
    // A browser is chosen: the lock notice replaces the explanation.
    Q_PROPERTY(bool showsCookieLockNotice READ showsCookieLockNotice NOTIFY cookieSourceChanged)
    // Empty unless the chosen browser has no sign-in the engine can read here.
    Q_PROPERTY(QString cookieSignInWarning READ cookieSignInWarning NOTIFY cookieSignInChanged)

    Q_PROPERTY(bool showsChromeExtension READ showsChromeExtension CONSTANT)
    Q_PROPERTY(bool showsFirefoxAddon READ showsFirefoxAddon CONSTANT)
    // Speaks of the companion extension only while one is offered.
    Q_PROPERTY(QString browserIntegrationCaption READ browserIntegrationCaption CONSTANT)
    Q_PROPERTY(bool bookmarkletCopied READ bookmarkletCopied NOTIFY bookmarkletCopiedChanged)
    Q_PROPERTY(QString bookmarkletAccessibleName READ bookmarkletAccessibleName NOTIFY bookmarkletCopiedChanged)

public:
    static constexpr std::chrono::milliseconds defaultCopiedFeedback{2000};

    struct Dependencies {
        // Runs the end of the "Copied" feedback and takes the sign-in look's
        // answer back. Default: the Qt event loop.
        std::shared_ptr<MainThreadExecutor> executor;
        // Default: the desktop's clipboard.
        std::shared_ptr<PlainTextClipboard> clipboard;
        // The installation's information file, for the companions' addresses.
        QJsonObject bundleInfo;
        std::chrono::milliseconds copiedFeedback = defaultCopiedFeedback;
        // Whether the browser's sign-in can be borrowed here; called off the GUI
        // thread. Default: a profile in this user's browser folders.
        std::function<bool(BrowserCookieSource)> hasBrowserSignIn;
    };

    explicit BrowserSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
    ~BrowserSettingsModel() override;

    void setVm(AppViewModel* vm);
    // The screen is shown again: no "Copied" from before.
    void startAfresh();

    // ---- the browser whose sign-in downloads borrow ----
    // The browsers offered; Safari's sign-in can't be read on this system.
    static const QList<BrowserCookieSource>& cookieSourceChoices();
    static QStringList cookieSourceLabels();
    int cookieSourceIndex() const;
    void setCookieSourceIndex(int index);
    bool showsCookieLockNotice() const;
    QString cookieSignInWarning() const;
    static QString noSignInWarning(BrowserCookieSource browser);

    // ---- the companions ----
    bool showsChromeExtension() const { return chromeExtensionURL_.has_value(); }
    bool showsFirefoxAddon() const { return firefoxAddonURL_.has_value(); }
    Q_INVOKABLE void openChromeExtension();
    Q_INVOKABLE void openFirefoxAddon();
    QString browserIntegrationCaption() const;
    // A companion's address from the bundle when it is a safe web link.
    static std::optional<QString> companionURL(const QJsonObject& info, const QString& key);

    // ---- the bookmarklet ----
    // Handed to the browser as a bookmark; it opens the page's address with the
    // application's link scheme.
    static QString bookmarklet();
    // Puts the bookmarklet on the clipboard and shows "Copied" until the
    // feedback time after the latest copy.
    Q_INVOKABLE void copyBookmarklet();
    bool bookmarkletCopied() const { return bookmarkletCopied_; }
    QString bookmarkletAccessibleName() const;

signals:
    void cookieSourceChanged();
    void cookieSignInChanged();
    void bookmarkletCopiedChanged();

private:
    void setBookmarkletCopied(bool copied);
    // Looks for the chosen browser's sign-in when the choice changed.
    void checkBrowserSignIn();

    std::shared_ptr<MainThreadExecutor> executor_;
    std::shared_ptr<PlainTextClipboard> clipboard_;
    std::chrono::milliseconds copiedFeedback_;
    const std::optional<QString> chromeExtensionURL_;
    const std::optional<QString> firefoxAddonURL_;
    std::function<bool(BrowserCookieSource)> hasBrowserSignIn_;

    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    bool bookmarkletCopied_ = false;
    DelayedTask resetBookmarklet_;
    // The browser last looked for, and what was found (absent while looking).
    std::optional<BrowserCookieSource> checkedBrowser_;
    std::optional<bool> browserSignedIn_;
    LifetimeToken lifetime_;
};

}  // namespace quorvel
