#pragma once

#include "DownloadQuality.h"

#include <QString>

#include <optional>

namespace quorvel {

// One download asked for from outside the application (the URL scheme, an opened
// link file, a link handed over at start): the link and the options the sender
// chose. An absent option means "take the form's or the settings' value".
// Build through make(), which applies the range and file-name rules.
struct IncomingDownloadRequest {
    QString mediaURL;  // as given; validated where it is used
    std::optional<DownloadQuality> quality;
    std::optional<AudioFormat> audioFormat;
    std::optional<bool> enableSponsorBlock;
    std::optional<bool> downloadSubtitles;
    std::optional<double> trimIn;   // seconds, finite, 0...14,400
    std::optional<double> trimOut;  // the same; may lie before trimIn
    std::optional<QString> customFilename;

    // Trim bounds outside 0...14,400 s (or not finite) become absent; the file
    // name becomes cleanFilename() of it.
    static IncomingDownloadRequest make(QString mediaURL, std::optional<DownloadQuality> quality = std::nullopt,
                                        std::optional<AudioFormat> audioFormat = std::nullopt,
                                        std::optional<bool> enableSponsorBlock = std::nullopt,
                                        std::optional<bool> downloadSubtitles = std::nullopt,
                                        std::optional<double> trimIn = std::nullopt,
                                        std::optional<double> trimOut = std::nullopt,
                                        const std::optional<QString>& customFilename = std::nullopt);

    // A file name that comes from any web page, reduced to one harmless name:
    // no separators ("/", "\"), no control characters, never "." or "..", no
    // leading "." or "-" (a hidden file, or a name a tool would read as an
    // option), at most 200 UTF-8 bytes. Absent when nothing is left.
    static std::optional<QString> cleanFilename(const QString& text);

    friend bool operator==(const IncomingDownloadRequest&, const IncomingDownloadRequest&) = default;
};

}  // namespace quorvel
