#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

// The desktop's clipboard as the New Download form watches it: a count that
// moves whenever its content may have changed, and its text.
class ClipboardWatching {
public:
    virtual ~ClipboardWatching() = default;
    // Differs from an earlier answer whenever the content changed in between.
    virtual quint64 changeCount() = 0;
    // Absent when the clipboard holds no text.
    virtual std::optional<QString> text() = 0;
};

// The application's clipboard. Qt keeps no change count, so this one counts the
// clipboard's change signals and, because a change made by another program is
// not always announced (Wayland tells only the focused window), also every
// read that finds a text other than the last one.
class LiveClipboard final : public QObject, public ClipboardWatching {
    Q_OBJECT

public:
    explicit LiveClipboard(QObject* parent = nullptr);

    quint64 changeCount() override;
    std::optional<QString> text() override;

private:
    std::optional<QString> read() const;

    quint64 count_ = 0;
    std::optional<QString> lastText_;
};

}  // namespace quorvel
