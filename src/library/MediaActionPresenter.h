#pragma once

#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "MediaOpener.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// What the alert shows after an open or a reveal failed.
struct MediaActionNotice {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString actionTitle READ actionTitleText)
    Q_PROPERTY(bool hasAction READ hasAction)
    Q_PROPERTY(QString dismissTitle MEMBER dismissTitle)

public:
    // What the follow-up button does: open the file, show it in its folder, or
    // put the path of the folder that could not be shown on the clipboard.
    enum class Kind { open, reveal, copyFolder };

    QUuid id;
    QString message;                     // shown as it is
    std::optional<QString> actionTitle;  // absent: no follow-up button
    // The button that closes the alert: "Cancel" declines a follow-up; with none
    // the notice only tells, and "OK" acknowledges it.
    QString dismissTitle;
    Kind kind = Kind::open;  // what the follow-up button does
    MediaOpener::Failure failure = MediaOpener::Failure::noFileRecorded;
    std::optional<QString> path;
    QString title;
    QString folder;  // the folder that could not be shown; empty otherwise

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QString actionTitleText() const { return actionTitle.value_or(QString()); }
    bool hasAction() const { return actionTitle.has_value(); }

    friend bool operator==(const MediaActionNotice&, const MediaActionNotice&) = default;
};

// Opens or reveals a media file for a screen and publishes a notice when that
// fails. One per row or screen; main thread only. The opening itself runs off
// the main thread. Actions are not serialised: the last failure to finish is the
// notice shown. From the moment an action is asked for until the desktop has
// answered, `busy` holds and `progressText` says what is under way: an
// application may take seconds to start, or the desktop to find there is none.
class MediaActionPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::MediaActionNotice notice READ noticeValue NOTIFY noticeChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)

public:
    static constexpr std::chrono::milliseconds defaultRetryDelay{400};
    // Where the follow-up "Copy Path" puts the folder's path.
    using CopyText = std::function<void(const QString&)>;

    // `mainThread` absent: the application object's event loop.
    explicit MediaActionPresenter(std::shared_ptr<MediaOpener::Launching> launcher,
                                  std::shared_ptr<MainThreadExecutor> mainThread = {},
                                  std::chrono::milliseconds retryDelay = defaultRetryDelay, QObject* parent = nullptr);
    ~MediaActionPresenter() override;

    // Actions asked for from now on go to `launcher`.
    void setLauncher(std::shared_ptr<MediaOpener::Launching> launcher);
    // Absent: the application's clipboard.
    void setCopyText(CopyText copyText);

    // `done` runs on the main thread when the action has ended (not once the
    // presenter is gone).
    void open(const std::optional<QString>& path, const QString& title, std::function<void()> done = {});
    void reveal(const std::optional<QString>& path, const QString& title, std::function<void()> done = {});

    // For the views: an empty path is no recorded file.
    Q_INVOKABLE void openFile(const QString& path, const QString& title);
    Q_INVOKABLE void revealFile(const QString& path, const QString& title);
    // Closes the alert.
    Q_INVOKABLE void dismiss();
    // The alert's follow-up button: acts on the notice with that id, also when the
    // alert's closing has already cleared it.
    Q_INVOKABLE void performFollowUp(const QString& noticeId);
    void performFollowUp(const QUuid& noticeId, std::function<void()> done = {});

    const std::optional<MediaActionNotice>& notice() const { return notice_; }
    bool hasNotice() const { return notice_.has_value(); }
    MediaActionNotice noticeValue() const { return notice_.value_or(MediaActionNotice{}); }

    static QString alertTitle();
    bool busy() const { return running_ > 0; }
    // The latest action still under way ("Opening Clip…"); empty when none is.
    QString progressText() const { return busy() ? progressText_ : QString(); }

signals:
    void noticeChanged();
    void progressChanged();

private:
    void perform(MediaActionNotice::Kind kind, const std::optional<QString>& path, const QString& title,
                 std::function<void()> done);
    void show(const MediaOpener::Outcome& outcome, MediaActionNotice::Kind kind, const std::optional<QString>& path,
              const QString& title);
    void setNotice(std::optional<MediaActionNotice> notice);
    void started(MediaActionNotice::Kind kind, const QString& title);
    void ended();

    std::shared_ptr<MediaOpener::Launching> launcher_;
    CopyText copyText_;
    int running_ = 0;
    QString progressText_;
    const std::shared_ptr<MainThreadExecutor> mainThread_;
    const std::chrono::milliseconds retryDelay_;
    std::optional<MediaActionNotice> notice_;
    // The notice the alert's closing cleared, for a follow-up that arrives after it.
    std::optional<MediaActionNotice> closedNotice_;
    LifetimeToken lifetime_;
};

}  // namespace quorvel
