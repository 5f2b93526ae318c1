/*
 * Starts the application, or hands its arguments to an instance that is already running and ends.
 * The claim on the single instance comes first and decides the exit status; only the primary start
 * goes on to create the application object, listen for later starts and build the window. The view
 * model, delegate and commands are made before the QML engine that uses them, and quit requests
 * from signals, the tray and the window meet in one quit controller. That controller's ending
 * either leaves the event loop or ends the process on the spot.
 */
#include "AppCommands.h"
#include "AppDelegate.h"
#include "AppViewModel.h"
#include "ControlAccessibility.h"
#include "IncomingArguments.h"
#include "InstanceMessage.h"
#include "LiveMainThreadExecutor.h"
#include "PerformanceProbe.h"
#include "QuitController.h"
#include "QuitRequests.h"
#include "SingleInstance.h"
#include "StatusItem.h"
#include "TerminationSignals.h"
#include "ThumbnailItem.h"
#include "ThumbnailStore.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// A statically linked QML plugin has to be named in the code, or the linker may leave it out and
// its types would be unknown to the engine.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;

namespace {

// Reads argv directly because no application object exists yet; Qt's own options are therefore
// still in this list. The program name at index 0 is skipped.
QStringList operands(int argc, char* argv[]) {
    QStringList list;
    for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
}

void end(QuitController::Ending ending) {
    if (ending == QuitController::Ending::timedOut) {
        // A step hangs (a job that will not stop, a disk that does not answer):
        // what could be written has been; nothing else may hold up the end.
        std::fflush(nullptr);
        // Skips destructors and exit handlers, which could wait for the very step that hangs.
        // Since it need not flush stdio buffers either, that is done just before.
        std::_Exit(0);
    }
    // Only makes app.exec() return, so the objects in run() are still destroyed in order.
    QCoreApplication::exit(0);
}

// The order of the locals matters: they are destroyed in reverse, so the tray item and the engine
// go before the commands, the delegate and the view model that they point to.
int run(QApplication& app, SingleInstance& instance) {
    const std::unique_ptr<PerformanceProbe> probe = PerformanceProbe::fromEnvironment();
    const auto viewModel = AppViewModel::makeLive();
    if (probe)
        QObject::connect(viewModel.get(), &AppViewModel::loaded, probe.get(), [p = probe.get()] { p->mark("loaded"); });
    AppDelegate delegate(*viewModel, std::make_shared<LiveMainThreadExecutor>(), &end);
    QuitController& quit = delegate.quitController();
    // Once quitting has begun, a later start must not hand its links to a process that is about to
    // end.
    QObject::connect(&quit, &QuitController::terminationStarted, &instance, &SingleInstance::stopAccepting);
    delegate.useHandOverJournal(instance.journal());
    QObject::connect(&instance, &SingleInstance::messageReceived, &delegate, &AppDelegate::receiveForwarded);
    TerminationSignals termination;
    connectQuitRequests(quit, termination, app);
    // Qt would otherwise leave the event loop when the last window closes, past the quit
    // controller. Where closing should quit, the connection further down asks the controller.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    AppCommands commands(*viewModel, [&quit] { quit.requestQuit(); });
    // Set before the QML is loaded, so the first thumbnail items already find a provider. The
    // application object exists by now, and its destruction stops the store's threads.
    ThumbnailItem::setProvider(ThumbnailItem::storeProvider(ThumbnailStore::shared()));

    // Qt's own options (-platform and the like) are gone from these.
    delegate.open(IncomingArguments::fromCommandLine(QCoreApplication::arguments().mid(1), QDir::currentPath()));

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for QML modules in the resources by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Queued because loading happens before app.exec(), and an exit asked for before the loop runs
    // has no effect.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // Initial properties reach only root objects created afterwards, so this must come before
    // load(). Both are plain pointers; the engine takes no part in their lifetime here.
    engine.setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(viewModel.get())},
                                 {QStringLiteral("commands"), QVariant::fromValue(&commands)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/shell/Main.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    // An empty root list means that loading failed; a root that isn't a window is refused as well.
    // Returning here ends with status 1 without entering the event loop.
    if (!window) return 1;
    viewModel->windowPresenter().registerWindow(window);

    StatusItem::Actions trayActions;
    trayActions.showMainWindow = [vm = viewModel.get()](std::optional<SidebarSelection> destination) {
        vm->showMainWindow(destination);
    };
    trayActions.pasteLink = [&commands] { commands.pasteLinkFromClipboard(); };
    trayActions.quit = [&quit] { quit.requestQuit(); };
    trayActions.mainWindowShown = [&delegate] { return delegate.hasShownWindow(); };
    // Takes the actions by move, so they must be complete by now. They hold references to locals
    // of run(), which are declared earlier and outlive the item.
    StatusItem statusItem(engine, viewModel.get(), std::move(trayActions));
    QObject::connect(&quit, &QuitController::terminationStarted, &statusItem, &StatusItem::closePopover);
    // With a tray the application stays there when its window closes; without
    // one, closing the window quits, through the quit sequence.
    if (statusItem.closingMainWindowQuits())
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, &quit, &QuitController::requestQuit);
    if (probe) {
        // On the render thread, at the swap itself: the first frame, and every swap.
        auto seen = std::make_shared<std::atomic_bool>(false);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, probe.get(),
            [p = probe.get(), seen] {
                // exchange() returns the previous value, so only the first swap sees false. Two
                // swaps give the marks "frame", "swap", "swap".
                if (!seen->exchange(true)) p->mark("frame");
                p->mark("swap");
            },
            Qt::DirectConnection);
    }
    // The first frame puts the content on screen.
    auto shown = std::make_shared<QMetaObject::Connection>();
    *shown = QObject::connect(
        window, &QQuickWindow::frameSwapped, &delegate,
        [&delegate, shown] {
            // The lambda is built before connect() returns the handle, so it reaches the handle
            // through a shared pointer filled afterwards. The connection is queued because swaps
            // can be signalled on the render thread, while the delegate belongs to this one.
            QObject::disconnect(*shown);
            delegate.windowShown();
        },
        Qt::QueuedConnection);

    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    const QStringList arguments = operands(argc, argv);
    // Decided before any display is opened: a start that only hands its links
    // over needs none.
    SingleInstance instance(SingleInstance::defaultDirectory(), SingleInstance::defaultJournalDirectory(),
                            SingleInstance::Timing{});
    const InstanceMessage message =
        InstanceMessage::forStart(QDir::currentPath(), qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), arguments);
    // The status tells a calling script whether the arguments were kept: 0 when the running
    // instance has them or will find them, 1 when they were not opened. Only a primary claim goes
    // past the switch.
    switch (instance.claim(message)) {
        case SingleInstance::Claim::forwarded:
            return 0;
        case SingleInstance::Claim::leftForInstance:
            std::fputs(
                "quorvel: another instance is running but did not answer in time; it will open the links and files "
                "given here as soon as it can\n",
                stderr);
            return 0;
        case SingleInstance::Claim::leftAfterRefusal:
            std::fputs(
                "quorvel: the links and files given here went to the running Quorvel, but the running Quorvel could "
                "not keep them; they were left where it reads them, and it will open them as soon as it can\n",
                stderr);
            return 0;
        case SingleInstance::Claim::failed:
            // With no arguments there is nothing to lose, so the message leaves out the part about
            // links and files.
            std::fputs(message.arguments.isEmpty()
                           ? "quorvel: another instance is running but did not answer\n"
                           : "quorvel: another instance is running but did not answer, and the links and files given "
                             "here could not be left where it reads them; they were not opened\n",
                       stderr);
            return 1;
        case SingleInstance::Claim::refused:
            std::fputs(
                "quorvel: the links and files given here went to the running Quorvel, but the running Quorvel could "
                "not keep them, nor could this start leave them where it reads them; they were not opened\n",
                stderr);
            return 1;
        case SingleInstance::Claim::primary:
            break;
    }

    // Declared after `instance` and so destroyed before it. By then run() has returned and its
    // objects are gone.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvel"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("quorvel.app"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.quorvel.Quorvel"));
    // A style that was already chosen is kept. The choice must be made before any QML that imports
    // the controls is loaded, because it can't be changed afterwards.
    if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Fusion"));
    ControlAccessibility::install();
    instance.startListening();
    return run(app, instance);
}
