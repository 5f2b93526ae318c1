/*
 * Collects the log messages of one category by standing in as Qt's global message handler from
 * construction to destruction. The static handler finds the current capture through one shared
 * slot, guarded by a mutex because messages may come from any thread. Captures must not overlap,
 * as there is a single slot. Messages of other categories are dropped meanwhile, not passed to the
 * previous handler.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <utility>
#include <vector>

namespace quorvel::test {

// Keeps the messages of one logging category while alive.
class LogCapture {
public:
    explicit LogCapture(const char* category) : category_(category) {
        std::lock_guard guard(mutex());
        active() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        std::lock_guard guard(mutex());
        active() = nullptr;
    }
    std::vector<std::pair<QtMsgType, QString>> messages() const {
        std::lock_guard guard(mutex());
        return messages_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        std::lock_guard guard(mutex());
        if (active() && context.category && qstrcmp(context.category, active()->category_) == 0)
            active()->messages_.emplace_back(type, message);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static LogCapture*& active() {
        static LogCapture* capture = nullptr;
        return capture;
    }

    // Only the pointer is kept, so the text must outlive the capture.
    const char* category_;
    QtMessageHandler previous_ = nullptr;
    std::vector<std::pair<QtMsgType, QString>> messages_;
};

}  // namespace quorvel::test
