#pragma once

#include "AppTheme.h"
#include "AppViewModel.h"
#include "ChoiceChipsModel.h"
#include "ConnectionGroup.h"
#include "MainThreadExecutor.h"
#include "QueueListModel.h"
#include "QueueMenuModel.h"
#include "QueueRowCommands.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

// The tray's small window: the engine's health in its header and, while it is
// not healthy, a strip with the health sentence and a refresh; the Smart Mode
// switch; the New Download form's own link with a quality menu and a start
// button; the three newest downloads with their actions; and the counts of
// the whole queue.
//
// A new model comes with every opening of the window, so the start button's
// look (the answer to the last start, kept for a while after each) begins
// afresh, and a closed window leaves no timer behind. GUI thread only.
class PopoverViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY healthChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY healthChanged)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY healthChanged)
    Q_PROPERTY(bool showsHealthStrip READ showsHealthStrip NOTIFY healthChanged)
    Q_PROPERTY(QString healthCopy READ healthCopy NOTIFY healthChanged)
    Q_PROPERTY(QColor stripColor READ stripColor NOTIFY healthChanged)
    Q_PROPERTY(QColor stripTextColor READ stripTextColor NOTIFY healthChanged)

    Q_PROPERTY(bool smartMode READ smartMode NOTIFY smartModeChanged)
    Q_PROPERTY(QColor smartModeTint READ smartModeTint NOTIFY smartModeChanged)
    Q_PROPERTY(QString smartModeHelp READ smartModeHelp NOTIFY smartModeChanged)

    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY linkChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY linkChanged)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY qualityChanged)
    Q_PROPERTY(quorvel::ChoiceChipsModel* qualities READ qualities CONSTANT)

    // The start button: idle, or the answer to the last start for a while.
    Q_PROPERTY(bool justQueued READ justQueued NOTIFY startLookChanged)
    Q_PROPERTY(QString startSymbol READ startSymbol NOTIFY startLookChanged)
    Q_PROPERTY(QColor startTint READ startTint NOTIFY startLookChanged)
    Q_PROPERTY(QString startHelp READ startHelp NOTIFY startLookChanged)
    // Why the last start queued nothing; empty otherwise.
    Q_PROPERTY(QString refusal READ refusal NOTIFY startLookChanged)

    Q_PROPERTY(quorvel::QueueListModel* recent READ recent CONSTANT)
    Q_PROPERTY(bool hasRecent READ hasRecent NOTIFY countsChanged)
    Q_PROPERTY(QString queueCountText READ queueCountText NOTIFY countsChanged)
    Q_PROPERTY(QString fullQueueText READ fullQueueText NOTIFY countsChanged)
    Q_PROPERTY(quorvel::QueueMenuModel* menu READ menu CONSTANT)
    Q_PROPERTY(quorvel::MediaActionPresenter* mediaActions READ mediaActions CONSTANT)

public:
    static constexpr int recentCount = 3;
    static constexpr std::chrono::milliseconds defaultFeedbackDuration{2000};

    struct Environment {
        QueueRowCommands::Desktop desktop;  // its executor also runs the feedback timer
        std::chrono::milliseconds feedbackDuration = defaultFeedbackDuration;
    };

    // The header's sentence and dot; the refresh wins over the level.
    struct Header {
        QString text;
        bool showsSpinner = false;
        ThemeColor dot = ThemeColor::successText;
        friend bool operator==(const Header&, const Header&) = default;
    };
    static Header header(EngineHealthLevel level, bool refreshing);

    // The strip's colours while the engine is not healthy.
    struct Strip {
        ThemeColor color = ThemeColor::warning;
        ThemeColor text = ThemeColor::warningText;
        friend bool operator==(const Strip&, const Strip&) = default;
    };
    static std::optional<Strip> healthStrip(EngineHealthLevel level);

    // What the start button tells after a start: a check mark only when
    // something was queued or resumed, else why not.
    enum class StartLook { idle, queued, refused };
    static StartLook startLook(AppViewModel::DownloadOutcome outcome);
    static QString refusalText(AppViewModel::DownloadOutcome outcome);

    explicit PopoverViewModel(QObject* parent = nullptr);
    explicit PopoverViewModel(Environment environment, QObject* parent = nullptr);
    ~PopoverViewModel() override;

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);

    QString statusText() const { return currentHeader().text; }
    bool showsSpinner() const { return currentHeader().showsSpinner; }
    QColor dotColor() const;
    bool showsHealthStrip() const { return currentStrip().has_value(); }
    QString healthCopy() const;
    QColor stripColor() const;
    QColor stripTextColor() const;

    bool smartMode() const;
    QColor smartModeTint() const;
    QString smartModeHelp() const;

    QString link() const;
    void setLink(const QString& link);
    bool showsClearButton() const { return !link().isEmpty(); }
    bool canStart() const;
    QString qualityLabel() const;
    ChoiceChipsModel* qualities() { return &qualities_; }

    bool justQueued() const { return look_ == StartLook::queued; }
    StartLook startLook() const { return look_; }
    QString startSymbol() const;
    QColor startTint() const;
    QString startHelp() const;
    QString refusal() const { return look_ == StartLook::refused ? refusal_ : QString(); }

    QueueListModel* recent() const { return recent_; }
    bool hasRecent() const { return recent_->rowCount() > 0; }
    QString queueCountText() const;
    QString fullQueueText() const;
    QueueMenuModel* menu() const { return menu_; }
    MediaActionPresenter* mediaActions() const { return commands_.mediaActions(); }
    void setClipboard(std::shared_ptr<PlainTextClipboard> clipboard) { commands_.setClipboard(std::move(clipboard)); }

    // ---- actions ----
    Q_INVOKABLE void toggleSmartMode();
    Q_INVOKABLE void clearLink();
    // The start button and Return in the link field: nothing unless the link
    // is a web link; else the form's download, and its answer on the button.
    Q_INVOKABLE void start();
    Q_INVOKABLE void refreshStatus();
    // `action` is a QueueAction; an item that has left the queue is ignored.
    Q_INVOKABLE void perform(const QString& id, int action);
    // Fills `menu` for the row; false when the item is gone.
    Q_INVOKABLE bool prepareMenu(const QString& id);
    Q_INVOKABLE QString menuItemID() const { return menuItemID_.toString(QUuid::WithoutBraces); }

signals:
    void vmChanged();
    void healthChanged();
    void smartModeChanged();
    void linkChanged();
    void qualityChanged();
    void startLookChanged();
    void countsChanged();

private:
    Header currentHeader() const;
    std::optional<Strip> currentStrip() const;
    PreviewViewModel* preview() const;
    void refreshQualities();
    void setLook(StartLook look, const QString& refusal = {});

    Environment environment_;
    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    QueueRowCommands commands_;
    QueueListModel* recent_;
    QueueMenuModel* menu_;
    ChoiceChipsModel qualities_;
    QUuid menuItemID_;
    StartLook look_ = StartLook::idle;
    QString refusal_;
    DelayedTask feedbackReset_;
};

}  // namespace quorvel
