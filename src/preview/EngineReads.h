#pragma once

#include "AppSettings.h"
#include "BinaryResolving.h"
#include "DownloadErrorPresenter.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "ProcessRunning.h"
#include "Result.h"
#include "YtDlpError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace quorvel {

// The preview model's reads of the engine and of the disk: each runs on a worker
// and hands its answer back on the GUI thread, where it is dropped once the
// model that asked is gone. Made and used on the GUI thread only.
class EngineReads {
public:
    // Runs one blocking piece of work off the GUI thread.
    using BackgroundRunner = std::function<void(std::function<void()>)>;
    // A read's stop: requesting it kills the engine's process group.
    using Stop = std::shared_ptr<std::stop_source>;
    // The engine, the browser sign-in, the runner, the resolver and the stop of one read.
    template <class T>
    using Read = std::function<Result<T, YtDlpService::YtDlpError>(const QString&, std::optional<BrowserCookieSource>,
                                                                   ProcessRunning&, BinaryResolving&, std::stop_token)>;

    // What a read through the engine found, or the sentence of why it found nothing.
    template <class T>
    struct Outcome {
        std::optional<T> value;
        // The failure says something about the engine, not the link or the video.
        bool countsAgainstEngine = true;
        QString failure;       // the sentence for the user
        QString engineOutput;  // what the engine itself said about the failure
        bool cancelled = false;
        std::optional<BrowserCookieSource> cookies;  // the browser sign-in the read used
    };

    // What the user reads of a failed read: the engine's own words classified.
    template <class T>
    static DownloadErrorPresenter::Presentation presentFailure(const Outcome<T>& outcome) {
        return DownloadErrorPresenter::presentFailedRead(outcome.failure, outcome.engineOutput, outcome.cookies);
    }

    // `mainThread` and `runInBackground` may be empty: the event loop of the
    // application's thread, and a thread of its own per read, so a hanging
    // engine holds up nothing. `cookieSource` may be empty: no browser sign-in.
    EngineReads(std::shared_ptr<BinaryResolving> resolver, std::shared_ptr<ProcessRunning> runner,
                std::shared_ptr<MainThreadExecutor> mainThread, BackgroundRunner runInBackground,
                std::function<std::optional<BrowserCookieSource>()> cookieSource);

    BinaryResolving& resolver() const { return *resolver_; }
    const std::shared_ptr<BinaryResolving>& sharedResolver() const { return resolver_; }

    // Runs `work` in the background and hands its answer to `done` on the GUI
    // thread, unless this is gone by then.
    template <class T>
    void run(std::function<T()> work, std::function<void(T)> done) {
        LifetimeWatch alive = lifetime_.watch();
        std::shared_ptr<MainThreadExecutor> mainThread = mainThread_;
        runInBackground_([work = std::move(work), done = std::move(done), alive, mainThread]() mutable {
            T answer = work();
            mainThread->post([alive, done = std::move(done), answer = std::move(answer)]() mutable {
                if (alive.expired()) return;
                done(std::move(answer));
            });
        });
    }

    // Starts `read` on a worker with the engine resolved first and the browser
    // sign-in of the settings now; `done` gets its outcome and the read's stop
    // on the GUI thread. Returns that stop.
    template <class T>
    Stop start(Read<T> read, std::function<void(Outcome<T>, const Stop&)> done) {
        auto task = std::make_shared<std::stop_source>();
        std::function<Outcome<T>()> work = [resolver = resolver_, runner = runner_,
                                            cookies = cookieSource_ ? cookieSource_() : std::nullopt,
                                            stop = task->get_token(), read = std::move(read)] {
            Outcome<T> outcome;
            outcome.cookies = cookies;
            // Overtaken before it started (a burst of edits): not even the engine's checksum.
            if (stop.stop_requested()) {
                outcome.cancelled = true;
                return outcome;
            }
            const SidecarResolution engine = resolver->ytDlpPath();
            if (!engine) {
                outcome.failure = engine.isFailure() ? engine.error().description() : QString();
                outcome.cancelled = engine.isCancelled();
                return outcome;
            }
            const Result<T, YtDlpService::YtDlpError> answer =
                read(engine.value().path, cookies, *runner, *resolver, stop);
            if (answer.isOk())
                outcome.value = answer.value();
            else if (answer.isCancelled())
                outcome.cancelled = true;
            else {
                outcome.failure = answer.error().errorDescription();
                outcome.countsAgainstEngine = answer.error().countsAgainstEngine();
                outcome.engineOutput = answer.error().engineOutput();
            }
            return outcome;
        };
        run<Outcome<T>>(std::move(work),
                        [task, done = std::move(done)](Outcome<T> outcome) { done(std::move(outcome), task); });
        return task;
    }

private:
    const std::shared_ptr<BinaryResolving> resolver_;
    const std::shared_ptr<ProcessRunning> runner_;
    std::shared_ptr<MainThreadExecutor> mainThread_;
    BackgroundRunner runInBackground_;
    const std::function<std::optional<BrowserCookieSource>()> cookieSource_;
    // Work that outlives a call checks this before touching its caller.
    LifetimeToken lifetime_;
};

}  // namespace quorvel
