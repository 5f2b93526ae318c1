#pragma once

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace quorvel::test {

// An engine that finds the Quorvel module's QML files: Qt 6.4 does not look in
// the resource root of QML modules by itself.
inline void addQuorvelImports(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

// The application's main window as the application loads it, over the app-wide
// view model and the commands; null when its QML does not load.
inline QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, QObject* vm, QObject* commands) {
    addQuorvelImports(engine);
    engine.setInitialProperties(
        {{QStringLiteral("vm"), QVariant::fromValue(vm)}, {QStringLiteral("commands"), QVariant::fromValue(commands)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/qml/Main.qml")));
    if (engine.rootObjects().size() != 1) return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().first());
}

// The item named `name` at or below `root` in the visual tree (list delegates
// have no other parent).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// A window made from QML text with the Quorvel module, shown offscreen.
class QmlTestWindow {
public:
    QmlTestWindow() { addQuorvelImports(engine_); }

    // `body` goes inside a Window of `size`; QtQuick, QtQuick.Layouts and
    // Quorvel are imported. Null (with `error()`) when the QML is wrong.
    QQuickWindow* show(const QByteArray& body, QSize size = QSize(300, 120)) {
        QQmlComponent component(&engine_);
        component.setData("import QtQuick\nimport QtQuick.Layouts\nimport Quorvel\nWindow {\nwidth: " +
                              QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) +
                              "\n" + body + "\n}",
                          QUrl());
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        error_ = component.errorString();
        if (window_) window_->show();
        return window_.get();
    }
    QQuickWindow* window() const { return window_.get(); }
    QQuickItem* item(const char* name) const { return window_ ? window_->findChild<QQuickItem*>(name) : nullptr; }
    std::string error() const { return error_.toStdString(); }
    void close() { window_.reset(); }

private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    QString error_;
};

}  // namespace quorvel::test
