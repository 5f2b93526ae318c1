#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// The file-organisation pattern ("{channel}/{title}") under which finished
// downloads are placed: it turns a pattern and the facts of one download into
// folder names and a file name, each cleaned into a single path component.
class OutputPathTemplate {
public:
    // The placeholders, in the order they are listed.
    enum class Token { title, channel, site, date, year, month, resolution };

    // The ready-made patterns, in display order.
    enum class Preset { flat, byChannel, bySiteAndChannel, byMonth, byChannelDated };

    // The facts of one download that fill the placeholders.
    struct Values {
        QString title;
        std::optional<QString> channel = std::nullopt;
        std::optional<QString> site = std::nullopt;
        QDateTime date;  // shown in the user's current time zone
        std::optional<qint64> height = std::nullopt;

        bool operator==(const Values&) const = default;
    };

    struct Components {
        QStringList folders;  // outermost first, possibly empty
        QString baseName;     // without extension, never empty

        bool operator==(const Components&) const = default;
    };

    // The pattern "{title}".
    OutputPathTemplate();
    explicit OutputPathTemplate(QString pattern);
    static OutputPathTemplate defaultTemplate();

    const QString& pattern() const { return pattern_; }

    Components components(const Values& values) const;

    // Folders and file name joined with "/"; ".extension" only when it is not empty.
    QString relativePath(const Values& values, const QString& fileExtension) const;

    // One name that stays a single entry inside its folder: no separators, no
    // control or format characters, never starting with a dot or a blank, at most
    // 200 UTF-8 bytes cut on character boundaries. May be empty; cleaning a
    // cleaned name changes nothing.
    static QString sanitizedComponent(const QString& text);
    // The file name's stem when nothing usable is left of the title.
    static QString untitled() { return QStringLiteral("Untitled"); }

    static const QList<Token>& allTokens();
    static std::optional<Token> tokenFromRawValue(const QString& raw);
    static QString rawValue(Token token);
    static QString placeholder(Token token);  // the raw value in braces

    static const QList<Preset>& allPresets();
    static QString presetTemplate(Preset preset);
    // The first preset whose pattern equals `pattern` exactly; none for a custom one.
    static std::optional<Preset> presetFromPattern(const QString& pattern);

    bool operator==(const OutputPathTemplate&) const = default;

private:
    QString pattern_;
};

}  // namespace quorvel
