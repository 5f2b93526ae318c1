#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// What one start of the application asks it to open: links (web links and
// requests of the application's own URL scheme, exactly as given) and files
// (absolute paths), each in command-line order.
struct IncomingArguments {
    // Per start, whether from the command line or forwarded by a second start.
    static constexpr qsizetype maxLinks = 100;
    static constexpr qsizetype maxFiles = 100;

    QStringList links;
    QStringList files;

    bool isEmpty() const { return links.isEmpty() && files.isEmpty(); }

    // Sorts command-line operands (the program name left out). Options ("-x",
    // "--x") are skipped, except after "--". An operand whose scheme is http,
    // https or quorvel, or that holds "://", is a link; a "file:" URL is the file
    // it names; anything else is a path, relative ones taken from
    // `workingDirectory` (dropped when that is not absolute). Only the first 100
    // links and the first 100 files are kept.
    static IncomingArguments fromCommandLine(const QStringList& arguments, const QString& workingDirectory);

    friend bool operator==(const IncomingArguments&, const IncomingArguments&) = default;
};

}  // namespace quorvel
