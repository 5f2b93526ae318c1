/*
 * Supplies what tests share: waiting on the event loop, file helpers, refused writes and log
 * checks. Refused writes change the real folder and undo that in lift(), which also runs on
 * destruction and when the setup didn't take effect. Log capture and the layout loop guard both
 * hook Qt's one global message handler. A capture takes the guard's place while it lives, so both
 * handlers run the loop check. A mutex protects the current capture and its messages, which may
 * come from any thread.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        // Asks once more, so a condition met during the last round of events or sleep still counts
        // as success.
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from taking a whole core.
        QThread::msleep(1);
    }
    return true;
}

bool withPermissionChecks(const std::function<void()>& work) {
    bool dropped = false;
    // Joined at once, so the captured references stay valid and `work` has finished when the
    // function returns. The caller's own thread keeps its capabilities.
    std::thread([&] {
        // The raw calls act on this thread alone; new threads inherit its set.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        // Capabilities are spread over 32-bit words, so each needs an index and a mask:
        // CAP_DAC_OVERRIDE is 1, giving word 0 and mask 0x2. Only the effective set is cleared, as
        // that is the one the kernel checks on file access.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        if (::syscall(SYS_capset, &header, data) != 0) return;
        dropped = true;
        work();
    }).join();
    return dropped;
}

const char* refusalName(Refusal refusal) {
    switch (refusal) {
        case Refusal::folderInItsPlace:
            return "folderInItsPlace";
        case Refusal::readOnlyFolder:
            return "readOnlyFolder";
        case Refusal::fullFileSystem:
            return "fullFileSystem";
    }
    return "?";
}

namespace {

// Whether a new entry can be made in `folder` now.
bool takesNewEntries(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.refusal-probe"));
    // Tries the real operation, since mode bits tell nothing about an administrator. O_EXCL
    // ensures the entry is new, so removing it afterwards can't delete a file that was there
    // before.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

bool setImmutable(const QString& path, bool on) {
    // Also false when chattr can't be started or the file system doesn't support the attribute.
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

}  // namespace

RefusedWrites::RefusedWrites(QString path, Refusal how)
    : path_(std::move(path)), folder_(QFileInfo(path_).absolutePath()), how_(how) {
    QDir().mkpath(folder_);
    const QByteArray folder = QFile::encodeName(folder_);
    switch (how_) {
        case Refusal::folderInItsPlace:
            // Where there was no file, this stays false and lift() puts nothing back.
            hadFile_ = QFileInfo(path_).isFile();
            if (hadFile_) {
                savedBytes_ = readFile(path_);
                QFile::remove(path_);
            }
            active_ = QDir().mkdir(path_);
            break;
        case Refusal::readOnlyFolder: {
            struct stat info {};
            // Keeps the special bits along with the permissions, so that lift() restores the exact
            // mode.
            if (::stat(folder.constData(), &info) == 0) folderMode_ = info.st_mode & 07777;
            ::chmod(folder.constData(), 0555);
            // An administrator can still create entries after the mode change, so the immutable
            // attribute is tried next. What counts in the end is a new probe, not what chattr
            // returned.
            if (takesNewEntries(folder_)) immutable_ = setImmutable(folder_, true);
            active_ = !takesNewEntries(folder_);
            break;
        }
        case Refusal::fullFileSystem: {
            // Read before mounting, because the mount hides the folder's own files. The copies let
            // code under test still find the existing versions.
            std::vector<std::pair<QString, QByteArray>> files;
            for (const QFileInfo& file : QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden))
                files.emplace_back(file.fileName(), readFile(file.filePath()));
            if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0) break;
            active_ = true;
            for (const auto& [name, bytes] : files) writeFile(folder_ + u'/' + name, bytes);
            QFile filler(folder_ + QStringLiteral("/.filler"));
            if (filler.open(QIODevice::WriteOnly)) {
                const QByteArray block(4096, '\0');
                // QFile buffers writes, so a full disk may only show in flush(); both are checked.
                // The 256 KiB hold at most 64 such blocks, fewer once the copied files are in.
                while (filler.write(block) == block.size() && filler.flush()) {
                }
                // What a page-sized block left over still takes.
                while (filler.write("x", 1) == 1 && filler.flush()) {
                }
            }
            break;
        }
    }
    // Undoes a partial change, such as a mode that was set but doesn't bind the current user.
    if (!active_) lift();
}

RefusedWrites::~RefusedWrites() {
    lift();
}

void RefusedWrites::lift() {
    const QByteArray folder = QFile::encodeName(folder_);
    switch (how_) {
        case Refusal::folderInItsPlace:
            QDir(path_).removeRecursively();
            if (hadFile_) writeFile(path_, savedBytes_);
            // A second call, as from the destructor after an explicit lift, then doesn't overwrite
            // newer contents with the saved bytes.
            hadFile_ = false;
            break;
        case Refusal::readOnlyFolder:
            // Has to come before the mode is restored, since the mode of an immutable folder can't
            // be changed.
            if (std::exchange(immutable_, false)) setImmutable(folder_, false);
            ::chmod(folder.constData(), folderMode_);
            break;
        case Refusal::fullFileSystem:
            // Detaching works even while a file there is still open. The check keeps a repeated
            // lift from unmounting something else.
            if (active_) ::umount2(folder.constData(), MNT_DETACH);
            break;
    }
    active_ = false;
}

QString buildDir() {
    return QString::fromUtf8(QUORVEL_BUILD_DIR);
}
QString sourceDir() {
    return QString::fromUtf8(QUORVEL_SOURCE_DIR);
}

bool writeFile(const QString& path, const QByteArray& contents, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write gives false but leaves the truncated file behind.
    if (file.write(contents) != contents.size()) return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty one give the same result; callers that care must tell them
    // apart themselves.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

namespace {

std::mutex& captureMutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<bool> layoutLoopsFail{false};
QtMessageHandler handlerBeforeTheGuard = nullptr;

void failOnLayoutLoop(const QString& message) {
    if (layoutLoopsFail && (message.contains(QLatin1String("Binding loop detected")) ||
                            message.contains(QLatin1String("Polish loop detected"))))
        ADD_FAILURE() << "a layout that never settles: " << message.toStdString();
}

void layoutLoopGuard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    failOnLayoutLoop(message);
    // Passes each message on, so the guard adds failures without hiding any log output.
    if (handlerBeforeTheGuard) handlerBeforeTheGuard(type, context, message);
}

LogCapture*& activeCapture() {
    static LogCapture* capture = nullptr;
    return capture;
}

}  // namespace

LogCapture::LogCapture(const char* category) : category_(category) {
    std::lock_guard guard(captureMutex());
    activeCapture() = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    // Another thread may still be inside handle() after this. Clearing the slot under the mutex
    // makes it find either a live capture or none.
    qInstallMessageHandler(previous_);
    std::lock_guard guard(captureMutex());
    activeCapture() = nullptr;
}

void failTestsOnLayoutLoops() {
    // Only the first call installs the guard. A second would save the guard as its own
    // predecessor, and each message would then recurse without end.
    if (layoutLoopsFail.exchange(true)) return;
    handlerBeforeTheGuard = qInstallMessageHandler(&layoutLoopGuard);
}

std::vector<std::pair<QtMsgType, QString>> LogCapture::messages() const {
    std::lock_guard guard(captureMutex());
    return messages_;
}

std::vector<QString> LogCapture::texts() const {
    std::vector<QString> texts;
    // Loops over a copy that messages() made under the lock, so logging meanwhile can't disturb
    // it.
    for (const auto& [type, text] : messages()) texts.push_back(text);
    return texts;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Comes before the category filter, so a layout loop fails the test whichever category is
    // being captured.
    failOnLayoutLoop(message);
    std::lock_guard guard(captureMutex());
    LogCapture* capture = activeCapture();
    if (capture && context.category && qstrcmp(context.category, capture->category_) == 0)
        capture->messages_.emplace_back(type, message);
}

}  // namespace quorvel::test

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
