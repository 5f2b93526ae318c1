/*
 * Collects incoming bytes and hands back decoded text once a terminator completes a line. append
 * keeps the unfinished rest in the buffer for the next chunk, and flush releases it at the end.
 * One mutex guards the buffer and its two state fields, which must change together.
 */
#include "LineBuffer.h"

#include <algorithm>

namespace quorvel {

QString LineBuffer::truncationMarker() {
    return QStringLiteral("\u2026[line truncated]");
}

// A maximum of zero or less becomes 1.
LineBuffer::LineBuffer(qint64 maxLineBytes) : maxLineBytes_(std::max<qint64>(maxLineBytes, 1)) {}

QString LineBuffer::truncatedLine(QByteArrayView bytes) {
    return QString::fromUtf8(bytes) + truncationMarker();
}

QStringList LineBuffer::append(QByteArrayView chunk) {
    QStringList lines;
    if (chunk.isEmpty()) return lines;

    std::lock_guard lock(mutex_);
    buffer_.append(chunk);
    const char* data = buffer_.constData();
    const qsizetype length = buffer_.size();
    qsizetype lineStart = 0;
    // Resumes after bytes already searched: with "abc" held and "d\n" arriving, the search starts
    // at index 3 and the line is "abcd".
    qsizetype scan = searchedByteCount_;
    while (scan < length) {
        const char* end = std::find_if(data + scan, data + length, [](char c) { return c == '\n' || c == '\r'; });
        if (end == data + length) break;
        const qsizetype t = end - data;
        const QByteArrayView bytes(data + lineStart, t - lineStart);
        if (isTruncating_) {
            lines.append(truncatedLine(bytes));
        } else if (!bytes.isEmpty()) {
            lines.append(QString::fromUtf8(bytes));
        }
        qsizetype next = t + 1;
        // Takes a CR-LF as one terminator. When the LF comes in the next chunk, it ends an empty
        // line, which is skipped.
        if (next < length && data[t] == '\r' && data[next] == '\n') ++next;
        isTruncating_ = false;
        lineStart = scan = next;
    }
    if (lineStart > 0) buffer_.remove(0, lineStart);
    searchedByteCount_ = buffer_.size();

    if (buffer_.size() > maxLineBytes_) {
        lines.append(truncatedLine(QByteArrayView(buffer_).first(maxLineBytes_)));
        buffer_.clear();
        searchedByteCount_ = 0;
        isTruncating_ = true;
    }
    return lines;
}

QStringList LineBuffer::flush() {
    std::lock_guard lock(mutex_);
    QStringList lines;
    if (!isTruncating_ && !buffer_.isEmpty()) lines.append(QString::fromUtf8(buffer_));
    // The unterminated tail of a line already cut is dropped.
    buffer_.clear();
    searchedByteCount_ = 0;
    isTruncating_ = false;
    return lines;
}

qint64 LineBuffer::bufferedByteCount() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
}

}  // namespace quorvel
