#pragma once

#include "AppMotionObject.h"
#include "TestSupport.h"

#include <QtQuickTest/quicktest.h>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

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
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/shell/Main.qml")));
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

// The `text` of the item named `name` at or below `root`; empty without one.
inline QString textOf(QQuickItem* root, const QString& name) {
    QQuickItem* found = findItem(root, name);
    return found ? found->property("text").toString() : QString();
}

// A real click in the middle of a shown item of `window`, the pointer moved
// there first; false when the item is absent or hidden.
inline bool clickItem(QQuickWindow* window, QQuickItem* target, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!target || !target->isVisible()) return false;
    // A layout that changed is placed at the next polish; aim where it will be.
    if (!QQuickTest::qWaitForPolish(window)) return false;
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    QTest::mouseClick(window, button, modifiers, centre);
    return true;
}

// `text` typed key by key into whatever has the focus in `window`.
inline void typeText(QQuickWindow* window, const QString& text) {
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// A light and a dark desktop palette, for pictures of the window in both looks.
inline QPalette lightPalette() {
    QPalette light = QGuiApplication::palette();
    light.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf5));
    light.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    light.setColor(QPalette::Button, QColor(0xf4, 0xf4, 0xf5));
    light.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    light.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    return light;
}
inline QPalette darkPalette() {
    QPalette dark = lightPalette();
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x26));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x32));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return dark;
}

// The window as drawn in the light and then in the dark palette, saved in the
// build folder as screenshots/<stem>-light.png and -dark.png; empty when a
// picture could not be taken or saved. Motion is off meanwhile: the pictures
// show where colours end up, not how they get there.
inline QList<QImage> picturesInBothPalettes(QQuickWindow* window, const QString& stem) {
    const QString folder = buildDir() + QStringLiteral("/screenshots");
    if (!QDir().mkpath(folder)) return {};
    const QPalette original = QGuiApplication::palette();
    AppMotionObject::instance()->setReduceMotionOverride(true);
    QList<QImage> pictures;
    for (const auto& [look, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        QGuiApplication::setPalette(palette);
        QCoreApplication::processEvents();
        const QImage picture = window->grabWindow();
        if (picture.isNull() || !picture.save(folder + QStringLiteral("/%1-%2.png").arg(stem, QLatin1String(look))))
            break;
        pictures << picture;
    }
    QGuiApplication::setPalette(original);
    AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
    return pictures.size() == 2 ? pictures : QList<QImage>{};
}

// A window made from QML text with the Quorvel module, shown offscreen.
class QmlTestWindow {
public:
    QmlTestWindow() { addQuorvelImports(engine_); }

    // `body` goes inside a Window of `size`; QtQuick, QtQuick.Layouts,
    // Quorvel and `imports` (import lines) are imported. Null (with `error()`)
    // when the QML is wrong.
    QQuickWindow* show(const QByteArray& body, QSize size = QSize(300, 120), const QByteArray& imports = {}) {
        QQmlComponent component(&engine_);
        component.setData("import QtQuick\nimport QtQuick.Layouts\nimport Quorvel\n" + imports +
                              "\nWindow {\nwidth: " + QByteArray::number(size.width()) +
                              "; height: " + QByteArray::number(size.height()) + "\n" + body + "\n}",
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
