#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Link and text files opened with the application: ".webloc" (an XML or binary
// property list with the link under "URL"), ".url" (lines "URL=…") and ".txt"
// (lines that are http or https links). Reading blocks: call it off the GUI thread.
namespace LinkFiles {

constexpr qint64 maxFileSize = 8 * 1024 * 1024;
constexpr qsizetype maxLinksPerFile = 100;
// A webloc holds one link three levels down; these leave ample room.
constexpr qsizetype maxXmlWeblocSize = 64 * 1024;
constexpr int maxXmlWeblocDepth = 8;

// The links of one file, in file order, at most 100, each one a well-formed URL
// that link handling takes (a web link or a request of the URL scheme). The
// extension decides the format, in any case; other files give none. A file whose
// size is unknown, 0 or above 8 MiB (an XML ".webloc" above 64 KiB) is skipped
// with an error in the "job" log, as is reaching the 100th link.
QStringList linksInFile(const QString& path);
// Whether the extension names a format of link files.
bool isLinkFile(const QString& path);

// The link of a ".webloc" file's contents, XML or binary. XML nested deeper
// than maxXmlWeblocDepth gives none.
std::optional<QString> weblocLink(const QByteArray& contents);

// Whether `text` would pass as a URL at all (no spaces, no broken escapes).
bool formsURL(const QString& text);
// Whether a link read from a file goes on to link handling: it forms a URL, and
// link handling takes it.
bool takenByLinkHandling(const QString& text);

}  // namespace LinkFiles
}  // namespace quorvel
