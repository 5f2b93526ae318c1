#pragma once

#include "IncomingDownloadRequest.h"

#include <QString>

#include <optional>

namespace quorvel {

// Reads the application's own "quorvel:" links, as the bookmarklet, the browser
// extensions and other applications send them, into download requests. Takes
// the argument text exactly as it arrived (a parsed URL would already have
// normalised what the direct-prefix form depends on). Three spellings, tried
// in this order:
//   quorvel://https://host/path?q            the web link itself after the prefix
//                                            (also "https//host" or "https/host")
//   quorvel://download?url=<link>&quality=…  a "url" query parameter with options
//   quorvel://host.tld/path?q                read as https://host.tld/path?q
// Anything else, and any request whose link is no web link (WebLink), gives
// nothing.
namespace URLSchemeHandler {

inline constexpr char scheme[] = "quorvel";

std::optional<IncomingDownloadRequest> parse(const QString& url);

// What link handling makes of a link that arrives from outside: the request of a
// link of this scheme, else, for a web link, a request for it as given with no
// options, else nothing.
std::optional<IncomingDownloadRequest> linkRequest(const QString& link);

// The web link of a direct-prefix link, not yet validated; nothing for the
// other spellings.
std::optional<QString> directPrefixTarget(const QString& url);

}  // namespace URLSchemeHandler
}  // namespace quorvel
