/*
 * Backs the browser settings with three separate parts: the choice of sign-in browser, the
 * companions' addresses and the bookmarklet. The choice itself lives in the application's
 * settings; each settingsChanged announces it again and starts a background look for the sign-in
 * if the browser differs from the last one checked. The addresses are read once at construction,
 * which is why their properties are constant. Copying the bookmarklet sets a flag that a delayed
 * task on the executor clears.
 */
#include "BrowserSettingsModel.h"

#include "BackgroundWork.h"
#include "BrowserProfiles.h"
#include "LiveMainThreadExecutor.h"
#include "SafeBrowser.h"
#include "SettingsEdits.h"

#include <QJsonValue>

namespace quorvel {

// Each empty dependency falls back to the real one, so a test can replace just those it needs.
BrowserSettingsModel::BrowserSettingsModel(Dependencies deps, QObject* parent)
    : QObject(parent),
      executor_(deps.executor ? std::move(deps.executor) : std::make_shared<LiveMainThreadExecutor>()),
      clipboard_(deps.clipboard ? std::move(deps.clipboard) : PlainTextClipboard::system()),
      copiedFeedback_(deps.copiedFeedback),
      chromeExtensionURL_(companionURL(deps.bundleInfo, QStringLiteral("ChromeExtensionURL"))),
      firefoxAddonURL_(companionURL(deps.bundleInfo, QStringLiteral("FirefoxAddonURL"))),
      hasBrowserSignIn_(deps.hasBrowserSignIn ? std::move(deps.hasBrowserSignIn) : [](BrowserCookieSource browser) {
          return BrowserProfiles::hasSignIn(browser, BrowserProfiles::Folders::current());
      }) {}

BrowserSettingsModel::~BrowserSettingsModel() {
    resetBookmarklet_.cancel();
}

// The final emit and check run for a null view model too, so the picker and the warning don't keep
// showing the previous one's choice.
void BrowserSettingsModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    connections_.disconnectAll();
    vm_ = vm;
    if (vm) {
        connections_ << connect(vm, &AppViewModel::settingsChanged, this, [this] {
            emit cookieSourceChanged();
            checkBrowserSignIn();
        });
        connections_ << connect(vm, &AppViewModel::settingsLoadedChanged, this,
                                &BrowserSettingsModel::cookieSourceChanged);
    }
    emit cookieSourceChanged();
    checkBrowserSignIn();
}

void BrowserSettingsModel::startAfresh() {
    resetBookmarklet_.cancel();
    setBookmarkletCopied(false);
}

// ---- the browser whose sign-in downloads borrow ----

const QList<BrowserCookieSource>& BrowserSettingsModel::cookieSourceChoices() {
    // Built once, on first use. Labels and indexes both come from this list, so a picker index
    // means the same browser everywhere.
    static const QList<BrowserCookieSource> choices = [] {
        QList<BrowserCookieSource> offered = allCases<BrowserCookieSource>();
        offered.removeAll(BrowserCookieSource::safari);
        return offered;
    }();
    return choices;
}

QStringList BrowserSettingsModel::cookieSourceLabels() {
    return SettingsEdits::displayNames(cookieSourceChoices());
}

int BrowserSettingsModel::cookieSourceIndex() const {
    return SettingsEdits::shownChoice(cookieSourceChoices(), SettingsEdits::current(vm_).browserCookieSource());
}

// When nothing was stored, the signal makes the picker read the current choice again instead of
// staying on the one the user tried.
void BrowserSettingsModel::setCookieSourceIndex(int index) {
    if (!SettingsEdits::storeChoice(vm_.data(), cookieSourceChoices(), index, &DownloadOptions::browserCookies))
        emit cookieSourceChanged();
}

bool BrowserSettingsModel::showsCookieLockNotice() const {
    return SettingsEdits::current(vm_).browserCookieSource() != BrowserCookieSource::none;
}

QString BrowserSettingsModel::noSignInWarning(BrowserCookieSource browser) {
    return tr("No %1 sign-in found on this computer. Sign in with %1 first, or choose another browser.")
        .arg(displayName(browser));
}

// While the look is still running the answer is absent and counts as signed in, so no warning
// flashes up before the result is known.
QString BrowserSettingsModel::cookieSignInWarning() const {
    if (!checkedBrowser_ || browserSignedIn_.value_or(true)) return {};
    return noSignInWarning(*checkedBrowser_);
}

// settingsChanged also comes for unrelated settings, so an unchanged browser returns early and
// costs no disk access. The background work gets its own copy of hasBrowserSignIn_ and so doesn't
// reach into this object from another thread.
void BrowserSettingsModel::checkBrowserSignIn() {
    const BrowserCookieSource browser = SettingsEdits::current(vm_).browserCookieSource();
    if (checkedBrowser_ == browser) return;
    checkedBrowser_ = browser;
    // The old answer belongs to another browser; dropping it takes down its warning at once.
    browserSignedIn_.reset();
    if (browser == BrowserCookieSource::none) {
        // Nothing to look for.
        browserSignedIn_ = true;
        emit cookieSignInChanged();
        return;
    }
    emit cookieSignInChanged();
    // The look reads the disk; its answer counts only while that browser is still the choice.
    runInBackground(
        executor_, lifetime_.watch(), [check = hasBrowserSignIn_, browser] { return check(browser); },
        [this, browser](bool signedIn) {
            // If the user switches from one browser to another during the look, the first answer
            // arrives late and is dropped here.
            if (checkedBrowser_ != browser) return;
            browserSignedIn_ = signedIn;
            emit cookieSignInChanged();
        });
}

// ---- the companions ----

std::optional<QString> BrowserSettingsModel::companionURL(const QJsonObject& info, const QString& key) {
    // A missing key gives an undefined value, which isn't a string, so it is treated like an
    // unsuitable address: the companion isn't offered.
    const QJsonValue value = info.value(key);
    if (!value.isString() || !SafeBrowser::urlIfSafe(value.toString())) return std::nullopt;
    return value.toString();
}

void BrowserSettingsModel::openChromeExtension() {
    if (chromeExtensionURL_) SafeBrowser::open(*chromeExtensionURL_);
}

void BrowserSettingsModel::openFirefoxAddon() {
    if (firefoxAddonURL_) SafeBrowser::open(*firefoxAddonURL_);
}

QString BrowserSettingsModel::browserIntegrationCaption() const {
    if (showsChromeExtension() || showsFirefoxAddon())
        return tr(
            "Download directly from web browsers using our lightweight companion extension or one-click "
            "bookmarklet.");
    return tr("Download directly from web browsers using the one-click bookmarklet.");
}

// ---- the bookmarklet ----

QString BrowserSettingsModel::bookmarklet() {
    // encodeURIComponent keeps the page's own query inside the url parameter: "?v=1&t=2" travels
    // as "%3Fv%3D1%26t%3D2", so its & can't start a new parameter.
    return QStringLiteral(
        "javascript:window.location.href='quorvel://download?url='+encodeURIComponent(window.location.href);");
}

void BrowserSettingsModel::copyBookmarklet() {
    clipboard_->setText(bookmarklet());
    setBookmarkletCopied(true);
    // Each copy restarts the feedback: only the latest copy's wait clears it.
    resetBookmarklet_.cancel();
    const QPointer<BrowserSettingsModel> self = this;
    // With the default 2000 ms, copies at 0 and 1500 ms clear the feedback at 3500 ms, not at
    // 2000. The QPointer turns the task into a no-op if the model is gone by then.
    resetBookmarklet_ = executor_->postAfter(copiedFeedback_, [self] {
        if (self) self->setBookmarkletCopied(false);
    });
}

void BrowserSettingsModel::setBookmarkletCopied(bool copied) {
    if (bookmarkletCopied_ == copied) return;
    bookmarkletCopied_ = copied;
    emit bookmarkletCopiedChanged();
}

QString BrowserSettingsModel::bookmarkletAccessibleName() const {
    return bookmarkletCopied_ ? tr("Bookmarklet copied to clipboard") : tr("Copy Bookmarklet code to clipboard");
}

}  // namespace quorvel
