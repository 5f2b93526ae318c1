#pragma once

#include "DownloadQuality.h"
#include "VideoMetadata.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Whether a video opens unchanged in a video editor (H.264, HEVC or ProRes
// video, editor-readable audio, an MP4/MOV/M4V container), and how to convert
// it when not: re-encode only what is not ready (video to HEVC, audio to AAC)
// and copy the rest into an MP4 file. Pure; callable from any thread.
namespace EditorCompatibility {

// What ffprobe says a file holds. An absent videoCodec means no video stream
// other than cover art.
struct Probe {
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<QString> pixelFormat;
    std::optional<qint64> height;
    std::optional<double> duration;  // seconds, positive and finite when present

    bool isTenBit() const;
    bool operator==(const Probe&) const = default;
};

enum class StreamAction { copy, convert };

struct Conversion {
    StreamAction video = StreamAction::copy;
    StreamAction audio = StreamAction::copy;
    bool tenBit = false;           // the re-encode keeps ten bits
    std::optional<qint64> height;  // sets the video bit rate
    QString sourceVideoCodec;      // lower case

    bool reencodesVideo() const { return video == StreamAction::convert; }
    bool operator==(const Conversion&) const = default;
};

// The advisory before a download.
struct Notice {
    enum class Kind { wontOpen, willConvert };
    Kind kind = Kind::willConvert;
    // wontOpen only: the height the user will most likely get, and the highest
    // height offered in H.264 (none when there is none).
    qint64 height = 0;
    std::optional<qint64> editableHeight;

    static Notice wontOpen(qint64 height, std::optional<qint64> editableHeight) {
        return {Kind::wontOpen, height, editableHeight};
    }
    static Notice willConvert() { return {}; }

    friend bool operator==(const Notice& a, const Notice& b) {
        return a.kind == b.kind &&
               (a.kind == Kind::willConvert || (a.height == b.height && a.editableHeight == b.editableHeight));
    }
};

struct PreviewPick {
    qint64 height = 0;
    bool isH264 = false;
    bool operator==(const PreviewPick&) const = default;
};

struct ResolutionDrop {
    qint64 height = 0;         // what the download will deliver
    qint64 skippedHeight = 0;  // the higher height that exists only in AV1
    bool operator==(const ResolutionDrop&) const = default;
};

const QStringList& editableVideoCodecs();
const QStringList& editableAudioCodecs();
const QStringList& editableContainers();

// Ten or twelve bits per sample ("yuv420p10le", "p010le", "gbrp12le", ...).
bool isTenBitPixelFormat(const QString& pixelFormat);

// ffprobe's arguments for `path` and the reading of its JSON output; absent when
// the output is not the expected JSON.
QStringList probeArguments(const QString& path);
std::optional<Probe> parseProbe(const QByteArray& json);
std::optional<Probe> parseProbe(const QString& json);

// Absent when the file is editor-ready or has no video (audio files are never
// converted). `fileExtension` has no dot.
std::optional<Conversion> conversion(const Probe& probe, const QString& fileExtension);

// ffmpeg's arguments; it overwrites `destination` and writes key=value progress
// lines ("out_time_us=...") to standard output.
QStringList ffmpegArguments(const QString& source, const QString& destination, const Conversion& conversion);

// "H.264", "VP9", ...; an unknown name in upper case.
QString displayName(const QString& codec);

// Before a download, from the engine's format list.
std::optional<Notice> notice(const std::optional<QList<VideoFormat>>& formats, const DownloadQuality& quality,
                             bool settingEnabled);
std::optional<ResolutionDrop> av1ResolutionDrop(const std::optional<QList<VideoFormat>>& formats,
                                                const DownloadQuality& quality, bool settingEnabled);
std::optional<PreviewPick> previewPick(const std::optional<QList<VideoFormat>>& formats, std::optional<qint64> ceiling,
                                       bool skippingAV1);
std::optional<qint64> highestH264Height(const std::optional<QList<VideoFormat>>& formats);

}  // namespace EditorCompatibility
}  // namespace quorvel
