#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The short site name of a link: its lower-case host without one "www." or "m.".
namespace SourceSite {

// None when the text is not a link with a host (a bare host name has none).
std::optional<QString> host(const QString& url);

}  // namespace SourceSite
}  // namespace quorvel
