/*
 * Compares a finished media file with the streams and length asked of it, and finds the wanted
 * stretch in a file that holds more. ofDetails() and withAnnounced() establish what the source
 * offers, expected() turns that and the options into requirements, and judge() holds them against
 * a measured reading. judge() condenses the reading through heldBy(); its verdict then gives
 * problem() a sentence or stretchWithin() the positions. The functions share no state, so each
 * result is passed on by the caller.
 */
#include "DeliveredMedia.h"

#include "DownloadFormat.h"

#include <algorithm>
#include <cmath>

namespace quorvel::DeliveredMedia {

namespace {

// Whether any format has the stream; absent when no format says.
std::optional<bool> offers(const QList<VideoFormat>& formats, std::optional<QString> VideoFormat::*codec) {
    bool told = false;
    for (const VideoFormat& format : formats) {
        const std::optional<QString>& value = format.*codec;
        if (!value || value->isEmpty()) continue;
        if (*value != QLatin1String("none")) return true;
        told = true;
    }
    // One format without codec information is enough to prevent a "no": "none" plus an absent
    // value gives nothing, "none" twice gives false.
    if (told && std::all_of(formats.cbegin(), formats.cend(), [codec](const VideoFormat& format) {
            return (format.*codec).value_or(QString()) == QLatin1String("none");
        }))
        return false;
    return std::nullopt;
}

}  // namespace

SourceStreams ofDetails(const std::optional<VideoMetadata>& details) {
    if (!details || !details->formats || details->formats->isEmpty()) return {};
    return {offers(*details->formats, &VideoFormat::vcodec), offers(*details->formats, &VideoFormat::acodec)};
}

// Can only raise a value to true; a stream that was not announced leaves what the details said.
SourceStreams withAnnounced(SourceStreams source, const std::optional<YtDlpService::AnnouncedStreams>& announced) {
    if (!announced) return source;
    if (announced->picture) source.picture = true;
    if (announced->sound) source.sound = true;
    return source;
}

double cutLead(const DownloadOptions& options, std::optional<double> start) {
    return options.isAudioOnly() ? 0 : std::max(start.value_or(0), 0.0);
}

// An unknown stream is not demanded, because demanding it would fail a good file; judge() still
// insists on one of the two. The lead stays 0 here, so a cut that may begin early needs it set
// before judge().
Expectation expected(const DownloadOptions& options, const SourceStreams& source, std::optional<double> length) {
    Expectation e;
    e.length = length;
    if (options.isAudioOnly()) {
        e.sound = true;
    } else {
        e.picture = source.picture.value_or(false);
        e.sound = source.sound.value_or(false);
    }
    return e;
}

// A bound that is zero, negative or not finite counts as not given. With 30 to 200 of a 120 second
// source the end becomes 120 and the result 90; a start of 130 gives nothing.
std::optional<double> askedLength(std::optional<double> trimIn, std::optional<double> trimOut,
                                  std::optional<double> sourceLength) {
    const double start = trimIn && std::isfinite(*trimIn) && *trimIn > 0 ? *trimIn : 0;
    std::optional<double> end = trimOut && std::isfinite(*trimOut) && *trimOut > 0 ? trimOut : std::nullopt;
    if (sourceLength && std::isfinite(*sourceLength) && *sourceLength > 0)
        end = end ? std::min(*end, *sourceLength) : *sourceLength;
    if (!end || *end <= start) return std::nullopt;
    return *end - start;
}

namespace {

using Reading = FFmpegService::MediaReading;
using Stream = FFmpegService::StreamReading;

// What the file holds of each kind, as measured.
struct Held {
    bool picture = false;
    bool sound = false;
    bool anyStream = false;  // an audio or video stream, whether it decodes or not
    std::optional<double> lasts;
    std::optional<double> endsAt;
    // How far a cut may begin before its start without a key frame between:
    // absent when nothing limits it.
    std::optional<double> keyFrameGap;
};

// The longest stream of `kind` that decodes: its length and where it ends.
std::optional<std::pair<double, double>> longest(const QList<Stream>& streams, Stream::Kind kind) {
    std::optional<std::pair<double, double>> best;
    for (const Stream& stream : streams) {
        if (stream.kind != kind || !stream.decodes()) continue;
        const double length = *stream.decodedLength();
        if (!best || length > best->first) best = std::pair{length, *stream.framesEnd};
    }
    return best;
}

// Needs reading.probe to be set, which judge() checks first. Without measured streams the key
// frame gap stays absent, so the lead is then not narrowed.
Held heldBy(const Reading& reading, const Expectation& expected) {
    Held held;
    if (!reading.streams) {
        // The header alone: taken at its word.
        const EditorCompatibility::Probe& probe = *reading.probe;
        held.picture = probe.videoCodec.has_value();
        held.sound = probe.audioCodec.has_value();
        held.anyStream = held.picture || held.sound;
        held.lasts = probe.duration;
        if (probe.duration) held.endsAt = reading.startTime.value_or(0) + *probe.duration;
        return held;
    }
    const QList<Stream>& streams = *reading.streams;
    held.anyStream = !streams.isEmpty();
    const std::optional<std::pair<double, double>> picture = longest(streams, Stream::Kind::picture);
    const std::optional<std::pair<double, double>> sound = longest(streams, Stream::Kind::sound);
    held.picture = picture.has_value();
    held.sound = sound.has_value();
    // Only the kinds asked for count, so a longer or shorter stream nobody asked for does not sway
    // the length.
    QList<std::pair<double, double>> asked;
    if (expected.picture && picture) asked << *picture;
    if (expected.sound && sound) asked << *sound;
    if (asked.isEmpty()) {
        // Nothing says which streams matter: the longest that decodes.
        if (picture) asked << *picture;
        // Replaces the picture instead of joining it, since the loop below takes the minimum:
        // picture 100 and sound 120 must give 120 here.
        if (sound && (!picture || sound->first > picture->first)) asked = {*sound};
    }
    for (const auto& [length, end] : asked) {
        if (!held.lasts || length < *held.lasts) held.lasts = length;
        if (!held.endsAt || end < *held.endsAt) held.endsAt = end;
    }
    // The first picture stream that decodes settles the gap, even when it lacks a second key frame
    // and leaves it absent.
    for (const Stream& stream : streams) {
        if (stream.kind != Stream::Kind::picture || !stream.decodes()) continue;
        if (stream.firstKeyFrame && stream.secondKeyFrame)
            held.keyFrameGap = *stream.secondKeyFrame - *stream.firstKeyFrame;
        break;
    }
    return held;
}

QString lastsSentence(const QString& subject, double actual, double asked) {
    return subject + QStringLiteral(" lasts %1, not the %2 asked for.")
                         .arg(DownloadFormat::lengthTimecode(actual), DownloadFormat::lengthTimecode(asked));
}

}  // namespace

// Missing streams are reported before any length is compared. A wrong verdict carries no
// measurements, while fit and longer carry them for stretchWithin().
Verdict judge(const Reading& reading, const Expectation& expected, const QString& subject) {
    using Kind = Reading::Kind;
    const auto wrong = [](QString sentence) { return Verdict{Verdict::Kind::wrong, std::move(sentence), {}, {}}; };
    if (reading.kind == Kind::unreadable)
        return wrong(subject + QStringLiteral(" could not be read as audio or video."));
    // Nothing was learned about the file, so the default verdict, fit without measurements,
    // stands.
    if (reading.kind != Kind::read || !reading.probe) return {};

    const Held held = heldBy(reading, expected);
    if (!held.picture && !held.sound) {
        // Streams whose packets do not decode are no better than none at all.
        if (reading.streams && held.anyStream)
            return wrong(subject + QStringLiteral(" could not be read as audio or video."));
        return wrong(subject + QStringLiteral(" holds neither picture nor sound."));
    }
    if (expected.picture && !held.picture) return wrong(subject + QStringLiteral(" has no picture."));
    if (expected.sound && !held.sound) return wrong(subject + QStringLiteral(" has no sound."));

    Verdict verdict{Verdict::Kind::fit, {}, held.lasts, held.endsAt};
    if (!expected.length || !held.lasts) return verdict;
    const double asked = *expected.length;
    const double actual = *held.lasts;
    // For 300 seconds asked the slack is 3: under 297 is wrong. With a lead of 10 and key frames 4
    // apart the lead shrinks to 4, so over 307 is longer.
    const double slack = std::max(1.0, asked / 100);
    if (actual < asked - slack) return wrong(lastsSentence(subject, actual, asked));
    // Only a picture makes a cut begin at a key frame; sound is cut where asked.
    double lead = held.picture ? std::max(expected.lead, 0.0) : 0;
    if (held.keyFrameGap) lead = std::min(lead, *held.keyFrameGap);
    if (actual > asked + lead + slack) {
        verdict.kind = Verdict::Kind::longer;
        verdict.problem = lastsSentence(subject, actual, asked);
    }
    return verdict;
}

bool decodesPicture(const Reading& reading) {
    if (!reading.probe) return false;
    if (!reading.streams) return reading.probe->videoCodec.has_value();
    return longest(*reading.streams, Stream::Kind::picture).has_value();
}

// A longer file counts as a problem too, not just a wrong one.
std::optional<QString> problem(const Reading& reading, const Expectation& expected, const QString& subject) {
    const Verdict verdict = judge(reading, expected, subject);
    if (verdict.kind == Verdict::Kind::fit) return std::nullopt;
    return verdict.problem;
}

std::optional<Stretch> stretchWithin(const Reading& reading, const Verdict& verdict, double askedStart,
                                     double askedEnd) {
    if (verdict.kind != Verdict::Kind::longer || !verdict.lasts || !verdict.endsAt) return std::nullopt;
    const double asked = askedEnd - askedStart;
    // Written as a negation so that a NaN length is refused as well.
    if (!(asked > 0)) return std::nullopt;
    const double slack = std::max(1.0, asked / 100);
    // Asked for 60 to 90, a file lasting 35 from clock 0 is within 91, so the stretch is its last
    // 30 seconds, 5 to 35. A file lasting 300 is past 91 and is cut at 60 to 90. The start time is
    // subtracted because endsAt is on the file's own clock while seek positions count from its
    // start.
    const double start =
        *verdict.lasts <= askedEnd + slack ? *verdict.endsAt - reading.startTime.value_or(0) - asked : askedStart;
    return Stretch{std::max(start, 0.0), std::max(start, 0.0) + asked};
}

}  // namespace quorvel::DeliveredMedia
