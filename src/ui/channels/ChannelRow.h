#pragma once

#include "MonitoredChannel.h"

#include <QColor>
#include <QString>

namespace quorvel {

struct SystemPalette;

// What one row of the Channels screen shows of its channel: the initials
// avatar, the line under the name, the upload status and the texts that
// assistive technology reads.
namespace ChannelRow {

// The number of avatar colours.
inline constexpr int paletteSize = 8;

// The first character (a whole grapheme) of each of the first two words, split
// at spaces only, upper-cased; "CH" when the name has no word.
QString initials(const QString& name);

// The avatar colour's index: FNV-1a (64 bit) of the name's UTF-8 bytes, modulo
// the palette size, so a channel keeps its colour across launches.
int stableIndex(const QString& name);

// Blue, teal, purple, orange, green, indigo, mint and pink, in the appearance.
QColor avatarColor(int index, const SystemPalette& appearance);

// White on the avatar when it reaches a contrast of 4.5 there, else black.
QColor avatarText(const QColor& fill);

// The line under the name: why the last check failed, when it was checked, or
// that the first check is still to come. A failure reads as the New Download
// form reads a failed details read: a sentence and, where there is one, the way
// out; the engine's own words are only the help.
struct StateLine {
    enum class Kind { error, checked, pending };
    Kind kind = Kind::pending;
    QString text;
    QString advice;  // error only; empty without a way out
    QString help;    // the whole error as the check reported it; empty otherwise
};
StateLine stateLine(const MonitoredChannel& channel);

// The upload status at the right: the count of new uploads, "Up to date", or
// nothing when the error in the state line stands for it.
bool showsNewCount(const MonitoredChannel& channel);
bool showsUpToDate(const MonitoredChannel& channel);
QString newCountText(qint64 count);

// The channel's page may be opened and its link copied (an http(s) link with a host).
bool hasSafeLink(const MonitoredChannel& channel);

// The help of a row's Auto-queue switch and of its new-uploads badge, with the
// screen's "Auto-Queue New Uploads" on or off: while it is off a check only
// counts new uploads, and both say so.
QString autoQueueHelp(bool autoQueueNewUploads);
QString newCountHelp(bool autoQueueNewUploads);

QString openAccessibleName(const QString& name);
QString markSeenAccessibleName(const QString& name);
QString autoQueueAccessibleName(const QString& name);
QString removeAccessibleName(const QString& name);

}  // namespace ChannelRow
}  // namespace quorvel
