#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace quorvel::test {

// Runs the Qt event loop until `done` is true or `timeout` passes; returns the
// final value of `done`. For waiting on real asynchronous work, never for timing:
// the default is generous, as a busy machine may take its time.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// How long a test waits for work of the real tools (yt-dlp, ffmpeg, the
// application itself): on a machine busy with other work they take many times
// their usual time. Only a failing test waits this long.
inline constexpr std::chrono::seconds toolPatience{300};

// The build tree (bin/, libexec/quorvel/, share/quorvel/) and the source tree.
QString buildDir();
QString sourceDir();

// Writes `contents` to `path` (creating folders), optionally executable.
bool writeFile(const QString& path, const QByteArray& contents, bool executable = false);
QByteArray readFile(const QString& path);

// Makes `locale` the default while alive, then puts back the one before.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale saved_;
};

// Keeps the messages of one logging category (for example "app.quorvel.job")
// while alive; one capture at a time. Messages may come from any thread.
class LogCapture {
public:
    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<QtMsgType, QString>> messages() const;
    // The texts alone, in order.
    std::vector<QString> texts() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const char* category_;
    QtMessageHandler previous_ = nullptr;
    std::vector<std::pair<QtMsgType, QString>> messages_;
};

// From now on a binding or polish loop that Qt Quick logs fails the test that
// runs: a layout that never settles. For the suites of the windows.
void failTestsOnLayoutLoops();

// Runs `work` on a thread of its own whose file accesses obey permission bits
// even when the tests run as root (CI does): the capabilities that override
// them are dropped for that thread and every thread it starts. Returns false,
// without running `work`, when they could not be dropped.
bool withPermissionChecks(const std::function<void()>& work);

// Ways a folder refuses a new version of a file in it.
enum class Refusal {
    folderInItsPlace,  // the file's name is a folder
    readOnlyFolder,    // the folder takes no new entries
    fullFileSystem,    // not a byte left where the folder lies
};
// Also a test's name: "folderInItsPlace", "readOnlyFolder", "fullFileSystem".
const char* refusalName(Refusal refusal);
inline constexpr Refusal everyRefusal[] = {Refusal::folderInItsPlace, Refusal::readOnlyFolder, Refusal::fullFileSystem};

// Makes writes of the file `path` fail the way asked for, until lifted (at the
// latest when destroyed). A folder in its place holds the file's bytes until
// lifted; a read-only folder is its mode, or, where modes do not bind (the
// administrator), the immutable attribute; a full file system is a small one
// mounted on the folder with a copy of its files (administrator only; lifted, the
// folder shows its own files again, as they were). available() is false where
// this machine can't produce the refusal.
class RefusedWrites {
public:
    RefusedWrites(QString path, Refusal how);
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

    bool available() const { return active_; }
    void lift();

private:
    const QString path_;
    const QString folder_;
    const Refusal how_;
    bool active_ = false;
    bool immutable_ = false;
    unsigned folderMode_ = 0755;
    QByteArray savedBytes_;
    bool hadFile_ = false;
};

}  // namespace quorvel::test

// Readable GoogleTest failure messages for Qt strings (found by argument-dependent lookup).
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);
