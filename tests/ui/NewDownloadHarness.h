#pragma once

// The New Download form's models over the app-wide view model on the real file
// store, settings store and preview model; the engine's runs are scripted, the
// job runner holds its jobs, the main thread's tasks run when the test pumps
// them, and the clipboard is the test's.

#include "ClipboardWatching.h"
#include "ScreenModelFixture.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace quorvel::test {

// A clipboard the test copies to; each copy moves the change count.
class FakeClipboard final : public ClipboardWatching {
public:
    void copy(const QString& text) {
        content_ = text;
        ++count_;
    }
    quint64 changeCount() override { return count_; }
    std::optional<QString> text() override { return content_; }

private:
    quint64 count_ = 0;
    std::optional<QString> content_;
};

// The engine's answer to a details read: one line of JSON.
inline QString detailsJSON(const QString& title, std::optional<double> duration = 65.0,
                           QList<int> heights = {1080, 720}) {
    QJsonObject details{{"id", title}, {"title", title}, {"extractor", "generic"}};
    if (duration) details.insert("duration", *duration);
    QJsonArray formats;
    for (int height : heights)
        formats.append(QJsonObject{
            {"format_id", QString::number(height)}, {"height", height}, {"vcodec", "avc1"}, {"acodec", "mp4a"}});
    details.insert("formats", formats);
    return QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

// A details read that prints `json`, as the engine does.
inline ScriptedRunner::Reply printing(const QString& json) {
    return {{json}, {0, {}, {}, false, false}};
}

class NewDownloadHarness : public ScreenModelFixture {
protected:
    std::mutex replyMutex;
    // What a details read answers; read on the engine's thread.
    std::function<ScriptedRunner::Reply(const ScriptedRunner::Call&)> detailsReply =
        [](const ScriptedRunner::Call& call) { return printing(detailsJSON(call.arguments.last())); };

    NewDownloadHarness() {
        tools = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) {
            if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::versionAnswer();
            std::lock_guard guard(replyMutex);
            return detailsReply(call);
        });
    }

    void answerDetails(std::function<ScriptedRunner::Reply(const ScriptedRunner::Call&)> reply) {
        std::lock_guard guard(replyMutex);
        detailsReply = std::move(reply);
    }

    // The view model with `settings` read from disk and the queue loaded.
    AppViewModel& make(AppSettings settings = AppSettings::defaults()) {
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        files->saveSettings(settings).get();
        return makeViewModel();
    }
    PreviewViewModel& form() { return *vm->previewVM(); }
    void changeSettings(const std::function<void(AppSettings&)>& change) {
        AppSettings settings = vm->settings();
        change(settings);
        vm->setSettings(settings);
    }

    // Lets what was started settle, for checks that nothing more happens.
    void settle(std::chrono::milliseconds span = std::chrono::milliseconds(60)) {
        waitUntil(
            [&] {
                executor->runPending();
                return false;
            },
            span);
        BackgroundWork::waitForAll();
        executor->runPending();
    }

    qsizetype detailsReads() const {
        qsizetype count = 0;
        for (const auto& call : tools->workCalls())
            count += call.arguments.contains(QStringLiteral("--dump-json")) &&
                     !call.arguments.contains(QStringLiteral("--flat-playlist"));
        return count;
    }
    qsizetype queued(const QString& url) const {
        qsizetype count = 0;
        for (const DownloadItem& item : vm->engine()->items()) count += item.url == url;
        return count;
    }
};

}  // namespace quorvel::test
