/*
 * Turns quality and option choices into the texts they are stored as, the labels shown for them
 * and the selectors and arguments given to yt-dlp, and reads stored qualities back. A stored text
 * passes through fromRawValue to become a kind and, for custom, a height; ceilingHeight then
 * supplies the limit that the height-bound selectors embed. The selectors build on one another:
 * the fallback extends the primary one for height-limited kinds, and the editor-compatible one
 * goes in front of whatever selector it receives. The option enums each pair a value with a raw
 * text and a label, and their lists follow declaration order.
 */
#include "DownloadQuality.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

// Constant-initialised: tables elsewhere may read qualities before main.
constexpr QLatin1String kCustomPrefix("custom-");

// A base-10 integer with an optional sign and nothing else; fails on overflow.
std::optional<qint64> parseDecimal(QStringView text) {
    // The sign is consumed first, so the loop sees digits only; a second sign fails there as a
    // non-digit.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Catches both an empty text and a lone sign, which would otherwise read as 0.
    if (i == text.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Only ASCII digits count; digits of other scripts, which QChar::isDigit would accept, end
        // the parse.
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Accumulate towards the sign so the minimum value parses too.
        if (negative) {
            // Division truncates towards zero, which for a negative bound rounds up, so the test
            // is exact. The minimum ends in 8: at a value of -922337203685477580 a digit of 8
            // still passes and 9 fails.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            // Tested before multiplying, since signed overflow is undefined. The maximum ends in
            // 7: at 922337203685477580 a digit of 7 passes and 8 fails.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

// Heights are limited tolerantly ("<=?") so formats that report no height,
// such as a direct media link, still qualify.
QString heightLimited(const QString& prefix, qint64 height) {
    return prefix + QStringLiteral("[height<=?") + QString::number(height) + u']';
}

// Alternatives are tried from left to right: the best video format joined with the best audio,
// then the best single file holding both. For 720 this gives
// "bv*[height<=?720]+ba/b[height<=?720]".
QString limitedPrimary(qint64 h) {
    return heightLimited(QStringLiteral("bv*"), h) + QStringLiteral("+ba/") + heightLimited(QStringLiteral("b"), h);
}

}  // namespace

// Presets are compared whole, then the custom form is taken apart. A custom height equal to a
// preset's stays custom here: "custom-1080p" does not become the 1080p preset, and matches() is
// what bridges the two.
std::optional<DownloadQuality> DownloadQuality::fromRawValue(const QString& text) {
    if (text == QLatin1String("4K")) return fourK();
    if (text == QLatin1String("1080p")) return tenEighty();
    if (text == QLatin1String("720p")) return sevenTwenty();
    if (text == QLatin1String("Audio only")) return audioOnly();
    if (text == QLatin1String("Best")) return best();
    // The size test keeps the prefix alone out. "custom-p" gets through it but leaves no digits,
    // so parseDecimal rejects it.
    if (text.size() > kCustomPrefix.size() && text.startsWith(kCustomPrefix) && text.endsWith(u'p')) {
        // Cuts off the prefix and the final "p": "custom-1440p" has 12 characters, 7 of them
        // prefix, so 12 - 7 - 1 = 4 remain, "1440".
        const QStringView digits = QStringView(text).mid(kCustomPrefix.size(), text.size() - kCustomPrefix.size() - 1);
        // Zero and negative heights parse as numbers but name no quality. A leading plus is
        // accepted and disappears when the value is written again.
        if (const auto h = parseDecimal(digits); h && *h > 0) return custom(*h);
    }
    return std::nullopt;
}

// Two kinds of bad input part ways here: a value that cannot be read as text passes its error on,
// while a readable but unknown text quietly becomes 1080p.
JsonResult<DownloadQuality> DownloadQuality::fromJson(const QJsonValue& value) {
    auto text = Json::toText(value);
    if (!text) return text.error();
    return fromRawValue(text.value()).value_or(tenEighty());
}

// Custom is left out because it stands for no single value; availableTiers builds those from a
// video's heights.
QList<DownloadQuality> DownloadQuality::allCases() {
    return {fourK(), tenEighty(), sevenTwenty(), audioOnly(), best()};
}

// The inverse of fromRawValue for the presets and for custom heights above zero. These texts are
// the stored form, so changing one makes values saved earlier read as 1080p.
QString DownloadQuality::rawValue() const {
    switch (kind) {
        case Kind::fourK:
            return QStringLiteral("4K");
        case Kind::tenEighty:
            return QStringLiteral("1080p");
        case Kind::sevenTwenty:
            return QStringLiteral("720p");
        case Kind::audioOnly:
            return QStringLiteral("Audio only");
        case Kind::best:
            return QStringLiteral("Best");
        case Kind::custom:
            return QString(kCustomPrefix) + QString::number(height) + u'p';
    }
    // Reached only by a kind outside the enum. With no default case, a compiler can warn when a
    // new kind is missing above.
    return {};
}

// Differs from rawValue only where the stored text is unfit for display: "Audio only" shortens to
// "Audio", and "custom-1440p" loses its prefix.
QString DownloadQuality::shortName() const {
    switch (kind) {
        case Kind::audioOnly:
            return QStringLiteral("Audio");
        case Kind::custom:
            return QString::number(height) + u'p';
        default:
            return rawValue();
    }
}

// An absent height means that no limit applies, either because there is no picture or because the
// best one is wanted. The selectors dereference the result, so a new kind without a ceiling needs
// its own case in each of them.
std::optional<qint64> DownloadQuality::ceilingHeight() const {
    switch (kind) {
        case Kind::fourK:
            return 2160;
        case Kind::tenEighty:
            return 1080;
        case Kind::sevenTwenty:
            return 720;
        case Kind::custom:
            return height;
        case Kind::audioOnly:
        case Kind::best:
            return std::nullopt;
    }
    return std::nullopt;
}

// Only best takes the height into its label: with 1440 it reads "Best (1440p)". The other kinds
// ignore maxHeight, and best without a height is plain "Best".
QString DownloadQuality::displayLabel(std::optional<qint64> maxHeight) const {
    if (kind == Kind::best && maxHeight)
        return QCoreApplication::translate("DownloadQuality", "Best (%1p)").arg(QString::number(*maxHeight));
    return shortName();
}

// For 1080p this is "bv*[height<=?1080]+ba/b[height<=?1080]".
QString DownloadQuality::primaryFormatSelector() const {
    switch (kind) {
        case Kind::audioOnly:
            return QStringLiteral("ba/bestaudio/best");
        case Kind::best:
            return QStringLiteral("bv+ba/b");
        default:
            // The dereference holds because the two kinds without a ceiling are handled above.
            return limitedPrimary(*ceilingHeight());
    }
}

// A wider net than the primary selector: the height-limited kinds repeat it and add "best" under
// the same ceiling, so falling back does not exceed the chosen height. Best adds an unlimited
// "best" at the end.
QString DownloadQuality::fallbackFormatSelector() const {
    switch (kind) {
        case Kind::audioOnly:
            return QStringLiteral("bestaudio/best");
        case Kind::best:
            return QStringLiteral("bv+ba/b/best");
        default:
            return primaryFormatSelector() + u'/' + heightLimited(QStringLiteral("best"), *ceilingHeight());
    }
}

// The slash makes `base` the second choice, used when no format passes the AV1 filter, so the
// engine may still deliver AV1 through it. The condition "!^=" means that the codec name does not
// start with the given text.
QString DownloadQuality::editorCompatibleSelector(const QString& base) const {
    switch (kind) {
        case Kind::audioOnly:
            // There is no video codec to filter, so the selector passes through untouched.
            return base;
        case Kind::best:
            return QStringLiteral("bv[vcodec !^= av01]+ba/") + base;
        default:
            return heightLimited(QStringLiteral("bv*"), *ceilingHeight()) + QStringLiteral("[vcodec !^= av01]+ba/") +
                   base;
    }
}

// Symmetric, so either side may be the custom one. Custom 1080 matches the 1080p preset, while
// custom 1440 matches no preset.
bool DownloadQuality::matches(const DownloadQuality& other) const {
    if (*this == other) return true;
    const bool thisCustom = kind == Kind::custom;
    const bool otherCustom = other.kind == Kind::custom;
    // Two presets or two customs that are not equal cannot match; past this line exactly one side
    // is custom.
    if (thisCustom == otherCustom) return false;
    const DownloadQuality& preset = thisCustom ? other : *this;
    const qint64 customHeight = thisCustom ? height : other.height;
    // Audio only and best have no ceiling to compare with a height.
    if (preset.kind != Kind::fourK && preset.kind != Kind::tenEighty && preset.kind != Kind::sevenTwenty) return false;
    return preset.ceilingHeight() == customHeight;
}

// Heights 720, 1080, 1080 and 0 become 1080 and 720 after filtering and sorting; the result is
// best, custom 720 and, with sound, audio only.
QList<DownloadQuality> DownloadQuality::availableTiers(const QList<qint64>& heights, bool formatsProbed,
                                                       bool hasAudio) {
    // An empty list tells the caller that nothing is known yet, as against a probed video without
    // usable heights, which still offers best.
    if (!formatsProbed) return {};
    QList<qint64> distinct;
    for (qint64 h : heights)
        if (h > 0 && !distinct.contains(h)) distinct.append(h);
    // Highest first, because the loop below relies on the top height being at index 0.
    std::sort(distinct.begin(), distinct.end(), std::greater<>());

    QList<DownloadQuality> tiers{best()};
    // Starts at 1 because best already stands for the highest height.
    for (qsizetype i = 1; i < distinct.size(); ++i) tiers.append(custom(distinct[i]));
    if (hasAudio) tiers.append(audioOnly());
    return tiers;
}

// The text doubles as the file extension through fileExtension(), so it has to remain valid as
// one.
QString rawValue(AudioFormat value) {
    switch (value) {
        case AudioFormat::mp3:
            return QStringLiteral("mp3");
        case AudioFormat::m4a:
            return QStringLiteral("m4a");
        case AudioFormat::flac:
            return QStringLiteral("flac");
        case AudioFormat::wav:
            return QStringLiteral("wav");
        case AudioFormat::opus:
            return QStringLiteral("opus");
    }
    return {};
}

QString displayName(AudioFormat value) {
    switch (value) {
        case AudioFormat::mp3:
            return QStringLiteral("MP3 (320 kbps)");
        case AudioFormat::m4a:
            return QStringLiteral("M4A / AAC");
        case AudioFormat::flac:
            return QStringLiteral("FLAC (Lossless)");
        case AudioFormat::wav:
            return QStringLiteral("WAV (Uncompressed)");
        case AudioFormat::opus:
            return QStringLiteral("Opus");
    }
    return {};
}

// The sentence in downloadContentsDescription tests for WAV on its own, so a change to this rule
// has to be made there too.
bool supportsThumbnailEmbedding(AudioFormat value) {
    return value != AudioFormat::wav;
}

QString downloadContentsDescription(AudioFormat value) {
    if (value == AudioFormat::wav)
        return QCoreApplication::translate("AudioFormat",
                                           "Includes automatic tag embedding (artist, title, release date). This "
                                           "format cannot carry cover art, so the thumbnail is skipped.");
    return QCoreApplication::translate("AudioFormat",
                                       "Includes automatic ID3 tag embedding (artist, title, release date) and "
                                       "high-resolution album cover artwork without requiring external converters.");
}

// Two-way choice: a third action would read as "mark" here, and as its label in displayName,
// without any compiler warning.
QString rawValue(SponsorBlockAction value) {
    return value == SponsorBlockAction::remove ? QStringLiteral("remove") : QStringLiteral("mark");
}

QString displayName(SponsorBlockAction value) {
    return value == SponsorBlockAction::remove ? QStringLiteral("Remove & Cut Segments")
                                               : QStringLiteral("Mark as Chapters");
}

// These are the engine's category names as well as the stored ones, which is why musicOfftopic is
// written with an underscore.
QString rawValue(SponsorBlockCategory value) {
    switch (value) {
        case SponsorBlockCategory::sponsor:
            return QStringLiteral("sponsor");
        case SponsorBlockCategory::intro:
            return QStringLiteral("intro");
        case SponsorBlockCategory::outro:
            return QStringLiteral("outro");
        case SponsorBlockCategory::selfpromo:
            return QStringLiteral("selfpromo");
        case SponsorBlockCategory::preview:
            return QStringLiteral("preview");
        case SponsorBlockCategory::interaction:
            return QStringLiteral("interaction");
        case SponsorBlockCategory::musicOfftopic:
            return QStringLiteral("music_offtopic");
    }
    return {};
}

QString displayName(SponsorBlockCategory value) {
    switch (value) {
        case SponsorBlockCategory::sponsor:
            return QStringLiteral("Sponsor");
        case SponsorBlockCategory::intro:
            return QStringLiteral("Intermission / Intro");
        case SponsorBlockCategory::outro:
            return QStringLiteral("Endcards / Outro");
        case SponsorBlockCategory::selfpromo:
            return QStringLiteral("Self Promotion");
        case SponsorBlockCategory::preview:
            return QStringLiteral("Preview / Recap");
        case SponsorBlockCategory::interaction:
            return QStringLiteral("Interaction Reminder");
        case SponsorBlockCategory::musicOfftopic:
            return QStringLiteral("Non-Music Section");
    }
    return {};
}

// Reads the list element by element through the enum reader; the result carries either the
// categories or an error.
JsonResult<QList<SponsorBlockCategory>> toSponsorBlockCategories(const QJsonValue& value) {
    return Json::toList(value, Json::toEnum<SponsorBlockCategory>);
}

// Built on the first call and alive until the program ends, so the reference may be kept. The
// lists returned by allCases below work the same way.
const QList<SponsorBlockCategory>& defaultSponsorBlockCategories() {
    static const QList<SponsorBlockCategory> list{SponsorBlockCategory::sponsor, SponsorBlockCategory::selfpromo,
                                                  SponsorBlockCategory::interaction};
    return list;
}

// The stored text for separateFile is "separate", not the enumerator's name.
QString rawValue(SubtitleMode value) {
    return value == SubtitleMode::embedded ? QStringLiteral("embedded") : QStringLiteral("separate");
}

QString displayName(SubtitleMode value) {
    return value == SubtitleMode::embedded ? QStringLiteral("Embed in Video") : QStringLiteral("Save .SRT File");
}

QString rawValue(BrowserCookieSource value) {
    switch (value) {
        case BrowserCookieSource::none:
            return QStringLiteral("none");
        case BrowserCookieSource::safari:
            return QStringLiteral("safari");
        case BrowserCookieSource::chrome:
            return QStringLiteral("chrome");
        case BrowserCookieSource::brave:
            return QStringLiteral("brave");
        case BrowserCookieSource::firefox:
            return QStringLiteral("firefox");
        case BrowserCookieSource::edge:
            return QStringLiteral("edge");
        case BrowserCookieSource::chromium:
            return QStringLiteral("chromium");
        case BrowserCookieSource::vivaldi:
            return QStringLiteral("vivaldi");
    }
    return {};
}

QString displayName(BrowserCookieSource value) {
    switch (value) {
        case BrowserCookieSource::none:
            return QStringLiteral("None (Standard)");
        case BrowserCookieSource::safari:
            return QStringLiteral("Safari");
        case BrowserCookieSource::chrome:
            return QStringLiteral("Google Chrome");
        case BrowserCookieSource::brave:
            return QStringLiteral("Brave");
        case BrowserCookieSource::firefox:
            return QStringLiteral("Firefox");
        case BrowserCookieSource::edge:
            return QStringLiteral("Microsoft Edge");
        case BrowserCookieSource::chromium:
            return QStringLiteral("Chromium");
        case BrowserCookieSource::vivaldi:
            return QStringLiteral("Vivaldi");
    }
    return {};
}

// An absent result means the option should be left off the command line; "none" is a stored value,
// not a browser.
std::optional<QString> ytDlpArgument(BrowserCookieSource value) {
    if (value == BrowserCookieSource::none) return std::nullopt;
    return rawValue(value);
}

// A new enumerator has to be added to its list by hand: the compiler checks the switches above for
// missing cases, but not these lists.
template <>
const QList<AudioFormat>& allCases<AudioFormat>() {
    static const QList<AudioFormat> list{AudioFormat::mp3, AudioFormat::m4a, AudioFormat::flac, AudioFormat::wav,
                                         AudioFormat::opus};
    return list;
}

template <>
const QList<SponsorBlockAction>& allCases<SponsorBlockAction>() {
    static const QList<SponsorBlockAction> list{SponsorBlockAction::remove, SponsorBlockAction::mark};
    return list;
}

// Every category in declaration order, unlike defaultSponsorBlockCategories, which holds only
// three of them.
template <>
const QList<SponsorBlockCategory>& allCases<SponsorBlockCategory>() {
    static const QList<SponsorBlockCategory> list{SponsorBlockCategory::sponsor,      SponsorBlockCategory::intro,
                                                  SponsorBlockCategory::outro,        SponsorBlockCategory::selfpromo,
                                                  SponsorBlockCategory::preview,      SponsorBlockCategory::interaction,
                                                  SponsorBlockCategory::musicOfftopic};
    return list;
}

template <>
const QList<SubtitleMode>& allCases<SubtitleMode>() {
    static const QList<SubtitleMode> list{SubtitleMode::embedded, SubtitleMode::separateFile};
    return list;
}

template <>
const QList<BrowserCookieSource>& allCases<BrowserCookieSource>() {
    static const QList<BrowserCookieSource> list{BrowserCookieSource::none,     BrowserCookieSource::safari,
                                                 BrowserCookieSource::chrome,   BrowserCookieSource::brave,
                                                 BrowserCookieSource::firefox,  BrowserCookieSource::edge,
                                                 BrowserCookieSource::chromium, BrowserCookieSource::vivaldi};
    return list;
}

}  // namespace quorvel
