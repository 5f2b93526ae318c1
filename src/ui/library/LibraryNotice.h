#pragma once

#include "LibraryEntry.h"
#include "LibraryService.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

namespace quorvel {

// What the Library screen's alert reports.
struct LibraryNotice {
    Q_DECLARE_TR_FUNCTIONS(LibraryNotice)

public:
    enum class Kind { trashFailed, tagFailed, nothingImported, notMedia };

    Kind kind = Kind::nothingImported;
    QList<LibraryEntry> entries;          // trashFailed, tagFailed; notMedia: the entry left as it was
    LibraryService::ImportResult result;  // nothingImported
    QString fileName;                     // notMedia: the file chosen to relink it to

    QString title() const;
    QString message() const;
};

}  // namespace quorvel
