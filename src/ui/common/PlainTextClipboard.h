#pragma once

#include <QString>

#include <memory>

namespace quorvel {

// Where a screen copies text for the user to paste elsewhere.
class PlainTextClipboard {
public:
    virtual ~PlainTextClipboard() = default;
    // Replaces whatever the clipboard held with `text`, as plain text only.
    virtual void setText(const QString& text) = 0;

    // The desktop's clipboard (QClipboard). GUI thread only.
    static std::shared_ptr<PlainTextClipboard> system();
};

}  // namespace quorvel
