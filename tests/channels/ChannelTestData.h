#pragma once

#include "MonitoredChannel.h"
#include "Timestamp.h"

#include <QString>
#include <QStringList>

namespace quorvel::test {

// The engine's flat-listing lines for entries with these ids.
inline QStringList entries(const QStringList& ids) {
    QStringList lines;
    for (const QString& id : ids) lines << QStringLiteral(R"({"id": "%1", "title": "Video %1"})").arg(id);
    return lines;
}

// A channel before its first check.
inline MonitoredChannel channelAt(const QString& url, const QString& name) {
    MonitoredChannel channel;
    channel.url = url;
    channel.name = name;
    return channel;
}

// A channel past its first check.
inline MonitoredChannel seeded(const QString& url, const QString& name, const QStringList& seen) {
    MonitoredChannel channel = channelAt(url, name);
    channel.lastCheckedAt = Timestamp::now().addingSeconds(-3600);
    channel.lastSeenVideoIDs = seen;
    return channel;
}

}  // namespace quorvel::test
