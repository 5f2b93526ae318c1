// The Queue screen as the application shows it (the main window's QML,
// offscreen, on Qt's software renderer) over a queue of 500 with five
// downloads each reporting progress, ten times a second or as often as real
// downloads do. What it costs the GUI thread: its CPU time as a share of one
// core, its longest stall, and how many row delegates the list made (only the
// visible ones, and a few beyond); what the whole application costs, drawing
// included, and how many frames it draws a second beside the floor, the reports
// that arrive a second.

#include "AppCommands.h"
#include "AppMotionObject.h"
#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "BenchMode.h"
#include "BenchSupport.h"
#include "LiveMainThreadExecutor.h"
#include "QueueScreenModel.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <ctime>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using namespace quorvel::test;
using quorvel::bench::threadCpuMs;

namespace {

int rowDelegates(QQuickItem* item) {
    if (!item) return 0;
    int count = item->objectName().startsWith(QLatin1String("queueRow")) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) count += rowDelegates(child);
    return count;
}

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

enum Mode { animated = 0, reducedMotion = 1, withoutScreen = 2, modelOnly = 3 };

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One iteration is `state.range(0)` seconds of the screen showing the queue.
// `state.range(1)`: the screen as is; with the animations off (as the
// reduce-motion setting does); no window at all (what the engine and the
// progress reports cost by themselves); or the screen's model without its QML.
// `state.range(2)`: milliseconds between two reports of a download, each moving
// its bar a pixel or two (700: about as often as a real download reports).
void BM_QueueScreenUnderProgress(benchmark::State& state) {
    QTemporaryDir temp;
    auto executor = std::make_shared<LiveMainThreadExecutor>();
    auto files =
        std::make_shared<FileStore>(temp.path() + "/data", std::make_shared<LiveArtifactStore>(temp.path() + "/jobs"));
    auto runner = std::make_shared<ScriptedJobRunner>(executor, temp.path() + "/jobs");
    auto tools = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call& call) {
        if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::exited(0, QStringLiteral("2023.03.04\n"));
        return ScriptedRunner::exited(1);
    });
    QList<DownloadItem> items;
    for (int i = 0; i < 500; ++i) {
        DownloadItem item;
        item.url = QStringLiteral("https://video.example/watch?v=%1").arg(i);
        item.title = QStringLiteral("A video with a title of ordinary length, number %1").arg(i);
        item.status = i < 200 ? DownloadStatus::queued() : DownloadStatus::completed();
        if (i >= 200) {
            item.filePath = temp.path() + QStringLiteral("/downloads/video %1.mp4").arg(i);
            item.totalBytes = 100 * 1024 * 1024;
        }
        items.append(item);
    }
    AppSettings settings = AppSettings::defaults();
    settings.downloadDirectory = temp.path() + "/downloads";
    files->saveSettings(settings).get();
    files->saveItems(items).get();

    auto vm = std::make_unique<AppViewModel>(scriptedAppDependencies(files, tools, runner, executor));
    QElapsedTimer loading;
    loading.start();
    while (!vm->hasLoaded() && loading.elapsed() < 30000) runFor(10);
    vm->engine()->resumePendingWork();
    runFor(200);
    const QList<QUuid> running = runner->startedIds();
    if (running.size() != 5) {
        state.SkipWithError("expected five running jobs");
        return;
    }

    const Mode mode = Mode(state.range(1));
    auto commands = std::make_unique<AppCommands>(
        *vm, [] {}, nullptr, QJsonObject{});
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow* window = nullptr;
    std::unique_ptr<QueueScreenModel> headless;
    if (mode == modelOnly) {
        headless = std::make_unique<QueueScreenModel>();
        headless->setVm(vm.get());
    } else if (mode != withoutScreen) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())},
                                      {QStringLiteral("commands"), QVariant::fromValue(commands.get())}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/shell/Main.qml")));
        window = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        if (!window) {
            state.SkipWithError("the main window did not load");
            return;
        }
    }
    AppMotionObject::instance()->setReduceMotionOverride(mode == reducedMotion);
    vm->setSelection(SidebarSelection::queue);
    runFor(bench::brief(1000, 200));

    const int reportMs = int(state.range(2));
    const double step = reportMs >= 500 ? 0.003 : 0.001;
    double progress = 0;
    int reportsSent = 0;
    QTimer reports;
    reports.setInterval(reportMs);
    QObject::connect(&reports, &QTimer::timeout, [&] {
        progress = std::min(0.99, progress + step);
        reportsSent += int(running.size());
        for (const QUuid& id : running)
            runner->send(
                JobEvents::StatusChanged{id, DownloadStatus::downloading(progress, qint64(1) << 30, 4.2e6, 240)});
    });
    // The longest the GUI thread went without returning to wait for events.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer busySpan;
    qint64 longestStallNs = 0;
    bool measuring = false;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        if (measuring) busySpan.start();
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (measuring && busySpan.isValid()) longestStallNs = std::max(longestStallNs, busySpan.nsecsElapsed());
    });

    int frames = 0;
    if (window) QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Nothing changes: the window should draw nothing at all.
    runFor(bench::brief(1000, 100));
    frames = 0;
    const double idleCpu = processCpuMs();
    const int idleMs = bench::brief(2000, 200);
    runFor(idleMs);
    state.counters["idle_frames_per_second"] = frames * 1000.0 / idleMs;
    state.counters["idle_app_cpu_percent_of_core"] = (processCpuMs() - idleCpu) * 100.0 / idleMs;

    const int seconds = bench::brief(int(state.range(0)), 1);
    double busy = 0;
    double appCpu = 0;
    int mostDelegates = 0;
    frames = 0;
    reportsSent = 0;
    for (auto _ : state) {
        reports.start();
        measuring = true;
        double counting = 0;  // the count's own walk over the items is not the screen's
        const double start = threadCpuMs();
        const double appStart = processCpuMs();
        for (int second = 0; second < seconds; ++second) {
            runFor(1000);
            const double walk = threadCpuMs();
            if (window) mostDelegates = std::max(mostDelegates, rowDelegates(window->contentItem()));
            counting += threadCpuMs() - walk;
        }
        busy += (threadCpuMs() - start - counting) / 1e3;
        appCpu += (processCpuMs() - appStart - counting) / 1e3;
        measuring = false;
        reports.stop();
    }
    const double measured = double(seconds) * double(state.iterations());
    state.counters["gui_cpu_percent_of_core"] = 100.0 * busy / measured;
    state.counters["app_cpu_percent_of_core"] = 100.0 * appCpu / measured;
    state.counters["frames_per_second"] = frames / measured;
    state.counters["floor_reports_per_second"] = reportsSent / measured;
    state.counters["longest_stall_ms"] = double(longestStallNs) / 1e6;
    state.counters["row_delegates"] = mostDelegates;
    state.counters["queue_items"] = double(vm->engine()->items().size());

    AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
    headless.reset();
    engine.reset();
    commands.reset();
    vm.reset();
    BackgroundWork::waitForAll();
}
BENCHMARK(BM_QueueScreenUnderProgress)
    ->ArgNames({"seconds", "mode", "report_ms"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        // The short mode runs each mode once, at the faster reports.
        if (bench::isShort()) return;
        b->Args({20, animated, 700})->Args({20, reducedMotion, 700})->Args({20, withoutScreen, 700});
    })
    ->Args({30, animated, 100})
    ->Args({30, reducedMotion, 100})
    ->Args({30, withoutScreen, 100})
    ->Args({30, modelOnly, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawn on a thread of its own, as on a desktop with a GPU; QSG_RENDER_LOOP=basic
    // draws on the GUI thread instead, which then counts the drawing too.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "threaded");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
