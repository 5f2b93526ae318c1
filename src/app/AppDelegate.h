#pragma once

#include "HandOverInbox.h"
#include "HandOverJournal.h"
#include "IncomingArguments.h"
#include "IncomingRouter.h"
#include "InstanceMessage.h"
#include "MainThreadExecutor.h"
#include "QuitController.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

class AppViewModel;

// The application's life around the app-wide view model: what this start and
// later starts ask to open, the main window's first appearance, and the one quit
// sequence.
//
// Links and files are kept until the main window has come on screen and the
// state files have loaded (whichever comes last), so that a link opened at start
// meets the stored preferences (Smart Mode, the default quality) rather than the
// defaults. What later starts hand over waits in the hand-over journal until then,
// and stays there until each of its links is in the saved queue or, for a link
// left for the New Download form, has left the form. A quit before the
// window has ever shown ends at once; after that it stops every job and writes
// queue, library, channels and settings, each only once it has been read, within
// the grace period.
//
// Main thread only. Make it right after the view model, before the event loop
// runs, so it hears of every document the load reads.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate(AppViewModel& viewModel, std::shared_ptr<MainThreadExecutor> executor,
                std::function<void(QuitController::Ending)> terminate,
                std::chrono::milliseconds gracePeriod = QuitController::defaultGracePeriod, QObject* parent = nullptr);
    ~AppDelegate() override;

    QuitController& quitController() { return quit_; }
    const IncomingRouter& router() const { return router_; }

    // Where later starts' hand-overs wait (the single instance's); set before the
    // window shows. Without one they are kept in memory only.
    void useHandOverJournal(std::shared_ptr<HandOverJournal> journal);

    // This start's own command line, already sorted.
    void open(const IncomingArguments& arguments);
    // A later start handed its command line over; `journaled`: it waits in the
    // hand-over journal.
    void receiveForwarded(const InstanceMessage& message, bool journaled = false);

    // The main window's content is on screen. The first call launches; later
    // ones (a reopened window) change nothing.
    void windowShown();
    bool hasShownWindow() const { return windowShown_; }

private:
    void attachWhenReady();
    QuitController::Steps quitSteps();

    QPointer<AppViewModel> viewModel_;
    IncomingRouter router_;
    QuitController quit_;
    std::shared_ptr<MainThreadExecutor> executor_;
    std::unique_ptr<HandOverInbox> inbox_;
    bool windowShown_ = false;
};

}  // namespace quorvel
