/*
 * Passes files and folders to the library for import and counts this screen's own requests in
 * running_. The progress line instead reads the library's state, so it also covers imports begun
 * elsewhere. A result lowers the count and may raise a notice, unless reset() has expired its
 * watch in the meantime.
 */
#include "LibraryImports.h"

#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>

namespace quorvel {

LibraryImports::LibraryImports(Notify notify, QObject* parent) : QObject(parent), notify_(std::move(notify)) {}

void LibraryImports::setLibrary(LibraryService* library) {
    // Drops the former library's signals first, so that its imports no longer move the progress
    // line.
    connections_.disconnectAll();
    library_ = library;
    if (library) {
        connections_ << connect(library, &LibraryService::importProgressChanged, this,
                                &LibraryImports::progressChanged);
        connections_ << connect(library, &LibraryService::importingChanged, this, &LibraryImports::progressChanged);
    }
}

void LibraryImports::reset() {
    lifetime_.renew();
    // Read before the count is zeroed, so the signal goes out only if something was running.
    // Callbacks from before the reset return early and cannot take the count below zero.
    const bool wasImporting = isImporting();
    running_ = 0;
    if (wasImporting) emit importingChanged();
}

QStringList LibraryImports::mediaNameFilters() {
    // Built on the first call and kept, as it walks the whole MIME database.
    static const QStringList filters = [] {
        QStringList patterns;
        for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
            if (!type.name().startsWith(QLatin1StringView("audio/")) &&
                !type.name().startsWith(QLatin1StringView("video/")))
                continue;
            for (const QString& suffix : type.suffixes()) patterns.append(QStringLiteral("*.") + suffix);
        }
        patterns.sort();
        // Several types may share a suffix, which would otherwise be listed more than once.
        patterns.removeDuplicates();
        return QStringList{tr("Audio and video files (%1)").arg(patterns.join(u' ')), tr("All files (*)")};
    }();
    return filters;
}

void LibraryImports::importFiles(const QList<QUrl>& urls) {
    if (!library_ || urls.isEmpty()) return;
    // Only the steps from 0 to 1 and back to 0 are announced: two overlapping imports count 1, 2,
    // 1, 0 and emit twice.
    if (running_++ == 0) emit importingChanged();
    library_->importFiles(urls, [this, alive = lifetime_.watch()](const LibraryService::ImportResult& result) {
        if (alive.expired()) return;
        if (result.added == 0 && !result.cancelled)
            notify_(LibraryNotice{LibraryNotice::Kind::nothingImported, {}, result, {}});
        if (--running_ == 0) emit importingChanged();
    });
}

QString LibraryImports::progressText() const {
    return library_ ? progressText(library_->isImporting(), library_->importProgress()) : QString();
}

QString LibraryImports::progressText(bool importing, const LibraryService::ImportProgress& progress) {
    if (!importing) return {};
    // Until the folders are listed there is nothing to count.
    if (progress.total == 0) return tr("Importing\u2026");
    const QLocale locale;
    // The locale groups the digits, so 3 of 1200 reads "Importing 3 of 1,200" in US English.
    return tr("Importing %1 of %2").arg(locale.toString(progress.done), locale.toString(progress.total));
}

void LibraryImports::cancel() {
    if (library_) library_->cancelImports();
}

bool LibraryImports::acceptsDrop(const QList<QUrl>& urls) {
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool LibraryImports::drop(const QList<QUrl>& urls) {
    // Web links in a mixed drop are left out and the local files still go in, which matches
    // acceptsDrop() asking for just one local file.
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.append(url);
    if (files.isEmpty()) return false;
    importFiles(files);
    return true;
}

}  // namespace quorvel
