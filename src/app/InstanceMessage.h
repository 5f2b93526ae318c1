#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvel {

// What a second start hands to the running instance: its command line, the folder
// it was started in (for relative file names), the activation token its
// launcher gave it, so the running instance may take the focus, and the hand-over's
// identity, the same whether the message comes over the socket or from the
// hand-over journal, so the instance opens it once.
//
// On the wire: "QRVL", a version byte (2), the length of the rest as a 32-bit
// big-endian number, then the strings (folder, token, identity, arguments), each as
// a 32-bit big-endian byte count and UTF-8 bytes; the identity is a UUID without
// braces, or empty for none.
struct InstanceMessage {
    static constexpr qsizetype headerSize = 9;
    static constexpr qsizetype maxBodySize = 1024 * 1024;
    static constexpr qsizetype maxArguments = 1000;

    QString workingDirectory;
    QString activationToken;
    QStringList arguments;
    QUuid handOver;

    // What a later start hands over, with a new identity: its command line sorted
    // and cut as a first start's is (IncomingArguments), so the running instance
    // keeps the same links and files a first start would have kept.
    static InstanceMessage forStart(const QString& workingDirectory, const QString& activationToken,
                                    const QStringList& arguments);

    // Arguments that would not fit within the limits are left out, oldest first.
    QByteArray encode() const;

    // Length of the body that follows a valid header; absent for a header that is
    // not ours or announces more than maxBodySize.
    static std::optional<qsizetype> bodySize(const QByteArray& header);
    // Absent for anything but one whole, well-formed body.
    static std::optional<InstanceMessage> decodeBody(const QByteArray& body);
    // The same for a whole frame, header included.
    static std::optional<InstanceMessage> decode(const QByteArray& frame);

    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

}  // namespace quorvel
