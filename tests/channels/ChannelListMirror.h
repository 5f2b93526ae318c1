/*
 * Keeps a copy of a channel service's id list up to date from its row signals and checks each
 * signal against the service as it arrives. A signal sent before a change stores its row range,
 * and the one sent after must name the same range before the copy is edited. A test makes its
 * edits, then calls matches() and reads the counters. The service must outlive the mirror.
 */
#pragma once

#include "ChannelMonitorService.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <gtest/gtest.h>

namespace quorvel::test {

// Follows a channel service through its row-level signals alone, as a list
// model would, and checks at every signal that the rows it names are the ones
// that change: after any sequence of edits the mirror must equal the list.
class ChannelListMirror {
public:
    explicit ChannelListMirror(ChannelMonitorService& service) : service_(service) {
        for (const MonitoredChannel& channel : service.channels()) ids_.append(channel.id);
        QObject::connect(&service, &ChannelMonitorService::channelsAboutToBeInserted, &context_,
                         [this](int first, int last) {
                             // The signal has to come before the list changes, so both sizes still
                             // agree here.
                             EXPECT_EQ(service_.channels().size(), ids_.size());
                             EXPECT_TRUE(first >= 0 && first <= ids_.size() && last >= first);
                             pending_ = {first, last};
                         });
        QObject::connect(&service, &ChannelMonitorService::channelsInserted, &context_, [this](int first, int last) {
            EXPECT_EQ(pending_, std::make_pair(first, last));
            // Going upwards puts each id at its final row: inserting rows 1 to 2 into a, b gives
            // a, x, y, b.
            for (int row = first; row <= last; ++row) ids_.insert(row, service_.channels().at(row).id);
            EXPECT_EQ(service_.channels().size(), ids_.size());
            ++inserted;
        });
        QObject::connect(&service, &ChannelMonitorService::channelsAboutToBeRemoved, &context_,
                         [this](int first, int last) {
                             // An ASSERT leaves the lambda at once, so the loop below never
                             // indexes outside either list.
                             ASSERT_TRUE(first >= 0 && last >= first && last < ids_.size());
                             for (int row = first; row <= last; ++row)
                                 EXPECT_EQ(service_.channels().at(row).id, ids_.at(row));
                             pending_ = {first, last};
                         });
        QObject::connect(&service, &ChannelMonitorService::channelsRemoved, &context_, [this](int first, int last) {
            EXPECT_EQ(pending_, std::make_pair(first, last));
            // Both ends are included, so rows 2 to 4 are three entries.
            ids_.remove(first, last - first + 1);
            EXPECT_EQ(service_.channels().size(), ids_.size());
            ++removed;
        });
        QObject::connect(&service, &ChannelMonitorService::channelChanged, &context_, [this](int row) {
            ASSERT_TRUE(row >= 0 && row < ids_.size());
            EXPECT_EQ(service_.channels().at(row).id, ids_.at(row));
            ++changed;
        });
    }

    // Whether the mirror holds the service's channels, in order.
    bool matches() const {
        QList<QUuid> actual;
        for (const MonitoredChannel& channel : service_.channels()) actual.append(channel.id);
        return actual == ids_;
    }

    int inserted = 0;
    int removed = 0;
    int changed = 0;

private:
    ChannelMonitorService& service_;
    // Receiver of every connection: when the mirror goes, its connections go too, and no lambda is
    // called with a dead `this`.
    QObject context_;
    QList<QUuid> ids_;
    // Starts as a range no signal can name, so a first change without its announcement fails the
    // comparison.
    std::pair<int, int> pending_{-1, -1};
};

}  // namespace quorvel::test
