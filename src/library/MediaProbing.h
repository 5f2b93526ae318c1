#pragma once

#include "LibraryEntry.h"

#include <QUrl>

#include <optional>
#include <stop_token>

namespace quorvel {

// Reads the kind, duration and picture height of a media file. Blocks its caller
// (call it off the GUI thread); never fails with an error: absent means the file
// can't be read or holds neither audio nor video (or `stop` was requested).
class MediaProbing {
public:
    virtual ~MediaProbing() = default;
    virtual std::optional<MediaProbeResult> probe(const QUrl& fileUrl, std::stop_token stop) = 0;
};

}  // namespace quorvel
