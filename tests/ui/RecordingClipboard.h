#pragma once

#include "PlainTextClipboard.h"

#include <QStringList>

namespace quorvel::test {

// Keeps what was copied, in order.
class RecordingClipboard final : public PlainTextClipboard {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

}  // namespace quorvel::test
