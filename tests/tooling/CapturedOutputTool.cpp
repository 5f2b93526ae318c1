// Regenerates tests/fixtures/captured/: real yt-dlp, ffmpeg and ffprobe output
// against the local server, as samples for the output parsers. Run by hand:
//   build/tests/tooling_tests --gtest_also_run_disabled_tests --gtest_filter='CapturedOutput.*'
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "ToolRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

// Gathers one README section per captured command in readme_ while the sample files go straight to
// disk. The README is written only by writeReadme(), so that call has to come after the last run()
// or save().
class Capture {
public:
    // The tools folder is taken from yt-dlp's own path. It serves both as the --ffmpeg-location
    // value and as the text that display() replaces, so ffmpeg and ffprobe have to sit beside
    // yt-dlp.
    Capture(const LocalHttpServer& server, const QString& work)
        : server_(server),
          work_(work),
          tools_(QFileInfo(MediaFixtures::ytDlp()).absolutePath()),
          folder_(sourceDir() + QStringLiteral("/tests/fixtures/captured")) {
        // An existing folder is left as it is, so a sample whose capture has been renamed or
        // dropped stays on disk until someone deletes it.
        QDir().mkpath(folder_);
    }

    // The program comes first because run() splits the list there. --ignore-config and
    // --no-cache-dir keep the user's own settings and the results of earlier runs out of the
    // samples.
    QStringList ytDlpBase() const {
        return {MediaFixtures::ytDlp(), QStringLiteral("--ignore-config"), QStringLiteral("--no-cache-dir"),
                QStringLiteral("--ffmpeg-location"), tools_};
    }

    // Runs `command` (program first) in the work folder and saves its output as
    // <name>.stdout.txt / <name>.stderr.txt.
    void run(const QString& name, const QString& setup, const QStringList& command) {
        // `command` must not be empty, since first() needs an element. The arguments go to the
        // program as a list, without a shell, so "%(title)s" needs no quoting here; display() adds
        // quotes only for the README.
        const ToolRun result = ToolRun::run(command.first(), command.mid(1), work_);
        // A run that did not finish fails the test, but what it printed is still saved and the
        // later captures still run.
        EXPECT_TRUE(result.finished) << name.toStdString();
        // A nonzero exit code is no test failure, because several captures provoke errors on
        // purpose. The code is only recorded in the README.
        save(name, setup, command, result.exitCode, result.standardOutput, result.standardError);
    }

    // Separate from run() so that a process the caller has driven itself can be recorded too. A
    // negative exitCode stands for a signal number with its sign turned.
    void save(const QString& name, const QString& setup, const QStringList& command, int exitCode,
              const QByteArray& out, const QByteArray& err) {
        QStringList files;
        // The first pair fixes the element type, so the second can be written as plain braces and
        // is converted to the same pair of QString and QByteArray.
        for (const auto& [suffix, data] : {std::pair{QStringLiteral(".stdout.txt"), out}, {".stderr.txt", err}}) {
            // The old file goes first. A stream that is empty this time gets no file, and without
            // the removal the sample of an earlier run would pass for current output.
            QFile::remove(folder_ + QLatin1Char('/') + name + suffix);
            if (data.isEmpty()) continue;
            // A failed assertion returns from save() only. The test goes on with the next capture,
            // and the README gets no section for this one.
            ASSERT_TRUE(writeFile(folder_ + QLatin1Char('/') + name + suffix, data));
            files << QStringLiteral("`%1%2`").arg(name, suffix);
        }
        // For example, -15 becomes "killed by signal 15" and 1 becomes "exit 1".
        const QString status = exitCode < 0 ? QStringLiteral("killed by signal %1").arg(-exitCode)
                                            : QStringLiteral("exit %1").arg(exitCode);
        // Passing the strings in one arg() call replaces the markers in a single pass, so a
        // percent sign with a digit inside a command or setup text is not taken for a marker.
        readme_ += QStringLiteral("\n## %1\n%2\n```sh\n%3\n```\n%4; %5\n")
                       .arg(name, setup, display(command), status,
                            files.isEmpty() ? QStringLiteral("no output") : files.join(QStringLiteral(", ")));
    }

    // Turns a command into a line for the README. Paths and the port differ between machines and
    // runs, so they become variables and an unchanged command gives the same text again.
    QString display(const QStringList& command) const {
        QStringList words;
        for (QString word : command) {
            word.replace(tools_, QStringLiteral("$TOOLS"));
            word.replace(server_.baseUrl().toString(), QStringLiteral("http://127.0.0.1:$PORT"));
            word.replace(work_, QStringLiteral("$WORK"));
            // `$` counts as plain, so "$WORK" stays unquoted and a shell can expand it.
            // "%(title)s.%(ext)s" has parentheses and is put in single quotes, and the `+` makes
            // an empty word show as ''.
            static const QRegularExpression plain(QStringLiteral(R"(^[\w@%+=:,./$-]+$)"));
            words << (plain.match(word).hasMatch() ? word : QLatin1Char('\'') + word + QLatin1Char('\''));
        }
        return words.join(QLatin1Char(' '));
    }

    void writeReadme() {
        const QString header = QStringLiteral(
            "# Captured tool output\n\n"
            "Real output of the staged yt-dlp %1, ffmpeg and ffprobe against `LocalHttpServer`"
            " (tests/fixtures), saved byte for byte (yt-dlp without `--newline` separates progress"
            " updates with carriage returns).\n"
            "`$TOOLS` is <build>/libexec/quorvel, `$PORT` the server's port, `$WORK` a temporary"
            " folder that is also the working folder and HOME. Regenerate with:\n\n"
            "```sh\nbuild/tests/tooling_tests --gtest_also_run_disabled_tests"
            " --gtest_filter='CapturedOutput.*'\n```\n");
        // The version comes from the program itself, so the README names the one that produced the
        // samples.
        const ToolRun version = ToolRun::run(MediaFixtures::ytDlp(), {QStringLiteral("--version")});
        // The version is filled in before readme_ is appended, so arg() never searches the
        // captured commands for markers.
        ASSERT_TRUE(writeFile(folder_ + QStringLiteral("/README.md"),
                              (header.arg(QString::fromUtf8(version.standardOutput.trimmed())) + readme_).toUtf8()));
    }

private:
    // Only a reference is held, so the server must outlive this object; display() asks it for its
    // address on each call.
    const LocalHttpServer& server_;
    QString work_;
    QString tools_;
    QString folder_;
    // Sections stand in the order of the save() calls.
    QString readme_;
};

}  // namespace

// The captures share one server and one work folder, so files left by one command are seen by the
// next and the order of the steps matters. Routes are added just before the first command that
// needs them.
TEST(CapturedOutput, DISABLED_Regenerate) {
    LocalHttpServer server;
    const QString clip = MediaFixtures::mp4();
    const QString split = MediaFixtures::hlsSeparateAudio();
    const QString mp3 = MediaFixtures::mp3WithCover();
    // An empty path means that a fixture could not be made, and no capture would be of use without
    // it.
    ASSERT_FALSE(clip.isEmpty() || split.isEmpty() || mp3.isEmpty());
    QTemporaryDir work;
    Capture capture(server, work.path());
    const QStringList base = capture.ytDlpBase();
    const auto link = [&](const char* path) { return server.urlString(QString::fromLatin1(path)); };
    // The first number is bytes per second, the second the chunk size. The clip's 118540 bytes
    // make 15 chunks, the last of which leaves after about 14 * 8 / 64 = 1.75 s, long enough for
    // several progress lines.
    const Throttle slow{64 * 1024, 8 * 1024};

    server.serveFile(QStringLiteral("/clip.mp4"), clip);
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = slow});
    // The length and size are typed in by hand and go into the README as they are, so they have to
    // be updated when the recipe of the clip changes.
    const QString clipSetup =
        QStringLiteral("`/clip.mp4` serves `MediaFixtures::mp4()` (H.264/AAC, 4 s, 118540 bytes).");
    const QString slowSetup = QStringLiteral("`/slow.mp4` serves `MediaFixtures::mp4()` at 64 KiB/s in 8 KiB chunks.");

    capture.run(QStringLiteral("ytdlp-download-newline"), slowSetup,
                base + QStringList{"--newline", "-o", "%(title)s.%(ext)s", "--", link("/slow.mp4")});
    // The title comes from the link, so the next command writes slow.mp4 again. With the file
    // still there yt-dlp would report it as already downloaded and show no progress.
    QFile::remove(work.filePath(QStringLiteral("slow.mp4")));
    capture.run(QStringLiteral("ytdlp-download-carriage-return"), slowSetup,
                base + QStringList{"-o", "%(title)s.%(ext)s", "--", link("/slow.mp4")});
    QFile::remove(work.filePath(QStringLiteral("slow.mp4")));
    // --print makes yt-dlp quiet, and --progress brings the progress lines back. "after_move" is a
    // stage after the download, so the file is really fetched rather than only simulated.
    capture.run(QStringLiteral("ytdlp-print-filepath"), slowSetup,
                base + QStringList{"--newline", "--progress", "--print", "after_move:filepath", "-o",
                                   "%(title)s.%(ext)s", "--", link("/slow.mp4")});
    // --dump-json only simulates, so no clip.mp4 is left in the work folder.
    capture.run(QStringLiteral("ytdlp-dump-json"), clipSetup,
                base + QStringList{"--dump-json", "--", link("/clip.mp4")});
    // With -x and no -k, yt-dlp deletes the downloaded video after the conversion. That keeps the
    // name clip.mp4 free for the copy made further down.
    capture.run(QStringLiteral("ytdlp-extract-audio"), clipSetup,
                base + QStringList{"--newline", "-x", "--audio-format", "mp3", "-o", "%(title)s.%(ext)s", "--",
                                   link("/clip.mp4")});

    server.serveDirectory(QStringLiteral("/split/"), split);
    capture.run(QStringLiteral("ytdlp-merge-hls"),
                QStringLiteral("`/split/` serves `MediaFixtures::hlsSeparateAudio()` (video-only variant and a "
                               "separate audio rendition)."),
                base + QStringList{"--newline", "-o", "%(title)s.%(ext)s", "--", link("/split/master.m3u8")});

    server.serveStatus(QStringLiteral("/missing.mp4"), 404);
    capture.run(QStringLiteral("ytdlp-http-404"), QStringLiteral("`/missing.mp4` answers 404."),
                base + QStringList{"--newline", "--", link("/missing.mp4")});
    server.serveStatus(QStringLiteral("/busy.mp4"), 429, {{"Retry-After", "2"}});
    capture.run(QStringLiteral("ytdlp-http-429"), QStringLiteral("`/busy.mp4` answers 429 with \"Retry-After: 2\"."),
                base + QStringList{"--newline", "--", link("/busy.mp4")});
    // The server keeps its own copy of the handler and may answer connections on several threads,
    // so the counter is shared and atomic. fetch_add returns the value before the addition: 0, and
    // so the clip, for the first request only.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.serveHandler(QStringLiteral("/forbidden.mp4"), [clip, served](const HttpRequest&) {
        return served->fetch_add(1) == 0 ? LocalHttpServer::fileResponse(clip) : LocalHttpServer::statusResponse(403);
    });
    capture.run(QStringLiteral("ytdlp-http-403-download"),
                QStringLiteral("`/forbidden.mp4` serves the clip to the first request (the engine's look at the "
                               "link), then answers 403."),
                base + QStringList{"--newline", "--", link("/forbidden.mp4")});

    // Requests are counted from 1. Request 3 is not in the list, so the download can ask for the
    // rest, about 118540 - 40000 = 78540 bytes, and complete.
    server.serveFile(QStringLiteral("/cut-once.mp4"), clip, {.dropAfterBodyBytes = 40000, .dropOnRequests = {2}});
    capture.run(QStringLiteral("ytdlp-connection-drop-resumed"),
                QStringLiteral("`/cut-once.mp4` closes the connection of request 2 (the download) after 40000 body "
                               "bytes."),
                base + QStringList{"--newline", "-o", "%(title)s.%(ext)s", "--", link("/cut-once.mp4")});
    // Without ranges a retry has to start from byte 0. The list covers the first attempt and the
    // two retries allowed by --retries 2, so no attempt gets the whole clip.
    server.serveFile(QStringLiteral("/cut.mp4"), clip,
                     {.acceptRanges = false, .dropAfterBodyBytes = 40000, .dropOnRequests = {2, 3, 4, 5}});
    capture.run(QStringLiteral("ytdlp-connection-drop-failed"),
                QStringLiteral("`/cut.mp4` ignores ranges and closes the connection after 40000 body bytes on "
                               "requests 2 to 5."),
                base + QStringList{"--newline", "--retries", "2", "-o", "%(title)s.%(ext)s", "--", link("/cut.mp4")});
    // Zero is a real limit here, not "no drop": the headers go out and no body byte follows. A
    // retry is request 3 and is served in full.
    server.serveFile(QStringLiteral("/empty.mp4"), clip, {.dropAfterBodyBytes = 0, .dropOnRequests = {2}});
    capture.run(QStringLiteral("ytdlp-connection-drop-no-data"),
                QStringLiteral("`/empty.mp4` closes the connection right after the headers on request 2."),
                base + QStringList{"--newline", "-o", "%(title)s.%(ext)s", "--", link("/empty.mp4")});
    // HOME is the work folder, where no browser has a profile.
    capture.run(QStringLiteral("ytdlp-cookies-no-firefox"),
                clipSetup + QStringLiteral(" HOME holds no Firefox profile."),
                base + QStringList{"--newline", "--cookies-from-browser", "firefox", "--", link("/clip.mp4")});
    server.serveNoResponse(QStringLiteral("/silent.mp4"));
    capture.run(QStringLiteral("ytdlp-no-response"),
                QStringLiteral("`/silent.mp4` closes the connection without answering."),
                base + QStringList{"--newline", "--", link("/silent.mp4")});

    // Stopped with SIGTERM after five progress lines, then resumed. (Stopped earlier, the
    // ".part" file may still be empty: the engine buffers its writes.)
    {
        // The output name matches that of the ytdlp-continue command below. yt-dlp looks for the
        // ".part" file by that name, so a different one would start the download from the
        // beginning.
        const QStringList command = base + QStringList{"--newline", "-o", "resumed.%(ext)s", "--", link("/slow.mp4")};
        // Driven by hand because run() gives no way to stop a command halfway. The work folder and
        // HOME are set to match what the README says about the captures.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), work.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.path());
        process.start(command.first(), command.mid(1));
        ASSERT_TRUE(process.waitForStarted(30000));
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // Counting over the whole buffer finds a marker even when it was split between two reads.
        // The deadline and the state check end the loop when the lines never come or the process
        // exits early.
        while (out.count("% of") < 5 && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        // On Unix this sends SIGTERM, which the process may handle, so it can still print more
        // before it ends. The read after the wait picks that up.
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAllStandardOutput();
        // Standard error was not read in the loop; QProcess has buffered it, so one read here
        // returns all of it. After a death by signal the exit code means nothing, hence the
        // negated signal number.
        capture.save(QStringLiteral("ytdlp-sigterm"),
                     slowSetup + QStringLiteral(" SIGTERM after the fifth progress line."), command,
                     process.exitStatus() == QProcess::CrashExit ? -SIGTERM : process.exitCode(), out,
                     process.readAllStandardError());
        capture.run(QStringLiteral("ytdlp-continue"),
                    slowSetup + QStringLiteral(" Run after ytdlp-sigterm, with its `resumed.mp4.part`."),
                    base + QStringList{"--newline", "--continue", "-o", "resumed.%(ext)s", "--", link("/slow.mp4")});
    }

    const QString ffmpeg = MediaFixtures::ffmpeg();
    const QString ffprobe = MediaFixtures::ffprobe();
    const QString clipFile = QStringLiteral("`$WORK/clip.mp4` is a copy of `MediaFixtures::mp4()`.");
    const QString mp3File = QStringLiteral("`$WORK/tone.mp3` is a copy of `MediaFixtures::mp3WithCover()`.");
    // QFile::copy refuses to overwrite, so this fails if an earlier capture has left a clip.mp4
    // behind.
    ASSERT_TRUE(QFile::copy(clip, work.filePath(QStringLiteral("clip.mp4"))));
    ASSERT_TRUE(QFile::copy(mp3, work.filePath(QStringLiteral("tone.mp3"))));
    // "-progress pipe:1" sends the key=value progress to standard output, while "-loglevel error"
    // and "-nostats" leave only errors on standard error, so the two samples don't mix.
    capture.run(QStringLiteral("ffmpeg-progress-convert"), clipFile,
                {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", "clip.mp4", "-c:v", "libx264",
                 "-preset", "ultrafast", "-c:a", "aac", "-progress", "pipe:1", "-nostats", "converted.mp4"});
    // Placed before -i, -ss and -to apply to the input and select seconds 1 to 3. "-c copy"
    // doesn't encode, so this shows progress output for a job that is over almost at once.
    capture.run(QStringLiteral("ffmpeg-progress-trim-copy"), clipFile,
                {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-ss", "1", "-to", "3", "-i",
                 "clip.mp4", "-c", "copy", "-progress", "pipe:1", "-nostats", "trimmed.mp4"});
    capture.run(QStringLiteral("ffprobe-mp3-cover"), mp3File,
                {ffprobe, "-v", "error", "-print_format", "json", "-show_format", "-show_streams", "tone.mp3"});
    // Upper-case V leaves out attached pictures, so it matches no stream in an MP3 whose only
    // picture is its cover. Lower-case v in the next capture does match the cover.
    capture.run(QStringLiteral("ffprobe-height-upper-V"), mp3File,
                {ffprobe, "-v", "error", "-select_streams", "V:0", "-show_entries", "stream=height", "-of", "csv=p=0",
                 "tone.mp3"});
    capture.run(QStringLiteral("ffprobe-height-lower-v"), mp3File,
                {ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=height", "-of", "csv=p=0",
                 "tone.mp3"});

    // A failed assertion in this test body returns before this point, leaving the old README
    // beside samples that are already new.
    capture.writeReadme();
}
