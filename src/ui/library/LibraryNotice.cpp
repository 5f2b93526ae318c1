/*
 * Words the Library screen's alert: title picks the heading by kind, and message builds the body
 * from the entries, the import counts or the file name, whichever that kind uses.
 */
#include "LibraryNotice.h"

#include <QLocale>
#include <QStringList>

namespace quorvel {

namespace {

QStringList titles(const QList<LibraryEntry>& entries) {
    QStringList out;
    for (const LibraryEntry& e : entries) out.append(e.title);
    return out;
}

}  // namespace

QString LibraryNotice::title() const {
    switch (kind) {
        case Kind::trashFailed:
            return tr("Couldn’t Move to Trash");
        case Kind::tagFailed:
            return tr("Couldn’t Change Tags");
        case Kind::nothingImported:
            return tr("Nothing Was Added");
        case Kind::notMedia:
            return tr("Not an Audio or Video File");
    }
    return {};
}

QString LibraryNotice::message() const {
    // The two-argument arg fills both places in one pass, so a %2 inside the file name stays as it
    // is.
    if (kind == Kind::notMedia)
        return tr("“%1” is not an audio or video file, so “%2” was left as it was.")
            .arg(fileName, entries.isEmpty() ? QString() : entries.front().title);
    if (kind != Kind::nothingImported) return QLocale().createSeparatedList(titles(entries));
    // Three files already there and one unreadable give the general text below, as do two zero
    // counts.
    if (result.alreadyInLibrary > 0 && result.unreadable == 0) return tr("Those files are already in your library.");
    return tr("No audio or video files were found that Quorvel can read.");
}

}  // namespace quorvel
