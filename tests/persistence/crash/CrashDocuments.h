/*
 * Builds the lists and the settings value from a generation number alone. marker() turns the
 * number into text, and each builder stores that text in its records. Lengths, links and paths
 * repeat from one generation to the next, but ids and times are made at the call, so two results
 * for the same number are not equal.
 */
#pragma once

#include "AppSettings.h"
#include "DownloadItem.h"
#include "LibraryEntry.h"
#include "MonitoredChannel.h"

#include <QList>
#include <QString>

// The documents the crash writer saves over and over: every record of one
// generation carries its number, so a file mixing two writes shows at once.
namespace quorvel::crashtest {

inline QString marker(qint64 generation) {
    return QStringLiteral("generation %1").arg(generation);
}

inline QList<DownloadItem> items(qint64 generation) {
    QList<DownloadItem> out;
    for (int i = 0; i < 300; ++i) {
        DownloadItem item;
        item.url = QStringLiteral("https://video.example/watch?v=%1").arg(i);
        item.title = marker(generation);
        // Indexes 0, 3, ... 297 are completed, which makes 100 completed and 200 half-done items.
        item.status = i % 3 == 0 ? DownloadStatus::completed() : DownloadStatus::paused(0.5);
        item.createdAt = Timestamp::now();
        out.append(item);
    }
    return out;
}

inline QList<MonitoredChannel> channels(qint64 generation) {
    QList<MonitoredChannel> out;
    for (int i = 0; i < 20; ++i) {
        MonitoredChannel channel;
        channel.id = QUuid::createUuid();
        channel.url = QStringLiteral("https://video.example/@c%1").arg(i);
        channel.name = marker(generation);
        channel.isMonitoringEnabled = true;
        for (int v = 0; v < 50; ++v) channel.lastSeenVideoIDs.append(QStringLiteral("v%1").arg(v));
        out.append(channel);
    }
    return out;
}

inline QList<LibraryEntry> library(qint64 generation) {
    QList<LibraryEntry> out;
    // The fields are filled by position, so a new order in LibraryEntry must be followed here;
    // neighbouring std::nullopt values could shift without a compile error.
    for (int i = 0; i < 500; ++i)
        out.append(LibraryEntry{QUuid::createUuid(), marker(generation), std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, QStringLiteral("/media/%1.mp4").arg(i), std::nullopt,
                                LibraryMediaKind::video, std::nullopt, false, Timestamp::now()});
    return out;
}

inline AppSettings settings(qint64 generation) {
    AppSettings s = AppSettings::defaults();
    s.outputTemplate = marker(generation);
    return s;
}

}  // namespace quorvel::crashtest
