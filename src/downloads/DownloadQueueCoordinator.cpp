/*
 * Runs each accepted job on its own thread and carries its events to the GUI thread, with a job
 * table under one mutex deciding which run may still report. start() books the slot and launches
 * runJob(), whose pipeline reports through a Channel; finishJob() frees the slot and then posts
 * the closing callbacks. A stop first sets `stopping` under the mutex, which mutes all but
 * delivered events, and then requests the stop with the mutex released. Posted closures refer to
 * the shared state weakly, whereas threads use a plain pointer because the destructor joins them
 * before that state goes.
 */
#include "DownloadQueueCoordinator.h"

#include "AppLog.h"
#include "ArtifactStoring.h"
#include "BinaryResolving.h"
#include "JobPipeline.h"
#include "Json.h"
#include "MainThreadExecutor.h"
#include "ProcessRunning.h"
#include "YtDlpCommandLines.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

// A pipeline event on its way to the GUI thread; the job's thread waits on it.
class Handover {
public:
    void markApplied() {
        {
            std::lock_guard lock(mutex_);
            applied_ = true;
        }
        cv_.notify_all();
    }
    // Returns when the event has been applied or `stop` is requested, whichever comes first, and
    // does not tell which it was. The stop path lets a run go on while the GUI thread is blocked
    // joining it.
    void wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, stop, [this] { return applied_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool applied_ = false;
};

// Completes a cancel-all once every job it stopped has ended.
struct StopBarrier {
    explicit StopBarrier(std::function<void()> complete) : complete(std::move(complete)) {}
    // fetch_sub returns the value before the subtraction, so exactly one caller sees 1. With two
    // jobs the count is 3 and the arrivals read 3, 2 and 1; the last runs `complete` on its own
    // thread.
    void arrive() {
        if (remaining.fetch_sub(1) == 1) complete();
    }
    std::atomic<qint64> remaining{1};  // the cancel-all's own arrival
    std::function<void()> complete;
};

}  // namespace

struct DownloadQueueCoordinator::Shared : std::enable_shared_from_this<Shared> {
    using Handler = std::shared_ptr<const EventHandler>;

    // A thread the coordinator started. Its handle moves to `ended` when its
    // work is over, so that someone other than the GUI thread joins it.
    struct Worker {
        std::jthread thread;
        // True once retire() has run, possibly before the creating thread has stored the handle;
        // adopt() reads it to choose where the handle goes.
        bool bodyEnded = false;
    };

    // One job holding a slot: running, or stopping until its thread has ended.
    struct Job : Worker {
        QUuid id;
        QUuid generation;
        Handler handler;
        std::stop_source stop;
        bool stopping = false;
        bool removeWorkspace = false;
        // Set before the deletion begins, which limits finishJob() to one cleanup per run.
        bool workspaceRemoved = false;
        // Run on the job's thread once its slot is free.
        std::vector<std::function<void()>> onEnded;
    };

    class Channel;

    Shared(qint64 maxConcurrent, std::shared_ptr<ProcessRunning> runner,
           std::shared_ptr<const ArtifactStoring> artifactStore, std::shared_ptr<BinaryResolving> binaryResolver,
           std::shared_ptr<MainThreadExecutor> executor, Options options)
        : runner(std::move(runner)),
          artifactStore(std::move(artifactStore)),
          binaryResolver(std::move(binaryResolver)),
          executor(std::move(executor)),
          options(options),
          maxConcurrent(std::max<qint64>(1, maxConcurrent)) {}

    // Checks id, stop flag and generation under one lock. If an item is paused and started again,
    // an event left over from the first run finds the same id but another generation and is
    // dropped.
    bool isCurrentRun(const QUuid& id, const QUuid& generation) const {
        std::lock_guard lock(mutex);
        const auto it = jobs.constFind(id);
        return it != jobs.constEnd() && !(*it)->stopping && (*it)->generation == generation;
    }

    // `done` on the GUI thread, unless the coordinator is gone by then.
    void postDone(JobRunning::Done done) {
        executor->post([weak = weak_from_this(), done = std::move(done)] {
            if (weak.lock() && done) done();
        });
    }

    // With the lock held: the thread's handle joins the ended ones once both
    // the handle is stored and the work is over.
    void retire(Worker& worker) {
        worker.bodyEnded = true;
        if (worker.thread.joinable()) ended.push_back(std::move(worker.thread));
    }

    // A short run can end before its creator gets here. Its job has then left the table, so the
    // handle goes straight to `ended`, where joinEnded() or the destructor finds it.
    void adopt(Worker& worker, std::jthread thread) {
        std::lock_guard lock(mutex);
        if (worker.bodyEnded)
            ended.push_back(std::move(thread));
        else
            worker.thread = std::move(thread);
    }

    // Joins threads whose work is over; called on job threads, never on the GUI thread.
    void joinEnded() {
        // Swapped out under the lock and joined by the vector's destructor after its release, so
        // nobody waits for a join behind this mutex. The caller's own handle is not among them, as
        // its work is not over.
        std::vector<std::jthread> finished;
        {
            std::lock_guard lock(mutex);
            finished.swap(ended);
        }
    }

    void runJob(const std::shared_ptr<Job>& job, const JobRequest& request, const QString& downloadDirectory,
                const OutputPathTemplate& outputTemplate);
    void finishJob(const std::shared_ptr<Job>& job);
    void removeWorkspaceOf(const QUuid& id, JobRunning::Done done);

    const std::shared_ptr<ProcessRunning> runner;
    const std::shared_ptr<const ArtifactStoring> artifactStore;
    const std::shared_ptr<BinaryResolving> binaryResolver;
    const std::shared_ptr<MainThreadExecutor> executor;
    const Options options;

    mutable std::mutex mutex;
    qint64 maxConcurrent;
    QHash<QUuid, std::shared_ptr<Job>> jobs;
    // Ids whose workspace a cancel is deleting without a job: not started meanwhile.
    QHash<QUuid, int> cleaning;
    std::vector<std::shared_ptr<Worker>> helpers;
    std::vector<std::jthread> ended;
    // A count, since a second cancel-all may begin before the first completes; start() refuses
    // while it is above 0.
    int cancellingAll = 0;
};

class DownloadQueueCoordinator::Shared::Channel final : public JobChannel {
public:
    Channel(Shared& shared, const Job& job, std::stop_token stop)
        : shared_(shared), id_(job.id), generation_(job.generation), handler_(job.handler), stop_(std::move(stop)) {}

    bool isCurrent() const override { return !stop_.stop_requested() && shared_.isCurrentRun(id_, generation_); }

    void send(JobEvent event) override {
        if (stop_.stop_requested()) return;
        handOver(std::move(event), false);
    }

    // A stop suppresses only the wait, not the event: with the stop already requested, handOver()
    // still posts it but returns without knowing whether it was applied.
    void sendDelivered(JobEvent event) override { handOver(std::move(event), true); }

    void post(JobEvent event) override {
        if (!isCurrent()) return;
        // The run is current when it posts but may be stopped before the GUI thread gets to the
        // closure, so the closure checks again.
        shared_.executor->post([weak = shared_.weak_from_this(), id = id_, generation = generation_, handler = handler_,
                                event = std::move(event)] {
            const auto self = weak.lock();
            if (self && self->isCurrentRun(id, generation)) (*handler)(event);
        });
    }

private:
    void handOver(JobEvent event, bool evenWhenStopped) {
        // Owned by both sides, since a stopped run may leave the wait before the closure marks it.
        auto handover = std::make_shared<Handover>();
        shared_.executor->post([weak = shared_.weak_from_this(), id = id_, generation = generation_, handler = handler_,
                                event = std::move(event), handover, evenWhenStopped] {
            const auto self = weak.lock();
            if (self && (evenWhenStopped || self->isCurrentRun(id, generation))) (*handler)(event);
            // Marked even when the event was dropped; otherwise the run would wait until somebody
            // stopped it.
            handover->markApplied();
        });
        handover->wait(stop_);
    }

    Shared& shared_;
    const QUuid id_;
    const QUuid generation_;
    const Handler handler_;
    const std::stop_token stop_;
};

void DownloadQueueCoordinator::Shared::runJob(const std::shared_ptr<Job>& job, const JobRequest& request,
                                              const QString& downloadDirectory,
                                              const OutputPathTemplate& outputTemplate) {
    joinEnded();
    {
        // The inner scope ends the pipeline and its channel before finishJob() may delete the
        // workspace and give up the slot.
        const std::stop_token stop = job->stop.get_token();
        Channel channel(*this, *job, stop);
        JobPipeline pipeline(request, downloadDirectory, outputTemplate,
                             JobServices{*runner, *binaryResolver, *artifactStore, options.attemptTimeoutSeconds,
                                         options.trimTimeoutSeconds, options.conversionTimeoutSeconds},
                             channel, stop);
        pipeline.execute();
    }
    finishJob(job);
}

void DownloadQueueCoordinator::Shared::finishJob(const std::shared_ptr<Job>& job) {
    std::unique_lock lock(mutex);
    // A cancel may arrive while the workspace goes: look again each time.
    while (job->removeWorkspace && !job->workspaceRemoved) {
        job->workspaceRemoved = true;
        // The lock is released so that the GUI thread does not wait for the deletion. The job is
        // still in the table meanwhile: a cancel arriving now adds its callback to `onEnded`,
        // which is read after relocking.
        lock.unlock();
        artifactStore->makeWorkspace(job->id).cleanup();
        lock.lock();
    }
    const bool stopped = job->stopping;
    // Leaving the table, taking the callbacks and retiring the handle happen under one lock, so a
    // stopper either finds the job and has its callback run, or finds no job at all.
    jobs.remove(job->id);
    std::vector<std::function<void()>> onEnded;
    onEnded.swap(job->onEnded);
    retire(*job);
    lock.unlock();

    // Only a run that ended by itself reports Finished; a stopped one answers
    // its stoppers instead.
    if (!stopped) {
        executor->post([weak = weak_from_this(), handler = job->handler, id = job->id] {
            if (weak.lock()) (*handler)(JobEvents::Finished{id});
        });
    }
    // Hooks exist only for stopped runs, since each place that adds one also sets `stopping`.
    for (const auto& hook : onEnded) hook();
}

// Used when cancel() finds no job. `cleaning` blocks a start of the id until its last deletion
// ends: two cancels raise it to 2, the first to finish leaves 1, and the second removes the entry.
void DownloadQueueCoordinator::Shared::removeWorkspaceOf(const QUuid& id, JobRunning::Done done) {
    auto worker = std::make_shared<Worker>();
    {
        std::lock_guard lock(mutex);
        ++cleaning[id];
        helpers.push_back(worker);
    }
    const auto work = [this, worker, id](JobRunning::Done done) {
        artifactStore->makeWorkspace(id).cleanup();
        {
            std::lock_guard lock(mutex);
            if (--cleaning[id] == 0) cleaning.remove(id);
            helpers.erase(std::find(helpers.begin(), helpers.end(), worker));
            retire(*worker);
        }
        postDone(std::move(done));
    };
    // The callback sits behind a shared pointer so that this function still has it when the thread
    // constructor throws.
    auto shared = std::make_shared<JobRunning::Done>(std::move(done));
    try {
        adopt(*worker, std::jthread([work, shared] { work(std::move(*shared)); }));
    } catch (const std::system_error&) {
        work(std::move(*shared));  // out of threads: rather here than never
    }
}

DownloadQueueCoordinator::DownloadQueueCoordinator(qint64 maxConcurrent, std::shared_ptr<ProcessRunning> runner,
                                                   std::shared_ptr<const ArtifactStoring> artifactStore,
                                                   std::shared_ptr<BinaryResolving> binaryResolver,
                                                   std::shared_ptr<MainThreadExecutor> executor, Options options)
    : shared_(std::make_shared<Shared>(maxConcurrent, std::move(runner), std::move(artifactStore),
                                       std::move(binaryResolver), std::move(executor), options)) {}

// Gathers handles and stop sources under the lock, requests the stops, then joins. Handles a job
// has just taken in joinEnded() are covered too, because that job's thread is joined here and
// joins them first.
DownloadQueueCoordinator::~DownloadQueueCoordinator() {
    std::vector<std::jthread> threads;
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto& job : std::as_const(shared_->jobs)) {
            job->stopping = true;
            stops.push_back(job->stop);
            if (job->thread.joinable()) threads.push_back(std::move(job->thread));
        }
        for (const auto& helper : shared_->helpers)
            if (helper->thread.joinable()) threads.push_back(std::move(helper->thread));
        for (auto& thread : shared_->ended) threads.push_back(std::move(thread));
        shared_->ended.clear();
    }
    // Must come before the joins: a run waiting in Handover for the GUI thread would not wake
    // while that thread is held here.
    for (auto& stop : stops) stop.request_stop();
    // Joins with the lock free, because ending threads need it in finishJob() or at the end of a
    // workspace removal.
    threads.clear();
}

// Lowering the limit stops no job. With 3 running and a new limit of 1, availableSlots() gives
// max(0, 1 - 3) = 0, and start() refuses until all three have ended.
void DownloadQueueCoordinator::setMaxConcurrent(qint64 limit) {
    std::lock_guard lock(shared_->mutex);
    shared_->maxConcurrent = std::max<qint64>(1, limit);
}

qint64 DownloadQueueCoordinator::maxConcurrentLimit() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->maxConcurrent;
}

qint64 DownloadQueueCoordinator::runningCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->jobs.size();
}

qint64 DownloadQueueCoordinator::availableSlots() const {
    std::lock_guard lock(shared_->mutex);
    return std::max<qint64>(0, shared_->maxConcurrent - shared_->jobs.size());
}

bool DownloadQueueCoordinator::isRunning(const QUuid& id) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->jobs.contains(id);
}

void DownloadQueueCoordinator::start(const JobRequest& request, const QString& downloadDirectory,
                                     const OutputPathTemplate& outputTemplate, EventHandler handler) {
    auto job = std::make_shared<Shared::Job>();
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->cancellingAll > 0 || shared_->jobs.size() >= shared_->maxConcurrent ||
            shared_->jobs.contains(request.id) || shared_->cleaning.contains(request.id))
            return;
        job->id = request.id;
        job->generation = QUuid::createUuid();
        job->handler = std::make_shared<const EventHandler>(std::move(handler));
        // The slot is booked before the thread exists, because the run may ask isCurrentRun() at
        // once and must find itself.
        shared_->jobs.insert(request.id, job);
    }
    Shared* shared = shared_.get();  // outlives the thread: the destructor joins it
    try {
        std::jthread thread([shared, job, request, downloadDirectory, outputTemplate] {
            shared->runJob(job, request, downloadDirectory, outputTemplate);
        });
        shared_->adopt(*job, std::move(thread));
    } catch (const std::system_error& error) {
        // Out of threads: the start is refused like any other, the item stays queued.
        {
            std::lock_guard lock(shared_->mutex);
            // Gives the booked slot back, as no thread will reach finishJob() to do it.
            shared_->jobs.remove(request.id);
        }
        qCWarning(AppLog::coordinator()).noquote()
            << QStringLiteral("Could not start a thread for [%1]: %2")
                   .arg(Json::uuidText(request.id), QString::fromLocal8Bit(error.what()));
    }
}

void DownloadQueueCoordinator::pause(const QUuid& id, Done done) {
    std::stop_source stop;
    {
        std::lock_guard lock(shared_->mutex);
        const auto it = shared_->jobs.constFind(id);
        // Not running, or already being stopped by someone else: nothing to wait for.
        if (it == shared_->jobs.constEnd() || (*it)->stopping) {
            shared_->postDone(std::move(done));
            return;
        }
        Shared::Job& job = **it;
        job.stopping = true;
        job.onEnded.push_back(
            [shared = shared_.get(), done = std::move(done)]() mutable { shared->postDone(std::move(done)); });
        stop = job.stop;
    }
    // Callbacks registered on the stop token run inside this call, on this thread, so the mutex is
    // released first in case one needs it.
    stop.request_stop();
}

void DownloadQueueCoordinator::cancel(const QUuid& id, Done done) {
    std::optional<std::stop_source> stop;
    {
        std::lock_guard lock(shared_->mutex);
        const auto it = shared_->jobs.constFind(id);
        if (it != shared_->jobs.constEnd()) {
            // Also when a pause is already stopping it: the workspace goes once
            // the job has really ended, so no stale partial file is left to resume.
            Shared::Job& job = **it;
            job.stopping = true;
            job.removeWorkspace = true;
            // Added to the callbacks of an earlier pause or cancel; they are all posted when the
            // job ends.
            job.onEnded.push_back(
                [shared = shared_.get(), done = std::move(done)]() mutable { shared->postDone(std::move(done)); });
            stop = job.stop;
        }
    }
    if (stop)
        stop->request_stop();
    else
        shared_->removeWorkspaceOf(id, std::move(done));
}

// Waits for every job in the table, those already stopping included. It does not set
// `removeWorkspace`, so a workspace is deleted here only if a cancel() asked for that.
void DownloadQueueCoordinator::cancelAll(Done done) {
    auto barrier = std::make_shared<StopBarrier>(
        [shared = shared_.get(), weak = shared_->weak_from_this(), done = std::move(done)]() mutable {
            shared->executor->post([weak, done = std::move(done)] {
                const auto self = weak.lock();
                if (!self) return;
                {
                    std::lock_guard lock(self->mutex);
                    // Lowered before `done` runs, so `done` can start jobs again unless another
                    // cancel-all is pending.
                    --self->cancellingAll;
                }
                if (done) done();
            });
        });
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->cancellingAll;
        for (const auto& job : std::as_const(shared_->jobs)) {
            job->stopping = true;
            barrier->remaining.fetch_add(1);
            job->onEnded.push_back([barrier] { barrier->arrive(); });
            stops.push_back(job->stop);
        }
    }
    for (auto& stop : stops) stop.request_stop();
    // Gives up the initial count of 1. With no jobs in the table this arrival reads 1 and
    // completes the cancel-all by itself.
    barrier->arrive();
}

const ArtifactStoring& DownloadQueueCoordinator::artifactStore() const {
    return *shared_->artifactStore;
}

}  // namespace quorvel
