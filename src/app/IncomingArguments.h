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
    // https or quorvel, or that holds "://", is a link, kept only when link
    // handling takes it (a web link, or a request of the URL scheme for one). A
    // "file:" URL of this host is the file it names, one of another host is
    // dropped; anything else is a path of `workingDirectory` unless absolute
    // (dropped when that folder does not start with "/"), one starting with ":"
    // included. The newest 100 links and the newest 100 files are kept.
    static IncomingArguments fromCommandLine(const QStringList& arguments, const QString& workingDirectory);

    // The same as command-line operands that fromCommandLine() reads back
    // unchanged: the links, then the files.
    QStringList operands() const { return links + files; }

    friend bool operator==(const IncomingArguments&, const IncomingArguments&) = default;
};

}  // namespace quorvel
