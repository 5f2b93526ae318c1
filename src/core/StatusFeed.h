#pragma once

#include "Json.h"
#include "RawEnum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

enum class EngineHealthLevel { healthy, degraded, down };

QString rawValue(EngineHealthLevel level);
template <>
const QList<EngineHealthLevel>& allCases<EngineHealthLevel>();

// The one line of engine health shown to the user.
struct EngineHealth {
    EngineHealthLevel level = EngineHealthLevel::healthy;
    QString copy;

    // The application's own sentences.
    static EngineHealth checking();  // before the first health refresh
    static EngineHealth ready();
    static EngineHealth degraded(const std::optional<QString>& eta = std::nullopt);
    static EngineHealth down();

    friend bool operator==(const EngineHealth&, const EngineHealth&) = default;
};

// The state of one site in the remote status feed.
struct SiteStatus {
    enum class Level { healthy, degraded, down };

    QString name;
    QStringList hosts;  // compared without regard to case
    Level level = Level::healthy;
    std::optional<QString> note;

    // Strict: name, hosts and level required; an unknown level text fails.
    static JsonResult<SiteStatus> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const SiteStatus&, const SiteStatus&) = default;
};

QString rawValue(SiteStatus::Level level);
template <>
const QList<SiteStatus::Level>& allCases<SiteStatus::Level>();

// The remote status feed: the engine's overall state, the sentences for each
// state, an expected recovery time and per-site states.
struct StatusFeedPayload {
    QString level;  // any text; read loosely by the status-feed service
    std::optional<QString> messageHealthy;
    std::optional<QString> messageDegraded;
    std::optional<QString> messageDown;
    std::optional<QString> eta;
    QList<SiteStatus> sites;  // feed order

    // Needs an object with a text "level"; unreadable sites are dropped one by
    // one, a "sites" value that is no list reads as none.
    static JsonResult<StatusFeedPayload> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // The first site whose hosts cover the link's host (the host itself or one
    // of its subdomains); none for a link without a host.
    std::optional<SiteStatus> siteStatus(const QString& forURL) const;
};

}  // namespace quorvel
