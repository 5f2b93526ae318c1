/*
 * Checks how the engine executable is chosen and how its version is asked, without starting a real
 * engine. A FixedResolver takes the place of the search for the tool, and a ScriptedRunner answers
 * each run from a lambda and records the call, so a test can look at both the answer and what
 * would have been launched. Success, failure and cancellation are separate outcomes and are
 * checked as such. engineVersion remembers answers from one call to the next, so its test uses
 * files in its own temporary folder.
 */
#include "EngineTestPrinting.h"
#include "TestSupport.h"
#include "YtDlpService.h"
#include "YtDlpTestDoubles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::YtDlpService;
using test::FixedResolver;
using test::ScriptedRunner;
using Kind = YtDlpError::Kind;

namespace {

const QString kEngine = QStringLiteral("/opt/fake/yt-dlp");

FixedResolver engineAt(const QString& path = kEngine) {
    return FixedResolver(FixedResolver::at(path, QStringLiteral("yt-dlp")));
}

}  // namespace

TEST(YtDlpVersion, TrimsTheOutputAndRunsWithTheCallersTimeOutAndA4KiBCap) {
    ScriptedRunner runner([](const auto&) { return ScriptedRunner::exited(0, QStringLiteral("  2023.03.04\n")); });
    FixedResolver resolver = engineAt();
    // With no override the path comes from the resolver. The 120 seconds must reach the runner
    // unchanged.
    const auto answer = version(std::nullopt, runner, 120, resolver);
    ASSERT_TRUE(answer.isOk());
    EXPECT_EQ(answer.value(), QStringLiteral("2023.03.04"));
    // Stops here if nothing ran, because front() below needs a recorded call.
    ASSERT_EQ(runner.calls().size(), 1u);
    const auto call = runner.calls().front();
    EXPECT_EQ(call.executable, kEngine);
    EXPECT_EQ(call.arguments, QStringList{QStringLiteral("--version")});
    EXPECT_EQ(call.timeoutSeconds, 120);
    EXPECT_EQ(call.limit, ProcessRunner::OutputLimit::capped(4096));
}

TEST(YtDlpVersion, FailuresOfTheRun) {
    // A finished run and the error it must turn into. The result lists exit code, standard output,
    // standard error, timed out and cancelled, in that order.
    struct Case {
        const char* name;
        ProcessRunner::Result result;
        Kind kind;
        QString description;
    };
    // Exit code 0 is not enough: blank output is unreadable metadata. The time-out flag decides
    // over exit code 124, which as a plain non-zero code would read as a failed launch. Otherwise
    // the trimmed error output is quoted, and standard output stands in when that is empty, so the
    // third case shows the ImportError and not "out".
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
        ScriptedRunner runner([&](const auto&) { return ScriptedRunner::Reply{{}, c.result}; });
        FixedResolver resolver = engineAt();
        const auto answer = version(std::nullopt, runner, 30, resolver);
        ASSERT_TRUE(answer.isFailure());
        EXPECT_EQ(answer.error().kind, c.kind);
        EXPECT_EQ(answer.error().errorDescription(), c.description);
    }
}

TEST(YtDlpVersion, ACancelledRunIsACancellationAndAStopBeforehandRunsNothing) {
    // The cancelled flag must win over the non-zero exit code 143, or a stop by the user would be
    // shown as a launch failure.
    ScriptedRunner runner([](const auto&) { return ScriptedRunner::Reply{{}, {143, {}, {}, false, true}}; });
    FixedResolver resolver = engineAt();
    EXPECT_TRUE(version(std::nullopt, runner, 30, resolver).isCancelled());

    std::stop_source stop;
    stop.request_stop();
    // This runner would succeed, so a cancelled answer can only come from the stop token, and the
    // empty call list shows that it is looked at before the launch.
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

    FixedResolver resolver = engineAt();
    EXPECT_EQ(resolve(script, resolver).value(), script);
    // A usable override is taken without asking the resolver at all.
    EXPECT_EQ(resolver.ytDlpCalls, 0);
    // Overrides that must fall through to the resolver: absent, a null string, a file without
    // execute permission, and a path where no file exists.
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

    // A tool that was found but rejected must stay apart from a missing one: it gets its own kind
    // and carries the resolver's description to the user unchanged.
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
    int queries = 0;
    // Captured by reference, so assigning to it later changes what the same runner prints.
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
    // The file grew from 26 to 34 bytes, so the change can be noticed even if both writes carry
    // the same time stamp.
    answer = QStringLiteral("2025.11.12");
    EXPECT_EQ(engineVersion(engine, runner).value(), "2025.11.12");
    EXPECT_EQ(queries, 2);

    // A failed query is not kept.
    const QString other = dir.filePath("other");
    ASSERT_TRUE(test::writeFile(other, "#!/bin/sh\n", true));
    ScriptedRunner failing([&](const auto&) {
        ++queries;
        return ScriptedRunner::exited(1, {}, "boom");
    });
    EXPECT_TRUE(engineVersion(other, failing).isFailure());
    EXPECT_TRUE(engineVersion(other, failing).isFailure());
    // Two earlier queries plus one for each failed call make 4; a remembered failure would have
    // left the count at 3.
    EXPECT_EQ(queries, 4);
}

TEST(YtDlpVersion, JavaScriptRuntimesFromTheFirstEngineThatKnowsThem) {
    // A fourth part does not lift an older date over the limit, and text that is no dated version,
    // such as "nightly", counts as too old.
    for (const char* older : {"2023.03.04", "2025.11.11", "2024.12.31.235959", "2025.09.05", "", "nightly", "stable"})
        EXPECT_FALSE(supportsJavaScriptRuntimes(QString::fromLatin1(older))) << older;
    // The limit itself is included, a day without a leading zero is accepted, and white space
    // around the version is ignored.
    for (const char* newer : {"2025.11.12", "2025.11.12.232817", "2025.12.1", "2026.01.02", " 2025.11.12\n"})
        EXPECT_TRUE(supportsJavaScriptRuntimes(QString::fromLatin1(newer))) << newer;
}
