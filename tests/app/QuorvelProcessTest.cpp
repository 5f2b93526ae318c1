// The built application as a user's session runs it: offscreen, in a home and
// XDG folders of its own, downloading from the local fixture server with the
// staged tools.

#include "AppSettings.h"
#include "DownloadEngine.h"
#include "FileStore.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using test::LocalHttpServer;
using test::MediaFixtures;

namespace {

class QuorvelProcess : public ::testing::Test {
protected:
    QTemporaryDir temp;
    LocalHttpServer server;
    std::vector<std::unique_ptr<QProcess>> processes;

    QString path(const QString& relative) const { return temp.path() + u'/' + relative; }
    QString dataDir() const { return path(QStringLiteral("data/Quorvel")); }
    QString downloads() const { return path(QStringLiteral("downloads")); }
    QString socketPath() const { return path(QStringLiteral("run/app.quorvel.Quorvel.socket")); }
    // Beside the state files that keep what it holds.
    QString journalPath() const { return path(QStringLiteral("data/Quorvel/handover")); }
    QStringList journalEntries() const { return QDir(journalPath()).entryList(QDir::Files); }

    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        for (const char* folder : {"home", "data", "cache", "config", "run", "downloads"})
            ASSERT_TRUE(QDir().mkpath(path(QLatin1StringView(folder))));
        QFile::setPermissions(path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(60000);
        }
        if (HasFailure()) {
            for (std::size_t i = 0; i < processes.size(); ++i)
                std::fprintf(stderr, "--- quorvel %zu ---\n%s\n", i, test::readFile(logOf(i)).constData());
        }
    }

    void storeSettings(const std::function<void(AppSettings&)>& change) {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = downloads();
        settings.isSmartModeEnabled = true;
        change(settings);
        FileStore(dataDir(), std::make_shared<LiveArtifactStore>(path(QStringLiteral("jobs"))))
            .saveSettings(settings)
            .get();
    }

    QString logOf(std::size_t index) const { return path(QStringLiteral("quorvel-%1.log").arg(index)); }

    // `dataHome`: another $XDG_DATA_HOME, as a shell may set.
    QProcess& start(const QStringList& arguments, const QString& dataHome = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (!dataHome.isEmpty()) environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QDir().mkpath(path(QStringLiteral("tmp")));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(temp.path());
        process->setStandardOutputFile(logOf(processes.size()));
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(test::buildDir() + QStringLiteral("/bin/quorvel"), arguments);
        EXPECT_TRUE(process->waitForStarted(60000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // Sends SIGTERM and waits; whether the process ended.
    static bool terminate(QProcess& process, std::chrono::milliseconds limit = 60s) {
        process.terminate();
        return process.waitForFinished(int(limit.count()));
    }

    QJsonArray document(const QString& name) const {
        return QJsonDocument::fromJson(test::readFile(dataDir() + u'/' + name)).object().value(u"data").toArray();
    }
    QJsonArray queue() const { return document(QStringLiteral("queue.json")); }
    // How often each link is in the saved queue.
    QHash<QString, int> queuedLinks() const {
        QHash<QString, int> counts;
        for (const QJsonValue& item : queue()) ++counts[item[u"url"].toString()];
        return counts;
    }
    QJsonObject queueItem(const QString& url) const {
        for (const QJsonValue& item : queue())
            if (item[u"url"].toString() == url) return item.toObject();
        return {};
    }

    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return test::waitUntil(done, timeout);
    }

    // How often the log of process `index` holds `text`.
    int logged(std::size_t index, const char* text) const { return int(test::readFile(logOf(index)).count(text)); }
    // Waits until the later start has ended, as it ends when its links are taken.
    static bool handedOver(QProcess& later) {
        return later.waitForFinished(60000) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
    }
    static void kill9(QProcess& process) {
        ::kill(pid_t(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(60000));
    }

    // Stops the instance and fills its socket's backlog, as a busy machine may:
    // a later start gets no answer. Undone by the returned function.
    std::function<void()> silence(QProcess& app) {
        ::kill(pid_t(app.processId()), SIGSTOP);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketFile = QFile::encodeName(socketPath());
        std::memcpy(address.sun_path, socketFile.constData(), size_t(socketFile.size()));
        auto backlog = std::make_shared<std::vector<int>>();
        for (bool full = false; !full && backlog->size() < 1000;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            EXPECT_GE(fd, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                backlog->push_back(fd);
                continue;
            }
            EXPECT_EQ(errno, EAGAIN);
            ::close(fd);
            full = true;
        }
        return [backlog, pid = pid_t(app.processId())] {
            for (const int fd : *backlog) ::close(fd);
            ::kill(pid, SIGCONT);
        };
    }

    // Processes whose command line names `needle` (the engine's runs carry the link).
    static QStringList processesNaming(const QString& needle) {
        QStringList found;
        QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (proc.hasNext()) {
            const QString dir = proc.next();
            bool numeric = false;
            QFileInfo(dir).fileName().toInt(&numeric);
            if (!numeric) continue;
            QFile file(dir + QStringLiteral("/cmdline"));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray commandLine = file.readAll().replace('\0', ' ');
            if (commandLine.contains(needle.toUtf8())) found << dir;
        }
        return found;
    }
};

}  // namespace

TEST_F(QuorvelProcess, ASmartModeLinkOfTheURLSchemeDownloadsAndIsRecorded) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/clip.mp4"), clip);
    storeSettings([](AppSettings&) {});
    const QString link = server.urlString(QStringLiteral("/clip.mp4"));

    QProcess& app = start({QStringLiteral("quorvel://download?url=") + link + QStringLiteral("&quality=720")});
    ASSERT_TRUE(
        waitFor([&] { return queueItem(link)[u"status"][u"kind"].toString() == u"completed"; }, test::toolPatience));
    const QJsonObject item = queueItem(link);
    const QString file = item[u"filePath"].toString();
    EXPECT_TRUE(file.startsWith(downloads() + u'/')) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_EQ(item[u"quality"].toString(), QStringLiteral("720p"));
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray library = document(QStringLiteral("library.json"));
            return library.size() == 1 && library[0][u"id"] == item[u"id"];
        },
        10s));

    EXPECT_TRUE(terminate(app));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(QuorvelProcess, ALaterStartHandsItsLinksAndFilesToTheRunningInstance) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    // One download at a time, held up by a slow server: the other links stay queued.
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = {2048, 1024}});
    storeSettings([](AppSettings& settings) { settings.maxConcurrentDownloads = 1; });

    QProcess& first = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));

    const QString slow = server.urlString(QStringLiteral("/slow.mp4"));
    QProcess& second = start({slow});
    // A start that failed to hand over would go on as an instance of its own.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/slow.mp4")) > 0; }, test::toolPatience));
    EXPECT_FALSE(queueItem(slow).isEmpty());

    QByteArray lines;
    for (int i = 0; i < 150; ++i) lines += server.urlString(QStringLiteral("/many/%1.mp4").arg(i)).toUtf8() + '\n';
    ASSERT_TRUE(test::writeFile(path(QStringLiteral("links.txt")), lines));
    QProcess& third = start({QStringLiteral("links.txt")});  // relative to where it was started
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);

    ASSERT_TRUE(waitFor([&] { return queue().size() == 101; }, test::toolPatience)) << queue().size();
    QStringList queued;
    for (const QJsonValue& item : queue()) queued << item[u"url"].toString();
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(queued.contains(server.urlString(QStringLiteral("/many/%1.mp4").arg(i))), i < 100) << i;

    EXPECT_TRUE(terminate(first));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(QuorvelProcess, SigtermStopsRunningDownloadsWhichTheNextStartMarksInterrupted) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/a.mp4"), clip, {.throttle = {8192, 2048}});
    server.serveFile(QStringLiteral("/b.mp4"), clip, {.throttle = {8192, 2048}});
    storeSettings([](AppSettings&) {});
    const QString a = server.urlString(QStringLiteral("/a.mp4"));
    const QString b = server.urlString(QStringLiteral("/b.mp4"));

    QProcess& app = start({a, b});
    // The details read is the first request of each job, the download the second.
    ASSERT_TRUE(waitFor(
        [&] {
            return server.requestCount(QStringLiteral("/a.mp4")) >= 2 &&
                   server.requestCount(QStringLiteral("/b.mp4")) >= 2;
        },
        test::toolPatience));
    ASSERT_FALSE(processesNaming(a).isEmpty()) << "the engine downloads";

    EXPECT_TRUE(terminate(app));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(
        waitFor([&] { return processesNaming(a).isEmpty() && processesNaming(b).isEmpty(); }, test::toolPatience))
        << processesNaming(a).join(u' ').toStdString() << processesNaming(b).join(u' ').toStdString();

    QProcess& next = start({});
    const auto interrupted = [&](const QString& url) {
        const QJsonObject status = queueItem(url)[u"status"].toObject();
        return status[u"kind"].toString() == u"failed" &&
               status[u"message"].toString() == DownloadEngine::interruptedMessage;
    };
    EXPECT_TRUE(waitFor([&] { return interrupted(a) && interrupted(b); }, test::toolPatience));
    EXPECT_TRUE(terminate(next));
}

TEST_F(QuorvelProcess, ASocketLeftByAKilledInstanceDoesNotStopTheNextStart) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/after.mp4"), clip, {.throttle = {2048, 1024}});
    server.serveFile(QStringLiteral("/later.mp4"), clip, {.throttle = {2048, 1024}});
    storeSettings([](AppSettings& settings) { settings.maxConcurrentDownloads = 1; });

    QProcess& killed = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    const QString after = server.urlString(QStringLiteral("/after.mp4"));
    QProcess& next = start({after});
    ASSERT_TRUE(waitFor([&] { return !queueItem(after).isEmpty(); }, test::toolPatience)) << "it runs as the instance";
    EXPECT_EQ(next.state(), QProcess::Running);

    // And it takes what later starts hand over.
    const QString later = server.urlString(QStringLiteral("/later.mp4"));
    QProcess& forwarding = start({later});
    ASSERT_TRUE(forwarding.waitForFinished(60000));
    EXPECT_EQ(forwarding.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return !queueItem(later).isEmpty(); }, test::toolPatience));
    EXPECT_TRUE(terminate(next));
}

// "OK" to a later start means its links are on disk: the instance killed right
// after the last answer loses none of them, whatever the machine is busy with,
// and the next start queues each once.
TEST_F(QuorvelProcess, LinksAnsweredToLaterStartsOutliveAKillRightAfterTheAnswer) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    // One download at a time, held up by a slow server: the handed-over links stay queued.
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = {2048, 1024}});
    storeSettings([](AppSettings& settings) { settings.maxConcurrentDownloads = 1; });
    const QString slow = server.urlString(QStringLiteral("/slow.mp4"));
    QProcess& first = start({slow});
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/slow.mp4")) > 0; }, test::toolPatience));

    QStringList links;
    for (int batch = 0; batch < 3; ++batch) {
        QStringList arguments;
        for (int i = 0; i < 40; ++i)
            arguments << server.urlString(QStringLiteral("/handed/%1/%2.mp4").arg(batch).arg(i));
        links += arguments;
        QProcess& later = start(arguments);
        ASSERT_TRUE(later.waitForFinished(60000));
        ASSERT_EQ(later.exitCode(), 0);
    }
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(60000));

    QProcess& next = start({});
    ASSERT_TRUE(waitFor(
        [&] {
            const QHash<QString, int> queued = queuedLinks();
            return std::all_of(links.begin(), links.end(), [&](const QString& link) { return queued.contains(link); });
        },
        test::toolPatience));
    EXPECT_TRUE(terminate(next));
    const QHash<QString, int> queued = queuedLinks();
    for (const QString& link : links) EXPECT_EQ(queued.value(link), 1) << link.toStdString();
    EXPECT_TRUE(QDir(journalPath()).isEmpty()) << "the saved queue holds what the journal kept";
}

// A later start the instance does not answer (here it is stopped, and its
// socket's backlog full) leaves its links for it, says so and ends well; the
// instance opens them once it runs again, without a restart.
TEST_F(QuorvelProcess, ALaterStartThatGetsNoAnswerLeavesItsLinksForTheInstance) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = {2048, 1024}});
    storeSettings([](AppSettings& settings) { settings.maxConcurrentDownloads = 1; });
    QProcess& app = start({server.urlString(QStringLiteral("/slow.mp4"))});
    // Up, with the window shown and the queue loaded: its first download runs.
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/slow.mp4")) > 0; }, test::toolPatience));

    ::kill(pid_t(app.processId()), SIGSTOP);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketFile = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, socketFile.constData(), size_t(socketFile.size()));
    std::vector<int> backlog;
    bool full = false;
    while (!full && backlog.size() < 1000) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            backlog.push_back(fd);
            continue;
        }
        EXPECT_EQ(errno, EAGAIN);
        ::close(fd);
        full = true;
    }
    ASSERT_TRUE(full);

    const QStringList links{server.urlString(QStringLiteral("/left/a.mp4")),
                            server.urlString(QStringLiteral("/left/b.mp4"))};
    const std::size_t laterIndex = processes.size();
    QProcess& later = start(links);
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(test::readFile(logOf(laterIndex)).contains("it will open the links and files given here"))
        << test::readFile(logOf(laterIndex)).constData();
    EXPECT_EQ(journalEntries().size(), 1) << "on disk, not in the session's memory";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("run/app.quorvel.Quorvel.handover"))));

    for (const int fd : backlog) ::close(fd);
    ::kill(pid_t(app.processId()), SIGCONT);
    ASSERT_TRUE(waitFor(
        [&] {
            const QHash<QString, int> queued = queuedLinks();
            return std::all_of(links.begin(), links.end(), [&](const QString& link) { return queued.contains(link); });
        },
        test::toolPatience));
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(terminate(app));
    const QHash<QString, int> queued = queuedLinks();
    for (const QString& link : links) EXPECT_EQ(queued.value(link), 1) << link.toStdString();
}

// With Smart Mode off a handed-over link fills the form and waits for the user:
// killed meanwhile, the instance finds it again at the next start and puts it
// back in the form (whose details read reaches the server again).
TEST_F(QuorvelProcess, ALinkHandedOverToTheFormOutlivesAKill) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/form.mp4"), clip);
    storeSettings([](AppSettings& settings) { settings.isSmartModeEnabled = false; });
    const QString link = server.urlString(QStringLiteral("/form.mp4"));

    QProcess& first = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    QProcess& later = start({link});
    ASSERT_TRUE(later.waitForFinished(60000));
    ASSERT_EQ(later.exitCode(), 0);
    // The form reads the link's details: the instance has long handled the hand-over.
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/form.mp4")) > 0; }, test::toolPatience));
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(journalEntries().size(), 1);
    EXPECT_TRUE(queue().isEmpty());

    const int reads = server.requestCount(QStringLiteral("/form.mp4"));
    QProcess& next = start({});
    EXPECT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/form.mp4")) > reads; }, test::toolPatience))
        << "the link is in the form again";
    EXPECT_TRUE(terminate(next));
    EXPECT_EQ(journalEntries().size(), 1) << "nobody acted on it yet";
    EXPECT_TRUE(queue().isEmpty());
}

// A queue file that cannot be written (here a folder stands in its place) keeps
// a handed-over link in the journal: killed after the failed save, with the file
// set right again, the next start queues it.
TEST_F(QuorvelProcess, ALinkWhoseQueueSaveFailedIsQueuedAtTheNextStart) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = {2048, 1024}});
    storeSettings([](AppSettings&) {});
    const QString queueFile = dataDir() + QStringLiteral("/queue.json");
    ASSERT_TRUE(QDir().mkpath(queueFile));
    const QString link = server.urlString(QStringLiteral("/slow.mp4"));

    const std::size_t firstIndex = processes.size();
    QProcess& first = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    QProcess& later = start({link});
    ASSERT_TRUE(later.waitForFinished(60000));
    ASSERT_EQ(later.exitCode(), 0);
    // Queued, its save failed, and its download begun well after.
    ASSERT_TRUE(waitFor(
        [&] {
            return test::readFile(logOf(firstIndex)).contains("Failed to save queue") &&
                   server.requestCount(QStringLiteral("/slow.mp4")) > 0;
        },
        test::toolPatience));
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(journalEntries().size(), 1);

    ASSERT_TRUE(QDir(queueFile).removeRecursively());
    QProcess& next = start({});
    EXPECT_TRUE(waitFor([&] { return queuedLinks().value(link) == 1; }, test::toolPatience));
    EXPECT_TRUE(waitFor([&] { return journalEntries().isEmpty(); }, test::toolPatience));
    EXPECT_TRUE(terminate(next));
}

// An instance that cannot keep a hand-over on disk (its journal folder is a file
// here) does not answer "OK": the later start, which cannot keep it either, says
// so and fails, and the instance's log says why.
TEST_F(QuorvelProcess, ALaterStartWhoseLinksCannotBeKeptSaysSo) {
    storeSettings([](AppSettings&) {});
    const std::size_t firstIndex = processes.size();
    QProcess& first = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    QDir(journalPath()).removeRecursively();
    ASSERT_TRUE(test::writeFile(journalPath(), "not a folder"));

    const std::size_t laterIndex = processes.size();
    QProcess& later = start({server.urlString(QStringLiteral("/kept-nowhere.mp4"))});
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(later.exitCode(), 0);
    EXPECT_TRUE(test::readFile(logOf(laterIndex)).contains("the running Quorvel could not keep them"))
        << test::readFile(logOf(laterIndex)).constData();
    EXPECT_TRUE(waitFor([&] { return test::readFile(logOf(firstIndex)).contains("Could not keep hand-overs"); },
                        test::toolPatience))
        << test::readFile(logOf(firstIndex)).constData();
    EXPECT_TRUE(terminate(first));
    EXPECT_TRUE(queue().isEmpty());
}

// With Smart Mode off a hand-over whose link waits untouched in the form keeps
// it there: links handed over after it, two of one start or one each of two
// starts in a row, wait their turn, unread, and every one of them comes back
// after a kill right after it was said where it went, and after a quit.
TEST_F(QuorvelProcess, LinksHandedOverWhileOneWaitsInTheFormWaitTheirTurn) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    for (const char* name : {"/m1.mp4", "/m2.mp4", "/t1.mp4", "/t2.mp4"})
        server.serveFile(QLatin1StringView(name), clip);
    storeSettings([](AppSettings& settings) { settings.isSmartModeEnabled = false; });
    const auto reads = [&](const char* name) { return server.requestCount(QLatin1StringView(name)); };
    const auto link = [&](const char* name) { return server.urlString(QLatin1StringView(name)); };
    const char* kept = "Kept the routes of hand-over";

    std::size_t index = processes.size();
    QProcess& first = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    ASSERT_TRUE(handedOver(start({link("/m1.mp4"), link("/m2.mp4")})));
    ASSERT_TRUE(waitFor([&] { return logged(index, kept) == 1 && reads("/m1.mp4") > 0; }, test::toolPatience));
    kill9(first);
    EXPECT_EQ(reads("/m2.mp4"), 0) << "the second waits its turn";
    EXPECT_EQ(journalEntries().size(), 1);

    index = processes.size();
    const int m1 = reads("/m1.mp4");
    QProcess& second = start({});
    ASSERT_TRUE(waitFor([&] { return reads("/m1.mp4") > m1; }, test::toolPatience)) << "the first is back in the form";
    ASSERT_TRUE(handedOver(start({link("/t1.mp4")})));
    ASSERT_TRUE(waitFor([&] { return logged(index, kept) == 2; }, test::toolPatience));
    ASSERT_TRUE(handedOver(start({link("/t2.mp4")})));
    ASSERT_TRUE(waitFor([&] { return logged(index, kept) == 3; }, test::toolPatience));
    kill9(second);
    EXPECT_EQ(journalEntries().size(), 3) << "nobody acted on any of them";

    index = processes.size();
    const int again = reads("/m1.mp4");
    QProcess& third = start({});
    ASSERT_TRUE(waitFor([&] { return reads("/m1.mp4") > again; }, test::toolPatience));
    EXPECT_TRUE(terminate(third));
    EXPECT_EQ(journalEntries().size(), 3);
    for (const char* waiting : {"/m2.mp4", "/t1.mp4", "/t2.mp4"}) EXPECT_EQ(reads(waiting), 0) << waiting;
    EXPECT_TRUE(queue().isEmpty());
}

// A link goes the way it went when it was handed over, whatever Smart Mode says
// when it comes back: one left in the form after a quit stays out of the queue
// once Smart Mode is on; one queued, whose queue could not be saved, is queued
// again after a kill with Smart Mode off.
TEST_F(QuorvelProcess, AHandedOverLinkComesBackTheWayItWent) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/form.mp4"), clip);
    server.serveFile(QStringLiteral("/queued.mp4"), clip, {.throttle = {2048, 1024}});
    const QString form = server.urlString(QStringLiteral("/form.mp4"));
    const QString queued = server.urlString(QStringLiteral("/queued.mp4"));

    storeSettings([](AppSettings& settings) { settings.isSmartModeEnabled = false; });
    QProcess& first = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    ASSERT_TRUE(handedOver(start({form})));
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/form.mp4")) > 0; }, test::toolPatience));
    EXPECT_TRUE(terminate(first));
    ASSERT_EQ(journalEntries().size(), 1);

    storeSettings([](AppSettings&) {});  // Smart Mode on
    const int reads = server.requestCount(QStringLiteral("/form.mp4"));
    QProcess& second = start({});
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/form.mp4")) > reads; }, test::toolPatience));
    EXPECT_TRUE(terminate(second));
    EXPECT_FALSE(queuedLinks().contains(form)) << "it waits in the form";
    EXPECT_EQ(journalEntries().size(), 1);

    const QString queueFile = dataDir() + QStringLiteral("/queue.json");
    ASSERT_TRUE(QFile::remove(queueFile) || !QFileInfo::exists(queueFile));
    ASSERT_TRUE(QDir().mkpath(queueFile));
    const std::size_t index = processes.size();
    const int readBefore = server.requestCount(QStringLiteral("/form.mp4"));
    QProcess& third = start({});
    ASSERT_TRUE(
        waitFor([&] { return server.requestCount(QStringLiteral("/form.mp4")) > readBefore; }, test::toolPatience));
    ASSERT_TRUE(handedOver(start({queued})));
    ASSERT_TRUE(waitFor(
        [&] {
            return logged(index, "Kept the routes of hand-over") >= 2 && logged(index, "Failed to save queue") > 0 &&
                   server.requestCount(QStringLiteral("/queued.mp4")) > 0;
        },
        test::toolPatience));
    kill9(third);
    ASSERT_EQ(journalEntries().size(), 2);

    storeSettings([](AppSettings& settings) { settings.isSmartModeEnabled = false; });
    ASSERT_TRUE(QDir(queueFile).removeRecursively());
    QProcess& fourth = start({});
    EXPECT_TRUE(waitFor([&] { return queuedLinks().value(queued) == 1; }, test::toolPatience));
    EXPECT_TRUE(terminate(fourth));
    EXPECT_FALSE(queuedLinks().contains(form));
    EXPECT_EQ(journalEntries().size(), 1) << "the form's link still waits";
}

// A later start whose $XDG_DATA_HOME is another than the instance's (a shell
// sets it) leaves its links where the instance reads them when it gets no
// answer, and says what happened when the instance could not keep them.
TEST_F(QuorvelProcess, ALaterStartWithAnotherDataFolderLeavesItsLinksWhereTheInstanceReads) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = {2048, 1024}});
    storeSettings([](AppSettings& settings) { settings.maxConcurrentDownloads = 1; });
    const QString otherData = path(QStringLiteral("other-data"));
    ASSERT_TRUE(QDir().mkpath(otherData));
    QProcess& app = start({server.urlString(QStringLiteral("/slow.mp4"))});
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/slow.mp4")) > 0; }, test::toolPatience));

    const std::function<void()> resume = silence(app);
    const QString left = server.urlString(QStringLiteral("/left.mp4"));
    const std::size_t laterIndex = processes.size();
    QProcess& later = start({left}, otherData);
    ASSERT_TRUE(later.waitForFinished(60000));
    resume();
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(test::readFile(logOf(laterIndex)).contains("it will open the links and files given here"));
    EXPECT_TRUE(waitFor([&] { return queuedLinks().value(left) == 1; }, test::toolPatience));
    EXPECT_FALSE(QFileInfo::exists(otherData + QStringLiteral("/Quorvel/handover")));

    // The instance can keep nothing (its journal's folder is a file now).
    QDir(journalPath()).removeRecursively();
    ASSERT_TRUE(test::writeFile(journalPath(), "not a folder"));
    const std::size_t refusedIndex = processes.size();
    QProcess& refused = start({server.urlString(QStringLiteral("/refused.mp4"))}, otherData);
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(test::readFile(logOf(refusedIndex)).contains("the running Quorvel could not keep them"))
        << test::readFile(logOf(refusedIndex)).constData();
    EXPECT_FALSE(QFileInfo::exists(otherData + QStringLiteral("/Quorvel/handover")));
    EXPECT_TRUE(terminate(app));
}

// At its limit of open files the instance can neither take a later start's
// connection nor read what that start leaves for it; once descriptors are free
// again it reads what waits, on its own, and takes connections again.
TEST_F(QuorvelProcess, AnInstanceAtItsOpenFileLimitCatchesUpOnceDescriptorsAreFree) {
    storeSettings([](AppSettings&) {});
    const std::size_t index = processes.size();
    QProcess& app = start({});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, test::toolPatience));
    // Up and reading its journal: a hand-over of a file without links opened and
    // done with. Nothing runs meanwhile that would leave descriptors free below
    // the limit (an engine's pipes, say).
    ASSERT_TRUE(test::writeFile(path(QStringLiteral("empty.txt")), "no links here\n"));
    ASSERT_TRUE(handedOver(start({QStringLiteral("empty.txt")})));
    ASSERT_TRUE(waitFor([&] { return journalEntries().isEmpty(); }, test::toolPatience));
    // And done with what a launch starts (the engine's version, the release
    // check): a thread that starts at the limit finds no descriptor for its loop.
    // Settled when its threads stay the same for a while.
    const pid_t pid = pid_t(app.processId());
    const auto threads = [&] {
        return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    };
    ASSERT_TRUE(waitFor([&] { return logged(index, "Engine version") > 0; }, test::toolPatience));
    QStringList seen = threads();
    int steady = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            test::waitUntil([] { return false; }, 500ms);
            const QStringList now = threads();
            steady = now == seen ? steady + 1 : 0;
            seen = now;
            return steady >= 6;
        },
        test::toolPatience));

    // Every descriptor number below the limit is taken: the instance can open none.
    std::set<int> open;
    // Pipes and sockets are links to no file: System lists them too.
    for (const QString& fd :
         QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        open.insert(fd.toInt());
    int lowestFree = 0;
    while (open.count(lowestFree)) ++lowestFree;
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
    const rlimit usual = limit;
    limit.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0) << lowestFree;

    const QString first = server.urlString(QStringLiteral("/first.mp4"));
    ASSERT_TRUE(handedOver(start({first}))) << "it left its links for the instance";
    EXPECT_TRUE(waitFor([&] { return journalEntries().size() == 1; }, test::toolPatience));
    EXPECT_TRUE(waitFor([&] { return logged(index, "Could not read the hand-overs in") > 0; }, test::toolPatience))
        << "limit " << lowestFree;
    EXPECT_FALSE(queuedLinks().contains(first));

    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr), 0);
    EXPECT_TRUE(waitFor([&] { return queuedLinks().contains(first); }, test::toolPatience))
        << "read again without anything else happening";
    const QString second = server.urlString(QStringLiteral("/second.mp4"));
    const std::size_t secondIndex = processes.size();
    ASSERT_TRUE(handedOver(start({second})));
    EXPECT_FALSE(test::readFile(logOf(secondIndex)).contains("quorvel:")) << "taken at once, without a word";
    EXPECT_TRUE(waitFor([&] { return queuedLinks().contains(second); }, test::toolPatience));
    EXPECT_TRUE(terminate(app));
}
