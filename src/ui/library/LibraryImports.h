#pragma once

#include "ConnectionGroup.h"
#include "LibraryNotice.h"
#include "LibraryService.h"
#include "Lifetime.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace quorvel {

// The Library screen's imports: files and folders from the file dialogs and
// from drops, the progress line of the library's imports (this screen's or
// not), and the notice when an import added nothing.
class LibraryImports : public QObject {
    Q_OBJECT

public:
    using Notify = std::function<void(LibraryNotice)>;

    LibraryImports(Notify notify, QObject* parent = nullptr);

    void setLibrary(LibraryService* library);
    // The screen starts afresh: imports running now report nowhere.
    void reset();

    bool isImporting() const { return running_ > 0; }
    static QStringList mediaNameFilters();
    // Adds the media files at these files and folders; a notice when none was
    // added, unless the user stopped it.
    void importFiles(const QList<QUrl>& urls);
    QString progressText() const;
    static QString progressText(bool importing, const LibraryService::ImportProgress& progress);
    // Stops the library's imports; what they added stays.
    void cancel();
    // A drop: its local files are imported; false (refused) when it holds none.
    static bool acceptsDrop(const QList<QUrl>& urls);
    bool drop(const QList<QUrl>& urls);

signals:
    void importingChanged();
    void progressChanged();

private:
    Notify notify_;
    QPointer<LibraryService> library_;
    ConnectionGroup connections_;
    int running_ = 0;
    LifetimeToken lifetime_;
};

}  // namespace quorvel
