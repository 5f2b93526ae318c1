// Cuts and conversions made by the staged ffmpeg and ffprobe on media the
// fixtures generate, through the real job runner, downloading from the local
// server with the staged yt-dlp.

#include "DownloadQueueCoordinator.h"
#include "JobPipeline.h"
#include "JobTestSupport.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "SidecarIntegrity.h"
#include "ToolRun.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// What ffprobe finds in a file: the codec of each kind of stream, and the length.
struct Streams {
    QString video;
    QString audio;
    double seconds = 0;
};

// Reads what the container says of itself, without decoding anything. A file can state a length
// here and still hold packets that do not decode, which is why the stricter tests measure with
// decodedOf() instead.
Streams streamsOf(const QString& path) {
    const QJsonObject probe = MediaFixtures::probe(path);
    Streams found;
    for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray()) {
        const QString type = stream[QStringLiteral("codec_type")].toString();
        const QString codec = stream[QStringLiteral("codec_name")].toString();
        // The first stream with a codec name wins. One that ffprobe cannot name leaves the string
        // empty, so a later stream of the same kind may still fill it.
        if (type == QLatin1String("video") && found.video.isEmpty()) found.video = codec;
        if (type == QLatin1String("audio") && found.audio.isEmpty()) found.audio = codec;
    }
    // ffprobe writes the duration as a JSON string, so it is read as text and then converted; a
    // missing one becomes 0.
    found.seconds = probe[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble();
    return found;
}

// What decodes of a file, all of it decoded: each kind's longest stream, from
// its first frame to the end of its last (0 for a kind that does not decode).
struct Decoded {
    double picture = 0;
    double sound = 0;
};

// Lets ffprobe decode every frame and print one line for each stream and each frame, then joins
// the two by stream index. A stream's span runs from its earliest frame start to its latest frame
// end: frames at 5.00 and 5.04 s, each 0.04 s long, give 5.00 to 5.08, so 0.08 s. Measuring from
// the first frame keeps a cut whose timestamps do not start at 0 from looking longer than it is.
Decoded decodedOf(const QString& path) {
    const ToolRun run = ToolRun::run(
        MediaFixtures::ffprobe(),
        {"-v", "error", "-show_entries",
         "stream=index,codec_type:stream_disposition=attached_pic:frame=stream_index,best_effort_timestamp_time,"
         "pkt_duration_time",
         "-of", "compact", path});
    // Stream lines fill `kinds` and frame lines fill `spans`. They are matched only after the
    // loop, because a frame line may come before the line that tells its stream's kind.
    QHash<int, QString> kinds;
    QHash<int, std::pair<double, double>> spans;
    for (const QByteArray& line : run.standardOutput.split('\n')) {
        QHash<QString, QString> fields;
        // A compact line looks like frame|stream_index=0|best_effort_timestamp_time=5.000000: the
        // section's name first, then the fields, hence mid(1) below. An empty line still splits
        // into one empty part, so first() is valid and the line matches neither section.
        const QList<QByteArray> parts = line.trimmed().split('|');
        for (const QByteArray& part : parts.mid(1)) {
            const qsizetype equals = part.indexOf('=');
            if (equals > 0)
                fields.insert(QString::fromUtf8(part.left(equals)), QString::fromUtf8(part.mid(equals + 1)));
        }
        // The two sections name the stream's number differently: `index` on a stream line,
        // `stream_index` on a frame line.
        const int index = fields.value(parts.first() == "frame" ? "stream_index" : "index").toInt();
        // Cover art is stored as a video stream of one image. Left out of `kinds`, its frames
        // count for neither kind, so a song with a cover does not seem to have a picture.
        if (parts.first() == "stream" && fields.value("disposition:attached_pic") != "1")
            kinds.insert(index, fields.value("codec_type"));
        // A timestamp that is not a number leaves `timed` false and its frame is skipped. Read as
        // 0 instead, it would pull the start of the span back to 0 and make a cut look longer. An
        // unreadable duration only adds nothing to the end.
        bool timed = false;
        const double at = fields.value("best_effort_timestamp_time").toDouble(&timed);
        if (parts.first() != "frame" || !timed) continue;
        const double end = at + fields.value("pkt_duration_time").toDouble();
        const auto found = spans.constFind(index);
        spans.insert(index, found == spans.constEnd()
                                ? std::pair{at, end}
                                : std::pair{std::min(found->first, at), std::max(found->second, end)});
    }
    Decoded decoded;
    // Streams of one kind are not added up: two pictures of 4 s each give 4, not 8. A stream of
    // another or unknown kind binds `kind` to the sound, but the check below keeps it from being
    // written there.
    for (auto it = spans.cbegin(); it != spans.cend(); ++it) {
        double& kind = kinds.value(it.key()) == "video" ? decoded.picture : decoded.sound;
        if (kinds.value(it.key()) == "video" || kinds.value(it.key()) == "audio")
            kind = std::max(kind, it->second - it->first);
    }
    return decoded;
}

// The live tools, but an engine that hands back `whole` for every download, as
// an engine that ignored the section asked of it would.
class WholeFileEngine final : public ProcessRunning {
public:
    explicit WholeFileEngine(QString whole) : whole_(std::move(whole)) {}
    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                              ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override {
        // Only a command line that DownloadCommand recognises as a download is answered here. All
        // others go to the live runner, so the cutting and the checks that follow are done by the
        // real tools.
        if (const std::optional<DownloadCommand> command = DownloadCommand::of(arguments)) {
            // The copy keeps the source's own file name, so its extension still fits its content.
            command->deliver(QFileInfo(whole_).fileName(), readFile(whole_));
            return {0, {}, {}, false, false};
        }
        return live_.run(executable, arguments, timeoutSeconds, limit, onLine, stop);
    }

private:
    const QString whole_;
    LiveProcessRunner live_;
};

// Collects the progress of each converting status in the order reported, with an empty value where
// a status carries no number. An empty result means no conversion was announced, which is how a
// test tells a converted file from one left alone.
std::vector<std::optional<double>> conversionReadings(const EventLog& log) {
    std::vector<std::optional<double>> readings;
    for (const DownloadStatus& status : log.statuses())
        if (status.kind == DownloadStatus::Kind::converting) readings.push_back(status.progress);
    return readings;
}

// Runs requests through a real coordinator and gathers what each job reports in an EventLog.
// start() only hands a request over, so a test has to wait with waitFor() before it reads the log.
// A test that needs another engine or another limit replaces `runner` before it starts a job.
class RealCuts : public ::testing::Test {
protected:
    void start(const JobRequest& request, EventLog& log) {
        runner->start(request, folders.downloads(), OutputPathTemplate(), log.handler());
    }
    // A timeout is recorded as a failure but does not end the test here, since gtest's ASSERT
    // macros cannot be used in a function that returns a value. Callers therefore assert on the
    // log they get back.
    EventLog runToEnd(const JobRequest& request) {
        EventLog log;
        start(request, log);
        EXPECT_TRUE(waitFor([&] { return log.finished(); })) << log.trace().join(' ').toStdString();
        return log;
    }
    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = test::toolPatience) {
        return waitUntil(done, limit);
    }
    // Runs every request, as many at once as the runner has slots, until each has finished.
    bool runAll(const std::vector<JobRequest>& requests, std::vector<EventLog>& logs) {
        // Sized once before the first start, so no log moves in memory while its job is reporting
        // to it.
        logs.resize(requests.size());
        // `next` is both the number of requests started and the index of the one to start next.
        // The wait's condition does the work: on each poll it counts the running jobs and fills
        // the free slots. With 16 requests and 5 slots the first poll starts 5; once 2 of them
        // finish, running is 3 and requests 5 and 6 start. The time limit covers the whole batch,
        // not each request.
        size_t next = 0;
        return waitFor([&] {
            // Counts among the started logs only: one whose job has not begun is unfinished too
            // and would seem to take up a slot.
            const auto running = std::count_if(logs.cbegin(), logs.cbegin() + qsizetype(next),
                                               [](const EventLog& log) { return !log.finished(); });
            for (auto free = kSlots - running; free > 0 && next < requests.size(); --free, ++next)
                start(requests[next], logs[next]);
            return next == requests.size() &&
                   std::all_of(logs.cbegin(), logs.cend(), [](const EventLog& log) { return log.finished(); });
        });
    }
    JobRequest served(const QString& path, const QString& file) {
        server.serveFile(path, file);
        return requestFor(server.urlString(path));
    }
    // A copy of `file` kept in the download folder, and the request that cuts it again.
    JobRequest rerunOf(const QString& file, const QString& keptName, double trimIn, double trimOut) {
        // Works on a copy, because a finished cut takes the place of the kept file and the fixture
        // has to stay usable. Setting existingFilePath is what makes the job cut that file instead
        // of downloading, so the address is a mere filler.
        const QString kept = folders.downloads() + QLatin1Char('/') + keptName;
        EXPECT_TRUE(writeFile(kept, readFile(file)));
        JobRequest request = requestFor(QStringLiteral("https://example.com/v"));
        request.existingFilePath = kept;
        request.options.trimIn = trimIn;
        request.options.trimOut = trimOut;
        return request;
    }

    // The order of these members matters. The runner's initialiser reads `folders`, and members
    // are destroyed in reverse, so the runner goes first, while the folders and the server that
    // its jobs use still exist.
    LocalHttpServer server;
    JobFolders folders;
    // runAll() starts jobs by this number and the runner below is built with it, so the two stay
    // in step.
    static constexpr int kSlots = 5;
    std::unique_ptr<DownloadQueueCoordinator> runner = std::make_unique<DownloadQueueCoordinator>(
        kSlots, std::make_shared<LiveProcessRunner>(), std::make_shared<LiveArtifactStore>(folders.workspaces()),
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()),
        std::make_shared<LiveMainThreadExecutor>());
};

}  // namespace

TEST_F(RealCuts, TrimmedDownloadsCarryTheSuffixOnceWhoeverCutThem) {
    // The numbers are seconds, width, height, frames per second and frames from one key frame to
    // the next: 6 s at 25 frames a second with a key frame every 25 frames, so one each second.
    const QString mp4 = MediaFixtures::mp4({6, 320, 240, 25, 25});
    const QString webm = MediaFixtures::webm({4, 160, 120, 25, 25});
    ASSERT_FALSE(mp4.isEmpty() || webm.isEmpty());

    // The engine fetches the section itself.
    JobRequest section = served(QStringLiteral("/clip.mp4"), mp4);
    section.options.trimIn = 1;
    section.options.trimOut = 3;
    // No section can be formed from this range, so the job cuts the whole download.
    JobRequest whole = served(QStringLiteral("/talk.webm"), webm);
    whole.options.trimIn = 1.5;  // snaps to the key frame at 1 s
    whole.options.trimOut = 20000;
    // Adds a conversion after the cut, so one job shows both the order of the two steps and that
    // the suffix survives the change from WebM to MP4.
    whole.preferences.editorCompatibleVideo = true;
    EventLog bySection, byJob;
    start(section, bySection);
    start(whole, byJob);
    ASSERT_TRUE(waitFor([&] { return bySection.finished() && byJob.finished(); }));

    const auto sectionDone = bySection.first<JobEvents::Completed>();
    ASSERT_TRUE(sectionDone) << bySection.failure().toStdString();
    EXPECT_EQ(sectionDone->filePath, folders.downloads() + "/clip (trimmed).mp4");
    // The missing phase is the proof that the engine made this cut. Had the job cut the file
    // again, the name could also have gained the suffix twice.
    EXPECT_FALSE(bySection.phases().contains(QStringLiteral("trimming")));
    // Two seconds were asked for, and a cut on key frames may run somewhat longer. Staying under
    // 4.5 s is enough to tell it from the whole 6 s file.
    EXPECT_LT(streamsOf(sectionDone->filePath).seconds, 4.5);
    // So close a match shows that the reported length was measured on the delivered file rather
    // than taken from the 2 s of the request.
    EXPECT_NEAR(sectionDone->deliveredDuration.value_or(0), streamsOf(sectionDone->filePath).seconds, 0.001);

    const auto cutDone = byJob.first<JobEvents::Completed>();
    ASSERT_TRUE(cutDone) << byJob.trace().join(' ').toStdString();
    EXPECT_EQ(cutDone->filePath, folders.downloads() + "/talk (trimmed).mp4");
    EXPECT_EQ(cutDone->editorConversion, EditorConversionOutcome::converted());
    const QStringList phases = byJob.phases();
    // Cutting comes first, so only the stretch that is kept has to be re-encoded.
    EXPECT_LT(phases.indexOf(QStringLiteral("trimming")), phases.indexOf(QStringLiteral("converting")));
    const Streams cut = streamsOf(cutDone->filePath);
    EXPECT_EQ(cut.video, QStringLiteral("hevc"));
    EXPECT_EQ(cut.audio, QStringLiteral("aac"));
    // From the key frame at 1 s to the end of a 4 s clip leaves about 3 s; anything near 4 would
    // mean the start had not been removed.
    EXPECT_LT(cut.seconds, 3.9);
    // The cut's length, read before its conversion.
    EXPECT_NEAR(cutDone->deliveredDuration.value_or(0), cut.seconds, 0.1);

    // Sorted, because the two jobs may finish in either order. Comparing the complete list also
    // shows that no uncut original was left beside the cuts.
    QStringList names = folders.delivered();
    names.sort();
    EXPECT_EQ(names, QStringList({"clip (trimmed).mp4", "talk (trimmed).mp4"}));
}

// Two cases expect a refusal, and only after a second attempt has run as well. The third serves
// the same file with ranges honoured and has to succeed, which shows that the refusals come from
// how the server answers and not from the source.
TEST_F(RealCuts, ASectionFromAServerThatIgnoresRangesIsNeverCalledDone) {
    // Twenty seconds, its index after the media: without ranges the engine's
    // ffmpeg reads it front to back and cannot seek to the section.
    const QString source = MediaFixtures::mp4IndexLast({20, 320, 240, 25, 25});
    ASSERT_FALSE(source.isEmpty());
    struct Case {
        const char* name;
        bool ranges;
        double trimIn, trimOut;
        QString failure;  // empty: delivered
    };
    const Case cases[] = {
        {"from inside", false, 5, 15, "The downloaded file holds neither picture nor sound."},
        // Its one stream, named as sound, holds packets that do not decode.
        {"from the start", false, 0, 10, "The downloaded file could not be read as audio or video."},
        {"from inside, ranges honoured", true, 5, 15, {}},
    };
    std::vector<JobRequest> requests;
    // Given its full size up front, so that no log moves while a job reports to it.
    std::vector<EventLog> logs(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets its own path, since one file is served both with and without ranges. The
        // delivered names then differ too, and no number has to be added to keep them apart.
        const QString path = QStringLiteral("/clip%1.mp4").arg(i);
        server.serveFile(path, source, {.acceptRanges = cases[i].ranges});
        JobRequest request = requestFor(server.urlString(path));
        request.options.trimIn = cases[i].trimIn;
        request.options.trimOut = cases[i].trimOut;
        requests.push_back(request);
        start(request, logs[i]);
    }
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(logs.cbegin(), logs.cend(), [](const EventLog& log) { return log.finished(); }); }));

    // Gathers the names of the files that jobs reported as completed. The last check compares it
    // with the folder, so a refused file left behind would show.
    QStringList delivered;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const EventLog& log = logs[i];
        SCOPED_TRACE(c.name);
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(log.failure(), c.failure) << log.trace().join(' ').toStdString();
            EXPECT_TRUE(log.phases().contains(QStringLiteral("retryingFallback"))) << "the second attempt ran too";
            EXPECT_FALSE(log.first<JobEvents::Completed>());
            continue;
        }
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log.failure().toStdString();
        const Streams cut = streamsOf(completed->filePath);
        EXPECT_EQ(cut.video, QStringLiteral("h264"));
        EXPECT_EQ(cut.audio, QStringLiteral("aac"));
        // Ten seconds were asked for. This source has a key frame each second, so an early start
        // adds at most about one.
        EXPECT_NEAR(cut.seconds, 10, 1);
        ASSERT_TRUE(completed->deliveredDuration);
        EXPECT_NEAR(*completed->deliveredDuration, cut.seconds, 0.001) << "the length of the file delivered";
        delivered << QFileInfo(completed->filePath).fileName();
    }
    EXPECT_EQ(folders.delivered(), delivered) << "nothing else reached the folder";
}

// Takes eight sources through both kinds of server, 16 jobs in all, and measures each delivered
// file by decoding it. Without ranges most sources may end either way: refused for one of the
// known reasons, or completed with the right content. What has to fail the test is a job called
// done whose file lacks the stretch.
TEST_F(RealCuts, ACutIsDoneOnlyWhenItsFileDecodesToTheAskedStretch) {
    // Twenty seconds each, a key frame every two; 5-15 s asked of each, from a
    // server that ignores byte ranges and from one that honours them.
    const VideoSpec clip{20, 160, 120, 25, 50};
    struct Source {
        QString name;
        QString file;
        std::optional<AudioFormat> audio;  // an audio choice in this format
        // What the source holds, and so which of the decoded lengths are checked.
        bool picture, sound;
    };
    const Source sources[] = {
        {"Matroska", MediaFixtures::matroska({20, 320, 240, 25, 50}), {}, true, true},
        {"MP4", MediaFixtures::mp4(clip), {}, true, true},
        {"WebM", MediaFixtures::webm(clip), {}, true, true},
        {"video only", MediaFixtures::videoOnly(clip), {}, true, false},
        // As a video choice takes it, and as the sound alone.
        {"Opus", MediaFixtures::sound("opus", 20), {}, false, true},
        {"Opus as sound alone", MediaFixtures::sound("opus", 20), AudioFormat::opus, false, true},
        {"M4A", MediaFixtures::sound("m4a", 20), AudioFormat::m4a, false, true},
        {"MP3", MediaFixtures::sound("mp3", 20), AudioFormat::mp3, false, true},
    };
    // An empty path means that the fixture could not be made. Checking them all first names the
    // one at fault before any job starts.
    for (const Source& source : sources) ASSERT_FALSE(source.file.isEmpty()) << source.name.toStdString();
    // Without ranges the engine's ffmpeg cannot seek: what it makes holds less
    // of the stretch, or sound whose packets do not decode, and is refused so.
    const QRegularExpression refusal(
        QStringLiteral("^The downloaded file (lasts [0-9:]+, not the 0:10 asked for|"
                       "could not be read as audio or video)\\.$"));

    struct Run {
        QString name;
        // Points into `sources`, which outlives the runs.
        const Source* source;
        bool ranges;
    };
    std::vector<Run> runs;
    for (const bool ranges : {false, true})
        for (const Source& source : sources)
            runs.push_back({source.name + (ranges ? " with ranges" : " without ranges"), &source, ranges});
    std::vector<JobRequest> requests;
    for (size_t i = 0; i < runs.size(); ++i) {
        // The number goes into the folder part, so all paths differ while the file is called clip
        // each time. The suffix is the source's own, so the address agrees with the content.
        const QString path = QStringLiteral("/%1/clip.%2").arg(i).arg(QFileInfo(runs[i].source->file).suffix());
        server.serveFile(path, runs[i].source->file, {.acceptRanges = runs[i].ranges});
        JobRequest request = requestFor(server.urlString(path));
        request.options.trimIn = 5;
        request.options.trimOut = 15;
        // Sources without a format keep the request's ordinary choice, even the sound-only Opus
        // file. That is how the same file gets tested by both routes.
        if (runs[i].source->audio) {
            request.options.quality = DownloadQuality::audioOnly();
            request.options.audioFormat = runs[i].source->audio;
        }
        requests.push_back(request);
    }
    std::vector<EventLog> logs;
    ASSERT_TRUE(runAll(requests, logs));

    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const EventLog& log = logs[i];
        SCOPED_TRACE(run.name.toStdString());
        // Not asserted here, because without ranges a refusal is a valid end. The checks below
        // decide which runs had to complete.
        const auto completed = log.first<JobEvents::Completed>();
        // With ranges every cut is made.
        if (run.ranges) {
            ASSERT_TRUE(completed) << log.failure().toStdString();
        }
        // A video choice keeps this sound as the engine cut it: none of it decodes.
        if (run.name == QLatin1String("Opus without ranges")) {
            // The one source whose result without ranges is settled beforehand, so it has to fail,
            // and for this reason.
            EXPECT_FALSE(completed) << "called done: " << completed->filePath.toStdString();
            EXPECT_EQ(log.failure(), QStringLiteral("The downloaded file could not be read as audio or video."));
        }
        if (!completed) {
            // The engine may fail on its own too (it cannot read an M4A's index that way).
            if (!log.failure().startsWith(QLatin1String("Download failed"))) {
                // The pattern is anchored at both ends, so the whole message has to match, as in
                // "The downloaded file lasts 0:04, not the 0:10 asked for." The 0:10 is 15 less 5.
                EXPECT_TRUE(log.failure().contains(refusal)) << log.failure().toStdString();
            }
            continue;
        }
        const Decoded decoded = decodedOf(completed->filePath);
        // A picture's cut may begin at the key frame before 5 s; sound is cut where asked.
        if (run.source->picture) {
            // With a key frame every 50 frames at 25 a second, keys fall at 4 and 6 s. A cut asked
            // for at 5 s may begin at 4 and so last 11 s instead of 10; the bounds leave about two
            // seconds around that.
            EXPECT_GE(decoded.picture, 9);
            EXPECT_LE(decoded.picture, 13);
        }
        if (run.source->sound) {
            EXPECT_GE(decoded.sound, 9);
            // Sound cut along with a picture may start as early as the picture does, hence the
            // wider bound. Alone it has no key frame to go back to.
            EXPECT_LE(decoded.sound, run.source->picture ? 13 : 11);
        }
        ASSERT_TRUE(completed->deliveredDuration);
        // The reported length is held against the longer of the two decoded ones, which also
        // covers sources that have only a picture or only sound.
        EXPECT_NEAR(*completed->deliveredDuration, std::max(decoded.picture, decoded.sound), 1);
    }
}

TEST_F(RealCuts, CutsThatStartAtAKeyFrameOrRunToTheEndAreMade) {
    // A direct file whose details the job reads itself: the engine tells no length.
    const QString clip = MediaFixtures::matroska({20, 160, 120, 25, 50});
    // Two minutes with a single key frame, at the start.
    const QString oneKey = MediaFixtures::matroska({120, 160, 120, 25, 120 * 25 + 1});
    ASSERT_FALSE(clip.isEmpty() || oneKey.isEmpty());
    struct Case {
        QString name;
        QString file;
        std::optional<double> trimIn, trimOut;
        bool audio;                     // an MP3 of the sound alone
        // Each stream that was asked for has to fall within these bounds by itself.
        double shortest, longest;       // what the file decodes to, each stream asked for
        bool madeWithoutRanges = true;  // false: only the file is checked
    };
    // In the first clip keys come every 2 s, so a cut at 15 s begins at 14 and the end at 20
    // leaves 6 s, within 4 to 7. In the second the key interval of 3001 frames outlasts its 3000
    // frames, so the only key is at 0: a cut from 60 to 65 s carries 65 s of picture, but just 5 s
    // when only the sound is kept.
    const Case cases[] = {
        {"past the end", clip, 15, 25, false, 4, 7},
        {"a start alone", clip, 15, std::nullopt, false, 4, 7},
        // From the key frame at 0, so the whole first minute too.
        {"one key frame", oneKey, 60, 65, false, 64, 66, false},
        {"one key frame, sound alone", oneKey, 60, 65, true, 4, 6, false},
    };
    struct Run {
        const Case* c;
        bool ranges;
    };
    std::vector<Run> runs;
    for (const bool ranges : {true, false})
        for (const Case& c : cases) runs.push_back({&c, ranges});
    std::vector<JobRequest> requests;
    for (size_t i = 0; i < runs.size(); ++i) {
        const QString path = QStringLiteral("/%1/clip.mkv").arg(i);
        server.serveFile(path, runs[i].c->file, {.acceptRanges = runs[i].ranges});
        JobRequest request = requestFor(server.urlString(path));
        // Takes away the details that requestFor() fills in, so the job cannot rely on them.
        request.metadata.reset();
        request.options.trimIn = runs[i].c->trimIn;
        request.options.trimOut = runs[i].c->trimOut;
        if (runs[i].c->audio) request.options.quality = DownloadQuality::audioOnly();
        requests.push_back(request);
    }
    std::vector<EventLog> logs;
    ASSERT_TRUE(runAll(requests, logs));

    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = *runs[i].c;
        SCOPED_TRACE((c.name + (runs[i].ranges ? " with ranges" : " without ranges")).toStdString());
        const auto completed = logs[i].first<JobEvents::Completed>();
        // A run that had to succeed stops the test here if it did not. The others may fail, and
        // their file is measured only when there is one.
        if (runs[i].ranges || c.madeWithoutRanges) {
            ASSERT_TRUE(completed) << logs[i].trace().join(' ').toStdString() << " " << logs[i].failure().toStdString();
        }
        if (!completed) continue;
        const Decoded decoded = decodedOf(completed->filePath);
        // Picture and sound are checked one by one, so a picture that ends early cannot hide
        // behind sound of the right length.
        for (const double kind : c.audio ? std::vector{decoded.sound} : std::vector{decoded.picture, decoded.sound}) {
            // Without ranges the engine's section of the single key frame clip
            // may hold another stretch: only its length can be told.
            if (!runs[i].ranges && !c.madeWithoutRanges && !c.audio) {
                // The loose bounds take in both possible results: about 5 s if only the asked
                // stretch is there, about 65 s if it starts from the key frame at 0.
                EXPECT_GE(kind, 4);
                EXPECT_LE(kind, 66);
                continue;
            }
            EXPECT_GE(kind, c.shortest);
            EXPECT_LE(kind, c.longest);
        }
    }
}

// Each request asks for 5 to 15 s, but the download is answered with all 20. The job has to notice
// that from the file it was given and cut it itself, without asking the engine a second time.
TEST_F(RealCuts, AWholeFileHandedBackForASectionIsCutByTheJob) {
    const QString clip = MediaFixtures::matroska({20, 160, 120, 25, 50});
    const QString tone = MediaFixtures::sound(QStringLiteral("mp3"), 20);
    ASSERT_FALSE(clip.isEmpty() || tone.isEmpty());
    struct Case {
        const char* name;
        QString whole;
        bool audio;
        double shortest, longest;
    };
    const Case cases[] = {
        {"a video", clip, false, 9, 13},  // from the key frame before 5 s
        {"sound alone", tone, true, 9, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine double is tied to one file, so each case needs a new runner. By then the job
        // of the one before has ended, and nothing is running when it is replaced.
        runner = std::make_unique<DownloadQueueCoordinator>(
            1, std::make_shared<WholeFileEngine>(c.whole), std::make_shared<LiveArtifactStore>(folders.workspaces()),
            std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()),
            std::make_shared<LiveMainThreadExecutor>());
        JobRequest request = requestFor(QStringLiteral("https://example.com/watch?v=clip"));
        request.options.trimIn = 5;
        request.options.trimOut = 15;
        if (c.audio) {
            request.options.quality = DownloadQuality::audioOnly();
            request.options.audioFormat = AudioFormat::mp3;
        }
        const EventLog log = runToEnd(request);
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log.trace().join(' ').toStdString() << " " << log.failure().toStdString();
        // The phase sets this apart from a section cut by the engine, where no trimming is
        // reported. Together with the missing fallback it shows that the first download was kept
        // and used.
        EXPECT_TRUE(log.phases().contains(QStringLiteral("trimming")));
        EXPECT_FALSE(log.phases().contains(QStringLiteral("retryingFallback"))) << "no second attempt";
        EXPECT_TRUE(QFileInfo(completed->filePath).completeBaseName().endsWith(QLatin1String(" (trimmed)")));
        const Decoded decoded = decodedOf(completed->filePath);
        // Both sources have sound, so it is checked for each; the picture only where there is one.
        EXPECT_GE(decoded.sound, c.shortest);
        EXPECT_LE(decoded.sound, c.longest);
        if (!c.audio) {
            EXPECT_GE(decoded.picture, c.shortest);
            EXPECT_LE(decoded.picture, c.longest);
        }
    }
}

// If only the first video stream were looked at, this file would seem to have no usable picture
// and be refused. The second one can be played, so the file has to be delivered.
TEST_F(RealCuts, EveryStreamOfAKindCountsForThePicture) {
    // A picture ffprobe cannot name (its codec id changed to one nobody knows),
    // then a playable one, and sound: what a site's details say it has.
    const QString made =
        MediaFixtures::generate(QStringLiteral("two-pictures"), QStringLiteral("mkv"),
                                {"-f",       "lavfi",   "-i",   "testsrc=duration=4:size=160x120:rate=25",
                                 "-f",       "lavfi",   "-i",   "testsrc2=duration=4:size=160x120:rate=25",
                                 "-f",       "lavfi",   "-i",   "sine=duration=4",
                                 "-map",     "0:v",     "-map", "1:v",
                                 "-map",     "2:a",     "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-c:a", "libopus"});
    ASSERT_FALSE(made.isEmpty());
    QByteArray bytes = readFile(made);
    // Finds the first track's codec id only; the second picture keeps its own and stays playable.
    const qsizetype first = bytes.indexOf("V_MPEG4/ISO/AVC");
    ASSERT_GE(first, 0);
    // The replacement is 15 bytes long, just like the id it overwrites. Matroska stores the size
    // of each element in front of it, so another length would break the file instead of just
    // hiding the codec.
    bytes.replace(first, 15, "V_QUORVEL/XXXXX");
    const QString crafted = folders.root.filePath(QStringLiteral("two pictures.mkv"));
    ASSERT_TRUE(writeFile(crafted, bytes));
    // Makes sure that ffprobe really finds no name for the first stream. If it still knew the
    // codec, the rest of the test would prove nothing.
    ASSERT_EQ(MediaFixtures::probe(crafted)[QStringLiteral("streams")][0][QStringLiteral("codec_name")].toString(),
              QString());

    JobRequest request = served(QStringLiteral("/two.mkv"), crafted);
    VideoFormat format;
    format.vcodec = QStringLiteral("avc1");
    format.acodec = QStringLiteral("opus");
    // The details promise both picture and sound, so a file judged to have no picture would not
    // match them.
    request.metadata->formats = QList<VideoFormat>{format};
    const EventLog log = runToEnd(request);
    const auto completed = log.first<JobEvents::Completed>();
    ASSERT_TRUE(completed) << log.failure().toStdString();
    // Equal byte for byte: the file was delivered as it came, neither repacked nor stripped of the
    // unknown stream.
    EXPECT_EQ(readFile(completed->filePath), bytes);
    EXPECT_EQ(completed->deliveredHeight, 120);
}

// Asking for 5 to 15 s leaves one second of picture, from 5 to 6, under ten seconds of sound.
// Judged by its longest stream the cut would pass, so the picture's own length has to count.
TEST_F(RealCuts, ACutWhosePictureEndsEarlyIsRefusedThoughItsSoundLasts) {
    // Twenty seconds of sound, but a picture (a key frame every second) that stops at 6 s.
    const QString made = MediaFixtures::generate(
        QStringLiteral("picture-ends-early"), QStringLiteral("mkv"),
        {"-f", "lavfi", "-i", "testsrc=duration=6:size=160x120:rate=25", "-f", "lavfi", "-i", "sine=duration=20",
         "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "libopus"});
    ASSERT_FALSE(made.isEmpty());
    const JobRequest request = rerunOf(made, QStringLiteral("talk.mkv"), 5, 15);
    const EventLog log = runToEnd(request);
    EXPECT_FALSE(log.first<JobEvents::Completed>()) << "called done";
    const auto failed = log.first<JobEvents::TrimFailed>();
    ASSERT_TRUE(failed) << log.trace().join(' ').toStdString();
    // The message gives the length of the picture, about 0:01, and not the ten seconds of sound.
    // One second either way is allowed for the cut's exact start and for rounding.
    EXPECT_TRUE(failed->message.contains(
        QRegularExpression(QStringLiteral("The cut lasts 0:0[0-2], not the 0:10 asked for\\."))))
        << failed->message.toStdString();
    // Only the kept file is there: the refused cut was not left beside it, and the original was
    // not removed.
    EXPECT_EQ(folders.delivered(), QStringList({"talk.mkv"}));
}

// The cut is made after the download, when the subtitle file already exists under the uncut name.
// It has to be renamed along with the video, or a player would no longer pair the two.
TEST_F(RealCuts, SubtitleFilesFollowACutMadeAfterTheDownload) {
    const QString mp4 = MediaFixtures::mp4({6, 320, 240, 25, 25});
    ASSERT_FALSE(mp4.isEmpty());
    // A page whose video has English subtitles, as the engine's generic reader finds them.
    server.serveFile(QStringLiteral("/talk.mp4"), mp4);
    server.serveBytes(QStringLiteral("/talk.vtt"), "WEBVTT\n\n00:00:00.000 --> 00:00:05.000\nHello\n",
                      {.contentType = "text/vtt"});
    server.serveBytes(QStringLiteral("/talk.html"),
                      R"(<html><body><video src="talk.mp4"><track kind="subtitles" src="talk.vtt" srclang="en">)"
                      R"(</video></body></html>)",
                      {.contentType = "text/html"});
    // Asks for the page and not the video itself, since only the page tells the engine about the
    // subtitles.
    JobRequest request = requestFor(server.urlString(QStringLiteral("/talk.html")));
    request.options.downloadSubtitles = true;
    request.options.subtitleLanguage = QStringLiteral("en");
    request.options.subtitleMode = SubtitleMode::separateFile;
    request.options.trimIn = 1;
    request.options.trimOut = 20000;  // no section: the job cuts the whole download

    const EventLog log = runToEnd(request);
    const auto done = log.first<JobEvents::Completed>();
    ASSERT_TRUE(done) << log.trace().join(' ').toStdString() << log.failure().toStdString();
    EXPECT_TRUE(log.phases().contains(QStringLiteral("trimming")));
    // The stem is taken from the delivered file rather than written out here, because the engine
    // chooses the title of a page.
    const auto [stem, extension] = DeliveryNaming::splitName(QFileInfo(done->filePath).fileName());
    EXPECT_TRUE(stem.endsWith(QLatin1String(" (trimmed)"))) << stem.toStdString();
    // The server offers WebVTT, but an SRT file is expected, so the subtitles are converted on the
    // way. A video called "a (trimmed).mp4" goes with "a (trimmed).en.srt".
    EXPECT_TRUE(QFileInfo::exists(folders.downloads() + QLatin1Char('/') + stem + QStringLiteral(".en.srt")))
        << folders.delivered().join(", ").toStdString();
    EXPECT_FALSE(done->subtitlesMissing);
}

TEST_F(RealCuts, ARetriedTrimCutsTheKeptFileBesideAnExistingCut) {
    const QString mp4 = MediaFixtures::mp4({6, 320, 240, 25, 25});
    const QString webm = MediaFixtures::webm({4, 160, 120, 25, 25});
    ASSERT_FALSE(mp4.isEmpty() || webm.isEmpty());
    // Takes the name that the new cut would get. Its content is plain text, so overwriting it
    // would be seen at once when it is read back below.
    const QString earlier = folders.downloads() + "/talk (trimmed).mp4";
    ASSERT_TRUE(writeFile(earlier, "an earlier cut"));
    const JobRequest plain = rerunOf(mp4, QStringLiteral("talk.mp4"), 1, 3);
    JobRequest editable = rerunOf(webm, QStringLiteral("lecture.webm"), 1, 3);
    editable.preferences.editorCompatibleVideo = true;
    EventLog one, two;
    start(plain, one);
    start(editable, two);
    ASSERT_TRUE(waitFor([&] { return one.finished() && two.finished(); }));

    const auto cut = one.first<JobEvents::Completed>();
    ASSERT_TRUE(cut) << one.trace().join(' ').toStdString();
    // The complete trace: no download comes before the trimming, so the kept file was cut without
    // being fetched again.
    EXPECT_EQ(one.trace(), QStringList({"trimming", "completed", "finished"}));
    // The name was taken, so the new cut gets a number after the suffix instead of replacing the
    // earlier one.
    EXPECT_EQ(cut->filePath, folders.downloads() + "/talk (trimmed) 2.mp4");
    EXPECT_EQ(readFile(earlier), QByteArray("an earlier cut"));
    const Streams short_ = streamsOf(cut->filePath);
    EXPECT_EQ(short_.video, QStringLiteral("h264"));
    // Two seconds of six were asked for; under 4 s tells the cut from the whole clip and leaves
    // room for the key frame.
    EXPECT_LT(short_.seconds, 4);

    const auto converted = two.first<JobEvents::Completed>();
    ASSERT_TRUE(converted) << two.trace().join(' ').toStdString();
    // Only the first two phases are compared, so whatever the job reports after them does not
    // matter here.
    EXPECT_EQ(two.phases().mid(0, 2), QStringList({"trimming", "converting"}));
    EXPECT_EQ(converted->filePath, folders.downloads() + "/lecture (trimmed).mp4");
    EXPECT_EQ(converted->editorConversion, EditorConversionOutcome::converted());
    EXPECT_EQ(streamsOf(converted->filePath).video, QStringLiteral("hevc"));

    // Only the cuts remain, and nothing of the jobs' own folders.
    QStringList names = folders.delivered();
    names.sort();
    // The kept talk.mp4 and lecture.webm are gone: a cut that succeeds takes the place of the file
    // it was made from.
    EXPECT_EQ(names, QStringList({"lecture (trimmed).mp4", "talk (trimmed) 2.mp4", "talk (trimmed).mp4"}));
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(plain.id)));
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(editable.id)));
}

// The three sources need different amounts of work. The WebM has to be re-encoded, the MKV already
// holds H.264 and AAC and needs only another container, and the MP4 can stay as it is.
TEST_F(RealCuts, ConversionsReencodeRepackOrLeaveTheFileAlone) {
    const QString webm = MediaFixtures::webm({3, 160, 120, 25, 25});
    const QString mkv = MediaFixtures::generate(
        QStringLiteral("h264-aac"), QStringLiteral("mkv"),
        {"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=25", "-f", "lavfi", "-i", "sine=duration=3", "-c:v",
         "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const QString mp4 = MediaFixtures::mp4({3, 320, 240, 25, 25});
    ASSERT_FALSE(webm.isEmpty() || mkv.isEmpty() || mp4.isEmpty());
    struct Case {
        QString path;
        QString file;
        QString video;  // what the delivered file holds
        // Set only when the picture was re-encoded. A repacked file and an untouched one both have
        // none, so `converts` is needed to tell those two apart.
        std::optional<EditorConversionOutcome> outcome;
        bool converts;
    };
    const Case cases[] = {
        {"/reencoded.webm", webm, "hevc", EditorConversionOutcome::converted(), true},
        {"/repacked.mkv", mkv, "h264", std::nullopt, true},
        {"/editable.mp4", mp4, "h264", std::nullopt, false},
    };
    // Sized before the loop so that each log stays where it is while its job runs.
    std::vector<EventLog> logs(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        JobRequest request = served(cases[i].path, cases[i].file);
        request.preferences.editorCompatibleVideo = true;
        start(request, logs[i]);
    }
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(logs.begin(), logs.end(), [](const EventLog& log) { return log.finished(); }); }));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path.toStdString());
        const auto completed = logs[i].first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << logs[i].trace().join(' ').toStdString();
        EXPECT_EQ(QFileInfo(completed->filePath).suffix(), QStringLiteral("mp4"));
        EXPECT_EQ(streamsOf(completed->filePath).video, c.video);
        EXPECT_EQ(completed->editorConversion, c.outcome);
        // Compared with the source's own height, so a conversion that changed the size of the
        // picture would be noticed.
        EXPECT_EQ(completed->deliveredHeight, MediaFixtures::probe(c.file)[QStringLiteral("streams")][0]
                                                  .toObject()[QStringLiteral("height")]
                                                  .toInteger());
        const std::vector<std::optional<double>> readings = conversionReadings(logs[i]);
        // Re-encoding and repacking both report progress; a file that is left alone must report
        // none, and has nothing more to check.
        EXPECT_EQ(!readings.empty(), c.converts);
        if (readings.empty()) continue;
        // From 0, rising, and never done before the job says so.
        EXPECT_EQ(readings.front(), 0.0);
        // Each reading is compared with the one before it. Equal neighbours are allowed and a step
        // back is not. The cap of 0.99 keeps the display from showing a finished job while the
        // file is still to be delivered.
        for (size_t r = 1; r < readings.size(); ++r) {
            ASSERT_TRUE(readings[r].has_value());
            EXPECT_GE(*readings[r], *readings[r - 1]);
            EXPECT_LE(*readings[r], 0.99);
        }
    }
    EXPECT_EQ(folders.delivered().size(), 3);
}

// Forty seconds of MPEG-4 Part 2, which editors take only re-encoded.
QString longVideo() {
    // Long enough for a pause to catch its conversion midway and for the conversion to outlast a
    // limit of 0.3 s; both tests below depend on that.
    return MediaFixtures::generate(
        QStringLiteral("mpeg4-long"), QStringLiteral("mkv"),
        {"-f", "lavfi", "-i", "testsrc=duration=40:size=640x360:rate=25", "-c:v", "mpeg4", "-q:v", "8"});
}

TEST_F(RealCuts, AConversionStoppedMidRunLeavesNoPartialOutput) {
    const QString long_ = longVideo();
    ASSERT_FALSE(long_.isEmpty());
    JobRequest request = served(QStringLiteral("/long.mkv"), long_);
    request.preferences.editorCompatibleVideo = true;
    // The folder follows from the request's id, so its path is known before the job starts and can
    // be looked up in the command lines later.
    const QString workspace = folders.workspaceOf(request.id);
    EventLog log;
    start(request, log);
    // Waits for a reading above 0. The first one is 0 and could be reported before the converter
    // has done anything, and then the pause would not interrupt real work. A job that has ended
    // also stops the wait, so the check below can say so.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::optional<double>> readings = conversionReadings(log);
        return log.finished() || (!readings.empty() && readings.back().value_or(0) > 0);
    })) << log.trace().join(' ').toStdString();
    ASSERT_FALSE(log.finished()) << "the conversion ended before it could be stopped";

    bool paused = false;
    runner->pause(request.id, [&] { paused = true; });
    // Counted as soon as pause() returns and before the stop is complete, so an event sent while
    // the converter is shutting down would show up as a difference.
    const size_t eventsAtPause = log.events.size();
    ASSERT_TRUE(waitFor([&] { return paused; }));
    // Once the callback has run, no process may still have the job's folder on its command line.
    // One left over could go on writing there.
    EXPECT_EQ(commandLinesMentioning(workspace), QStringList());
    EXPECT_EQ(log.events.size(), eventsAtPause);
    // Pausing is not an end: the log must show neither success nor failure.
    EXPECT_FALSE(log.ended());
    // The half-made conversion is removed while the finished download stays complete in its
    // folder, so the work already done on fetching it is not lost.
    EXPECT_EQ(QDir(workspace + "/editing").entryList(QDir::Files), QStringList());
    EXPECT_EQ(readFile(workspace + "/download/long.mkv"), readFile(long_));
    EXPECT_TRUE(folders.delivered().isEmpty());
}

TEST_F(RealCuts, AConversionOverItsLimitDeliversTheOriginal) {
    const QString long_ = longVideo();
    ASSERT_FALSE(long_.isEmpty());
    DownloadQueueCoordinator::Options options;
    // Far less than forty seconds of video need to be re-encoded, so the limit is sure to strike
    // during the conversion.
    options.conversionTimeoutSeconds = 0.3;
    runner = std::make_unique<DownloadQueueCoordinator>(
        1, std::make_shared<LiveProcessRunner>(), std::make_shared<LiveArtifactStore>(folders.workspaces()),
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()),
        std::make_shared<LiveMainThreadExecutor>(), options);
    JobRequest request = served(QStringLiteral("/long.mkv"), long_);
    request.preferences.editorCompatibleVideo = true;

    const EventLog log = runToEnd(request);
    const auto completed = log.first<JobEvents::Completed>();
    ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
    // A conversion that fails does not fail the job. It completes with the original, and the
    // outcome carries the codec found and the reason, so the user can be told why the file was not
    // converted.
    EXPECT_EQ(completed->editorConversion,
              EditorConversionOutcome::keptOriginal(QStringLiteral("mpeg4"),
                                                    QStringLiteral("The conversion took too long and was stopped.")));
    // The same bytes under the same name: nothing of the stopped conversion got into the delivered
    // file or beside it.
    EXPECT_EQ(readFile(completed->filePath), readFile(long_));
    EXPECT_EQ(folders.delivered(), QStringList{"long.mkv"});
}

// Three jobs run side by side: a kept file that is not media, a kept file whose range holds no key
// frame, and a download that is not media. Each has to end without damaging or losing what the
// user already had.
TEST_F(RealCuts, BadSourcesEndWithTheUsersFileIntact) {
    // One key frame every four seconds: the range holds none.
    const QString sparse = MediaFixtures::mp4({8, 320, 240, 25, 100});
    ASSERT_FALSE(sparse.isEmpty());
    const QString garbage = folders.root.filePath(QStringLiteral("garbage"));
    // The bytes come from a formula and not from a random source, so each run sees the same ones.
    // They begin with 13, 151 and 38 and repeat after 251.
    QByteArray noise(64 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    ASSERT_TRUE(writeFile(garbage, noise));

    const JobRequest corrupt = rerunOf(garbage, QStringLiteral("corrupt.mp4"), 1, 3);
    // Key frames fall at 0 and 4 s, so the range from 1.2 to 1.8 s lies wholly between two of
    // them.
    const JobRequest keyless = rerunOf(sparse, QStringLiteral("sparse.mp4"), 1.2, 1.8);
    JobRequest unreadable = served(QStringLiteral("/noise.webm"), garbage);
    unreadable.preferences.editorCompatibleVideo = true;
    EventLog a, b, c;
    start(corrupt, a);
    start(keyless, b);
    start(unreadable, c);
    ASSERT_TRUE(waitFor([&] { return a.finished() && b.finished() && c.finished(); }));

    const auto refused = a.first<JobEvents::TrimFailed>();
    ASSERT_TRUE(refused) << a.trace().join(' ').toStdString();
    // The failure names the kept file, which is what a later retry needs in order to cut it again.
    EXPECT_EQ(refused->filePath, *corrupt.existingFilePath);
    EXPECT_TRUE(refused->message.contains(QStringLiteral("Invalid data found when processing input")))
        << refused->message.toStdString();
    // The tool's own reason comes first. The ending then tells the user where the full download is
    // and how to go on from there.
    EXPECT_TRUE(refused->message.endsWith(QStringLiteral(" The full download was kept at ") +
                                          *corrupt.existingFilePath +
                                          QStringLiteral(". Use Retry Trim to try cutting it again without "
                                                         "downloading it again.")));
    EXPECT_EQ(readFile(*corrupt.existingFilePath), noise);

    // Either a cut that still has its picture, or the whole file kept.
    if (const auto cut = b.first<JobEvents::Completed>()) {
        EXPECT_EQ(streamsOf(cut->filePath).video, QStringLiteral("h264"));
    } else {
        // If no cut was made, the job has to report that the trim failed and leave the kept file
        // unchanged byte for byte.
        ASSERT_TRUE(b.first<JobEvents::TrimFailed>()) << b.trace().join(' ').toStdString();
        EXPECT_EQ(readFile(*keyless.existingFilePath), readFile(sparse));
    }

    // Noise is no video, whatever its name says: neither attempt's file is delivered.
    EXPECT_EQ(c.failure(), QStringLiteral("The downloaded file could not be read as audio or video."))
        << c.trace().join(' ').toStdString();
    EXPECT_TRUE(c.phases().contains(QStringLiteral("retryingFallback"))) << "the second attempt ran too";

    // Nothing half-written beside the users' files.
    QStringList names = folders.delivered();
    names.sort();
    // What should be in the folder depends on how the second job ended: a cut replaces sparse.mp4,
    // a failure leaves it there. The noise that was downloaded appears in neither list.
    const QStringList expected = b.first<JobEvents::Completed>() ? QStringList({"corrupt.mp4", "sparse (trimmed).mp4"})
                                                                 : QStringList({"corrupt.mp4", "sparse.mp4"});
    EXPECT_EQ(names, expected);
}
