/*
 * Turns the settings record into a JSON object and back through one table of rows, each pairing a
 * key name with a read and a write function built by row(). fromJson() and toJson() both walk that
 * table, so a new row extends both directions at once. Reading starts from a default-built record,
 * overwrites what it can and ends in make(), which restores the rules for concurrency and download
 * options. A missing folder stays empty after reading and is resolved by downloadFolder() on use.
 */
#include "AppSettings.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace quorvel {

namespace {

using Json::key;

// Standard locations come in order of priority, so the first is the preferred one. An empty result
// tells the callers to fall back to the temporary folder.
QString downloadsFolder() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    return folders.isEmpty() ? QString() : folders.first();
}

QString temporaryFolder() {
    QString path = QDir::tempPath();
    // Adds the slash only when it is missing: "/tmp" becomes "/tmp/", while a root path stays as
    // it is.
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

// How a field of each type is read from and written to its key.
template <class T>
struct Codec;
// The general Codec has no body, so a row for a field type without a specialization fails to
// compile instead of being stored wrongly.
template <>
struct Codec<bool> {
    static JsonResult<bool> read(const QJsonValue& v) { return Json::toBool(v); }
    static QJsonValue write(bool value) { return value; }
};
template <>
struct Codec<qint64> {
    static JsonResult<qint64> read(const QJsonValue& v) { return Json::toInteger(v); }
    static QJsonValue write(qint64 value) { return value; }
};
template <>
struct Codec<QString> {
    static JsonResult<QString> read(const QJsonValue& v) { return Json::toText(v); }
    static QJsonValue write(const QString& value) { return value; }
};
template <>
struct Codec<DownloadQuality> {
    static JsonResult<DownloadQuality> read(const QJsonValue& v) { return DownloadQuality::fromJson(v); }
    static QJsonValue write(const DownloadQuality& value) { return value.toJson(); }
};
template <>
struct Codec<QList<SponsorBlockCategory>> {
    static auto read(const QJsonValue& v) { return toSponsorBlockCategories(v); }
    static QJsonValue write(const QList<SponsorBlockCategory>& value) { return Json::fromEnumList(value); }
};
// Covers every enum type at once, storing its raw value. Types that are not enums need a
// specialization of their own.
template <class E>
requires std::is_enum_v<E>
struct Codec<E> {
    static JsonResult<E> read(const QJsonValue& v) { return Json::toEnum<E>(v); }
    static QJsonValue write(E value) { return rawValue(value); }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A key whose field `field` (a function from the record to it) reaches. An
// optional field is written with its value in a fresh record when absent.
template <class Field>
AppSettings::Key row(const char* name, Field field) {
    using T = std::remove_cvref_t<decltype(field(std::declval<AppSettings&>()))>;
    // An optional field is read and written by the codec of the type it holds, so the stored key
    // looks the same as that of a plain field.
    if constexpr (IsOptional<T>::value) {
        using C = Codec<typename T::value_type>;
        return {key(name),
                [field](AppSettings& s, const QJsonValue& v) {
                    auto read = C::read(v);
                    // Assigns only after a successful read, so a value of the wrong kind leaves
                    // the field untouched.
                    if (read) field(s) = std::move(read).value();
                    return bool(read);
                },
                [field](const AppSettings& s) {
                    // Built on the first write and shared by later ones. An optional field used in
                    // a row must have a value in a default-built record, because that value is
                    // dereferenced when the field is empty; the audio format and the cookie source
                    // get theirs from the initializer of defaultOptions.
                    static const AppSettings fresh;
                    const T& value = field(s);
                    return C::write(value ? *value : *field(fresh));
                }};
    } else {
        return {key(name),
                [field](AppSettings& s, const QJsonValue& v) {
                    auto read = Codec<T>::read(v);
                    if (read) field(s) = std::move(read).value();
                    return bool(read);
                },
                [field](const AppSettings& s) { return Codec<T>::write(field(s)); }};
    }
}

}  // namespace

// Takes the record by value and repairs the copy, so the caller's own record is unchanged. It can
// be applied again without further effect.
AppSettings AppSettings::make(AppSettings fields) {
    // Zero and negative counts become 1; there is no upper limit here, so 500 stays 500.
    fields.maxConcurrentDownloads = std::max<qint64>(1, fields.maxConcurrentDownloads);
    DownloadOptions& options = fields.defaultOptions;
    options.audioFormat = options.audioFormat.value_or(AudioFormat::mp3);
    options.browserCookies = options.browserCookies.value_or(BrowserCookieSource::none);
    // A file name or trim belongs to a single download, so none may remain among the defaults that
    // new downloads start from.
    options.customFilename.reset();
    options.trimIn.reset();
    options.trimOut.reset();
    return fields;
}

// Does not pass through make(): the initial values already satisfy its rules, with a concurrency
// of 5 and both optional choices set. Only the folder has to be looked up.
AppSettings AppSettings::defaults() {
    AppSettings settings;
    const QString downloads = downloadsFolder();
    settings.downloadDirectory = downloads.isEmpty() ? temporaryFolder() : downloads;
    return settings;
}

// Looks the fallback up on each call and does not store it, so an empty setting follows a later
// change of the Downloads folder.
QString AppSettings::downloadFolder() const {
    if (!downloadDirectory.isEmpty()) return downloadDirectory;
    const QString downloads = downloadsFolder();
    return downloads.isEmpty() ? temporaryFolder() : downloads;
}

OutputPathTemplate AppSettings::resolvedOutputTemplate() const {
    const QString trimmed = outputTemplate.trimmed();
    return OutputPathTemplate(trimmed.isEmpty() ? QStringLiteral("{title}") : trimmed);
}

// Makes a generic lambda that returns a reference to a field, nested paths included. Because the
// record's type is deduced, the same lambda gives a writable reference for reading into a record
// and a const one for writing it out.
#define QUORVEL_FIELD(path) \
    [](auto& s) -> auto& {  \
        return s.path;      \
    }

// The table is built once, on first use, and never changed afterwards, so references and pointers
// into it stay valid until the program shuts down.
const QList<AppSettings::Key>& AppSettings::keys() {
    static const QList<Key> rows = [] {
        QList<Key> rows{
            row("downloadDirectory", QUORVEL_FIELD(downloadDirectory)),
            row("defaultQuality", QUORVEL_FIELD(defaultOptions.quality)),
            row("autoQueueChannels", QUORVEL_FIELD(autoQueueChannels)),
            row("maxChannelAutoQueueLimit", QUORVEL_FIELD(maxChannelAutoQueueLimit)),
            row("autoDetectClipboardURLs", QUORVEL_FIELD(autoDetectClipboardURLs)),
            row("maxConcurrentDownloads", QUORVEL_FIELD(maxConcurrentDownloads)),
            row("defaultAudioFormat", QUORVEL_FIELD(defaultOptions.audioFormat)),
            row("enableSponsorBlockByDefault", QUORVEL_FIELD(defaultOptions.enableSponsorBlock)),
            row("sponsorBlockAction", QUORVEL_FIELD(defaultOptions.sponsorBlockAction)),
            row("sponsorBlockCategories", QUORVEL_FIELD(defaultOptions.sponsorBlockCategories)),
            row("downloadSubtitlesByDefault", QUORVEL_FIELD(defaultOptions.downloadSubtitles)),
            row("defaultSubtitleLanguage", QUORVEL_FIELD(defaultOptions.subtitleLanguage)),
            row("defaultSubtitleMode", QUORVEL_FIELD(defaultOptions.subtitleMode)),
            row("isSmartModeEnabled", QUORVEL_FIELD(isSmartModeEnabled)),
            row("browserCookieSource", QUORVEL_FIELD(defaultOptions.browserCookies)),
            row("outputTemplate", QUORVEL_FIELD(outputTemplate)),
        };
// Preferences take their key from the member name itself, so renaming a member also renames its
// stored key. The type and fallback arguments are not needed: row() deduces the type, and the
// fallback is the member's initial value.
#define QUORVEL_PREFERENCE_ROW(type, name, fallback) rows << row(#name, QUORVEL_FIELD(preferences.name));
        QUORVEL_DOWNLOAD_PREFERENCES(QUORVEL_PREFERENCE_ROW)
#undef QUORVEL_PREFERENCE_ROW
        return rows;
    }();
    return rows;
}

#undef QUORVEL_FIELD

// A linear search with an exact, case-sensitive match. The pointer refers into the static table,
// so the caller must not delete it.
const AppSettings::Key* AppSettings::findKey(QStringView name) {
    for (const Key& k : keys())
        if (k.name == name) return &k;
    return nullptr;
}

JsonResult<AppSettings> AppSettings::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    const QJsonObject& o = object.value();
    // Each field starts at its fallback; downloadDirectory's is empty.
    AppSettings s;
    // The result of read() is ignored, so one unreadable key does not cost the others. Keys in the
    // object that have no row are skipped and will not reappear in toJson().
    for (const Key& k : keys())
        if (Json::isPresent(o, k.name)) k.read(s, o.value(k.name));
    // Stored values are not range-checked while being read; make() does it at the end, so a stored
    // concurrency of 0 is loaded as 1.
    return make(std::move(s));
}

QJsonObject AppSettings::toJson() const {
    QJsonObject o;
    for (const Key& k : keys()) o.insert(k.name, k.write(*this));
    return o;
}

}  // namespace quorvel
