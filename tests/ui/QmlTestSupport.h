#pragma once

#include <QQmlEngine>

namespace quorvel::test {

// An engine that finds the Quorvel module's QML files: Qt 6.4 does not look in
// the resource root of QML modules by itself.
inline void addQuorvelImports(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

}  // namespace quorvel::test
