#pragma once

// The app-wide view model for the screen models' tests: the real file store in
// a temporary folder, the engine's runs scripted (it only tells its version),
// the job runner holding its jobs, and the main thread's tasks run when the
// test pumps them.

#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel::test {

class ScreenModelFixture : public ::testing::Test {
protected:
    // Changes the view model's dependencies before it is made.
    using Adjust = std::function<void(AppViewModel::Dependencies&)>;

    QTemporaryDir temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(dataDir, std::make_shared<LiveArtifactStore>(workspaces));
    std::shared_ptr<ScriptedJobRunner> jobs = std::make_shared<ScriptedJobRunner>(executor, workspaces);
    std::shared_ptr<ScriptedRunner> tools = std::make_shared<ScriptedRunner>(&ScriptedRunner::versionOnly);
    std::unique_ptr<AppViewModel> vm;

    // Before the members of the tests' own fixtures go: the view model's work
    // may still reach them.
    void TearDown() override {
        vm.reset();
        files->lastWriteFailed().get();  // the last save is written before the folder goes
        BackgroundWork::waitForAll();
    }

    // The view model over the scripted dependencies as `adjust` leaves them,
    // with everything stored read.
    AppViewModel& makeViewModel(const Adjust& adjust = {}) {
        AppViewModel::Dependencies deps = scriptedAppDependencies(files, tools, jobs, executor);
        if (adjust) adjust(deps);
        vm = std::make_unique<AppViewModel>(std::move(deps));
        EXPECT_TRUE(pump([&] { return vm->hasLoaded(); }));
        return *vm;
    }

    // Runs the main thread's tasks (and the real event loop) until `done`.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return waitUntil(
            [&] {
                executor->runPending();
                return done();
            },
            timeout);
    }
};

}  // namespace quorvel::test
