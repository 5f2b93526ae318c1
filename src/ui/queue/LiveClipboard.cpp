#include "LiveClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel {

void LiveClipboard::setText(const QString& text) {
    // Only the plain text: nothing else the clipboard held stays beside it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace quorvel
