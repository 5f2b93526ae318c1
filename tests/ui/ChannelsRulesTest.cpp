// The Channels screen's rules without a screen: the row's initials, colour and
// status, the screen's empty states, names, counts and texts, and the date
// phrases.

#include "ChannelRow.h"
#include "ChannelsScreenModel.h"
#include "DatePhrases.h"
#include "SystemPalette.h"
#include "TestSupport.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Both texts are read as UTF-8, so the tests can give accented letters as bytes. The default link
// is a web link with a host, for tests that care only about the name.
MonitoredChannel channel(const char* name, const char* url = "https://videos.example/@c") {
    MonitoredChannel c;
    c.name = QString::fromUtf8(name);
    c.url = QString::fromUtf8(url);
    return c;
}

// The locale's own spaces in times ("2:05 PM" may hold a narrow one) as plain ones.
QString plainSpaces(QString text) {
    return text.replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' ');
}

// The member is built before the test body runs, so the English month names and the 12-hour clock
// in the expected texts do not depend on the machine's locale.
class EnglishLocale : public ::testing::Test {
    test::DefaultLocale english_{QLocale(QLocale::English, QLocale::UnitedStates)};
};

}  // namespace

TEST(ChannelRow, InitialsFromTheFirstTwoWords) {
    // Some names are split into two literals because a letter such as c or F right after a \x
    // escape would be read as a further hex digit. Where a V or N follows, no split is needed.
    struct Case {
        const char* name;
        const char* initials;
    } const cases[] = {
        {"  tech   talks daily  ", "TT"},
        {"music", "M"},
        {"", "CH"},
        {"   ", "CH"},
        {"\xC3\xA9lan vital", "\xC3\x89V"},  // é: an accented letter is upper-cased
        {"e\xCC\x81"
         "cole normale",
         "E\xCC\x81N"},  // e + combining acute stays whole
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD fans",
         "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
         "F"},                          // emoji with a skin tone
        {"tab\tseparated word", "TW"},  // only spaces split words
        {"\xC3\x9F"
         "chen",
         "SS"},  // ß upper-cases to SS
    };
    // An initial is one whole visible character, not one QChar: the thumb with its skin tone is
    // two code points and four UTF-16 units, yet counts once, and F follows from "fans". In "
    // tech   talks daily  " the runs of spaces count as one gap and the third word is ignored,
    // giving TT. A name without words gives CH.
    for (const Case& c : cases)
        EXPECT_EQ(ChannelRow::initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

TEST(ChannelRow, AvatarColourFollowsTheNameAlone) {
    // Pinned results, the empty name included. A channel must keep its colour from one run to the
    // next, so a hash seeded per process would fail here, and a changed hash would give channels
    // other colours.
    EXPECT_EQ(ChannelRow::stableIndex(QString()), 5);
    EXPECT_EQ(ChannelRow::stableIndex(QStringLiteral("a")), 4);
    EXPECT_EQ(ChannelRow::stableIndex(QStringLiteral("abc")), 3);
    // Hashed as UTF-8: a name with letters beyond ASCII still lands on the palette.
    const int index = ChannelRow::stableIndex(QStringLiteral("Caf\u00e9 \u6771\u4eac"));
    // Both ends are checked because a remainder taken of a signed value can be negative.
    EXPECT_TRUE(index >= 0 && index < ChannelRow::paletteSize);

    for (const SystemPalette& look : {SystemPalette::light(), SystemPalette::dark()}) {
        QSet<QRgb> colours;
        // Equal colours fall together in the set, so its size reaches paletteSize only when all of
        // them differ. This is checked for the light and the dark look separately.
        for (int i = 0; i < ChannelRow::paletteSize; ++i) colours.insert(ChannelRow::avatarColor(i, look).rgb());
        EXPECT_EQ(colours.size(), ChannelRow::paletteSize) << "eight distinct colours";
        // Three positions are pinned as well, since a reordered palette would still have distinct
        // colours but would recolour the channels.
        EXPECT_EQ(ChannelRow::avatarColor(0, look), look.blue);
        EXPECT_EQ(ChannelRow::avatarColor(3, look), look.orange);
        EXPECT_EQ(ChannelRow::avatarColor(4, look), look.green);
    }
    // The letters are white where white reaches a contrast of 4.5 to 1 on the avatar's colour, and
    // black otherwise.
    EXPECT_EQ(ChannelRow::avatarText(QColor(0x1a, 0x3a, 0x8f)), QColor(Qt::white));
    EXPECT_EQ(ChannelRow::avatarText(QColor(0x8f, 0xf0, 0xa4)), QColor(Qt::black));
    // #767676 is the lightest grey that white text reaches 4.5 on.
    EXPECT_EQ(ChannelRow::avatarText(QColor(0x76, 0x76, 0x76)), QColor(Qt::white));
    // One step lighter, white reaches only about 4.48, so the choice turns to black.
    EXPECT_EQ(ChannelRow::avatarText(QColor(0x77, 0x77, 0x77)), QColor(Qt::black));
}

TEST_F(EnglishLocale, RowStateAndUploadStatus) {
    // Built in local time, so the row reads 2:05 PM in whatever time zone the test runs.
    const Timestamp checked = Timestamp::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 5), Qt::LocalTime));
    // A failed check reads as a failed details read does: a sentence and the way
    // out; the engine's own words are only the help.
    const QString unresolved = QStringLiteral(
        "Extraction failed: ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or "
        "service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))");
    const QString refused = QStringLiteral(
        "Extraction failed: ERROR: [generic] channel: Unable to download webpage: HTTP Error 500: Internal Server "
        "Error");
    // The cases fix which fact wins. An error comes before the time of the last check, and that
    // time before "Checking soon…", which is left for a channel with neither. A bare "HTTP Error
    // 500" is shown as it stands with no advice, while the same code inside a failed web page
    // download becomes a sentence with advice.
    struct Case {
        qint64 newCount;
        std::optional<QString> error;
        std::optional<Timestamp> checkedAt;
        ChannelRow::StateLine::Kind kind;
        const char* text;
        const char* advice;
        bool showsCount;
        bool upToDate;
    } const cases[] = {
        {0, std::nullopt, std::nullopt, ChannelRow::StateLine::Kind::pending, "Checking soon…", "", false, true},
        {0, std::nullopt, checked, ChannelRow::StateLine::Kind::checked, "Checked Mar 5, 2024 at 2:05 PM", "", false,
         true},
        {3, std::nullopt, checked, ChannelRow::StateLine::Kind::checked, "Checked Mar 5, 2024 at 2:05 PM", "", true,
         false},
        {2, QStringLiteral("HTTP Error 500"), checked, ChannelRow::StateLine::Kind::error, "HTTP Error 500", "", true,
         false},
        {0, QStringLiteral("<b>not bold</b>"), checked, ChannelRow::StateLine::Kind::error, "<b>not bold</b>", "",
         false, false},
        {0, unresolved, checked, ChannelRow::StateLine::Kind::error, "The video server's address couldn't be found.",
         "Your current DNS can't resolve this host. Switch to automatic DNS (Settings \u2192 Network \u2192 your "
         "connection \u2192 IPv4 \u2192 DNS) and retry.",
         false, false},
        {1, refused, std::nullopt, ChannelRow::StateLine::Kind::error, "Couldn't reach the site.",
         "Check your connection, or try again shortly.", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MonitoredChannel ch = channel("Tech");
        ch.newVideosCount = c.newCount;
        ch.lastCheckError = c.error;
        ch.lastCheckedAt = c.checkedAt;
        const ChannelRow::StateLine line = ChannelRow::stateLine(ch);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(plainSpaces(line.text), QString::fromUtf8(c.text));
        EXPECT_EQ(line.advice, QString::fromUtf8(c.advice));
        // Without an error the help is empty.
        EXPECT_EQ(line.help, c.error.value_or(QString())) << "the whole error is the help";
        // The count shows from one new upload on, even beside an error. "Up to date" needs both no
        // new uploads and no error, so a channel not checked yet has it, while one with no new
        // uploads but a failed check has neither mark.
        EXPECT_EQ(ChannelRow::showsNewCount(ch), c.showsCount);
        EXPECT_EQ(ChannelRow::showsUpToDate(ch), c.upToDate);
    }
    EXPECT_EQ(ChannelRow::newCountText(3), "3 new");
    EXPECT_EQ(ChannelRow::removeAccessibleName(QStringLiteral("Tech")), "Stop monitoring Tech");
    // A name that itself holds "%1" has to come through unchanged; filling in a template twice
    // would replace it.
    EXPECT_EQ(ChannelRow::openAccessibleName(QStringLiteral("%1 Tech")), "Open %1 Tech in browser");
}

// While "Auto-Queue New Uploads" is off a check only counts new uploads: the
// switch that turns a channel's checks on, and the badge that counts them, say so.
TEST(ChannelRow, HelpTellsThatUploadsAreOnlyCountedWhileAutoQueueingIsOff) {
    const struct {
        bool autoQueue;
        const char* switchHelp;
        const char* badgeHelp;
    } cases[] = {
        {true, "Automatically downloads new video uploads when discovered", "Click to mark new uploads as seen"},
        {false,
         "Checks this channel for new uploads. They are only counted until \u201cAuto-Queue New Uploads\u201d is "
         "turned on.",
         "New uploads are only counted until \u201cAuto-Queue New Uploads\u201d is turned on. Click to mark them as "
         "seen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoQueue);
        // Both texts are checked in both positions of the switch, so neither can go on promising
        // downloads while uploads are only counted.
        EXPECT_EQ(ChannelRow::autoQueueHelp(c.autoQueue), QString::fromUtf8(c.switchHelp));
        EXPECT_EQ(ChannelRow::newCountHelp(c.autoQueue), QString::fromUtf8(c.badgeHelp));
    }
}

TEST(ChannelRow, LinkActionsOnlyForWebLinksWithAHost) {
    EXPECT_TRUE(ChannelRow::hasSafeLink(channel("a", "https://videos.example/@a")));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(ChannelRow::hasSafeLink(channel("a", "HTTP://videos.example/playlist?list=1")));
    for (const char* url :
         {"ftp://videos.example/a", "file:///etc/passwd", "https://", "javascript:alert(1)", "--exec=x", ""})
        EXPECT_FALSE(ChannelRow::hasSafeLink(channel("a", url))) << url;
}

TEST(ChannelsScreenRules, EmptyStates) {
    using Filter = ChannelFilter;
    const QString addMessage =
        QStringLiteral("Add a YouTube or video channel URL below to start auto-queueing new uploads.");
    const QString searchMessage = QStringLiteral("Try clearing your search term or selecting 'All'.");
    // A search text decides first, whatever the filter and even with no channels. Next comes
    // whether there are channels at all, and only then the filter. So "This week" without channels
    // still says "No monitored channels", but its button offers to show all, because a filter is
    // set.
    struct Case {
        const char* search;
        Filter filter;
        bool hasChannels;
        const char* title;
        QString message;
        const char* action;
        bool showsAll;
    } const cases[] = {
        {"", Filter::all, false, "No monitored channels", addMessage, "Add Your First Channel", false},
        {"", Filter::all, true, "No monitored channels", addMessage, "Add Your First Channel", false},
        {"", Filter::thisWeek, false, "No monitored channels", addMessage, "Show All Channels", true},
        {"", Filter::newVideos, false, "No monitored channels", addMessage, "Show All Channels", true},
        {"", Filter::newVideos, true, "No new uploads",
         QStringLiteral("A channel appears here when a check finds uploads you have not seen. 'All' shows every "
                        "channel you are monitoring."),
         "Show All Channels", true},
        {"", Filter::thisWeek, true, "No uploads this week",
         QStringLiteral(
             "Nothing has been published in the last seven days. 'All' shows every channel you are monitoring."),
         "Show All Channels", true},
        {"tech", Filter::all, true, "No channels match \"tech\"", searchMessage, "Show All Channels", true},
        {" x ", Filter::newVideos, false, "No channels match \" x \"", searchMessage, "Show All Channels", true},
    };
    for (const Case& c : cases) {
        // The search goes into the title untrimmed: " x " keeps its spaces between the quotes.
        const auto state = ChannelsScreenModel::emptyState(QString::fromUtf8(c.search), c.filter, c.hasChannels);
        EXPECT_EQ(state.title, QString::fromUtf8(c.title));
        EXPECT_EQ(state.message, c.message) << c.title;
        EXPECT_EQ(state.actionTitle, QString::fromUtf8(c.action)) << c.title;
        EXPECT_EQ(state.showsAll, c.showsAll) << c.title;
        // The spoken name depends on showsAll, so it always matches what the button does.
        EXPECT_EQ(state.actionAccessibleName,
                  c.showsAll ? "Show all monitored channels" : "Add your first monitored channel");
    }
}

TEST(ChannelsScreenRules, NamesCountsAndLimits) {
    struct Case {
        const char* url;
        const char* name;
    } const names[] = {
        {"https://www.youtube.com/@SomeHandle", "SomeHandle"},
        {"https://www.youtube.com/@SomeHandle/", "SomeHandle"},
        {"https://www.youtube.com/c/Some@Name@", "SomeName"},
        // A channel's tab, a playlist page: named by whose they are.
        {"https://www.youtube.com/@SomeHandle/videos", "SomeHandle"},
        {"https://www.youtube.com/@SomeHandle/featured/", "SomeHandle"},
        {"https://www.youtube.com/channel/UCabc123/Streams", "UCabc123"},
        {"https://www.youtube.com/c/Name/shorts", "Name"},
        {"https://www.youtube.com/user/Name/live", "Name"},
        {"https://www.youtube.com/@SomeHandle/playlists", "SomeHandle"},
        {"https://www.youtube.com/@SomeHandle/about", "SomeHandle"},
        {"https://www.youtube.com/playlist?list=PL123", "PL123"},
        {"https://www.youtube.com/playlist?list=", "www.youtube.com"},
        {"https://videos.example/videos", "videos.example"},
        {"https://videos.example/", "videos.example"},
        {"https://videos.example", "videos.example"},
        {"https://videos.example//", "videos.example"},
        {"https://videos.example/@@@", "videos.example"},
        {"file:///", "New Channel"},
        {"https://videos.example/%zz", "New Channel"},  // does not parse
        {"http://[::1", "New Channel"},
    };
    // Traced: in "/@SomeHandle/videos" the last part is a tab's name and is dropped, and the @ is
    // removed, which leaves SomeHandle. "Streams" shows that tabs are matched without regard to
    // case. When nothing remains, as with "/@@@", a lone "/videos" or a playlist with an empty id,
    // the host is the name; without a host or a link that parses it is "New Channel".
    for (const Case& c : names)
        EXPECT_EQ(ChannelsScreenModel::deriveName(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;

    // Only exactly 1 takes the singular, so 0 reads "0 channels".
    EXPECT_EQ(ChannelsScreenModel::countLabel(0), "0 channels");
    EXPECT_EQ(ChannelsScreenModel::countLabel(1), "1 channel");
    EXPECT_EQ(ChannelsScreenModel::countLabel(12), "12 channels");
    EXPECT_EQ(ChannelsScreenModel::autoQueueLimitText(1), "Up to 1 upload per check");
    EXPECT_EQ(ChannelsScreenModel::autoQueueLimitText(20), "Up to 20 uploads per check");
    EXPECT_EQ(ChannelsScreenModel::filterLabels(), QStringList({"All", "New videos", "This week"}));
}

TEST(ChannelsScreenRules, SearchIgnoresCaseAndAccentsInNameOrLink) {
    const MonitoredChannel c = channel("Caf\xC3\xA9 Club", "https://videos.example/@CafeClub");
    // Upper case and accents are folded on both sides. "e cl" matches across the accented letter
    // and the space after it, the last two match in the link only, and an empty search matches
    // every channel.
    for (const char* search : {"", "cafe", "CAF\xC3\x89", "e cl", "videos.example", "@cafeclub"})
        EXPECT_TRUE(ChannelsScreenModel::matchesSearch(c, QString::fromUtf8(search))) << search;
    // Spaces count as typed: a double space inside or a leading space is neither collapsed nor
    // trimmed, so these match neither the name nor the link.
    for (const char* search : {"tea", "cafe  club", " cafe"})
        EXPECT_FALSE(ChannelsScreenModel::matchesSearch(c, QString::fromUtf8(search))) << search;
}

TEST_F(EnglishLocale, RelativeDatePhrases) {
    // The present moment is passed in, so the phrases do not depend on the day the test runs.
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0), Qt::LocalTime);
    struct Case {
        QDateTime date;
        const char* phrase;
    } const cases[] = {
        {now, "now"},
        {now.addMSecs(-900), "now"},
        {now.addSecs(-1), "1 second ago"},
        {now.addSecs(-42), "42 seconds ago"},
        {now.addSecs(-60), "1 minute ago"},
        {now.addSecs(-59 * 60 - 59), "59 minutes ago"},
        {now.addSecs(-3 * 3600), "3 hours ago"},
        {now.addSecs(-23 * 3600 - 59 * 60), "23 hours ago"},
        {now.addDays(-1), "yesterday"},
        {now.addSecs(-36 * 3600), "yesterday"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-7), "last week"},
        {now.addDays(-20), "2 weeks ago"},
        {now.addMonths(-1), "last month"},
        {now.addMonths(-2).addDays(-5), "2 months ago"},
        {now.addYears(-1), "last year"},
        {now.addYears(-3).addMonths(-4), "3 years ago"},
        {now.addSecs(2 * 3600), "in 2 hours"},
        {now.addDays(1), "tomorrow"},
        {now.addDays(14), "in 2 weeks"},
    };
    // Amounts are cut off, not rounded: 59 minutes 59 seconds stays "59 minutes ago", 36 hours is
    // "yesterday", and 20 days are 2 weeks with 6 days left over. Less than a second counts as
    // "now". From days upwards a single unit has a word of its own, such as "last week", while
    // seconds and minutes keep the number 1.
    for (const Case& c : cases) EXPECT_EQ(DatePhrases::relative(c.date, now), QString::fromUtf8(c.phrase)) << c.phrase;

    // A month is whole by the calendar: 31 January to 1 March is one month, not two.
    const QDateTime endOfMarch(QDate(2024, 3, 1), QTime(9, 0), Qt::LocalTime);
    // One month after 31 January 2024 is 29 February, which has passed by 1 March; two months
    // after it is 31 March, which has not. Subtracting the month numbers, 3 - 1, would give two.
    EXPECT_EQ(DatePhrases::relative(QDateTime(QDate(2024, 1, 31), QTime(9, 0), Qt::LocalTime), endOfMarch),
              "last month");
    // The same moment in another zone reads the same.
    EXPECT_EQ(DatePhrases::relative(now.toUTC().addSecs(-300), now), "5 minutes ago");
}

TEST_F(EnglishLocale, AbbreviatedDateWithAShortTime) {
    EXPECT_EQ(plainSpaces(DatePhrases::abbreviated(QDateTime(QDate(2024, 3, 5), QTime(14, 5), Qt::LocalTime))),
              "Mar 5, 2024 at 2:05 PM");
    // Changing the default inside the test shows that the locale is looked up at each call and not
    // kept from the first. The month's name, the order of the date and the 24-hour time follow it,
    // while the joining "at" stays English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(plainSpaces(DatePhrases::abbreviated(QDateTime(QDate(2024, 3, 5), QTime(14, 5), Qt::LocalTime))),
              "5. März 2024 at 14:05");
}
