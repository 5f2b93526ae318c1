#pragma once

#include "ConnectionGroup.h"
#include "FilteredRows.h"
#include "MainThreadExecutor.h"
#include "QueueCaveats.h"
#include "QueueContents.h"
#include "QueueFileChecks.h"
#include "QueueRowActions.h"
#include "QueueRowPresenter.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class DownloadEngine;

// The Queue screen's rows: the engine's items that the filter matches, in queue
// order, with what each row shows as roles. Follows the engine item by item:
// newcomers are inserted and removed items removed where they are, and a
// change repaints only its own row's changed roles, so a progress report never
// resets the list (a reset would lose the focused row and the scroll position).
//
// What a row shows is worked out once per change of its item and kept; the
// disk questions (a subtitle file beside the download, the thumbnail's file)
// go to the file checks when the item's status or file changes. With a limit
// only the first rows are listed (the tray's recent downloads), which carry
// the compact roles their smaller rows show.
//
// A transfer whose reports stop for `stallInterval` (the server went quiet)
// has its row say so in place of the speed and time left it last had; one
// timer, armed only while such a row waits, decides it, so a quiet queue
// makes no repaints. GUI thread.
class QueueListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Queue screen's model makes its rows.")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        LinkLineRole,
        ThumbnailURLRole,
        ThumbnailPathRole,
        DurationRole,
        IsAudioRole,
        QualityRole,
        SponsorBlockBadgeRole,
        SubtitlesBadgeRole,
        SubtitlesHelpRole,
        ConversionBadgeRole,
        StatusRole,
        StatusTextRole,
        ProgressRole,
        StatusSpokenRole,
        DetailRole,
        ActionsRole,
        OpensOnDoubleClickRole,
        ShortQualityRole,
        CompactStatusRole,
        CompactLookRole,
        CompactActionsRole,
    };
    Q_ENUM(Role)

    // What one row shows, worked out from its item and the disk's answers.
    struct RowView {
        QString title;
        QString linkLine;
        QString thumbnailURL;
        QString thumbnailPath;
        double duration = 0;  // not a number: none
        bool isAudio = false;
        QString quality;
        QueueRowPresenter::Badges badges;
        QueueRowPresenter::StatusLine status;
        bool done = false;
        QList<QueueCaveats::Explanation> detail;
        std::optional<QueueActionDescriptor> primary;
        QList<QueueActionDescriptor> secondary;
        QueueActionDescriptor remove;
        bool opensOnDoubleClick = false;
        QString shortQuality;
        QueueRowPresenter::CompactStatus compact;
        QList<QueueActionDescriptor> compactControls;
        QueueActionDescriptor compactRemove;

        static RowView of(const DownloadItem& item, const std::optional<QueueFileFacts>& facts, bool stalled);
        // The roles whose values differ between two views.
        static QList<int> changedRoles(const RowView& before, const RowView& after);
    };

    // `checks` absent: the disk is asked in the background, answers come through
    // the application's event loop.
    explicit QueueListModel(QObject* parent = nullptr);
    QueueListModel(std::shared_ptr<MainThreadExecutor> executor, QueueFileChecks::Background background,
                   QObject* parent = nullptr);
    ~QueueListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    DownloadEngine* engine() const { return engine_; }
    void setEngine(DownloadEngine* engine);
    QueueFilter filter() const { return filter_; }
    void setFilter(QueueFilter filter);
    // At most this many rows, the first ones; 0 lists all.
    int limit() const { return limit_; }
    void setLimit(int limit);

    // The counts over the whole queue, whatever the filter.
    const QueueCounts& counts() const { return counts_; }
    qsizetype queueSize() const { return counts_.total(); }
    QList<QUuid> ids() const;
    QUuid idAt(int row) const;
    int rowOf(const QUuid& id) const;
    // The engine's item behind a row id, if it is still queued.
    const DownloadItem* item(const QUuid& id) const;
    // Asks the disk again for a listed row (it has come on screen), or for every
    // listed row (the screen has); a row whose answer changed is redrawn.
    void recheckFiles(const QUuid& id);
    void recheckFiles();
    // Whether disk questions are still unanswered (for tests).
    bool checkingFiles() const { return checks_.isBusy(); }

    static constexpr std::chrono::milliseconds defaultStallInterval{5000};
    std::chrono::milliseconds stallInterval() const { return stallInterval_; }
    void setStallInterval(std::chrono::milliseconds interval);

signals:
    // The counts over the whole queue changed.
    void countsChanged();

private:
    friend class FilteredRows<QueueListModel>;

    // Brings the rows in line with the engine and the filter.
    void sync();
    void itemChanged(int engineRow);
    // Whether the engine's item at `engineRow` has a row: it matches the
    // filter and, under a limit, is among the first that do.
    bool isListed(int engineRow) const;
    void refreshRow(qsizetype row, const DownloadItem& item);
    void factsAnswered(const QList<QUuid>& ids);
    void recount();
    void themeChanged();
    // A listed item changed or came into the list: a transfer's report.
    void noteReport(const DownloadItem& item);
    void armStallCheck(MainThreadExecutor::Clock::time_point due);
    void checkStalls();

    QPointer<DownloadEngine> engine_;
    ConnectionGroup connections_;
    QueueFilter filter_ = QueueFilter::all;
    int limit_ = 0;
    FilteredRows<QueueListModel> rows_{this};
    // What each listed row shows.
    QHash<QUuid, RowView> views_;
    QueueCounts counts_;
    QueueFileChecks checks_;

    // Listed transfers that can go stale: when each last reported, and
    // whether its row already says it waits.
    struct Transfer {
        MainThreadExecutor::Clock::time_point lastReport;
        bool stalled = false;
    };
    std::shared_ptr<MainThreadExecutor> executor_;
    std::chrono::milliseconds stallInterval_ = defaultStallInterval;
    QHash<QUuid, Transfer> transfers_;
    DelayedTask stallCheck_;
    MainThreadExecutor::Clock::time_point stallCheckDue_;
};

}  // namespace quorvel
