#pragma once

#include "AppSettings.h"
#include "AppUpdatesModel.h"
#include "AppViewModel.h"
#include "BrowserSettingsModel.h"
#include "ConnectionGroup.h"
#include "EngineStatusModel.h"
#include "MainThreadExecutor.h"
#include "MediaOpener.h"
#include "OutputPatternEditorModel.h"
#include "PlainTextClipboard.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The Settings screen: one property per picker and field, each reading the
// app-wide settings and writing a copy with that one field changed (the
// settings store saves it shortly after the last change). The switches bind to
// their keys themselves (SettingSwitch); the engine's rows, the application
// updates and the browser rows are models of their own that this one makes and
// hands the view model.
//
// The view state (the pattern editor's custom flag, the bookmarklet feedback)
// starts afresh each time the screen is shown again (`active`).
class SettingsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(quorvel::OutputPatternEditorModel* outputPattern READ outputPattern CONSTANT)
    Q_PROPERTY(quorvel::EngineStatusModel* engine READ engine CONSTANT)
    Q_PROPERTY(quorvel::AppUpdatesModel* updates READ updates CONSTANT)
    Q_PROPERTY(quorvel::BrowserSettingsModel* browsers READ browsers CONSTANT)

    // The stored settings have been read: until then the controls that change
    // them are disabled, since a change would not be taken.
    Q_PROPERTY(bool settingsReady READ settingsReady NOTIFY settingsChanged)

    // Downloads. A picker index of -1 shows no choice: a stored value the picker
    // doesn't offer stays until the user picks one.
    Q_PROPERTY(QString downloadDirectory READ downloadDirectory NOTIFY settingsChanged)
    // Where downloads go: the stored folder, else the default one. The folder chooser starts there.
    Q_PROPERTY(QString downloadFolder READ downloadFolder NOTIFY settingsChanged)
    Q_PROPERTY(QStringList qualityLabels READ qualityLabels CONSTANT)
    Q_PROPERTY(int qualityIndex READ qualityIndex WRITE setQualityIndex NOTIFY settingsChanged)
    Q_PROPERTY(QStringList concurrencyLabels READ concurrencyLabels CONSTANT)
    Q_PROPERTY(int concurrencyIndex READ concurrencyIndex WRITE setConcurrencyIndex NOTIFY settingsChanged)

    Q_PROPERTY(QStringList audioFormatLabels READ audioFormatLabels CONSTANT)
    Q_PROPERTY(int audioFormatIndex READ audioFormatIndex WRITE setAudioFormatIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString audioFormatCaption READ audioFormatCaption NOTIFY settingsChanged)

    Q_PROPERTY(QStringList sponsorBlockActionLabels READ sponsorBlockActionLabels CONSTANT)
    Q_PROPERTY(int sponsorBlockActionIndex READ sponsorBlockActionIndex WRITE setSponsorBlockActionIndex NOTIFY
                   settingsChanged)

    Q_PROPERTY(QStringList subtitleModeLabels READ subtitleModeLabels CONSTANT)
    Q_PROPERTY(int subtitleModeIndex READ subtitleModeIndex WRITE setSubtitleModeIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString subtitleLanguage READ subtitleLanguage WRITE setSubtitleLanguage NOTIFY settingsChanged)
    // Empty while the code can be handed to the engine.
    Q_PROPERTY(QString subtitleLanguageWarning READ subtitleLanguageWarning NOTIFY settingsChanged)

public:
    // The stored values of "Simultaneous downloads", in the picker's order.
    static const QList<qint64>& concurrencyChoices();

    // What the screen and its parts reach outside themselves; a test fills it.
    struct Dependencies {
        // Runs the end of the "Copied" feedback and takes the browser sign-in
        // look's answer back. Default: the Qt event loop.
        std::shared_ptr<MainThreadExecutor> executor;
        // Default: the desktop's clipboard.
        std::shared_ptr<PlainTextClipboard> clipboard;
        // Shows the download folder. Default: the desktop's file manager.
        std::shared_ptr<MediaOpener::Launching> launcher;
        // The installation's information file (version, build, companion
        // addresses). Default: the installed one.
        std::optional<QJsonObject> bundleInfo;
        // The example path's date. Default: the current time.
        std::function<QDateTime()> now;
        std::chrono::milliseconds copiedFeedback = BrowserSettingsModel::defaultCopiedFeedback;
        // Whether the browser's sign-in can be borrowed here; called off the GUI
        // thread. Default: a profile in this user's browser folders.
        std::function<bool(BrowserCookieSource)> hasBrowserSignIn;
    };

    explicit SettingsScreenModel(QObject* parent = nullptr);
    explicit SettingsScreenModel(Dependencies dependencies, QObject* parent = nullptr);

    AppViewModel* vm() const { return vm_; }
    // Hands the view model on to the engine, updates and browser parts too.
    void setVm(AppViewModel* vm);
    bool active() const { return active_; }
    // Shown again after being hidden: the view state starts afresh.
    void setActive(bool active);
    OutputPatternEditorModel* outputPattern() const { return outputPattern_; }
    EngineStatusModel* engine() const { return engine_; }
    AppUpdatesModel* updates() const { return updates_; }
    BrowserSettingsModel* browsers() const { return browsers_; }
    bool settingsReady() const { return vm_ && vm_->settingsLoaded(); }
    // Shows the download folder through `launcher` from now on (a screen the
    // view made, in a test that must show nothing for real).
    void setLauncher(std::shared_ptr<MediaOpener::Launching> launcher) { launcher_ = std::move(launcher); }

    // ---- downloads ----
    QString downloadDirectory() const { return settings().downloadDirectory; }
    QString downloadFolder() const { return settings().downloadFolder(); }
    // The folder dialog's choice; an empty or non-local address changes nothing.
    Q_INVOKABLE void chooseDownloadFolder(const QUrl& folder);
    Q_INVOKABLE void revealDownloadFolder();
    static QStringList qualityLabels();
    int qualityIndex() const;
    void setQualityIndex(int index);
    static QStringList concurrencyLabels();
    int concurrencyIndex() const;
    void setConcurrencyIndex(int index);

    // ---- audio, sponsor segments, subtitles ----
    static QStringList audioFormatLabels();
    int audioFormatIndex() const;
    void setAudioFormatIndex(int index);
    QString audioFormatCaption() const { return downloadContentsDescription(settings().defaultAudioFormat()); }
    static QStringList sponsorBlockActionLabels();
    int sponsorBlockActionIndex() const;
    void setSponsorBlockActionIndex(int index);
    static QStringList subtitleModeLabels();
    int subtitleModeIndex() const;
    void setSubtitleModeIndex(int index);
    QString subtitleLanguage() const { return settings().defaultOptions.subtitleLanguage; }
    // Stored as typed.
    void setSubtitleLanguage(const QString& language);
    QString subtitleLanguageWarning() const { return subtitleLanguageWarning(subtitleLanguage()); }
    static QString subtitleLanguageWarning(const QString& language);

signals:
    void vmChanged();
    void activeChanged();
    void settingsChanged();

private:
    const AppSettings& settings() const;
    // Stores the choice at `index`; a refused one tells the picker to show what stands.
    template <class T, class Field>
    void storeChoice(const QList<T>& choices, int index, Field field);
    void resetViewState();

    std::shared_ptr<MediaOpener::Launching> launcher_;

    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    OutputPatternEditorModel* outputPattern_ = nullptr;
    EngineStatusModel* engine_ = nullptr;
    AppUpdatesModel* updates_ = nullptr;
    BrowserSettingsModel* browsers_ = nullptr;
    bool active_ = true;
};

}  // namespace quorvel
