#pragma once

#include <QLatin1String>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace quorvel {

// Which remote thumbnail links may be fetched, and in which form. Thumbnail
// links come from the engine's video details, so they are outside input: only
// HTTPS, no credentials, the standard port, and a fixed list of image hosts.
// The first site's thumbnails are rewritten to one canonical link per video, so
// every size and format variant shares one cache file. Pure; any thread.
namespace RemoteThumbnailPolicy {

// Domain suffixes of the image hosts whose thumbnails are shown, lower case,
// without a leading dot. Entry 0 is the site whose links are rewritten.
inline constexpr std::array<QLatin1String, 8> allowedHostSuffixes{
    QLatin1String("ytimg.com"),      // YouTube
    QLatin1String("vimeocdn.com"),   // Vimeo
    QLatin1String("dmcdn.net"),      // Dailymotion
    QLatin1String("jtvnw.net"),      // Twitch
    QLatin1String("sndcdn.com"),     // SoundCloud
    QLatin1String("bcbits.com"),     // Bandcamp
    QLatin1String("twimg.com"),      // X (Twitter)
    QLatin1String("tiktokcdn.com"),  // TikTok
};
inline constexpr QLatin1String rewrittenDomain = allowedHostSuffixes[0];
inline constexpr QLatin1String canonicalThumbnailHost{"i.ytimg.com"};

// The vetted link to fetch (possibly rewritten to the canonical form, never
// with a fragment), or nothing when the link must not be fetched.
std::optional<QUrl> fetchURL(const std::optional<QString>& link);

// `host` (lower case) equals an entry or ends with "." and an entry.
bool isAllowed(const QString& host);

// Whether a redirect during a thumbnail download may go to `target`: the same
// test as the first link. The target is followed as it is, not rewritten.
bool allowsRedirect(const QUrl& target);

}  // namespace RemoteThumbnailPolicy
}  // namespace quorvel
