#pragma once

#include <QJsonObject>
#include <QString>

namespace quorvel {

// Where the installed (or built) application keeps its parts. The build tree and
// the install prefix share one shape:
//   <prefix>/bin/quorvel
//   <prefix>/libexec/quorvel/   yt-dlp, ffmpeg, ffprobe, SHA256SUMS
//   <prefix>/share/quorvel/     Info.json
namespace InstallLayout {

// The prefix of the running executable (the parent of its bin/ folder).
QString prefix();
QString toolsDirectory();
QString dataDirectory();

// The application's information ("Version", "Build", "StatusFeedURL", the
// browser extension's pages), read once from share/quorvel/Info.json. Empty
// when the file is missing or unreadable.
QJsonObject bundleInfo();
// One key of bundleInfo() as text; empty when absent or not text.
QString bundleValue(const QString& key);

}  // namespace InstallLayout
}  // namespace quorvel
