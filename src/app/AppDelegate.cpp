/*
 * Ties the application's start, its incoming links and files, and its quit sequence to the view
 * model. Arguments may come before the window is shown or the state loaded; the router takes them
 * at once and gets its handlers when both have happened. Whichever event comes last completes the
 * attachment. The quit steps are handed over when the window is first shown.
 */
#include "AppDelegate.h"

#include "AppViewModel.h"
#include "BackgroundWork.h"

#include <future>

namespace quorvel {

namespace {

// Calls `done` once `written` is ready, waiting on a thread of its own: the
// main thread never waits for a file.
void whenWritten(std::future<void> written, QuitController::Done done) {
    // A std::future can only be moved; sharing it lets the lambda be copied.
    BackgroundWork::start([written = written.share(), done = std::move(done)] {
        // Uses wait and not get, so a write that ended in an exception still reaches the callback,
        // which then runs on this background thread.
        written.wait();
        done();
    });
}

}  // namespace

// The quit controller copies the executor before the last member takes it by move. Members
// initialise in declaration order, so swapping the two in the class would hand the controller a
// null pointer.
AppDelegate::AppDelegate(AppViewModel& viewModel, std::shared_ptr<MainThreadExecutor> executor,
                         std::function<void(QuitController::Ending)> terminate, std::chrono::milliseconds gracePeriod,
                         QObject* parent)
    : QObject(parent),
      viewModel_(&viewModel),
      quit_(executor, std::move(terminate), gracePeriod),
      executor_(std::move(executor)) {
    connect(&viewModel, &AppViewModel::documentLoaded, &quit_, &QuitController::markLoaded);
    connect(&viewModel, &AppViewModel::loaded, this, &AppDelegate::attachWhenReady);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::open(const IncomingArguments& arguments) {
    router_.open(arguments);
}

void AppDelegate::useHandOverJournal(std::shared_ptr<HandOverJournal> journal) {
    // The first journal stays; a null or a second one is ignored.
    if (!journal || inbox_) return;
    inbox_ = std::make_unique<HandOverInbox>(std::move(journal), executor_);
    connect(&quit_, &QuitController::terminationStarted, inbox_.get(), &HandOverInbox::stop);
}

void AppDelegate::receiveForwarded(const InstanceMessage& message, bool journaled) {
    if (!journaled || !inbox_) return router_.openForwarded(message);
    // With a journal, the router gets just the activation token and the inbox the message, so its
    // contents don't go down both paths.
    router_.activate(message.activationToken);
    inbox_->receive(message);
}

void AppDelegate::windowShown() {
    if (windowShown_ || !viewModel_) return;
    // Set before the launch call, so a load that finishes during it already finds the window
    // shown.
    windowShown_ = true;
    quit_.setSteps(quitSteps());
    viewModel_->onLaunch();
    attachWhenReady();
}

void AppDelegate::attachWhenReady() {
    // Reached from both the loaded signal and the window being shown; the attached check lets the
    // rest run once.
    if (!viewModel_ || !windowShown_ || !viewModel_->hasLoaded() || router_.isAttached()) return;
    AppViewModel* vm = viewModel_;
    router_.attach([vm](const QStringList& links) { vm->requests().handleIncomingURLs(links); },
                   [vm](const QStringList& files) { vm->requests().handleIncomingFiles(files); },
                   [vm](const QString& activationToken) {
                       vm->windowPresenter().setActivationToken(activationToken.toUtf8());
                       vm->showMainWindow();
                   });
    // Must follow the attachment, since the waiting arguments need the handlers.
    router_.drainPendingIncoming();
    if (inbox_) {
        inbox_->start([vm = viewModel_](const InstanceMessage& message, const HandOverJournal::Routes& routes,
                                        HandOverKeeping keeping) {
            if (!vm) return;
            vm->requests().handleHandOver(
                IncomingArguments::fromCommandLine(message.arguments, message.workingDirectory), message.handOver,
                routes, std::move(keeping));
        });
    }
}

QuitController::Steps AppDelegate::quitSteps() {
    const QPointer<AppViewModel> vm = viewModel_;
    QuitController::Steps steps;
    // Cut-off jobs keep their running status in the saved queue; the next start
    // turns them into failures that can be retried.
    steps.cancelAllJobs = [vm](QuitController::Done done) {
        // Even with the view model gone, a step with a callback reports its end, so the sequence
        // isn't left waiting for it.
        if (!vm) return done();
        vm->engine()->coordinator().cancelAll(std::move(done));
    };
    steps.stopSchedulers = [vm] {
        if (vm) vm->stopSchedulers();
    };
    steps.flushQueue = [vm](QuitController::Done done) {
        if (!vm) return done();
        // The result is dropped: the step ends whether it is true or false.
        vm->engine()->flushPersist([done = std::move(done)](bool) { done(); });
    };
    steps.flushLibrary = [vm](QuitController::Done done) {
        if (!vm) return done();
        vm->library()->flushSaves(std::move(done));
    };
    steps.flushChannels = [vm](QuitController::Done done) {
        if (!vm) return done();
        // This flush returns a future instead of taking a callback, so a background thread waits
        // for it.
        whenWritten(vm->channels()->flushSaves(), std::move(done));
    };
    steps.flushSettings = [vm](QuitController::Done done) {
        if (!vm) return done();
        whenWritten(vm->settingsStore()->flush(), std::move(done));
    };
    return steps;
}

}  // namespace quorvel
