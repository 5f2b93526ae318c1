/*
 * Connects the Settings screen to the application's settings and builds the models for its
 * sub-sections. Reads go through settings(), which falls back to default values without a view
 * model; writes go through SettingsEdits as a changed copy, and the view model's settingsChanged
 * then refreshes the properties. The picker setters share storeChoice, which also handles an index
 * that isn't offered. The sub-models are created once in the constructor, and setVm later gives
 * each its view model or, for the pattern editor, a binding that already follows vm_.
 */
#include "SettingsScreenModel.h"

#include "AppVersion.h"
#include "InstallLayout.h"
#include "SettingsEdits.h"
#include "WorkspaceLauncher.h"
#include "YtDlpCommandLines.h"

namespace quorvel {

SettingsScreenModel::SettingsScreenModel(QObject* parent) : SettingsScreenModel(Dependencies{}, parent) {}

SettingsScreenModel::SettingsScreenModel(Dependencies deps, QObject* parent)
    : QObject(parent),
      launcher_(deps.launcher ? std::move(deps.launcher) : std::make_shared<MediaOpener::WorkspaceLauncher>()) {
    // Resolved once, because both the version shown by the updates model and the browser model
    // need it.
    const QJsonObject bundleInfo = deps.bundleInfo ? *deps.bundleInfo : InstallLayout::bundleInfo();
    std::function<QDateTime()> now =
        deps.now ? std::move(deps.now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); });
    // The lambdas look up vm_ at each call, so the editor follows later setVm calls without being
    // told. Its constructor already calls the getter, at a time when vm_ is still null, so it
    // starts from the default pattern.
    outputPattern_ = new OutputPatternEditorModel({[this] { return settings().outputTemplate; },
                                                   [this](const QString& pattern) {
                                                       SettingsEdits::write(
                                                           vm_, [&](AppSettings& s) { s.outputTemplate = pattern; });
                                                   }},
                                                  std::move(now), this);
    // Like the other sub-models, parented to this object, which deletes it; the raw pointers stay
    // valid for as long as this object lives.
    engine_ = new EngineStatusModel(this);
    updates_ = new AppUpdatesModel(AppVersion::from(bundleInfo), this);
    browsers_ = new BrowserSettingsModel({.executor = std::move(deps.executor),
                                          .clipboard = std::move(deps.clipboard),
                                          .bundleInfo = bundleInfo,
                                          .copiedFeedback = deps.copiedFeedback,
                                          .hasBrowserSignIn = std::move(deps.hasBrowserSignIn)},
                                         this);
}

void SettingsScreenModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    // Without this, a replaced view model would still trigger refreshes and resets here.
    connections_.disconnectAll();
    vm_ = vm;
    if (vm) {
        connections_ << connect(vm, &AppViewModel::settingsChanged, this, [this] {
            emit settingsChanged();
            // The editor's properties have their own change signals, so settingsChanged alone
            // wouldn't refresh the pattern field or its example.
            outputPattern_->notifyPatternChanged();
        });
        // The stored pattern replaces the defaults: the editor opens on it.
        connections_ << connect(vm, &AppViewModel::settingsLoadedChanged, outputPattern_,
                                &OutputPatternEditorModel::reset);
        // settingsReady is announced by settingsChanged too, so the end of loading has to raise it
        // even if no value differs from the defaults.
        connections_ << connect(vm, &AppViewModel::settingsLoadedChanged, this, &SettingsScreenModel::settingsChanged);
    }
    engine_->setVm(vm);
    updates_->setVm(vm);
    browsers_->setVm(vm);
    // Comes after vm_ and the parts are set, because the editor's reset reads the pattern through
    // vm_ and would otherwise judge the previous one.
    resetViewState();
    emit vmChanged();
    emit settingsChanged();
}

void SettingsScreenModel::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // Only showing resets; hiding leaves the state alone. As active_ starts true, a first
    // setActive(true) returns early, and the reset in setVm covers that first display.
    if (active) resetViewState();
    emit activeChanged();
}

void SettingsScreenModel::resetViewState() {
    browsers_->startAfresh();
    outputPattern_->reset();
}

const AppSettings& SettingsScreenModel::settings() const {
    return SettingsEdits::current(vm_);
}

// The type of the member pointer selects the SettingsEdits overload: a DownloadOptions field is
// written inside defaultOptions, an AppSettings field directly in the record.
template <class T, class Field>
void SettingsScreenModel::storeChoice(const QList<T>& choices, int index, Field field) {
    // A refused index changes no setting, so no signal would follow by itself. Raising it here
    // makes the picker read its index again and drop the choice it was showing.
    if (!SettingsEdits::storeChoice(vm_.data(), choices, index, field)) emit settingsChanged();
}

// ---- downloads ----

void SettingsScreenModel::chooseDownloadFolder(const QUrl& folder) {
    // The path goes into the settings as a plain file path, which an address such as an https one
    // can't supply.
    if (folder.isEmpty() || !folder.isLocalFile()) return;
    const QString path = folder.toLocalFile();
    if (path.isEmpty()) return;
    SettingsEdits::write(vm_, [&](AppSettings& s) { s.downloadDirectory = path; });
}

void SettingsScreenModel::revealDownloadFolder() {
    // Uses downloadFolder() and not the stored directory, so there is a folder to show even when
    // the user has chosen none.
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
    // Positions and values differ, so the index must go through this list: a stored 4 shows at
    // index 3, index 6 stores 8, and a stored 7 shows as -1. Reordering changes only the picker,
    // since the number itself is stored.
    static const QList<qint64> choices{1, 2, 3, 4, 5, 6, 8, 10};
    return choices;
}

QStringList SettingsScreenModel::concurrencyLabels() {
    QStringList labels;
    // The mark is found by comparing with a fresh settings record, so it follows the built-in
    // default and not the user's current choice.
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
    // Labels, shown index and stored choice are all taken from the same allCases list, which keeps
    // a label's position equal to its index. The other enum pickers below rely on the same rule.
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
    // An unusable code is stored too, so the field keeps what the user typed while
    // subtitleLanguageWarning explains the consequence.
    SettingsEdits::write(vm_, [&](AppSettings& s) { s.defaultOptions.subtitleLanguage = language; });
}

QString SettingsScreenModel::subtitleLanguageWarning(const QString& language) {
    // The check belongs to the command line code, so the warning follows its rule instead of a
    // second copy kept here.
    if (YtDlpCommandLines::isUsableSubtitleLanguage(language)) return {};
    return tr(
        "A language code holds only letters, digits and , . _ * - so downloads use English (en) until "
        "this one is changed.");
}

}  // namespace quorvel
