#include "JobPipeline.h"

#include "AppLog.h"
#include "ArtifactStoring.h"
#include "BinaryResolving.h"
#include "DownloadErrorPresenter.h"
#include "DownloadFormat.h"
#include "DownloadQueueCoordinator.h"
#include "Json.h"
#include "ProgressGate.h"
#include "SourceSite.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"

#include <QDateTime>
#include <QFile>
#include <QTextBoundaryFinder>

#include <sys/stat.h>

namespace quorvel {

namespace {

constexpr qsizetype kFailureTailLength = 500;
constexpr char kTrimSuffix[] = " (trimmed)";
// What the move's own clean-up keeps of a name: a longer one would lose its
// extension there.
constexpr qsizetype kMaximumFileNameBytes = 200;

// The longest head of `text` made of whole characters within `maxBytes` of UTF-8.
QString headWithinBytes(const QString& text, qsizetype maxBytes) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next < text.size() && text.at(next).isLowSurrogate()) continue;  // never half a pair
        if (QStringView(text).left(next).toUtf8().size() > maxBytes) break;
        end = next;
    }
    return text.left(end);
}

// Shortens the stem so the whole name stays one entry the move keeps as it is;
// the extension and a trim suffix survive.
QString fittedFileName(const QString& fileName) {
    if (fileName.toUtf8().size() <= kMaximumFileNameBytes) return fileName;
    const QString extension = JobPipeline::splitName(fileName).second;
    QString tail = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString stem = fileName.left(fileName.size() - tail.size());
    if (stem.endsWith(QLatin1String(kTrimSuffix))) {
        stem.chop(qsizetype(sizeof kTrimSuffix) - 1);
        tail.prepend(QLatin1String(kTrimSuffix));
    }
    const qsizetype budget = kMaximumFileNameBytes - tail.toUtf8().size();
    if (budget <= 0) return fileName;  // an absurd extension: the move's clean-up decides
    return headWithinBytes(stem, budget).trimmed() + tail;
}

QString joinedPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

JobPipeline::JobPipeline(JobRequest request, QString downloadDirectory, OutputPathTemplate outputTemplate,
                         JobServices services, JobChannel& channel, std::stop_token stop)
    : request_(std::move(request)),
      downloadDirectory_(std::move(downloadDirectory)),
      outputTemplate_(std::move(outputTemplate)),
      services_(services),
      channel_(channel),
      stop_(std::move(stop)),
      metadata_(request_.metadata) {}

std::pair<QString, QString> JobPipeline::splitName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1) return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

QString JobPipeline::invalidLinkMessage() {
    return QStringLiteral("Invalid or unsupported video URL. Only http(s) URLs are supported.");
}

QString JobPipeline::unverifiedOutputMessage() {
    return QStringLiteral("Download completed but the output file could not be verified in the job workspace.");
}

QString JobPipeline::jobName() const {
    return Json::uuidText(request_.id);
}

void JobPipeline::fail(const QString& message) {
    channel_.send(JobEvents::Failed{request_.id, message});
}

void JobPipeline::sendStatus(const DownloadStatus& status) {
    channel_.send(JobEvents::StatusChanged{request_.id, status});
}

void JobPipeline::execute() {
    if (!check()) return;
    // The engine later gets the request's link exactly as stored, after "--".
    if (!YtDlpService::isSupportedLink(request_.url)) {
        fail(invalidLinkMessage());
        return;
    }
    if (isTrimOnlyRerun()) {
        performTrim(*request_.existingFilePath, request_.usedFallback, request_.deliveredHeight,
                    request_.editorCompatibleVideo && request_.quality.kind != DownloadQuality::Kind::audioOnly);
        return;
    }

    Tools tools;
    const SidecarResolution ytDlp = services_.binaryResolver.ytDlpPath();
    if (!ytDlp.isOk()) {
        if (!check() || !ytDlp.isFailure()) return;
        const QString description = ytDlp.error().description();
        qCWarning(AppLog::engine()).noquote() << QStringLiteral("Refusing to run yt-dlp: %1").arg(description);
        fail(description);
        return;
    }
    tools.ytDlp = ytDlp.value().path;
    if (!check()) return;

    if (!metadata_) {
        sendStatus(DownloadStatus::fetchingMetadata());
        const Result<VideoMetadata, YtDlpService::YtDlpError> details = YtDlpService::fetchMetadata(
            request_.url, tools.ytDlp, request_.browserCookies, services_.runner, services_.binaryResolver, stop_);
        if (!check() || details.isCancelled()) return;
        if (details.isFailure()) {
            fail(details.error().errorDescription());
            return;
        }
        metadata_ = details.value();
        channel_.send(JobEvents::MetadataUpdated{request_.id, *metadata_});
        if (!check()) return;
    }

    const JobWorkspace workspace = services_.artifactStore.makeWorkspace(request_.id);
    if (const std::optional<WorkspaceError> error = workspace.prepare()) {
        fail(QStringLiteral("Failed to prepare isolated download workspace: ") + error->message);
        return;
    }

    const SidecarResolution ffmpeg = services_.binaryResolver.ffmpegPath();
    if (ffmpeg.isOk()) {
        tools.ffmpeg = ffmpeg.value().path;
        tools.ffprobe = YtDlpService::ffprobePath(tools.ffmpeg, services_.binaryResolver);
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
    if (runtimes.isOk()) tools.jsRuntimeArguments = runtimes.value();

    sendStatus(DownloadStatus::downloading(request_.initialProgress.value_or(0)));
    bool usedFallback = false;
    if (!download(tools, workspace, usedFallback)) return;
    deliver(tools, workspace, usedFallback);
}

bool JobPipeline::isTrimOnlyRerun() const {
    if (!request_.existingFilePath || !request_.hasTrim()) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(*request_.existingFilePath).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size >= 1;
}

ProcessRunner::Result JobPipeline::attempt(const Tools& tools, const JobWorkspace& workspace, bool fallback) {
    YtDlpService::DownloadOptions options;
    options.url = request_.url;
    options.quality = request_.quality;
    options.outputTemplate = workspace.outputTemplate();
    options.printFile = workspace.printFilePath();
    options.ffmpegPath = tools.ffmpeg;
    options.ffprobePath = tools.ffprobe;
    options.audioFormat = request_.audioFormat;
    options.enableSponsorBlock = request_.enableSponsorBlock;
    options.sponsorBlockAction = request_.sponsorBlockAction;
    options.sponsorBlockCategories = request_.sponsorBlockCategories;
    options.downloadSubtitles = request_.downloadSubtitles;
    options.subtitleLanguage = request_.subtitleLanguage;
    options.subtitleMode = request_.subtitleMode;
    options.trimIn = request_.trimIn;
    options.trimOut = request_.trimOut;
    options.browserCookies = request_.browserCookies;
    options.editorCompatible = request_.editorCompatibleVideo;
    options.jsRuntimeArguments = tools.jsRuntimeArguments;
    const Result<QStringList, YtDlpService::YtDlpError> arguments =
        fallback ? YtDlpService::fallbackArgs(options) : YtDlpService::primaryArgs(options);
    if (!arguments.isOk()) {
        // The link passed the same check before, so this is not expected.
        ProcessRunner::Result refused;
        refused.exitCode = ProcessRunner::launchFailedExitCode;
        refused.standardError = invalidLinkMessage();
        return refused;
    }

    const std::optional<double> section = YtDlpService::sectionDuration(request_.trimIn, request_.trimOut,
                                                                        metadata_ ? metadata_->duration : std::nullopt);
    const qint64 streams = request_.quality.kind == DownloadQuality::Kind::audioOnly ? 1 : 2;
    ProgressGate gate(streams, section);
    const QUuid id = request_.id;
    JobChannel& channel = channel_;
    // Runs on the runner's reader threads: a substring test, the gate, a post.
    const auto onLine = [&gate, &channel, id, fallback](const QString& line, ProcessRunner::Stream) {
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
        const QString message = QStringLiteral("Second attempt ") + DownloadFormat::summary(*reading);
        channel.post(JobEvents::StatusChanged{
            id, DownloadStatus::retryingFallback(message, reading->progress, reading->totalBytes, reading->speedBps,
                                                 reading->etaSeconds)});
    };
    return services_.runner.run(tools.ytDlp, arguments.value(), services_.attemptTimeoutSeconds,
                                ProcessRunner::OutputLimit::capped(YtDlpService::downloadOutputLimit), onLine, stop_);
}

bool JobPipeline::download(const Tools& tools, const JobWorkspace& workspace, bool& usedFallback) {
    qCInfo(AppLog::coordinator()).noquote() << QStringLiteral("Starting primary yt-dlp execution for [%1] quality=%2")
                                                   .arg(jobName(), request_.quality.shortName());
    const ProcessRunner::Result primary = attempt(tools, workspace, false);
    if (!check() || primary.cancelled) return false;
    if (primary.exitCode == 0) {
        usedFallback = false;
        return true;
    }

    const QString tail = YtDlpService::redactedTail(primary.standardError, primary.standardOutput, kFailureTailLength);
    // A timed-out attempt says nothing about the video itself.
    if (!primary.timedOut && DownloadErrorPresenter::isTerminal(tail, std::nullopt)) {
        qCWarning(AppLog::coordinator()).noquote()
            << QStringLiteral("Permanent failure for [%1]; skipping the second attempt: %2").arg(jobName(), tail);
        fail(QStringLiteral("Download failed. Last error: ") + tail);
        return false;
    }
    // More attempts would only make the limit last longer.
    if (DownloadErrorPresenter::isRateLimited(tail)) {
        qCWarning(AppLog::coordinator()).noquote()
            << QStringLiteral("Rate-limited on [%1]; skipping the second attempt: %2").arg(jobName(), tail);
        fail(QStringLiteral("Download failed. Last error: ") + tail);
        return false;
    }

    const QString message = primary.timedOut
                                ? QStringLiteral("First attempt timed out \u2014 trying a different connection")
                                : QStringLiteral("First attempt failed \u2014 trying a different connection");
    sendStatus(DownloadStatus::retryingFallback(message));
    qCWarning(AppLog::coordinator()).noquote()
        << QStringLiteral("Primary failed. Launching fallback yt-dlp execution for [%1]: %2").arg(jobName(), message);
    qCWarning(AppLog::coordinator()).noquote()
        << QStringLiteral("Primary yt-dlp execution failed for [%1]: %2").arg(jobName(), tail);

    const ProcessRunner::Result second = attempt(tools, workspace, true);
    if (!check() || second.cancelled) return false;
    if (second.exitCode == 0) {
        usedFallback = true;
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
    fail(QStringLiteral("Download failed on both attempts. Last error: ") +
         (secondTail.isEmpty() ? QStringLiteral("no details were reported") : secondTail));
    return false;
}

void JobPipeline::deliver(const Tools& tools, const JobWorkspace& workspace, bool usedFallback) {
    const std::optional<QString> printed = YtDlpService::readPrintedPath(workspace.printFilePath());
    if (!printed || !workspace.verifyArtifact(*printed)) {
        fail(unverifiedOutputMessage());
        return;
    }
    QString artifact = *printed;

    if (request_.hasTrim() && !YtDlpService::formatDownloadSection(request_.trimIn, request_.trimOut)) {
        const std::optional<QString> cut = trimAfterDownload(artifact, workspace, usedFallback);
        if (!cut) return;
        artifact = *cut;
    }

    std::optional<EditorConversionOutcome> conversion;
    std::optional<qint64> height;
    if (request_.editorCompatibleVideo && request_.quality.kind != DownloadQuality::Kind::audioOnly) {
        const std::optional<Editable> editable =
            makeEditable(artifact, workspace, tools.ffmpeg, tools.ffprobe, /*removesSource=*/true);
        if (!editable || !check()) return;
        artifact = editable->path;
        conversion = editable->outcome;
        height = editable->height;
    }
    if (!height && tools.ffprobe) height = YtDlpService::probeHeight(*tools.ffprobe, artifact, services_.runner, stop_);

    const Destination target = destination(artifact, height);
    const Result<QString, WorkspaceError> moved = workspace.moveArtifact(artifact, target.directory, target.fileName);
    if (!moved.isOk()) {
        if (check())
            fail(QStringLiteral("Failed to move completed video to download directory: ") + moved.error().message);
        return;
    }

    // The file is the user's now: its outcome is reported even if the job is
    // stopped from here on, or a resumed item would download it a second time.
    const QString finalPath = moved.value();
    std::optional<bool> subtitles;
    if (!stop_.stop_requested())
        subtitles =
            DownloadQueueCoordinator::subtitlesDelivered(request_, finalPath, tools.ffprobe, services_.runner, stop_);
    channel_.sendDelivered(JobEvents::Completed{request_.id, finalPath, usedFallback,
                                                request_.enableSponsorBlock && !tools.ffprobe, height, conversion,
                                                subtitles == false});
}

std::optional<QString> JobPipeline::targetCustomName(const QString& path) const {
    if (!request_.customFilename) return std::nullopt;
    QString name = request_.customFilename->trimmed();
    if (name.isEmpty()) return std::nullopt;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    for (const QChar removed : {QLatin1Char('"'), QLatin1Char('\\'), QLatin1Char('?'), QLatin1Char('*')})
        name.remove(removed);
    // One entry of the folder, never "." or "..", bounded in length.
    name = OutputPathTemplate::sanitizedComponent(name);
    if (name.isEmpty()) return std::nullopt;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString extension = splitName(path.mid(slash + 1)).second;
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

JobPipeline::Destination JobPipeline::destination(const QString& path, std::optional<qint64> height,
                                                  std::optional<bool> isTrimmedCut) const {
    const std::optional<QString> customName = targetCustomName(path);
    const bool trimmedCut = isTrimmedCut.value_or(request_.hasTrim());
    const QString lastComponent = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);

    QString title = splitName(JobWorkspace::sanitizedFinalFilename(lastComponent)).first;
    if (trimmedCut && title.endsWith(QLatin1String(kTrimSuffix))) title.chop(qsizetype(sizeof kTrimSuffix) - 1);
    OutputPathTemplate::Values values;
    values.title = title;
    values.channel = metadata_ ? metadata_->uploader : std::nullopt;
    values.site = SourceSite::host(request_.url);
    values.date = QDateTime::currentDateTime();
    values.height = height;
    const OutputPathTemplate::Components parts = outputTemplate_.components(values);

    Destination result;
    result.directory = downloadDirectory_;
    for (const QString& folder : parts.folders) result.directory = joinedPath(result.directory, folder);
    if (customName) {
        result.fileName = *customName;
    } else {
        const QString extension = splitName(lastComponent).second;
        result.fileName = extension.isEmpty() ? parts.baseName : parts.baseName + QLatin1Char('.') + extension;
    }
    if (trimmedCut) result.fileName = DownloadQueueCoordinator::withTrimSuffix(result.fileName);
    result.fileName = fittedFileName(result.fileName);
    return result;
}

// Cutting and converting delivered files.

void JobPipeline::performTrim(const QString& sourcePath, bool usedFallback, std::optional<qint64> deliveredHeight,
                              bool makesEditable) {
    Q_UNUSED(deliveredHeight);
    Q_UNUSED(makesEditable);
    if (!check()) return;
    // Cutting a kept file is not available yet: the file stays where it is.
    channel_.send(JobEvents::TrimFailed{request_.id, sourcePath, usedFallback,
                                        DownloadErrorPresenter::trimFailureMessage(QString(), sourcePath)});
}

std::optional<QString> JobPipeline::trimAfterDownload(const QString& artifact, const JobWorkspace& workspace,
                                                      bool usedFallback) {
    Q_UNUSED(workspace);
    Q_UNUSED(usedFallback);
    // No cut yet: the whole download is delivered.
    return artifact;
}

std::optional<JobPipeline::Editable> JobPipeline::makeEditable(const QString& artifact, const JobWorkspace& workspace,
                                                               const std::optional<QString>& ffmpeg,
                                                               const std::optional<QString>& ffprobe,
                                                               bool removesSource) {
    Q_UNUSED(workspace);
    Q_UNUSED(ffmpeg);
    Q_UNUSED(ffprobe);
    Q_UNUSED(removesSource);
    // No conversion yet: the file is delivered as downloaded.
    return Editable{artifact, std::nullopt, std::nullopt};
}

}  // namespace quorvel
