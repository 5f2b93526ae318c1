#pragma once

#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel::test {

// The record "settings.json" in `dataDir` holds, out of its envelope; empty
// while there is no file.
inline QJsonObject savedSettings(const QString& dataDir) {
    return QJsonDocument::fromJson(readFile(dataDir + QStringLiteral("/settings.json")))
        .object()
        .value(QStringLiteral("data"))
        .toObject();
}

}  // namespace quorvel::test
