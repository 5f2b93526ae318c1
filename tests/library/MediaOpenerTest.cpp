/*
 * Tests opening and revealing files at two levels. With a FakeLauncher the order of steps in
 * MediaOpener::open is pinned: check the path, ask the launcher, look for an application after a
 * refusal, wait, ask once more. With WorkspaceLauncher the real xdg-open runs, steered by
 * environment variables and configuration files to a script that writes its argument into a marker
 * file, which the tests read to learn what was opened. Message texts and URL encoding are checked
 * on their own.
 */
#include "../core/Utf8Text.h"
#include "FakeLauncher.h"
#include "LibraryTestSupport.h"
#include "WorkspaceLauncher.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using MediaOpener::Failure;
using MediaOpener::Outcome;
using namespace std::chrono_literals;

namespace {

class MediaOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(writeFile(file_, "data"));
    }

    Outcome open(const std::optional<QString>& path, FakeLauncher& launcher) {
        // The wait function records the delay instead of sleeping, so the 400 ms cost no time and
        // can be checked.
        return MediaOpener::open(path, launcher, 400ms, [this](std::chrono::milliseconds d) { waits_.push_back(d); });
    }

    DiskTempDir dir_;
    QString file_;
    // Grows with each open that waits, so a test with several cases clears it in between.
    std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace

TEST_F(MediaOpenerTest, PathsThatNameNoFileFailBeforeTheLauncher) {
    const QString folder = dir_.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dangling = dir_.filePath(QStringLiteral("dangling.mp4"));
    // The link itself exists, but following it finds nothing, so it counts as a missing file.
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("gone")), dangling));

    struct Case {
        std::optional<QString> path;
        Failure failure;
    };
    // Two kinds of failure are kept apart: no path was ever recorded, or one was and no regular
    // file is there now. Folders and devices fall into the second kind.
    const Case cases[] = {{std::nullopt, Failure::noFileRecorded},
                          {QString(), Failure::noFileRecorded},
                          // Recorded, but empty: no file either, not a missing one.
                          {QStringLiteral(""), Failure::noFileRecorded},
                          {folder, Failure::fileMissing},
                          {dangling, Failure::fileMissing},
                          {QStringLiteral("/dev/null"), Failure::fileMissing},
                          {dir_.filePath(QStringLiteral("deleted.mp4")), Failure::fileMissing}};
    FakeLauncher launcher;
    for (const Case& c : cases) {
        EXPECT_EQ(open(c.path, launcher), Outcome::failed(c.failure)) << u8(c.path.value_or(QStringLiteral("<none>")));
        // The same check can be called alone. It returns either a failure or the file's URL, and
        // must agree with what open answers.
        const auto checked = MediaOpener::checkedFile(c.path);
        ASSERT_TRUE(std::holds_alternative<Failure>(checked));
        EXPECT_EQ(std::get<Failure>(checked), c.failure);
    }
    EXPECT_TRUE(launcher.opened().isEmpty());
    EXPECT_TRUE(launcher.revealed().isEmpty());
    // The launcher was not even asked which application would fit.
    EXPECT_EQ(launcher.lookups(), 0);
}

TEST_F(MediaOpenerTest, ARefusedOpenIsRetriedOnceWhenAnApplicationExists) {
    struct Case {
        const char* what;
        std::deque<bool> answers;
        std::optional<QString> application;
        Outcome expected;
        int opens, lookups, waits;
    };
    // The three numbers count opens, lookups and waits. In the third case the first open is
    // refused, a lookup finds an application, one wait follows and the second open succeeds: 2, 1,
    // 1. Without an application there is nothing to retry for, so it stops at 1, 1, 0.
    const Case cases[] = {
        {"accepted at once", {true}, QStringLiteral("vlc.desktop"), Outcome::opened(), 1, 0, 0},
        {"no application", {false}, std::nullopt, Outcome::failed(Failure::noApplicationCanOpen), 1, 1, 0},
        {"accepted the second time", {false, true}, QStringLiteral("vlc.desktop"), Outcome::opened(), 2, 1, 1},
        {"refused twice",
         {false, false},
         QStringLiteral("vlc.desktop"),
         Outcome::failed(Failure::accessDenied),
         2,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        waits_.clear();
        FakeLauncher launcher(c.answers, c.application);
        launcher.defaultAnswer = false;
        EXPECT_EQ(open(file_, launcher), c.expected);
        EXPECT_EQ(launcher.opened().size(), c.opens);
        EXPECT_EQ(launcher.lookups(), c.lookups);
        // An ASSERT, because the next lines read the first element.
        ASSERT_EQ(int(waits_.size()), c.waits);
        if (c.waits) {
            EXPECT_EQ(waits_[0], 400ms);
        }
    }

    const auto checked = MediaOpener::checkedFile(file_);
    ASSERT_TRUE(std::holds_alternative<QUrl>(checked));
    EXPECT_EQ(std::get<QUrl>(checked), QUrl::fromLocalFile(file_));
}

TEST(MediaOpenerMessages, InsertTheTitleAsItIs) {
    using MediaOpener::Message;
    EXPECT_EQ(MediaOpener::message(Failure::noFileRecorded, QStringLiteral("Clip")),
              (Message{QStringLiteral("This download has no file on disk yet."), std::nullopt}));
    EXPECT_EQ(MediaOpener::message(Failure::fileMissing, QStringLiteral("Clip")),
              (Message{QStringLiteral("The file for Clip is no longer where it was saved. It may have been moved, "
                                      "renamed, or deleted."),
                       std::nullopt}));
    // The title contains "%2" on purpose: a placeholder inside it has to appear as text and not be
    // filled in by a later substitution.
    EXPECT_EQ(MediaOpener::message(Failure::accessDenied, QStringLiteral("%2 \"x\"")),
              (Message{QStringLiteral("This computer would not let Quorvel open %2 \"x\". Check that Quorvel has "
                                      "access to that folder in the desktop's settings."),
                       QStringLiteral("Try Again")}));
    EXPECT_EQ(MediaOpener::message(Failure::noApplicationCanOpen, QStringLiteral("Clip")),
              (Message{QStringLiteral("No app on this computer can open Clip. Show it in the file manager to open it "
                                      "another way."),
                       QStringLiteral("Show in File Manager")}));
    // Title and folder both carry placeholder text here, so inserting one after the other would
    // let the second value land inside the first.
    EXPECT_EQ(MediaOpener::message(Failure::folderNotShown, QStringLiteral("%2 Clip"), QStringLiteral("/home/a/%1")),
              (Message{QStringLiteral("No file manager could show the folder of %2 Clip:\n/home/a/%1"),
                       QStringLiteral("Copy Path")}));
}

TEST(WorkspaceLauncherTest, EncodesEveryByteThatCouldMeanSomething) {
    // Slashes, letters, digits, "-" and "." stay as they are, and the rest is written byte by
    // byte. The accented letter is two bytes in UTF-8 and so becomes %C3%A9.
    EXPECT_EQ(MediaOpener::WorkspaceLauncher::encodedFileUrl(QStringLiteral("/a b/it's \"$(x)\" -1;%\n\u00e9.mp4")),
              QByteArray("file:///a%20b/it%27s%20%22%24%28x%29%22%20-1%3B%25%0A%C3%A9.mp4"));
}

// The real xdg-open, with a private desktop configuration that sends text files
// and folders to a script writing its argument into a marker file.
class PrivateDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A skip here leaves out the test body, but TearDown still runs, with nothing saved yet.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty())
            GTEST_SKIP() << "xdg-utils and file are not installed (tools/setup.sh installs them)";

        const QString script = dir.filePath(QStringLiteral("open-test.sh"));
        // The '%s' format adds no line break, so the marker can be compared with the path exactly.
        ASSERT_TRUE(writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.toUtf8() + "'\n", true));
        // "%f" hands the script a local path and not a URL, which is why the marker is compared
        // with plain paths.
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("data/applications/quorvel-open-test.desktop")),
                              "[Desktop Entry]\nType=Application\nName=Open Test\nExec=" + script.toUtf8() + " %f\n"));
        // Text files and folders are the only types with a default application; a file of another
        // type finds none.
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("config/mimeapps.list")),
                              "[Default Applications]\ntext/plain=quorvel-open-test.desktop\n"
                              "inode/directory=quorvel-open-test.desktop\n"));

        // A generic desktop: xdg-open then reads the configuration itself.
        for (const char* name : kNames) saved.insert(name, qgetenv(name));
        for (const char* name : kNames) qunsetenv(name);
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        // This folder is never created, so system-wide defaults can't mix with the private ones.
        qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("no-config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        // The system's MIME database stays readable.
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("no-data")).toUtf8() + ":/usr/share");
        // xdg-open looks for desktop applications only when a display is set. No server has to
        // answer under this name, since the script draws nothing.
        qputenv("DISPLAY", ":quorvel-test");
        // Nor a session bus: with a display and no bus address, libdbus would try to
        // start a bus through dbus-launch, and where that cannot run it keeps the
        // error message it read (1,032 bytes) for good, a leak the leak check sees.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QUrl::toPercentEncoding(dir.filePath(QStringLiteral("no-bus")), "/", "~"));
        // Without an application xdg-open tries a list of web browsers last; one that fails at once is enough.
        qputenv("BROWSER", "false");
    }
    void TearDown() override {
        // Names that were never saved are left alone, which matters when SetUp skipped before
        // changing the environment.
        for (const char* name : kNames)
            if (saved.contains(name)) saved.value(name).isNull() ? qunsetenv(name) : qputenv(name, saved.value(name));
    }

    // SetUp and TearDown both walk this list, so a variable that SetUp sets has to be in it, or
    // its value would leak into later tests. The desktop and session names are here because they
    // would steer xdg-open to a particular desktop's own tool.
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME",  "XDG_CONFIG_DIRS",          "XDG_DATA_HOME",
                                             "XDG_DATA_DIRS",    "XDG_CURRENT_DESKTOP",      "DESKTOP_SESSION",
                                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DISPLAY",
                                             "WAYLAND_DISPLAY",  "DBUS_SESSION_BUS_ADDRESS", "BROWSER"};

    DiskTempDir dir;
    // Built from the directory above, so it has to be declared after it.
    const QString marker = dir.filePath(QStringLiteral("marker"));
    QHash<QByteArray, QByteArray> saved;
};

TEST_F(PrivateDesktop, OpensThroughTheDesktopsDefaultApplication) {
    // On a busy machine xdg-open's search for an application can outlast the usual
    // time-out, after which an open counts as accepted whatever the file.
    MediaOpener::WorkspaceLauncher launcher(nullptr, 120, 120);
    // Spaces, quotes, a command substitution and a leading "-" in one name.
    const QString path = dir.filePath(QStringLiteral("-it's a \"$(touch pwned)\" clip.txt"));
    ASSERT_TRUE(writeFile(path, "plain text\n"));
    EXPECT_EQ(launcher.applicationURL(QUrl::fromLocalFile(path)), QStringLiteral("quorvel-open-test.desktop"));

    // No wait function is given: an open that is accepted at once never waits, and neither does
    // one that finds no application.
    EXPECT_EQ(MediaOpener::open(path, launcher, 0ms, {}), MediaOpener::Outcome::opened());
    EXPECT_EQ(QString::fromUtf8(readFile(marker)), path);
    // The name is relative, so this looks in the working directory, where a shell expanding the
    // command substitution would have left the file.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));

    // Nothing is registered for this type.
    const QString other = dir.filePath(QStringLiteral("data.bin"));
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once.
    ASSERT_TRUE(writeFile(other, QByteArray("\x00\x01\x02\xff", 4)));
    EXPECT_EQ(launcher.applicationURL(QUrl::fromLocalFile(other)), std::nullopt);
    EXPECT_EQ(MediaOpener::open(other, launcher, 0ms, {}), Outcome::failed(Failure::noApplicationCanOpen));
}

// Without a file manager on the session bus, showing a folder opens that folder
// itself with the desktop's application for folders, not the one around it.
TEST_F(PrivateDesktop, ShowingAFolderOpensTheFolderItself) {
    // Qt keeps one session bus connection for the whole process, so it may have been made before
    // SetUp changed the address.
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is connected: its file manager would show the folder";
    MediaOpener::WorkspaceLauncher launcher(nullptr, 120, 120);
    const QString folder = dir.filePath(QStringLiteral("Downloads/Quorvel"));
    ASSERT_TRUE(QDir().mkpath(folder));
    launcher.showFolder(QUrl::fromLocalFile(folder));
    // showFolder reports nothing back, so the marker is the only sign that the folder was opened.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 120s));
    // Existence alone is not enough: the shell creates the marker for the redirection before
    // printf fills it, so it can be seen empty for a moment.
    ASSERT_TRUE(waitUntil([&] { return QString::fromUtf8(readFile(marker)) == folder; }, 10s))
        << readFile(marker).toStdString();
}

// Without a file manager on the session bus the folder is opened with the
// desktop's application for folders; where there is none either, the reveal
// answers that nothing was shown.
TEST_F(PrivateDesktop, ARevealNothingShowsAnswersSo) {
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is connected: its file manager would show the folder";
    MediaOpener::WorkspaceLauncher launcher(nullptr, 120, 120);
    const QString folder = dir.filePath(QStringLiteral("Downloads"));
    const QString file = folder + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(writeFile(file, "media"));
    // The order matters: the first round uses the configuration from SetUp, and the second
    // overwrites it without the line for folders.
    for (const bool folderApplication : {true, false}) {
        SCOPED_TRACE(folderApplication ? "an application for folders" : "none");
        if (!folderApplication) {
            ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("config/mimeapps.list")),
                                  "[Default Applications]\ntext/plain=quorvel-open-test.desktop\n"));
        }
        // Removes the first round's marker, so that the second round can show that nothing was
        // opened.
        QFile::remove(marker);
        // -1 means no answer yet, 0 not shown and 1 shown. The callback holds its own share of the
        // value, so it stays valid even if the answer comes after the test has ended, and it is
        // atomic in case the answer comes from another thread.
        auto answer = std::make_shared<std::atomic<int>>(-1);
        launcher.reveal(QUrl::fromLocalFile(file), [answer](bool shown) { *answer = shown ? 1 : 0; });
        ASSERT_TRUE(waitUntil([&] { return *answer >= 0; }, 120s));
        EXPECT_EQ(*answer == 1, folderApplication);
        if (folderApplication) {
            // The answer may arrive before the script has finished writing, so the content is
            // polled for.
            EXPECT_TRUE(waitUntil([&] { return QString::fromUtf8(readFile(marker)) == folder; }, 10s));
        } else {
            EXPECT_FALSE(QFile::exists(marker));
        }
    }
}
