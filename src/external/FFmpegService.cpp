/*
 * Builds ffmpeg and ffprobe command lines, runs them through a ProcessRunning and turns exit
 * status, output and the file on disk into results. A trim first finds a trusted ffmpeg, then cuts
 * by stream copy and checks what was written. A conversion reports progress while it runs, then
 * probes its own output before calling it converted. A full reading collects what ffprobe prints
 * about the two ends of a file in one tally, and falls back to narrower looks when a run fails or
 * overruns. Nothing is kept between calls, and the caller's stop token is handed to each run.
 */
#include "FFmpegService.h"

#include "AppLog.h"
#include "BinaryLocator.h"
#include "Graphemes.h"
#include "TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace quorvel::FFmpegService {

namespace {

// ffmpeg reads a relative name that starts with "-" as an option and one with a
// colon as a protocol; an absolute path is always a file.
QString mediaPath(const QString& path) {
    return QFileInfo(path).isRelative() ? QFileInfo(path).absoluteFilePath() : path;
}

// The result of the removal is ignored on purpose: the caller is already reporting a failure, and
// a file that was never written makes the removal fail too.
void removeQuietly(const QString& path) {
    QFile::remove(path);
}

}  // namespace

// A trust failure carries a finished sentence and is shown as it is. For a failed trim only the
// tail of the output is kept, because ffmpeg prints its banner and stream list first and the
// reason for giving up near the end.
QString FFmpegError::description() const {
    switch (kind) {
        case Kind::notTrusted:
            return payload;
        case Kind::trimFailed:
            return QStringLiteral("Trim failed (stream copy). ffmpeg said: ") +
                   Graphemes::trailing(payload.trimmed(), 800);
    }
    // Reached only by a value outside the enum; it keeps a return on each path.
    return payload;
}

// One verifier judges both the preferred path and the installation's copy, so the two are held to
// the same manifest.
Result<QString, FFmpegError> locateFFmpeg(const std::optional<QString>& preferred, const TrimContext& context) {
    const std::shared_ptr<SidecarIntegrity> verifier = context.makeVerifier();
    if (preferred && !preferred->isEmpty() && BinaryLocator::isExecutableFile(*preferred)) {
        // A caller's path is run only under the same checksum rule as the bundled copy.
        if (verifier->isTrusted(*preferred)) return *preferred;
        // An untrusted preferred path does not end the search: it is logged, and the
        // installation's own copy is tried next.
        qCWarning(AppLog::engine()).noquote() << "Ignoring an untrusted ffmpeg for the trim:" << *preferred;
    }
    LiveBinaryResolver resolver(verifier, SidecarIntegrity::Policy::requireVerification, context.locations);
    const SidecarResolution resolved = resolver.resolve(QStringLiteral("ffmpeg"));
    if (resolved.isOk()) return resolved.value().path;
    if (resolved.isFailure())
        return Result<QString, FFmpegError>::failure(FFmpegError::notTrusted(resolved.error().description()));
    // What is neither a value nor a failure is a resolution that was stopped, so it is passed on
    // as cancelled and not as an error to show.
    return Result<QString, FFmpegError>::cancelled();
}

QStringList trimArguments(const QString& source, const QString& destination, std::optional<double> start,
                          std::optional<double> end, bool overwrite) {
    // One of the two flags is always given. Without either, ffmpeg would ask on its standard input
    // whether to replace an existing file.
    QStringList args{overwrite ? QStringLiteral("-y") : QStringLiteral("-n")};
    // Presence decides, not the value: a start of 0 still gives "-ss 0.000". The fixed format
    // rounds 12.3456 to "12.346" and never writes an exponent.
    if (start) args << QStringLiteral("-ss") << QString::number(*start, 'f', 3);
    // A position, not a length: start 10 and end 25 give a cut of about 15 seconds.
    if (end) args << QStringLiteral("-to") << QString::number(*end, 'f', 3);
    // The faststart flag moves the index of an MP4 or MOV file to its front, so that playback can
    // begin before the whole file is there.
    args << QStringLiteral("-i") << source << QStringLiteral("-c") << QStringLiteral("copy")
         << QStringLiteral("-movflags") << QStringLiteral("+faststart") << destination;
    return args;
}

Result<QString, FFmpegError> trimStreamCopy(const QString& source, const QString& destination,
                                            std::optional<double> start, std::optional<double> end,
                                            const std::optional<QString>& ffmpegPath, bool overwrite,
                                            std::stop_token stop, const TrimContext& context) {
    using TrimResult = Result<QString, FFmpegError>;
    // Asked before anything else, so that a job already stopped does not spend time verifying an
    // ffmpeg it will not run.
    if (stop.stop_requested()) return TrimResult::cancelled();
    const TrimResult ffmpeg = locateFFmpeg(ffmpegPath, context);
    // Failure and cancellation have the same type here as in the trim's own answer, so both pass
    // through unchanged.
    if (!ffmpeg.isOk()) return ffmpeg;

    // The local shared pointer keeps the runner alive until the blocking run below has returned.
    const std::shared_ptr<ProcessRunning> runner = context.runner ? context.runner : ProcessRunner::defaultRunner();
    return trimWithVerified(ffmpeg.value(), *runner, source, destination, start, end, overwrite, trimTimeoutSeconds,
                            std::move(stop));
}

Result<QString, FFmpegError> trimWithVerified(const QString& ffmpegPath, ProcessRunning& runner, const QString& source,
                                              const QString& destination, std::optional<double> start,
                                              std::optional<double> end, bool overwrite, double timeoutSeconds,
                                              std::stop_token stop) {
    using TrimResult = Result<QString, FFmpegError>;
    // Only the command line gets absolute paths. The check below and the answer use the
    // destination as the caller spelled it, which names the same file while the working directory
    // stays the same.
    const ProcessRunner::Result run =
        runner.run(ffmpegPath, trimArguments(mediaPath(source), mediaPath(destination), start, end, overwrite),
                   timeoutSeconds, ProcessRunner::OutputLimit::capped(trimOutputLimit), {}, stop);
    // Must come before the exit code is looked at, or a child ended by a stop would be reported as
    // a failed trim.
    if (run.cancelled) return TrimResult::cancelled();

    const QFileInfo written(destination);
    // Exit code 0 alone is not enough, since ffmpeg can end normally without having written any
    // media. With "-n" an existing destination makes ffmpeg exit with an error, so an older file
    // there is not taken for the result.
    if (run.exitCode == 0 && !run.timedOut && written.isFile() && written.size() > 0) return destination;
    const QString said = run.standardError.trimmed().isEmpty() ? run.standardOutput : run.standardError;
    return TrimResult::failure(FFmpegError::trimFailed(said));
}

// A 60 s file gets 16 x 60 = 960 s. A 30 s file would get 480 s and is raised to the floor of 900
// s; the floor applies up to 56.25 s.
double conversionTimeout(std::optional<double> duration) {
    // Zero, negative, infinite and NaN durations count as unknown; multiplied, they would give a
    // useless limit or none.
    if (duration && std::isfinite(*duration) && *duration > 0)
        return std::max(conversionTimeoutPerSecond * *duration, conversionTimeoutFloorSeconds);
    return conversionTimeoutUnknownSeconds;
}

// With a duration of 200 s, the line "out_time_us=50000000" is 50 s of output and gives 0.25. The
// duration is checked first, so the division below cannot meet zero.
std::optional<double> conversionProgress(QStringView line, std::optional<double> duration) {
    static constexpr QStringView prefix = u"out_time_us=";
    if (!duration || !std::isfinite(*duration) || *duration <= 0 || !line.startsWith(prefix)) return std::nullopt;
    const std::optional<double> microseconds = TextRules::parseNumber(line.mid(prefix.size()));
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!microseconds || !(*microseconds >= 0)) return std::nullopt;
    // Output can run a little past the stated duration, and the result must still pass its probe
    // after the last line, so the fraction stops short of 1.
    return std::min(*microseconds / 1000000.0 / *duration, progressCeiling);
}

// Runs in two stages, first ffmpeg and then ffprobe on what it wrote. A failure in either stage
// deletes the destination before it returns, while a cancellation in either returns without
// touching it.
ConversionResult convertForEditing(const QString& source, const QString& destination,
                                   const EditorCompatibility::Conversion& conversion, std::optional<double> duration,
                                   const QString& ffmpegPath, const QString& ffprobePath, ProcessRunning& runner,
                                   const ProgressCallback& onProgress, std::stop_token stop,
                                   std::optional<double> timeoutSeconds) {
    const QStringList arguments =
        EditorCompatibility::ffmpegArguments(mediaPath(source), mediaPath(destination), conversion);
    // The callback is held by reference, which relies on the run blocking until its child has
    // ended and its lines have been delivered.
    const ProcessRunner::LineCallback onLine = [&onProgress, duration](const QString& line, ProcessRunner::Stream) {
        // Calling an empty std::function would throw, so a caller without interest in progress may
        // pass none.
        if (!onProgress) return;
        if (const std::optional<double> fraction = conversionProgress(line, duration)) onProgress(*fraction);
    };
    const ProcessRunner::Result run =
        runner.run(ffmpegPath, arguments, timeoutSeconds.value_or(conversionTimeout(duration)),
                   ProcessRunner::OutputLimit::capped(conversionOutputLimit), onLine, stop);
    // Checked ahead of the failure branch, which would otherwise delete the file that a cancelled
    // run leaves to the caller.
    if (run.cancelled) return ConversionResult::cancelled();

    if (run.exitCode != 0 || run.timedOut) {
        removeQuietly(destination);
        if (run.timedOut)
            return ConversionResult::failed(QStringLiteral("The conversion took too long and was stopped."));
        // The error output is preferred because it names the cause; the bare exit status is used
        // only when ffmpeg wrote nothing there.
        const QString said = Graphemes::trailing(run.standardError.trimmed(), 600);
        if (!said.isEmpty()) return ConversionResult::failed(said);
        return ConversionResult::failed(QStringLiteral("ffmpeg exited with status %1.").arg(run.exitCode));
    }

    const std::optional<EditorCompatibility::Probe> result = probeForEditing(destination, ffprobePath, runner, stop);
    // A stop during the probe also leaves it absent. Without this check a finished conversion
    // would be deleted and reported as failed.
    if (stop.stop_requested()) return ConversionResult::cancelled();
    // An absent probe is treated like one without a video codec, so a result that could not be
    // checked is not handed on as converted.
    if (!result || !result->videoCodec) {
        removeQuietly(destination);
        return ConversionResult::failed(QStringLiteral("The converted file has no video stream."));
    }
    return ConversionResult::converted();
}

namespace {

// The container's header alone: codecs, picture and duration as it declares them.
MediaReading readHeader(const QString& path, const QString& ffprobePath, ProcessRunning& runner, std::stop_token stop) {
    const ProcessRunner::Result run =
        runner.run(ffprobePath, EditorCompatibility::probeArguments(mediaPath(path)), probeTimeoutSeconds,
                   ProcessRunner::OutputLimit::capped(probeOutputLimit), {}, stop);
    // These runs tell nothing about the file, so the default reading, unknown, is returned. They
    // must be sorted out before the exit code, which would otherwise brand the file unreadable.
    if (run.timedOut || run.cancelled || run.exitCode == ProcessRunner::launchFailedExitCode) return {};
    if (run.exitCode != 0) return {MediaReading::Kind::unreadable, std::nullopt, std::nullopt, std::nullopt};
    std::optional<EditorCompatibility::Probe> probe = EditorCompatibility::parseProbe(run.standardOutput);
    if (!probe) return {};
    // The streams stay absent rather than empty, which tells the caller that only the header was
    // read.
    return {MediaReading::Kind::read, std::move(probe), std::nullopt, std::nullopt};
}

// The names must match the keys EndsTally looks up. A field missing here reads there as an empty
// string and so counts as absent.
const QString& endsEntries() {
    // Frames name their length "pkt_duration_time" in this ffprobe, "duration_time" in later ones.
    static const QString entries = QStringLiteral(
        "stream=index,codec_type,codec_name,pix_fmt,height:stream_disposition=attached_pic:"
        "format=start_time,duration:packet=stream_index,pts_time,duration_time,flags:"
        "frame=stream_index,best_effort_timestamp_time,pkt_duration_time,duration_time");
    return entries;
}

// The compact format prints one line per item, such as "packet|stream_index=0|pts_time=1.5", which
// is what the tally splits. The file stands last without a "--" before it, so callers must pass a
// path that has been through mediaPath.
QStringList endsCommand(const QString& file, const QString& intervals) {
    return {QStringLiteral("-v"),  QStringLiteral("error"),           QStringLiteral("-show_entries"),
            endsEntries(),         QStringLiteral("-read_intervals"), intervals,
            QStringLiteral("-of"), QStringLiteral("compact"),         file};
}

// A time ffprobe printed; absent for "N/A" and anything else that is no finite number.
std::optional<double> secondsIn(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> value = TextRules::parseNumber(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Stretches the range from low to high so that it takes in the new one. The first call sets both
// bounds, so for a pair changed only through here, testing one bound is enough to read the other.
void widen(std::optional<double>& low, std::optional<double>& high, double from, double to) {
    if (!low || from < *low) low = from;
    if (!high || to > *high) high = to;
}

// What the lines of one or more looks at a file add up to, stream by stream.
// Where two looks overlap a packet is read twice; every figure kept is a least
// or a greatest, so that changes nothing.
class EndsTally {
public:
    // May be called again with the output of another look, adding to the same figures. Times are
    // kept by stream index, so it does not matter that packets and frames can be printed before
    // the line describing their stream.
    void add(const QString& output) {
        const QStringList lines = output.split(QLatin1Char('\n'));
        for (const QString& line : lines) addLine(line);
    }

    bool sawFormat() const { return sawFormat_; }
    // Where the container says the file ends.
    std::optional<double> declaredEnd() const {
        if (!duration_) return std::nullopt;
        // A negative start counts as 0: start 2 and duration 10 end at 12, while start -0.02 and
        // duration 10 end at 10.
        return std::max(start_.value_or(0), 0.0) + *duration_;
    }

    // Whether the look reached past its first seconds (or there is nothing past
    // them), and decoded there what it read there.
    bool sawTheEnd() const {
        // The range covers the packets of all streams together, so one stream that reaches the end
        // is enough for the first test below.
        std::optional<double> first, last;
        for (const Times& t : times_)
            if (t.firstPacket) widen(first, last, *t.firstPacket, *t.packetsEnd);
        if (!first) return false;
        const double firstSeconds = *first + endsFirstSeconds + 0.5;
        // With packets from 0 on, the line lies at 4.5 s. Packets ending at 4.2 s in a file
        // declared 60 s long mean the end was not reached; in one declared 4.3 s long there is
        // nothing further to read. Without a declared end this test passes.
        if (*last <= firstSeconds && declaredEnd().value_or(0) > firstSeconds) return false;
        // Packets up to 60 s with frames only up to 58 s mean the last part was read but not
        // decoded. Streams without a timed frame, such as subtitles, are passed over, and a gap of
        // up to half a second is tolerated.
        for (const Times& t : times_)
            if (t.framesEnd && t.packetsEnd && *t.packetsEnd - *t.framesEnd > 0.5) return false;
        return true;
    }
    // The latest end anything tells of.
    std::optional<double> latestEnd() const {
        // The container can understate its length: declared 60 s with a packet ending at 61.2 s
        // gives 61.2.
        std::optional<double> end = declaredEnd();
        for (const Times& t : times_)
            if (t.packetsEnd && (!end || *t.packetsEnd > *end)) end = t.packetsEnd;
        return end;
    }

    // `endRead` false: nothing read tells where the file ends but the container.
    MediaReading reading(bool endRead) const;

private:
    // The packet bounds are set as a pair, and so are the frame bounds. The key times are
    // distinct, and the first is the earlier one.
    struct Times {
        std::optional<double> firstPacket, packetsEnd, firstFrame, framesEnd, firstKey, secondKey;
        bool untimedFrames = false;  // frames decoded without a time of their own
    };
    struct Stream {
        int index = -1;
        QString type;
        std::optional<QString> codec;
        std::optional<QString> pixelFormat;
        std::optional<qint64> height;
        bool cover = false;
    };

    // Starts at 1 because part 0 is the section name. Each part is split at its first "=", so a
    // value may itself contain one, and parts without a key are dropped.
    static QHash<QString, QString> fields(const QStringList& parts) {
        QHash<QString, QString> found;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const qsizetype equals = parts[i].indexOf(QLatin1Char('='));
            if (equals > 0) found.insert(parts[i].left(equals), parts[i].mid(equals + 1));
        }
        return found;
    }

    // Trimming removes a carriage return that would otherwise cling to the last value. Blank lines
    // and other sections match no branch and are ignored; splitting an empty line still yields one
    // part, so taking the first is valid.
    void addLine(const QString& line) {
        const QStringList parts = line.trimmed().split(QLatin1Char('|'));
        const QString& section = parts.first();
        if (section == QLatin1String("packet"))
            addPacket(fields(parts));
        else if (section == QLatin1String("frame"))
            addFrame(fields(parts));
        else if (section == QLatin1String("stream"))
            addStream(fields(parts));
        else if (section == QLatin1String("format"))
            addFormat(fields(parts));
    }

    static std::optional<int> indexIn(const QHash<QString, QString>& f, const QString& key) {
        bool ok = false;
        const int index = f.value(key).toInt(&ok);
        if (!ok || index < 0) return std::nullopt;
        return index;
    }

    // A packet without a stream or a time cannot be placed and is dropped. One without a length,
    // or with a negative one, counts as a point in time.
    void addPacket(const QHash<QString, QString>& f) {
        const std::optional<int> index = indexIn(f, QStringLiteral("stream_index"));
        const std::optional<double> at = secondsIn(f.value(QStringLiteral("pts_time")));
        if (!index || !at) return;
        const double length = std::max(secondsIn(f.value(QStringLiteral("duration_time"))).value_or(0), 0.0);
        Times& t = times_[*index];
        widen(t.firstPacket, t.packetsEnd, *at, *at + length);
        // The flags of a key packet begin with "K"; the rest of this method concerns key frames
        // alone.
        if (!f.value(QStringLiteral("flags")).startsWith(QLatin1Char('K'))) return;
        // Looks can overlap, and the same key frame read twice must not become both the first and
        // the second.
        if (*at == t.firstKey || *at == t.secondKey) return;
        // Keeps the two earliest in whatever order they arrive: 8, 4, 6 gives first 8, then first
        // 4 with second 8, then second 6.
        if (!t.firstKey || *at < *t.firstKey) {
            t.secondKey = t.firstKey;
            t.firstKey = *at;
        } else if (!t.secondKey || *at < *t.secondKey) {
            t.secondKey = *at;
        }
    }

    void addFrame(const QHash<QString, QString>& f) {
        const std::optional<int> index = indexIn(f, QStringLiteral("stream_index"));
        if (!index) return;
        const std::optional<double> at = secondsIn(f.value(QStringLiteral("best_effort_timestamp_time")));
        // The frame still proves that the stream decodes, so this is noted and reading() borrows
        // the times of the packets for it.
        if (!at) {
            times_[*index].untimedFrames = true;
            return;
        }
        std::optional<double> length = secondsIn(f.value(QStringLiteral("pkt_duration_time")));
        if (!length) length = secondsIn(f.value(QStringLiteral("duration_time")));
        Times& t = times_[*index];
        widen(t.firstFrame, t.framesEnd, *at, *at + std::max(length.value_or(0), 0.0));
    }

    // A further look prints the same streams again. The first line for an index is kept, so none
    // is listed or chosen twice.
    void addStream(const QHash<QString, QString>& f) {
        const std::optional<int> index = indexIn(f, QStringLiteral("index"));
        if (!index ||
            std::any_of(streams_.cbegin(), streams_.cend(), [&](const Stream& s) { return s.index == *index; }))
            return;
        Stream s;
        s.index = *index;
        s.type = f.value(QStringLiteral("codec_type"));
        // A codec ffprobe cannot name shows as "unknown" here, and not at all in its JSON.
        const auto named = [](const QString& name) {
            return name.isEmpty() || name == QLatin1String("N/A") || name == QLatin1String("unknown")
                       ? std::nullopt
                       : std::optional<QString>(name);
        };
        s.codec = named(f.value(QStringLiteral("codec_name")));
        s.pixelFormat = named(f.value(QStringLiteral("pix_fmt")));
        bool ok = false;
        // The conversion fails for a missing value or "N/A", as on sound streams, and the height
        // then stays absent instead of becoming 0.
        const qint64 height = f.value(QStringLiteral("height")).toLongLong(&ok);
        if (ok) s.height = height;
        s.cover = f.value(QStringLiteral("disposition:attached_pic")) == QLatin1String("1");
        streams_.append(s);
    }

    // Each look repeats the format line for the same file, so the first one settles it. A duration
    // that is not positive is treated as none declared.
    void addFormat(const QHash<QString, QString>& f) {
        if (sawFormat_) return;
        sawFormat_ = true;
        start_ = secondsIn(f.value(QStringLiteral("start_time")));
        const std::optional<double> duration = secondsIn(f.value(QStringLiteral("duration")));
        if (duration && *duration > 0) duration_ = duration;
    }

    // Holds an entry for any stream a usable packet or frame was seen of, subtitles and cover art
    // included; reading() takes only those it wants from streams_.
    QHash<int, Times> times_;
    QList<Stream> streams_;
    bool sawFormat_ = false;
    std::optional<double> start_;
    std::optional<double> duration_;
};

// Makes one pass over the streams in the order ffprobe listed them, filling their readings, the
// overall decoded span and the choice of picture and sound together. It changes nothing in the
// tally.
MediaReading EndsTally::reading(bool endRead) const {
    if (!sawFormat_) return {};
    const std::optional<double> containerEnd = endRead ? std::nullopt : declaredEnd();
    QList<StreamReading> read;
    // The streams behind the probe's picture and sound: the first of each kind
    // that decodes, else the first that ffprobe can name.
    const Stream* picture = nullptr;
    const Stream* sound = nullptr;
    bool pictureDecodes = false;
    bool soundDecodes = false;
    std::optional<double> first, last;
    for (const Stream& s : streams_) {
        StreamReading r;
        if (s.type == QLatin1String("video") && !s.cover)
            r.kind = StreamReading::Kind::picture;
        else if (s.type == QLatin1String("audio"))
            r.kind = StreamReading::Kind::sound;
        else
            continue;
        r.codec = s.codec;
        // A stream of which nothing was read gets empty times here, and so counts as one that does
        // not decode.
        const Times t = times_.value(s.index);
        r.firstPacket = t.firstPacket;
        r.packetsEnd = t.packetsEnd;
        r.firstFrame = t.firstFrame;
        r.framesEnd = t.framesEnd;
        // Frames that tell no time of their own decode where their packets lie.
        if (!r.decodes() && t.untimedFrames) {
            r.firstFrame = t.firstPacket;
            r.framesEnd = t.packetsEnd;
        }
        // When the end was not read, a stream that decoded its first 4 s of a file declared 60 s
        // long is taken to last until 60. A stream that decoded nothing is not extended.
        if (r.decodes() && containerEnd) r.framesEnd = std::max(*r.framesEnd, *containerEnd);
        r.firstKeyFrame = t.firstKey;
        r.secondKeyFrame = t.secondKey;
        read.append(r);
        if (r.decodes()) widen(first, last, *r.firstFrame, *r.framesEnd);
        const bool isPicture = r.kind == StreamReading::Kind::picture;
        // A reference to the pointer, so that the assignment below lands in picture or in sound.
        const Stream*& chosen = isPicture ? picture : sound;
        bool& chosenDecodes = isPicture ? pictureDecodes : soundDecodes;
        // If the first video stream does not decode and the second does, the second replaces it; a
        // third that decodes changes nothing. A stream without a codec name is never chosen but
        // stays in the list of readings.
        if (s.codec && (!chosen || (r.decodes() && !chosenDecodes))) {
            chosen = &s;
            chosenDecodes = r.decodes();
        }
    }

    EditorCompatibility::Probe probe;
    if (picture) {
        probe.videoCodec = picture->codec;
        probe.pixelFormat = picture->pixelFormat;
        probe.height = picture->height;
    }
    if (sound) probe.audioCodec = sound->codec;
    // The container's figure where what decodes bears it out, for it is what
    // every other reader of the file shows.
    const std::optional<double> decoded = first ? std::optional<double>(*last - *first) : std::nullopt;
    // The tolerance is 1 s or one hundredth of the decoded length, whichever is more. For 300 s
    // decoded it is 3 s: a declared 302 is kept, a declared 310 is replaced by 300.
    if (decoded && *decoded > 0 && (!duration_ || std::abs(*duration_ - *decoded) > std::max(1.0, *decoded / 100)))
        probe.duration = decoded;
    else
        probe.duration = duration_;
    return {MediaReading::Kind::read, probe, read, start_};
}

// The position to read a file's end from when a seek past it showed nothing:
// far enough before the end to take in a key frame.
QString endFrom(double end) {
    // An end at 100 s gives "92.000%", read from there to the end of the file; an end at 5 s is
    // held at "0.000%".
    return QString::number(std::max(end - 2 * endsFirstSeconds, 0.0), 'f', 3) + QLatin1Char('%');
}

// Output this close to the limit counts as cut off. Its last lines may be missing, and the tally
// would then take the file to end too early.
bool overran(const ProcessRunner::Result& run) {
    return run.timedOut || run.standardOutput.size() >= endsOutputLimit - 4096;
}

}  // namespace

std::optional<double> StreamReading::decodedLength() const {
    if (!decodes()) return std::nullopt;
    return *framesEnd - *firstFrame;
}

QStringList endsArguments(const QString& path, bool withEnd) {
    // Gives "%+4", the first four seconds, and with the end "%+4,99999999%", where the second
    // interval has no end of its own.
    const QString first = QStringLiteral("%+") + QString::number(endsFirstSeconds);
    // A seek past the end lands on the last key frame, and the read goes on to the end.
    return endsCommand(mediaPath(path), withEnd ? first + QStringLiteral(",99999999%") : first);
}

MediaReading readingOfEnds(const QString& output, bool endRead) {
    EndsTally tally;
    tally.add(output);
    return tally.reading(endRead);
}

// Unreadable files and runs that said nothing both come back absent; a caller that must tell them
// apart needs readMedia.
std::optional<EditorCompatibility::Probe> probeForEditing(const QString& path, const QString& ffprobePath,
                                                          ProcessRunning& runner, std::stop_token stop) {
    return readHeader(path, ffprobePath, runner, std::move(stop)).probe;
}

// Tries the richest look first and narrows only as runs fail. After each look, runs that say
// nothing are sorted out first, then overruns, and the exit code is judged last.
MediaReading readMedia(const QString& path, const QString& ffprobePath, ProcessRunning& runner, std::stop_token stop) {
    const auto look = [&](const QStringList& arguments) {
        return runner.run(ffprobePath, arguments, probeTimeoutSeconds,
                          ProcessRunner::OutputLimit::capped(endsOutputLimit), {}, stop);
    };
    // A time-out is not counted here, because overran() catches it and the header may still be
    // readable in time.
    const auto saysNothing = [](const ProcessRunner::Result& run) {
        return run.cancelled || run.exitCode == ProcessRunner::launchFailedExitCode;
    };

    ProcessRunner::Result run = look(endsArguments(path, true));
    if (saysNothing(run)) return {};
    // A file whose ends take longer to read than a sane one's is judged by its header.
    if (overran(run)) return readHeader(path, ffprobePath, runner, stop);
    // The seek to the end may be what failed, so the file is called unreadable only if its first
    // seconds fail as well.
    if (run.exitCode != 0) {
        run = look(endsArguments(path, false));
        if (saysNothing(run)) return {};
        if (overran(run)) return readHeader(path, ffprobePath, runner, stop);
        if (run.exitCode != 0) return {MediaReading::Kind::unreadable, std::nullopt, std::nullopt, std::nullopt};
    }
    EndsTally tally;
    tally.add(run.standardOutput);
    if (!tally.sawFormat()) return {};
    bool endRead = tally.sawTheEnd();
    if (!endRead) {
        // The seek past the end read nothing there, or nothing that decodes:
        // read the end again from a position short of it.
        if (const std::optional<double> end = tally.latestEnd()) {
            // The second look is added to the same tally, so the first seconds already read are
            // kept.
            const ProcessRunner::Result again = look(endsCommand(mediaPath(path), endFrom(*end)));
            if (saysNothing(again)) return {};
            // A failed or cut-off second look is discarded whole. endRead then stays false, and
            // the container's figure stands in for the end.
            if (again.exitCode == 0 && !overran(again)) {
                tally.add(again.standardOutput);
                // Set without asking sawTheEnd() again: if frames still stop short of the packets
                // here, that is reported as found and not stretched to the declared end.
                endRead = true;
            }
        }
    }
    return tally.reading(endRead);
}

namespace {

// The csv form with p=0 prints bare values without a section name, so a height arrives simply as
// "1080".
ProcessRunner::Result runProbe(const QString& executable, const QString& selector, const QString& entries,
                               const QString& path, ProcessRunning& runner, std::stop_token stop) {
    const QStringList args{QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-select_streams"),
                           selector,
                           QStringLiteral("-show_entries"),
                           entries,
                           QStringLiteral("-of"),
                           QStringLiteral("csv=p=0"),
                           mediaPath(path)};
    return runner.run(executable, args, streamProbeTimeout, ProcessRunner::OutputLimit::capped(streamProbeOutputLimit),
                      {}, stop);
}

bool probeFailed(const ProcessRunner::Result& result) {
    return result.exitCode != 0 || result.timedOut || result.cancelled;
}

}  // namespace

std::optional<QString> ffprobePath(const std::optional<QString>& ffmpegPath, BinaryResolving& binaryResolver) {
    if (!ffmpegPath || ffmpegPath->isEmpty()) return std::nullopt;
    const SidecarResolution ffprobe = binaryResolver.ffprobePath();
    if (!ffprobe) return std::nullopt;
    // Compares the folders as written, with symbolic links left unresolved: "/opt/a/ffmpeg" and
    // "/opt/b/ffprobe" do not match even if one folder links to the other.
    if (QFileInfo(ffprobe.value().path).absolutePath() != QFileInfo(*ffmpegPath).absolutePath()) return std::nullopt;
    return ffprobe.value().path;
}

std::optional<qint64> probeHeight(const QString& executable, const QString& path, ProcessRunning& runner,
                                  std::stop_token stop) {
    // "V": a real video stream; "v" would also take an audio file's cover art.
    const ProcessRunner::Result result =
        runProbe(executable, QStringLiteral("V:0"), QStringLiteral("stream=height"), path, runner, stop);
    if (probeFailed(result)) return std::nullopt;
    const std::optional<qint64> height = TextRules::parseInteger(result.standardOutput.trimmed());
    // A height of 0 or less is no usable picture size and is reported as absent.
    if (!height || *height <= 0) return std::nullopt;
    return height;
}

std::optional<bool> probeHasSubtitleStream(const QString& executable, const QString& path, ProcessRunning& runner,
                                           std::stop_token stop) {
    const ProcessRunner::Result result =
        runProbe(executable, QStringLiteral("s"), QStringLiteral("stream=index"), path, runner, stop);
    if (probeFailed(result)) return std::nullopt;
    // A run that succeeds without printing an index means no subtitles. That is a definite false,
    // unlike the absent answer of a failed run.
    return !result.standardOutput.trimmed().isEmpty();
}

QStringList directLengthArguments(const QString& link) {
    // The whitelist also binds what the link leads to, so a redirect or playlist cannot open a
    // local file. The time limit goes to ffprobe in microseconds, 10 s as 10000000; the integer
    // cast matters, because Qt would write that double as "1e+07".
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-protocol_whitelist"),
            QStringLiteral("http,https,tcp,tls"),
            QStringLiteral("-rw_timeout"),
            QString::number(qint64(directLengthTimeout * 1000000)),
            QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"),
            QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1:nokey=1"),
            QStringLiteral("--"),
            link};
}

}  // namespace quorvel::FFmpegService
