/*
 * Derives the application's folders from where its executable lies and reads its information file
 * from there.
 */
#include "InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace quorvel::InstallLayout {

QString prefix() {
    // Qt knows the executable's folder only once an application object exists; before that the
    // current folder stands in.
    const QString binDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(binDir + QStringLiteral("/.."));
}

QString toolsDirectory() {
    return prefix() + QStringLiteral("/libexec/quorvel");
}

QString dataDirectory() {
    return prefix() + QStringLiteral("/share/quorvel");
}

QJsonObject bundleInfo() {
    // The first call settles the result for the whole run, an empty one included, so it should
    // come after the application object exists.
    static const QJsonObject info = [] {
        QFile file(dataDirectory() + QStringLiteral("/Info.json"));
        if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        return doc.isObject() ? doc.object() : QJsonObject();
    }();
    return info;
}

QString bundleValue(const QString& key) {
    const QJsonValue value = bundleInfo().value(key);
    return value.isString() ? value.toString() : QString();
}

}  // namespace quorvel::InstallLayout
