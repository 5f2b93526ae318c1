// What a queue row explains under its status line: the failure with its advice
// and the caveats of a finished download, in their order.

#include "QueueCaveats.h"

#include "DownloadErrorPresenter.h"
#include "TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::QueueCaveats;

namespace {

// A finished download with the wanted quality and the height that was really delivered; nullopt
// stands for a height that was not measured. Tests change single fields from here.
DownloadItem completedAt(DownloadQuality quality, std::optional<qint64> delivered) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/a");
    item.status = DownloadStatus::completed();
    item.options.quality = quality;
    item.deliveredHeight = delivered;
    return item;
}

// Comparing the titles as a list checks which explanations appear and in what order, in one
// expectation.
QStringList titles(const QList<Explanation>& explanations) {
    QStringList texts;
    for (const Explanation& e : explanations) texts << e.title;
    return texts;
}

// The expected texts are English and include language names such as "German", so the default
// locale is fixed for each test. It is a member so that it lasts for the whole test body.
class QueueCaveatsInEnglish : public ::testing::Test {
    test::DefaultLocale english_{QLocale(QLocale::English, QLocale::UnitedStates)};
};

}  // namespace

TEST_F(QueueCaveatsInEnglish, FailuresShowTheSummaryTheAdviceAndTheWholeTextAsHelp) {
    const QString raw = QStringLiteral(
        "ERROR: [youtube] abc: Sign in to confirm your age. This video may be "
        "inappropriate for some users.");
    // A failed trim is explained in the same way as a failed download.
    for (const DownloadStatus& kind : {DownloadStatus::failed(raw), DownloadStatus::trimFailed(raw)}) {
        DownloadItem item = completedAt(DownloadQuality::tenEighty(), std::nullopt);
        item.status = kind;
        item.options.browserCookies = BrowserCookieSource::firefox;
        const QList<Explanation> shown = detail(item);
        ASSERT_EQ(shown.size(), 1);
        // The presenter is asked with the same text and browser as the row, so this test checks
        // which part goes into which field, not the presenter's wording.
        const DownloadErrorPresenter::Presentation expected =
            DownloadErrorPresenter::present(raw, BrowserCookieSource::firefox);
        // Both optionals are dereferenced below, so the test has to stop here if either is empty.
        ASSERT_TRUE(expected.advice && expected.detail);
        EXPECT_EQ(shown[0].title, expected.summary);
        EXPECT_EQ(shown[0].titleColor, ThemeColor::dangerText);
        EXPECT_EQ(shown[0].explanation, *expected.advice);
        EXPECT_EQ(shown[0].help, *expected.detail);
    }
    // Nothing to say beyond the summary: the summary is the help too.
    const Explanation bare = failureDetail(QString(), std::nullopt);
    EXPECT_EQ(bare.title, "The download failed for an unknown reason.");
    EXPECT_EQ(bare.explanation, "");
    EXPECT_EQ(bare.help, bare.title);
}

TEST_F(QueueCaveatsInEnglish, CompletedCaveatsInTheirOrder) {
    struct Case {
        const char* name;
        DownloadItem item;
        QStringList titles;
    };
    // Meets all four conditions at once: skipped sponsor removal, 720 delivered for a wanted 1080,
    // a kept original file and missing subtitles. It is the case that fixes their order.
    DownloadItem everything = completedAt(DownloadQuality::tenEighty(), 720);
    everything.sponsorBlockSkipped = true;
    everything.editorConversion = EditorConversionOutcome::keptOriginal(QStringLiteral("vp9"), "too slow");
    everything.subtitlesMissing = true;
    // Best names no height to fall short of, so even 480 gives no caveat, and a conversion that
    // succeeded needs no explanation.
    DownloadItem converted = completedAt(DownloadQuality::best(), 480);
    converted.editorConversion = EditorConversionOutcome::converted();
    // Without a codec the title has to read well with no name in it. The height matches the wanted
    // one, so this caveat stands alone.
    DownloadItem noCodec = completedAt(DownloadQuality::sevenTwenty(), 720);
    noCodec.editorConversion = EditorConversionOutcome::keptOriginal(std::nullopt, "unreadable");
    // The same four conditions on an unfinished download must give nothing: the status decides
    // first.
    DownloadItem running = everything;
    running.status = DownloadStatus::downloading(0.5);

    // The height caveat compares the wanted height with the delivered one. For 4K, 2160 is enough
    // while 1440 is not, and the title names the wanted quality as "4K" but a custom tier as
    // "1440p".
    const Case cases[] = {
        {"4K delivered at 2160", completedAt(DownloadQuality::fourK(), 2160), {}},
        {"4K delivered at 1440", completedAt(DownloadQuality::fourK(), 1440), {"Delivered 1440p, not 4K."}},
        {"custom 1440 delivered at 1080",
         completedAt(DownloadQuality::custom(1440), 1080),
         {"Delivered 1080p, not 1440p."}},
        {"audio never", completedAt(DownloadQuality::audioOnly(), 144), {}},
        {"best never, converted", converted, {}},
        {"no measured height", completedAt(DownloadQuality::fourK(), std::nullopt), {}},
        {"kept without a codec", noCodec, {"Kept the original file."}},
        {"all four",
         everything,
         {"Sponsor segments were kept.", "Delivered 720p, not 1080p.", "Kept the original VP9 file.",
          "No subtitles were saved."}},
        {"not finished", running, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three functions must agree on each item: the list of caveats, the flag that shows the
        // block, and the combined detail, which for these items without a failure is just the
        // caveats.
        EXPECT_EQ(titles(completedCaveats(c.item)), c.titles);
        EXPECT_EQ(hasCaveats(c.item), !c.titles.isEmpty()) << "the block is shown exactly when it has a caveat";
        EXPECT_EQ(titles(detail(c.item)), c.titles);
    }

    // The indexes follow the order fixed above: sponsor segments, height, kept file, subtitles.
    const QList<Explanation> all = completedCaveats(everything);
    EXPECT_EQ(all[0].explanation, "SponsorBlock needs a helper that is not installed, so the full video was kept.");
    EXPECT_EQ(all[1].explanation, "A higher resolution wasn't returned for this video.");
    EXPECT_EQ(all[2].help, "too slow") << "the reason, on hover";
    EXPECT_EQ(all[3].symbol, "captions.bubble");
    for (const Explanation& e : all) EXPECT_EQ(e.titleColor, ThemeColor::warningText);
}

TEST_F(QueueCaveatsInEnglish, TheMissingSubtitlesExplanationNamesTheLanguages) {
    struct Case {
        const char* name;
        QString wanted;
        std::optional<QString> spoken;
        QString explanation;
    };
    // The wanted language is trimmed first, so " de\n" is read as "de" and named German, and three
    // spaces count as empty and fall back to English. The last case also has a spoken language:
    // wanting "en" for a video in "ja" blames the refused translation and suggests the code "ja".
    const Case cases[] = {
        {"spaces only mean English", "   ", std::nullopt,
         "This video has no English subtitles, or the site didn't provide them."},
        {"a known language", " de\n", std::nullopt,
         "This video has no German subtitles, or the site didn't provide them."},
        {"an unknown code stays a code", "xx", std::nullopt,
         "This video has no xx subtitles, or the site didn't provide them."},
        {"only a translation", "en", QStringLiteral("ja"),
         "This video is in Japanese, and YouTube refused its automatic English translation. Set the subtitle "
         "language to \u201cja\u201d to get the original captions."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subtitlesMissingDetail(c.wanted, c.spoken).explanation.toStdString(), c.explanation.toStdString())
            << c.name;
}
