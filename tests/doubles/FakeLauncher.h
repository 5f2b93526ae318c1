#pragma once

#include "MediaOpener.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorvel::test {

// Answers open requests from a script (then with `defaultAnswer`) and records
// every call, each reveal also as one batch; a reveal is answered at once with
// `revealAnswer`. Opens may be held, as a desktop that takes its time holds
// them, until released. Safe on any thread.
class FakeLauncher final : public MediaOpener::Launching {
public:
    explicit FakeLauncher(std::deque<bool> openAnswers = {}, std::optional<QString> application = std::nullopt)
        : answers_(std::move(openAnswers)), application_(std::move(application)) {}
    ~FakeLauncher() override { setHeld(false); }

    bool open(const QUrl& fileUrl) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        released_.wait(lock, [this] { return !held_; });
        --waiting_;
        opened_.append(fileUrl);
        if (answers_.empty()) return defaultAnswer;
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void reveal(const QUrl& fileUrl, Shown shown) override { revealItems({fileUrl}, std::move(shown)); }
    void revealItems(const QList<QUrl>& fileUrls, Shown shown) override {
        bool answer = true;
        {
            std::lock_guard lock(mutex_);
            revealed_.append(fileUrls);
            revealedBatches_.append(fileUrls);
            answer = revealAnswer;
        }
        if (shown) shown(answer);
    }
    void showFolder(const QUrl& folderUrl) override {
        std::lock_guard lock(mutex_);
        shownFolders_.append(folderUrl);
    }
    std::optional<QString> applicationURL(const QUrl&) override {
        std::lock_guard lock(mutex_);
        ++lookups_;
        return application_;
    }

    // While held, open requests wait.
    void setHeld(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        released_.notify_all();
    }
    int waitingOpens() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    void setOpenAnswers(std::deque<bool> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
    }
    QList<QUrl> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    QList<QUrl> revealed() const {
        std::lock_guard lock(mutex_);
        return revealed_;
    }
    QList<QList<QUrl>> revealedBatches() const {
        std::lock_guard lock(mutex_);
        return revealedBatches_;
    }
    QList<QUrl> shownFolders() const {
        std::lock_guard lock(mutex_);
        return shownFolders_;
    }
    int lookups() const {
        std::lock_guard lock(mutex_);
        return lookups_;
    }

    bool defaultAnswer = true;
    // Whether a file manager shows what is revealed.
    std::atomic<bool> revealAnswer{true};

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
    std::deque<bool> answers_;
    std::optional<QString> application_;
    QList<QUrl> opened_, revealed_, shownFolders_;
    QList<QList<QUrl>> revealedBatches_;
    int lookups_ = 0;
};

}  // namespace quorvel::test
