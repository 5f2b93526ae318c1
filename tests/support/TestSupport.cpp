#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <mutex>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvel::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool withPermissionChecks(const std::function<void()>& work) {
    bool dropped = false;
    std::thread([&] {
        // The raw calls act on this thread alone; new threads inherit its set.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        if (::syscall(SYS_capset, &header, data) != 0) return;
        dropped = true;
        work();
    }).join();
    return dropped;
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
    if (file.write(contents) != contents.size()) return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

namespace {

std::mutex& captureMutex() {
    static std::mutex mutex;
    return mutex;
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
    qInstallMessageHandler(previous_);
    std::lock_guard guard(captureMutex());
    activeCapture() = nullptr;
}

std::vector<std::pair<QtMsgType, QString>> LogCapture::messages() const {
    std::lock_guard guard(captureMutex());
    return messages_;
}

std::vector<QString> LogCapture::texts() const {
    std::vector<QString> texts;
    for (const auto& [type, text] : messages()) texts.push_back(text);
    return texts;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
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
