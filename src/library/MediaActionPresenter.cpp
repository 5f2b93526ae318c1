/*
 * Runs open and reveal requests in the background and turns a failure into a notice with an
 * optional follow-up. Each request goes through perform(): started() raises the running count, a
 * pool thread does the checking or opening, and the result is posted to the main thread, where
 * ended(), show() and then `done` run in that order. A reveal makes one more trip through the
 * launcher before that. The count and the notices are touched on the main thread alone, so they
 * need no lock. A follow-up re-enters perform() with the path and title kept in its notice.
 */
#include "MediaActionPresenter.h"

#include "LiveMainThreadExecutor.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThreadPool>

#include <thread>

namespace quorvel {

namespace {

constexpr const char* kContext = "MediaActionPresenter";

std::optional<QString> recordedPath(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// QGuiApplication::clipboard() needs a GUI application object. With a plain QCoreApplication, or
// none, the text is dropped silently.
void copyToClipboard(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace

MediaActionPresenter::MediaActionPresenter(std::shared_ptr<MediaOpener::Launching> launcher,
                                           std::shared_ptr<MainThreadExecutor> mainThread,
                                           std::chrono::milliseconds retryDelay, QObject* parent)
    : QObject(parent),
      launcher_(std::move(launcher)),
      mainThread_(mainThread ? std::move(mainThread) : std::make_shared<LiveMainThreadExecutor>()),
      retryDelay_(retryDelay) {
    copyText_ = &copyToClipboard;
}

MediaActionPresenter::~MediaActionPresenter() = default;

void MediaActionPresenter::setLauncher(std::shared_ptr<MediaOpener::Launching> launcher) {
    launcher_ = std::move(launcher);
}

// An empty function falls back to the clipboard, so `copyText_` always holds a target and
// performFollowUp() can call it unchecked.
void MediaActionPresenter::setCopyText(CopyText copyText) {
    copyText_ = copyText ? std::move(copyText) : CopyText(&copyToClipboard);
}

QString MediaActionPresenter::alertTitle() {
    return QCoreApplication::translate(kContext, "Couldn\u2019t Complete Action");
}

void MediaActionPresenter::open(const std::optional<QString>& path, const QString& title, std::function<void()> done) {
    perform(MediaActionNotice::Kind::open, path, title, std::move(done));
}

void MediaActionPresenter::reveal(const std::optional<QString>& path, const QString& title,
                                  std::function<void()> done) {
    perform(MediaActionNotice::Kind::reveal, path, title, std::move(done));
}

void MediaActionPresenter::openFile(const QString& path, const QString& title) {
    open(recordedPath(path), title);
}

void MediaActionPresenter::revealFile(const QString& path, const QString& title) {
    reveal(recordedPath(path), title);
}

// Actions may overlap, so they are counted rather than flagged: with two started and one ended,
// `running_` is 1 and `busy` still holds.
void MediaActionPresenter::started(MediaActionNotice::Kind kind, const QString& title) {
    ++running_;
    progressText_ = kind == MediaActionNotice::Kind::open
                        ? QCoreApplication::translate(kContext, "Opening %1\u2026").arg(title)
                        : QCoreApplication::translate(kContext, "Showing %1 in the file manager\u2026").arg(title);
    emit progressChanged();
}

void MediaActionPresenter::ended() {
    running_ = std::max(0, running_ - 1);
    emit progressChanged();
}

void MediaActionPresenter::perform(MediaActionNotice::Kind kind, const std::optional<QString>& path,
                                   const QString& title, std::function<void()> done) {
    started(kind, title);
    // Both the file check and the opening touch the disk or wait for the desktop:
    // they run in the background, and only the result comes back here.
    QThreadPool::globalInstance()->start([kind, path, title, done = std::move(done), launcher = launcher_,
                                          mainThread = mainThread_, alive = lifetime_.watch(), retryDelay = retryDelay_,
                                          this] {
        using MediaOpener::Outcome;
        std::optional<Outcome> outcome;
        std::optional<QUrl> toReveal;
        if (kind == MediaActionNotice::Kind::open) {
            outcome = MediaOpener::open(path, *launcher, retryDelay,
                                        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); });
        } else {
            const auto checked = MediaOpener::checkedFile(path);
            if (const auto* failure = std::get_if<MediaOpener::Failure>(&checked))
                outcome = Outcome::failed(*failure);
            else
                toReveal = std::get<QUrl>(checked);
        }
        mainThread->post([=, this] {
            // The presenter lives on the main thread as well, so it cannot go away between this
            // check and the calls that follow it.
            if (alive.expired()) return;
            // Without a URL to reveal, `outcome` is set: an open always yields one, a reveal only
            // when the file check failed.
            if (!toReveal) {
                ended();
                show(*outcome, kind, path, title);
                if (done) done();
                return;
            }
            // The file manager is asked from here: its D-Bus reply needs an event loop.
            launcher->reveal(*toReveal, [=, this](bool shown) {
                // The launcher may answer on any thread and seconds later, so the answer is posted
                // again and the presenter's lifetime checked a second time.
                mainThread->post([=, this] {
                    if (alive.expired()) return;
                    ended();
                    show(shown ? Outcome::revealed() : Outcome::failed(MediaOpener::Failure::folderNotShown), kind,
                         path, title);
                    if (done) done();
                });
            });
        });
    });
}

void MediaActionPresenter::show(const MediaOpener::Outcome& outcome, MediaActionNotice::Kind kind,
                                const std::optional<QString>& path, const QString& title) {
    // A success leaves any notice as it is.
    const std::optional<MediaOpener::Failure> failure = outcome.failure();
    if (!failure) return;
    const bool folderNotShown = *failure == MediaOpener::Failure::folderNotShown;
    const QString folder = folderNotShown && path ? MediaOpener::folderOf(*path) : QString();
    const MediaOpener::Message text = MediaOpener::message(*failure, title, folder);
    MediaActionNotice notice;
    // A fresh id makes two otherwise identical failures unequal, so setNotice() announces the
    // second one too, and a late follow-up to the first cannot act on it.
    notice.id = QUuid::createUuid();
    notice.message = text.message;
    notice.actionTitle = text.actionTitle;
    notice.dismissTitle = text.actionTitle ? QCoreApplication::translate(kContext, "Cancel")
                                           : QCoreApplication::translate(kContext, "OK");
    notice.failure = *failure;
    // No application: the follow-up shows the file in the file manager instead;
    // no file manager: it copies the folder's path for the user to go there.
    notice.kind = *failure == MediaOpener::Failure::noApplicationCanOpen ? MediaActionNotice::Kind::reveal
                  : folderNotShown                                       ? MediaActionNotice::Kind::copyFolder
                                                                         : kind;
    // Kept for the follow-up: after accessDenied, "Try Again" repeats the open with the same path
    // and title.
    notice.path = path;
    notice.title = title;
    notice.folder = folder;
    setNotice(std::move(notice));
}

// An unchanged value emits nothing, for instance when dismiss() is called with no notice showing.
void MediaActionPresenter::setNotice(std::optional<MediaActionNotice> notice) {
    if (notice == notice_) return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

// With no notice showing, `closedNotice_` keeps its value, so closing the alert twice does not
// lose the notice its button may still ask for.
void MediaActionPresenter::dismiss() {
    if (notice_) closedNotice_ = notice_;
    setNotice(std::nullopt);
}

void MediaActionPresenter::performFollowUp(const QString& noticeId) {
    performFollowUp(QUuid::fromString(noticeId));
}

// The button and the alert's closing may arrive in either order. Button first: the id matches
// `notice_`, which is copied before it is cleared. Closing first: dismiss() has moved the notice
// to `closedNotice_`, and the id matches there. An id that matches neither, such as the null one
// an unparsable string gives, only runs `done`.
void MediaActionPresenter::performFollowUp(const QUuid& noticeId, std::function<void()> done) {
    std::optional<MediaActionNotice> target;
    if (notice_ && notice_->id == noticeId) {
        target = notice_;
        setNotice(std::nullopt);
    } else if (closedNotice_ && closedNotice_->id == noticeId) {
        target = closedNotice_;
    }
    // Forgotten on every follow-up, so a second click on the same closed notice does nothing.
    closedNotice_.reset();
    // copyFolder must be handled before perform(), which treats every kind other than open as a
    // reveal. It finishes at once, without raising `busy`.
    if (!target || target->kind == MediaActionNotice::Kind::copyFolder) {
        if (target) copyText_(target->folder);
        if (done) done();
        return;
    }
    perform(target->kind, target->path, target->title, std::move(done));
}

}  // namespace quorvel
