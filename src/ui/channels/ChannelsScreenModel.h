#pragma once

#include "AppViewModel.h"
#include "ConnectionGroup.h"
#include "FilteredRows.h"
#include "Lifetime.h"
#include "MonitoredChannel.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quorvel {

// The Channels screen: the monitored channels narrowed by a filter and a search
// text, one row per listed channel with what the row shows; the facts line (the
// count and when any channel was last checked); the empty state; the add form;
// the two automatic-queueing preferences; the removal that waits for its
// confirmation; and Check Now. Follows the channel service row by row.
//
// The view state (search, filter, form, error, pending removal, a running
// check) lives while the screen is shown: hiding it (`active` off) cancels the
// check and starts the next showing afresh.
class ChannelsScreenModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // Index into `filterLabels`: "All", "New videos", "This week".
    Q_PROPERTY(int filter READ filterIndex WRITE setFilterIndex NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)

    Q_PROPERTY(QString countLabel READ countLabel NOTIFY listChanged)
    Q_PROPERTY(bool hasLastChecked READ hasLastChecked NOTIFY factsChanged)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY factsChanged)
    Q_PROPERTY(QString lastCheckedHelp READ lastCheckedHelp NOTIFY factsChanged)

    Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY listChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY listChanged)
    Q_PROPERTY(QString emptyStateMessage READ emptyStateMessage NOTIFY listChanged)
    Q_PROPERTY(QString emptyStateAction READ emptyStateAction NOTIFY listChanged)
    Q_PROPERTY(QString emptyStateActionAccessibleName READ emptyStateActionAccessibleName NOTIFY listChanged)

    Q_PROPERTY(QString newURL READ newURL WRITE setNewURL NOTIFY formChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY formChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY formChanged)
    Q_PROPERTY(QString addError READ addError NOTIFY formChanged)

    Q_PROPERTY(bool autoQueue READ autoQueue WRITE setAutoQueue NOTIFY settingsChanged)
    // Within 1 to 20 for the stepper; the text below tells the stored value.
    Q_PROPERTY(int autoQueueLimit READ autoQueueLimit WRITE setAutoQueueLimit NOTIFY settingsChanged)
    Q_PROPERTY(QString autoQueueLimitText READ autoQueueLimitText NOTIFY settingsChanged)
    // The help of every row's Auto-queue switch and new-uploads badge, which
    // follows "Auto-Queue New Uploads".
    Q_PROPERTY(QString autoQueueSwitchHelp READ autoQueueSwitchHelp NOTIFY settingsChanged)
    Q_PROPERTY(QString newCountHelp READ newCountHelp NOTIFY settingsChanged)

    // Check Now shows while the service holds any channel, whatever is listed.
    Q_PROPERTY(bool hasChannels READ hasChannels NOTIFY listChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString checkNowHelp READ checkNowHelp NOTIFY checkingChanged)
    Q_PROPERTY(QString checkNowAccessibleName READ checkNowAccessibleName NOTIFY checkingChanged)
    Q_PROPERTY(bool checkGlyphTurns READ checkGlyphTurns NOTIFY checkingChanged)
    Q_PROPERTY(qreal checkGlyphOpacity READ checkGlyphOpacity NOTIFY checkingChanged)

    Q_PROPERTY(bool hasPendingRemoval READ hasPendingRemoval NOTIFY pendingRemovalChanged)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY pendingRemovalChanged)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY pendingRemovalChanged)
    Q_PROPERTY(QString removalButtonTitle READ removalButtonTitle NOTIFY pendingRemovalChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        InitialsRole,
        AvatarColorRole,
        AvatarTextColorRole,
        StateTextRole,
        StateAdviceRole,
        StateHelpRole,
        StateColorRole,
        StateIsErrorRole,
        ShowsNewCountRole,
        NewCountTextRole,
        ShowsUpToDateRole,
        MonitoringRole,
        HasSafeLinkRole,
        OpenAccessibleNameRole,
        MarkSeenAccessibleNameRole,
        AutoQueueAccessibleNameRole,
        RemoveAccessibleNameRole,
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds defaultRefreshInterval{60000};
    static constexpr int minAutoQueueLimit = 1;
    static constexpr int maxAutoQueueLimit = 20;

    explicit ChannelsScreenModel(QObject* parent = nullptr);
    // `clock` tells the time of the relative last-check phrase, redrawn every `refreshInterval`.
    ChannelsScreenModel(Clock clock, std::chrono::milliseconds refreshInterval, QObject* parent = nullptr);
    ~ChannelsScreenModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    bool active() const { return active_; }
    void setActive(bool active);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    QString search() const { return search_; }
    void setSearch(const QString& search);
    ChannelFilter filter() const { return filter_; }
    void setFilter(ChannelFilter filter);
    int filterIndex() const;
    void setFilterIndex(int index);
    static QStringList filterLabels();

    // The listed channels' ids, in the service's order.
    const QList<QUuid>& listedIDs() const { return listed_.ids(); }
    QString countLabel() const { return countLabel(listed_.size()); }
    std::optional<QDateTime> lastChecked() const;
    bool hasLastChecked() const { return lastChecked().has_value(); }
    QString lastCheckedText() const;
    QString lastCheckedHelp() const;

    bool listEmpty() const { return listed_.isEmpty(); }
    bool hasChannels() const;
    QString emptyStateTitle() const { return currentEmptyState().title; }
    QString emptyStateMessage() const { return currentEmptyState().message; }
    QString emptyStateAction() const { return currentEmptyState().actionTitle; }
    QString emptyStateActionAccessibleName() const { return currentEmptyState().actionAccessibleName; }

    QString newURL() const { return newURL_; }
    void setNewURL(const QString& url);
    QString newName() const { return newName_; }
    void setNewName(const QString& name);
    bool canAdd() const;
    QString addError() const { return addError_.value_or(QString()); }

    bool autoQueue() const;
    void setAutoQueue(bool on);
    int autoQueueLimit() const;
    void setAutoQueueLimit(int limit);
    QString autoQueueLimitText() const;
    QString autoQueueSwitchHelp() const;
    QString newCountHelp() const;

    bool checking() const { return checking_; }
    QString checkNowHelp() const;
    QString checkNowAccessibleName() const;
    // The Check Now glyph turns once a second while a check runs; with reduce
    // motion it stands still, dimmed.
    bool checkGlyphTurns() const { return checking_ && !reduceMotion_; }
    qreal checkGlyphOpacity() const { return checking_ && reduceMotion_ ? 0.45 : 1.0; }

    bool hasPendingRemoval() const { return pendingRemoval_.has_value(); }
    QString removalTitle() const;
    QString removalMessage() const;
    QString removalButtonTitle() const;

    // ---- actions ----
    // The add form's submit (the button, or Return in either field).
    Q_INVOKABLE void addChannel();
    // The empty state's button: show every channel, or ask for the link field's focus.
    Q_INVOKABLE void performEmptyStateAction();
    Q_INVOKABLE void showAllChannels();
    // Checks every enabled channel one after another; a press while checking does nothing.
    Q_INVOKABLE void checkNow();

    Q_INVOKABLE void setMonitoring(const QString& id, bool enabled);
    Q_INVOKABLE void markSeen(const QString& id);
    Q_INVOKABLE void requestRemoval(const QString& id);
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancelRemoval();
    // Only a channel whose link is a safe web link; false otherwise.
    Q_INVOKABLE bool openInBrowser(const QString& id);
    Q_INVOKABLE bool copyURL(const QString& id);

    // ---- the rules ----
    struct EmptyState {
        QString title;
        QString message;
        QString actionTitle;
        QString actionAccessibleName;
        bool showsAll = false;  // the action shows every channel; else it focuses the link field
    };
    // `hasChannels`: the service holds any channel, listed or not.
    static EmptyState emptyState(const QString& search, ChannelFilter filter, bool hasChannels);
    static QString countLabel(qsizetype listed);
    // The name of a channel added without one: the last path segment without
    // its "@", a channel page's tab ("videos", "featured", ...) passed over and a
    // playlist page named by its list id; else the host, else "New Channel".
    static QString deriveName(const QString& url);
    static QString autoQueueLimitText(qint64 limit);
    // Whether `channel` is listed under `search` (as typed): its name or link
    // contains it, ignoring case and accents.
    static bool matchesSearch(const MonitoredChannel& channel, const QString& search);

signals:
    void vmChanged();
    void activeChanged();
    void reduceMotionChanged();
    void searchChanged();
    void filterChanged();
    void listChanged();
    void factsChanged();
    void formChanged();
    void settingsChanged();
    void checkingChanged();
    void pendingRemovalChanged();
    // The empty state's "Add Your First Channel": the view moves focus to the link field.
    void linkFieldFocusRequested();

private:
    friend class FilteredRows<ChannelsScreenModel>;

    ChannelMonitorService* service() const;
    const MonitoredChannel* channel(const QUuid& id) const;
    EmptyState currentEmptyState() const;
    // Brings the listed rows in line with the service, filter and search; then
    // repaints the row of `changed` when it stays listed.
    void sync(std::optional<QUuid> changed = std::nullopt);
    void resetViewState();
    void stopChecking();
    void setAddError(std::optional<QString> error);

    Clock clock_;
    QTimer refreshTimer_;
    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    FilteredRows<ChannelsScreenModel> listed_{this};

    bool active_ = true;
    bool reduceMotion_ = false;
    QString search_;
    ChannelFilter filter_ = ChannelFilter::all;
    QString newURL_;
    QString newName_;
    std::optional<QString> addError_;
    std::optional<MonitoredChannel> pendingRemoval_;

    bool checking_ = false;
    std::stop_source checkStop_;
    // Each Check Now run holds its own; a run whose token is gone no longer reports.
    LifetimeToken checkRun_;
};

}  // namespace quorvel
