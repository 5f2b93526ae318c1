/*
 * Builds the engine's argument lists for downloads, metadata, playlists and the version query.
 * Both download attempts go through downloadArgs and differ in client choice, format selector and
 * extra arguments. The trim helpers share formatDownloadSection as their test of a valid trim, so
 * section, duration and subtitle decisions agree on it. Lists that carry a link end with "--" and
 * the link, so a link is never read as an option.
 */
#include "YtDlpCommandLines.h"

#include "AppLog.h"
#include "Numeric.h"
#include "SourceSite.h"
#include "TextRules.h"
#include "YtDlpService.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace quorvel::YtDlpCommandLines {

using YtDlpService::YtDlpError;

namespace {

enum class Attempt { primary, fallback };

const QHash<QString, QStringList>& subtitleRegions() {
    static const QHash<QString, QStringList> regions{
        {QStringLiteral("en"), {"US", "GB", "AU", "IN", "IE", "NZ"}},
        {QStringLiteral("es"), {"419", "ES", "MX", "US"}},
        {QStringLiteral("pt"), {"BR", "PT"}},
        {QStringLiteral("fr"), {"FR"}},
        {QStringLiteral("de"), {"DE", "AT"}},
        {QStringLiteral("zh"), {"Hans", "Hant", "CN", "TW", "HK"}},
    };
    return regions;
}

// Escapes the pattern characters of the engine's regular expressions; letters,
// digits and "-" stay as they are.
QString escapedPattern(const QString& text) {
    // One pass over the text, so an added backslash is not escaped again: "en.*" becomes "en\.\*".
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (special.contains(c)) escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// Whole seconds are written without decimals, others with two: 90 gives "90", 12.5 gives "12.50".
// formatDownloadSection has already limited the value to 0 up to the maximum duration.
QString sectionNumber(double x) {
    if (x == std::trunc(x)) return QString::number(Numeric::int64(x, 0, qint64(Numeric::maximumMediaDuration)));
    return QString::number(x, 'f', 2);
}

// Fails only for an unsupported link. An unusable trim is no error: it adds no section, and the
// whole media is downloaded.
Result<QStringList, YtDlpError> downloadArgs(const AttemptOptions& a, Attempt attempt) {
    const DownloadOptions& o = a.options;
    if (!YtDlpService::isSupportedLink(a.url)) {
        qCWarning(AppLog::engine()) << "Refusing to download an unsupported link" << AppLog::redactedLink(a.url);
        return Result<QStringList, YtDlpError>::failure(YtDlpError::unsupportedLink());
    }
    const bool primary = attempt == Attempt::primary;
    const bool audioOnly = o.quality.kind == DownloadQuality::Kind::audioOnly;
    // A start without an end and without a known source length gives no section here, yet still
    // counts as trimmed below. The engine then fetches everything, without subtitles.
    const std::optional<QString> section = engineSection(o.trimIn, o.trimOut, a.sourceLength);
    // Subtitles never come with a trim, whoever cuts it.
    const bool trimmed = formatDownloadSection(o.trimIn, o.trimOut).has_value();

    // Ignoring the user's configuration keeps foreign options out of the run, and --newline puts
    // each progress reading on its own line for a line-by-line reader. The retry pauses double
    // from 1 second up to 10: 1, 2, 4, 8, 10.
    QStringList args{QStringLiteral("--ignore-config"),
                     QStringLiteral("--no-playlist"),
                     QStringLiteral("--newline"),
                     QStringLiteral("--no-warnings"),
                     QStringLiteral("--socket-timeout"),
                     QStringLiteral("30"),
                     QStringLiteral("--retries"),
                     QStringLiteral("10"),
                     QStringLiteral("--continue"),
                     QStringLiteral("--concurrent-fragments"),
                     QStringLiteral("5"),
                     QStringLiteral("--fragment-retries"),
                     QStringLiteral("10"),
                     QStringLiteral("--retry-sleep"),
                     QStringLiteral("http:exp=1:10"),
                     QStringLiteral("--retry-sleep"),
                     QStringLiteral("fragment:exp=1:10")};

    // The primary attempt names clients only for a main video host. The fallback names them for
    // any link, and the "youtube:" prefix limits their effect to that extractor.
    if (primary)
        args << youtubeClientArgs(a.url);
    else
        args << QStringLiteral("--extractor-args")
             << QStringLiteral("youtube:player_client=android,default,web_embedded");
    args << a.jsRuntimeArguments;
    args << cookieArgs(o.browserCookies);

    const QString selector = primary ? o.quality.primaryFormatSelector() : o.quality.fallbackFormatSelector();
    if (audioOnly) {
        const AudioFormat format = o.audioFormat.value_or(AudioFormat::mp3);
        args << QStringLiteral("-f") << selector << QStringLiteral("-x") << QStringLiteral("--audio-format")
             << rawValue(format) << QStringLiteral("--audio-quality") << QStringLiteral("0")
             << QStringLiteral("--embed-metadata");
        // The engine cannot embed a cover picture in a WAV file and would report an error.
        if (format != AudioFormat::wav) args << QStringLiteral("--embed-thumbnail");
    } else {
        // Resolution is compared first and the codec only among equals, so a 1080p stream in
        // another codec beats 720p H.264.
        args << QStringLiteral("--format-sort") << QStringLiteral("res,vcodec:avc,fps,acodec:m4a")
             << QStringLiteral("-f")
             << (a.preferences.editorCompatibleVideo ? o.quality.editorCompatibleSelector(selector) : selector)
             << QStringLiteral("--merge-output-format") << QStringLiteral("mp4");
    }

    // ffmpeg fetches a section itself, so the engine's own retry options don't cover its
    // connection. These options go before ffmpeg's input and let it reconnect.
    if (section)
        args
            << QStringLiteral("--download-sections") << *section << QStringLiteral("--downloader-args")
            << QStringLiteral(
                   "ffmpeg_i:-reconnect 1 -reconnect_streamed 1 -reconnect_on_network_error 1 -reconnect_delay_max 10");

    // Without a path to ffprobe the request is dropped silently and the download goes on uncut and
    // unmarked. An empty category list means the defaults, not none.
    if (o.enableSponsorBlock && a.ffprobePath && !a.ffprobePath->isEmpty()) {
        const QList<SponsorBlockCategory>& categories =
            o.sponsorBlockCategories.isEmpty() ? defaultSponsorBlockCategories() : o.sponsorBlockCategories;
        QStringList names;
        for (SponsorBlockCategory category : categories) names << rawValue(category);
        args << (o.sponsorBlockAction == SponsorBlockAction::remove ? QStringLiteral("--sponsorblock-remove")
                                                                    : QStringLiteral("--sponsorblock-mark"))
             << names.join(u',');
    }

    if (o.downloadSubtitles && !trimmed) {
        // --ignore-errors keeps a subtitle that fails to download from ending the whole run.
        args << QStringLiteral("--write-subs") << QStringLiteral("--write-auto-subs") << QStringLiteral("--sub-langs")
             << subtitleLanguageSelector(o.subtitleLanguage) << QStringLiteral("--ignore-errors");
        // An audio file gets separate SRT subtitles even when embedding was chosen.
        if (audioOnly || o.subtitleMode == SubtitleMode::separateFile)
            args << QStringLiteral("--convert-subs") << QStringLiteral("srt");
        else
            args << QStringLiteral("--embed-subs");
    }

    if (a.ffmpegPath && !a.ffmpegPath->isEmpty()) args << QStringLiteral("--ffmpeg-location") << *a.ffmpegPath;
    // Writes the path after the last move, so the caller learns the final name even when merging
    // or conversion changed the extension.
    if (a.printFile) args << QStringLiteral("--print-to-file") << QStringLiteral("after_move:filepath") << *a.printFile;
    args << QStringLiteral("-o") << a.outputTemplate;
    // These come after the built options, so a repeated option with a single value takes the one
    // given here. The fallback leaves them out.
    if (primary) args << a.extraArgs;
    args << QStringLiteral("--") << a.url;
    return args;
}

const QStringList& metadataBaseArgs() {
    static const QStringList args{QStringLiteral("--ignore-config"),  QStringLiteral("--no-playlist"),
                                  QStringLiteral("--dump-json"),      QStringLiteral("--no-warnings"),
                                  QStringLiteral("--socket-timeout"), QStringLiteral("20")};
    return args;
}

}  // namespace

Result<QStringList, YtDlpError> primaryArgs(const AttemptOptions& attempt) {
    return downloadArgs(attempt, Attempt::primary);
}

Result<QStringList, YtDlpError> fallbackArgs(const AttemptOptions& attempt) {
    return downloadArgs(attempt, Attempt::fallback);
}

// Examples: no start and end 90 give "*0-90", start 12.5 alone "*12.50-inf", start -3 and end 10
// "*0-10". Absent when both are missing, a given value isn't finite, one exceeds the maximum
// duration, or the end isn't after the start. The "*" marks a time range; without it the engine
// would look for chapter titles. A start of 0 alone still counts as a trim.
std::optional<QString> formatDownloadSection(std::optional<double> start, std::optional<double> end) {
    double from = 0;
    if (!start) {
        if (!end || !std::isfinite(*end)) return std::nullopt;
    } else {
        if (!std::isfinite(*start) || (end && !std::isfinite(*end))) return std::nullopt;
        from = *start >= 0 ? *start : 0;
    }
    if (from > Numeric::maximumMediaDuration) return std::nullopt;
    if (!end) return QStringLiteral("*") + sectionNumber(from) + QStringLiteral("-inf");
    const double to = *end >= 0 ? *end : 0;
    if (to > Numeric::maximumMediaDuration || to <= from) return std::nullopt;
    return QStringLiteral("*") + sectionNumber(from) + u'-' + sectionNumber(to);
}

// An open end never reaches the engine: it becomes the source length plus one second, so start 30
// and length 100 give "*30-101". With an explicit end the length isn't needed; with an open end
// and no usable length there is no section.
std::optional<QString> engineSection(std::optional<double> trimIn, std::optional<double> trimOut,
                                     std::optional<double> sourceLength) {
    const std::optional<QString> section = formatDownloadSection(trimIn, trimOut);
    if (!section || trimOut) return section;
    if (!sourceLength || !std::isfinite(*sourceLength) || *sourceLength <= 0) return std::nullopt;
    // A length the details round down must not cut the end off.
    const double end = std::min(*sourceLength + 1, Numeric::maximumMediaDuration);
    return formatDownloadSection(trimIn, end);
}

// Start 30 and end 90 give 60; a negative start counts as 0, as in the section text. For an open
// end the plain media length is used, so start 30 and length 100 give 70, without the extra second
// engineSection adds. A returned value is positive.
std::optional<double> sectionDuration(std::optional<double> trimIn, std::optional<double> trimOut,
                                      std::optional<double> mediaDuration) {
    if (!formatDownloadSection(trimIn, trimOut)) return std::nullopt;
    const std::optional<double> end = trimOut ? trimOut : mediaDuration;
    if (!end || !std::isfinite(*end)) return std::nullopt;
    const double start = trimIn && *trimIn >= 0 ? *trimIn : 0;
    if (*end > start) return *end - start;
    return std::nullopt;
}

// The same test as in downloadArgs, so the answer here matches what the download does. The two
// must change together.
bool subtitlesSurviveTrim(std::optional<double> trimIn, std::optional<double> trimOut) {
    return !formatDownloadSection(trimIn, trimOut).has_value();
}

// Outer white space is ignored and an empty text passes; subtitleLanguageSelector treats empty
// separately.
bool isUsableSubtitleLanguage(const QString& language) {
    static const QRegularExpression usable(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9,._*-]*")));
    return usable.match(language.trimmed()).hasMatch();
}

// "pt" becomes "pt,pt-BR,pt-PT", while "pt-BR" stays alone because it already names a region.
// Lookup ignores case but the output keeps it, and a code outside the table gets no variants.
// Empty or unusable input falls back to English. Each code is escaped, so a "*" is matched
// literally.
QString subtitleLanguageSelector(const QString& language) {
    QString code = language.trimmed();
    if (code.isEmpty() || !isUsableSubtitleLanguage(code)) code = QStringLiteral("en");
    QStringList codes{code};
    if (!code.contains(u'-'))
        for (const QString& variant : subtitleRegions().value(code.toLower())) codes << code + u'-' + variant;
    QStringList escaped;
    for (const QString& each : codes) escaped << escapedPattern(each);
    return escaped.join(u',');
}

// An invalid link or another host gives an empty list, which callers can append without a check.
QStringList youtubeClientArgs(const QString& link) {
    const QUrl url(link.trimmed());
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty()) return {};
    if (SourceSite::isMainVideoHost(host))
        return {QStringLiteral("--extractor-args"), QStringLiteral("youtube:player_client=default,web_embedded,tv")};
    return {};
}

// A browser without an engine argument is treated like no browser: the run goes on without
// cookies.
QStringList cookieArgs(std::optional<BrowserCookieSource> browserCookies) {
    if (!browserCookies) return {};
    const std::optional<QString> argument = ytDlpArgument(*browserCookies);
    if (!argument) return {};
    return {QStringLiteral("--cookies-from-browser"), *argument};
}

QStringList metadataArgs(const QString& url, const QStringList& runtimes,
                         std::optional<BrowserCookieSource> browserCookies) {
    // Appending to a copy leaves the shared base list unchanged for later calls.
    return QStringList(metadataBaseArgs())
           << youtubeClientArgs(url) << runtimes << cookieArgs(browserCookies) << QStringLiteral("--") << url;
}

// Unlike metadataArgs, this names its clients whatever the host, passes no browser cookies, and
// lets the engine continue past errors.
QStringList metadataRetryArgs(const QString& url, const QStringList& runtimes) {
    return QStringList(metadataBaseArgs())
           << QStringLiteral("--extractor-args")
           << QStringLiteral("youtube:player_client=android,tv,default,web_embedded") << QStringLiteral("--format-sort")
           << QStringLiteral("res,fps") << QStringLiteral("--ignore-errors") << runtimes << QStringLiteral("--") << url;
}

// The flat listing prints one JSON line per entry without resolving each video, which keeps long
// playlists quick. maxEntries is passed on as given, so its range is up to the caller.
QStringList flatPlaylistArgs(const QString& url, qint64 maxEntries, const QStringList& runtimes,
                             std::optional<BrowserCookieSource> browserCookies) {
    QStringList arguments{QStringLiteral("--ignore-config"),
                          QStringLiteral("--yes-playlist"),
                          QStringLiteral("--flat-playlist"),
                          QStringLiteral("--dump-json"),
                          QStringLiteral("--no-warnings"),
                          QStringLiteral("--socket-timeout"),
                          QStringLiteral("20"),
                          QStringLiteral("--playlist-end"),
                          QString::number(maxEntries)};
    arguments << runtimes << cookieArgs(browserCookies) << QStringLiteral("--") << url;
    return arguments;
}

QStringList versionArgs() {
    return {QStringLiteral("--version")};
}

}  // namespace quorvel::YtDlpCommandLines
