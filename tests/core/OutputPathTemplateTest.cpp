/*
 * Checks how a pattern such as "{channel}/{title}" becomes folder names and a base name that can
 * be written to disk, and how a link is shortened to its host. Most tests run a table of patterns
 * or raw names and compare the results as UTF-8. The values come from web sites, so the tables
 * concentrate on slashes, dots, invisible characters and overlong text. Cleaning must also be
 * stable: a cleaned name passed through again has to come out unchanged.
 */
#include "OutputPathTemplate.h"
#include "SourceSite.h"
#include "Utf8Text.h"

#include <QDate>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace quorvel;
using quorvel::test::u8;
using Values = OutputPathTemplate::Values;
using Components = OutputPathTemplate::Components;

namespace {

// Noon local time: the same calendar day in every time zone the machine may have.
QDateTime localNoon(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime);
}

// Runs the whole path from pattern text to folders and base name; the cleaning of each part
// happens inside components().
Components resolve(const char* pattern, const Values& values) {
    return OutputPathTemplate(QString::fromUtf8(pattern)).components(values);
}

QString repeated(const char* piece, int times) {
    return QString::fromUtf8(piece).repeated(times);
}

}  // namespace

TEST(OutputPathTemplate, ResolvesPatternsIntoFoldersAndBaseName) {
    const Values full{QStringLiteral("Talk"), QStringLiteral("  Chan  "), QStringLiteral("example.com"),
                      localNoon(2024, 3, 5), 1080};
    // Neither channel, site nor height is known here, and the title holds two characters that are
    // replaced in names.
    const Values bare{QStringLiteral("A/B: Live"), std::nullopt, std::nullopt, localNoon(2024, 3, 5)};
    // A slash in the pattern separates folders, while one inside a value turns into a dash, so
    // "A/B: Live" stays one name, "A-B- Live". Parts that end up empty are dropped and the last
    // one left is the base name: "/a//{title}/" gives the folder "a" and the name "Talk". If
    // nothing is left, the cleaned title is used, and after that "Untitled". An unclosed brace is
    // plain text, as in "{{title}}{title", which becomes "{x}{title".
    const struct {
        const char* pattern;
        Values values;
        QStringList folders;
        const char* baseName;
    } cases[] = {
        {"{title}", full, {}, "Talk"},
        {"{channel}/{title}", bare, {"Unknown Channel"}, "A-B- Live"},
        {"{site}/{channel}/{title}", full, {"example.com", "Chan"}, "Talk"},
        {"{site}/{title}", Values{"T", std::nullopt, QStringLiteral(" \n")}, {"Unknown Site"}, "T"},
        {"{year}/{month}/{title}", full, {"2024", "03"}, "Talk"},
        {"{channel}/{date} - {title}", full, {"Chan"}, "2024-03-05 - Talk"},
        {"{title} [{resolution}]", full, {}, "Talk [1080p]"},
        // No height: the piece is empty and the cleaned title stands in.
        {"{resolution}", bare, {}, "A-B- Live"},
        {"///", Values{}, {}, "Untitled"},
        {"/a//{title}/", full, {"a"}, "Talk"},
        // Typed dots never climb out of the download folder or hide a name.
        {"../{channel}/../{title}", full, {"Chan"}, "Talk"},
        {"./.config/..{title}", full, {"config"}, "Talk"},
        // Unknown or differently cased placeholders stay as written.
        {"{Title}/{foo}", full, {"{Title}"}, "{foo}"},
        // Placeholders come from the pattern only: values are kept as they are.
        {"{title}", Values{"x {channel} {title}", QStringLiteral("C")}, {}, "x {channel} {title}"},
        {"{title} - {channel}",
         Values{"x {channel}", QStringLiteral("{title}: {site}")},
         {},
         "x {channel} - {title}- {site}"},
        {"{{title}}{title", Values{"x"}, {}, "{x}{title"},
    };
    for (const auto& c : cases) {
        const Components got = resolve(c.pattern, c.values);
        EXPECT_EQ(u8(got.folders), u8(c.folders)) << c.pattern;
        EXPECT_EQ(u8(got.baseName), c.baseName) << c.pattern;
    }
    // A title crowded with placeholders, beside a long channel, is cut like any other.
    const Values crowded{repeated("{channel}", 1000), repeated("C", 1000)};
    // The name is cut at 200 bytes: 22 placeholders of 9 characters make 198, and two more
    // characters fit.
    EXPECT_EQ(u8(resolve("{channel}/{title}", crowded).baseName), u8(repeated("{channel}", 22) + "{c"));
}

TEST(OutputPathTemplate, ValuesFromTheSiteNeverLeaveTheirFolder) {
    // A value that cleans to nothing takes its folder level with it. With ".." as both channel and
    // title, "{channel}/x/{title}" keeps just "x", which then serves as base name. In
    // "../../etc/passwd" the slashes become dashes and the leading dots go, leaving
    // "-..-etc-passwd". The text with a NUL is built with an explicit length of 4, as it would
    // otherwise end at that byte.
    const struct {
        const char* pattern;
        Values values;
        QStringList folders;
        const char* baseName;
    } cases[] = {
        {"{channel}/{title}", Values{"../../etc/passwd", QStringLiteral("..")}, {}, "-..-etc-passwd"},
        {"{channel}/{title}", Values{"..", QStringLiteral("/")}, {}, "-"},
        {"{channel}/x/{title}", Values{"..", QStringLiteral("..")}, {}, "x"},
        {"{channel}/{title}", Values{".", QStringLiteral("./..")}, {}, "-.."},
        {"{site}/{title}", Values{"...hidden", std::nullopt, QStringLiteral(" . ")}, {}, "hidden"},
        {"{title}", Values{QString::fromUtf8("a\x00/b", 4)}, {}, "a-b"},
        {"a/{title}", Values{QString::fromUtf8("\u202e..\u200b")}, {}, "a"},
    };
    for (const auto& c : cases) {
        const Components got = resolve(c.pattern, c.values);
        EXPECT_EQ(u8(got.folders), u8(c.folders)) << c.pattern << " " << c.values.title.toStdString();
        EXPECT_EQ(u8(got.baseName), c.baseName) << c.pattern << " " << c.values.title.toStdString();
        // Whatever the table expects, no name may be empty, contain a separator or refer to the
        // current or parent folder.
        for (const QString& name : got.folders + QStringList{got.baseName}) {
            EXPECT_FALSE(name.contains(QLatin1Char('/'))) << name.toStdString();
            EXPECT_NE(name, QStringLiteral("."));
            EXPECT_NE(name, QStringLiteral(".."));
            EXPECT_FALSE(name.isEmpty());
        }
    }
}

TEST(OutputPathTemplate, SanitizedComponentCleansOneName) {
    // Control and invisible characters vanish without a replacement, so "tab\there" becomes
    // "tabhere", while runs of blanks, wide and no-break ones included, shrink to one space.
    // Leading dots and blanks are removed together until another character comes first: taking off
    // a single dot from ". .cache" would still leave a hidden name.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"a:b", "a-b"},
        {"a/b", "a-b"},
        {"tab\there\nline\r", "tabhereline"},
        {QString::fromUtf8("zero\u200bwidth\u00ad soft\ufeff"), "zerowidth soft"},
        {"two  blanks", "two blanks"},
        {QString::fromUtf8("mixed \u3000\u00a0 space"), "mixed space"},
        {"  padded  ", "padded"},
        {". .", ""},
        {". . .", ""},
        {" .hidden", "hidden"},
        {". .x", "x"},
        {". .cache", "cache"},
        {".\t.\n. config", "config"},
        {"..", ""},
        {".", ""},
        {"...", ""},
        {". ..", ""},
        {"", ""},
        {"  \t ", ""},
        // An unpaired surrogate cannot be written to a file name.
        {QString(QChar(0xD800)) + "x", "x"},
    };
    for (const auto& c : cases) {
        const QString once = OutputPathTemplate::sanitizedComponent(c.input);
        EXPECT_EQ(u8(once), u8(c.expected)) << c.input.toStdString();
        // Without this a name cleaned twice on its way to disk could differ from the one cleaned
        // once.
        EXPECT_EQ(u8(OutputPathTemplate::sanitizedComponent(once)), u8(once)) << "cleaning again changes nothing";
    }
}

TEST(OutputPathTemplate, LongNamesAreCutOnCharacterBoundaries) {
    // A user-perceived character of 1 + 100·2 bytes: "a" with 100 combining accents.
    const QString bigCluster = QStringLiteral("a") + QString(100, QChar(0x0301));
    // One flag: two regional indicators, 8 bytes, never split.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    // The limit is 200 bytes of UTF-8, and a character that doesn't fit is left out whole. After
    // 184 letters two flags of 8 bytes reach exactly 200; after 185 the second would end at 201
    // and is dropped. Characters of 4 bytes fit 50 times, but just 49 times behind a single "a",
    // since 1 + 50·4 is 201. In the row with 199 letters the blank before the "x" is byte 200, and
    // it is trimmed once the cut has made it the last character.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {repeated("a", 300), repeated("a", 200)},
        {repeated("a", 200), repeated("a", 200)},
        {repeated("\u20ac", 70), repeated("\u20ac", 66)},  // 3 bytes each: 198 bytes
        {repeated("a", 195) + flag, repeated("a", 195)},
        {repeated("a", 184) + flag + flag + "b", repeated("a", 184) + flag + flag},
        {repeated("a", 185) + flag + flag, repeated("a", 185) + flag},
        {repeated("a", 199) + "  x" + bigCluster, repeated("a", 199)},  // trimmed after the cut
        {bigCluster + "rest", ""},                                      // first character alone too big
        // The cut must not leave a dot name behind.
        {". .. " + bigCluster, ""},
        {". . " + bigCluster, ""},
        {". ..x " + bigCluster, "x"},
        // Four bytes each, and Qt's character finder would cut inside the pair.
        {repeated("\U000111E1", 60), repeated("\U000111E1", 50)},
        {"a" + repeated("\U000111E1", 60), "a" + repeated("\U000111E1", 49)},
        {repeated("a", 198) + "\U000111E1", repeated("a", 198)},
    };
    for (const auto& c : cases) {
        const QString got = OutputPathTemplate::sanitizedComponent(c.input);
        EXPECT_EQ(u8(got), u8(c.expected)) << c.input.left(20).toStdString();
        // Measured in bytes, not in QString units, because the euro sign is one unit but three
        // bytes.
        EXPECT_LE(got.toUtf8().size(), 200);
        // These three bytes are the replacement character, which Qt writes when half of a
        // surrogate pair is converted to UTF-8.
        EXPECT_FALSE(got.toUtf8().contains("\xEF\xBF\xBD")) << "no unpaired surrogate";
        EXPECT_EQ(u8(OutputPathTemplate::sanitizedComponent(got)), u8(got));
    }
}

TEST(OutputPathTemplate, DatesFollowTheUsersTimeZone) {
    const QByteArray savedTz = qgetenv("TZ");
    // Kept apart from the saved text, because a variable that is set but empty gives the same
    // empty bytes as one that is not set.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // POSIX zone text needs no zone database: 14 hours ahead of UTC.
    qputenv("TZ", "XYZ-14");
    // Makes the C library read the changed variable; it has to be called again after the old value
    // is back.
    tzset();
    // 23:00 UTC on 4 March is 13:00 on 5 March at 14 hours ahead, so a date taken in UTC would
    // show the wrong day.
    const QDateTime lateUtc(QDate(2024, 3, 4), QTime(23, 0), QTimeZone::utc());
    const Components got = resolve("{year}/{month}/{date}", Values{"t", std::nullopt, std::nullopt, lateUtc});
    // The zone belongs to the whole process, so it is put back before anything is compared and
    // later tests see the machine's own setting.
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    tzset();
    EXPECT_EQ(u8(got.folders), "2024 | 03");
    EXPECT_EQ(u8(got.baseName), "2024-03-05");
}

TEST(OutputPathTemplate, RelativePathAddsTheExtension) {
    const OutputPathTemplate dated(OutputPathTemplate::presetTemplate(OutputPathTemplate::Preset::byChannelDated));
    const Values values{QStringLiteral("Talk"), QStringLiteral("Chan"), std::nullopt, localNoon(2023, 12, 31)};
    EXPECT_EQ(u8(dated.relativePath(values, QStringLiteral("mp4"))), "Chan/2023-12-31 - Talk.mp4");
    // With an empty extension no dot is added either.
    EXPECT_EQ(u8(dated.relativePath(values, QString())), "Chan/2023-12-31 - Talk");
    // An empty title still gives a usable file name, and a default-made template acts as
    // "{title}".
    EXPECT_EQ(u8(OutputPathTemplate().relativePath(Values{""}, QStringLiteral("m4a"))), "Untitled.m4a");
}

TEST(OutputPathTemplate, TokensAndPresets) {
    using Token = OutputPathTemplate::Token;
    using Preset = OutputPathTemplate::Preset;
    QStringList placeholders;
    // The joined placeholders below pin the order of the tokens as well as their spelling.
    for (Token token : OutputPathTemplate::allTokens()) {
        placeholders << OutputPathTemplate::placeholder(token);
        EXPECT_EQ(OutputPathTemplate::tokenFromRawValue(OutputPathTemplate::rawValue(token)), token);
    }
    EXPECT_EQ(placeholders.join(QString()), QStringLiteral("{title}{channel}{site}{date}{year}{month}{resolution}"));
    // A raw value is the bare lower-case word: neither another case nor the braces are accepted.
    EXPECT_EQ(OutputPathTemplate::tokenFromRawValue(QStringLiteral("Title")), std::nullopt);
    EXPECT_EQ(OutputPathTemplate::tokenFromRawValue(QStringLiteral("{title}")), std::nullopt);

    QStringList templates;
    for (Preset preset : OutputPathTemplate::allPresets()) {
        templates << OutputPathTemplate::presetTemplate(preset);
        EXPECT_EQ(OutputPathTemplate::presetFromPattern(OutputPathTemplate::presetTemplate(preset)), preset);
    }
    EXPECT_EQ(templates, (QStringList{"{title}", "{channel}/{title}", "{site}/{channel}/{title}",
                                      "{year}/{month}/{title}", "{channel}/{date} - {title}"}));
    // A pattern counts as a preset on an exact match; one trailing blank already makes it a
    // pattern of its own.
    EXPECT_EQ(OutputPathTemplate::presetFromPattern(QStringLiteral("{channel}/{title} ")), std::nullopt);
    EXPECT_EQ(OutputPathTemplate::presetFromPattern(QStringLiteral("{Channel}/{title}")), std::nullopt);

    EXPECT_EQ(OutputPathTemplate::defaultTemplate().pattern(), QStringLiteral("{title}"));
    EXPECT_EQ(OutputPathTemplate(QStringLiteral("{title}")), OutputPathTemplate::defaultTemplate());
    EXPECT_NE(OutputPathTemplate(QStringLiteral("{title} ")), OutputPathTemplate::defaultTemplate());
}

TEST(SourceSite, ShortHostOfALink) {
    const struct {
        const char* url;
        std::optional<QString> host;
    } cases[] = {
        {"https://www.YouTube.com/watch?v=1", "youtube.com"},
        {"https://m.youtube.com/watch?v=1", "youtube.com"},
        {"https://YOUTUBE.COM/watch", "youtube.com"},
        {"https://www.m.example.org/", "m.example.org"},
        {"http://mobile.example.org", "mobile.example.org"},
        {"https://user:pw@vimeo.com:8443/1", "vimeo.com"},
        {"youtube.com/watch?v=1", std::nullopt},
        {"www.youtube.com", std::nullopt},
        {"file:///tmp/x.mp4", std::nullopt},
        {"", std::nullopt},
        {"not a link", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(u8(SourceSite::host(QString::fromUtf8(c.url))), u8(c.host)) << c.url;
}
