/*
 * Checks a recorded path, opens the file through the launcher and words each failure for the user.
 * open() starts with checkedFile(), which can also be used alone ahead of a reveal; message() then
 * turns a Failure into a sentence and, where there is something to do, a button title. Nothing is
 * kept between calls.
 */
#include "MediaOpener.h"

#include "TranslationContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorvel::MediaOpener {

namespace {

constexpr const char* kContext = "MediaOpener";

constexpr TranslationContext tr{kContext};

}  // namespace

std::variant<QUrl, Failure> checkedFile(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return Failure::noFileRecorded;
    // Following links: a dangling link is as missing as its target, and anything
    // but a regular file (a folder, a device) is not the media that was saved.
    struct stat status {};
    // Any stat() error counts as missing, including a parent folder that may not be searched.
    if (::stat(QFile::encodeName(*path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return Failure::fileMissing;
    return QUrl::fromLocalFile(*path);
}

Outcome open(const std::optional<QString>& path, Launching& launcher, std::chrono::milliseconds retryDelay,
             const Sleep& sleep) {
    const auto checked = checkedFile(path);
    if (const Failure* failure = std::get_if<Failure>(&checked)) return Outcome::failed(*failure);
    const QUrl& url = std::get<QUrl>(checked);

    if (launcher.open(url)) return Outcome::opened();
    // Asked only after a refusal, so an open that works at once costs a single launcher call.
    // Having an application is what makes the retry worthwhile; an empty `sleep` retries without a
    // wait.
    if (!launcher.applicationURL(url)) return Outcome::failed(Failure::noApplicationCanOpen);
    if (sleep) sleep(retryDelay);
    return launcher.open(url) ? Outcome::opened() : Outcome::failed(Failure::accessDenied);
}

QString folderOf(const QString& path) {
    // "/media/clips/a.mp4" gives "/media/clips"; a relative path is resolved against the current
    // directory.
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

Message message(Failure failure, const QString& title, const QString& folder) {
    switch (failure) {
        case Failure::noFileRecorded:
            return {tr("This download has no file on disk yet."), std::nullopt};
        case Failure::fileMissing:
            return {tr("The file for %1 is no longer where it was saved. It may have been moved, renamed, or deleted.")
                        .arg(title),
                    std::nullopt};
        case Failure::accessDenied:
            return {tr("This computer would not let Quorvel open %1. Check that Quorvel has access to that folder in "
                       "the desktop's settings.")
                        .arg(title),
                    tr("Try Again")};
        case Failure::noApplicationCanOpen:
            return {tr("No app on this computer can open %1. Show it in the file manager to open it another way.")
                        .arg(title),
                    tr("Show in File Manager")};
        case Failure::folderNotShown:
            // Both values go in with one arg() call: chained calls would take a "%2" inside the
            // title for the folder's place.
            return {tr("No file manager could show the folder of %1:\n%2").arg(title, folder), tr("Copy Path")};
    }
    return {};
}

}  // namespace quorvel::MediaOpener
