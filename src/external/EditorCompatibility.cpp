/*
 * Judges from a file's streams and container whether it can be edited as it is, builds the ffprobe
 * and ffmpeg command lines for that, and predicts from a list of offered formats what a download
 * will bring. For a file on disk, ffprobe's output for probeArguments goes to parseProbe, its
 * Probe to conversion, and the resulting Conversion to ffmpegArguments; running the programs is
 * left to the caller. Before a download, notice and av1ResolutionDrop both rest on previewPick, so
 * they judge the expected height by the same rules. Beyond this flow of data the calls need no
 * order, as they share no changing state.
 */
#include "EditorCompatibility.h"

#include "TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace quorvel::EditorCompatibility {

namespace {

// Decodes the few keys that are read; any of them holding another type fails
// the whole reading. Null counts as absent.
class StrictReader {
public:
    // Stays set once raised, so parseProbe can read all keys and check once at the end. The
    // nullopt a reader returns does not tell an absent key from one of the wrong type; this flag
    // does.
    bool failed = false;

    std::optional<QString> text(const QJsonObject& object, QLatin1StringView key) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        if (!value.isString()) return fail<QString>();
        return value.toString();
    }

    std::optional<qint64> integer(const QJsonObject& object, QLatin1StringView key) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        if (!value.isDouble()) return fail<qint64>();
        // Two different fallbacks tell a whole number that fits from anything else.
        const qint64 a = value.toInteger(0);
        // For 1080 both calls give 1080. For 2.5 they give 0 and 1, which differ and fail the
        // reading. A real 0 gives 0 twice, which a single call could not tell from its own
        // fallback.
        const qint64 b = value.toInteger(1);
        if (a != b) return fail<qint64>();
        return a;
    }

    std::optional<QJsonObject> object(const QJsonObject& parent, QLatin1StringView key) {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        if (!value.isObject()) return fail<QJsonObject>();
        return value.toObject();
    }

private:
    // T stands in the return type alone and cannot be deduced, so each caller names it.
    template <class T>
    std::optional<T> fail() {
        failed = true;
        return std::nullopt;
    }
};

// One entry of ffprobe's stream list. Absent stays distinct from zero: an audio stream has no
// height rather than a height of 0.
struct Stream {
    std::optional<QString> codecType;
    std::optional<QString> codecName;
    std::optional<QString> pixelFormat;
    std::optional<qint64> height;
    std::optional<qint64> attachedPic;
};

// The comparison is case-sensitive, so the prefixes must be lower case as well.
bool startsWithAny(const QString& lowered, std::initializer_list<QLatin1StringView> prefixes) {
    for (QLatin1StringView prefix : prefixes)
        if (lowered.startsWith(prefix)) return true;
    return false;
}

// Matching by prefix accepts a tag that carries its profile, such as "avc1.640028", as well as the
// plain "h264".
bool isH264(const QString& vcodec) {
    return startsWithAny(vcodec.toLower(), {QLatin1StringView("avc"), QLatin1StringView("h264")});
}

// The limits lie below the usual heights, so a picture with a few lines cropped keeps its rate:
// 2160 gets 40M, 1440 gets 20M, 1080 and 1036 get 10M, 720 gets 6M. An unknown height is treated
// like 1080.
QString bitrateFor(std::optional<qint64> height) {
    if (!height) return QStringLiteral("10M");
    if (*height >= 2000) return QStringLiteral("40M");
    if (*height >= 1300) return QStringLiteral("20M");
    if (*height >= 1000) return QStringLiteral("10M");
    return QStringLiteral("6M");
}

}  // namespace

// Names must stay lower case, since conversion lower-cases the codec and then looks for an exact
// match. Listing a codec here means its stream is copied instead of re-encoded.
const QStringList& editableVideoCodecs() {
    static const QStringList set = {QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("prores")};
    return set;
}

const QStringList& editableAudioCodecs() {
    static const QStringList set = {
        QStringLiteral("aac"),  QStringLiteral("alac"),      QStringLiteral("mp3"),       QStringLiteral("ac3"),
        QStringLiteral("eac3"), QStringLiteral("pcm_s16le"), QStringLiteral("pcm_s24le"), QStringLiteral("pcm_f32le")};
    return set;
}

const QStringList& editableContainers() {
    static const QStringList set = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return set;
}

// The pattern is not anchored, so it finds "p10" inside "yuv420p10le" and "p010" at the start of
// "p010le", while "yuv420p" has no digits after its p and does not match. The static is built
// once, by the first call, and later calls reuse it.
bool isTenBitPixelFormat(const QString& pixelFormat) {
    static const QRegularExpression tenBit = [] {
        QRegularExpression re(QStringLiteral("(p0?1[02]|rgb1[02]|bgr1[02])"));
        re.optimize();
        return re;
    }();
    return tenBit.match(pixelFormat).hasMatch();
}

// An absent pixel format counts as not ten-bit, so a conversion made from it requests no ten-bit
// output.
bool Probe::isTenBit() const {
    return pixelFormat && isTenBitPixelFormat(*pixelFormat);
}

// The entries requested here are the keys parseProbe reads, so the two must change together: a key
// dropped here would simply be absent there, with no error. The attached_pic flag arrives nested
// in each stream's "disposition" object.
QStringList probeArguments(const QString& path) {
    return {
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-show_entries"),
        QStringLiteral("stream=codec_type,codec_name,pix_fmt,height:stream_disposition=attached_pic:format=duration"),
        QStringLiteral("-of"),
        QStringLiteral("json"),
        path};
}

std::optional<Probe> parseProbe(const QString& json) {
    return parseProbe(json.toUtf8());
}

// Reads the whole document before choosing any stream. Valid JSON without streams still gives a
// Probe, one with no codecs, whereas malformed JSON, a root that is no object or a value of the
// wrong type gives nullopt.
std::optional<Probe> parseProbe(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    StrictReader read;

    QList<Stream> streams;
    const QJsonValue streamsValue = root.value(QLatin1StringView("streams"));
    if (!streamsValue.isUndefined() && !streamsValue.isNull()) {
        if (!streamsValue.isArray()) return std::nullopt;
        for (const QJsonValue& element : streamsValue.toArray()) {
            if (!element.isObject()) return std::nullopt;
            const QJsonObject object = element.toObject();
            Stream s;
            s.codecType = read.text(object, QLatin1StringView("codec_type"));
            s.codecName = read.text(object, QLatin1StringView("codec_name"));
            s.pixelFormat = read.text(object, QLatin1StringView("pix_fmt"));
            s.height = read.integer(object, QLatin1StringView("height"));
            // Without a disposition attachedPic stays absent, and the choice below takes that as
            // 0, an ordinary picture.
            if (const auto disposition = read.object(object, QLatin1StringView("disposition")))
                s.attachedPic = read.integer(*disposition, QLatin1StringView("attached_pic"));
            streams.append(s);
        }
    }
    std::optional<QString> durationText;
    if (const auto format = read.object(root, QLatin1StringView("format")))
        durationText = read.text(*format, QLatin1StringView("duration"));
    // Tested before the choice, so a wrong type rejects the result even when it sits in a stream
    // that would not have been chosen.
    if (read.failed) return std::nullopt;

    Probe probe;
    // The first stream of each kind that ffprobe can name: one it cannot is no
    // reason to overlook a playable one after it.
    for (const Stream& s : streams) {
        // Cover art is a video stream too; it is not the picture.
        if (s.codecType == QLatin1StringView("video") && s.attachedPic.value_or(0) == 0 && s.codecName) {
            // All three values come from the same stream, so that the pixel format and height
            // describe the codec they are stored with.
            probe.videoCodec = s.codecName;
            probe.pixelFormat = s.pixelFormat;
            probe.height = s.height;
            break;
        }
    }
    for (const Stream& s : streams) {
        if (s.codecType == QLatin1StringView("audio") && s.codecName) {
            probe.audioCodec = s.codecName;
            break;
        }
    }
    // ffprobe prints the duration as a JSON string. Text that is no number, or a value such as
    // "0", leaves the duration absent but keeps the rest of the probe.
    if (durationText) {
        const std::optional<double> seconds = TextRules::parseNumber(*durationText);
        if (seconds && std::isfinite(*seconds) && *seconds > 0) probe.duration = seconds;
    }
    return probe;
}

// Judges video, audio and container separately. H.264 with Opus in "mkv" copies the video and
// converts the audio; H.264 with AAC in "mkv" copies both and changes just the container. A file
// without audio has nothing to convert there.
std::optional<Conversion> conversion(const Probe& probe, const QString& fileExtension) {
    if (!probe.videoCodec) return std::nullopt;
    const QString video = probe.videoCodec->toLower();
    const bool videoReady = editableVideoCodecs().contains(video);
    const bool audioNeedsConverting = probe.audioCodec && !editableAudioCodecs().contains(probe.audioCodec->toLower());
    const bool containerReady = editableContainers().contains(fileExtension.toLower());
    if (videoReady && !audioNeedsConverting && containerReady) return std::nullopt;

    Conversion c;
    c.video = videoReady ? StreamAction::copy : StreamAction::convert;
    c.audio = audioNeedsConverting ? StreamAction::convert : StreamAction::copy;
    // Filled in even when the video is copied; ffmpegArguments then ignores the ten-bit flag and
    // the height.
    c.tenBit = probe.isTenBit();
    c.height = probe.height;
    c.sourceVideoCodec = video;
    return c;
}

// The order counts for ffmpeg: what follows the input applies to the output, whose path comes
// last. The capital V in "0:V:0" passes over attached pictures, and the question marks keep a file
// without audio or subtitles from failing.
QStringList ffmpegArguments(const QString& source, const QString& destination, const Conversion& conversion) {
    QStringList args = {QStringLiteral("-nostdin"),
                        QStringLiteral("-hide_banner"),
                        QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-y"),
                        QStringLiteral("-i"),
                        source,
                        QStringLiteral("-map"),
                        QStringLiteral("0:V:0"),
                        QStringLiteral("-map"),
                        QStringLiteral("0:a?"),
                        QStringLiteral("-map"),
                        QStringLiteral("0:s?"),
                        QStringLiteral("-map_metadata"),
                        QStringLiteral("0"),
                        QStringLiteral("-map_chapters"),
                        QStringLiteral("0")};
    if (conversion.video == StreamAction::convert) {
        // x265 logs to standard error unless told not to, which would bury
        // ffmpeg's own failure text.
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("fast") << QStringLiteral("-x265-params") << QStringLiteral("log-level=error")
             << QStringLiteral("-b:v") << bitrateFor(conversion.height);
        // The two options belong together, main10 being HEVC's ten-bit profile. A twelve-bit
        // source sets tenBit too and comes out with ten bits.
        if (conversion.tenBit)
            args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p10le") << QStringLiteral("-profile:v")
                 << QStringLiteral("main10");
        // ffmpeg tags HEVC in MP4 as hev1 by default, which some players and editors refuse; hvc1
        // is more widely accepted.
        args << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("copy");
        // Copied HEVC needs the same tag, but copied H.264 or ProRes must not get it, since it
        // names HEVC.
        if (conversion.sourceVideoCodec == QLatin1StringView("hevc"))
            args << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    }
    if (conversion.audio == StreamAction::convert)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    else
        args << QStringLiteral("-c:a") << QStringLiteral("copy");
    // mov_text is the text subtitle codec for MP4, and faststart moves the index to the front of
    // the file. Progress goes to standard output, while -nostats keeps the periodic status line
    // out of standard error.
    args << QStringLiteral("-c:s") << QStringLiteral("mov_text") << QStringLiteral("-movflags")
         << QStringLiteral("+faststart") << QStringLiteral("-progress") << QStringLiteral("pipe:1")
         << QStringLiteral("-nostats") << destination;
    return args;
}

// Table names must be lower case to match. "Opus" is found as "opus", while "prores", which has no
// entry, comes out as "PRORES".
QString displayName(const QString& codec) {
    struct Entry {
        const char* name;
        const char* shown;
    };
    static constexpr Entry table[] = {
        {"vp9", "VP9"},   {"av1", "AV1"},       {"vp8", "VP8"},   {"h264", "H.264"}, {"hevc", "HEVC"},
        {"opus", "Opus"}, {"vorbis", "Vorbis"}, {"webm", "WebM"}, {"mkv", "MKV"},
    };
    const QString lower = codec.toLower();
    for (const Entry& e : table)
        if (lower == QLatin1StringView(e.name)) return QString::fromLatin1(e.shown);
    return codec.toUpper();
}

// With AV1 at 2160, VP9 at 1440 and H.264 at 1080 and no ceiling, skipping AV1 picks 1440, not
// H.264; a ceiling of 1080 picks 1080 in H.264. The ceiling is inclusive. Nullopt means that no
// usable format remains or that there is no list.
std::optional<PreviewPick> previewPick(const std::optional<QList<VideoFormat>>& formats, std::optional<qint64> ceiling,
                                       bool skippingAV1) {
    if (!formats) return std::nullopt;
    // These point into the caller's list and are valid for this call alone, so the result must
    // copy out what it needs.
    QList<const VideoFormat*> candidates;
    for (const VideoFormat& f : *formats) {
        if (!f.height || *f.height <= 0 || !f.vcodec || *f.vcodec == QLatin1StringView("none")) continue;
        if (ceiling && *f.height > *ceiling) continue;
        candidates.append(&f);
    }
    if (skippingAV1) {
        QList<const VideoFormat*> withoutAV1;
        for (const VideoFormat* f : candidates)
            if (!f->vcodec->toLower().startsWith(QLatin1StringView("av01"))) withoutAV1.append(f);
        // A video offered only in AV1 is still picked.
        if (!withoutAV1.isEmpty()) candidates = withoutAV1;
    }
    if (candidates.isEmpty()) return std::nullopt;
    PreviewPick pick;
    for (const VideoFormat* f : candidates) pick.height = std::max(pick.height, *f->height);
    // Needs the final height, hence a second pass. One H.264 format at that height is enough: VP9
    // and H.264 both at 1080 count as H.264.
    for (const VideoFormat* f : candidates)
        if (*f->height == pick.height && isH264(*f->vcodec)) pick.isH264 = true;
    return pick;
}

// Applies no ceiling, so the result can lie above the height that previewPick chose under one.
std::optional<qint64> highestH264Height(const std::optional<QList<VideoFormat>>& formats) {
    if (!formats) return std::nullopt;
    std::optional<qint64> highest;
    for (const VideoFormat& f : *formats) {
        if (!f.height || *f.height <= 0 || !f.vcodec || !isH264(*f.vcodec)) continue;
        if (!highest || *f.height > *highest) highest = f.height;
    }
    return highest;
}

std::optional<Notice> notice(const std::optional<QList<VideoFormat>>& formats, const DownloadQuality& quality,
                             bool settingEnabled) {
    if (quality.kind == DownloadQuality::Kind::audioOnly) return std::nullopt;
    // The setting also decides whether AV1 is skipped. With AV1 at 2160 and H.264 at 1080, enabled
    // picks 1080 and gives no notice; disabled picks 2160 and gives wontOpen with 2160 and 1080.
    const std::optional<PreviewPick> pick = previewPick(formats, quality.ceilingHeight(), settingEnabled);
    if (!pick || pick->isH264) return std::nullopt;
    if (settingEnabled) return Notice::willConvert();
    return Notice::wontOpen(pick->height, highestH264Height(formats));
}

std::optional<ResolutionDrop> av1ResolutionDrop(const std::optional<QList<VideoFormat>>& formats,
                                                const DownloadQuality& quality, bool settingEnabled) {
    if (!settingEnabled || quality.kind == DownloadQuality::Kind::audioOnly) return std::nullopt;
    const std::optional<qint64> ceiling = quality.ceilingHeight();
    const std::optional<PreviewPick> with = previewPick(formats, ceiling, true);
    if (!with) return std::nullopt;
    // The same pick with AV1 allowed. AV1 at 2160 beside H.264 at 1080 gives a drop of {1080,
    // 2160}; a list with AV1 alone gives equal heights and no drop.
    const std::optional<PreviewPick> without = previewPick(formats, ceiling, false);
    if (without && without->height > with->height) return ResolutionDrop{with->height, without->height};
    return std::nullopt;
}

}  // namespace quorvel::EditorCompatibility
