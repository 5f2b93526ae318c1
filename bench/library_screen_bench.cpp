// The Library screen with 10,000 entries and a queue of 500, in the real main
// window offscreen: showing each screen until its first frame, a keystroke in
// the search field until the frame that shows the new rows, and a click on the
// Title header. Reports the GUI thread's CPU time of each, the longest single
// event it handled on the way (what a user feels as a stall; with the software
// renderer on the GUI thread, a frame's painting is one) and the table's cell
// delegates.

#include "AppCommands.h"
#include "AppViewModel.h"
#include "BenchMode.h"
#include "BenchSupport.h"
#include "DownloadItem.h"
#include "FileStore.h"
#include "LibraryScreenModel.h"
#include "LiveBinaryResolver.h"
#include "ProcessRunning.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <random>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using quorvel::bench::threadCpuMs;

namespace {

const int kEntries = bench::brief(10000, 500);
const int kQueueItems = bench::brief(500, 50);

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

int countCells(QQuickItem* root) {
    if (!root) return 0;
    int count = root->objectName().startsWith(QLatin1StringView("libraryCell")) ? 1 : 0;
    for (QQuickItem* child : root->childItems()) count += countCells(child);
    return count;
}

// The application over a state folder whose library holds 10,000 entries with
// their files present.
struct Screen {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/library-screen-bench-XXXXXX")};
    std::unique_ptr<AppViewModel> vm;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    LibraryScreenModel* model = nullptr;
    bool swapped = false;
    // The GUI thread's CPU time when the scene had been synchronised, before the
    // software renderer of the offscreen platform painted it on this same thread
    // (a desktop with a GPU paints on a render thread of its own).
    double cpuAtRender = 0;

    Screen() {
        const QString media = dir.filePath(QStringLiteral("media"));
        QDir().mkpath(media);
        std::mt19937 random(42);
        const QStringList channels{QStringLiteral("Morning Show"), QStringLiteral("Caf\u00e9 Sessions"),
                                   QStringLiteral("Tech Talks"), QStringLiteral("\u00c9cole du Jazz")};
        QList<LibraryEntry> entries;
        for (int i = 0; i < kEntries; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QStringLiteral("Episode %1 of the series %2").arg(random() % 5000).arg(i % 37);
            e.channel = channels[i % channels.size()];
            e.site = QStringLiteral("www.example.com");
            e.duration = double(random() % 7200);
            e.fileSize = qint64(random());
            e.height = 1080;
            e.addedAt = Timestamp{double(random() % 100000000)};
            e.filePath = QDir(media).filePath(QStringLiteral("%1.mp4").arg(i));
            QFile(e.filePath).open(QIODevice::WriteOnly);
            entries.append(e);
        }
        auto store =
            std::make_shared<FileStore>(dir.filePath(QStringLiteral("state")),
                                        std::make_shared<LiveArtifactStore>(dir.filePath(QStringLiteral("jobs"))));
        store->saveLibrary(entries).get();
        QList<DownloadItem> items;
        for (int i = 0; i < kQueueItems; ++i) {
            DownloadItem item;
            item.url = QStringLiteral("https://video.example/watch?v=%1").arg(i);
            item.title = QStringLiteral("A video with a title of ordinary length, number %1").arg(i);
            item.status = DownloadStatus::paused(0.4);
            items.append(item);
        }
        store->saveItems(items).get();

        AppViewModel::Dependencies deps;
        deps.store = store;
        deps.runner = ProcessRunner::defaultRunner();
        deps.binaryResolver = std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>());
        vm = std::make_unique<AppViewModel>(std::move(deps));
        commands = std::make_unique<AppCommands>(
            *vm, [] {}, nullptr, QJsonObject{});
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())},
                                      {QStringLiteral("commands"), QVariant::fromValue(commands.get())}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/shell/Main.qml")));
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        if (!window) return;
        QObject::connect(window, &QQuickWindow::frameSwapped, [this] { swapped = true; });
        QObject::connect(
            window, &QQuickWindow::beforeRendering, window, [this] { cpuAtRender = threadCpuMs(); },
            Qt::DirectConnection);
        while (!vm->hasLoaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        waitForFrame();
    }
    // Shows the Library screen (made on its first showing) and finds its model.
    bool ready() {
        if (!window) return false;
        if (!model) {
            vm->setSelection(SidebarSelection::library);
            waitForFrame();
            QQuickItem* screen = findItem(window->contentItem(), QStringLiteral("libraryScreen"));
            model = screen ? screen->property("model").value<LibraryScreenModel*>() : nullptr;
        }
        return model && model->rows().size() == kEntries && vm->engine()->items().size() == kQueueItems;
    }

    void waitForFrame() {
        swapped = false;
        window->update();
        runToFrame();
    }
    // Runs the event loop, blocking while there is nothing to do as the
    // application does, until a frame has been drawn.
    void runToFrame() {
        QEventLoop loop;
        const auto quit =
            QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!swapped) loop.exec();
        QObject::disconnect(quit);
    }
    QQuickItem* table() const { return findItem(window->contentItem(), QStringLiteral("libraryTable")); }
};

// The longest the GUI thread spent on one event (a key, a timer, the frame's
// polish and painting) since the last call, in milliseconds.
qint64 longestEventNs = 0;
double takeLongestEvent() {
    const double longest = double(longestEventNs) / 1e6;
    longestEventNs = 0;
    return longest;
}

class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) return finish(QGuiApplication::notify(receiver, event));
        QElapsedTimer timer;
        timer.start();
        const bool handled = QGuiApplication::notify(receiver, event);
        longestEventNs = std::max(longestEventNs, timer.nsecsElapsed());
        return finish(handled);
    }

private:
    bool finish(bool handled) {
        --depth_;
        return handled;
    }
    int depth_ = 0;
};

// Made on first use, gone before the application object.
std::unique_ptr<Screen> theScreen;
Screen& screen() {
    if (!theScreen) theScreen = std::make_unique<Screen>();
    return *theScreen;
}

// Runs `action` and the event loop to the next frame: the GUI thread's CPU time
// up to the painting of that frame, and with it, in milliseconds.
// The action runs as an event of its own, as a click or key would; the longest
// event counts it and those up to the frame.
struct Frame {
    double gui = 0;
    double withPainting = 0;
    double longestEvent = 0;
};
template <class Action>
Frame toFrame(Screen& s, Action action) {
    s.waitForFrame();
    takeLongestEvent();
    double cpu = 0;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        cpu = threadCpuMs();
        s.swapped = false;
        action();
        ran = true;
    });
    while (!ran) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    s.runToFrame();
    const double longest = takeLongestEvent();
    return {s.cpuAtRender - cpu, threadCpuMs() - cpu, longest};
}

// Each screen shown from another one with 10,000 entries and 500 items: the
// first showing, which makes the screen, and the longest GUI pass of the
// showings after it.
static void BM_ShowScreen(benchmark::State& state) {
    Screen& s = screen();
    if (!s.window || !s.vm->hasLoaded()) return state.SkipWithError("the window did not load");
    const auto destination = SidebarSelection(state.range(0));
    const auto elsewhere =
        destination == SidebarSelection::newDownload ? SidebarSelection::queue : SidebarSelection::newDownload;
    double longest = 0;
    bool first = true;
    for (auto _ : state) {
        s.vm->setSelection(elsewhere);
        s.waitForFrame();
        const Frame frame = toFrame(s, [&] { s.vm->setSelection(destination); });
        if (first)
            state.counters["first_show_longest_event_ms"] = frame.longestEvent;
        else
            longest = std::max(longest, frame.longestEvent);
        first = false;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["longest_event_ms"] = longest;
}
BENCHMARK(BM_ShowScreen)
    ->ArgName("screen")
    ->DenseRange(int(SidebarSelection::newDownload), int(SidebarSelection::settings))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::brief(6, 1));

}  // namespace

// From choosing Library in the sidebar to its first frame (the model built when
// the library loaded, and again each time the screen was left).
static void BM_OpenScreen(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ready()) return state.SkipWithError("the window did not load");
    double longest = 0;
    double painted = 0;
    for (auto _ : state) {
        s.vm->setSelection(SidebarSelection::newDownload);
        s.waitForFrame();
        const Frame frame = toFrame(s, [&] { s.vm->setSelection(SidebarSelection::library); });
        longest = std::max(longest, frame.gui);
        painted += frame.withPainting;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["gui_longest_ms"] = longest;
    state.counters["with_painting_ms"] = painted / double(state.iterations());
    state.counters["delegates"] = countCells(s.table());
    state.counters["rows"] = double(s.model->rows().size());
}
BENCHMARK(BM_OpenScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 1));

// Leaving the screen resets its view state: the whole library sorted afresh.
static void BM_LeaveScreen(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ready()) return state.SkipWithError("the window did not load");
    double painted = 0;
    double longestEvent = 0;
    for (auto _ : state) {
        s.vm->setSelection(SidebarSelection::library);
        s.waitForFrame();
        const Frame frame = toFrame(s, [&] { s.vm->setSelection(SidebarSelection::queue); });
        painted += frame.withPainting;
        longestEvent = std::max(longestEvent, frame.longestEvent);
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["with_painting_ms"] = painted / double(state.iterations());
    state.counters["longest_event_ms"] = longestEvent;
}
BENCHMARK(BM_LeaveScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 1));

// One key in the search field, as typed, to the frame with the new rows: "e"
// keeps nearly every row, "x" then leaves none, Backspace brings them back.
static void BM_SearchKeystroke(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ready()) return state.SkipWithError("the window did not load");
    s.vm->setSelection(SidebarSelection::library);
    s.waitForFrame();
    QQuickItem* field = findItem(s.window->contentItem(), QStringLiteral("librarySearchField"));
    field->forceActiveFocus();
    const Qt::Key keys[] = {Qt::Key_E, Qt::Key_X, Qt::Key_Backspace, Qt::Key_Backspace};
    int n = 0;
    double longest = 0;
    double painted = 0;
    int mostDelegates = 0;
    double longestEvent = 0;
    for (auto _ : state) {
        const Qt::Key key = keys[n++ % 4];
        const Frame frame = toFrame(s, [&] { QTest::keyClick(s.window, key); });
        longest = std::max(longest, frame.gui);
        longestEvent = std::max(longestEvent, frame.longestEvent);
        mostDelegates = std::max(mostDelegates, countCells(s.table()));
        painted += frame.withPainting;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["gui_longest_ms"] = longest;
    state.counters["with_painting_ms"] = painted / double(state.iterations());
    state.counters["delegates_most"] = mostDelegates;
    state.counters["longest_event_ms"] = longestEvent;
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(40, 4));

// The same change of the search text straight into the screen's model: its own
// share of a keystroke (filtering 10,000 entries and replacing the rows), without
// the frame.
static void BM_SearchModelOnly(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ready()) return state.SkipWithError("the window did not load");
    s.vm->setSelection(SidebarSelection::library);
    s.waitForFrame();
    const QString texts[] = {QStringLiteral("e"), QStringLiteral("ex"), QStringLiteral("e"), QString()};
    int n = 0;
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        s.model->setSearch(texts[n++ % 4]);
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
        s.waitForFrame();
    }
}
BENCHMARK(BM_SearchModelOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(40, 4));

// A click on the Title header: 10,000 entries sorted by their collation keys.
static void BM_SortByTitleHeader(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ready()) return state.SkipWithError("the window did not load");
    s.vm->setSelection(SidebarSelection::library);
    s.waitForFrame();
    double longest = 0;
    double longestEvent = 0;
    double painted = 0;
    for (auto _ : state) {
        const Frame frame = toFrame(s, [&] { s.model->sortByColumn(LibraryTableModel::titleColumn); });
        longest = std::max(longest, frame.gui);
        longestEvent = std::max(longestEvent, frame.longestEvent);
        painted += frame.withPainting;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["gui_longest_ms"] = longest;
    state.counters["longest_event_ms"] = longestEvent;
    state.counters["with_painting_ms"] = painted / double(state.iterations());
}
BENCHMARK(BM_SortByTitleHeader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 1));

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's own folders stay out of it.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theScreen.reset();
    return 0;
}
