/*
 * Reads the engine's JSON about videos and playlist entries into records, writes them back, and
 * derives answers from them: the heights on offer, whether there is sound, a link to queue, the
 * chance of subtitles. Each fromJson passes its strict fields through one reader and fails as a
 * whole if that reader reports an error, while duration, language and subtitle data merely read as
 * absent. Links are accepted under several key spellings, among them the one toJson writes.
 * SubtitleAvailability::assess works on a finished VideoMetadata and compares languages by their
 * base code alone.
 */
#include "VideoMetadata.h"

#include "Numeric.h"
#include "WebLink.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace quorvel {

namespace {

// Constant-initialised: tables elsewhere may use these records before main.
constexpr QLatin1String kNone("none");
constexpr QLatin1String kWatchPage("https://www.youtube.com/watch?v=");

// Any number (integral or not) within the media range; everything else, of any
// type, is simply no duration.
std::optional<double> lenientDuration(const QJsonObject& object) {
    const QJsonValue value = object.value(QStringLiteral("duration"));
    // A number given as text, such as "12", is not converted and counts as no duration.
    if (!value.isDouble()) return std::nullopt;
    return Numeric::mediaDuration(value.toDouble());
}

// The language codes of the engine's "subtitles" map: every value must be a
// list (its elements are not looked at); "live_chat" is not a language.
std::optional<QStringList> subtitleMapLanguages(const QJsonObject& object) {
    const auto map = Json::readLenient(object, QStringLiteral("subtitles"), Json::toObject);
    if (!map) return std::nullopt;
    QStringList codes;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        // One value that is no list discards the whole map, not just its own language. A map that
        // is empty or holds only "live_chat" gives an empty list instead.
        if (!it.value().isArray()) return std::nullopt;
        if (it.key() != QLatin1String("live_chat")) codes.append(it.key());
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The first of `keys` that is present and not null, read strictly.
std::optional<QString> firstText(Json::ObjectReader& reader, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        // The first key present settles the matter: if its value has the wrong type, the later
        // spellings are not tried. A null value is passed over.
        if (Json::isPresent(reader.object(), name)) return reader.optional(name, Json::toText);
    }
    return std::nullopt;
}

}  // namespace

JsonResult<VideoFormat> VideoFormat::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    // The values are given by position, so their order here must match the order the type expects.
    VideoFormat format{
        r.optional(QStringLiteral("format_id"), Json::toText), r.optional(QStringLiteral("height"), Json::toInteger),
        r.optional(QStringLiteral("vcodec"), Json::toText), r.optional(QStringLiteral("acodec"), Json::toText)};
    if (!r.ok()) return r.error();
    return format;
}

QJsonObject VideoFormat::toJson() const {
    QJsonObject o;
    Json::insertOptional(o, QStringLiteral("format_id"), formatId);
    Json::insertOptional(o, QStringLiteral("height"), height);
    Json::insertOptional(o, QStringLiteral("vcodec"), vcodec);
    Json::insertOptional(o, QStringLiteral("acodec"), acodec);
    return o;
}

JsonResult<VideoMetadata> VideoMetadata::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    VideoMetadata m;
    m.id = r.optional(QStringLiteral("id"), Json::toText);
    m.title = r.optional(QStringLiteral("title"), Json::toText);
    m.extractor = r.optional(QStringLiteral("extractor"), Json::toText);
    // Read from the object directly and not through the reader, so a bad duration cannot turn into
    // an error of the whole record.
    m.duration = lenientDuration(r.object());
    m.thumbnail = r.optional(QStringLiteral("thumbnail"), Json::toText);
    m.localThumbnailPath = r.optional(QStringLiteral("localThumbnailPath"), Json::toText);
    m.webpageUrl = firstText(r, {"webpageUrl", "webpage_url"});
    m.uploader = r.optional(QStringLiteral("uploader"), Json::toText);
    m.formats = r.optional(QStringLiteral("formats"),
                           [](const QJsonValue& v) { return Json::toList(v, VideoFormat::fromJson); });
    m.language = r.lenient(QStringLiteral("language"), Json::toText);
    m.subtitleLanguages = r.lenient(QStringLiteral("subtitleLanguages"), Json::toTextList);
    // The plain list wins; the engine's map is consulted only when that list is absent or
    // unreadable. toJson writes just the list, so a record read back takes the first way.
    if (!m.subtitleLanguages) m.subtitleLanguages = subtitleMapLanguages(r.object());
    if (!r.ok()) return r.error();
    return m;
}

QJsonObject VideoMetadata::toJson() const {
    QJsonObject o;
    Json::insertOptional(o, QStringLiteral("id"), id);
    Json::insertOptional(o, QStringLiteral("title"), title);
    Json::insertOptional(o, QStringLiteral("extractor"), extractor);
    Json::insertOptional(o, QStringLiteral("duration"), duration);
    Json::insertOptional(o, QStringLiteral("thumbnail"), thumbnail);
    Json::insertOptional(o, QStringLiteral("localThumbnailPath"), localThumbnailPath);
    Json::insertOptional(o, QStringLiteral("webpageUrl"), webpageUrl);
    Json::insertOptional(o, QStringLiteral("uploader"), uploader);
    Json::insertOptional(o, QStringLiteral("formats"), formats, [](const QList<VideoFormat>& list) {
        QJsonArray array;
        for (const VideoFormat& f : list) array.append(f.toJson());
        return array;
    });
    Json::insertOptional(o, QStringLiteral("language"), language);
    Json::insertOptional(o, QStringLiteral("subtitleLanguages"), subtitleLanguages, Json::fromTextList);
    return o;
}

// Formats of 720, 1080 and 720 again, plus one of 480 whose vcodec is "none", give 1080, 720. A
// format with a height but no vcodec counts as video, since only an explicit "none" rules it out.
QList<qint64> VideoMetadata::videoHeights() const {
    QList<qint64> heights;
    if (!formats) return heights;
    for (const VideoFormat& f : *formats) {
        if (!f.height || *f.height <= 0) continue;
        if (f.vcodec && *f.vcodec == kNone) continue;
        if (!heights.contains(*f.height)) heights.append(*f.height);
    }
    std::sort(heights.begin(), heights.end(), std::greater<>());
    return heights;
}

std::optional<qint64> VideoMetadata::maxVideoHeight() const {
    const QList<qint64> heights = videoHeights();
    if (heights.isEmpty()) return std::nullopt;
    // Depends on videoHeights sorting from highest to lowest.
    return heights.first();
}

// False only when at least one format is listed and each of them states "none" as its acodec.
bool VideoMetadata::hasAudioStream() const {
    // A direct file link comes without codec names: unknown is not "no audio".
    if (!formats || formats->isEmpty()) return true;
    return std::any_of(formats->cbegin(), formats->cend(),
                       [](const VideoFormat& f) { return !f.acodec || *f.acodec != kNone; });
}

JsonResult<FlatPlaylistEntry> FlatPlaylistEntry::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    FlatPlaylistEntry e;
    e.id = r.optional(QStringLiteral("id"), Json::toText);
    e.title = r.optional(QStringLiteral("title"), Json::toText);
    e.url = firstText(r, {"url", "webpageUrl", "webpage_url"});
    e.duration = lenientDuration(r.object());
    e.uploader = r.optional(QStringLiteral("uploader"), Json::toText);
    e.thumbnail = r.optional(QStringLiteral("thumbnail"), Json::toText);
    if (!r.ok()) return r.error();
    // An empty id or link identifies nothing: entries would share it.
    const bool hasId = e.id && !e.id->isEmpty();
    const bool hasURL = e.url && !e.url->isEmpty();
    // The id comes first, then the link, then a random UUID. In the last case reading the same
    // JSON twice gives two different values, and toJson does not store this field, so it does not
    // survive a round trip.
    e.stableId = hasId ? *e.id : hasURL ? *e.url : Json::uuidText(QUuid::createUuid());
    return e;
}

QJsonObject FlatPlaylistEntry::toJson() const {
    QJsonObject o;
    Json::insertOptional(o, QStringLiteral("id"), id);
    Json::insertOptional(o, QStringLiteral("title"), title);
    Json::insertOptional(o, QStringLiteral("url"), url);
    Json::insertOptional(o, QStringLiteral("duration"), duration);
    Json::insertOptional(o, QStringLiteral("uploader"), uploader);
    Json::insertOptional(o, QStringLiteral("thumbnail"), thumbnail);
    return o;
}

// A full web link is returned as it is. For a url of "abc" the id decides: with id "xyz" the
// result is the watch page of "xyz", without one it is "abc" unchanged. With neither url nor id
// the result is an empty string.
QString FlatPlaylistEntry::videoURL() const {
    const bool hasId = id && !id->isEmpty();
    if (url && !url->isEmpty()) {
        if (url->startsWith(QLatin1String("http://")) || url->startsWith(QLatin1String("https://"))) return *url;
        return hasId ? QString(kWatchPage) + *id : *url;
    }
    return hasId ? QString(kWatchPage) + *id : QString();
}

// Stricter than videoURL: the entry's own link must pass WebLink::isValid, and an id becomes a
// watch-page link only if the caller states that ids name such pages.
std::optional<QString> FlatPlaylistEntry::queueableLink(bool idNamesWatchPage) const {
    if (url && WebLink::isValid(*url)) return url->trimmed();
    const QString trimmedId = id ? id->trimmed() : QString();
    if (!idNamesWatchPage || trimmedId.isEmpty()) return std::nullopt;
    // Encoding keeps the id inside the "v" parameter: "a&b" becomes "a%26b", where a bare "&"
    // would start another parameter. The encoded bytes are plain ASCII, so reading them as Latin-1
    // loses nothing.
    const QString link = QString(kWatchPage) + QString::fromLatin1(QUrl::toPercentEncoding(trimmedId));
    if (!WebLink::isValid(link)) return std::nullopt;
    return link;
}

QString FlatPlaylistEntry::formattedDuration() const {
    // Written as a negated comparison so that NaN, which is not greater than zero, gets the
    // placeholder too.
    if (!duration || !(*duration > 0)) return QStringLiteral("--:--");
    // Records built in code may hold any number; keep the arithmetic in range.
    const qint64 s = Numeric::int64(*duration, 0, 1'000'000'000'000LL);
    const qint64 minutes = s % 3600 / 60;
    const qint64 seconds = s % 60;
    // 65 seconds give "1:05" and 3725 give "1:02:05": the leading part is not padded, the later
    // ones have two digits.
    if (s < 3600) return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

size_t qHash(const FlatPlaylistEntry& e, size_t seed) {
    // The "+" sets a present but empty text, hashed as "+", apart from an absent one, hashed as an
    // empty string. Passing has_value() does the same for a duration of zero.
    const auto text = [](const std::optional<QString>& t) { return t ? u'+' + *t : QString(); };
    return qHashMulti(seed, text(e.id), text(e.title), text(e.url), e.duration.has_value(), e.duration.value_or(0.0),
                      text(e.uploader), text(e.thumbnail), e.stableId);
}

// Tracks are tried first, then the video's own language. Wanting "en", a track "en-US" is
// available; with no such track, a video in "en-GB" is still available and one in "de" is
// translation only.
SubtitleAvailability SubtitleAvailability::assess(const QString& language,
                                                  const std::optional<VideoMetadata>& metadata) {
    const QString wanted = baseCode(language.isEmpty() ? QStringLiteral("en") : language);
    if (!metadata) return unknown();
    if (!metadata->subtitleLanguages && !metadata->language) return unknown();
    if (metadata->subtitleLanguages) {
        for (const QString& track : *metadata->subtitleLanguages)
            if (baseCode(track) == wanted) return available();
    }
    // Tracks that did not match are not proof of absence: without the video's own language the
    // answer stays unknown.
    if (!metadata->language || metadata->language->isEmpty()) return unknown();
    if (baseCode(*metadata->language) == wanted) return available();
    return translationOnly(*metadata->language);
}

// " pt-BR " gives "pt". Text that is blank or only hyphens gives an empty code.
QString SubtitleAvailability::baseCode(const QString& code) {
    const QStringList parts = code.trimmed().toLower().split(u'-', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

QString SubtitleAvailability::displayName(const QString& forLanguage) {
    const QLocale locale(forLanguage);
    const QLocale::Language language = locale.language();
    // QLocale falls back to the C locale for a code it does not know, so such a code is shown just
    // as it was passed in.
    if (forLanguage.trimmed().isEmpty() || language == QLocale::C || language == QLocale::AnyLanguage)
        return forLanguage;
    // Qt names a language in its own tongue or in English; use the reader's
    // own tongue when it is that language.
    if (QLocale().language() == language) return locale.nativeLanguageName();
    return QLocale::languageToString(language);
}

}  // namespace quorvel
