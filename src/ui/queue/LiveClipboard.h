#pragma once

#include "ClipboardWriting.h"

namespace quorvel {

// The application's clipboard (QClipboard).
class LiveClipboard final : public ClipboardWriting {
public:
    void setText(const QString& text) override;
};

}  // namespace quorvel
