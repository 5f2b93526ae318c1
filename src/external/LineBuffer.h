#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <mutex>

namespace quorvel {

// Splits a byte stream arriving in chunks into lines. LF, CR and CR-LF all end a
// line (a CR-LF split across chunks included); empty lines are never returned.
// A line longer than the maximum is returned cut, with truncationMarker().
// Thread-safe.
class LineBuffer {
public:
    static constexpr qint64 defaultMaxLineBytes = 1048576;
    // "…[line truncated]", appended to every line that was cut.
    static QString truncationMarker();

    explicit LineBuffer(qint64 maxLineBytes = defaultMaxLineBytes);

    // The lines completed by `chunk`, in order.
    QStringList append(QByteArrayView chunk);
    // What is left as a final line; resets the splitter. Called at end of stream.
    QStringList flush();
    qint64 bufferedByteCount() const;

private:
    static QString truncatedLine(QByteArrayView bytes);

    mutable std::mutex mutex_;
    QByteArray buffer_;
    const qint64 maxLineBytes_;
    bool isTruncating_ = false;
    // Leading bytes of buffer_ known to hold no terminator.
    qint64 searchedByteCount_ = 0;
};

}  // namespace quorvel
