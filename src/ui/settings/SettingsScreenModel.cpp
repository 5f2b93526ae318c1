#include "SettingsScreenModel.h"

#include "AppVersion.h"
#include "BackgroundWork.h"
#include "BrowserProfiles.h"
#include "InstallLayout.h"
#include "LiveMainThreadExecutor.h"
#include "SafeBrowser.h"
#include "SettingsEdits.h"
#include "WorkspaceLauncher.h"
#include "YtDlpCommandLines.h"

#include <QJsonValue>

namespace quorvel {

namespace {

QJsonObject bundleInfoOf(const SettingsScreenModel::Dependencies& deps) {
    return deps.bundleInfo ? *deps.bundleInfo : InstallLayout::bundleInfo();
}

}  // namespace

SettingsScreenModel::SettingsScreenModel(QObject* parent) : SettingsScreenModel(Dependencies{}, parent) {}

SettingsScreenModel::SettingsScreenModel(Dependencies deps, QObject* parent)
    : QObject(parent),
      executor_(deps.executor ? std::move(deps.executor) : std::make_shared<LiveMainThreadExecutor>()),
      clipboard_(deps.clipboard ? std::move(deps.clipboard) : PlainTextClipboard::system()),
      launcher_(deps.launcher ? std::move(deps.launcher) : std::make_shared<MediaOpener::WorkspaceLauncher>()),
      copiedFeedback_(deps.copiedFeedback),
      chromeExtensionURL_(companionURL(bundleInfoOf(deps), QStringLiteral("ChromeExtensionURL"))),
      firefoxAddonURL_(companionURL(bundleInfoOf(deps), QStringLiteral("FirefoxAddonURL"))),
      hasBrowserSignIn_(deps.hasBrowserSignIn ? std::move(deps.hasBrowserSignIn) : [](BrowserCookieSource browser) {
          return BrowserProfiles::hasSignIn(browser, BrowserProfiles::Folders::current());
      }) {
    std::function<QDateTime()> now =
        deps.now ? std::move(deps.now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); });
    outputPattern_ = new OutputPatternEditorModel({[this] { return settings().outputTemplate; },
                                                   [this](const QString& pattern) {
                                                       SettingsEdits::write(
                                                           vm_, [&](AppSettings& s) { s.outputTemplate = pattern; });
                                                   }},
                                                  std::move(now), this);
    engine_ = new EngineStatusModel(this);
    updates_ = new AppUpdatesModel(AppVersion::from(bundleInfoOf(deps)), this);
}

SettingsScreenModel::~SettingsScreenModel() {
    resetBookmarklet_.cancel();
}

void SettingsScreenModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    connections_.disconnectAll();
    vm_ = vm;
    if (vm) {
        connections_ << connect(vm, &AppViewModel::settingsChanged, this, [this] {
            emit settingsChanged();
            outputPattern_->notifyPatternChanged();
            checkBrowserSignIn();
        });
        // The stored pattern replaces the defaults: the editor opens on it.
        connections_ << connect(vm, &AppViewModel::settingsLoadedChanged, outputPattern_,
                                &OutputPatternEditorModel::reset);
        connections_ << connect(vm, &AppViewModel::settingsLoadedChanged, this, &SettingsScreenModel::settingsChanged);
    }
    engine_->setVm(vm);
    updates_->setVm(vm);
    resetViewState();
    emit vmChanged();
    emit settingsChanged();
    checkBrowserSignIn();
}

void SettingsScreenModel::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (active) resetViewState();
    emit activeChanged();
}

void SettingsScreenModel::resetViewState() {
    resetBookmarklet_.cancel();
    setBookmarkletCopied(false);
    outputPattern_->reset();
}

const AppSettings& SettingsScreenModel::settings() const {
    return SettingsEdits::current(vm_);
}

template <class T, class Field>
void SettingsScreenModel::storeChoice(const QList<T>& choices, int index, Field field) {
    if (!SettingsEdits::storeChoice(vm_.data(), choices, index, field)) emit settingsChanged();
}

// ---- downloads ----

void SettingsScreenModel::chooseDownloadFolder(const QUrl& folder) {
    if (folder.isEmpty() || !folder.isLocalFile()) return;
    const QString path = folder.toLocalFile();
    if (path.isEmpty()) return;
    SettingsEdits::write(vm_, [&](AppSettings& s) { s.downloadDirectory = path; });
}

void SettingsScreenModel::revealDownloadFolder() {
    launcher_->showFolder(QUrl::fromLocalFile(settings().downloadFolder()));
}

QStringList SettingsScreenModel::qualityLabels() {
    QStringList labels;
    for (const DownloadQuality& quality : DownloadQuality::allCases()) labels << quality.rawValue();
    return labels;
}

int SettingsScreenModel::qualityIndex() const {
    return SettingsEdits::shownChoice(DownloadQuality::allCases(), settings().defaultOptions.quality);
}

void SettingsScreenModel::setQualityIndex(int index) {
    storeChoice(DownloadQuality::allCases(), index, &DownloadOptions::quality);
}

const QList<qint64>& SettingsScreenModel::concurrencyChoices() {
    static const QList<qint64> choices{1, 2, 3, 4, 5, 6, 8, 10};
    return choices;
}

QStringList SettingsScreenModel::concurrencyLabels() {
    QStringList labels;
    for (qint64 value : concurrencyChoices())
        labels << (value == AppSettings{}.maxConcurrentDownloads ? tr("%1 (Default)").arg(value)
                                                                 : QString::number(value));
    return labels;
}

int SettingsScreenModel::concurrencyIndex() const {
    return SettingsEdits::shownChoice(concurrencyChoices(), settings().maxConcurrentDownloads);
}

void SettingsScreenModel::setConcurrencyIndex(int index) {
    storeChoice(concurrencyChoices(), index, &AppSettings::maxConcurrentDownloads);
}

// ---- audio, sponsor segments, subtitles ----

QStringList SettingsScreenModel::audioFormatLabels() {
    return SettingsEdits::displayNames(allCases<AudioFormat>());
}

int SettingsScreenModel::audioFormatIndex() const {
    return SettingsEdits::shownChoice(allCases<AudioFormat>(), settings().defaultAudioFormat());
}

void SettingsScreenModel::setAudioFormatIndex(int index) {
    storeChoice(allCases<AudioFormat>(), index, &DownloadOptions::audioFormat);
}

QStringList SettingsScreenModel::sponsorBlockActionLabels() {
    return SettingsEdits::displayNames(allCases<SponsorBlockAction>());
}

int SettingsScreenModel::sponsorBlockActionIndex() const {
    return SettingsEdits::shownChoice(allCases<SponsorBlockAction>(), settings().defaultOptions.sponsorBlockAction);
}

void SettingsScreenModel::setSponsorBlockActionIndex(int index) {
    storeChoice(allCases<SponsorBlockAction>(), index, &DownloadOptions::sponsorBlockAction);
}

QStringList SettingsScreenModel::subtitleModeLabels() {
    return SettingsEdits::displayNames(allCases<SubtitleMode>());
}

int SettingsScreenModel::subtitleModeIndex() const {
    return SettingsEdits::shownChoice(allCases<SubtitleMode>(), settings().defaultOptions.subtitleMode);
}

void SettingsScreenModel::setSubtitleModeIndex(int index) {
    storeChoice(allCases<SubtitleMode>(), index, &DownloadOptions::subtitleMode);
}

void SettingsScreenModel::setSubtitleLanguage(const QString& language) {
    SettingsEdits::write(vm_, [&](AppSettings& s) { s.defaultOptions.subtitleLanguage = language; });
}

QString SettingsScreenModel::subtitleLanguageWarning(const QString& language) {
    if (YtDlpService::isUsableSubtitleLanguage(language)) return {};
    return tr(
        "A language code holds only letters, digits and , . _ * - so downloads use English (en) until "
        "this one is changed.");
}

// ---- browsers ----

const QList<BrowserCookieSource>& SettingsScreenModel::cookieSourceChoices() {
    static const QList<BrowserCookieSource> choices = [] {
        QList<BrowserCookieSource> offered = allCases<BrowserCookieSource>();
        offered.removeAll(BrowserCookieSource::safari);
        return offered;
    }();
    return choices;
}

QStringList SettingsScreenModel::cookieSourceLabels() {
    return SettingsEdits::displayNames(cookieSourceChoices());
}

int SettingsScreenModel::cookieSourceIndex() const {
    return SettingsEdits::shownChoice(cookieSourceChoices(), settings().browserCookieSource());
}

void SettingsScreenModel::setCookieSourceIndex(int index) {
    storeChoice(cookieSourceChoices(), index, &DownloadOptions::browserCookies);
}

QString SettingsScreenModel::noSignInWarning(BrowserCookieSource browser) {
    return tr("No %1 sign-in found on this computer. Sign in with %1 first, or choose another browser.")
        .arg(displayName(browser));
}

QString SettingsScreenModel::cookieSignInWarning() const {
    if (!checkedBrowser_ || browserSignedIn_.value_or(true)) return {};
    return noSignInWarning(*checkedBrowser_);
}

void SettingsScreenModel::checkBrowserSignIn() {
    const BrowserCookieSource browser = settings().browserCookieSource();
    if (checkedBrowser_ == browser) return;
    checkedBrowser_ = browser;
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
            if (checkedBrowser_ != browser) return;
            browserSignedIn_ = signedIn;
            emit cookieSignInChanged();
        });
}

std::optional<QString> SettingsScreenModel::companionURL(const QJsonObject& info, const QString& key) {
    const QJsonValue value = info.value(key);
    if (!value.isString() || !SafeBrowser::urlIfSafe(value.toString())) return std::nullopt;
    return value.toString();
}

void SettingsScreenModel::openChromeExtension() {
    if (chromeExtensionURL_) SafeBrowser::open(*chromeExtensionURL_);
}

void SettingsScreenModel::openFirefoxAddon() {
    if (firefoxAddonURL_) SafeBrowser::open(*firefoxAddonURL_);
}

QString SettingsScreenModel::bookmarklet() {
    return QStringLiteral(
        "javascript:window.location.href='quorvel://download?url='+encodeURIComponent(window.location.href);");
}

void SettingsScreenModel::copyBookmarklet() {
    clipboard_->setText(bookmarklet());
    setBookmarkletCopied(true);
    // Each copy restarts the feedback: only the latest copy's wait clears it.
    resetBookmarklet_.cancel();
    const QPointer<SettingsScreenModel> self = this;
    resetBookmarklet_ = executor_->postAfter(copiedFeedback_, [self] {
        if (self) self->setBookmarkletCopied(false);
    });
}

void SettingsScreenModel::setBookmarkletCopied(bool copied) {
    if (bookmarkletCopied_ == copied) return;
    bookmarkletCopied_ = copied;
    emit bookmarkletCopiedChanged();
}

QString SettingsScreenModel::bookmarkletAccessibleName() const {
    return bookmarkletCopied_ ? tr("Bookmarklet copied to clipboard") : tr("Copy Bookmarklet code to clipboard");
}

QString SettingsScreenModel::browserIntegrationCaption() const {
    if (showsChromeExtension() || showsFirefoxAddon())
        return tr(
            "Download directly from web browsers using our lightweight companion extension or one-click "
            "bookmarklet.");
    return tr("Download directly from web browsers using the one-click bookmarklet.");
}

}  // namespace quorvel
