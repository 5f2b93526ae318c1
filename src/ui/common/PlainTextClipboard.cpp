/*
 * Passes copied text to the application's one QClipboard through a stateless object, so separate
 * results of system() write to the same place.
 */
#include "PlainTextClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel {

namespace {

class SystemClipboard final : public PlainTextClipboard {
public:
    void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

}  // namespace

std::shared_ptr<PlainTextClipboard> PlainTextClipboard::system() {
    return std::make_shared<SystemClipboard>();
}

}  // namespace quorvel
