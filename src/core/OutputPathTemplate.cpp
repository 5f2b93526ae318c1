/*
 * Turns a pattern such as "{channel}/{title}" into the folders and file name of a download. The
 * pattern is split at its slashes first, then each piece has its placeholders filled in and is
 * cleaned; pieces left empty drop out, and the last one remaining is the name. Only slashes
 * written in the pattern can therefore make folders. relativePath joins the result and adds the
 * extension, and the presets are ready-made patterns for the same path.
 */
#include "OutputPathTemplate.h"

#include "Graphemes.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

namespace {

// Counted in UTF-8 bytes, not characters: 200 ASCII letters fit, but only 100 letters of two bytes
// each. relativePath adds the extension after the cut, so a finished file name can be longer.
constexpr qsizetype kMaximumComponentBytes = 200;
constexpr const char* kContext = "OutputPathTemplate";

// Trimming comes before the test, so a value of blanks alone gets the fallback too. The fallback
// is translated on each call.
QString trimmedOrFallback(const std::optional<QString>& value, const char* fallback) {
    const QString trimmed = value ? value->trimmed() : QString();
    return trimmed.isEmpty() ? QCoreApplication::translate(kContext, fallback) : trimmed;
}

// Dates are formatted with fixed digits and the Gregorian calendar in the user's zone.
QString formattedDate(const QDateTime& date, const QString& format) {
    if (!date.isValid()) return {};
    return QLocale::c().toString(date.toLocalTime(), format);
}

// Only channel and site have a fallback. An invalid date or an unknown height gives an empty text,
// so "{year}/{month}/{title}" without a valid date shrinks to the title alone.
QString tokenValue(OutputPathTemplate::Token token, const OutputPathTemplate::Values& values) {
    using Token = OutputPathTemplate::Token;
    switch (token) {
        case Token::title:
            return values.title;
        case Token::channel:
            return trimmedOrFallback(values.channel, QT_TRANSLATE_NOOP("OutputPathTemplate", "Unknown Channel"));
        case Token::site:
            return trimmedOrFallback(values.site, QT_TRANSLATE_NOOP("OutputPathTemplate", "Unknown Site"));
        case Token::date:
            return formattedDate(values.date, QStringLiteral("yyyy-MM-dd"));
        case Token::year:
            return formattedDate(values.date, QStringLiteral("yyyy"));
        case Token::month:
            return formattedDate(values.date, QStringLiteral("MM"));
        case Token::resolution:
            return values.height ? QString::number(*values.height) + QLatin1Char('p') : QString();
    }
    return {};
}

QString withoutControlAndFormatCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype width = 1;
        // A surrogate pair is joined first because the category belongs to the whole character,
        // not to its halves.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            width = 2;
        } else if (unit.isSurrogate()) {
            continue;  // unpaired: no file system name can hold it
        }
        const auto category = QChar::category(c);
        // Tabs and line breaks are control characters, so they vanish without leaving a blank:
        // "a", tab, "b" becomes "ab".
        if (category != QChar::Other_Control && category != QChar::Other_Format) out.append(text.mid(i, width));
        // Skips the second half of a pair; the loop's own step covers the first.
        i += width - 1;
    }
    return out;
}

// A name never starts with a dot (hidden, or "." and ".."): dots and the blanks
// between them go until neither is left, so a cleaned name cleans to itself.
QString withoutLeadingDotsAndBlanks(const QString& text) {
    // ". .name" becomes "name", and "..." becomes empty, which callers must be ready for.
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char('.') || text.at(i).isSpace())) ++i;
    return text.mid(i);
}

}  // namespace

OutputPathTemplate::OutputPathTemplate() : pattern_(QStringLiteral("{title}")) {}

// The pattern is taken unchecked; components() copes with unknown placeholders, empty pieces and
// an empty pattern.
OutputPathTemplate::OutputPathTemplate(QString pattern) : pattern_(std::move(pattern)) {}

OutputPathTemplate OutputPathTemplate::defaultTemplate() {
    return OutputPathTemplate();
}

OutputPathTemplate::Components OutputPathTemplate::components(const Values& values) const {
    // Values are computed once; none may open a folder of its own.
    QList<QPair<QString, QString>> substitutions;
    for (Token token : allTokens()) {
        QString value = tokenValue(token, values);
        value.replace(QLatin1Char('/'), QLatin1Char('-'));
        substitutions.append({placeholder(token), value});
    }

    // One pass over the pattern: a value is never searched for placeholders, so
    // text the site supplies ("{channel}" in a title) stays as it is and can't
    // multiply.
    const auto expanded = [&substitutions](QStringView piece) {
        QString out;
        qsizetype from = 0;
        // `from` marks the end of what has been copied or replaced, and the search goes on from
        // there in the pattern, not in the output.
        for (qsizetype open = piece.indexOf(u'{'); open >= 0; open = piece.indexOf(u'{', from)) {
            out += piece.mid(from, open - from);
            const QStringView rest = piece.mid(open);
            // The order of the list doesn't matter: each placeholder ends with its brace, so none
            // is the beginning of another.
            const auto match =
                std::find_if(substitutions.cbegin(), substitutions.cend(),
                             [rest](const auto& substitution) { return rest.startsWith(substitution.first); });
            // An unknown placeholder stays as text. Only its brace is copied before the search
            // goes on, so in "{{title}" the second brace still starts a placeholder.
            if (match == substitutions.cend()) {
                out += u'{';
                from = open + 1;
            } else {
                out += match->second;
                from = open + match->first.size();
            }
        }
        out += piece.mid(from);
        return out;
    };

    QStringList cleaned;
    for (const QString& rawPiece : pattern_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Cleaning follows the filling in, since values can bring in colons, leading dots or too
        // much length.
        const QString piece = sanitizedComponent(expanded(rawPiece));
        if (!piece.isEmpty()) cleaned.append(piece);
    }

    Components result;
    // Happens for an empty pattern, or for "{resolution}" alone when the height is unknown; the
    // title then serves as the name.
    if (cleaned.isEmpty()) {
        result.baseName = sanitizedComponent(values.title);
    } else {
        // Taking the name off the list must come before the rest is stored as folders. In
        // "{title}/{resolution}" without a height the title is the last piece left, so it becomes
        // the name and not a folder.
        result.baseName = cleaned.takeLast();
        result.folders = cleaned;
    }
    // Reached when the title, too, has nothing left after cleaning, such as "...".
    if (result.baseName.isEmpty()) result.baseName = untitled();
    return result;
}

QString OutputPathTemplate::relativePath(const Values& values, const QString& fileExtension) const {
    const Components parts = components(values);
    QString name = parts.baseName;
    // The extension is expected without its dot; an empty one adds no dot either.
    if (!fileExtension.isEmpty()) name += QLatin1Char('.') + fileExtension;
    QStringList path = parts.folders;
    path.append(name);
    return path.join(QLatin1Char('/'));
}

// The order of the steps matters: removing invisible characters can bring blanks together, so runs
// are collapsed afterwards, and the length is cut last, on the text that will really be used. The
// result can be empty, and the caller has to supply a name then.
QString OutputPathTemplate::sanitizedComponent(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char(':'), QLatin1Char('-'));
    // Separators inside a name would open folders of their own (callers also pass
    // names that never went through the pattern, such as a user's file name).
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    s = withoutControlAndFormatCharacters(s);
    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s{2,}"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    // Only runs of two or more are replaced; a single white-space character stays as it is.
    s.replace(whiteSpaceRun, QStringLiteral(" "));
    s = withoutLeadingDotsAndBlanks(s).trimmed();
    // The cut may fall right after a blank, hence the second trim.
    return Graphemes::leadingUtf8(s, kMaximumComponentBytes).trimmed();
}

// A new token must be listed here as well, because components() and tokenFromRawValue() find
// tokens only through this list.
const QList<OutputPathTemplate::Token>& OutputPathTemplate::allTokens() {
    static const QList<Token> tokens = {Token::title, Token::channel, Token::site,      Token::date,
                                        Token::year,  Token::month,   Token::resolution};
    return tokens;
}

// Placeholders are built from these names. After a renaming, patterns with the old name would show
// it as plain text, braces included.
QString OutputPathTemplate::rawValue(Token token) {
    switch (token) {
        case Token::title:
            return QStringLiteral("title");
        case Token::channel:
            return QStringLiteral("channel");
        case Token::site:
            return QStringLiteral("site");
        case Token::date:
            return QStringLiteral("date");
        case Token::year:
            return QStringLiteral("year");
        case Token::month:
            return QStringLiteral("month");
        case Token::resolution:
            return QStringLiteral("resolution");
    }
    return {};
}

// The comparison is exact: "title" is found, but "Title" and "{title}" are not.
std::optional<OutputPathTemplate::Token> OutputPathTemplate::tokenFromRawValue(const QString& raw) {
    for (Token token : allTokens())
        if (rawValue(token) == raw) return token;
    return std::nullopt;
}

QString OutputPathTemplate::placeholder(Token token) {
    return QLatin1Char('{') + rawValue(token) + QLatin1Char('}');
}

const QList<OutputPathTemplate::Preset>& OutputPathTemplate::allPresets() {
    static const QList<Preset> presets = {Preset::flat, Preset::byChannel, Preset::bySiteAndChannel, Preset::byMonth,
                                          Preset::byChannelDated};
    return presets;
}

QString OutputPathTemplate::presetTemplate(Preset preset) {
    switch (preset) {
        case Preset::flat:
            return QStringLiteral("{title}");
        case Preset::byChannel:
            return QStringLiteral("{channel}/{title}");
        case Preset::bySiteAndChannel:
            return QStringLiteral("{site}/{channel}/{title}");
        case Preset::byMonth:
            return QStringLiteral("{year}/{month}/{title}");
        case Preset::byChannelDated:
            return QStringLiteral("{channel}/{date} - {title}");
    }
    return {};
}

// Only a pattern identical to a preset's counts; one more blank makes it a custom pattern, and the
// result is empty.
std::optional<OutputPathTemplate::Preset> OutputPathTemplate::presetFromPattern(const QString& pattern) {
    for (Preset preset : allPresets())
        if (presetTemplate(preset) == pattern) return preset;
    return std::nullopt;
}

}  // namespace quorvel
