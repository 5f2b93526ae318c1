// The cut and conversion steps of a job with ffmpeg and ffprobe scripted: a
// rerun that only cuts a kept file, the cut after a download that could not
// fetch a section, the conversion for editing applications, and stops during
// each of them.

#include "DownloadErrorPresenter.h"
#include "DownloadQueueCoordinator.h"
#include "JobPipeline.h"
#include "JobTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Call = ScriptedRunner::Call;
using Reply = ScriptedRunner::Reply;

// ffprobe's JSON for the conversion decision; an empty codec leaves the stream out.
QString probeJson(const QString& video, const QString& audio, std::optional<double> duration = 30,
                  qint64 height = 240) {
    // Stream objects are collected first and joined with commas later, so leaving one out cannot
    // leave a stray comma in the JSON.
    QStringList streams;
    if (!video.isEmpty())
        streams << QStringLiteral(R"({"codec_type":"video","codec_name":"%1","pix_fmt":"yuv420p","height":%2,)"
                                  R"("disposition":{"attached_pic":0}})")
                       .arg(video)
                       .arg(height);
    if (!audio.isEmpty()) streams << QStringLiteral(R"({"codec_type":"audio","codec_name":"%1"})").arg(audio);
    // The duration is a quoted string with three decimals, as ffprobe prints it: 30 becomes
    // "30.000". Without a duration the whole format object is left out, which is how a file of
    // unknown length is played.
    const QString format =
        duration ? QStringLiteral(R"(,"format":{"duration":"%1"})").arg(*duration, 0, 'f', 3) : QString();
    // Both values go in with one arg call, so text inside the streams is not searched for further
    // placeholders. The leading comma of the format part belongs to that part, so an absent format
    // still gives valid JSON.
    return QStringLiteral(R"({"streams":[%1]%2})").arg(streams.join(QLatin1Char(',')), format);
}

// What the look at both ends of a file prints for one holding `json`'s
// streams, each decoding over `seconds` (the JSON's duration when absent); a
// file whose length nothing tells gives a look that tells nothing.
QString endsOf(const QString& json, std::optional<double> seconds) {
    // Text that is not JSON parses to an empty object, which then has no duration and no streams.
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString declared = root[QStringLiteral("format")][QStringLiteral("duration")].toString();
    // A length passed in wins over the declared one, because a cut is answered with its source's
    // JSON but lasts less than that JSON says.
    if (!seconds && !declared.isEmpty()) seconds = declared.toDouble();
    if (!seconds) return {};
    QStringList lines;
    const QJsonArray streams = root[QStringLiteral("streams")].toArray();
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const QJsonObject stream = streams[i].toObject();
        // The fields are key=value pairs split by bars, ffprobe's compact form. An audio stream
        // has no pix_fmt or height in the JSON, so it shows an empty format and a height of 0.
        lines << QStringLiteral(
                     "stream|index=%1|codec_name=%2|codec_type=%3|pix_fmt=%4|height=%5|"
                     "disposition:attached_pic=0")
                     .arg(i)
                     .arg(stream[QStringLiteral("codec_name")].toString(),
                          stream[QStringLiteral("codec_type")].toString(), stream[QStringLiteral("pix_fmt")].toString())
                     .arg(stream[QStringLiteral("height")].toInteger());
        // One packet sits at the start and one ends exactly at the length, each 0.04 s long: for 2
        // s they start at 0 and 1.96, and 1.96 + 0.04 = 2. A file shorter than 0.04 s gets both at
        // 0 instead of a negative time.
        for (const double at : {0.0, std::max(*seconds - 0.04, 0.0)}) {
            lines
                << QStringLiteral("packet|stream_index=%1|pts_time=%2|duration_time=0.040000|flags=K_").arg(i).arg(at);
            // A frame at the same time as each packet shows that the packet also decodes, at the
            // start and at the end.
            lines << QStringLiteral("frame|stream_index=%1|best_effort_timestamp_time=%2|pkt_duration_time=0.040000")
                         .arg(i)
                         .arg(at);
        }
    }
    lines << QStringLiteral("format|start_time=0.000000|duration=%1").arg(*seconds);
    return lines.join(QLatin1Char('\n'));
}

// The stretch a stream-copy cut's arguments ask for of a source that lasts
// `sourceSeconds`, when both ends tell it.
std::optional<double> cutLength(const QStringList& arguments, std::optional<double> sourceSeconds) {
    // The value is the argument right after the option. An option that is absent, or that stands
    // last with nothing after it, counts as not given.
    const auto value = [&](const QString& option) -> std::optional<double> {
        const qsizetype at = arguments.indexOf(option);
        if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
        return arguments[at + 1].toDouble();
    };
    std::optional<double> end = value(QStringLiteral("-to")) ? value(QStringLiteral("-to")) : sourceSeconds;
    // A cut cannot reach past its source: with -ss 1 and -to 20000 on a 30 s file the end becomes
    // 30 and the stretch 29 s. When the source's length is unknown, -to is taken as it stands.
    if (end && sourceSeconds) end = std::min(*end, *sourceSeconds);
    // An end at or before the start has no length: -ss 5 with -to 3 gives -2, so nothing is
    // returned and the caller records nothing. A missing -ss counts as 0.
    if (!end || *end - value(QStringLiteral("-ss")).value_or(0) <= 0) return std::nullopt;
    return *end - value(QStringLiteral("-ss")).value_or(0);
}

// The fixture tells its two kinds of ffmpeg run apart by this option alone, so a cut that also
// asked for progress would be answered as a conversion.
bool isConversion(const Call& call) {
    return call.arguments.contains(QStringLiteral("-progress"));
}
// Looks at the executable and not at the arguments, so a download command that merely mentions
// ffmpeg's path is not counted.
bool isCut(const Call& call) {
    return call.executable.endsWith(QLatin1String("ffmpeg")) && !isConversion(call);
}

// The output path is the last argument of the command. The bytes are written whatever the reply
// says, so a failing reply leaves a half-written file behind for the job to clear away.
Reply writing(const Call& call, const QByteArray& bytes, Reply reply = ScriptedRunner::exited(0)) {
    writeFile(call.arguments.last(), bytes);
    return reply;
}

// Blocks like a long ffmpeg run (after writing a little) until the job is stopped.
Reply untilStopped(const Call& call, std::atomic<bool>& started) {
    // The partial file is written before the flag goes up, so a test that sees the flag knows
    // there is something on disk to clean up.
    writeFile(call.arguments.last(), "partial");
    started = true;
    while (!call.stop.stop_requested()) QThread::usleep(200);
    // The last flag marks a run that was stopped; the replies for a time-out set the flag before
    // it instead. The job has to tell these apart, since a stop is silent and a time-out is
    // reported.
    return {{}, {ProcessRunner::cancelledExitCode, {}, {}, false, true}};
}

// Runs jobs through a real coordinator and a real store on disk, with the tools' processes
// replaced by respond(). Replies are made off the test's thread, while that thread pumps the
// executor to let events arrive. A test shapes a run by setting the resolver, probes, cutter,
// convert or downloadName before starting it.
class CutAndConvert : public ::testing::Test {
protected:
    EventLog run(const JobRequest& request) {
        // The coordinator is built anew for each run and takes the runner and resolver of that
        // moment, so replacing either one between cases takes effect in the next run.
        DownloadQueueCoordinator coordinator(1, runner, std::make_shared<LiveArtifactStore>(folders.workspaces()),
                                             resolver, executor);
        EventLog log;
        coordinator.start(request, folders.downloads(), OutputPathTemplate(), log.handler());
        // Events reach the log while the executor is pumped, so waiting without pumping would not
        // see the job finish. On a time-out the trace so far is printed.
        EXPECT_TRUE(pumpUntil(*executor, [&] { return log.finished(); })) << log.trace().join(' ').toStdString();
        return log;
    }

    // Starts `request`, pauses it once `started` holds, and answers the events
    // that arrived in all.
    EventLog pauseWhen(const JobRequest& request, const std::atomic<bool>& started) {
        DownloadQueueCoordinator coordinator(1, runner, std::make_shared<LiveArtifactStore>(folders.workspaces()),
                                             resolver, executor);
        EventLog log;
        coordinator.start(request, folders.downloads(), OutputPathTemplate(), log.handler());
        // Pausing before this flag is up could stop the job in an earlier step, and the test would
        // then say nothing about the cut or the conversion.
        EXPECT_TRUE(pumpUntil(*executor, [&] { return started.load(); }));
        bool paused = false;
        coordinator.pause(request.id, [&] { paused = true; });
        EXPECT_TRUE(pumpUntil(*executor, [&] { return paused; }));
        // Runs what is still queued after the pause, so an event that came late would show in the
        // log and break the tests that expect silence.
        executor->runPending();
        return log;
    }

    // A kept full download in the download folder and the request that cuts it again.
    JobRequest rerunOf(const QString& name, const QByteArray& bytes = "full download") {
        const QString kept = folders.downloads() + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(kept, bytes));
        JobRequest request = requestFor(QStringLiteral("https://example.com/v"));
        request.existingFilePath = kept;
        // A cut from 1 to 3, so 2 s long, unless the test replaces the ends.
        request.options.trimIn = 1;
        request.options.trimOut = 3;
        // These two stand for what the earlier delivery reported. 720 differs from the 240 the
        // scripted probes give, so a test can see that the height was carried over and not
        // measured again.
        request.usedFallback = true;
        request.deliveredHeight = 720;
        return request;
    }

    // Plays each tool by looking at the command line, and keeps cutLengths up to date so that a
    // later look at a cut or section agrees with what was asked for. Version queries come first,
    // since they may name any of the tools and must not reach the branches that read paths from
    // the arguments.
    Reply respond(const Call& call) {
        if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::exited(0, QStringLiteral("2023.03.04"));
        if (call.executable.endsWith(QLatin1String("ffprobe"))) {
            // The look at both ends of a file. A length recorded for this file name replaces the
            // duration in its JSON; files are matched by name without folder, so the same answer
            // holds in the workspace and in the download folder.
            if (call.arguments.contains(QStringLiteral("compact"))) {
                const QString name = QFileInfo(call.arguments.last()).fileName();
                const QString answer = probes.value(name, defaultProbe);
                if (answer == timesOut) return Reply{{}, {ProcessRunner::timedOutExitCode, {}, {}, true, false}};
                // An empty probe text means a file ffprobe cannot read, which is a failed exit.
                // That differs from endsOf() giving an empty text, where ffprobe succeeds but
                // tells nothing.
                return answer.isEmpty()
                           ? ScriptedRunner::exited(1, {}, QStringLiteral("Invalid data"))
                           : ScriptedRunner::exited(
                                 0, endsOf(answer, cutLengths.contains(name) ? std::optional(cutLengths.value(name))
                                                                             : std::nullopt));
            }
            // The probe for the conversion decision gets the JSON as it stands. Its duration is
            // not shortened for a cut, as the other look's is.
            if (call.arguments.contains(QStringLiteral("json"))) {
                const QString answer = probes.value(QFileInfo(call.arguments.last()).fileName(), defaultProbe);
                if (answer == timesOut) return Reply{{}, {ProcessRunner::timedOutExitCode, {}, {}, true, false}};
                return answer.isEmpty() ? ScriptedRunner::exited(1, {}, QStringLiteral("Invalid data"))
                                        : ScriptedRunner::exited(0, answer);
            }
            // The height query does not consult probes, so a file whose JSON probe times out still
            // gets a height of 240.
            if (call.arguments.contains(QStringLiteral("V:0"))) return ScriptedRunner::exited(0, QStringLiteral("240"));
            return ScriptedRunner::exited(0);  // no subtitle stream
        }
        if (isConversion(call)) return convert(call);
        if (isCut(call)) {
            // The cut lasts what it asks for, of the source's length.
            const QString source =
                QFileInfo(call.arguments.at(call.arguments.indexOf(QStringLiteral("-i")) + 1)).fileName();
            // The source's declared duration caps the cut. A source without one leaves -to as the
            // sole limit.
            const QString declared = QJsonDocument::fromJson(probes.value(source, defaultProbe).toUtf8())
                                         .object()[QStringLiteral("format")][QStringLiteral("duration")]
                                         .toString();
            const std::optional<double> length =
                cutLength(call.arguments, declared.isEmpty() ? std::nullopt : std::optional(declared.toDouble()));
            // Recorded under the output's name before the cutter runs, so the length is there
            // whether or not the scripted cut succeeds. With no length the cut is later answered
            // with its JSON's full duration.
            if (length) cutLengths.insert(QFileInfo(call.arguments.last()).fileName(), *length);
            return cutter(call);
        }
        // Anything that reads as a download command puts a file named downloadName in place,
        // whatever URL was asked for.
        if (const std::optional<DownloadCommand> command = DownloadCommand::of(call.arguments)) {
            command->deliver(downloadName);
            // A section lasts what it asks for.
            const qsizetype section = call.arguments.indexOf(QStringLiteral("--download-sections"));
            if (section >= 0) {
                // The first character is a marker and is dropped, then the ends are split at the
                // dash: "*1-3" gives 1 and 3, so 2 s. An end that is not a number leaves the
                // length unrecorded.
                const QStringList ends = call.arguments.at(section + 1).mid(1).split(QLatin1Char('-'));
                bool known = false;
                const double end = ends.value(1).toDouble(&known);
                if (known) cutLengths.insert(downloadName, end - ends.value(0).toDouble());
            }
            return ScriptedRunner::exited(0);
        }
        // A command line that fits no branch fails, so a changed or additional call surfaces as a
        // failed job instead of passing as a success.
        return ScriptedRunner::exited(2, {}, QStringLiteral("unexpected command line"));
    }

    std::vector<Call> callsWhere(bool (*which)(const Call&)) const {
        std::vector<Call> found;
        for (const Call& call : runner->calls())
            if (which(call)) found.push_back(call);
        return found;
    }
    // Gives the next case a new call list and empty folders. The cutter, convert, probes,
    // resolver, defaultProbe and downloadName keep their values, so a case that depends on one of
    // them has to set it itself.
    void reset() {
        runner = std::make_shared<ScriptedRunner>([this](const Call& call) { return respond(call); });
        QDir(folders.downloads()).removeRecursively();
        QDir(folders.workspaces()).removeRecursively();
        cutLengths.clear();
    }

    // Tasks handed to this executor wait until the test pumps it, which lets a test hold the job
    // at a chosen point.
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    // The lambda looks up the fixture's members when a call comes in, so a cutter or convert set
    // after this runner was made is still used.
    std::shared_ptr<ScriptedRunner> runner =
        std::make_shared<ScriptedRunner>([this](const Call& call) { return respond(call); });
    std::shared_ptr<FixedResolver> resolver = toolsAt(QStringLiteral("/opt/tools"));
    JobFolders folders;
    QString downloadName = QStringLiteral("clip.mp4");
    // ffprobe's JSON by file name; an empty answer fails the probe, `timesOut` never ends.
    QHash<QString, QString> probes;
    // What each cut or section the job asked for lasts, by file name.
    QHash<QString, double> cutLengths;
    // Not JSON and not empty, so it cannot be mistaken for a readable file or for a failed probe.
    // It is compared before either of those is considered.
    const QString timesOut = QStringLiteral("(times out)");
    // H.264 with AAC needs no conversion, so tests that are about the cut alone do not start one.
    // It answers for each file without an entry in probes.
    QString defaultProbe = probeJson(QStringLiteral("h264"), QStringLiteral("aac"));
    std::function<Reply(const Call&)> cutter = [](const Call& call) { return writing(call, "cut"); };
    // The times are in microseconds: 7500000 is 7.5 s, a quarter of a 30 s file, and 30000000 is
    // its end. The line that is not a number checks that unreadable progress is passed over
    // without a reading.
    std::function<Reply(const Call&)> convert = [](const Call& call) {
        Reply reply = writing(call, "converted");
        reply.lines = {QStringLiteral("out_time_us=7500000"), QStringLiteral("progress=continue"),
                       QStringLiteral("out_time_us=not a number"), QStringLiteral("out_time_us=30000000")};
        return reply;
    };
};

}  // namespace

// Also checks that what the earlier delivery reported is carried over, and that the full file goes
// once the cut has been delivered.
TEST_F(CutAndConvert, ARetriedTrimPlacesTheCutBesideTheFullFileUnderAFreeName) {
    struct Case {
        const char* name;
        QString source;
        QStringList existing;
        std::optional<double> trimIn, trimOut;
        QStringList seek;  // the cut's range options
        QString delivered;
    };
    // The rows cover an open start, a taken name and an open end. In the last one the source
    // already says "(trimmed)", so the new name gets a number and not a second "(trimmed)".
    const Case cases[] = {
        {"first cut, no start", "talk.mp4", {}, std::nullopt, 30, {"-to", "30.000"}, "talk (trimmed).mp4"},
        {"a cut already there",
         "talk.mp4",
         {"talk (trimmed).mp4"},
         1,
         3,
         {"-ss", "1.000", "-to", "3.000"},
         "talk (trimmed) 2.mp4"},
        {"the source is a cut, no end",
         "talk (trimmed).mp4",
         {},
         30,
         std::nullopt,
         {"-ss", "30.000"},
         "talk (trimmed) 2.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        JobRequest request = rerunOf(c.source);
        request.options.trimIn = c.trimIn;
        request.options.trimOut = c.trimOut;
        for (const QString& name : c.existing) ASSERT_TRUE(writeFile(folders.downloads() + "/" + name, "theirs"));

        const EventLog log = run(request);
        // No downloading phase may appear: the rerun works from the kept file.
        EXPECT_EQ(log.trace(), QStringList({"trimming", "completed", "finished"}));
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed);
        EXPECT_EQ(completed->filePath, folders.downloads() + "/" + c.delivered);
        EXPECT_TRUE(completed->usedFallback);
        EXPECT_EQ(completed->deliveredHeight, 720);
        EXPECT_FALSE(completed->sponsorBlockSkipped);
        EXPECT_FALSE(completed->subtitlesMissing);
        EXPECT_EQ(completed->editorConversion, std::nullopt);
        EXPECT_EQ(readFile(completed->filePath), QByteArray("cut"));
        EXPECT_FALSE(QFileInfo::exists(*request.existingFilePath));
        // A file that already had the wanted name keeps its content, so the free name was chosen
        // and nothing was overwritten.
        for (const QString& name : c.existing) EXPECT_EQ(readFile(folders.downloads() + "/" + name), "theirs");
        EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(request.id)));

        // Nothing is downloaded, and ffmpeg writes only inside the job's own folder.
        // and a probe of the source and one of the cut
        EXPECT_EQ(runner->workCalls().size(), callsWhere(isCut).size() + 2);
        // Has to stop the test here on a mismatch, because front() on an empty vector below is
        // undefined.
        ASSERT_EQ(callsWhere(isCut).size(), 1u);
        const QStringList cut = callsWhere(isCut).front().arguments;
        // The range stands right after the first argument and so before -i, where ffmpeg applies
        // it to the input and seeks instead of reading up to the start.
        EXPECT_EQ(cut.mid(1, c.seek.size()), c.seek);
        EXPECT_EQ(callsWhere(isCut).front().timeoutSeconds, 600);
        EXPECT_EQ(cut.at(cut.indexOf(QStringLiteral("-i")) + 1), *request.existingFilePath);
        EXPECT_TRUE(cut.last().startsWith(folders.workspaceOf(request.id) + "/")) << cut.last().toStdString();
    }
}

// Each way of failing ends in trimFailed, not in a failed job: the full file stays where it was,
// and the message carries the reason and that file's path.
TEST_F(CutAndConvert, AFailedRetriedTrimKeepsTheFullFileAndSaysWhy) {
    const QString invalid = QStringLiteral("talk.mp4: Invalid data found when processing input");
    struct Case {
        const char* name;
        std::function<Reply(const Call&)> cutter;
        QString cutProbe;  // empty: the cut is a normal video
        bool withFFmpeg;
        QString reason;
    };
    // An empty file with exit 0 counts as a failed trim without words, the same as exit 1 with no
    // output. A cut with sound but no picture has its own message, because ffmpeg reported
    // success.
    const Case cases[] = {
        {"ffmpeg refuses the file",
         [&](const Call& call) { return writing(call, "half", ScriptedRunner::exited(1, {}, invalid)); },
         {},
         true,
         FFmpegService::FFmpegError::trimFailed(invalid).description()},
        {"ffmpeg exits 1 and says nothing",
         [](const Call&) { return ScriptedRunner::exited(1); },
         {},
         true,
         FFmpegService::FFmpegError::trimFailed({}).description()},
        {"an empty cut",
         [](const Call& call) { return writing(call, ""); },
         {},
         true,
         FFmpegService::FFmpegError::trimFailed({}).description()},
        {"the cut lost the picture", [](const Call& call) { return writing(call, "sound only"); },
         probeJson({}, QStringLiteral("aac")), true, JobPipeline::cutWithoutVideoMessage()},
        {"no ffmpeg",
         [](const Call& call) { return writing(call, "cut"); },
         {},
         false,
         SidecarResolutionFailure::notFound(QStringLiteral("ffmpeg")).description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        cutter = c.cutter;
        probes.clear();
        // The entry is for the cut's name alone, so the source is still answered as a normal video
        // and the picture is lost in the cut.
        if (!c.cutProbe.isEmpty()) probes.insert(QStringLiteral("talk (trimmed).mp4"), c.cutProbe);
        resolver = toolsAt(QStringLiteral("/opt/tools"), c.withFFmpeg);
        const JobRequest request = rerunOf(QStringLiteral("talk.mp4"));

        const EventLog log = run(request);
        EXPECT_EQ(log.trace(), QStringList({"trimming", "trimFailed", "finished"}));
        const auto failed = log.first<JobEvents::TrimFailed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->filePath, *request.existingFilePath);
        EXPECT_TRUE(failed->usedFallback);
        EXPECT_EQ(failed->message, DownloadErrorPresenter::trimFailureMessage(c.reason, *request.existingFilePath));
        EXPECT_EQ(readFile(*request.existingFilePath), QByteArray("full download"));
        // Half-written output, as in the first row, must not show up beside the full file.
        EXPECT_EQ(folders.delivered(), QStringList{"talk.mp4"});
        EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(request.id)));
    }
    resolver = toolsAt(QStringLiteral("/opt/tools"));
}

// The extension follows the outcome: a converted cut becomes mp4, while a failed conversion
// delivers the cut in its source's container with a note on why.
TEST_F(CutAndConvert, ARetriedTrimMadeEditableIsDeliveredAsTheConversionDecides) {
    struct Case {
        const char* name;
        QString source;
        QString probe;
        std::function<Reply(const Call&)> convert;
        QString delivered;
        std::optional<EditorConversionOutcome> outcome;
    };
    const auto failing = [](const Call& call) { return writing(call, "half", ScriptedRunner::exited(1)); };
    // The table copies the fixture's default convert here, before the loop overwrites that member,
    // so the first and third rows keep the successful one.
    const Case cases[] = {
        {"re-encoded", "talk.webm", probeJson("vp9", "opus"), convert, "talk (trimmed).mp4",
         EditorConversionOutcome::converted()},
        {"conversion failed", "talk.webm", probeJson("vp9", "opus"), failing, "talk (trimmed).webm",
         EditorConversionOutcome::keptOriginal(QStringLiteral("vp9"), QStringLiteral("ffmpeg exited with status 1."))},
        {"already editable", "talk.mp4", probeJson("h264", "aac"), convert, "talk (trimmed).mp4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        convert = c.convert;
        // One answer serves the source, the cut and the converted file alike, since none of them
        // has an entry in probes.
        defaultProbe = c.probe;
        JobRequest request = rerunOf(c.source);
        request.preferences.editorCompatibleVideo = true;

        const EventLog log = run(request);
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
        EXPECT_EQ(completed->filePath, folders.downloads() + "/" + c.delivered);
        EXPECT_EQ(completed->editorConversion, c.outcome);
        EXPECT_EQ(completed->deliveredHeight, 720);  // the earlier delivery's, not the probe's
        EXPECT_EQ(folders.delivered(), QStringList{c.delivered});
        // The phase is announced exactly when a conversion ran, so an already editable cut must
        // not flash it.
        EXPECT_EQ(log.phases().contains(QStringLiteral("converting")), !callsWhere(isConversion).empty());
        EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(request.id)));
    }
}

TEST_F(CutAndConvert, TheJobCutsOnlyWhenTheEngineCouldNotFetchASection) {
    struct Case {
        const char* name;
        QString download;
        std::optional<double> trimIn, trimOut;
        bool jobCuts;
    };
    // A usable range is left to the download. With the end at 20000 the job cuts instead, and on
    // the 30 s default file that cut runs from 1 to 30, so 29 s. With 5 to 3 no length is
    // recorded. The last row checks that "(trimmed)" is not added twice.
    const Case cases[] = {
        {"a section", "clip.mp4", 1, 3, false},
        {"end before start", "clip.mp4", 5, 3, true},
        {"end beyond the limit", "clip.mp4", 1, 20000, true},
        {"a title that already says trimmed", "clip (trimmed).mp4", 5, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        downloadName = c.download;
        JobRequest request = requestFor(QStringLiteral("https://example.com/v"));
        request.options.trimIn = c.trimIn;
        request.options.trimOut = c.trimOut;

        const EventLog log = run(request);
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
        EXPECT_EQ(completed->filePath, folders.downloads() + "/clip (trimmed).mp4");
        EXPECT_EQ(log.phases().contains(QStringLiteral("trimming")), c.jobCuts);
        EXPECT_EQ(callsWhere(isCut).size(), c.jobCuts ? 1u : 0u);
        // The bytes show who made the file: the scripted cutter writes "cut", while an untouched
        // download is 2048 times the letter v.
        EXPECT_EQ(readFile(completed->filePath), c.jobCuts ? QByteArray("cut") : QByteArray(2048, 'v'));
        EXPECT_EQ(folders.delivered().size(), 1);
    }
}

// The file just downloaded is worth keeping, so a failed cut delivers it whole. When even that is
// impossible, the job fails but leaves the download in its workspace.
TEST_F(CutAndConvert, AFailedCutAfterTheDownloadDeliversTheWholeDownload) {
    const QString said = QStringLiteral("-to value smaller than -ss; aborting.");
    cutter = [&](const Call&) { return ScriptedRunner::exited(1, {}, said); };
    const QString reason = FFmpegService::FFmpegError::trimFailed(said).description();
    JobRequest request = requestFor(QStringLiteral("https://example.com/v"));
    request.options.trimIn = 5;
    request.options.trimOut = 3;
    request.preferences.editorCompatibleVideo = true;

    // The first attempt fails, so the file comes from the second.
    bool firstAttempt = true;
    // The flag is read and cleared only for a download command, because && stops before the
    // exchange for other calls. So version queries cannot use up the one failure, and the second
    // download goes to respond().
    runner = std::make_shared<ScriptedRunner>([&](const Call& call) {
        if (DownloadCommand::of(call.arguments) && std::exchange(firstAttempt, false))
            return ScriptedRunner::exited(1, {}, QStringLiteral("ERROR: connection reset"));
        return respond(call);
    });
    EventLog log = run(request);
    const auto kept = log.first<JobEvents::TrimFailed>();
    ASSERT_TRUE(kept) << log.trace().join(' ').toStdString();
    // Only the last three events are compared, since the two download attempts put their own
    // events before them.
    EXPECT_EQ(log.trace().mid(log.trace().size() - 3), QStringList({"trimming", "trimFailed", "finished"}));
    EXPECT_EQ(kept->filePath, folders.downloads() + "/clip.mp4");
    EXPECT_TRUE(kept->usedFallback);
    EXPECT_EQ(kept->message, DownloadErrorPresenter::trimFailureMessage(reason, kept->filePath));
    EXPECT_EQ(readFile(kept->filePath), QByteArray(2048, 'v'));
    // Conversion was asked for, but a download whose cut failed is delivered as it came.
    EXPECT_TRUE(callsWhere(isConversion).empty());
    // The media file has left the workspace and just this record stays, unlike a rerun's failed
    // trim, after which the folder is gone.
    EXPECT_EQ(folders.leftIn(request.id), QStringList{"delivered.json"});

    // Nowhere to put it either: the job fails and the download stays in the workspace.
    reset();
    // reset() removed the folder, so a plain file can take its path and delivery cannot create the
    // folder again. The failing cutter is still set, and the runner that failed the first attempt
    // has been replaced.
    ASSERT_TRUE(writeFile(folders.downloads(), "a file where the folder should be"));
    log = run(request);
    EXPECT_EQ(log.failure(), QStringLiteral("Trimming failed: ") + reason);
    EXPECT_TRUE(log.first<JobEvents::Failed>()->keepsDownload) << "whatever the reason's words, it stays";
    EXPECT_TRUE(QFileInfo(folders.workspaceOf(request.id) + "/download/clip.mp4").isFile());
}

// Whatever happens to the conversion, the job completes with a playable name: the mp4 when it
// worked or was not needed, otherwise the download with an outcome naming the codec or container
// and the reason.
TEST_F(CutAndConvert, TheConversionStepDecidesReportsAndNeverFailsTheJob) {
    // Builds a convert that writes some output before giving its reply, so each failing row also
    // checks that the half-written file is removed.
    const auto failing = [](Reply reply) { return [reply](const Call& call) { return writing(call, "half", reply); }; };
    const auto timedOut = Reply{{}, {ProcessRunner::timedOutExitCode, {}, {}, true, false}};
    const std::optional<QString> vp9 = QStringLiteral("vp9");
    struct Case {
        const char* name;
        QString download;
        QString probe;  // empty: ffprobe fails
        std::function<Reply(const Call&)> convert;
        bool withFFprobe = true;
        QString delivered;
        std::optional<EditorConversionOutcome> outcome;
        std::optional<double> timeout;  // the conversion's limit; absent: no conversion ran
        std::optional<qint64> height = 240;
    };
    using Outcome = EditorConversionOutcome;
    // The limits pin how the timeout follows the length: 900 s for 30 s, 9600 s for 600 s, and
    // 43200 s, or 12 hours, when the length is unknown. Without ffprobe just the container is
    // known, so a webm is reported as kept while an mp4 passes without remark. The 360 row shows
    // that the height comes from the probe's JSON.
    const Case cases[] = {
        {"re-encoded", "clip.webm", probeJson("vp9", "opus", 30), convert, true, "clip.mp4", Outcome::converted(), 900},
        {"only the container", "clip.mkv", probeJson("h264", "aac", 600), convert, true, "clip.mp4", std::nullopt,
         9600},
        {"only the sound, failing silently", "clip.mp4", probeJson("h264", "opus", std::nullopt),
         failing(ScriptedRunner::exited(1)), true, "clip.mp4",
         Outcome::keptOriginal(QStringLiteral("opus"), QStringLiteral("ffmpeg exited with status 1.")), 43200},
        {"with ffmpeg's words", "clip.webm", probeJson("vp9", "opus"),
         failing(ScriptedRunner::exited(1, {}, QStringLiteral("\n  Unknown encoder 'libx265'\n"))), true, "clip.webm",
         Outcome::keptOriginal(vp9, QStringLiteral("Unknown encoder 'libx265'")), 900},
        {"timed out", "clip.webm", probeJson("vp9", "opus"), failing(timedOut), true, "clip.webm",
         Outcome::keptOriginal(vp9, QStringLiteral("The conversion took too long and was stopped.")), 900},
        {"no picture in the result", "clip.webm", probeJson("vp9", "opus"),
         [&](const Call& call) {
             // Entered while the conversion runs, because the loop clears probes before each row.
             // The result then reads as sound without picture, though ffmpeg exits with 0.
             probes.insert(QStringLiteral("clip.mp4"), probeJson({}, QStringLiteral("aac")));
             return writing(call, "sound only");
         },
         true, "clip.webm", Outcome::keptOriginal(vp9, QStringLiteral("The converted file has no video stream.")), 900},
        {"already editable", "clip.mp4", probeJson("h264", "aac", 30, 360), convert, true, "clip.mp4", std::nullopt,
         std::nullopt, 360},
        {"not read in time", "clip.webm", timesOut, convert, true, "clip.webm",
         Outcome::keptOriginal(QStringLiteral("webm"),
                               QStringLiteral("The downloaded file could not be read to check its format.")),
         std::nullopt},
        {"no ffprobe, webm", "clip.webm", probeJson("vp9", "opus"), convert, false, "clip.webm",
         Outcome::keptOriginal(QStringLiteral("webm"), QStringLiteral("The conversion helpers are not installed.")),
         std::nullopt, std::nullopt},
        {"no ffprobe, mp4", "clip.mp4", probeJson("vp9", "opus"), convert, false, "clip.mp4", std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        downloadName = c.download;
        probes.clear();
        probes.insert(c.download, c.probe);
        convert = c.convert;
        const QString tools = QStringLiteral("/opt/tools/");
        resolver = std::make_shared<FixedResolver>(
            FixedResolver::at(tools + "yt-dlp", QStringLiteral("yt-dlp")),
            FixedResolver::at(tools + "ffmpeg", QStringLiteral("ffmpeg")),
            c.withFFprobe ? SidecarResolution(FixedResolver::at(tools + "ffprobe", QStringLiteral("ffprobe")))
                          : FixedResolver::missing(QStringLiteral("ffprobe")));
        JobRequest request = requestFor(QStringLiteral("https://example.com/v"));
        request.preferences.editorCompatibleVideo = true;

        const EventLog log = run(request);
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
        EXPECT_EQ(completed->filePath, folders.downloads() + "/" + c.delivered);
        EXPECT_EQ(completed->editorConversion, c.outcome);
        EXPECT_EQ(completed->deliveredHeight, c.height);
        EXPECT_EQ(folders.delivered(), QStringList{c.delivered});  // nothing half-written beside it
        const std::vector<Call> conversions = callsWhere(isConversion);
        // Checked with ASSERT so that front() below is reached only with a conversion in the list.
        ASSERT_EQ(conversions.size(), c.timeout ? 1u : 0u);
        if (!c.timeout) {
            EXPECT_FALSE(log.phases().contains(QStringLiteral("converting")));
            continue;
        }
        EXPECT_EQ(conversions.front().timeoutSeconds, *c.timeout);
        // A figure only when the length is known; readings rise and stop short of done.
        std::vector<std::optional<double>> readings;
        for (const DownloadStatus& status : log.statuses())
            if (status.kind == DownloadStatus::Kind::converting) readings.push_back(status.progress);
        ASSERT_FALSE(readings.empty());
        // Without a length there is nothing to divide by, so the phase is reported once with no
        // figure, and the progress lines add no further readings.
        if (c.timeout == FFmpegService::conversionTimeoutUnknownSeconds) {
            EXPECT_EQ(readings, std::vector<std::optional<double>>{std::nullopt});
            continue;
        }
        EXPECT_EQ(readings.front(), 0.0);
        for (size_t i = 1; i < readings.size(); ++i) {
            // Must hold before the value is read on the next line, since an empty optional may not
            // be dereferenced.
            ASSERT_TRUE(readings[i].has_value());
            EXPECT_GT(*readings[i], *readings[i - 1]);
            EXPECT_LE(*readings[i], 0.99);
        }
        // Traced for 30 s: the start gives 0, 7.5 / 30 gives 0.25, the unreadable line gives
        // nothing, and 30 / 30 would be 1 but is held at 0.99 until the job is really done.
        if (c.outcome == Outcome::converted()) {
            EXPECT_EQ(readings, (std::vector<std::optional<double>>{0.0, 0.25, 0.99}));
        }
    }
}

// A stopped step must not look like a failed one: no trimFailed and no kept-original outcome. What
// differs is the workspace, which goes for a rerun but stays for a download that can be resumed.
TEST_F(CutAndConvert, AStopDuringTheCutOrTheConversionIsSilentAndKeepsTheFile) {
    std::atomic<bool> started{false};
    cutter = [&](const Call& call) { return untilStopped(call, started); };
    const JobRequest rerun = rerunOf(QStringLiteral("talk.mp4"));
    EventLog log = pauseWhen(rerun, started);
    // The trace ends with the phase itself, so neither a failure nor an end was reported after the
    // pause.
    EXPECT_EQ(log.trace(), QStringList{"trimming"});
    EXPECT_EQ(readFile(*rerun.existingFilePath), QByteArray("full download"));
    EXPECT_EQ(folders.delivered(), QStringList{"talk.mp4"});
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(rerun.id)));

    reset();
    // Still true from the first half; left so, pauseWhen() would pause at once, before the
    // conversion had begun.
    started = false;
    downloadName = QStringLiteral("clip.webm");
    // VP9 with Opus makes a conversion necessary; with the default probe the job would complete
    // without entering the step.
    defaultProbe = probeJson(QStringLiteral("vp9"), QStringLiteral("opus"));
    convert = [&](const Call& call) { return untilStopped(call, started); };
    JobRequest request = requestFor(QStringLiteral("https://example.com/v"));
    request.preferences.editorCompatibleVideo = true;
    log = pauseWhen(request, started);
    EXPECT_FALSE(log.ended());
    EXPECT_EQ(log.trace().last(), QStringLiteral("converting"));
    const QString workspace = folders.workspaceOf(request.id);
    EXPECT_TRUE(QFileInfo(workspace + "/download/clip.webm").isFile());  // kept for the resumed job
    // The partial output is removed, so a resumed job cannot take it for a finished conversion.
    EXPECT_FALSE(QFileInfo::exists(workspace + "/editing/clip.mp4"));
    EXPECT_TRUE(folders.delivered().isEmpty());
}

// A quit stops the job while the cut's completion still waits for the GUI
// thread, so the item may yet point at the full download: that file stays.
TEST_F(CutAndConvert, AQuitDuringTheHandOverOfARetriedTrimKeepsTheFullFile) {
    // The first flag tells the test that the cut has begun, and the second holds the cut back
    // until the test has emptied the queue.
    std::atomic<bool> cutting{false};
    std::atomic<bool> letCut{false};
    cutter = [&](const Call& call) {
        cutting = true;
        while (!letCut) QThread::usleep(200);
        return writing(call, "cut");
    };
    const JobRequest request = rerunOf(QStringLiteral("talk.mp4"));
    // Built by hand because run() pumps until the job has finished, which would run past the
    // hand-over this test has to stop at.
    DownloadQueueCoordinator coordinator(1, runner, std::make_shared<LiveArtifactStore>(folders.workspaces()), resolver,
                                         executor);
    EventLog log;
    coordinator.start(request, folders.downloads(), OutputPathTemplate(), log.handler());
    ASSERT_TRUE(pumpUntil(*executor, [&] { return cutting.load(); }));
    // With nothing left in the queue, the next task to appear has to come from the end of the cut,
    // which is still held back.
    ASSERT_EQ(executor->pendingCount(), 0);

    // The next task the job hands over is its completion; it waits there.
    letCut = true;
    // Waits for the task without running it; pumping here would handle the completion before the
    // quit and miss the case.
    ASSERT_TRUE(waitForPending(*executor));
    bool stopped = false;
    coordinator.cancelAll([&] { stopped = true; });
    // Pumping for the stop also runs the waiting completion, which is why "completed" is in the
    // trace below although "finished" is not.
    ASSERT_TRUE(pumpUntil(*executor, [&] { return stopped; }));
    executor->runPending();

    EXPECT_EQ(log.trace(), QStringList({"trimming", "completed"}));
    // In a run that finishes, the full file is gone after a good cut. Here both files remain, so
    // whichever of the two the item points at after a restart still exists.
    EXPECT_EQ(readFile(*request.existingFilePath), QByteArray("full download"));
    EXPECT_EQ(readFile(folders.downloads() + "/talk (trimmed).mp4"), QByteArray("cut"));
}
