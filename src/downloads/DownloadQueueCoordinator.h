#pragma once

#include "FFmpegService.h"
#include "JobRunning.h"
#include "YtDlpCommandLines.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

namespace quorvel {

class BinaryResolving;
class MainThreadExecutor;
class ProcessRunning;

// The job runner: runs each accepted job's pipeline on a thread of its own, at
// most `maxConcurrent` at a time, and hands the job's events to the GUI thread.
//
// Every run gets a fresh generation. Pausing, cancelling or cancelling all drops
// the generation at once, so nothing the run reports afterwards is applied (the
// one exception: once a file has been moved into the download folder its
// `Completed` is always applied, so a delivered file never comes back as a
// paused item). The stop itself reaches the run through its std::stop_token; the
// slot stays taken until the run's thread has ended.
//
// Threads: the JobRunning members are called on the GUI thread and only take a
// short lock. Event handlers and `done` callbacks run on the GUI thread through
// the executor; a run waits for each of its own events to be applied (or for its
// stop), progress readings are posted without waiting. Ended threads are joined
// by the next job's thread or by the destructor, which stops and joins them all.
class DownloadQueueCoordinator final : public JobRunning {
public:
    struct Options {
        // Limit of each engine download attempt.
        double attemptTimeoutSeconds = YtDlpCommandLines::downloadTimeout;
        // Limit of a stream-copy cut.
        double trimTimeoutSeconds = FFmpegService::trimTimeoutSeconds;
        // Limit of a conversion for editing; absent: it grows with the video's duration.
        std::optional<double> conversionTimeoutSeconds;
    };

    DownloadQueueCoordinator(qint64 maxConcurrent, std::shared_ptr<ProcessRunning> runner,
                             std::shared_ptr<const ArtifactStoring> artifactStore,
                             std::shared_ptr<BinaryResolving> binaryResolver,
                             std::shared_ptr<MainThreadExecutor> executor, Options options);
    DownloadQueueCoordinator(qint64 maxConcurrent, std::shared_ptr<ProcessRunning> runner,
                             std::shared_ptr<const ArtifactStoring> artifactStore,
                             std::shared_ptr<BinaryResolving> binaryResolver,
                             std::shared_ptr<MainThreadExecutor> executor)
        : DownloadQueueCoordinator(maxConcurrent, std::move(runner), std::move(artifactStore),
                                   std::move(binaryResolver), std::move(executor), Options{}) {}
    ~DownloadQueueCoordinator() override;

    DownloadQueueCoordinator(const DownloadQueueCoordinator&) = delete;
    DownloadQueueCoordinator& operator=(const DownloadQueueCoordinator&) = delete;

    void setMaxConcurrent(qint64 limit) override;
    qint64 maxConcurrentLimit() const override;
    qint64 runningCount() const override;
    qint64 availableSlots() const override;
    bool isRunning(const QUuid& id) const override;

    // Also refused while a cancel is still deleting a workspace of this id.
    void start(const JobRequest& request, const QString& downloadDirectory, const OutputPathTemplate& outputTemplate,
               EventHandler handler) override;
    // A second stop of a job that is already stopping completes at once.
    void pause(const QUuid& id, Done done) override;
    void cancel(const QUuid& id, Done done) override;
    void cancelAll(Done done) override;

    const ArtifactStoring& artifactStore() const override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace quorvel
