// Stand-in engines (shell scripts, verified like the real one) for what the
// local server can't make the real engine do: hang, demand a sign-in, print a
// path outside the workspace, write a hostile file name.

#include "DownloadQueueCoordinator.h"
#include "JobPipeline.h"
#include "JobTestSupport.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "ScriptedToolFolder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Answers the version query, finds the workspace and the printed-path file on
// its command line, counts its download runs, then runs `body`.
QByteArray engineScript(const QString& countFile, const QByteArray& body) {
    // Only runs that get past the version query add a line to the count file, because that query
    // exits first. --print-to-file takes two values, so the path is the third word and three words
    // are shifted away. The body can use $out, $print and $dir, and $dir already exists when it
    // starts. The count file's path sits in single quotes, so it must not contain one itself.
    return "#!/bin/sh\n"
           "if [ \"$1\" = \"--version\" ]; then echo 2023.03.04; exit 0; fi\n"
           "while [ $# -gt 0 ]; do\n"
           "  case \"$1\" in\n"
           "    -o) out=\"$2\"; shift 2;;\n"
           "    --print-to-file) print=\"$3\"; shift 3;;\n"
           "    *) shift;;\n"
           "  esac\n"
           "done\n"
           "dir=$(dirname \"$out\")\n"
           "mkdir -p \"$dir\"\n"
           "echo run >> '" +
           countFile.toUtf8() + "'\n" + body + "\n";
}

// Each test picks a script body, gets a coordinator whose yt-dlp is that script, and judges the
// outcome by the event log, the files left on disk and the number of script runs. The coordinator
// is a local of the test, so it is destroyed before the tool folder and the job folders it works
// with.
class FakeEngineJobs : public ::testing::Test {
protected:
    // A runner whose yt-dlp is the script; there is no ffmpeg.
    std::unique_ptr<DownloadQueueCoordinator> runnerWith(const QByteArray& body, double attemptTimeout = 30) {
        // This replaces the previous script folder, so a runner made by an earlier call must be
        // gone by now. The loop over cases meets that by making its runner inside the loop body.
        tools = std::make_unique<ScriptedToolFolder>();
        tools->add(QStringLiteral("yt-dlp"), engineScript(countFile(), body));
        // Counting starts again for each runner. Without this, the second sign-in case would read
        // 2 + 1 = 3 runs instead of 1.
        QFile::remove(countFile());
        return std::make_unique<DownloadQueueCoordinator>(
            2, std::make_shared<LiveProcessRunner>(), std::make_shared<LiveArtifactStore>(folders.workspaces()),
            std::make_shared<LiveBinaryResolver>(tools->verifierFactory()(),
                                                 SidecarIntegrity::Policy::requireVerification, tools->locations()),
            std::make_shared<LiveMainThreadExecutor>(), DownloadQueueCoordinator::Options{attemptTimeout});
    }
    EventLog runToEnd(DownloadQueueCoordinator& runner, const JobRequest& request) {
        EventLog log;
        runner.start(request, folders.downloads(), OutputPathTemplate(), log.handler());
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a timeout the caller still gets the log as far as it went, and
        // the trace shows where the job stuck.
        EXPECT_TRUE(waitUntil([&] { return log.finished(); }, std::chrono::seconds(30)))
            << log.trace().join(' ').toStdString();
        return log;
    }
    QString countFile() const { return folders.root.filePath(QStringLiteral("runs.txt")); }
    // Each script run appends one line, so the number of newlines is the number of runs.
    int runs() const { return int(readFile(countFile()).count('\n')); }

    JobFolders folders;
    std::unique_ptr<ScriptedToolFolder> tools;
    const JobRequest request = requestFor(QStringLiteral("https://video.example/watch?v=abc"));
};

}  // namespace

TEST_F(FakeEngineJobs, AHungEngineTimesOutOnBothAttempts) {
    // The timeout of 0.4 replaces the default of 30, so both attempts are cut off long before the
    // sleep ends by itself.
    auto runner = runnerWith("sleep 30", 0.4);
    const EventLog log = runToEnd(*runner, request);
    EXPECT_EQ(log.failure(), QStringLiteral("The download timed out on both attempts. The site may be rate-limiting "
                                            "\u2014 try again later, or choose a lower quality."));
    // Kept in one vector, so that both ends of the search and the element read afterwards belong
    // to the same container.
    const std::vector<DownloadStatus> statuses = log.statuses();
    const auto fallback = std::find_if(statuses.begin(), statuses.end(), [](const DownloadStatus& s) {
        return s.kind == DownloadStatus::Kind::retryingFallback;
    });
    // Must be fatal: the next check dereferences the iterator.
    ASSERT_NE(fallback, statuses.end());
    EXPECT_EQ(fallback->message, QStringLiteral("First attempt timed out \u2014 trying a different connection"));
    // An attempt may be cut short before its script got going on a busy machine.
    EXPECT_LE(runs(), 2) << "no third attempt";
}

TEST_F(FakeEngineJobs, PausingAHungEngineEndsItsWholeProcessGroup) {
    // Gives a sleep length such as 3417.25 seconds, from 3000.25 to 3999.25. It is odd enough to
    // recognise in other processes' command lines, random so that parallel test runs rarely match
    // each other, and far too long to run out during the test.
    const QString marker = QString::number(3000 + QRandomGenerator::global()->bounded(1000)) + QStringLiteral(".25");
    // One sleep runs in the background and one in the foreground, both as children of the script's
    // shell. Ending the shell alone would leave them behind, so the count of zero below needs the
    // whole group to be stopped.
    auto runner = runnerWith("sleep " + marker.toUtf8() + " & sleep " + marker.toUtf8() + "\nwait");
    EventLog log;
    runner->start(request, folders.downloads(), OutputPathTemplate(), log.handler());
    const auto sleepers = [&] {
        int count = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
            count += QString::fromUtf8(readFile("/proc/" + pid + "/cmdline")).contains(marker);
        return count;
    };
    // Both sleeps must be seen running first, or finding none after the pause would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return sleepers() == 2; }, std::chrono::seconds(20)));
    bool paused = false;
    runner->pause(request.id, [&] { paused = true; });
    ASSERT_TRUE(waitUntil([&] { return paused; }, std::chrono::seconds(10)));
    // Checked once, without waiting: by the time the pause calls back, the processes must already
    // be gone.
    EXPECT_EQ(sleepers(), 0);
    EXPECT_FALSE(log.ended());
}

TEST_F(FakeEngineJobs, ASignInDemandIsPermanentOnlyForAPrivateVideo) {
    struct Case {
        QByteArray error;
        int runs;
        QString messageStart;
    };
    // Both messages contain "Sign in", so those words alone can't decide. The age check is tried
    // again, which makes two runs, while the private video fails after one, and the opening of the
    // message differs to match.
    const Case cases[] = {
        {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.", 2,
         "Download failed on both attempts. Last error: ERROR: [youtube] abc: Sign in to confirm your age."},
        {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video", 1,
         "Download failed. Last error: ERROR: [youtube] abc: Private video."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // The error text is placed inside double quotes in the shell script, so an apostrophe is
        // fine, but a double quote, dollar sign or backquote in a new case would change the
        // script.
        auto runner = runnerWith("echo \"" + c.error + "\" >&2\nexit 1");
        const EventLog log = runToEnd(*runner, request);
        EXPECT_TRUE(log.failure().startsWith(c.messageStart)) << log.failure().toStdString();
        EXPECT_EQ(runs(), c.runs);
    }
}

TEST_F(FakeEngineJobs, APrintedPathOutsideTheWorkspaceIsNeverMoved) {
    const QString outside = folders.root.filePath(QStringLiteral("elsewhere/secret.mp4"));
    ASSERT_TRUE(writeFile(outside, "someone else's file"));
    // The script downloads nothing and only reports the foreign file as its output, so a runner
    // that believed the printed path would deliver that file.
    auto runner = runnerWith("echo '" + outside.toUtf8() + "' > \"$print\"");
    const EventLog log = runToEnd(*runner, request);
    EXPECT_EQ(log.failure(), JobPipeline::unverifiedOutputMessage());
    // The content is compared as well, since a move would take the file away and an overwrite
    // would change it.
    EXPECT_EQ(readFile(outside), QByteArray("someone else's file"));
    EXPECT_EQ(folders.delivered(), QStringList());
}

TEST_F(FakeEngineJobs, AHostileFileNameIsDeliveredInsideTheDownloadFolder) {
    // The name starts with two dots followed by a control byte, so it is an ordinary file in $dir
    // and not a step to the parent folder. It also holds a pipe sign and an escape sequence. The
    // doubled backslashes leave \001 and \033 for the shell's printf to turn into bytes.
    auto runner = runnerWith(
        "f=\"$dir/..$(printf '\\001')evil | $(printf '\\033')[31m.mp4\"\n"
        "echo media > \"$f\"\necho \"$f\" > \"$print\"");
    // The fixture's request is const, so the hostile fields go into a copy.
    JobRequest hostile = request;
    hostile.metadata->uploader = QStringLiteral("../../..");
    hostile.options.customFilename = QStringLiteral("../../../etc/passwd");
    const EventLog log = runToEnd(*runner, hostile);
    const auto completed = log.first<JobEvents::Completed>();
    ASSERT_TRUE(completed) << log.failure().toStdString();
    EXPECT_EQ(QFileInfo(completed->filePath).absolutePath(), folders.downloads());
    // Compared with the custom name, each slash has become a hyphen and the two leading dots are
    // gone: "../../../etc/passwd" gives "-..-..-etc-passwd", and the extension comes from the
    // engine's file.
    EXPECT_EQ(QFileInfo(completed->filePath).fileName(), QStringLiteral("-..-..-etc-passwd.mp4"));
    EXPECT_EQ(readFile(completed->filePath), QByteArray("media\n"));
}
