#pragma once

#include "ProgressDetail.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quorvel {

// Readers of the lines yt-dlp prints while it downloads (and of the ffmpeg lines
// it passes through for a section download). Pure and callable from any thread;
// every reader is total: a line it does not understand yields nothing.
namespace YtDlpService {

// What a progress line for "(frag 0/N)" reports. The DASH downloader counts its
// initialisation fragment as fragment 0, whose percentage says nothing; the HLS
// downloader counts the fragments already done, so fragment 0 is media on its way.
enum class FirstFragment { initialisation, media };

// A percentage line with its size, speed and ETA; progress is the raw fraction,
// not clamped.
std::optional<ProgressDetail> parseProgressDetail(const QString& line,
                                                  FirstFragment firstFragment = FirstFragment::initialisation);
std::optional<double> parseProgress(const QString& line);

// A progress line for fragment 0 (the initialisation fragment of a DASH stream).
bool isFragmentInitLine(const QString& line);
// The fragment numbering of the downloader that a "[hlsnative]" or
// "[dashsegments]" line announces; nothing for any other line.
std::optional<FirstFragment> parseFragmentDownloader(const QString& line);
bool isMergeLine(const QString& line);

// ffmpeg's "time=HH:MM:SS.ss" in seconds, and its "speed=N.Nx" factor.
std::optional<double> parseSectionTime(const QString& line);
std::optional<double> parseSectionSpeed(const QString& line);

// The ids of "[info] ...: Downloading N format(s): 137+140", in order.
std::optional<QStringList> parseFormatAnnouncement(const QString& line);
// The file of a "Destination:" or "... has already been downloaded" line.
std::optional<QString> parseDestinationPath(const QString& line);

// What ffmpeg set out to write when the engine ran it to fetch a section (or a
// stream it hands to ffmpeg): the picture and the sound among the streams of
// its last "Output #0" report, cover art aside. Absent when the output holds no
// such report.
struct AnnouncedStreams {
    bool picture = false;
    bool sound = false;
    friend bool operator==(const AnnouncedStreams&, const AnnouncedStreams&) = default;
};
std::optional<AnnouncedStreams> parseAnnouncedStreams(const QString& engineOutput);

bool isNonMediaDestination(const QString& path);
bool isAudioDestination(const QString& path);
// A per-format file ("name.f137.mp4") that the engine merges afterwards.
bool isIntermediateStreamDestination(const QString& path);
bool isKnownAudioFormatId(const QString& id);

// Building blocks, exposed for tests.
struct Count {
    double number = 0;
    QString unit;
};
std::optional<Count> splitCount(QStringView text);
std::optional<double> byteMultiplier(QStringView unit);
std::optional<double> parseByteRate(QStringView text);
std::optional<qint64> parseETA(QStringView text);

}  // namespace YtDlpService
}  // namespace quorvel
