#pragma once

#include "AppTheme.h"
#include "AppViewModel.h"
#include "ConnectionGroup.h"
#include "DuplicateDownload.h"
#include "EditorCompatibility.h"
#include "StatusFeed.h"
#include "VideoMetadata.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// One notice of the New Download form about what the download will run into.
struct Advisory {
    // Also the order they are shown in; each shows at most once.
    enum class Kind {
        duplicate,  // the same output is already in the queue: the large notice
        sameLink,   // the same link with another output
        lowDiskSpace,
        siteHealth,               // the status feed says the site's downloads fail
        editorCompatibility,      // editing applications may not open the video
        subtitleTranslation,      // the wanted subtitles are only a machine translation
        resolutionDrop,           // the editor-compatible setting lowers the resolution
        sponsorBlockUnavailable,  // segments cannot be cut without a helper tool
        engine,                   // the engine check failed, or a newer engine exists
    };

    struct Action {
        enum class Kind {
            openSettings,
            useLanguage,
            retryEngineCheck,
            updateApp,
            resumeInQueue,
            viewInQueue,
            viewInLibrary,
            downloadAnyway
        };
        Kind kind = Kind::openSettings;
        QString title;
        QString help;            // hover help; the title when there is none to add
        QString accessibleName;  // what a screen reader says of the button
        ThemeColor tint = ThemeColor::secondary;
        QString language;  // useLanguage: the code to switch to
        QUuid item;        // resumeInQueue: the paused item
        bool operator==(const Action&) const = default;
    };

    Kind kind = Kind::sameLink;
    QString symbol;
    ThemeColor tint = ThemeColor::secondary;        // the wash and the outline
    ThemeColor symbolTint = ThemeColor::secondary;  // the symbol
    ThemeColor textTint = ThemeColor::secondary;    // the first line
    QString message;
    std::optional<QString> detail;
    std::optional<Action> action;           // the row's button; the notice's queue button
    std::optional<Action> secondaryAction;  // the notice's download button

    bool operator==(const Advisory&) const = default;
};

// What the notices are worked out from.
struct AdvisoryInputs {
    std::optional<DuplicateDownload> duplicate;
    std::optional<QString> lowDiskSpaceWarning;
    // The status feed's entry for the link's site; absent without a feed or a match.
    std::optional<SiteStatus> site;
    std::optional<EditorCompatibility::Notice> editorNotice;
    bool downloadSubtitles = false;
    bool subtitlesBlockedByTrim = false;
    QString subtitleLanguage;
    std::optional<VideoMetadata> preview;
    std::optional<EditorCompatibility::ResolutionDrop> resolutionDrop;
    bool sponsorBlock = false;
    bool sponsorBlockUnavailable = false;
    std::optional<QString> engineCheckError;
    bool engineUpdateAvailable = false;
    std::optional<QString> engineLatestTag;
};

// The notices above the New Download form's summary bar, in their fixed order;
// none when nothing applies. Follows the models notice by notice: a notice that
// comes, goes or changes is one row inserted, removed or repainted.
class AdvisoriesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        IsDuplicateNoticeRole,
        SymbolRole,
        TintRole,
        SymbolTintRole,
        TextTintRole,
        MessageRole,
        DetailRole,
        HasDetailRole,
        HasActionRole,
        ActionTitleRole,
        ActionHelpRole,
        ActionAccessibleNameRole,
        ActionTintRole,
        HasSecondaryActionRole,
        SecondaryActionTitleRole,
        SecondaryActionAccessibleNameRole,
        SecondaryActionTintRole,
    };
    Q_ENUM(Role)

    explicit AdvisoriesModel(QObject* parent = nullptr);

    static QList<Advisory> advisories(const AdvisoryInputs& inputs);
    // The large notice of a duplicate with the same output.
    static Advisory duplicateNotice(const DuplicateDownload& duplicate);

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    bool isEmpty() const { return rows_.isEmpty(); }
    const QList<Advisory>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The buttons of the row.
    Q_INVOKABLE void performAction(int row);
    Q_INVOKABLE void performSecondaryAction(int row);

signals:
    void vmChanged();
    void countChanged();

private:
    AdvisoryInputs inputs() const;
    void refresh();
    void perform(const Advisory::Action& action);

    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    QList<Advisory> rows_;
};

}  // namespace quorvel
