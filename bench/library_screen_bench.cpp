// The Library screen with 10,000 entries, in the real main window offscreen:
// opening the screen until its first frame, a keystroke in the search field
// until the frame that shows the new rows, and a click on the Title header.
// Reports the GUI thread's CPU time of each and the table's cell delegates.

#include "AppCommands.h"
#include "AppViewModel.h"
#include "BenchMode.h"
#include "BenchSupport.h"
#include "FileStore.h"
#include "LibraryScreenModel.h"
#include "LiveBinaryResolver.h"
#include "ProcessRunning.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <random>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using quorvel::bench::threadCpuMs;

namespace {

const int kEntries = bench::brief(10000, 500);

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
    bool swapped = false;
    bool loaded = false;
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
        // The screen is made when it is chosen.
        vm->setSelection(SidebarSelection::library);
        waitForFrame();
        loaded = model() && model()->rows().size() == kEntries;
    }
    bool ready() const { return window && loaded; }

    // The model of the Library screen on show; null when another screen is.
    LibraryScreenModel* model() const {
        QQuickItem* screen = findItem(window->contentItem(), QStringLiteral("libraryScreen"));
        return screen ? screen->property("model").value<LibraryScreenModel*>() : nullptr;
    }

    void waitForFrame() {
        swapped = false;
        window->update();
        while (!swapped) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QQuickItem* table() const { return findItem(window->contentItem(), QStringLiteral("libraryTable")); }
};

// Made on first use, gone before the application object.
std::unique_ptr<Screen> theScreen;
Screen& screen() {
    if (!theScreen) theScreen = std::make_unique<Screen>();
    return *theScreen;
}

// Runs `action` and the event loop to the next frame: the GUI thread's CPU time
// up to the painting of that frame, and with it, in milliseconds.
struct Frame {
    double gui = 0;
    double withPainting = 0;
};
template <class Action>
Frame toFrame(Screen& s, Action action) {
    const double cpu = threadCpuMs();
    s.swapped = false;
    action();
    while (!s.swapped) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return {s.cpuAtRender - cpu, threadCpuMs() - cpu};
}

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
    state.counters["rows"] = s.model() ? double(s.model()->rows().size()) : 0;
}
BENCHMARK(BM_OpenScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 2));

// Leaving the screen resets its view state: the whole library sorted afresh.
static void BM_LeaveScreen(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ready()) return state.SkipWithError("the window did not load");
    double painted = 0;
    for (auto _ : state) {
        s.vm->setSelection(SidebarSelection::library);
        s.waitForFrame();
        const Frame frame = toFrame(s, [&] { s.vm->setSelection(SidebarSelection::queue); });
        painted += frame.withPainting;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["with_painting_ms"] = painted / double(state.iterations());
}
BENCHMARK(BM_LeaveScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 2));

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
    for (auto _ : state) {
        const Qt::Key key = keys[n++ % 4];
        const Frame frame = toFrame(s, [&] { QTest::keyClick(s.window, key); });
        longest = std::max(longest, frame.gui);
        mostDelegates = std::max(mostDelegates, countCells(s.table()));
        painted += frame.withPainting;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["gui_longest_ms"] = longest;
    state.counters["with_painting_ms"] = painted / double(state.iterations());
    state.counters["delegates_most"] = mostDelegates;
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
    LibraryScreenModel* model = s.model();
    if (!model) return state.SkipWithError("the Library screen is not shown");
    const QString texts[] = {QStringLiteral("e"), QStringLiteral("ex"), QStringLiteral("e"), QString()};
    int n = 0;
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        model->setSearch(texts[n++ % 4]);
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
    LibraryScreenModel* model = s.model();
    if (!model) return state.SkipWithError("the Library screen is not shown");
    double longest = 0;
    double painted = 0;
    for (auto _ : state) {
        const Frame frame = toFrame(s, [&] { model->sortByColumn(LibraryTableModel::TitleColumn); });
        longest = std::max(longest, frame.gui);
        painted += frame.withPainting;
        state.SetIterationTime(frame.gui / 1e3);
    }
    state.counters["gui_longest_ms"] = longest;
    state.counters["with_painting_ms"] = painted / double(state.iterations());
}
BENCHMARK(BM_SortByTitleHeader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 2));

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's own folders stay out of it.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theScreen.reset();
    return 0;
}
