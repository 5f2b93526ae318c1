/*
 * Takes one job from its request to a file in the user's folder: find the tools, prepare a
 * workspace, read missing details, run the engine at most twice, then cut, convert and move the
 * result. execute drives these steps in order, and a request whose full file is already on disk
 * skips the engine and goes straight to the cut. Most steps send their own outcome through the
 * channel, so a caller that gets false or an empty optional from them just returns. Progress
 * callbacks run on the runner's threads and only post events. The user's folder is touched only at
 * the end, by a move out of the workspace.
 */
#include "JobPipeline.h"

#include "AppLog.h"
#include "ArtifactStoring.h"
#include "BinaryResolving.h"
#include "CrashPoints.h"
#include "DeliveredMedia.h"
#include "DeliveryNaming.h"
#include "DeliveryRecord.h"
#include "DownloadErrorPresenter.h"
#include "FFmpegService.h"
#include "Json.h"
#include "Numeric.h"
#include "ProgressGate.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Caps the engine text shown in failure messages. The same shortened text decides whether a second
// attempt is worth making, so a smaller value can also hide the words that decision depends on.
constexpr qsizetype kFailureTailLength = 500;

// Notes `record` with each name the move tries, before the file takes it: once
// in the download folder, the file is the user's even if the application dies
// before the queue hears of it.
JobWorkspace::DeliveryNote noting(DeliveryRecord record, const JobWorkspace& workspace) {
    // The lambda owns copies of the record and the workspace, and is mutable because each name
    // tried overwrites filePath and file in the same record. A failed write is returned to the
    // move as its error text.
    return [record = std::move(record), workspace](const QString& finalPath, const FileIdentity& file) mutable {
        record.filePath = finalPath;
        record.file = file;
        std::optional<QString> error = record.write(workspace);
        if (!error) CrashPoints::reach("delivery noted");
        return error;
    };
}

// The seconds a file lasts, as the library keeps them.
std::optional<double> lengthOf(const std::optional<EditorCompatibility::Probe>& probe) {
    if (!probe || !probe->duration) return std::nullopt;
    return Numeric::mediaDuration(*probe->duration);
}

}  // namespace

// metadata_ is copied from request_ and not from the parameter, which has been moved from by then.
// Members are initialised in the order they are declared, so request_ must stay declared before
// metadata_.
JobPipeline::JobPipeline(JobRequest request, QString downloadDirectory, OutputPathTemplate outputTemplate,
                         JobServices services, JobChannel& channel, std::stop_token stop)
    : request_(std::move(request)),
      downloadDirectory_(std::move(downloadDirectory)),
      outputTemplate_(std::move(outputTemplate)),
      services_(services),
      channel_(channel),
      stop_(std::move(stop)),
      metadata_(request_.metadata) {}

QString JobPipeline::invalidLinkMessage() {
    return QStringLiteral("Invalid or unsupported video URL. Only http(s) URLs are supported.");
}

QString JobPipeline::unverifiedOutputMessage() {
    return QStringLiteral("Download completed but the output file could not be verified in the job workspace.");
}

QString JobPipeline::jobName() const {
    return Json::uuidText(request_.id);
}

// Lets the engine's own words decide whether a failure counts against it. Use it only for text the
// engine printed; messages the job makes itself should name their kind directly.
JobPipeline::Failure JobPipeline::judged(const QString& engineOutput) {
    return DownloadErrorPresenter::countsAgainstEngine(engineOutput) ? Failure::ofEngine : Failure::notOfEngine;
}

// The three kinds become two flags: ofDelivery sets the first, ofEngine the second and notOfEngine
// neither, so at most one is true. This only sends the event; the caller still has to return.
void JobPipeline::fail(const QString& message, Failure failure) {
    channel_.send(
        JobEvents::Failed{request_.id, message, failure == Failure::ofDelivery, failure == Failure::ofEngine});
}

void JobPipeline::sendStatus(const DownloadStatus& status) {
    channel_.send(JobEvents::StatusChanged{request_.id, status});
}

void JobPipeline::execute() {
    if (!check()) return;
    // The engine later gets the request's link exactly as stored, after "--".
    if (!YtDlpService::isSupportedLink(request_.url)) {
        fail(invalidLinkMessage(), Failure::notOfEngine);
        return;
    }
    // Decided before any tool is looked up, so a rerun works without yt-dlp. performTrim finds
    // ffmpeg and prepares the workspace itself. The fallback flag and the height come from the
    // request, as they describe the earlier download and no new one is made.
    if (isTrimOnlyRerun()) {
        performTrim(*request_.existingFilePath, request_.usedFallback, request_.deliveredHeight,
                    request_.preferences.editorCompatibleVideo && !request_.options.isAudioOnly());
        return;
    }

    Tools tools;
    const SidecarResolution ytDlp = services_.binaryResolver.ytDlpPath();
    // A resolution can be ok, failed or neither. Only a failed one has an error to read, so the
    // third case ends the job without a message.
    if (!ytDlp.isOk()) {
        if (!check() || !ytDlp.isFailure()) return;
        const QString description = ytDlp.error().description();
        qCWarning(AppLog::engine()).noquote() << QStringLiteral("Refusing to run yt-dlp: %1").arg(description);
        fail(description);
        return;
    }
    tools.ytDlp = ytDlp.value().path;
    if (!check()) return;

    // Before anything else runs: preparing drops what an earlier run of the
    // item left in the workspace to speak for it (its printed path, its record
    // of a delivery), which a stop during the details read must not leave.
    const JobWorkspace workspace = services_.artifactStore.makeWorkspace(request_.id);
    if (const std::optional<WorkspaceError> error = workspace.prepare()) {
        fail(QStringLiteral("Failed to prepare isolated download workspace: ") + error->message, Failure::notOfEngine);
        return;
    }

    // Skipped when the request brought its details along. Otherwise they must be in place before
    // the download: the source length shapes the command line and the check of the output, and the
    // uploader goes into the file name. Details that cannot be read end the job before any
    // attempt.
    if (!metadata_) {
        sendStatus(DownloadStatus::fetchingMetadata());
        const Result<VideoMetadata, YtDlpService::YtDlpError> details =
            YtDlpService::fetchMetadata(request_.url, tools.ytDlp, request_.options.browserCookies, services_.runner,
                                        services_.binaryResolver, stop_);
        if (!check() || details.isCancelled()) return;
        if (details.isFailure()) {
            fail(details.error().errorDescription(),
                 details.error().countsAgainstEngine() ? Failure::ofEngine : Failure::notOfEngine);
            return;
        }
        metadata_ = details.value();
        channel_.send(JobEvents::MetadataUpdated{request_.id, *metadata_});
        if (!check()) return;
    }

    const SidecarResolution ffmpeg = services_.binaryResolver.ffmpegPath();
    if (ffmpeg.isOk()) {
        // ffprobe is looked up only once ffmpeg has been found. Later steps take an empty ffprobe
        // to mean that files cannot be checked, and carry on without the check.
        tools.ffmpeg = ffmpeg.value().path;
        tools.ffprobe = FFmpegService::ffprobePath(tools.ffmpeg, services_.binaryResolver);
    } else if (ffmpeg.isFailure()) {
        const QString description = ffmpeg.error().description();
        qCWarning(AppLog::engine()).noquote() << QStringLiteral("ffmpeg unavailable: %1").arg(description);
        // Only a trim cannot do without it; the engine downloads without it.
        if (request_.hasTrim()) {
            if (check()) fail(description);
            return;
        }
    }

    const Result<QStringList, YtDlpService::YtDlpError> runtimes =
        YtDlpService::javaScriptRuntimeArguments(tools.ytDlp, services_.runner, stop_);
    if (runtimes.isCancelled()) return;
    // A failed lookup does not end the job; the download then runs without these arguments. Only a
    // cancelled one returns.
    if (runtimes.isOk()) tools.jsRuntimeArguments = runtimes.value();

    sendStatus(DownloadStatus::downloading(request_.initialProgress.value_or(0)));
    // Both are filled only when download returns true. On false the failure has been sent already
    // or the job was stopped, so nothing more is reported here.
    bool usedFallback = false;
    Media output;
    if (!download(tools, workspace, usedFallback, output)) return;
    deliver(tools, workspace, usedFallback, output);
}

// lstat does not follow links, so a symbolic link counts as no file, just like a missing path, a
// folder or an empty file. In those cases the job downloads again in full instead of cutting.
bool JobPipeline::isTrimOnlyRerun() const {
    if (!request_.existingFilePath || !request_.hasTrim()) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(*request_.existingFilePath).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size >= 1;
}

// Runs the engine once and blocks until it ends. Both attempts share one output template and one
// print file, so whatever the first leaves behind is what the second finds.
ProcessRunner::Result JobPipeline::attempt(const Tools& tools, const JobWorkspace& workspace, bool fallback) {
    YtDlpCommandLines::AttemptOptions line;
    line.url = request_.url;
    line.options = request_.options;
    line.outputTemplate = workspace.outputTemplate();
    line.printFile = workspace.printFilePath();
    line.ffmpegPath = tools.ffmpeg;
    line.ffprobePath = tools.ffprobe;
    line.preferences = request_.preferences;
    line.sourceLength = sourceLength();
    line.jsRuntimeArguments = tools.jsRuntimeArguments;
    const Result<QStringList, YtDlpService::YtDlpError> arguments =
        fallback ? YtDlpCommandLines::fallbackArgs(line) : YtDlpCommandLines::primaryArgs(line);
    if (!arguments.isOk()) {
        // The link passed the same check before, so this is not expected.
        ProcessRunner::Result refused;
        // A refused command line is given the shape of a failed launch, so download needs no
        // separate path for it: the reason sits in standardError, where the failure text is taken
        // from.
        refused.exitCode = ProcessRunner::launchFailedExitCode;
        refused.standardError = invalidLinkMessage();
        return refused;
    }

    const std::optional<double> section = YtDlpCommandLines::sectionDuration(
        request_.options.trimIn, request_.options.trimOut, metadata_ ? metadata_->duration : std::nullopt);
    const qint64 streams = request_.options.isAudioOnly() ? 1 : 2;
    // A new gate for each attempt, told to expect one stream for audio only and two for a picture
    // with its sound. onLine holds it by reference and it lives in this call, so onLine must not
    // be used once run has returned.
    ProgressGate gate(streams, section);
    // Local names let the callback capture just the id and the channel instead of this, so a
    // reader thread touches no other member of the job.
    const QUuid id = request_.id;
    JobChannel& channel = channel_;
    // Runs on the runner's reader threads: a substring test, the gate, a post.
    const auto onLine = [&gate, &channel, id, fallback](const QString& line, ProcessRunner::Stream) {
        // yt-dlp prints this tag when the separate picture and sound are joined. The line holds no
        // progress reading, so it is reported as a status and never reaches the gate.
        if (line.contains(QLatin1String("[Merger]"))) {
            channel.post(JobEvents::StatusChanged{id, DownloadStatus::merging()});
            return;
        }
        const std::optional<ProgressDetail> reading = gate.processLine(line);
        if (!reading) return;
        if (!fallback) {
            channel.post(
                JobEvents::StatusChanged{id, DownloadStatus::downloading(reading->progress, reading->totalBytes,
                                                                         reading->speedBps, reading->etaSeconds)});
            return;
        }
        channel.post(JobEvents::StatusChanged{id, DownloadStatus::secondAttempt(*reading)});
    };
    return services_.runner.run(tools.ytDlp, arguments.value(), services_.attemptTimeoutSeconds,
                                ProcessRunner::OutputLimit::capped(YtDlpCommandLines::downloadOutputLimit), onLine,
                                stop_);
}

// An attempt counts only if the engine exits with 0 and checkOutput finds the file fit. A file
// judged wrong leads to the second attempt, and so does a failure that is neither permanent nor a
// rate limit. The second attempt's result is final.
bool JobPipeline::download(const Tools& tools, const JobWorkspace& workspace, bool& usedFallback, Media& output) {
    qCInfo(AppLog::coordinator()).noquote() << QStringLiteral("Starting primary yt-dlp execution for [%1] quality=%2")
                                                   .arg(jobName(), request_.options.quality.shortName());
    const ProcessRunner::Result primary = attempt(tools, workspace, false);
    if (!check() || primary.cancelled) return false;
    // What the first attempt's file got wrong, when it ended well but its file did not.
    std::optional<QString> wrong;
    if (primary.exitCode == 0) {
        const Checked first = checkOutput(tools, workspace, primary);
        if (first.kind == Checked::Kind::ended) return false;
        if (first.kind == Checked::Kind::fit) {
            usedFallback = false;
            output = first.media;
            return true;
        }
        wrong = first.problem;
    }

    // After an exit code of 0 the engine's output explains nothing, so the problem found in the
    // file takes its place.
    const QString tail =
        wrong ? *wrong : YtDlpService::redactedTail(primary.standardError, primary.standardOutput, kFailureTailLength);
    // Both tests below are meant for the engine's words. They are skipped when tail holds a
    // judgement of the file, so a wrong file gets its second attempt whatever the text says.
    if (!wrong) {
        // A timed-out attempt says nothing about the video itself.
        if (!primary.timedOut && DownloadErrorPresenter::isTerminal(tail, std::nullopt)) {
            qCWarning(AppLog::coordinator()).noquote()
                << QStringLiteral("Permanent failure for [%1]; skipping the second attempt: %2").arg(jobName(), tail);
            fail(QStringLiteral("Download failed. Last error: ") + tail, judged(tail));
            return false;
        }
        // More attempts would only make the limit last longer.
        if (DownloadErrorPresenter::isRateLimited(tail)) {
            // Unlike the test for permanent failures, this one applies to a timed-out attempt too,
            // since its output may still show the limit.
            qCWarning(AppLog::coordinator()).noquote()
                << QStringLiteral("Rate-limited on [%1]; skipping the second attempt: %2").arg(jobName(), tail);
            fail(QStringLiteral("Download failed. Last error: ") + tail, judged(tail));
            return false;
        }
    }

    const QString message = primary.timedOut
                                ? QStringLiteral("First attempt timed out \u2014 trying a different connection")
                                : QStringLiteral("First attempt failed \u2014 trying a different connection");
    sendStatus(DownloadStatus::retryingFallback(message));
    qCWarning(AppLog::coordinator()).noquote()
        << QStringLiteral("Primary failed. Launching fallback yt-dlp execution for [%1]: %2").arg(jobName(), message);
    qCWarning(AppLog::coordinator()).noquote()
        << QStringLiteral("Primary yt-dlp execution failed for [%1]: %2").arg(jobName(), tail);

    // The workspace is not prepared again. After a wrong file checkOutput has already cleared the
    // engine's folder and the printed path; after a failed run, whatever the first attempt wrote
    // is still there.
    const ProcessRunner::Result second = attempt(tools, workspace, true);
    if (!check() || second.cancelled) return false;
    if (second.exitCode == 0) {
        const Checked again = checkOutput(tools, workspace, second);
        if (again.kind == Checked::Kind::ended) return false;
        if (again.kind == Checked::Kind::wrong) {
            // The engine ran well; the file it made from this source did not.
            fail(again.problem, Failure::notOfEngine);
            return false;
        }
        usedFallback = true;
        output = again.media;
        return true;
    }
    if (second.timedOut) {
        fail(
            QStringLiteral("The download timed out on both attempts. The site may be rate-limiting \u2014 try again "
                           "later, or choose a lower quality."));
        return false;
    }
    const QString secondTail =
        YtDlpService::redactedTail(second.standardError, second.standardOutput, kFailureTailLength);
    // judged gets the tail as it is, even when empty, and not the words shown in its place, which
    // are the job's own and say nothing about the engine.
    fail(QStringLiteral("Download failed on both attempts. Last error: ") +
             (secondTail.isEmpty() ? QStringLiteral("no details were reported") : secondTail),
         judged(secondTail));
    return false;
}

// Has three answers. Fit carries the file to deliver, wrong carries the reason after the file has
// been cleared away, and ended, the empty answer, means that a failure was sent or the job was
// stopped. Only wrong leaves room for another attempt.
JobPipeline::Checked JobPipeline::checkOutput(const Tools& tools, const JobWorkspace& workspace,
                                              const ProcessRunner::Result& run) {
    const std::optional<QString> printed = YtDlpService::readPrintedPath(workspace.printFilePath());
    // The path is text read back from a file, so nothing may open it before the workspace has
    // verified it. A missing or refused path ends the job at once, without a second attempt.
    if (!printed || !workspace.verifyArtifact(*printed)) {
        fail(unverifiedOutputMessage());
        return {};
    }
    // Without ffprobe the file is taken as the engine made it.
    if (!tools.ffprobe) return {Checked::Kind::fit, {*printed, std::nullopt, std::nullopt}, {}};
    const FFmpegService::MediaReading reading =
        FFmpegService::readMedia(*printed, *tools.ffprobe, services_.runner, stop_);
    if (!check()) return {};

    // A section lasts the asked stretch, unless sponsor segments were cut out of it.
    const DownloadOptions& options = request_.options;
    const bool section =
        engineSection() && !(options.enableSponsorBlock && options.sponsorBlockAction == SponsorBlockAction::remove);
    // A trim from 30 to 90 s asks for 60 s. Where no length can be asked, the value stays empty:
    // the file is then not judged by its length, and the branch for a longer file below cannot be
    // taken.
    const std::optional<double> length =
        section ? DeliveredMedia::askedLength(options.trimIn, options.trimOut, sourceLength()) : std::nullopt;
    // What ffmpeg set out to write tells what the source has where the details don't.
    const DeliveredMedia::SourceStreams source = DeliveredMedia::withAnnounced(
        DeliveredMedia::ofDetails(metadata_), YtDlpService::parseAnnouncedStreams(run.standardError));
    DeliveredMedia::Expectation expected = DeliveredMedia::expected(options, source, length);
    // The engine cuts a section by stream copy, as the job cuts.
    expected.lead = DeliveredMedia::cutLead(options, options.trimIn);
    const DeliveredMedia::Verdict verdict =
        DeliveredMedia::judge(reading, expected, QStringLiteral("The downloaded file"));
    if (verdict.kind == DeliveredMedia::Verdict::Kind::fit)
        return {Checked::Kind::fit, {*printed, reading.probe, std::nullopt}, {}};
    // A section holding more than the stretch (the whole video, or sound begun
    // at a key frame) holds the stretch too: the job cuts it out.
    if (verdict.kind == DeliveredMedia::Verdict::Kind::longer && length) {
        // A missing or negative start counts as 0. For a trim from 30 to 90 s, asked is 30 and
        // length 60, so the stretch looked for runs from 30 to 90 in the source's time. The answer
        // is in the file's own time, because deliver passes it to the cut as start and end.
        const double asked = std::max(options.trimIn.value_or(0), 0.0);
        const std::optional<DeliveredMedia::Stretch> held =
            DeliveredMedia::stretchWithin(reading, verdict, asked, asked + *length);
        if (held) {
            qCInfo(AppLog::coordinator()).noquote()
                << QStringLiteral("The download of [%1] holds more than was asked; cutting it: %2")
                       .arg(jobName(), verdict.problem);
            // Still fit, so no second attempt is spent on it; the filled stretch is what tells
            // deliver to cut.
            return {Checked::Kind::fit, {*printed, reading.probe, held}, {}};
        }
    }

    qCWarning(AppLog::coordinator()).noquote()
        << QStringLiteral("The download of [%1] is not what was asked: %2").arg(jobName(), verdict.problem);
    // Both must go before the second attempt. It uses the same template, so yt-dlp could take the
    // wrong file for a finished download, and an old printed path could be read as the new one.
    QDir(workspace.engineDirectory()).removeRecursively();
    QFile::remove(workspace.printFilePath());
    return {Checked::Kind::wrong, {}, verdict.problem};
}

std::optional<double> JobPipeline::sourceLength() const {
    return metadata_ ? metadata_->duration : std::nullopt;
}

// Has a value when the engine itself is asked for just the trimmed range. It is worked out from
// the same trim and source length that attempt puts into the command line, so checkOutput and
// deliver agree with what the engine was told.
std::optional<QString> JobPipeline::engineSection() const {
    return YtDlpCommandLines::engineSection(request_.options.trimIn, request_.options.trimOut, sourceLength());
}

// Order matters: the cut comes before the conversion, so only the kept stretch is converted, and
// both come before the move, so the user's folder gets the finished file alone.
void JobPipeline::deliver(const Tools& tools, const JobWorkspace& workspace, bool usedFallback, const Media& download) {
    Media artifact = download;
    // Two cases need a cut: the engine fetched more than the stretch, where the times found in the
    // file apply, or it was never asked for a section, where the user's own times apply to the
    // whole download. A section that came out right is not cut again. An empty result means
    // trimAfterDownload has settled the outcome.
    if (download.holds || (request_.hasTrim() && !engineSection())) {
        const std::optional<Media> trimmed = download.holds
                                                 ? trimAfterDownload(download, tools, workspace, usedFallback,
                                                                     download.holds->start, download.holds->end)
                                                 : trimAfterDownload(download, tools, workspace, usedFallback,
                                                                     request_.options.trimIn, request_.options.trimOut);
        if (!trimmed) return;
        artifact = *trimmed;
    }

    std::optional<EditorConversionOutcome> conversion;
    std::optional<qint64> height;
    if (request_.preferences.editorCompatibleVideo && !request_.options.isAudioOnly()) {
        // Empty only when the job was stopped. A conversion that cannot be made hands back the
        // file it was given, with the reason in outcome, and the delivery goes on.
        const std::optional<Editable> editable = makeEditable(artifact.path, workspace, tools.ffmpeg, tools.ffprobe,
                                                              /*removesSource=*/true, artifact.probe);
        if (!editable || !check()) return;
        artifact.path = editable->path;
        conversion = editable->outcome;
        height = editable->height;
    }
    // The height comes from the conversion step if that gave one, else from the probe at hand. The
    // file is read again only when there is no probe at all; a probe without a height, as for
    // plain audio, is taken at its word.
    if (!height && artifact.probe && artifact.probe->height && *artifact.probe->height > 0)
        height = artifact.probe->height;
    if (!height && !artifact.probe && tools.ffprobe)
        height = FFmpegService::probeHeight(*tools.ffprobe, artifact.path, services_.runner, stop_);
    // The probe is that of the download or the cut. A conversion changes only the path above, so
    // the length is carried over and not measured again.
    const std::optional<double> length = lengthOf(artifact.probe);

    const DeliveryNaming::Destination target = destination(artifact.path, height);
    const bool sponsorBlockSkipped = request_.options.enableSponsorBlock && !tools.ffprobe;
    // Holds the values that Completed sends below, except for the subtitles, which are looked at
    // only once the file is in place. A value added to that event belongs here too, or the note
    // would tell less than the event.
    const DeliveryRecord record{.usedFallback = usedFallback,
                                .sponsorBlockSkipped = sponsorBlockSkipped,
                                .deliveredHeight = height,
                                .deliveredDuration = length,
                                .editorConversion = conversion};
    // The engine wrote the subtitles beside its own download, under that name.
    const Result<QString, WorkspaceError> moved = workspace.moveArtifact(
        artifact.path, target.directory, target.fileName, download.path, noting(record, workspace));
    if (!moved.isOk()) {
        if (check())
            fail(QStringLiteral("Failed to move completed video to download directory: ") + moved.error().message,
                 Failure::ofDelivery);
        return;
    }
    CrashPoints::reach("workspace cleared");

    // The file is the user's now: its outcome is reported even if the job is
    // stopped from here on, or a resumed item would download it a second time.
    const QString finalPath = moved.value();
    std::optional<bool> subtitles;
    if (!stop_.stop_requested())
        subtitles = DeliveryNaming::subtitlesDelivered(request_, finalPath, tools.ffprobe, services_.runner, stop_);
    // The comparison is with an optional: it is true only when the check ran and found the
    // subtitles missing. A check skipped by a stop leaves it empty and gives false, so an unknown
    // result is not reported as a loss.
    channel_.sendDelivered(JobEvents::Completed{request_.id, finalPath, usedFallback, sponsorBlockSkipped, height,
                                                conversion, subtitles == false, length});
}

// Without the last argument a request with a trim is named as a cut. trimAfterDownload passes
// false, because there the whole file is delivered although a trim was asked for.
DeliveryNaming::Destination JobPipeline::destination(const QString& path, std::optional<qint64> height,
                                                     std::optional<bool> isTrimmedCut) const {
    return DeliveryNaming::destination(path, request_, downloadDirectory_, outputTemplate_,
                                       metadata_ ? metadata_->uploader : std::nullopt, height,
                                       isTrimmedCut.value_or(request_.hasTrim()));
}

// Cutting and converting delivered files.

namespace {

// For "/x/clip.mp4" the last slash is at 2, so the name starts at 3. Without a slash lastIndexOf
// gives -1 and the whole text comes back.
QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder of the job's own workspace; answers why not when it cannot be made.
std::optional<QString> ensureFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0) return std::nullopt;
    // Kept at once, because the lstat below may overwrite errno and the message must give the
    // reason mkdir failed. An entry that already exists is accepted only if it is a real folder;
    // lstat shows a symbolic link as a link, so that is refused.
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return QStringLiteral("Could not create the folder %1: %2").arg(path, errorText(error));
}

QString streamAction(EditorCompatibility::StreamAction action) {
    return action == EditorCompatibility::StreamAction::convert ? QStringLiteral("convert") : QStringLiteral("copy");
}

}  // namespace

// Cuts a full file that was delivered earlier, without running the engine. The file is only read
// until the finished cut has been moved beside it and reported, so each failure before that can
// send TrimFailed with a path that still holds the video.
void JobPipeline::performTrim(const QString& sourcePath, bool usedFallback, std::optional<qint64> deliveredHeight,
                              bool makesEditable) {
    if (!check()) return;
    sendStatus(DownloadStatus::trimming());
    if (!check()) return;
    // Whatever goes wrong, the full file stays where the item points.
    const auto keepFullFile = [&](const QString& reason) {
        channel_.send(JobEvents::TrimFailed{request_.id, sourcePath, usedFallback,
                                            DownloadErrorPresenter::trimFailureMessage(reason, sourcePath)});
    };

    const SidecarResolution ffmpeg = services_.binaryResolver.ffmpegPath();
    if (!ffmpeg.isOk()) {
        if (ffmpeg.isFailure() && check()) keepFullFile(ffmpeg.error().description());
        return;
    }
    const std::optional<QString> ffprobe = FFmpegService::ffprobePath(ffmpeg.value().path, services_.binaryResolver);

    // The cut and its conversion are made in the job's own folder, so nothing
    // there can be anyone else's file; only the finished file joins the user's.
    const JobWorkspace workspace = services_.artifactStore.makeWorkspace(request_.id);
    if (const std::optional<WorkspaceError> error = workspace.prepare()) {
        qCCritical(AppLog::coordinator()).noquote()
            << QStringLiteral("No workspace to cut the retried trim in: %1").arg(error->message);
        if (check()) keepFullFile(error->message);
        return;
    }
    // Nothing of a rerun is worth keeping for the next one.
    const auto removeWorkspace = qScopeGuard([&workspace] { workspace.cleanup(); });

    // The source comes without a probe, so cut reads it itself when ffprobe is there. The user's
    // times apply directly, since this is the full file.
    const Result<Media, QString> made = cut(Media{sourcePath, std::nullopt, std::nullopt}, ffmpeg.value().path, ffprobe,
                                            workspace, request_.options.trimIn, request_.options.trimOut);
    if (made.isCancelled() || !check()) return;
    if (made.isFailure()) {
        keepFullFile(made.error());
        return;
    }
    QString result = made.value().path;
    std::optional<EditorConversionOutcome> outcome;
    if (makesEditable) {
        // The source removed here is the cut inside the workspace, not the user's full file, which
        // goes only at the very end.
        const std::optional<Editable> editable = makeEditable(result, workspace, ffmpeg.value().path, ffprobe,
                                                              /*removesSource=*/true, made.value().probe);
        if (!editable) return;
        result = editable->path;
        outcome = editable->outcome;
    }
    if (!check()) return;

    // Beside the full file under the cut's name, never over an existing entry.
    const qsizetype slash = sourcePath.lastIndexOf(QLatin1Char('/'));
    // "clip.mp4" gives ".", "/clip.mp4" gives "/" and "/videos/clip.mp4" gives "/videos". The
    // middle case needs its own branch, because the text left of a slash at 0 is empty.
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : sourcePath.left(slash);
    const Result<QString, WorkspaceError> moved = workspace.moveArtifact(result, folder, fileNameOf(result));
    if (!moved.isOk()) {
        qCCritical(AppLog::coordinator()).noquote()
            << QStringLiteral("Could not deliver the retried trim: %1").arg(moved.error().message);
        if (check()) keepFullFile(moved.error().message);
        return;
    }

    // Cutting does not change the picture's size, so the height of the earlier delivery is passed
    // on. The two false values stand for skipped SponsorBlock and missing subtitles, neither of
    // which is judged in a rerun.
    channel_.sendDelivered(JobEvents::Completed{request_.id, moved.value(), usedFallback, false, deliveredHeight,
                                                outcome, false, lengthOf(made.value().probe)});
    // Only once the item points at the cut: a stop that cut the hand-over short
    // leaves both files rather than an item whose file is gone.
    if (stop_.stop_requested()) return;
    // A failure here is only logged: the item already points at the cut, and the leftover original
    // does it no harm.
    if (::unlink(QFile::encodeName(sourcePath).constData()) != 0)
        qCCritical(AppLog::coordinator()).noquote()
            << QStringLiteral("Trimmed output kept, but the untrimmed original could not be removed: %1")
                   .arg(errorText(errno));
}

// Returns the cut, or nothing once the outcome is settled, in which case deliver must stop. Unlike
// in performTrim, the user does not have the full file yet, so a failed cut has to deliver it from
// the workspace first.
std::optional<JobPipeline::Media> JobPipeline::trimAfterDownload(const Media& download, const Tools& tools,
                                                                 const JobWorkspace& workspace, bool usedFallback,
                                                                 std::optional<double> from, std::optional<double> to) {
    sendStatus(DownloadStatus::trimming());
    if (!check()) return std::nullopt;
    // A missing ffmpeg is turned into a failed cut, so it takes the same way out: the whole
    // download is delivered together with the reason.
    const Result<Media, QString> made =
        tools.ffmpeg ? cut(download, *tools.ffmpeg, tools.ffprobe, workspace, from, to)
                     : Result<Media, QString>::failure(
                           SidecarResolutionFailure::notFound(QStringLiteral("ffmpeg")).description());
    if (made.isCancelled() || !check()) return std::nullopt;
    if (made.isOk()) return made.value();

    // The whole download goes to the user instead, under its own name.
    const DeliveryNaming::Destination target = destination(download.path, std::nullopt, /*isTrimmedCut=*/false);
    const std::optional<double> length = lengthOf(download.probe);
    // trimFailure goes into the note as well, so that the file is not taken for the finished cut
    // if the application dies before the event below is sent.
    const DeliveryRecord record{.usedFallback = usedFallback, .deliveredDuration = length, .trimFailure = made.error()};
    const Result<QString, WorkspaceError> moved = workspace.moveArtifact(
        download.path, target.directory, target.fileName, std::nullopt, noting(record, workspace));
    if (!moved.isOk()) {
        // With neither a cut nor a moved file there is nothing to point the item at, so this is a
        // plain failure and not a TrimFailed.
        fail(QStringLiteral("Trimming failed: ") + made.error(), Failure::ofDelivery);
        return std::nullopt;
    }
    channel_.sendDelivered(
        JobEvents::TrimFailed{request_.id, moved.value(), usedFallback,
                              DownloadErrorPresenter::trimFailureMessage(made.error(), moved.value()), length});
    return std::nullopt;
}

// Makes the cut in the workspace and checks it before handing it back. The source is only read,
// and each failure or stop after ffmpeg has run removes the target, so a caller never finds a
// half-made cut there.
Result<JobPipeline::Media, QString> JobPipeline::cut(const Media& source, const QString& ffmpeg,
                                                     const std::optional<QString>& ffprobe,
                                                     const JobWorkspace& workspace, std::optional<double> from,
                                                     std::optional<double> to) {
    using Cut = Result<Media, QString>;
    const QString folder = workspace.directory() + QStringLiteral("/cut");
    if (const std::optional<QString> problem = ensureFolder(folder)) return Cut::failure(*problem);
    // In a folder of its own, so that a download already named "… (trimmed)" is
    // never its own target.
    const QString target = folder + QLatin1Char('/') + DeliveryNaming::cutFileName(fileNameOf(source.path));
    const Result<QString, FFmpegService::FFmpegError> made =
        FFmpegService::trimWithVerified(ffmpeg, services_.runner, source.path, target, from, to, /*overwrite=*/true,
                                        services_.trimTimeoutSeconds, stop_);
    const auto discard = [&target] { QFile::remove(target); };
    if (made.isCancelled()) {
        discard();
        return Cut::cancelled();
    }
    if (made.isFailure()) {
        discard();
        return Cut::failure(made.error().description());
    }
    // Nothing can be checked without ffprobe, so the cut is accepted on ffmpeg's word, and the
    // later steps get no probe.
    if (!ffprobe) return Media{target, std::nullopt, std::nullopt};

    // A probe made by checkOutput is reused; only a source that came without one is read here.
    const std::optional<EditorCompatibility::Probe> original =
        source.probe ? source.probe : FFmpegService::probeForEditing(source.path, *ffprobe, services_.runner, stop_);
    const FFmpegService::MediaReading reading = FFmpegService::readMedia(target, *ffprobe, services_.runner, stop_);
    // Tested before the readings are used: one that a stop broke off would look like a damaged cut
    // and be reported as a failure.
    if (stop_.stop_requested()) {
        discard();
        return Cut::cancelled();
    }
    // A stream copy of a range without a key frame can lose the picture.
    if (original && original->videoCodec && reading.probe && !DeliveredMedia::decodesPicture(reading)) {
        // Comes before the general check so that the user is told about key frames. A cut that
        // could not be read at all has no probe, does not get here, and is left to that check.
        discard();
        return Cut::failure(cutWithoutVideoMessage());
    }
    // The cut is measured against its own source: it must have a picture or sound only if the
    // source had one. If the source could not be read, the expectation keeps its defaults. The
    // lead is there because a stream copy has to begin at a key frame, which may lie before the
    // asked start.
    DeliveredMedia::Expectation expected;
    if (original) {
        expected.picture = original->videoCodec.has_value();
        expected.sound = original->audioCodec.has_value();
        expected.length = DeliveredMedia::askedLength(from, to, original->duration);
        expected.lead = DeliveredMedia::cutLead(request_.options, from);
    }
    if (const std::optional<QString> wrong = DeliveredMedia::problem(reading, expected, QStringLiteral("The cut"))) {
        discard();
        return Cut::failure(*wrong);
    }
    return Media{target, reading.probe, std::nullopt};
}

QString JobPipeline::cutWithoutVideoMessage() {
    return QStringLiteral(
        "The cut has no video stream: a cut without re-encoding needs a key frame inside the chosen range.");
}

// Used when the file could not be examined, so only its extension can be judged. An editable
// container, in upper or lower case, passes without a word to the user; another one is reported as
// kept, with the reason. The height stays empty, and deliver then looks for it elsewhere.
JobPipeline::Editable JobPipeline::keptUnchecked(const QString& artifact, const QString& extension,
                                                 const QString& reason) const {
    qCCritical(AppLog::coordinator()).noquote()
        << QStringLiteral("Editor compatibility not checked [%1]: %2").arg(jobName(), reason);
    if (EditorCompatibility::editableContainers().contains(extension.toLower()))
        return Editable{artifact, std::nullopt, std::nullopt};
    const std::optional<QString> container = extension.isEmpty() ? std::nullopt : std::optional<QString>(extension);
    return Editable{artifact, EditorConversionOutcome::keptOriginal(container, reason), std::nullopt};
}

// Never fails the job. An empty result means it was stopped; each other obstacle returns the file
// that came in, with an outcome where the user should hear of it. A caller can therefore deliver
// whatever path it gets.
std::optional<JobPipeline::Editable> JobPipeline::makeEditable(const QString& artifact, const JobWorkspace& workspace,
                                                               const std::optional<QString>& ffmpeg,
                                                               const std::optional<QString>& ffprobe,
                                                               bool removesSource,
                                                               const std::optional<EditorCompatibility::Probe>& known) {
    const auto [stem, extension] = DeliveryNaming::splitName(fileNameOf(artifact));
    if (!ffmpeg || !ffprobe)
        return keptUnchecked(artifact, extension, QStringLiteral("The conversion helpers are not installed."));
    const std::optional<EditorCompatibility::Probe> probe =
        known ? known : FFmpegService::probeForEditing(artifact, *ffprobe, services_.runner, stop_);
    // Must come before the test for a missing probe, or a reading ended by the stop would be
    // logged as an unreadable file.
    if (stop_.stop_requested()) return std::nullopt;
    if (!probe)
        return keptUnchecked(artifact, extension,
                             QStringLiteral("The downloaded file could not be read to check its format."));
    const std::optional<EditorCompatibility::Conversion> decision = EditorCompatibility::conversion(*probe, extension);
    if (!decision) return Editable{artifact, std::nullopt, probe->height};

    if (!check()) return std::nullopt;
    // Without a duration the queue shows a conversion without a figure.
    sendStatus(DownloadStatus::converting(probe->duration ? std::optional<double>(0) : std::nullopt));
    const QString folder = workspace.directory() + QStringLiteral("/editing");
    if (const std::optional<QString> problem = ensureFolder(folder))
        return Editable{artifact, EditorConversionOutcome::keptOriginal(probe->videoCodec, *problem), probe->height};

    // "clip.mkv" becomes "editing/clip.mp4". The separate folder matters when the file is already
    // called "clip.mp4" and only a stream needs converting: beside it, input and output would be
    // the same path.
    const QString destination = folder + QLatin1Char('/') + stem + QStringLiteral(".mp4");
    qCInfo(AppLog::coordinator()).noquote()
        << QStringLiteral("Converting [%1] for editing: video=%2 audio=%3 source=%4")
               .arg(jobName(), streamAction(decision->video), streamAction(decision->audio),
                    probe->videoCodec.value_or(QStringLiteral("?")));
    JobChannel& channel = channel_;
    const QUuid id = request_.id;
    // On the runner's reader thread: checked there and again when applied.
    const auto onProgress = [&channel, id](double fraction) {
        channel.post(JobEvents::StatusChanged{id, DownloadStatus::converting(fraction)});
    };
    const FFmpegService::ConversionResult converted =
        FFmpegService::convertForEditing(artifact, destination, *decision, probe->duration, *ffmpeg, *ffprobe,
                                         services_.runner, onProgress, stop_, services_.conversionTimeoutSeconds);

    switch (converted.kind) {
        case FFmpegService::ConversionResult::Kind::cancelled:
            // A half-written file is of no use to a later run.
            QFile::remove(destination);
            return std::nullopt;
        case FFmpegService::ConversionResult::Kind::failed: {
            qCCritical(AppLog::coordinator()).noquote()
                << QStringLiteral("Conversion for editing failed [%1]; keeping the original: %2")
                       .arg(jobName(), converted.message);
            // Names what made the conversion necessary, the picture first. A VP9 picture that had
            // to be converted is named by its codec, even if the sound needed converting too; when
            // both streams would only have been copied, the container's extension is named.
            std::optional<QString> culprit;
            if (decision->video == EditorCompatibility::StreamAction::convert)
                culprit = probe->videoCodec;
            else if (decision->audio == EditorCompatibility::StreamAction::convert)
                culprit = probe->audioCodec;
            else if (!extension.isEmpty())
                culprit = extension;
            return Editable{artifact, EditorConversionOutcome::keptOriginal(culprit, converted.message), probe->height};
        }
        case FFmpegService::ConversionResult::Kind::converted:
            break;
    }
    // Reached only after a successful conversion, as the failed case above still returns this
    // path. Only this one file goes: subtitles beside the engine's download stay, and deliver
    // still passes that download's name to the move.
    if (removesSource) QFile::remove(artifact);
    // Only a re-encoded picture is worth a word; a new container or sound is not.
    Editable result{destination, std::nullopt, probe->height};
    // H.264 copied from an mkv into an mp4 leaves the outcome empty, while a VP9 picture encoded
    // anew sets it.
    if (decision->reencodesVideo()) result.outcome = EditorConversionOutcome::converted();
    return result;
}

}  // namespace quorvel
