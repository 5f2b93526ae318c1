// Stands in for the application in process-level tests: claims the single
// instance, prints what it is and what reaches it, and quits through the quit
// sequence on SIGTERM/SIGINT/SIGHUP or when a message asks it to.
//
//   single_instance_probe --dir DIR [--grace-ms N] [--step-ms N] [--hang] [--retry-ms N] [--] ARGS...
//
// Output lines: "primary <links> | <files>", "forwarded", "left", "left after refusal", "failed", "refused",
// "received <token> | <links> | <files>", "ended <how>".
#include "IncomingArguments.h"
#include "InstanceMessage.h"
#include "LiveMainThreadExecutor.h"
#include "QuitController.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace quorvel;

namespace {

// Flushed after each line, because stdout to a pipe is buffered in blocks and a waiting test would
// not see the line until much later.
void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Links a and b with file c give "a,b | c". With neither, the separator still appears, so the line
// keeps its shape.
QString describe(const IncomingArguments& arguments) {
    return arguments.links.join(u',') + QStringLiteral(" | ") + arguments.files.join(u',');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString directory;
    int graceMs = 5000, stepMs = 0, retryMs = 60000;
    bool hang = false;
    QStringList operands;
    const QStringList arguments = app.arguments().mid(1);
    // Options that take a value consume the next argument by moving the index. If it is absent,
    // value() returns an empty string, which toInt() turns into 0.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1StringView("--dir"))
            directory = arguments.value(++i);
        else if (argument == QLatin1StringView("--grace-ms"))
            graceMs = arguments.value(++i).toInt();
        else if (argument == QLatin1StringView("--step-ms"))
            stepMs = arguments.value(++i).toInt();
        else if (argument == QLatin1StringView("--retry-ms"))
            retryMs = arguments.value(++i).toInt();
        else if (argument == QLatin1StringView("--hang"))
            hang = true;
        else if (argument == QLatin1StringView("--")) {
            // Everything after "--" is taken as it stands, so an operand that looks like an
            // option, such as --hang, still reaches the message.
            operands = arguments.mid(i + 1);
            break;
        }
    }

    // Limits a busy machine does not reach: the tests look at outcomes, not at speed.
    SingleInstance::Timing timing;
    timing.retryBudget = std::chrono::milliseconds(retryMs);
    timing.replyTimeout = std::chrono::seconds(20);
    timing.receiveTimeout = std::chrono::seconds(20);
    SingleInstance instance(directory, timing);
    // Carries this process's working directory, because the receiving instance may run in another
    // one and has to resolve relative file arguments against the sender's.
    const InstanceMessage message =
        InstanceMessage::forStart(QDir::currentPath(), qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), operands);
    // Only the primary goes on to the event loop. The other outcomes print one line and leave,
    // with 0 when the start was forwarded or left to another instance and 1 when it failed or was
    // refused.
    switch (instance.claim(message)) {
        case SingleInstance::Claim::forwarded:
            say(QStringLiteral("forwarded"));
            return 0;
        case SingleInstance::Claim::leftForInstance:
            say(QStringLiteral("left"));
            return 0;
        case SingleInstance::Claim::leftAfterRefusal:
            say(QStringLiteral("left after refusal"));
            return 0;
        case SingleInstance::Claim::failed:
            say(QStringLiteral("failed"));
            return 1;
        case SingleInstance::Claim::refused:
            say(QStringLiteral("refused"));
            return 1;
        case SingleInstance::Claim::primary:
            break;
    }

    auto executor = std::make_shared<LiveMainThreadExecutor>();
    QuitController quit(
        executor,
        [](QuitController::Ending ending) {
            say(QStringLiteral("ended ") + QString::number(int(ending)));
            QCoreApplication::exit(0);
        },
        std::chrono::milliseconds(graceMs));
    // Reports completion through the event loop after the chosen delay, even when that is 0. With
    // --hang it never reports, so the sequence cannot finish by its steps and the grace period
    // comes into play.
    auto step = [&](QuitController::Done done) {
        if (!hang) QTimer::singleShot(stepMs, [done] { done(); });
    };
    quit.setSteps({step, {}, step, step, step, step});
    // The probe has no real documents to load, so it declares these four loaded before any quit
    // can be requested.
    for (auto document : {QuitController::Document::queue, QuitController::Document::library,
                          QuitController::Document::channels, QuitController::Document::settings})
        quit.markLoaded(document);
    // Once the quit has begun, the instance stops accepting, so later starts do not hand their
    // links to a process that is leaving.
    QObject::connect(&quit, &QuitController::terminationStarted, &instance, &SingleInstance::stopAccepting);

    TerminationSignals watcher;
    QObject::connect(&watcher, &TerminationSignals::received, &quit, &QuitController::requestQuit);
    QObject::connect(&instance, &SingleInstance::messageReceived, [](const InstanceMessage& received) {
        // Sorted with the sender's directory from the message, not this process's own.
        const auto sorted = IncomingArguments::fromCommandLine(received.arguments, received.workingDirectory);
        say(QStringLiteral("received ") + received.activationToken + QStringLiteral(" | ") + describe(sorted));
    });

    // Printed once the handlers are connected, so a test that has read this line can send a signal
    // or start a second process right away.
    say(QStringLiteral("primary ") + describe(IncomingArguments::fromCommandLine(operands, QDir::currentPath())));
    return app.exec();
}
