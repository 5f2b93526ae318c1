#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <mutex>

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
