/*
 * Counts a change when Qt signals one and when changeCount() finds a different text. The signal
 * leaves lastText_ alone, so one change may add two: compare counts for difference, not distance.
 */
#include "ClipboardWatching.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel {

LiveClipboard::LiveClipboard(QObject* parent) : QObject(parent) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    lastText_ = read();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++count_; });
}

quint64 LiveClipboard::changeCount() {
    std::optional<QString> now = read();
    if (now != lastText_) {
        lastText_ = std::move(now);
        ++count_;
    }
    return count_;
}

std::optional<QString> LiveClipboard::text() {
    return read();
}

std::optional<QString> LiveClipboard::read() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QString text = QGuiApplication::clipboard()->text();
    // A null string means no text; an empty one is still returned.
    if (text.isNull()) return std::nullopt;
    return text;
}

}  // namespace quorvel
