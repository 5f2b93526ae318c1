#pragma once

// The main window as the application loads it, for the window tests: the real
// QML module offscreen over the app-wide view model on the real file store in a
// temporary folder, the engine's runs scripted (it only tells its version), the
// job runner holding its jobs, and real key and mouse events.

#include "AppCommands.h"
#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "DownloadEngine.h"
#include "LiveMainThreadExecutor.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quorvel::test {

// A queue item as an earlier run stored it: a title, a link of its own, a status.
inline DownloadItem storedItem(const QString& title, DownloadStatus status) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/watch?v=") + title.left(4);
    item.title = title;
    item.status = std::move(status);
    return item;
}

// `Folder` (a QTemporaryDir or a DiskTempDir) holds the state and the workspaces.
template <class Folder = QTemporaryDir>
class MainWindowFixture : public ::testing::Test {
protected:
    // Changes the view model's dependencies before it is made.
    using Adjust = std::function<void(AppViewModel::Dependencies&)>;

    Folder temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    std::shared_ptr<MainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<LiveArtifactStore> artifacts = std::make_shared<LiveArtifactStore>(workspaces);
    std::shared_ptr<FileStore> files = std::make_shared<FileStore>(dataDir, artifacts);
    // Jobs are held: a queued download stays in the queue.
    std::shared_ptr<ScriptedJobRunner> jobs = std::make_shared<ScriptedJobRunner>(executor, workspaces);
    std::shared_ptr<ScriptedRunner> tools = std::make_shared<ScriptedRunner>(&ScriptedRunner::versionOnly);
    // What runs the engine instead of `tools`, for a test that runs the real one.
    std::shared_ptr<ProcessRunning> toolRunner;
    // What the commands are given: the Quit command counts, nothing is shown in
    // the file manager, and the bundle names no version.
    int quits = 0;
    std::shared_ptr<MediaOpener::Launching> launcher;
    QJsonObject bundleInfo;

    std::unique_ptr<AppViewModel> vm;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;

    void TearDown() override { close(); }

    // The window and the view model gone, the last save written before the
    // folder goes.
    void close() {
        engine.reset();
        commands.reset();
        vm.reset();
        window = nullptr;
        files->lastWriteFailed().get();
        BackgroundWork::waitForAll();
    }

    // The view model over the scripted dependencies as `adjust` leaves them.
    AppViewModel& makeViewModel(const Adjust& adjust = {}) {
        AppViewModel::Dependencies deps =
            scriptedAppDependencies(files, toolRunner ? toolRunner : tools, jobs, executor);
        if (adjust) adjust(deps);
        vm = std::make_unique<AppViewModel>(std::move(deps));
        return *vm;
    }

    // The main window over the view model, opened on `destination` and active,
    // once the view model has read its state files; null when its QML does not load.
    QQuickWindow* openWindow(SidebarSelection destination = SidebarSelection::newDownload) {
        vm->setSelection(destination);
        commands = std::make_unique<AppCommands>(
            *vm, [this] { ++quits; }, launcher, bundleInfo);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadMainWindow(*engine, vm.get(), commands.get());
        if (!window) return nullptr;
        vm->windowPresenter().registerWindow(window);
        EXPECT_TRUE(waitUntil([&] {
            runHeldWork();
            return vm->hasLoaded();
        }));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    QQuickWindow* load(SidebarSelection destination = SidebarSelection::newDownload, const Adjust& adjust = {}) {
        makeViewModel(adjust);
        return openWindow(destination);
    }

    // Work the test holds back (on a fake clock), run while the window waits
    // for the view model.
    virtual void runHeldWork() {}

    // Also the delegates of lists, which only have a visual parent.
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    QString text(const QString& name) const { return textOf(window->contentItem(), name); }
    // A real click in the middle of the item; false when it is absent or hidden.
    bool click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return clickItem(window, target, button, modifiers);
    }
    bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A layout that changes hands its delegates to other columns and rows:
        // the item is found by name once it is placed.
        if (!QQuickTest::qWaitForPolish(window)) return false;
        return click(item(name), button, modifiers);
    }
    // A download of `url` queued as the form queues it.
    QUuid enqueue(const QString& url) {
        DownloadEngine::EnqueueRequest request;
        request.url = url;
        return vm->engine()->enqueue(request);
    }
    // Typed key by key into whatever has the focus.
    void type(const QString& text) { typeText(window, text); }
};

}  // namespace quorvel::test
