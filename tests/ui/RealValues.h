#pragma once

// Stored state as a user's really reads, for the tests that draw the screens:
// every value a column or row shows is known and as long as real ones get:
// sizes in KB, MB and GB, lengths over an hour, today's dates, a site that is a
// bare address and one that is a long host name, long titles, audio beside
// video. Pictures of rows that show "–" measure nothing a user meets.

#include "DownloadItem.h"
#include "LibraryEntry.h"
#include "MonitoredChannel.h"
#include "SourceSite.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>

namespace quorvel::test::real {

// A moment of today: `minutes` before now.
inline Timestamp minutesAgo(int minutes) {
    return Timestamp::fromUnixSeconds(double(QDateTime::currentSecsSinceEpoch() - 60 * qint64(minutes)));
}

// Byte counts that read "11.8 MB", "27.1 KB", "1.9 GB" and "323.4 MB".
inline constexpr qint64 elevenPointEightMB = 12373197;
inline constexpr qint64 twentySevenPointOneKB = 27750;
inline constexpr qint64 onePointNineGB = 2040109466;
inline constexpr qint64 threeHundredTwentyThreeMB = 339111526;

// Four entries, newest first as the Library lists them, each file written into
// `folder`: a 1080p video from a bare address, an audio clip of a few KB from a
// long host, a 2160p talk of over two hours and GB, a 720p video of hundreds of MB.
inline QList<LibraryEntry> library(const QString& folder) {
    struct Values {
        const char* title;
        const char* channel;
        const char* url;
        const char* file;
        double duration;
        qint64 size;
        std::optional<qint64> height;
        LibraryMediaKind kind;
        int minutesAgo;
    } const values[] = {
        {"Mountain timelapse over the Dolomites, from first light to the last", "Alpine Light Studio",
         "http://127.0.0.1:8000/timelapse.mp4", "timelapse.mp4", 4127, elevenPointEightMB, 1080,
         LibraryMediaKind::video, 2},
        {"Door chime", "Conservatoire Sound Archive",
         "https://media.conservatoire-recordings.example.org/sounds/door-chime", "Door chime.m4a", 3,
         twentySevenPointOneKB, std::nullopt, LibraryMediaKind::audio, 30},
        {"Conference keynote: the whole opening day, with questions from the hall", "Open Source Summit Europe",
         "https://videos.example-conference.org/w/keynote", "keynote.mp4", 8049, onePointNineGB, 2160,
         LibraryMediaKind::video, 60},
        {"Cooking basics: knife skills, stocks and sauces", "Kitchen Table", "https://www.youtube.com/watch?v=cook01",
         "cooking.mp4", 754, threeHundredTwentyThreeMB, 720, LibraryMediaKind::video, 90},
    };
    QList<LibraryEntry> entries;
    for (const Values& v : values) {
        LibraryEntry e;
        e.id = QUuid::createUuid();
        e.title = QString::fromUtf8(v.title);
        e.channel = QString::fromUtf8(v.channel);
        e.sourceURL = QString::fromUtf8(v.url);
        e.site = SourceSite::host(*e.sourceURL);
        e.filePath = QDir(folder).filePath(QString::fromUtf8(v.file));
        e.duration = v.duration;
        e.fileSize = v.size;
        e.height = v.height;
        e.kind = v.kind;
        e.addedAt = minutesAgo(v.minutesAgo);
        writeFile(e.filePath, "media");
        entries << e;
    }
    return entries;
}

// A queue item as an earlier run stored it, with its details known.
inline DownloadItem item(const QString& title, const QString& url, DownloadStatus status, double duration,
                         std::optional<qint64> totalBytes = std::nullopt) {
    DownloadItem item;
    item.url = url;
    item.title = title;
    item.status = std::move(status);
    item.duration = duration;
    item.totalBytes = totalBytes;
    return item;
}

// A queue in every kind of state, oldest first as the queue file holds it: paused
// at 42 % of 1.9 GB, a trim that failed, a failure, one waiting, a 4K video of
// 323.4 MB delivered at 1440p, an MP3 of 11.8 MB and an M4A of 27.1 KB delivered.
inline QList<DownloadItem> queueOfEveryKind() {
    DownloadItem paused = item(QStringLiteral("Cooking basics: knife skills, stocks and sauces"),
                               QStringLiteral("https://www.youtube.com/watch?v=cook01"), DownloadStatus::paused(0.42),
                               754, onePointNineGB);
    paused.lastProgress = 0.42;
    DownloadItem trimmed = item(QStringLiteral("Conference keynote: the whole opening day"),
                                QStringLiteral("https://videos.example-conference.org/w/keynote"),
                                DownloadStatus::trimFailed(QStringLiteral("Cut failed")), 8049, onePointNineGB);
    DownloadItem failed =
        item(QStringLiteral("Members-only stream"), QStringLiteral("https://www.youtube.com/watch?v=members1"),
             DownloadStatus::failed(QStringLiteral("ERROR: [youtube] x1: Join this channel to get access")), 5400);
    DownloadItem waiting = item(QStringLiteral("Evening news"), QStringLiteral("http://127.0.0.1:8000/news.mp4"),
                                DownloadStatus::queued(), 1800);
    DownloadItem done = item(QStringLiteral("Mountain timelapse over the Dolomites"),
                             QStringLiteral("https://www.youtube.com/watch?v=timelapse"), DownloadStatus::completed(),
                             4127, threeHundredTwentyThreeMB);
    done.options.quality = DownloadQuality::fourK();
    done.deliveredHeight = 1440;
    done.options.enableSponsorBlock = true;
    DownloadItem song = item(QStringLiteral("Morning Song (live at the conservatoire)"),
                             QStringLiteral("https://media.conservatoire-recordings.example.org/live/morning-song"),
                             DownloadStatus::completed(), 3725, elevenPointEightMB);
    song.options.quality = DownloadQuality::audioOnly();
    song.options.audioFormat = AudioFormat::mp3;
    DownloadItem chime = item(QStringLiteral("Door chime"),
                              QStringLiteral("https://media.conservatoire-recordings.example.org/sounds/door-chime"),
                              DownloadStatus::completed(), 3, twentySevenPointOneKB);
    chime.options.quality = DownloadQuality::audioOnly();
    chime.options.audioFormat = AudioFormat::m4a;
    return {paused, trimmed, failed, waiting, done, song, chime};
}

// Channels as a check leaves them: one checked a minute ago with new uploads,
// one whose last check failed, both with long names.
inline QList<MonitoredChannel> channels() {
    MonitoredChannel checked;
    checked.url = QStringLiteral("https://www.youtube.com/@alpinelightstudio");
    checked.name = QStringLiteral("Alpine Light Studio: timelapses and long walks");
    checked.newVideosCount = 2;
    checked.lastCheckedAt = minutesAgo(1);
    MonitoredChannel failing;
    failing.url = QStringLiteral("https://videos.example-conference.org/c/open-source-summit-europe");
    failing.name = QStringLiteral("Open Source Summit Europe");
    failing.lastCheckedAt = minutesAgo(45);
    failing.lastCheckError = QStringLiteral(
        "Extraction failed: ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or "
        "service not known>");
    return {checked, failing};
}

}  // namespace quorvel::test::real
