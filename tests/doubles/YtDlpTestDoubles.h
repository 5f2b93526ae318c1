#pragma once

#include "BinaryResolving.h"
#include "ProcessRunning.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace quorvel::test {

// A runner that starts nothing: each run is answered by `respond`, whose lines
// reach the line callback as standard output before the result is returned.
class ScriptedRunner final : public ProcessRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        double timeoutSeconds = 0;
        ProcessRunner::OutputLimit limit;
        std::stop_token stop;  // a responder that blocks watches it
    };
    struct Reply {
        QStringList lines;
        ProcessRunner::Result result;
    };
    using Responder = std::function<Reply(const Call&)>;

    explicit ScriptedRunner(Responder respond) : respond_(std::move(respond)) {}

    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                              ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override {
        if (stop.stop_requested()) return {ProcessRunner::cancelledExitCode, {}, {}, false, true};
        Call call{executable, arguments, timeoutSeconds, limit, stop};
        {
            std::lock_guard guard(mutex_);
            calls_.push_back(call);
        }
        Reply reply = respond_(call);
        if (onLine)
            for (const QString& line : reply.lines) onLine(line, ProcessRunner::Stream::standardOutput);
        return reply.result;
    }

    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    // The runs other than version queries.
    std::vector<Call> workCalls() const {
        std::vector<Call> result;
        for (const Call& call : calls())
            if (call.arguments != QStringList{QStringLiteral("--version")}) result.push_back(call);
        return result;
    }

    static bool isVersionQuery(const Call& call) { return call.arguments == QStringList{QStringLiteral("--version")}; }
    static Reply exited(int code, QString out = {}, QString err = {}) {
        return {{}, {code, std::move(out), std::move(err), false, false}};
    }
    // The version the tests' engine reports.
    static Reply versionAnswer() { return exited(0, QStringLiteral("2023.03.04\n")); }
    // A responder for an engine that only tells its version: every other run fails.
    static Reply versionOnly(const Call& call) { return isVersionQuery(call) ? versionAnswer() : exited(1); }
    // For an engine that reads `details` of every link, offered in every quality
    // from 2160p down to 360p.
    static Reply everyQuality(const Call& call, QJsonObject details) {
        if (!call.arguments.contains(QStringLiteral("--dump-json"))) return versionOnly(call);
        QJsonArray formats;
        for (int height : {2160, 1440, 1080, 720, 480, 360})
            formats.append(QJsonObject{
                {"format_id", QString::number(height)}, {"height", height}, {"vcodec", "avc1"}, {"acodec", "mp4a"}});
        details.insert(QStringLiteral("formats"), formats);
        return {{QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact))}, {0, {}, {}, false, false}};
    }

private:
    Responder respond_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// A resolver with a fixed answer for each tool.
class FixedResolver final : public BinaryResolving {
public:
    explicit FixedResolver(SidecarResolution ytDlp, SidecarResolution ffmpeg = missing(QStringLiteral("ffmpeg")),
                           SidecarResolution ffprobe = missing(QStringLiteral("ffprobe")))
        : ytDlp_(std::move(ytDlp)), ffmpeg_(std::move(ffmpeg)), ffprobe_(std::move(ffprobe)) {}

    static SidecarResolution missing(const QString& name) {
        return SidecarResolution::failure(SidecarResolutionFailure::notFound(name));
    }
    static ResolvedSidecar at(const QString& path, const QString& name) {
        return {path, name, ResolvedSidecar::Origin::bundled};
    }

    SidecarResolution ytDlpPath() override {
        ++ytDlpCalls;
        return ytDlp_;
    }
    SidecarResolution ffmpegPath() override { return ffmpeg_; }
    SidecarResolution ffprobePath() override { return ffprobe_; }

    std::atomic<int> ytDlpCalls{0};  // jobs resolve from several threads

private:
    SidecarResolution ytDlp_, ffmpeg_, ffprobe_;
};

}  // namespace quorvel::test
