/*
 * Checks two value types through tables: the readiness state that a link and four flags resolve
 * to, and the ordered list of short texts a plan gives for a set of download options. The
 * readiness tests split the choice of state from the texts and flags belonging to each state, so a
 * changed rule and a changed wording fail in different places. Each plan is flattened to "id=text"
 * strings by one helper, and whole lists are compared, so order, presence and wording are covered
 * together.
 */
#include "DownloadPlan.h"
#include "Utf8Text.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>

using namespace quorvel;
using quorvel::test::u8;
using Kind = DownloadReadiness::Kind;

// Most rows also switch on conditions of later rules, which proves precedence and not just the
// outcome. A link of nothing but whitespace, U+2028 included, is needsLink even with all four
// flags set, and fetching beats both the error and the sign-in flag.
TEST(DownloadReadiness, FirstRuleThatHoldsWins) {
    const QString link = QStringLiteral("https://example.com/v/1");
    const struct {
        QString link;
        bool valid, fetching, error, signIn;
        Kind expected;
    } cases[] = {
        {"", false, false, false, false, Kind::needsLink},
        {" \n\t\u2028 ", true, true, true, true, Kind::needsLink},
        {"not a link", false, true, true, true, Kind::invalidLink},
        {link, true, true, true, true, Kind::inspecting},  // an earlier error is still flagged
        {link, true, false, true, false, Kind::unreadable},
        {link, true, false, true, true, Kind::needsSignIn},
        {link, true, false, false, true, Kind::ready},  // sign-in counts only with an error
        {link, true, false, false, false, Kind::ready},
    };
    // The rows have no name, so the inputs are streamed to show which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(DownloadReadiness::resolve(c.link, c.valid, c.fetching, c.error, c.signIn).kind, c.expected)
            << c.link.toStdString() << c.valid << c.fetching << c.error << c.signIn;
}

TEST(DownloadReadiness, TextsAndEnablementOfEachState) {
    const struct {
        Kind kind;
        bool enabled;
        // Kept apart from enabled because the two differ for unreadable: the download may be
        // started there, but Return does not start it.
        bool takesReturn;
        const char* headline;
        // An absent detail must be nullopt; an empty string would not compare equal.
        std::optional<std::string> detail;
        const char* hint;
    } cases[] = {
        {Kind::needsLink, false, false, "Paste a link to begin", std::nullopt,
         "Enter a video link to enable downloading"},
        {Kind::invalidLink, false, false, "Fix the link above to download", std::nullopt,
         "Enter a link starting with http:// or https://"},
        {Kind::inspecting, false, false, "Reading video details\u2026", std::nullopt,
         "Download becomes available once the video details are read"},
        {Kind::unreadable, true, false, "Couldn't read this link", "You can still try downloading it.",
         "The link could not be read, so this download may fail"},
        {Kind::needsSignIn, false, false, "This video needs a signed-in browser", std::nullopt,
         "Choose the browser you're signed in with in Settings \u2192 Browser Cookies & Authentication"},
        {Kind::ready, true, true, "Ready to download", std::nullopt, "Start download now (Return)"},
    };
    // Fatal on purpose: the loop uses the table index on allCases(), so the sizes must agree
    // first. The rows must also stand in the order of allCases().
    ASSERT_EQ(DownloadReadiness::allCases().size(), std::size(cases));
    QSet<DownloadReadiness> distinct;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // This form of initialisation also needs the implicit conversion from Kind.
        const DownloadReadiness state = c.kind;
        EXPECT_EQ(DownloadReadiness::allCases().at(i), c.kind);
        EXPECT_EQ(state.isEnabled(), c.enabled) << c.headline;
        EXPECT_EQ(state.takesReturn(), c.takesReturn) << c.headline;
        EXPECT_EQ(u8(state.headline()), c.headline);
        EXPECT_EQ(u8(state.detail()), c.detail) << c.headline;
        EXPECT_EQ(u8(state.hint()), c.hint);
        distinct.insert(state);
    }
    // Six entries left in the set means that no two states compare equal.
    EXPECT_EQ(distinct.size(), 6);
}

namespace {

struct PlanCase {
    const char* name;
    DownloadPlan plan;
    std::vector<std::string> clauses;  // "id=text", the first one emphasised
};

// Turns the clauses into comparable strings and checks on the way that only the "quality" clause
// is emphasised. EXPECT is used since a fatal assertion cannot stand in a function that returns a
// value.
std::vector<std::string> described(const DownloadPlan& plan) {
    std::vector<std::string> out;
    for (const auto& clause : plan.clauses) {
        out.push_back(u8(clause.id) + "=" + u8(clause.text));
        EXPECT_EQ(clause.isEmphasis, clause.id == QStringLiteral("quality")) << out.back();
    }
    return out;
}

}  // namespace

// The three closing flags are SponsorBlock, subtitles and editing, in that order. A usable trim,
// even one with only a start or an end, suppresses the subtitles clause. In "reversed trim" the
// range 105 to 30 is dropped, so subtitles show again.
TEST(DownloadPlan, ClausesInOrderWithTheirConditions) {
    const auto mp3 = AudioFormat::mp3;
    const PlanCase cases[] = {
        {"all off",
         DownloadPlan(DownloadQuality::tenEighty(), std::nullopt, mp3, std::nullopt, std::nullopt, false, false, false),
         {"quality=1080p"}},
        {"opus audio",
         DownloadPlan(DownloadQuality::audioOnly(), 1080, AudioFormat::opus, 30.0, 105.0, false, false, false),
         {"quality=Audio (OPUS)", "trim=Trim 0:30–1:45"}},
        {"trim hides subtitles",
         DownloadPlan(DownloadQuality::sevenTwenty(), std::nullopt, mp3, 30.0, 105.0, true, true, false),
         {"quality=720p", "trim=Trim 0:30–1:45", "sponsorblock=SponsorBlock"}},
        {"reversed trim",
         DownloadPlan(DownloadQuality::tenEighty(), std::nullopt, mp3, 105.0, 30.0, false, true, false),
         {"quality=1080p", "subtitles=Subtitles"}},
        {"start only",
         DownloadPlan(DownloadQuality::tenEighty(), std::nullopt, mp3, 30.0, std::nullopt, false, true, true),
         {"quality=1080p", "trim=Trim from 0:30", "editing=HEVC for editing"}},
        {"end only",
         DownloadPlan(DownloadQuality::tenEighty(), std::nullopt, mp3, std::nullopt, 60.0, false, true, false),
         {"quality=1080p", "trim=Trim to 1:00"}},
        {"everything",
         DownloadPlan(DownloadQuality::best(), 720, mp3, QStringLiteral("1:00–2:00"), true, true, true),
         {"quality=Best (720p)", "trim=Trim 1:00–2:00", "sponsorblock=SponsorBlock", "editing=HEVC for editing"}},
        {"text form without range",
         DownloadPlan(DownloadQuality::custom(480), std::nullopt, mp3, std::optional<QString>(), false, true, false),
         {"quality=" + u8(DownloadQuality::custom(480).displayLabel(std::nullopt)), "subtitles=Subtitles"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(described(c.plan), c.clauses) << c.name;
        EXPECT_EQ(u8(c.plan.qualityLabel()), u8(c.plan.clauses.first().text)) << c.name;
    }

    QStringList audio;
    for (AudioFormat format : allCases<AudioFormat>())
        audio << DownloadPlan(DownloadQuality::audioOnly(), std::nullopt, format, std::nullopt, std::nullopt, false,
                              false, false)
                     .qualityLabel();
    // One joined string fixes both the labels and the order of the audio formats.
    EXPECT_EQ(u8(audio), "Audio (MP3) | Audio (M4A) | Audio (FLAC) | Audio (WAV) | Audio (OPUS)");

    const DownloadPlan offsets(DownloadQuality::tenEighty(), std::nullopt, mp3, 30.0, 105.0, true, false, false);
    const DownloadPlan text(DownloadQuality::tenEighty(), std::nullopt, mp3, QStringLiteral("0:30–1:45"), true, false,
                            false);
    // Offsets 30.0 and 105.0 become "0:30–1:45", so a plan given that text directly must be equal.
    // The next line differs only in the SponsorBlock flag.
    EXPECT_EQ(offsets, text);
    EXPECT_NE(offsets, DownloadPlan(DownloadQuality::tenEighty(), std::nullopt, mp3, 30.0, 105.0, false, false, false));
}
