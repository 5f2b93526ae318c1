#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The short site name of a link: its lower-case host without one "www." or "m.".
namespace SourceSite {

// None when the text is not a link with a host (a bare host name has none).
std::optional<QString> host(const QString& url);

// Whether a lower-case host name is the main video site's: its domain, any
// subdomain of it, or its short-link host.
bool isMainVideoHost(const QString& host);

}  // namespace SourceSite
}  // namespace quorvel
