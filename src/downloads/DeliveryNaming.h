#pragma once

#include "JobRunning.h"
#include "OutputPathTemplate.h"

#include <QString>

#include <optional>
#include <stop_token>
#include <utility>

namespace quorvel {

class ProcessRunning;

// How a job's file is named and placed when it is delivered, and whether the
// subtitles asked for arrived with it. Safe on any thread.
namespace DeliveryNaming {

struct Destination {
    QString directory;
    QString fileName;
    bool operator==(const Destination&) const = default;
};

// A file name's stem and extension: the text after its last dot, none when
// the dot leads or ends the name.
std::pair<QString, QString> splitName(const QString& fileName);
// " (trimmed)" once at the end of the stem of a name or path.
QString withTrimSuffix(const QString& nameOrPath);
// The name shortened, at whole characters, to one folder entry that the
// workspace's move keeps as it is; the extension and a trim suffix survive
// unless they leave no room for "Untitled", and then are cut too. A stem of
// which not one whole character fits becomes "Untitled". Never empty.
QString fittedFileName(const QString& fileName);
// The name of a cut of `sourceFileName` in the job's workspace: its stem
// cleaned as a delivered name's (never empty, never hidden) with " (trimmed)"
// and the source's extension, which tells ffmpeg the container to write.
QString cutFileName(const QString& sourceFileName);

// A custom file name, cleaned to one entry of a folder, with `path`'s
// extension; absent when there is none or nothing usable is left.
std::optional<QString> customName(const std::optional<QString>& customFilename, const QString& path);
// Folder and file name for delivering `path`, downloaded for `request`, under
// the user's pattern in `downloadDirectory`; `channel` fills the pattern's
// channel. A trimmed cut carries " (trimmed)" once. The name always fits one
// folder entry.
Destination destination(const QString& path, const JobRequest& request, const QString& downloadDirectory,
                        const OutputPathTemplate& pattern, const std::optional<QString>& channel,
                        std::optional<qint64> height, bool trimmedCut);

// A subtitle side file ("srt", "vtt", "ass", "lrc", any case) named after the
// media file's stem and a dot, in the same folder.
bool hasSubtitleSidecar(const QString& mediaPath);
// Whether the subtitles the request asked for arrived: absent when none were
// asked for, when only a section was downloaded, or when it cannot be told.
std::optional<bool> subtitlesDelivered(const JobRequest& request, const QString& filePath,
                                       const std::optional<QString>& ffprobe, ProcessRunning& runner,
                                       std::stop_token stop = {});

}  // namespace DeliveryNaming
}  // namespace quorvel
