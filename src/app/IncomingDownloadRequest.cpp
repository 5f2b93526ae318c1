/*
 * Builds a request from values chosen outside the application, dropping a trim bound or file name
 * that fails its rule instead of refusing the whole request.
 */
#include "IncomingDownloadRequest.h"

#include "Numeric.h"
#include "OutputPathTemplate.h"

namespace quorvel {

namespace {

std::optional<double> withinMediaRange(std::optional<double> seconds) {
    return seconds ? Numeric::timeOffset(*seconds) : std::nullopt;
}

}  // namespace

IncomingDownloadRequest IncomingDownloadRequest::make(QString mediaURL, std::optional<DownloadQuality> quality,
                                                      std::optional<AudioFormat> audioFormat,
                                                      std::optional<bool> enableSponsorBlock,
                                                      std::optional<bool> downloadSubtitles,
                                                      std::optional<double> trimIn, std::optional<double> trimOut,
                                                      const std::optional<QString>& customFilename) {
    // Filled by position in the order the fields are declared; the two switches share a type, as
    // do the two bounds, so a swap would still compile.
    return {std::move(mediaURL),
            quality,
            audioFormat,
            enableSponsorBlock,
            downloadSubtitles,
            withinMediaRange(trimIn),
            withinMediaRange(trimOut),
            customFilename ? cleanFilename(*customFilename) : std::nullopt};
}

std::optional<QString> IncomingDownloadRequest::cleanFilename(const QString& text) {
    QString name = text;
    // Done before the leading run is cut, so a dash made from a leading backslash can go too.
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    name = OutputPathTemplate::sanitizedComponent(name);
    qsizetype lead = 0;
    // One pass over all three kinds, since cutting one may expose another: "-. -clip" gives lead 4
    // and leaves "clip".
    while (lead < name.size() &&
           (name.at(lead) == QLatin1Char('-') || name.at(lead) == QLatin1Char('.') || name.at(lead).isSpace()))
        ++lead;
    name = name.mid(lead).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace quorvel
