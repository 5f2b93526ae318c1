/*
 * Turns the status feed's JSON into values and back, and supplies the fixed sentences on engine
 * health. StatusFeedPayload::fromJson reads its own fields through one reader, then hands each
 * element of "sites" to SiteStatus::fromJson. The resulting list keeps feed order, and siteStatus
 * searches it for the host of a link. Both level enumerations take their texts from one table by
 * position.
 */
#include "StatusFeed.h"

#include <QUrl>

namespace quorvel {

namespace {

using Json::key;

// The index is the numeric value of a case in either level enumeration and must be 0 to 2.
// Reordering or adding a case in one of them means changing this table and the other enumeration
// with it.
QString levelText(int index) {
    static const char* const names[] = {"healthy", "degraded", "down"};
    return key(names[index]);
}

}  // namespace

QString rawValue(EngineHealthLevel level) {
    return levelText(static_cast<int>(level));
}

template <>
const QList<EngineHealthLevel>& allCases<EngineHealthLevel>() {
    // Built on the first call and then shared by reference. fromRawValue walks this list, so a
    // case left out here could be written but not found again by its text.
    static const QList<EngineHealthLevel> list{EngineHealthLevel::healthy, EngineHealthLevel::degraded,
                                               EngineHealthLevel::down};
    return list;
}

QString rawValue(SiteStatus::Level level) {
    return levelText(static_cast<int>(level));
}

template <>
const QList<SiteStatus::Level>& allCases<SiteStatus::Level>() {
    static const QList<SiteStatus::Level> list{SiteStatus::Level::healthy, SiteStatus::Level::degraded,
                                               SiteStatus::Level::down};
    return list;
}

EngineHealth EngineHealth::checking() {
    return {EngineHealthLevel::healthy, QStringLiteral("Checking the video engine…")};
}

EngineHealth EngineHealth::ready() {
    return {EngineHealthLevel::healthy, QStringLiteral("Video engine ready")};
}

EngineHealth EngineHealth::degraded(const std::optional<QString>& eta) {
    QString copy = QStringLiteral("Extraction degraded");
    // An ETA of "2 h" gives "Extraction degraded — ETA 2 h".
    if (eta) copy += QStringLiteral(" — ETA ") + *eta;
    return {EngineHealthLevel::degraded, copy};
}

EngineHealth EngineHealth::down() {
    return {EngineHealthLevel::down,
            QStringLiteral("Video engine unavailable — it failed to start. Reinstall the app or check for updates.")};
}

JsonResult<SiteStatus> SiteStatus::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    SiteStatus s;
    s.name = r.required(key("name"), Json::toText);
    s.hosts = r.required(key("hosts"), Json::toTextList);
    s.level = r.required(key("level"), Json::toEnum<Level>);
    s.note = r.optional(key("note"), Json::toText);
    // One check after the last field covers all reads above; the partly filled value is dropped on
    // an error.
    if (!r.ok()) return r.error();
    return s;
}

QJsonObject SiteStatus::toJson() const {
    QJsonObject o{{key("name"), name}, {key("hosts"), Json::fromTextList(hosts)}, {key("level"), rawValue(level)}};
    Json::insertOptional(o, key("note"), note);
    return o;
}

JsonResult<StatusFeedPayload> StatusFeedPayload::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    StatusFeedPayload p;
    // Kept as text, unlike a site's level, so an unfamiliar word does not fail the payload.
    p.level = r.required(key("level"), Json::toText);
    p.messageHealthy = r.optional(key("messageHealthy"), Json::toText);
    p.messageDegraded = r.optional(key("messageDegraded"), Json::toText);
    p.messageDown = r.optional(key("messageDown"), Json::toText);
    p.eta = r.optional(key("eta"), Json::toText);
    if (!r.ok()) return r.error();
    // Each site on its own: a bad one is skipped, never the payload.
    if (const auto sites = r.lenient(key("sites"), Json::toArray)) {
        for (const QJsonValue element : *sites)
            if (auto site = SiteStatus::fromJson(element)) p.sites.append(std::move(site).value());
    }
    return p;
}

QJsonObject StatusFeedPayload::toJson() const {
    QJsonObject o{{key("level"), level}};
    Json::insertOptional(o, key("messageHealthy"), messageHealthy);
    Json::insertOptional(o, key("messageDegraded"), messageDegraded);
    Json::insertOptional(o, key("messageDown"), messageDown);
    Json::insertOptional(o, key("eta"), eta);
    QJsonArray array;
    for (const SiteStatus& site : sites) array.append(site.toJson());
    // Inserted even for an empty list, so the key is present in each written payload.
    o.insert(key("sites"), array);
    return o;
}

std::optional<SiteStatus> StatusFeedPayload::siteStatus(const QString& forURL) const {
    const QUrl url(forURL.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString host = url.host().toLower();
    // Text without a scheme, such as "example.com", parses as a path and ends here with no host.
    if (host.isEmpty()) return std::nullopt;
    for (const SiteStatus& site : sites) {
        for (const QString& listed : site.hosts) {
            const QString h = listed.toLower();
            // An empty listed host would otherwise cover any host ending in ".".
            if (h.isEmpty()) continue;
            // A listed "example.com" covers itself and "a.example.com" but not "myexample.com",
            // because the dot must match too. The first hit wins, so an entry for a subdomain
            // takes effect only if it comes before one for its parent domain.
            if (host == h || host.endsWith(u'.' + h)) return site;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel
