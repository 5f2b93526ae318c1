#pragma once

#include "DeliveredMedia.h"
#include "DeliveryNaming.h"
#include "FFmpegService.h"
#include "JobRunning.h"
#include "JobWorkspace.h"
#include "ProcessRunning.h"

#include <QString>

#include <optional>
#include <stop_token>

namespace quorvel {

class ArtifactStoring;
class BinaryResolving;

// How one run reports to the runner that started it. Bound to the run's job id
// and generation.
class JobChannel {
public:
    virtual ~JobChannel() = default;

    // The run's generation is still the job's and no stop was requested.
    virtual bool isCurrent() const = 0;
    // Hands the event to the GUI thread and waits until it was applied there;
    // a stop ends the wait. Dropped on arrival when the run is no longer current.
    virtual void send(JobEvent event) = 0;
    // As send(), but applied even when the run was stopped in the meantime: for
    // the outcome of a file already delivered to the user.
    virtual void sendDelivered(JobEvent event) = 0;
    // For output readers: checked now and again on arrival, never waited for.
    virtual void post(JobEvent event) = 0;
};

// What every run uses of the runner's services.
struct JobServices {
    ProcessRunning& runner;
    BinaryResolving& binaryResolver;
    const ArtifactStoring& artifactStore;
    double attemptTimeoutSeconds;
    double trimTimeoutSeconds = FFmpegService::trimTimeoutSeconds;
    std::optional<double> conversionTimeoutSeconds;  // absent: grows with the video's duration
};

// One run of one job, from the link to a delivered file: link check, tools,
// details, workspace, the primary and fallback engine attempts, verification,
// the cut and the conversion for editing, and delivery; or a rerun that only
// cuts a file delivered before. Runs on the job's own thread; every failure
// ends as a `Failed` (or `TrimFailed`) event with a sentence for the user, a
// stop ends it silently.
class JobPipeline {
public:
    JobPipeline(JobRequest request, QString downloadDirectory, OutputPathTemplate outputTemplate, JobServices services,
                JobChannel& channel, std::stop_token stop);

    void execute();

    // Folder and file name for delivering `path` under the user's pattern. A
    // trimmed cut (by default: when the request has a trim) carries " (trimmed)"
    // once. The name always fits one folder entry.
    DeliveryNaming::Destination destination(const QString& path, std::optional<qint64> height,
                                            std::optional<bool> isTrimmedCut = std::nullopt) const;

    static QString invalidLinkMessage();
    static QString unverifiedOutputMessage();
    // Why a cut that lost the picture of a video was not delivered.
    static QString cutWithoutVideoMessage();

private:
    struct Tools {
        QString ytDlp;
        std::optional<QString> ffmpeg;
        std::optional<QString> ffprobe;
        QStringList jsRuntimeArguments;
    };
    struct Editable {
        QString path;
        std::optional<EditorConversionOutcome> outcome;
        std::optional<qint64> height;
    };
    // A file of the job, with what ffprobe read in it (absent: not read), and,
    // when it holds more than the asked stretch, where the stretch lies in it.
    struct Media {
        QString path;
        std::optional<EditorCompatibility::Probe> probe;
        std::optional<DeliveredMedia::Stretch> holds;
    };
    // An attempt's file as checked: fit to deliver, not what was asked (the
    // sentence says how), or the job has ended (reported, or stopped).
    struct Checked {
        enum class Kind { fit, wrong, ended };
        Kind kind = Kind::ended;
        Media media;
        QString problem;
    };

    bool isTrimOnlyRerun() const;
    // Both attempts; true when one of them left a file to deliver, in `output`.
    bool download(const Tools& tools, const JobWorkspace& workspace, bool& usedFallback, Media& output);
    ProcessRunner::Result attempt(const Tools& tools, const JobWorkspace& workspace, bool fallback);
    // The file an attempt that exited 0 printed: verified in the workspace and,
    // with ffprobe, holding the streams the choice asks for and, for a section,
    // what decodes lasting the asked stretch; a section holding more than that
    // is fit too, to be cut by the job. A file that is not is deleted with the
    // engine's other files, so the next attempt starts afresh.
    Checked checkOutput(const Tools& tools, const JobWorkspace& workspace, const ProcessRunner::Result& run);
    void deliver(const Tools& tools, const JobWorkspace& workspace, bool usedFallback, const Media& download);

    // Steps that cut or convert the file: a rerun that only cuts the kept file,
    // the cut after a download that could not fetch a section (answers the cut
    // to deliver, or nothing when the job has ended), and the conversion for
    // editing applications (answers nothing when the run was stopped; reads the
    // file unless its probe is `known`).
    void performTrim(const QString& sourcePath, bool usedFallback, std::optional<qint64> deliveredHeight,
                     bool makesEditable);
    std::optional<Media> trimAfterDownload(const Media& download, const Tools& tools, const JobWorkspace& workspace,
                                           bool usedFallback, std::optional<double> from, std::optional<double> to);
    std::optional<Editable> makeEditable(const QString& artifact, const JobWorkspace& workspace,
                                         const std::optional<QString>& ffmpeg, const std::optional<QString>& ffprobe,
                                         bool removesSource,
                                         const std::optional<EditorCompatibility::Probe>& known = std::nullopt);

    // Cuts `from`..`to` of `source` by stream copy into the workspace's "cut"
    // folder, under its name with " (trimmed)". With ffprobe, a cut that lost
    // the picture or the sound of its source, or whose decoded streams do not
    // last the stretch, counts as failed.
    Result<Media, QString> cut(const Media& source, const QString& ffmpeg, const std::optional<QString>& ffprobe,
                               const JobWorkspace& workspace, std::optional<double> from, std::optional<double> to);
    // The video's length, when its details tell it.
    std::optional<double> sourceLength() const;
    // The section the engine is asked for, absent when the job cuts the whole download.
    std::optional<QString> engineSection() const;
    // The file as it is, when it could not be examined.
    Editable keptUnchecked(const QString& artifact, const QString& extension, const QString& reason) const;

    bool check() const { return channel_.isCurrent(); }
    // What a failure says: about the engine (it counts against its health),
    // about something else (the link, the video, the network, the disk), or that
    // the workspace holds a finished download whose delivery failed.
    enum class Failure { ofEngine, notOfEngine, ofDelivery };
    static Failure judged(const QString& engineOutput);
    void fail(const QString& message, Failure failure = Failure::ofEngine);
    void sendStatus(const DownloadStatus& status);
    QString jobName() const;

    const JobRequest request_;
    const QString downloadDirectory_;
    const OutputPathTemplate outputTemplate_;
    JobServices services_;
    JobChannel& channel_;
    const std::stop_token stop_;
    std::optional<VideoMetadata> metadata_;
};

}  // namespace quorvel
