#include "AppViewModel.h"
#include "BackgroundWork.h"
#include "FileStore.h"
#include "YtDlpTestDoubles.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;

TEST(MainWindow, TheSidebarFollowsTheViewModelsDestination) {
    QTemporaryDir temp;
    AppViewModel::Dependencies deps;
    deps.store = std::make_shared<FileStore>(temp.path(), std::make_shared<DefaultArtifactStore>(temp.path()));
    deps.runner = std::make_shared<test::ScriptedRunner>(
        [](const test::ScriptedRunner::Call&) { return test::ScriptedRunner::exited(1); });
    deps.binaryResolver = std::make_shared<test::FixedResolver>(test::FixedResolver::missing(QStringLiteral("yt-dlp")));
    auto vm = std::make_unique<AppViewModel>(std::move(deps));

    {
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}});
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/qml/Main.qml")));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        auto* sidebar = window->findChild<QObject*>(QStringLiteral("sidebar"));
        auto* detail = window->findChild<QObject*>(QStringLiteral("detail"));
        ASSERT_NE(sidebar, nullptr);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(sidebar->property("count").toInt(), 5);
        EXPECT_EQ(detail->property("currentIndex").toInt(), 0);

        vm->setSelection(SidebarSelection::channels);
        EXPECT_EQ(sidebar->property("currentIndex").toInt(), 3);
        EXPECT_EQ(detail->property("currentIndex").toInt(), 3);
        EXPECT_FALSE(window->grabWindow().isNull());
    }
    vm.reset();
    BackgroundWork::waitForAll();
}
