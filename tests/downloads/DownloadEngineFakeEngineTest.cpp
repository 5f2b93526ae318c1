// Downloads through the engine and the real job runner over a stand-in engine
// (a shell script, verified like the real one) that logs every run: what runs
// before the engine's own download starts.

#include "DownloadEngine.h"
#include "DownloadQueueCoordinator.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "LiveQueueStore.h"
#include "ScriptedToolFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Logs each run's first argument (or "details" for a read of the details). The
// version answer takes a while, as a real engine's start does; the details name
// the uploader; a download writes a small file and prints its path.
QByteArray engineScript(const QString& log) {
    // The path lands between single quotes in the script, so spaces in it do no harm, but it must
    // hold no single quote itself.
    const QByteArray logPath = log.toUtf8();
    // The arguments are joined and padded with spaces so that --dump-json matches as a whole word
    // wherever it stands. That branch exits before the general log line, so a read of the details
    // logs "details" and not its first argument too. In the option loop --print-to-file takes two
    // values, which is why the file is $3 and the shift is 3; a shift of 2 would leave the file
    // name to be read as an option. The video goes beside the -o path under the fixed name
    // Clip.mp4.
    return "#!/bin/sh\n"
           "case \" $* \" in *\" --dump-json \"*)\n"
           "  echo details >> '" +
           logPath +
           "'\n"
           "  echo '{\"id\":\"abc\",\"title\":\"Clip\",\"uploader\":\"Some Channel\",\"extractor\":\"generic\"}'\n"
           "  exit 0;;\n"
           "esac\n"
           "echo \"$1\" >> '" +
           logPath +
           "'\n"
           "if [ \"$1\" = \"--version\" ]; then sleep 1; echo 2023.03.04; exit 0; fi\n"
           "while [ $# -gt 0 ]; do\n"
           "  case \"$1\" in\n"
           "    -o) out=\"$2\"; shift 2;;\n"
           "    --print-to-file) print=\"$3\"; shift 3;;\n"
           "    *) shift;;\n"
           "  esac\n"
           "done\n"
           "mkdir -p \"$(dirname \"$out\")\"\n"
           "file=\"$(dirname \"$out\")/Clip.mp4\"\n"
           "printf 'video' > \"$file\"\n"
           "printf '%s\\n' \"$file\" > \"$print\"\n";
}

// Runs an engine with live parts in a temporary folder; the script is the one piece that is not
// real. A test queues work before or after start(), waits for allCompleted() and then counts words
// in runs().
class FakeEngineDownloads : public ::testing::Test {
protected:
    void SetUp() override { tools.add(QStringLiteral("yt-dlp"), engineScript(logFile())); }

    // Brings an engine up in the order an application start needs: load the stored queue, hand
    // over the settings, then let work begin. A queued item from the file may start inside
    // resumePendingWork(), so the folder, limit and name pattern must be in place by then.
    DownloadEngine& start(qint64 limit, const QString& pattern = QStringLiteral("{title}")) {
        engine.reset();
        DownloadEngine::Setup setup;
        setup.store = std::make_shared<LiveQueueStore>(files);
        setup.executor = executor;
        setup.artifactStore = artifacts;
        // The engine calls this with its limit and its artifact store. The resolver requires
        // verification, so the script has to pass the verifier of the tool folder before a job can
        // run it.
        setup.makeCoordinator = [this](qint64 max, std::shared_ptr<ArtifactStoring> store) {
            return std::make_shared<DownloadQueueCoordinator>(
                max, std::make_shared<LiveProcessRunner>(), std::move(store),
                std::make_shared<LiveBinaryResolver>(tools.verifierFactory()(),
                                                     SidecarIntegrity::Policy::requireVerification, tools.locations()),
                executor);
        };
        engine = std::make_unique<DownloadEngine>(std::move(setup));
        bool loaded = false;
        engine->loadPersistedState([&] { loaded = true; });
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = downloads();
        settings.maxConcurrentDownloads = limit;
        settings.outputTemplate = pattern;
        engine->updateCachedSettings(settings);
        engine->resumePendingWork();
        return *engine;
    }
    // True for an empty list as well, so a test whose items come from the queue file has to check
    // the size too.
    bool allCompleted() const {
        return std::all_of(engine->items().cbegin(), engine->items().cend(),
                           [](const DownloadItem& i) { return i.status.kind == DownloadStatus::Kind::completed; });
    }
    // The runs of the stand-in engine so far, one word each.
    QStringList runs() const { return QString::fromUtf8(readFile(logFile())).split(u'\n', Qt::SkipEmptyParts); }
    QString logFile() const { return temp.filePath(QStringLiteral("runs.txt")); }
    QString downloads() const { return temp.filePath(QStringLiteral("Downloads")); }

    // Declared first because the stores below build their paths from it while they are
    // initialized. Members are destroyed in reverse, so the engine goes first and the folder last.
    QTemporaryDir temp;
    ScriptedToolFolder tools;
    std::shared_ptr<LiveMainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<LiveArtifactStore> artifacts =
        std::make_shared<LiveArtifactStore>(temp.filePath(QStringLiteral("jobs")));
    std::shared_ptr<FileStore> files = std::make_shared<FileStore>(temp.filePath(QStringLiteral("data")), artifacts);
    std::unique_ptr<DownloadEngine> engine;
};

}  // namespace

// Five jobs under a limit of five may all start at once, and the script's one-second version
// answer keeps the first query open while the others need it. Without sharing, the log would show
// up to five --version lines.
TEST_F(FakeEngineDownloads, JobsStartingTogetherShareOneVersionQueryAndKeepTheDetailsTheyCameWith) {
    start(5);
    VideoMetadata details;
    details.id = QStringLiteral("abc");
    details.title = QStringLiteral("Clip");
    details.uploader = QStringLiteral("Some Channel");
    for (int i = 0; i < 5; ++i)
        engine->enqueue({.url = QStringLiteral("https://video.example/watch?v=%1").arg(i), .metadata = details});
    ASSERT_TRUE(waitUntil([&] { return allCompleted(); }, 60s)) << runs().join(' ').toStdString();

    const QStringList seen = runs();
    EXPECT_EQ(seen.count(QStringLiteral("--version")), 1) << seen.join(' ').toStdString();
    EXPECT_EQ(seen.count(QStringLiteral("details")), 0) << "the form's details came with each item";
    // A download run is logged by its first argument, which is --ignore-config.
    EXPECT_EQ(seen.count(QStringLiteral("--ignore-config")), 5) << "one download each";
}

TEST_F(FakeEngineDownloads, AnItemQueuedBeforeARestartReadsItsDetailsAgainAndKeepsItsChannel) {
    // The last run queued it with the form's details and quit before it started.
    DownloadItem queued;
    queued.url = QStringLiteral("https://video.example/watch?v=abc");
    queued.metadata = VideoMetadata{.id = QStringLiteral("abc"),
                                    .title = QStringLiteral("Clip"),
                                    .extractor = QStringLiteral("generic"),
                                    .uploader = QStringLiteral("Some Channel")};
    queued.title = queued.metadata->title;
    // Waiting for the write matters: start() reads the same folder next and must find the finished
    // file.
    FileStore(temp.filePath(QStringLiteral("data")), artifacts).saveItems({queued}).get();

    start(1, QStringLiteral("{channel}/{title}"));
    // The size is checked first, since an empty list would count as all completed.
    ASSERT_TRUE(waitUntil([&] { return engine->items().size() == 1 && allCompleted(); }, 60s))
        << runs().join(' ').toStdString();

    EXPECT_EQ(runs().count(QStringLiteral("details")), 1) << "the queue file keeps only a summary of them";
    const DownloadItem& item = engine->items()[0];
    // {channel} was filled from the uploader "Some Channel" and {title} from "Clip", so the
    // details were read before the final path was made.
    EXPECT_EQ(item.filePath, downloads() + QStringLiteral("/Some Channel/Clip.mp4"));
    ASSERT_TRUE(item.metadata.has_value());
    EXPECT_EQ(item.metadata->uploader, QStringLiteral("Some Channel"));
}
