/*
 * Runs the quit sequence once: cancel jobs, stop schedulers, flush four documents in turn, then
 * call terminate_ through finish(). An asynchronous step gets a callback from makeDone() that
 * posts the next runStep(); a flush whose document has not loaded parks the sequence in
 * waitingStep_ until markLoaded() resumes it. A watchdog started before the first step bounds the
 * whole wait. Steps have to be set before requestQuit(), or it ends at once.
 */
#include "QuitController.h"

#include "AppLog.h"

#include <atomic>

namespace quorvel {

namespace {

// The order of the sequence. Flushes come last, one per document, in the
// order the documents load.
enum StepIndex : std::size_t {
    cancelJobsStep = 0,
    stopSchedulersStep = 1,
    firstFlushStep = 2,
    // Documents 0 to 3 flush at steps 2 to 5, so 6 marks the end.
    endStep = firstFlushStep + 4,
};

}  // namespace

QuitController::QuitController(std::shared_ptr<MainThreadExecutor> executor, std::function<void(Ending)> terminate,
                               std::chrono::milliseconds gracePeriod, QObject* parent)
    : QObject(parent),
      executor_(std::move(executor)),
      terminate_(std::move(terminate)),
      gracePeriod_(gracePeriod),
      self_(std::make_shared<QuitController*>(this)) {}

QuitController::~QuitController() {
    watchdog_.cancel();
}

void QuitController::setSteps(Steps steps) {
    steps_ = std::move(steps);
}

void QuitController::markLoaded(Document document) {
    const auto index = static_cast<std::size_t>(document);
    loaded_[index] = true;
    // With step 4 parked, marking document 2 resumes the sequence, while marking 3 just records
    // it. The parked step is cleared first, so a repeated mark can't start the flush twice.
    if (waitingStep_ == firstFlushStep + index) {
        waitingStep_.reset();
        runStep(firstFlushStep + index);
    }
}

void QuitController::requestQuit() {
    if (terminating_) return;
    terminating_ = true;
    emit terminationStarted();
    if (!steps_) {
        finish(Ending::immediate);
        return;
    }
    std::weak_ptr<QuitController*> weak = self_;
    watchdog_ = executor_->postAfter(gracePeriod_, [weak] {
        const auto self = weak.lock();
        if (!self || (*self)->ended_) return;
        qCCritical(AppLog::job()).noquote() << QString::asprintf("Graceful shutdown exceeded %fs; forcing termination",
                                                                 double((*self)->gracePeriod_.count()) / 1000.0);
        (*self)->finish(Ending::timedOut);
    });
    runStep(cancelJobsStep);
}

QuitController::Done QuitController::makeDone(std::size_t index) {
    auto called = std::make_shared<std::atomic_bool>(false);
    // Held weakly, so a callback that outlives the controller does nothing.
    std::weak_ptr<QuitController*> weak = self_;
    return [called, weak, executor = executor_, index] {
        // Only the first call advances the sequence, even if two threads call at once.
        if (called->exchange(true)) return;
        executor->post([weak, index] {
            if (const auto self = weak.lock()) (*self)->runStep(index + 1);
        });
    };
}

void QuitController::runStep(std::size_t index) {
    if (ended_) return;
    const Steps& steps = *steps_;
    if (index == cancelJobsStep) {
        if (!steps.cancelAllJobs) return runStep(index + 1);
        return steps.cancelAllJobs(makeDone(index));
    }
    if (index == stopSchedulersStep) {
        if (steps.stopSchedulers) steps.stopSchedulers();
        return runStep(index + 1);
    }
    if (index >= endStep) return finish(Ending::completed);

    const std::size_t document = index - firstFlushStep;
    if (!loaded_[document]) {
        waitingStep_ = index;
        return;
    }
    // The order has to match the numbering of Document, because loaded_ is read with the same
    // index.
    const Step* flushes[] = {&steps.flushQueue, &steps.flushLibrary, &steps.flushChannels, &steps.flushSettings};
    const Step& flush = *flushes[document];
    if (!flush) return runStep(index + 1);
    flush(makeDone(index));
}

void QuitController::finish(Ending ending) {
    if (ended_) return;
    // Set before terminate_ runs, so a late callback or the watchdog finds the sequence over and
    // can't end it a second time.
    ended_ = true;
    waitingStep_.reset();
    watchdog_.cancel();
    terminate_(ending);
}

}  // namespace quorvel
