/*
 * Turns a monitored channel into what its row on the Channels screen shows. The functions keep no
 * state and work from their arguments and the translations. An avatar takes three steps:
 * stableIndex() hashes the name, avatarColor() maps that number to a fill in the given palette,
 * and avatarText() picks the letter colour for that fill. The status tests look at the same error
 * that stateLine() puts into words, so a failed check is not called up to date.
 */
#include "ChannelRow.h"

#include "ColorMath.h"
#include "DatePhrases.h"
#include "DownloadErrorPresenter.h"
#include "Graphemes.h"
#include "SafeBrowser.h"
#include "SystemPalette.h"
#include "TranslationContext.h"

namespace quorvel::ChannelRow {

namespace {

constexpr TranslationContext tr{"ChannelRow"};

}  // namespace

QString initials(const QString& name) {
    // Skipping empty parts keeps leading or doubled spaces from counting as words: "  open  air
    // cinema" gives "OA".
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return tr("CH");
    QString letters;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i) letters += Graphemes::leading(words[i], 1);
    return letters.toUpper();
}

int stableIndex(const QString& name) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : name.toUtf8()) {
        // The cast to quint8 matters where char is signed: a byte such as 0xC3 would otherwise
        // widen with its upper bits set and give another hash. Changing the seed, the factor or
        // the order of the two steps would recolour existing channels.
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return int(hash % paletteSize);
}

QColor avatarColor(int index, const SystemPalette& appearance) {
    const bool dark = appearance.isDark;
    // The remainder of a negative number is negative in C++, so it is shifted up and reduced
    // again: -1 becomes 7, and 8 becomes 0.
    switch (((index % paletteSize) + paletteSize) % paletteSize) {
        case 0:
            return appearance.blue;
        case 1:
            return dark ? QColor(0x5b, 0xc8, 0xe6) : QColor(0x1c, 0x8f, 0xa8);  // teal
        case 2:
            return dark ? QColor(0xc0, 0x61, 0xcb) : QColor(0x91, 0x41, 0xac);  // purple
        case 3:
            return appearance.orange;
        case 4:
            return appearance.green;
        case 5:
            return dark ? QColor(0x7d, 0x7a, 0xff) : QColor(0x58, 0x56, 0xd6);  // indigo
        case 6:
            return dark ? QColor(0x63, 0xe6, 0xe2) : QColor(0x00, 0xb8, 0xa9);  // mint
        default:
            return dark ? QColor(0xff, 0x6b, 0x9e) : QColor(0xe6, 0x3e, 0x7c);  // pink
    }
}

QColor avatarText(const QColor& fill) {
    const QColor white(Qt::white);
    return ColorMath::contrastRatio(white, fill) >= 4.5 ? white : QColor(Qt::black);
}

StateLine stateLine(const MonitoredChannel& channel) {
    // A recorded error wins even when lastCheckedAt is set too.
    if (const std::optional<QString>& error = channel.lastCheckError) {
        // Checks read without a browser's sign-in; all that is kept of a failed
        // one is its text.
        const DownloadErrorPresenter::Presentation read =
            DownloadErrorPresenter::presentFailedRead(*error, QString(), std::nullopt);
        return {StateLine::Kind::error, read.summary, read.advice.value_or(QString()), *error};
    }
    if (channel.lastCheckedAt)
        return {StateLine::Kind::checked,
                tr("Checked %1").arg(DatePhrases::abbreviated(channel.lastCheckedAt->toDateTime())),
                {},
                {}};
    return {StateLine::Kind::pending, tr("Checking soon…"), {}, {}};
}

bool showsNewCount(const MonitoredChannel& channel) {
    return channel.newVideosCount >= 1;
}

bool showsUpToDate(const MonitoredChannel& channel) {
    // A failed check without new uploads shows neither status, while one with new uploads still
    // shows their count.
    return !showsNewCount(channel) && !channel.lastCheckError;
}

QString newCountText(qint64 count) {
    return tr("%1 new").arg(count);
}

bool hasSafeLink(const MonitoredChannel& channel) {
    return SafeBrowser::urlIfSafe(channel.url).has_value();
}

QString autoQueueHelp(bool autoQueueNewUploads) {
    if (autoQueueNewUploads) return tr("Automatically downloads new video uploads when discovered");
    return tr(
        "Checks this channel for new uploads. They are only counted until \u201cAuto-Queue New Uploads\u201d is "
        "turned on.");
}

QString newCountHelp(bool autoQueueNewUploads) {
    if (autoQueueNewUploads) return tr("Click to mark new uploads as seen");
    return tr(
        "New uploads are only counted until \u201cAuto-Queue New Uploads\u201d is turned on. Click to mark them "
        "as seen.");
}

QString openAccessibleName(const QString& name) {
    return tr("Open %1 in browser").arg(name);
}

QString markSeenAccessibleName(const QString& name) {
    return tr("Mark new uploads for %1 as seen").arg(name);
}

QString autoQueueAccessibleName(const QString& name) {
    return tr("Auto-queue %1").arg(name);
}

QString removeAccessibleName(const QString& name) {
    return tr("Stop monitoring %1").arg(name);
}

}  // namespace quorvel::ChannelRow
