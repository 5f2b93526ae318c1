#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

TEST(MainWindow, LoadsWithTheFiveDestinationsAndSwitchesDetail) {
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/qml/Main.qml")));
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    auto* sidebar = window->findChild<QObject*>(QStringLiteral("sidebar"));
    auto* detail = window->findChild<QObject*>(QStringLiteral("detail"));
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(sidebar->property("count").toInt(), 5);
    sidebar->setProperty("currentIndex", 3);
    EXPECT_EQ(detail->property("currentIndex").toInt(), 3);
    EXPECT_FALSE(window->grabWindow().isNull());
}
