#pragma once

#include <QString>

namespace quorvel {

// Where "Copy Link" puts a link: the desktop's clipboard, or a test's stand-in.
class ClipboardWriting {
public:
    virtual ~ClipboardWriting() = default;
    // Replaces whatever the clipboard held with `text` as plain text. GUI thread.
    virtual void setText(const QString& text) = 0;
};

}  // namespace quorvel
