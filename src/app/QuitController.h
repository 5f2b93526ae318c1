#pragma once

#include "MainThreadExecutor.h"

#include <QObject>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The one way the application ends while it runs: the Quit command, closing the
// main window where there is no tray, SIGTERM/SIGINT/SIGHUP and the session
// manager all end here. The sequence runs once: it cancels every job, stops the
// timers, writes the queue, the library, the channels and the settings, one after
// the other, and then ends the application. A watchdog ends it anyway when the
// grace period (5 s) passes first.
//
// A document is never written before it has been read: its flush waits until
// the load reports it (markLoaded), and when the load does not finish within the
// grace period the watchdog ends the application without writing it.
//
// Lives on the main thread. Steps are handed in by the composition root; each one
// completes by calling the `Done` it is given, once, from any thread.
class QuitController : public QObject {
    Q_OBJECT

public:
    enum class Document { queue, library, channels, settings };
    enum class Ending {
        immediate,  // nothing to wind down: no steps installed yet
        completed,  // every step finished
        timedOut,   // the watchdog fired; some step had not finished
    };

    using Done = std::function<void()>;
    using Step = std::function<void(Done)>;
    struct Steps {
        Step cancelAllJobs;
        std::function<void()> stopSchedulers;
        Step flushQueue;
        Step flushLibrary;
        Step flushChannels;
        Step flushSettings;
    };

    static constexpr std::chrono::milliseconds defaultGracePeriod{5000};

    // `terminate` ends the application; it is called exactly once, on the main
    // thread. `executor` runs the watchdog and the hops back from `Done`.
    QuitController(std::shared_ptr<MainThreadExecutor> executor, std::function<void(Ending)> terminate,
                   std::chrono::milliseconds gracePeriod = defaultGracePeriod, QObject* parent = nullptr);
    ~QuitController() override;

    // Until steps are installed, a quit ends the application at once.
    void setSteps(Steps steps);
    void markLoaded(Document document);

    // Starts the sequence; every later call does nothing.
    void requestQuit();
    bool isTerminating() const { return terminating_; }
    bool hasEnded() const { return ended_; }

signals:
    // The sequence has begun (before its first step).
    void terminationStarted();

private:
    struct Shared;
    void runStep(std::size_t index);
    void finish(Ending ending);
    Done makeDone(std::size_t index);

    const std::shared_ptr<MainThreadExecutor> executor_;
    const std::function<void(Ending)> terminate_;
    const std::chrono::milliseconds gracePeriod_;
    std::optional<Steps> steps_;
    std::array<bool, 4> loaded_{};
    bool terminating_ = false;
    bool ended_ = false;
    // The flush waiting for its document's load, if any.
    std::optional<std::size_t> waitingStep_;
    DelayedTask watchdog_;
    // Work posted back to the main thread checks this is still alive.
    std::shared_ptr<QuitController*> self_;
};

}  // namespace quorvel
