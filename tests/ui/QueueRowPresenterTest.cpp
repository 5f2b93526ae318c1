// What a queue row shows of its download: the status line of every status with
// the edge cases of its percentages, the quality label, the badges and the
// link line.

#include "LibraryEntry.h"
#include "QueueRowPresenter.h"

#include "DownloadFormat.h"
#include "TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace quorvel::QueueRowPresenter;

namespace {

using C = ThemeColor;
using S = TextStyle;

// Sets only what every case needs. Sizes, earlier progress and the fallback flag are left alone,
// so a case that depends on one of them has to set it through the helpers below.
DownloadItem itemWith(DownloadStatus status) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/watch?v=1");
    item.title = QStringLiteral("A talk");
    item.status = std::move(status);
    return item;
}

// GoogleTest builds a new fixture object for each test, so the locale member is in place before
// the test body runs and lives until it ends. Expected texts such as "1.5 MB" are written for this
// locale, so tests that compare sizes or percentages belong on this fixture.
class QueueStatusLines : public ::testing::Test {
    // Sizes and percentages as an English-speaking user reads them.
    test::DefaultLocale english_{QLocale(QLocale::English, QLocale::UnitedStates)};
};

struct Expected {
    Layout layout;
    Indicator indicator;
    // Zero unless the indicator is a determinate bar. A spinner or an indeterminate bar carries no
    // value even when the status has a fraction, as with pausing at 0.996.
    double bar;
    // Compared only when there is an indicator. Cases with Indicator::none fill in secondary
    // merely to complete the initializer.
    C indicatorColor;
    QString symbol;
    // In display order, each with its text, color, style and own help.
    QList<StatusPart> parts;
    // Help for the line as a whole, separate from the help a single part may have, as the
    // alternate source part does.
    QString help;
};

struct Case {
    const char* name;
    DownloadItem item;
    Expected expected;
};

// Takes and returns the item by value so that calls can be nested inside the table's initializers.
DownloadItem withLastProgress(DownloadItem item, std::optional<double> last) {
    item.lastProgress = last;
    return item;
}

// Sets the total on the item, not the one a downloading status may carry itself. The cases use
// this to show which of the two is taken.
DownloadItem withTotal(DownloadItem item, std::optional<qint64> total) {
    item.totalBytes = total;
    return item;
}

// Both arguments add parts after "Done" in the full line: the total a size, the flag the note
// about the alternate source. With neither, "Done" stands alone.
DownloadItem completed(std::optional<qint64> total, bool fallback) {
    DownloadItem item = withTotal(itemWith(DownloadStatus::completed()), total);
    item.usedFallback = fallback;
    return item;
}

}  // namespace

TEST_F(QueueStatusLines, EveryStatusWithItsEdgeCases) {
    // A fraction that is not a number must come out as an empty bar and "0%", not reach the view
    // as it is.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString trimHelp = QStringLiteral("The full video was downloaded and kept. The trim did not apply.");
    const QString convertHelp = QStringLiteral("Converting to HEVC, a format video editors open");
    // Percentages are not all made alike. Downloading rounds, so 0.996 reads "100%", while pausing
    // and paused cut, so the same value reads "99%" and an unfinished item does not claim to be
    // complete. Cutting must still allow for binary fractions: 0.57 times 100 is slightly below 57
    // as a double, and a bare cast would give 56. Values past the end are held at 100%, as 1.7
    // shows.
    const Case cases[] = {
        {"queued",
         itemWith(DownloadStatus::queued()),
         {Layout::label, Indicator::none, 0, C::secondary, "clock", {{"Queued", C::secondary, S::caption, {}}}, {}}},
        {"queued at 0",
         withLastProgress(itemWith(DownloadStatus::queued()), 0.0),
         {Layout::label, Indicator::none, 0, C::secondary, "clock", {{"Queued", C::secondary, S::caption, {}}}, {}}},
        {"queued to resume at a half",
         withLastProgress(itemWith(DownloadStatus::queued()), 0.5),
         {Layout::column,
          Indicator::bar,
          0.5,
          C::secondary,
          "clock",
          {{"Queued to resume", C::secondary, S::caption2, {}}, {"(50%)", C::secondary, S::caption2, {}}},
          {}}},
        {"fetching",
         itemWith(DownloadStatus::fetchingMetadata()),
         {Layout::line,
          Indicator::spinner,
          0,
          C::download,
          {},
          {{"Reading metadata\u2026", C::downloadText, S::caption, {}}},
          {}}},
        {"downloading, its own total",
         withTotal(itemWith(DownloadStatus::downloading(0.5, 10485760, 1048576, 5)), 1),
         {Layout::column,
          Indicator::bar,
          0.5,
          C::download,
          {},
          {{"50% \u00b7 5 MB of 10 MB \u00b7 1 MB/s \u00b7 ETA 5s", C::secondary, S::caption2, {}}},
          {}}},
        {"downloading, the item's total",
         withTotal(itemWith(DownloadStatus::downloading(0.25)), 4096),
         {Layout::column,
          Indicator::bar,
          0.25,
          C::download,
          {},
          {{"25% \u00b7 1 KB of 4 KB", C::secondary, S::caption2, {}}},
          {}}},
        {"downloading, no total",
         itemWith(DownloadStatus::downloading(0.996)),
         {Layout::column, Indicator::bar, 0.996, C::download, {}, {{"100%", C::secondary, S::caption2, {}}}, {}}},
        {"downloading, not a number",
         itemWith(DownloadStatus::downloading(nan)),
         {Layout::column, Indicator::bar, 0, C::download, {}, {{"0%", C::secondary, S::caption2, {}}}, {}}},
        {"fallback with progress",
         itemWith(DownloadStatus::retryingFallback("Trying another way", 0.3, 100, 5.0, 9)),
         {Layout::column,
          Indicator::bar,
          0.3,
          C::warning,
          {},
          {{"Trying another way", C::warningText, S::caption2, {}}},
          {}}},
        {"fallback without progress",
         itemWith(DownloadStatus::retryingFallback("Trying another way")),
         {Layout::column,
          Indicator::indeterminateBar,
          0,
          C::warning,
          {},
          {{"Trying another way", C::warningText, S::caption2, {}}},
          {}}},
        {"pausing at 0.996",
         itemWith(DownloadStatus::pausing(0.996)),
         {Layout::line,
          Indicator::spinner,
          0,
          C::warning,
          {},
          {{"Pausing\u2026 (99%)", C::warningText, S::caption, {}}},
          {}}},
        {"paused at 0.996",
         itemWith(DownloadStatus::paused(0.996)),
         {Layout::label,
          Indicator::none,
          0,
          C::secondary,
          "pause.circle",
          {{"Paused at 99%", C::secondary, S::caption, {}}},
          {}}},
        {"paused at the engine's 57.0%",
         itemWith(DownloadStatus::paused(0.57)),
         {Layout::label,
          Indicator::none,
          0,
          C::secondary,
          "pause.circle",
          {{"Paused at 57%", C::secondary, S::caption, {}}},
          {}}},
        {"paused beyond the end",
         itemWith(DownloadStatus::paused(1.7)),
         {Layout::label,
          Indicator::none,
          0,
          C::secondary,
          "pause.circle",
          {{"Paused at 100%", C::secondary, S::caption, {}}},
          {}}},
        {"trimming",
         itemWith(DownloadStatus::trimming()),
         {Layout::line,
          Indicator::spinner,
          0,
          C::download,
          {},
          {{"Trimming\u2026", C::downloadText, S::caption, {}}},
          {}}},
        {"merging",
         itemWith(DownloadStatus::merging()),
         {Layout::line,
          Indicator::spinner,
          0,
          C::download,
          {},
          {{"Merging formats\u2026", C::downloadText, S::caption, {}}},
          {}}},
        {"converting",
         itemWith(DownloadStatus::converting()),
         {Layout::line,
          Indicator::spinner,
          0,
          C::download,
          {},
          {{"Converting for editing\u2026", C::downloadText, S::caption, {}}},
          convertHelp}},
        {"converting at 0.42",
         itemWith(DownloadStatus::converting(0.42)),
         {Layout::line,
          Indicator::spinner,
          0,
          C::download,
          {},
          {{"Converting for editing\u2026 42%", C::downloadText, S::caption, {}}},
          convertHelp}},
        {"completed",
         completed(std::nullopt, false),
         {Layout::line,
          Indicator::none,
          0,
          C::secondary,
          "checkmark.circle.fill",
          {{"Done", C::successText, S::caption, {}}},
          {}}},
        {"completed by the fallback with a size",
         completed(1572864, true),
         {Layout::line,
          Indicator::none,
          0,
          C::secondary,
          "checkmark.circle.fill",
          {{"Done", C::successText, S::caption, {}},
           {"\u00b7 1.5 MB", C::secondary, S::caption2, {}},
           {"\u00b7 alternate source", C::supportText, S::caption2,
            "Downloaded successfully via secondary extraction stream"}},
          {}}},
        {"failed",
         itemWith(DownloadStatus::failed("HTTP Error 500")),
         {Layout::label,
          Indicator::none,
          0,
          C::secondary,
          "xmark.circle.fill",
          {{"Failed", C::dangerText, S::caption, {}}},
          {}}},
        {"trim failed",
         itemWith(DownloadStatus::trimFailed("ffmpeg said no")),
         {Layout::label,
          Indicator::none,
          0,
          C::secondary,
          "scissors",
          {{"Trim failed", C::warningText, S::caption, {}}},
          trimHelp}},
    };
    // The amount received is derived from fraction and total: half of 10485760 bytes is 5 MB, a
    // quarter of 4096 is 1 KB. The status's own total comes first, otherwise the item's total of 1
    // would spoil the first of these. With no total, the sizes are left out and the percentage
    // stands alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failure reasons do not reach this line: "HTTP Error 500" becomes plain "Failed", and a
        // failed trim explains itself through the help. A fallback shows its message but none of
        // its figures; its fraction only decides between a filled and an indeterminate bar.
        const StatusLine line = statusLine(c.item);
        EXPECT_EQ(line.layout, c.expected.layout);
        EXPECT_EQ(line.indicator, c.expected.indicator);
        // Tolerates the last bits of floating-point arithmetic, yet a NaN would still fail, since
        // it compares equal to nothing.
        EXPECT_DOUBLE_EQ(line.barValue, c.expected.bar);
        // With no indicator there is nothing to color, so the presenter may leave any value there.
        if (line.indicator != Indicator::none) {
            EXPECT_EQ(line.indicatorColor, c.expected.indicatorColor);
        }
        EXPECT_EQ(line.symbol, c.expected.symbol);
        // Guards the indexing below. A missing or extra part, such as a size shown without a
        // total, ends the test here.
        ASSERT_EQ(line.parts.size(), c.expected.parts.size());
        for (qsizetype i = 0; i < line.parts.size(); ++i) {
            EXPECT_EQ(line.parts[i].text.toStdString(), c.expected.parts[i].text.toStdString()) << i;
            EXPECT_EQ(line.parts[i].color, c.expected.parts[i].color) << i;
            EXPECT_EQ(line.parts[i].style, c.expected.parts[i].style) << i;
            EXPECT_EQ(line.parts[i].help, c.expected.parts[i].help) << i;
        }
        EXPECT_EQ(line.help, c.expected.help);
    }
}

// The compact line is one text with one color, so figures and wording are merged where the full
// line uses parts. Its percentages follow a different rule for downloading: they are cut, not
// rounded, and 0.999 reads "99%".
TEST_F(QueueStatusLines, TheTraysCompactLineOfEveryStatus) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Taken from the same formatter instead of being spelled out, so these rows check how the line
    // is put together and not how a speed is written.
    const QString speed = DownloadFormat::speed(1572864);
    // A raw engine message, to show that the compact line replaces it with a readable sentence,
    // where the full line would only say "Failed".
    DownloadItem failed = itemWith(DownloadStatus::failed(
        QStringLiteral("ERROR: [youtube] x1: Join this channel to get access to members-only content")));
    struct Row {
        const char* name;
        DownloadItem item;
        QString text;
        C color;
        // True for downloading and for a fallback that has a fraction. Pausing, paused and
        // converting put their percentage in the text alone.
        bool bar;
        // The default lets most rows leave the color out. It counts only when a bar is expected,
        // so the warning color given for the fallback without progress is not compared.
        C barColor = C::download;
    };
    // A missing speed and an unusable one differ: without any, the text ends after the percentage,
    // while 0 or NaN leaves a dash in the speed's place. A queued item counts as started only
    // above 0, so 0.35 gives "Queued (35%)" and 0.0 plain "Queued". For a completed item, neither
    // its size nor the fallback is mentioned.
    const Row rows[] = {
        {"downloading without a speed", itemWith(DownloadStatus::downloading(0.42)), "42%", C::downloadText, true},
        {"speed 0", itemWith(DownloadStatus::downloading(0.42, {}, 0.0)), "42% · –", C::downloadText, true},
        {"speed not a number", itemWith(DownloadStatus::downloading(0.42, {}, nan)), "42% · –", C::downloadText, true},
        {"a speed", itemWith(DownloadStatus::downloading(0.42, {}, 1572864)), "42% · " + speed, C::downloadText, true},
        {"cut toward zero", itemWith(DownloadStatus::downloading(0.999)), "99%", C::downloadText, true},
        // The engine's whole percentages read as themselves, as in the queue's summary.
        {"the engine's 57.0%", itemWith(DownloadStatus::downloading(0.57)), "57%", C::downloadText, true},
        {"paused at the engine's 29.0%", itemWith(DownloadStatus::paused(0.29)), "Paused 29%", C::secondary, false},
        {"converting at 58.0%", itemWith(DownloadStatus::converting(0.58)), "Converting 58%", C::downloadText, false},
        {"fallback with progress", itemWith(DownloadStatus::retryingFallback("Trying again", 0.3)), "Trying again",
         C::warningText, true, C::warning},
        {"fallback without", itemWith(DownloadStatus::retryingFallback("Trying again")), "Trying again", C::warningText,
         false, C::warning},
        {"pausing", itemWith(DownloadStatus::pausing(0.5)), "Pausing 50%", C::warningText, false},
        {"paused", itemWith(DownloadStatus::paused(0.351)), "Paused 35%", C::secondary, false},
        {"converting", itemWith(DownloadStatus::converting()), "Converting…", C::downloadText, false},
        {"converting at half", itemWith(DownloadStatus::converting(0.5)), "Converting 50%", C::downloadText, false},
        {"failed", failed, "This video is for channel members only.", C::dangerText, false},
        {"trim failed", itemWith(DownloadStatus::trimFailed("cut")), "Trim failed", C::warningText, false},
        {"queued again", withLastProgress(itemWith(DownloadStatus::queued()), 0.35), "Queued (35%)", C::secondary,
         false},
        {"queued at 0", withLastProgress(itemWith(DownloadStatus::queued()), 0.0), "Queued", C::secondary, false},
        {"queued", itemWith(DownloadStatus::queued()), "Queued", C::secondary, false},
        {"metadata", itemWith(DownloadStatus::fetchingMetadata()), "Metadata…", C::downloadText, false},
        {"trimming", itemWith(DownloadStatus::trimming()), "Trimming…", C::downloadText, false},
        {"merging", itemWith(DownloadStatus::merging()), "Merging…", C::downloadText, false},
        {"completed", completed(1024, true), "Done", C::successText, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CompactStatus compact = compactStatus(row.item);
        EXPECT_EQ(compact.text.toStdString(), row.text.toStdString());
        EXPECT_EQ(compact.color, row.color);
        EXPECT_EQ(compact.showsBar, row.bar);
        // Without a bar its color has no effect on what is drawn, so it is left unchecked.
        if (row.bar) {
            EXPECT_EQ(compact.barColor, row.barColor);
        }
    }
}

// A download is drawn as one kind wherever it shows: the queue row's
// placeholder and the library's entry agree, before and after delivery. An
// audio file fetched at a video quality drew a film in the queue and a
// waveform in the library.
TEST(QueueRowTitleLine, TheQueueDrawsTheKindTheLibraryRecords) {
    // Each case pairs the quality asked for with the file delivered, if there is one. Either can
    // make the item audio: the audio-only quality before any file exists, or an audio file that
    // arrived for a video quality. The upper-case "M4A" shows that the letter case of the
    // extension must not matter.
    struct Case {
        const char* name;
        DownloadQuality quality;
        std::optional<QString> file;
        bool audio;
    } const cases[] = {
        {"audio asked for, not delivered yet", DownloadQuality::audioOnly(), std::nullopt, true},
        {"audio asked for, delivered", DownloadQuality::audioOnly(), QStringLiteral("/media/Song.opus"), true},
        {"an audio file at a video quality", DownloadQuality::tenEighty(), QStringLiteral("/media/Chime.M4A"), true},
        {"a video", DownloadQuality::tenEighty(), QStringLiteral("/media/Clip.mp4"), false},
        {"a video not delivered yet", DownloadQuality::best(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        DownloadItem item;
        item.url = QStringLiteral("https://video.example/a");
        item.options.quality = c.quality;
        item.filePath = c.file;
        // Checked while the status is still the default, so the answer has to come from the
        // quality and the path and not from completion.
        EXPECT_EQ(isAudio(item), c.audio) << c.name;
        // An undelivered item has no file to record, so there is no library entry to compare with.
        if (!c.file) continue;
        item.status = DownloadStatus::completed();
        const std::optional<LibraryEntry> entry = LibraryEntry::fromCompleted(item, 1024, Timestamp::now());
        // The entry is optional and is dereferenced on the next line, so the test has to stop here
        // if none was made.
        ASSERT_TRUE(entry) << c.name;
        // Compares the two sides with each other and not with the table, and asks isAudio again
        // now that the item is completed.
        EXPECT_EQ(entry->kind == LibraryMediaKind::audio, isAudio(item)) << c.name;
    }
}

TEST(QueueRowTitleLine, QualityLabelBadgesAndLinkLine) {
    struct QualityCase {
        const char* name;
        DownloadQuality quality;
        std::optional<AudioFormat> audio;
        // The measured height, absent until one is known. It outranks the requested quality for
        // video and is ignored for audio, as the audio case with 720 shows.
        std::optional<qint64> delivered;
        QString label;
        QString trayLabel;  // the tray reads the same measured height
    };
    // For video both labels agree: 1080p measured at 720 reads "720p", and Best measured at 1440
    // reads "1440p". Without a measurement the requested quality names itself. For audio they
    // part: the row shows the format in capitals, or "AUDIO" without one, while the tray says
    // "Audio" either way.
    const QualityCase qualities[] = {
        {"opus audio", DownloadQuality::audioOnly(), AudioFormat::opus, std::nullopt, "OPUS", "Audio"},
        {"audio without a format", DownloadQuality::audioOnly(), std::nullopt, 720, "AUDIO", "Audio"},
        {"1080p measured at 720", DownloadQuality::tenEighty(), std::nullopt, 720, "720p", "720p"},
        {"1080p not measured yet", DownloadQuality::tenEighty(), std::nullopt, std::nullopt, "1080p", "1080p"},
        {"4K", DownloadQuality::fourK(), std::nullopt, std::nullopt, "4K", "4K"},
        {"best measured at 1440", DownloadQuality::best(), std::nullopt, 1440, "1440p", "1440p"},
        {"best", DownloadQuality::best(), std::nullopt, std::nullopt, "Best", "Best"},
        {"custom", DownloadQuality::custom(1440), std::nullopt, std::nullopt, "1440p", "1440p"},
    };
    for (const QualityCase& c : qualities) {
        // A new item for each case, so that no height or format carries over from the one before.
        DownloadItem item;
        item.options.quality = c.quality;
        item.options.audioFormat = c.audio;
        item.deliveredHeight = c.delivered;
        EXPECT_EQ(qualityLabel(item), c.label) << c.name;
        EXPECT_EQ(shortQualityLabel(item), c.trayLabel) << c.name;
        // No path is set on these items, which leaves the quality as the only thing that can make
        // them audio.
        EXPECT_EQ(isAudio(item), c.quality == DownloadQuality::audioOnly()) << c.name;
    }

    // This one item is changed step by step to the end of the test, and each check depends on the
    // changes before it, so the steps cannot be reordered freely.
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/a");
    item.options.subtitleLanguage = QStringLiteral(" de ");
    // A language by itself is no request for subtitles and must not bring up the badge.
    EXPECT_EQ(badges(item, false), Badges{});
    item.options.enableSponsorBlock = true;
    item.options.downloadSubtitles = true;
    item.editorConversion = EditorConversionOutcome::converted();
    // The spaces around the language code are kept in the text: the badge shows the setting as it
    // was entered.
    EXPECT_EQ(badges(item, false), (Badges{true, true, "Subtitles enabled ( de )", true}));
    // The finished job could not remove the segments; the conversion kept the original.
    item.sponsorBlockSkipped = true;
    // A conversion that kept the original counts as none, so its badge goes. The segment badge
    // goes as well although the option is still on, because badges report what was done and not
    // what was asked for.
    item.editorConversion = EditorConversionOutcome::keptOriginal("vp9", "failed");
    item.options.downloadSubtitles = false;
    EXPECT_EQ(badges(item, false), Badges{});
    // A subtitle file beside the download shows the badge though none was asked for.
    EXPECT_EQ(badges(item, true), (Badges{false, true, "Subtitles enabled ( de )", false}));

    // The link line exists to add the address under a title, so it stays empty whenever it would
    // only repeat what the title already shows.
    EXPECT_EQ(linkLine(item), std::nullopt) << "no title: the link is the title";
    item.title = item.url;
    EXPECT_EQ(linkLine(item), std::nullopt) << "the title is the link";
    item.title = QStringLiteral("A talk");
    EXPECT_EQ(linkLine(item), item.url);

    // A link the engine listed with data of its own appended shows without it.
    const QString page = QStringLiteral("http://127.0.0.1:8080/page7.html");
    // The addition begins at the "#", and cutting it there leaves exactly the page address.
    item.url = page + QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22page7%22%7D");
    EXPECT_EQ(linkLine(item), page);
    // The comparison has to use the shortened link. Against the full one this title would look
    // different, and the row would show the same address twice.
    item.title = page;
    EXPECT_EQ(linkLine(item), std::nullopt) << "the title is the link as shown";
    item.title.reset();
    // The title that stands in for a missing one is shortened in the same way, so the appended
    // data does not surface there either.
    EXPECT_EQ(item.displayTitle(), page);
}
