/*
 * Packs a start's folder, token, hand-over identity and arguments into one length-prefixed frame
 * and reads it back. forStart() builds the message and encode() writes it; on the receiving side
 * bodySize() checks the header and gives the length of the body that decodeBody() then reads, and
 * decode() does both for a whole frame. Reading is strict: a wrong header, a cut string or a count
 * over the limits gives no message at all.
 */
#include "InstanceMessage.h"

#include "IncomingArguments.h"

#include <QStringDecoder>
#include <QtEndian>

namespace quorvel {

namespace {

constexpr char kMagic[] = {'Q', 'R', 'V', 'L'};
constexpr char kVersion = 2;

void appendNumber(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendString(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    appendNumber(out, quint32(utf8.size()));
    out.append(utf8);
}

// Reads one string at `position`; a string must be valid UTF-8 without NUL.
std::optional<QString> readString(const QByteArray& body, qsizetype& position) {
    if (body.size() - position < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(body.constData() + position);
    position += 4;
    // The check above keeps the remainder from being negative, so widening it is exact and a
    // length such as 4294967295 is refused here instead of wrapping.
    if (length > quint64(body.size() - position)) return std::nullopt;
    const QByteArrayView bytes(body.constData() + position, qsizetype(length));
    position += qsizetype(length);
    if (bytes.contains('\0')) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

InstanceMessage InstanceMessage::forStart(const QString& workingDirectory, const QString& activationToken,
                                          const QStringList& arguments) {
    return {workingDirectory, activationToken,
            IncomingArguments::fromCommandLine(arguments, workingDirectory).operands(), QUuid::createUuid()};
}

QByteArray InstanceMessage::encode() const {
    QByteArray body;
    appendString(body, workingDirectory);
    appendString(body, activationToken);
    appendString(body, handOver.isNull() ? QString() : handOver.toString(QUuid::WithoutBraces));
    // The newest arguments that fit, in their order.
    qsizetype first = arguments.size();
    qsizetype size = body.size();
    while (first > 0 && arguments.size() - first < maxArguments) {
        // The 4 is the byte count in front of each string. A body at 1048570 bytes can't take a
        // 3-byte argument, as 1048577 exceeds the 1048576 allowed. The walk then stops, even if an
        // older, shorter one would fit, so what is kept is an unbroken tail of the list.
        const qsizetype next = size + 4 + arguments[first - 1].toUtf8().size();
        if (next > maxBodySize) break;
        size = next;
        --first;
    }
    for (qsizetype i = first; i < arguments.size(); ++i) appendString(body, arguments[i]);
    QByteArray frame(kMagic, sizeof kMagic);
    frame.append(kVersion);
    appendNumber(frame, quint32(body.size()));
    return frame + body;
}

std::optional<qsizetype> InstanceMessage::bodySize(const QByteArray& header) {
    if (header.size() < headerSize) return std::nullopt;
    if (!header.startsWith(QByteArrayView(kMagic, sizeof kMagic)) || header.at(4) != kVersion) return std::nullopt;
    // The length starts at byte 5, after four magic bytes and the version byte.
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 5);
    if (length > quint32(maxBodySize)) return std::nullopt;
    return qsizetype(length);
}

std::optional<InstanceMessage> InstanceMessage::decodeBody(const QByteArray& body) {
    if (body.size() > maxBodySize) return std::nullopt;
    qsizetype position = 0;
    InstanceMessage message;
    const auto folder = readString(body, position);
    const auto token = readString(body, position);
    const auto handOver = readString(body, position);
    if (!folder || !token || !handOver) return std::nullopt;
    message.workingDirectory = *folder;
    message.activationToken = *token;
    if (!handOver->isEmpty()) {
        message.handOver = QUuid::fromString(*handOver);
        // A UUID without braces has 36 characters; fromString() also takes the form with braces,
        // which the size check refuses.
        if (message.handOver.isNull() || handOver->size() != 36) return std::nullopt;
    }
    while (position < body.size()) {
        if (message.arguments.size() >= maxArguments) return std::nullopt;
        const auto argument = readString(body, position);
        if (!argument) return std::nullopt;
        message.arguments << *argument;
    }
    return message;
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray& frame) {
    const std::optional<qsizetype> size = bodySize(frame.first(std::min(frame.size(), headerSize)));
    // first() must not be asked for more than the frame holds, hence the minimum; a short frame
    // then fails in bodySize(). The exact size match also refuses trailing bytes.
    if (!size || frame.size() != headerSize + *size) return std::nullopt;
    return decodeBody(frame.sliced(headerSize));
}

}  // namespace quorvel
