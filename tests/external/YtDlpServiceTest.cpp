/*
 * Checks the functions that run the yt-dlp executable: asking its version, reading one video's
 * details, listing a playlist and wording the errors. No real engine is started. A fixed resolver
 * supplies the engine path and a scripted runner returns prepared output while recording each
 * call, so the tests compare exact arguments, time-outs and output limits as well as results. A
 * version answer is remembered per engine file and outlives the runner that gave it, and it
 * decides whether later reads get the JavaScript runtime arguments. Tests that depend on this
 * memory therefore write their own engine file to a temporary directory and ask its version first.
 */
#include "EngineTestPrinting.h"
#include "TestSupport.h"
#include "WebLink.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"
#include "YtDlpTestDoubles.h"

#include "BinaryLocator.h"
#include "JSRuntimeLocator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;
using namespace quorvel::YtDlpService;
using test::FixedResolver;
using test::ScriptedRunner;
using Kind = YtDlpError::Kind;

namespace {

// No test writes a file at this path. It serves where the engine's location is passed on as text,
// and tests that need a file on disk make their own.
const QString kEngine = QStringLiteral("/opt/fake/yt-dlp");

// Gives a resolver that answers with the given path, so that the path a test expects in a recorded
// call is the one it chose here.
FixedResolver engineAt(const QString& path = kEngine) {
    return FixedResolver(FixedResolver::at(path, QStringLiteral("yt-dlp")));
}

}  // namespace

// The time-out must come from the caller and not from a constant in the function, which is why a
// value other than the 30 of the tests below is passed and expected back.
TEST(YtDlpVersion, TrimsTheOutputAndRunsWithTheCallersTimeOutAndA4KiBCap) {
    ScriptedRunner runner([](const auto&) { return ScriptedRunner::exited(0, QStringLiteral("  2023.03.04\n")); });
    FixedResolver resolver = engineAt();
    const auto answer = version(std::nullopt, runner, 120, resolver);
    ASSERT_TRUE(answer.isOk());
    EXPECT_EQ(answer.value(), QStringLiteral("2023.03.04"));
    // This has to be an assertion that stops the test, because front() on an empty list in the
    // next line would be undefined.
    ASSERT_EQ(runner.calls().size(), 1u);
    const auto call = runner.calls().front();
    EXPECT_EQ(call.executable, kEngine);
    EXPECT_EQ(call.arguments, QStringList{QStringLiteral("--version")});
    EXPECT_EQ(call.timeoutSeconds, 120);
    EXPECT_EQ(call.limit, ProcessRunner::OutputLimit::capped(4096));
}

TEST(YtDlpVersion, FailuresOfTheRun) {
    struct Case {
        const char* name;
        // The initialisers below fill this in the order exit code, standard output, error output,
        // timed out, cancelled.
        ProcessRunner::Result result;
        Kind kind;
        QString description;
    };
    // Exit code 0 is not enough for success: white space trims to an empty version and counts as
    // unreadable. The time-out flag is judged before the exit code, so 124 does not become a
    // launch failure. With both outputs present the error output is quoted ("out" is ignored), and
    // standard output is quoted only when error output is empty.
    const Case cases[] = {
        {"white space only",
         {0, " \n\t", {}, false, false},
         Kind::invalidMetadata,
         "Could not read this video's details: Empty version output"},
        {"timed out",
         {124, {}, {}, true, false},
         Kind::timedOut,
         "The video engine timed out. The site may be slow or blocking us \u2014 check your connection and try again."},
        {"non-zero exit with error output",
         {1, "out", "ImportError: no module\n", false, false},
         Kind::launchFailed,
         "Video library failed to launch: ImportError: no module"},
        {"non-zero exit, only standard output",
         {2, "usage: yt-dlp", {}, false, false},
         Kind::launchFailed,
         "Video library failed to launch: usage: yt-dlp"},
        {"launch failure",
         {127, {}, "No such file or directory", false, false},
         Kind::launchFailed,
         "Video library failed to launch: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reply has two parts: the lines handed over while the run goes on, and the final
        // result. Here the first part stays empty, so the version has to be read from the result's
        // kept output.
        ScriptedRunner runner([&](const auto&) { return ScriptedRunner::Reply{{}, c.result}; });
        FixedResolver resolver = engineAt();
        const auto answer = version(std::nullopt, runner, 30, resolver);
        ASSERT_TRUE(answer.isFailure());
        EXPECT_EQ(answer.error().kind, c.kind);
        EXPECT_EQ(answer.error().errorDescription(), c.description);
    }
}

TEST(YtDlpVersion, ACancelledRunIsACancellationAndAStopBeforehandRunsNothing) {
    // The cancelled flag must win over the non-zero exit code 143, which alone would be reported
    // as a launch failure.
    ScriptedRunner runner([](const auto&) { return ScriptedRunner::Reply{{}, {143, {}, {}, false, true}}; });
    FixedResolver resolver = engineAt();
    EXPECT_TRUE(version(std::nullopt, runner, 30, resolver).isCancelled());

    std::stop_source stop;
    stop.request_stop();
    // This runner would answer with a good version, so a call that overlooked the earlier stop
    // request would show up as a success and as a recorded call.
    ScriptedRunner idle([](const auto&) { return ScriptedRunner::exited(0, "2023.03.04"); });
    EXPECT_TRUE(version(std::nullopt, idle, 30, resolver, stop.get_token()).isCancelled());
    EXPECT_TRUE(idle.calls().empty());
}

TEST(YtDlpResolve, AnExecutableOverrideWinsElseTheResolverDecides) {
    QTemporaryDir dir;
    const QString script = dir.filePath("yt-dlp");
    ASSERT_TRUE(test::writeFile(script, "#!/bin/sh\n", true));
    const QString plain = dir.filePath("plain");
    ASSERT_TRUE(test::writeFile(plain, "not executable"));

    // The resolver offers a different path from the override, so the returned path shows which of
    // the two was used.
    FixedResolver resolver = engineAt();
    EXPECT_EQ(resolve(script, resolver).value(), script);
    // The count proves that a usable override ends the search before the resolver is asked, not
    // that its answer is merely replaced afterwards.
    EXPECT_EQ(resolver.ytDlpCalls, 0);
    // No override, an empty one, a file without the executable bit and a path that does not exist
    // are all passed over without an error, and the resolver's answer is used.
    for (const std::optional<QString>& override :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(plain),
          std::optional<QString>(dir.filePath("missing"))})
        EXPECT_EQ(resolve(override, resolver).value(), kEngine);

    FixedResolver missing(FixedResolver::missing(QStringLiteral("yt-dlp")));
    const auto notFound = resolve(std::nullopt, missing);
    ASSERT_TRUE(notFound.isFailure());
    EXPECT_EQ(notFound.error(), YtDlpError::binaryMissing());
    EXPECT_EQ(notFound.error().errorDescription(),
              QStringLiteral("Video library not found. Reinstall the app or check for an update."));

    // A rejected engine must stay distinct from a missing one. The resolver's own description is
    // passed on unchanged, so the user reads why the file was refused and not that it was not
    // found.
    const SidecarResolutionFailure rejected = SidecarResolutionFailure::integrityRejected(
        QStringLiteral("yt-dlp"), SidecarIntegrity::Verdict::digestMismatch("aa", "bb"));
    FixedResolver untrusted(SidecarResolution::failure(rejected));
    const auto refused = resolve(std::nullopt, untrusted);
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error().kind, Kind::notTrusted);
    EXPECT_EQ(refused.error().errorDescription(), rejected.description());
    EXPECT_TRUE(refused.error().isEngineDown());
}

TEST(YtDlpVersion, TheVersionOfAnEngineFileIsAskedOnceWhileTheFileIsUnchanged) {
    QTemporaryDir dir;
    const QString engine = dir.filePath("yt-dlp");
    ASSERT_TRUE(test::writeFile(engine, "#!/bin/sh\necho 2023.03.04\n", true));
    // Counts the runs that reach the runner. An answer taken from memory leaves it unchanged,
    // which is how the tests tell the two apart.
    int queries = 0;
    // Captured by reference, so changing it later changes what the same runner reports. The text
    // inside the script file has no influence on the answer.
    QString answer = QStringLiteral("2023.03.04");
    ScriptedRunner runner([&](const auto&) {
        ++queries;
        return ScriptedRunner::exited(0, answer + "\n");
    });
    EXPECT_EQ(engineVersion(engine, runner).value(), "2023.03.04");
    EXPECT_EQ(engineVersion(engine, runner).value(), "2023.03.04");
    EXPECT_EQ(queries, 1);

    // A new engine file (other size) is asked again.
    ASSERT_TRUE(test::writeFile(engine, "#!/bin/sh\necho 2025.11.12 # newer\n", true));
    // The script has grown from 26 to 34 bytes, so the change is visible even where two writes in
    // quick succession leave the same modification time.
    answer = QStringLiteral("2025.11.12");
    EXPECT_EQ(engineVersion(engine, runner).value(), "2025.11.12");
    EXPECT_EQ(queries, 2);

    // A failed query is not kept.
    const QString other = dir.filePath("other");
    ASSERT_TRUE(test::writeFile(other, "#!/bin/sh\n", true));
    // Shares the counter with the first runner: it stands at 2 here, and two failed queries must
    // bring it to 4. If a failure were remembered, the second call would stop at 3.
    ScriptedRunner failing([&](const auto&) {
        ++queries;
        return ScriptedRunner::exited(1, {}, "boom");
    });
    EXPECT_TRUE(engineVersion(other, failing).isFailure());
    EXPECT_TRUE(engineVersion(other, failing).isFailure());
    EXPECT_EQ(queries, 4);
}

TEST(YtDlpVersion, TheLaunchChecksAnswerServesTheJobsThatStartLater) {
    QTemporaryDir dir;
    const QString engine = dir.filePath("yt-dlp");
    ASSERT_TRUE(test::writeFile(engine, "#!/bin/sh\necho 2023.03.04\n", true));
    int queries = 0;
    ScriptedRunner runner([&](const auto&) {
        ++queries;
        return ScriptedRunner::exited(0, QStringLiteral("2023.03.04\n"));
    });
    // The resolver must name the same file that engineVersion is asked about below, because the
    // answer is remembered for the file and not for the runner.
    FixedResolver resolver = engineAt(engine);
    EXPECT_EQ(version(std::nullopt, runner, 120, resolver).value(), "2023.03.04");
    // version() has stored its answer for this file, so this call finds it and the count stays at
    // 1.
    EXPECT_EQ(engineVersion(engine, runner).value(), "2023.03.04");
    EXPECT_EQ(queries, 1);
    // A check asks the engine itself every time.
    EXPECT_EQ(version(std::nullopt, runner, 120, resolver).value(), "2023.03.04");
    EXPECT_EQ(queries, 2);
}

TEST(YtDlpVersion, JavaScriptRuntimesFromTheFirstEngineThatKnowsThem) {
    // Versions before 2025.11.12 are refused, by a single day in the case of 2025.11.11. The long
    // fourth part of 2024.12.31.235959 must not outweigh its earlier year. Text that is not a
    // dated version, including an empty one, counts as too old, so such an engine is not given
    // options it may not know.
    for (const char* older : {"2023.03.04", "2025.11.11", "2024.12.31.235959", "2025.09.05", "", "nightly", "stable"})
        EXPECT_FALSE(supportsJavaScriptRuntimes(QString::fromLatin1(older))) << older;
    // The limit itself is included, a fourth part after the date is accepted, a day of one digit
    // is read as a number, and blanks around the version do not matter.
    for (const char* newer : {"2025.11.12", "2025.11.12.232817", "2025.12.1", "2026.01.02", " 2025.11.12\n"})
        EXPECT_TRUE(supportsJavaScriptRuntimes(QString::fromLatin1(newer))) << newer;
}

namespace {

const QString kVideo = QStringLiteral("https://www.youtube.com/watch?v=abc");

// The options that both attempts at reading a video begin with. Tests compare whole lists, so the
// order counts too. The option --ignore-config keeps a configuration file on the machine from
// changing what the engine prints.
QStringList metadataBase() {
    return {"--ignore-config", "--no-playlist", "--dump-json", "--no-warnings", "--socket-timeout", "20"};
}

// The runtime arguments a current engine gets on this machine.
QStringList liveRuntimes() {
    // Asks the real locator instead of naming fixed arguments, so the expectation follows whatever
    // runtimes are installed where the tests run.
    return JSRuntimeLocator::resolveArguments(JSRuntimeLocator::FileAccess::live(), BinaryLocator::bundledSearchPaths(),
                                              ProcessRunner::defaultEnvironment());
}

// An engine file in `dir` whose version has been asked (as the launch's check asks it).
QString knownEngine(const QTemporaryDir& dir, const QString& engineVersion) {
    // The file lies inside the caller's directory, which is deleted together with the
    // QTemporaryDir object. The caller must keep that object alive for as long as it uses the
    // path.
    const QString path = dir.filePath(QStringLiteral("yt-dlp"));
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_TRUE(test::writeFile(path, "#!/bin/sh\n", true));
    // A runner of its own answers this query, so the runner under test starts with an empty call
    // list while the version is already known for the file.
    ScriptedRunner runner([engineVersion](const auto&) { return ScriptedRunner::exited(0, engineVersion + "\n"); });
    // The qualified name is needed because the parameter engineVersion hides the function of the
    // same name.
    EXPECT_EQ(YtDlpService::engineVersion(path, runner).value(), engineVersion);
    return path;
}

// Answers the version query with `engineVersion` and every other run with the
// next reply of `replies` (the last one repeats).
ScriptedRunner::Responder engine(QString engineVersion, std::vector<ScriptedRunner::Reply> replies) {
    // The position is held through a shared pointer because the lambda captures by copy and its
    // call operator is const. Copies of the responder also advance the same position.
    auto next = std::make_shared<size_t>(0);
    return [=](const ScriptedRunner::Call& call) {
        // A version query is answered before the position is touched, so it does not use up a
        // reply meant for a read.
        if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::exited(0, engineVersion + "\n");
        // With two replies the indexes run 0, 1, 1, 1 and so on. The list must hold at least one
        // reply, since size() - 1 on an empty list would wrap around to a huge number.
        const size_t index = std::min(*next, replies.size() - 1);
        ++*next;
        return replies[index];
    };
}

// Having an id or a title is what makes a JSON line count as a video record, so this one is
// accepted as soon as it is delivered.
const QString kRecord = QStringLiteral(R"({"id": "abc", "title": "A video", "duration": 12.5})");

}  // namespace

TEST(YtDlpMetadata, BothAttemptsCarryTheirExactArgumentsWithTheLinkAfterDoubleDash) {
    for (const QString& engineVersion : {QStringLiteral("2025.11.12"), QStringLiteral("2023.03.04")}) {
        SCOPED_TRACE(engineVersion.toStdString());
        const QTemporaryDir dir;
        const QString path = knownEngine(dir, engineVersion);
        // The 2023 engine is too old for the runtime options and must get none, while the 2025 one
        // gets those of this machine.
        const QStringList runtimes = engineVersion.startsWith("2025") ? liveRuntimes() : QStringList();
        // The first reply is a passing failure, which makes the read try again, and the second
        // delivers the record. Both command lines can then be inspected after a single call.
        ScriptedRunner runner(engine(engineVersion, {ScriptedRunner::exited(1, {}, "ERROR: HTTP Error 500"),
                                                     ScriptedRunner::Reply{{kRecord}, {}}}));
        FixedResolver resolver = engineAt(path);
        const auto details = fetchMetadata(kVideo, std::nullopt, BrowserCookieSource::firefox, runner, resolver);
        ASSERT_TRUE(details.isOk());
        EXPECT_EQ(details.value().id, QStringLiteral("abc"));

        const auto calls = runner.workCalls();
        ASSERT_EQ(calls.size(), 2u);
        // The double dash ends the options, so the engine takes whatever follows as a link even if
        // it starts with a dash. It must stay directly before the link, after everything else.
        EXPECT_EQ(calls[0].arguments,
                  metadataBase() + QStringList({"--extractor-args", "youtube:player_client=default,web_embedded,tv"}) +
                      runtimes + QStringList({"--cookies-from-browser", "firefox", "--", kVideo}));
        // The second attempt is not a repeat: it puts other player clients first, adds a sort
        // order and tolerates errors. It also leaves out the browser cookies, although the caller
        // asked for Firefox.
        EXPECT_EQ(calls[1].arguments,
                  metadataBase() +
                      QStringList({"--extractor-args", "youtube:player_client=android,tv,default,web_embedded",
                                   "--format-sort", "res,fps", "--ignore-errors"}) +
                      runtimes + QStringList({"--", kVideo}));
        for (const auto& call : calls) {
            EXPECT_EQ(call.executable, path);
            // The 60 seconds apply to each attempt, so a read that needs both may take up to 120.
            // The output limit is 8 * 1024 * 1024 bytes, which is 8 MiB.
            EXPECT_EQ(call.timeoutSeconds, 60);
            EXPECT_EQ(call.limit, ProcessRunner::OutputLimit::capped(8388608));
        }
    }
}

// A link's details are read at once: the read asks no version of its own, and
// takes the runtime arguments only once a check has asked the engine.
TEST(YtDlpMetadata, AReadNeverWaitsForTheEnginesVersion) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("yt-dlp"));
    // A fresh file in a new directory has no remembered version, which is the state this test has
    // to begin with.
    ASSERT_TRUE(test::writeFile(path, "#!/bin/sh\n", true));
    const QString list = QStringLiteral("https://www.youtube.com/@channel/videos");
    ScriptedRunner runner(engine("2025.11.12", {ScriptedRunner::Reply{{kRecord}, {}}}));
    FixedResolver resolver = engineAt(path);
    const QStringList clients{"--extractor-args", "youtube:player_client=default,web_embedded,tv"};

    ASSERT_TRUE(fetchMetadata(kVideo, std::nullopt, std::nullopt, runner, resolver).isOk());
    ASSERT_TRUE(fetchFlatPlaylist(list, std::nullopt, 3, std::nullopt, runner, resolver).isOk());
    // The full call list is counted here and not the work calls, because a version query is
    // exactly what has to show up if one was made.
    ASSERT_EQ(runner.calls().size(), 2u) << "no version query";
    EXPECT_EQ(runner.calls()[0].arguments, metadataBase() + clients + QStringList({"--", kVideo}));
    EXPECT_FALSE(runner.calls()[1].arguments.contains(QStringLiteral("--js-runtimes")));

    // The explicit check stores the version for this file. From here on, reads find it in memory
    // and add the runtime arguments.
    ASSERT_TRUE(version(std::nullopt, runner, 120, resolver).isOk());
    ASSERT_TRUE(fetchMetadata(kVideo, std::nullopt, std::nullopt, runner, resolver).isOk());
    // Two reads, one version check and one more read make four calls, so index 3 is the read that
    // came after the check.
    ASSERT_EQ(runner.calls().size(), 4u);
    EXPECT_EQ(runner.calls()[3].arguments, metadataBase() + clients + liveRuntimes() + QStringList({"--", kVideo}));
}

TEST(YtDlpMetadata, OtherHostsGetNoClientArgumentsAndNoCookiesWithoutASource) {
    const QString link = QStringLiteral("http://127.0.0.1:8080/clip.mp4");
    // An absent source and the explicit value none must have the same effect: no cookie option at
    // all, not one that names an empty browser.
    for (const std::optional<BrowserCookieSource>& cookies :
         {std::optional<BrowserCookieSource>(), std::optional<BrowserCookieSource>(BrowserCookieSource::none)}) {
        ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::Reply{{kRecord}, {}}}));
        FixedResolver resolver = engineAt();
        ASSERT_TRUE(fetchMetadata(link, std::nullopt, cookies, runner, resolver).isOk());
        ASSERT_EQ(runner.workCalls().size(), 1u);
        EXPECT_EQ(runner.workCalls()[0].arguments, metadataBase() + QStringList({"--", link}));
    }
}

TEST(YtDlpMetadata, TheSecondAttemptRunsExactlyWhenARetryCanHelp) {
    using Reply = ScriptedRunner::Reply;
    // Three time-outs that differ only in what the engine had printed before it was stopped. They
    // show which messages still count once the time has run out.
    const Reply timedOut{{}, {124, {}, "ERROR: Read timed out", true, false}};
    const Reply timedOutPermanent{{}, {124, {}, "ERROR: [youtube] abc: Private video", true, false}};
    const Reply timedOutLimited{{}, {124, {}, "ERROR: HTTP Error 429: Too Many Requests", true, false}};
    struct Case {
        const char* name;
        Reply first;
        std::optional<BrowserCookieSource> cookies;
        // The number of runs expected in total: 1 means the first failure was final, 2 means the
        // read was tried once more.
        size_t attempts;
        Kind kind;
        QString description;
    };
    const QString generic = QStringLiteral(
        "Could not read this video's details. It may be private, age-restricted, or need login \u2014 or the video "
        "library may need an update (see Settings).");
    const QString timedOutText = YtDlpError::timedOut().errorDescription();
    // A clean exit without a record is retried whatever was printed. A failed exit is retried
    // unless the message is permanent or reports rate limiting. A time-out is retried even after a
    // permanent message, but not while rate limited. If the printed text holds nothing but JSON or
    // blank lines, no readable message is left and the generic text is used. Otherwise the message
    // is quoted, from standard output when error output is empty.
    const Case cases[] = {
        {"clean exit without a record",
         ScriptedRunner::exited(0, "{\"_type\": \"playlist\"}", ""),
         {},
         2,
         Kind::invalidMetadata,
         generic},
        {"clean exit, only JSON on stderr",
         ScriptedRunner::exited(0, {}, "{\"x\": 1}\n\n"),
         {},
         2,
         Kind::invalidMetadata,
         generic},
        {"clean exit with a text line",
         ScriptedRunner::exited(0, {}, "WARNING: nothing here"),
         {},
         2,
         Kind::extractionFailed,
         "Extraction failed: WARNING: nothing here"},
        {"permanent failure",
         ScriptedRunner::exited(1, {}, "ERROR: [youtube] abc: Private video"),
         {},
         1,
         Kind::extractionFailed,
         "Extraction failed: ERROR: [youtube] abc: Private video"},
        {"rate limited",
         ScriptedRunner::exited(1, {}, "ERROR: HTTP Error 429: Too Many Requests"),
         {},
         1,
         Kind::extractionFailed,
         "Extraction failed: ERROR: HTTP Error 429: Too Many Requests"},
        {"passing failure",
         ScriptedRunner::exited(1, {}, "ERROR: HTTP Error 500: Internal Server Error"),
         {},
         2,
         Kind::extractionFailed,
         "Extraction failed: ERROR: HTTP Error 500: Internal Server Error"},
        {"age gate is judged without the caller's browser",
         ScriptedRunner::exited(1, {}, "ERROR: Sign in to confirm your age"), BrowserCookieSource::chrome, 2,
         Kind::extractionFailed, "Extraction failed: ERROR: Sign in to confirm your age"},
        {"failure with only standard output",
         ScriptedRunner::exited(2, "usage: yt-dlp [OPTIONS] URL", {}),
         {},
         2,
         Kind::extractionFailed,
         "Extraction failed: usage: yt-dlp [OPTIONS] URL"},
        {"silent failure",
         ScriptedRunner::exited(1),
         {},
         2,
         Kind::extractionFailed,
         "Extraction failed: unknown error"},
        {"clean exit is retried even when rate limited",
         ScriptedRunner::exited(0, {}, "WARNING: HTTP Error 429: Too Many Requests"),
         {},
         2,
         Kind::extractionFailed,
         "Extraction failed: WARNING: HTTP Error 429: Too Many Requests"},
        {"time-out", timedOut, {}, 2, Kind::timedOut, timedOutText},
        {"time-out after a permanent message", timedOutPermanent, {}, 2, Kind::timedOut, timedOutText},
        {"time-out while rate limited", timedOutLimited, {}, 1, Kind::timedOut, timedOutText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second attempt finds nothing either and fails differently: the
        // error is always worded from the first.
        ScriptedRunner runner(engine("2023.03.04", {c.first, ScriptedRunner::exited(1, {}, "ERROR: second")}));
        FixedResolver resolver = engineAt();
        const auto details = fetchMetadata(kVideo, std::nullopt, c.cookies, runner, resolver);
        // Checked before the assertion on the outcome, so a wrong number of attempts is reported
        // even when the read unexpectedly succeeds.
        EXPECT_EQ(runner.workCalls().size(), c.attempts);
        ASSERT_TRUE(details.isFailure());
        EXPECT_EQ(details.error().kind, c.kind);
        EXPECT_EQ(details.error().errorDescription(), c.description);
    }
}

TEST(YtDlpMetadata, ACancelledAttemptEndsTheReadAtOnce) {
    // The single reply would be repeated for a second attempt, so the count of one below shows
    // that no second attempt was started after the cancellation.
    ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::Reply{{}, {143, {}, {}, false, true}}}));
    FixedResolver resolver = engineAt();
    EXPECT_TRUE(fetchMetadata(kVideo, std::nullopt, std::nullopt, runner, resolver).isCancelled());
    EXPECT_EQ(runner.workCalls().size(), 1u);

    // The first run exits cleanly without a record and leads to a retry. Cancelling that retry
    // must give a cancellation, not the error left over from the first attempt.
    ScriptedRunner second(
        engine("2023.03.04", {ScriptedRunner::exited(0), ScriptedRunner::Reply{{}, {143, {}, {}, false, true}}}));
    EXPECT_TRUE(fetchMetadata(kVideo, std::nullopt, std::nullopt, second, resolver).isCancelled());
    EXPECT_EQ(second.workCalls().size(), 2u);
}

TEST(YtDlpMetadata, TheFirstRecordWithAnIdOrTitleWins) {
    // The first four lines are passed over for different reasons: log text, broken JSON, an object
    // with neither id nor title, and an array. The fifth is accepted in spite of its leading
    // blanks and tab, and the valid sixth must not replace it.
    const QStringList lines{
        "[youtube] abc: Downloading webpage",         "{not json",           R"({"duration": 3})", R"(["id", "x"])",
        R"(   	{"title": "Spaced", "id": "first"})", R"({"id": "second"})",
    };
    ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::Reply{lines, {}}}));
    FixedResolver resolver = engineAt();
    const auto details = fetchMetadata(kVideo, std::nullopt, std::nullopt, runner, resolver);
    ASSERT_TRUE(details.isOk());
    EXPECT_EQ(details.value().id, QStringLiteral("first"));
    EXPECT_EQ(details.value().title, QStringLiteral("Spaced"));
    EXPECT_EQ(runner.workCalls().size(), 1u);
}

TEST(YtDlpLinks, OnlyHttpLinksWithAHostReachTheEngine) {
    // Padded to exactly the permitted length. This link must pass, and the same link with one more
    // character, in the list below, must be refused.
    const QString longest = QStringLiteral("https://example.com/v?id=").leftJustified(WebLink::maxLength, u'x');
    // The entries cover text that looks like an option, other schemes, a missing host, control
    // characters, Unicode line and paragraph separators, and excessive length. A tab or carriage
    // return at either end is refused as well, although plain spaces there are accepted.
    const QString refused[] = {
        "--exec=touch /tmp/owned", "-o/tmp/x", "ftp://example.com/a.mp4", "file:///etc/passwd", "https://",
        "https:///path", "javascript:alert(1)", "example.com/watch", "",
        // The engine would get only the part before the NUL, or nothing at all.
        QStringLiteral("https://example.com/v") + QChar(0) + QStringLiteral("--exec=x"),
        "https://example.com/v?a=1\n--exec=x", "https://example.com/v\t", "\rhttps://example.com/v",
        "https://example.com/v\x7f", QString::fromUtf8("https://example.com/v\u0085"),
        QString::fromUtf8("https://example.com/v\u2028x"), QString::fromUtf8("https://example.com/v\u2029x"),
        longest + u'x', QStringLiteral("https://example.com/v?id=").leftJustified(131072, u'x')};
    for (const QString& link : refused) {
        // Only the first 40 characters go into the trace, since the longest entry has 131072.
        SCOPED_TRACE(link.left(40).toStdString());
        // The engine would answer with a valid record, so a failure can only come from the check
        // of the link itself.
        ScriptedRunner runner(engine("2025.11.12", {ScriptedRunner::Reply{{kRecord}, {}}}));
        FixedResolver resolver = engineAt();
        const auto details = fetchMetadata(link, std::nullopt, std::nullopt, runner, resolver);
        ASSERT_TRUE(details.isFailure());
        EXPECT_EQ(details.error(), YtDlpError::unsupportedLink());
        EXPECT_EQ(details.error().errorDescription(),
                  QStringLiteral("Invalid or unsupported video URL. Only http(s) URLs are supported."));
        const auto listing = fetchFlatPlaylist(link, std::nullopt, 5, std::nullopt, runner, resolver);
        ASSERT_TRUE(listing.isFailure());
        EXPECT_EQ(listing.error(), YtDlpError::unsupportedLink());
        // The link is judged before anything else: neither the runner nor the resolver has been
        // asked by either function.
        EXPECT_TRUE(runner.calls().empty());
        EXPECT_EQ(resolver.ytDlpCalls, 0);
    }
    // Blanks around the link and an upper-case scheme pass; the engine gets the
    // link exactly as given.
    const QString spaced = QStringLiteral("  HTTPS://Example.com/v?id=1 ");
    // Trimming serves the check alone. The spaces are still present in the argument compared at
    // the end of this test.
    EXPECT_TRUE(isSupportedLink(spaced));
    EXPECT_TRUE(isSupportedLink(longest));
    // Letters outside ASCII and a no-break space are neither control characters nor line
    // separators, so they do not make a link unsupported.
    EXPECT_TRUE(isSupportedLink(QString::fromUtf8("https://example.com/caf\u00e9?\u00a0")));
    ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::Reply{{kRecord}, {}}}));
    FixedResolver resolver = engineAt();
    ASSERT_TRUE(fetchMetadata(spaced, std::nullopt, std::nullopt, runner, resolver).isOk());
    // Takes the last two arguments, which must be the double dash and the unchanged link.
    EXPECT_EQ(runner.workCalls()[0].arguments.mid(runner.workCalls()[0].arguments.size() - 2),
              (QStringList{"--", spaced}));
}

TEST(YtDlpLinks, PlayerClientsOnlyForTheMainVideoSite) {
    const QStringList clients{"--extractor-args", "youtube:player_client=default,web_embedded,tv"};
    // Subdomains and the short-link host count as the same site, and upper-case letters in the
    // scheme or host make no difference.
    for (const char* link : {"https://youtube.com/watch?v=a", "https://www.YouTube.com/watch?v=a",
                             "https://music.youtube.com/x", "https://youtu.be/abc", "HTTP://M.YOUTUBE.COM/shorts/x"})
        EXPECT_EQ(YtDlpCommandLines::youtubeClientArgs(QString::fromLatin1(link)), clients) << link;
    // The host has to match at a dot and up to its end. A name that merely ends in the same
    // letters, or carries the site's name in front of another domain, gets no arguments. Text
    // without a host gives an empty list and not an error.
    for (const char* link : {"https://notyoutube.com/watch", "https://youtube.com.evil.net/a", "https://vimeo.com/1",
                             "https://youtu.be.example/x", "not a link", "", "https:///path"})
        EXPECT_TRUE(YtDlpCommandLines::youtubeClientArgs(QString::fromLatin1(link)).isEmpty()) << link;
}

TEST(YtDlpListing, ArgumentsCapAndOrder) {
    const QString list = QStringLiteral("https://www.youtube.com/@channel/videos");
    QStringList lines;
    for (int i = 1; i <= 5; ++i) lines << QStringLiteral(R"({"id": "v%1", "title": "T%1"})").arg(i);
    // The lines are now v1, v2, the broken one, v3, v4 and v5. With a cap of 3 the result must be
    // v1 to v3, so an unreadable line does not use up a place.
    lines.insert(2, "{broken");
    ScriptedRunner runner(engine("2025.11.12", {ScriptedRunner::Reply{lines, {}}}));
    const QTemporaryDir dir;
    // Asking the version beforehand is what brings the runtime arguments into the listing. Without
    // it the expected command line below would not match on a machine with a runtime.
    FixedResolver resolver = engineAt(knownEngine(dir, QStringLiteral("2025.11.12")));
    const auto entries = fetchFlatPlaylist(list, std::nullopt, 3, BrowserCookieSource::brave, runner, resolver);
    ASSERT_TRUE(entries.isOk());
    // The engine is told to stop after three entries, yet the scripted one delivers five. The cap
    // therefore has to be applied to the received entries too.
    ASSERT_EQ(entries.value().size(), 3);
    EXPECT_EQ(entries.value()[0].id, QStringLiteral("v1"));
    EXPECT_EQ(entries.value()[2].id, QStringLiteral("v3"));

    ASSERT_EQ(runner.workCalls().size(), 1u);
    const auto call = runner.workCalls().front();
    // Unlike the read of a single video, a listing gets no player client arguments, even on the
    // main video site.
    EXPECT_EQ(call.arguments, QStringList({"--ignore-config", "--yes-playlist", "--flat-playlist", "--dump-json",
                                           "--no-warnings", "--socket-timeout", "20", "--playlist-end", "3"}) +
                                  liveRuntimes() + QStringList({"--cookies-from-browser", "brave", "--", list}));
    EXPECT_EQ(call.timeoutSeconds, 60);
    // This is 1024 * 1024 bytes, or 1 MiB, an eighth of what one video's details may take.
    EXPECT_EQ(call.limit, ProcessRunner::OutputLimit::capped(1048576));
}

TEST(YtDlpListing, OutcomesOfTheRun) {
    const QString list = QStringLiteral("https://example.com/playlist");
    FixedResolver resolver = engineAt();
    {
        // Lines that never reached the callback are read from the kept output.
        ScriptedRunner runner(
            engine("2023.03.04", {ScriptedRunner::exited(0, "{\"id\": \"a\"}\r\n{}\n{\"id\": \"c\"}\n")}));
        const auto entries = fetchFlatPlaylist(list, std::nullopt, 2, std::nullopt, runner, resolver);
        ASSERT_TRUE(entries.isOk());
        // Both line endings are accepted. An object without an id still counts as an entry here,
        // unlike in a details read, so {} takes the second place and the cap of 2 is reached
        // before "c".
        ASSERT_EQ(entries.value().size(), 2);
        EXPECT_EQ(entries.value()[0].id, QStringLiteral("a"));
        EXPECT_FALSE(entries.value()[1].id.has_value());
    }
    {
        // A clean run without entries is an empty list and a success, whereas a details read
        // without a record is a failure.
        ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::exited(0, "[generic] nothing\n")}));
        const auto entries = fetchFlatPlaylist(list, std::nullopt, 10, std::nullopt, runner, resolver);
        ASSERT_TRUE(entries.isOk());
        EXPECT_TRUE(entries.value().isEmpty());
    }
    {
        // One entry arrives before the engine exits with an error. The failure wins and the
        // partial list is dropped, so a caller cannot mistake it for the whole playlist.
        ScriptedRunner runner(engine(
            "2023.03.04",
            {ScriptedRunner::Reply{{"{\"id\": \"a\"}"}, {1, {}, "ERROR: HTTP Error 404: Not Found", false, false}}}));
        const auto entries = fetchFlatPlaylist(list, std::nullopt, 10, std::nullopt, runner, resolver);
        ASSERT_TRUE(entries.isFailure());
        EXPECT_EQ(entries.error().errorDescription(), "Extraction failed: ERROR: HTTP Error 404: Not Found");
    }
    {
        ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::Reply{{}, {124, {}, {}, true, false}}}));
        EXPECT_EQ(fetchFlatPlaylist(list, std::nullopt, 10, std::nullopt, runner, resolver).error(),
                  YtDlpError::timedOut());
    }
    {
        ScriptedRunner runner(engine("2023.03.04", {ScriptedRunner::Reply{{}, {143, {}, {}, false, true}}}));
        EXPECT_TRUE(fetchFlatPlaylist(list, std::nullopt, 10, std::nullopt, runner, resolver).isCancelled());
    }
}

TEST(YtDlpRedaction, RedactedTail) {
    struct Case {
        const char* name;
        QString stderrText;
        QString stdoutText;
        // The limit applies to the text after its lines were filtered and joined, and the end is
        // kept because that is where the newest output stands.
        qsizetype maxChars;
        QString expected;
    };
    // A link loses everything from its question mark to the next blank, and an ellipsis marks the
    // cut. The source is chosen before JSON is dropped, so error output holding only JSON gives an
    // empty result even though standard output has text. For the limit of 6, "abcdef ghij" leaves
    // "f ghij". For 4, "abc def" leaves " def", which is trimmed to "def".
    const Case cases[] = {
        {"query cut, rest of the line kept",
         "ERROR: unable to fetch https://cdn.example.com/v/a.mp4?token=SECRET&sig=1 (caused by 403)\n",
         {},
         500,
         "ERROR: unable to fetch https://cdn.example.com/v/a.mp4?\u2026 (caused by 403)"},
        {"lines joined, blanks and JSON dropped",
         "  first\t\n\n{\"cookies\": \"SID=1\"}\r\nsecond\r third\u2028fourth",
         {},
         500,
         "first second third fourth"},
        {"stderr chosen even when it has only JSON", "{\"a\": 1}\n\n", "visible", 500, ""},
        {"stdout when stderr is empty", {}, "out line", 500, "out line"},
        {"last characters only", "abcdef\nghij", {}, 6, "f ghij"},
        {"tail trimmed after the cut", "abc\ndef", {}, 4, "def"},
        {"several links",
         "http://a.test/x?1 and https://b.test/y?2=3",
         {},
         500,
         "http://a.test/x?\u2026 and https://b.test/y?\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactedTail(c.stderrText, c.stdoutText, c.maxChars), c.expected);
    }
}

TEST(YtDlpRedaction, ErrorsKeepOnlyRedactedOutput) {
    // Begins with a JSON line holding a cookie, followed by 200 links with a key each. The two
    // kinds of secret are removed by different rules: the whole line in one case, the query in the
    // other.
    QString raw = QStringLiteral("{\"http_headers\": {\"Cookie\": \"SID=secret\"}}\n");
    for (int i = 0; i < 200; ++i) raw += QStringLiteral("line %1 https://x.test/p?key=secret%1\n").arg(i);
    const YtDlpError error = YtDlpError::extractionFailed(raw);
    // The stored payload is checked and not just the displayed text, because code that logs or
    // compares the error would see the payload directly.
    EXPECT_FALSE(error.payload.contains("secret"));
    EXPECT_EQ(error.errorDescription(), "Extraction failed: " + redactedTail(raw, {}, 600));
    EXPECT_FALSE(YtDlpError::launchFailed(raw).errorDescription().contains("secret"));

    // A long line cut inside keeps the description the raw text would give.
    const QString longLine = QString(70000, u'x') + "{tail}";
    // The line starts with x, so it is not JSON and its last 600 characters are kept: 594 times x
    // and the six of "{tail}". A cut that left "{tail}" as a line of its own would make it look
    // like JSON and lose it.
    EXPECT_EQ(YtDlpError::extractionFailed(longLine).errorDescription(),
              "Extraction failed: " + redactedTail(longLine, {}, 600));
}

TEST(YtDlpErrors, InvalidMetadataTextAndEngineDown) {
    const QString prefix = QStringLiteral("Could not read this video's details: ");
    // Characters as a reader sees them: "e" with a combining accent is one.
    for (const QString& shortText : {QString(159, u'a'), QStringLiteral("e\u0301").repeated(159)})
        EXPECT_EQ(YtDlpError::invalidMetadata(shortText).errorDescription(), prefix + shortText);
    // The generic text takes over from 160 visible characters on, and also for text containing a
    // brace or "signature=", and for no text at all. The accented sample above is 318 code units
    // long but only 159 characters, so counting code units would wrongly reject it.
    for (const QString& text : {QString(160, u'a'), QStringLiteral("e\u0301").repeated(160),
                                QStringLiteral("bad {json"), QStringLiteral("n signature= x"), QString()})
        EXPECT_TRUE(YtDlpError::invalidMetadata(text).errorDescription().startsWith(
            "Could not read this video's details. It may be private"));

    EXPECT_TRUE(YtDlpError::launchFailed("x").isEngineDown());
    // An extraction failure counts as a sign that the engine is down, together with a missing
    // engine and one that does not launch. Time-outs, unreadable details and refused links do not.
    EXPECT_TRUE(YtDlpError::extractionFailed("x").isEngineDown());
    EXPECT_TRUE(YtDlpError::binaryMissing().isEngineDown());
    EXPECT_FALSE(YtDlpError::invalidMetadata("x").isEngineDown());
    EXPECT_FALSE(YtDlpError::timedOut().isEngineDown());
    EXPECT_FALSE(YtDlpError::unsupportedLink().isEngineDown());

    // The last line that is neither blank nor JSON is used, with its surrounding blanks removed.
    // If no such line exists the result is empty, and a long line is limited to 300 characters.
    EXPECT_EQ(shortHumanError("first\n  {json}\n  last line \t\n\n"), "last line");
    EXPECT_EQ(shortHumanError("{only json}"), "");
    EXPECT_EQ(shortHumanError(QString(400, u'z')).size(), 300);
}

TEST(YtDlpPrintedPath, ReadsTheTrimmedPath) {
    QTemporaryDir dir;
    const QString file = dir.filePath("output-path.txt");
    // The escapes are the UTF-8 bytes of an accented letter, so this also shows that the file is
    // decoded as UTF-8 whatever the system's locale is.
    ASSERT_TRUE(test::writeFile(file, "/cache/job/Clip \xc3\xa9t\xc3\xa9.mp4\n"));
    EXPECT_EQ(readPrintedPath(file), QStringLiteral("/cache/job/Clip \u00e9t\u00e9.mp4"));
    ASSERT_TRUE(test::writeFile(file, " \n"));
    EXPECT_EQ(readPrintedPath(file), std::nullopt);
    ASSERT_TRUE(test::writeFile(file, ""));
    EXPECT_EQ(readPrintedPath(file), std::nullopt);
    // The bytes FF and FE do not occur in valid UTF-8. The result is no path at all, since one
    // with replacement characters would name a different file.
    ASSERT_TRUE(test::writeFile(file, "/cache/\xff\xfe.mp4\n"));
    EXPECT_EQ(readPrintedPath(file), std::nullopt);
    EXPECT_EQ(readPrintedPath(dir.filePath("missing.txt")), std::nullopt);
    // A directory exists but cannot be read as a file, and it gives the same empty answer as a
    // missing file.
    EXPECT_EQ(readPrintedPath(dir.path()), std::nullopt);
}
