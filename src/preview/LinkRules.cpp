/*
 * Answers three independent questions about the text of a link field, keeping no state between
 * calls: whether it points to a playlist, how many characters an edit brought in, and how many
 * valid links it holds. The playlist check picks a rule by host and falls back to a general one.
 * The edit count compares whole visible characters, and the link count leaves the validity of each
 * word to WebLink.
 */
#include "LinkRules.h"

#include "WebLink.h"

#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>

namespace quorvel {

namespace {

// How a site's links mark a playlist or collection, from the lower-cased path and query.
using PlaylistRule = bool (*)(const QString& path, const QString& query);

bool videoSitePlaylist(const QString& path, const QString& query) {
    return query.contains(QLatin1String("list=")) || path.contains(QLatin1String("/playlist"));
}

// The query is ignored, so a single track whose query merely mentions "/sets/" does not count as a
// playlist.
bool audioSitePlaylist(const QString& path, const QString&) {
    return path.contains(QLatin1String("/sets/"));
}

bool otherSitePlaylist(const QString& path, const QString& query) {
    return path.contains(QLatin1String("/playlist")) || path.contains(QLatin1String("/album/")) ||
           query.contains(QLatin1String("list="));
}

// Matched as parts of the lower-cased host, first match wins: the main video
// site under any of its country domains and its short-link host, and the audio site.
struct SiteRule {
    QLatin1StringView hostFragment;
    PlaylistRule isPlaylist;
};
constexpr SiteRule kPlaylistSites[] = {
    {QLatin1StringView("youtube."), videoSitePlaylist},
    {QLatin1StringView("youtu.be"), videoSitePlaylist},
    {QLatin1StringView("soundcloud.com"), audioSitePlaylist},
};

// The views point into `text`, which must outlive the list. An emoji made of several UTF-16 units
// comes out as one entry; the finder's -1 past the last boundary ends the loop.
QList<QStringView> graphemes(const QString& text) {
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        clusters.append(QStringView(text).mid(start, end - start));
        start = end;
    }
    return clusters;
}

}  // namespace

bool LinkRules::isPlaylistURL(const QString& text) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed);
    if (url.isValid() && !url.host().isEmpty()) {
        const QString host = url.host().toLower();
        const QString path = url.path().toLower();
        const QString query = url.query().toLower();
        for (const SiteRule& site : kPlaylistSites) {
            // The first matching site decides alone: "list=" in an audio site link never reaches
            // the general rule.
            if (host.contains(site.hostFragment)) return site.isPlaylist(path, query);
        }
        return otherSitePlaylist(path, query);
    }
    // Text without a scheme, such as "youtube.com/playlist?list=a", parses as a bare path with no
    // host, so the raw text is searched instead.
    return trimmed.contains(QLatin1String("list=")) || trimmed.contains(QLatin1String("/playlist"));
}

int LinkRules::insertedCharacterCount(const QString& oldText, const QString& newText) {
    // Kept in named variables because the grapheme lists below refer to their characters.
    const QString oldTrimmed = oldText.trimmed();
    const QString newTrimmed = newText.trimmed();
    const QList<QStringView> before = graphemes(oldTrimmed);
    const QList<QStringView> after = graphemes(newTrimmed);
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix, or repeated characters would count twice. From
    // "aa" to "aaa" the prefix is 2 and the suffix stays 0, giving 1 inserted; from "abc" to
    // "abXYc" they are 2 and 1, giving 2.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return static_cast<int>(std::max<qsizetype>(0, after.size() - prefix - suffix));
}

int LinkRules::linkCount(const QString& text) {
    int count = 0;
    qsizetype start = 0;
    // Runs one step past the end, which acts as a final separator; otherwise a last word without a
    // space after it would be missed.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !text.at(at).isSpace()) continue;
        // Equal positions mean an empty stretch between two spaces, which is skipped. A repeated
        // link counts each time.
        if (at > start) count += WebLink::isValid(text.mid(start, at - start));
        start = at + 1;
    }
    return count;
}

}  // namespace quorvel
