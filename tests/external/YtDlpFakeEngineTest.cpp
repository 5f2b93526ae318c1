// Engine behaviour that a local server cannot produce on demand (an engine that
// hangs, a site that demands a sign-in), from a stand-in engine script run for
// real through the live runner and the checksum-verifying resolver.

#include "BinaryLocator.h"
#include "EngineTestPrinting.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "ScriptedToolFolder.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"
#include "YtDlpService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace quorvel;
using namespace quorvel::YtDlpService;
using namespace std::chrono_literals;

namespace {

// A tool folder holding a stand-in "yt-dlp" and its own SHA256SUMS. The script
// appends each argument list to "calls.log" (one argument a line, then "--end")
// and behaves by the link's path.
class FakeEngineFolder {
public:
    // The script first logs its arguments, then answers a version query, and only then looks at
    // the link, so version queries are logged too. The empty loop "for link; do :; done" leaves
    // the last argument in $link, which is why the link must come last on the command line. Folder
    // paths and the version are pasted between single quotes, so neither may contain a single
    // quote.
    explicit FakeEngineFolder(const QString& version) {
        const QByteArray script =
            "#!/bin/sh\n"
            "log='" +
            folder_.path("calls.log").toUtf8() +
            "'\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
            "echo --end >> \"$log\"\n"
            "if [ \"$1\" = --version ]; then echo '" +
            version.toUtf8() +
            "'; exit 0; fi\n"
            "for link; do :; done\n"
            "case \"$link\" in\n"
            // The pid appears whole (renamed into place): a watcher that sees the
            // file must never read it empty.
            "*/hang) echo '[generic] Extracting URL'; echo $$ > '" +
            folder_.path("pid.part").toUtf8() + "' && mv '" + folder_.path("pid.part").toUtf8() + "' '" +
            folder_.path("pid").toUtf8() +
            "'; exec sleep 600 ;;\n"
            "*/bot) echo \"ERROR: [youtube] abc: Sign in to confirm you're not a bot. Use "
            "--cookies-from-browser or --cookies for the authentication.\" >&2; exit 1 ;;\n"
            "*/private) echo \"ERROR: [youtube] abc: Private video. Sign in if you've been "
            "granted access to this video\" >&2; exit 1 ;;\n"
            "*/leaky) echo '{\"id\": null, \"http_headers\": {\"Cookie\": \"SID=cookie-secret\"}}'\n"
            "  echo 'ERROR: unable to open https://cdn.test/v.mp4?sig=query-secret&x=1 (403)' >&2; "
            "exit 1 ;;\n"
            "*) echo '{\"id\": \"ok\", \"title\": \"Fine\"}' ;;\n"
            "esac\n";
        // The script must be in the folder before the resolver is built from that folder's
        // verifier and locations. The policy demands verification, so an engine that fails the
        // checksum is refused instead of run.
        folder_.add(QStringLiteral("yt-dlp"), script);
        resolver_ = std::make_unique<LiveBinaryResolver>(
            folder_.verifierFactory()(), SidecarIntegrity::Policy::requireVerification, folder_.locations());
    }

    BinaryResolving& resolver() { return *resolver_; }
    QString enginePath() const { return folder_.path("yt-dlp"); }
    QString pidFile() const { return folder_.path("pid"); }

    // The argument lists of the runs other than version queries.
    QList<QStringList> workCalls() const {
        // The log is one flat list of lines, and "--end" closes each run. The arguments
        // "--version" and "--end" alone make the list {"--version"}, which is skipped, while a
        // longer list that merely contains "--version" is kept. Empty arguments vanish with the
        // blank lines, and a run without its "--end" is not returned.
        QList<QStringList> calls;
        QStringList current;
        for (const QString& line : QString::fromUtf8(test::readFile(folder_.path("calls.log"))).split(u'\n')) {
            if (line == QLatin1String("--end")) {
                if (current != QStringList{QStringLiteral("--version")}) calls.append(current);
                current.clear();
            } else if (!line.isEmpty()) {
                current.append(line);
            }
        }
        return calls;
    }
    int versionQueries() const {
        // Counts the places where "--version" is directly followed by the end mark, which is how a
        // bare version query looks in the log.
        return QString::fromUtf8(test::readFile(folder_.path("calls.log"))).count(QStringLiteral("--version\n--end"));
    }

private:
    test::ScriptedToolFolder folder_;
    std::unique_ptr<LiveBinaryResolver> resolver_;
};

// Reads the process state from Linux's /proc. A file that cannot be opened counts as a process
// that has gone.
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // search runs from the end. In "123 (sleep) S 1" the last ")" is at index 10 and the state
    // letter at 12. State "Z" is a process that has ended but has not been reaped by its parent,
    // which counts as gone here; text too short to hold a state does too.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] == 'Z';
}

}  // namespace

// The "/bot" branch fails every run with the same sign-in demand, so the second attempt cannot
// rescue the read and the call has to end in an error.
TEST(YtDlpFakeEngine, ASignInDemandIsRetriedOnOtherClientsAndReportedFromTheFirstAttempt) {
    FakeEngineFolder folder(QStringLiteral("2023.03.04"));
    LiveProcessRunner runner;
    const QString link = QStringLiteral("https://www.youtube.com/bot");
    const auto details = fetchMetadata(link, std::nullopt, BrowserCookieSource::firefox, runner, folder.resolver());
    ASSERT_TRUE(details.isFailure());
    EXPECT_EQ(details.error().kind, YtDlpError::Kind::extractionFailed);
    EXPECT_EQ(details.error().errorDescription(),
              "Extraction failed: ERROR: [youtube] abc: Sign in to confirm you're not a bot. Use "
              "--cookies-from-browser or --cookies for the authentication.");
    // The size is asserted, not just expected, because the lines below index both calls.
    const auto calls = folder.workCalls();
    ASSERT_EQ(calls.size(), 2);
    // An engine older than the runtime option never sees it; the link is last, after "--".
    for (const QStringList& call : calls) {
        EXPECT_FALSE(call.contains("--js-runtimes"));
        EXPECT_EQ(call.mid(call.size() - 2), QStringList({"--", link}));
    }
    // The first attempt borrows the browser's cookies and the second goes without them.
    EXPECT_TRUE(calls[0].contains("--cookies-from-browser"));
    EXPECT_FALSE(calls[1].contains("--cookies-from-browser"));
}

// The private-video message also contains "Sign in", so this guards against treating those words
// alone as a reason to try again: exactly one work call may be logged.
TEST(YtDlpFakeEngine, APrivateVideoIsNotRetried) {
    FakeEngineFolder folder(QStringLiteral("2023.03.04"));
    LiveProcessRunner runner;
    const auto details =
        fetchMetadata("https://youtu.be/private", std::nullopt, std::nullopt, runner, folder.resolver());
    ASSERT_TRUE(details.isFailure());
    EXPECT_EQ(details.error().kind, YtDlpError::Kind::extractionFailed);
    EXPECT_EQ(folder.workCalls().size(), 1);
}

TEST(YtDlpFakeEngine, ACurrentEngineGetsTheRuntimesOnceAskedItsVersionAndIsAskedOnlyOnce) {
    FakeEngineFolder folder(QStringLiteral("2025.11.12"));
    LiveProcessRunner runner;
    // The launch's check asks; the reads after it take its answer.
    ASSERT_TRUE(version(std::nullopt, runner, 120, folder.resolver()).isOk());
    // Two reads after the check would make three version queries if each asked for itself; the
    // count of one below shows that the first answer is reused.
    for (int i = 0; i < 2; ++i) {
        const auto details =
            fetchMetadata("http://127.0.0.1:9/fine", std::nullopt, std::nullopt, runner, folder.resolver());
        ASSERT_TRUE(details.isOk());
        EXPECT_EQ(details.value().title, QStringLiteral("Fine"));
    }
    EXPECT_EQ(folder.versionQueries(), 1);
    const auto calls = folder.workCalls();
    ASSERT_EQ(calls.size(), 2);
    // The option is repeated on the command line, so the test counts its occurrences in the
    // argument list.
    EXPECT_EQ(calls[0].count("--js-runtimes"), 4);
    EXPECT_EQ(calls[0].indexOf("--js-runtimes"), 6);  // right after the base options of a link of another site
}

// The fetch blocks this thread, so the stop has to come from a second one. The script's "exec"
// puts sleep in the shell's place under the same pid, so the pid in the file belongs to the
// process that hangs.
TEST(YtDlpFakeEngine, AnEngineThatHangsIsStoppedByCancellation) {
    FakeEngineFolder folder(QStringLiteral("2023.03.04"));
    LiveProcessRunner runner;
    std::stop_source stop;
    // Declared after the folder and the stop source, both of which it uses by reference: locals
    // are destroyed in reverse order, so the thread is joined before they go. The loop waits at
    // most 600 times 100 ms.
    std::jthread canceller([&] {
        // Stop once the engine has really started (it writes its pid), or after a minute.
        for (int i = 0; i < 600 && !QFile::exists(folder.pidFile()); ++i) std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto details = fetchMetadata("https://example.com/hang", std::nullopt, std::nullopt, runner,
                                       folder.resolver(), stop.get_token());
    EXPECT_TRUE(details.isCancelled()) << "stopped, not ended by the 60 s time-out";
    // A cancelled read must not start the second attempt that some failures get.
    EXPECT_EQ(folder.workCalls().size(), 1);
    const qint64 pid = QString::fromUtf8(test::readFile(folder.pidFile())).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // The process may take a moment to disappear after the call returns, so its end is polled for
    // instead of checked once.
    EXPECT_TRUE(test::waitUntil([&] { return processGone(pid); }, 10s));
}

// The "/leaky" branch puts a cookie on standard output and a signed link on standard error. Both
// values contain "secret", so one search of the payload covers both leaks.
TEST(YtDlpFakeEngine, CookieValuesAndLinkQueriesNeverReachTheError) {
    FakeEngineFolder folder(QStringLiteral("2023.03.04"));
    LiveProcessRunner runner;
    const auto details = fetchMetadata("https://example.com/leaky", std::nullopt, BrowserCookieSource::chrome, runner,
                                       folder.resolver());
    ASSERT_TRUE(details.isFailure());
    EXPECT_FALSE(details.error().payload.contains("secret"));
    // The link's query is replaced by an ellipsis up to the next blank, so the host, the path and
    // the status after it stay readable.
    EXPECT_EQ(details.error().errorDescription(),
              QStringLiteral("Extraction failed: ERROR: unable to open https://cdn.test/v.mp4?\u2026 (403)"));
}

// The added line is a shell comment, so the changed script would still run normally; the checksum
// alone can turn it away. The file is closed first so that the change is on disk when the resolver
// reads it.
TEST(YtDlpFakeEngine, AnEngineNotInTheManifestIsRefusedBeforeAnyRun) {
    FakeEngineFolder folder(QStringLiteral("2023.03.04"));
    QFile engine(folder.enginePath());
    ASSERT_TRUE(engine.open(QIODevice::Append));
    engine.write("# changed after the manifest was written\n");
    engine.close();
    LiveProcessRunner runner;
    const auto answer = version(std::nullopt, runner, 30, folder.resolver());
    ASSERT_TRUE(answer.isFailure());
    EXPECT_EQ(answer.error().kind, YtDlpError::Kind::notTrusted);
    // Nothing in the log shows that the refusal came before the engine was started, even for its
    // version.
    EXPECT_EQ(folder.versionQueries(), 0);
}
