/*
 * Checks that texts built in the core are looked up in the installed translation table and get
 * their numbers filled in afterwards. The fixture installs a translator that wraps each source
 * text in a marker with its context, so the expected strings show every lookup. Translator and
 * default locale are shared by the whole process, and the fixture therefore undoes both after the
 * test.
 */
#include "DownloadFormat.h"
#include "DownloadPlan.h"
#include "OutputPathTemplate.h"
#include "Utf8Text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::u8;

namespace {

// A translation table that marks every text it knows, so a test can see which
// texts were looked up and that their numbers are still filled in afterwards.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator without loaded data reports itself as empty, and installTranslator() refuses
    // an empty one.
    bool isEmpty() const override { return false; }
    // Both arguments are filled in by one arg() call. Chained calls would treat a "%1" inside the
    // source text as their own, and the number the caller fills in later would have no place left.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        return QStringLiteral("<%1:%2>").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
};

class TranslatedTexts : public ::testing::Test {
protected:
    void SetUp() override {
        savedLocale_ = QLocale();
        // Fixes the decimal point, so that "1.5" reads the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator_));
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(&translator_);
        QLocale::setDefault(savedLocale_);
    }

private:
    MarkingTranslator translator_;
    QLocale savedLocale_;
};

}  // namespace

TEST_F(TranslatedTexts, CoreTextsGoThroughTheTranslationTable) {
    EXPECT_EQ(u8(DownloadFormat::bytes(1536)), "1.5 <DownloadFormat:KB>");
    EXPECT_EQ(u8(DownloadFormat::speed(10)), "10 <DownloadFormat:B/s>");
    // Markers nest because the units are looked up first and then put into the outer sentence.
    // Half of 2048 bytes is 1024, hence "1 KB of 2 KB", and a speed of zero is shown as a dash.
    EXPECT_EQ(u8(DownloadFormat::summary(0.5, 2048, 0.0, 3)),
              "<DownloadFormat:50%> · <DownloadFormat:1 <DownloadFormat:KB> of 2 <DownloadFormat:KB>> · – · "
              "<DownloadFormat:ETA 3s>");

    const auto parts = OutputPathTemplate(QStringLiteral("{channel}/{site}/{title}"))
                           .components(OutputPathTemplate::Values{QStringLiteral("t")});
    // The clean-up turns the marker's ":" into "-".
    EXPECT_EQ(u8(parts.folders), "<OutputPathTemplate-Unknown Channel> | <OutputPathTemplate-Unknown Site>");

    const DownloadReadiness ready = DownloadReadiness::Kind::ready;
    EXPECT_EQ(u8(ready.headline()), "<DownloadReadiness:Ready to download>");

    const DownloadPlan plan(DownloadQuality::audioOnly(), std::nullopt, AudioFormat::flac, 1.0, 2.0, true, false,
                            false);
    EXPECT_EQ(u8(plan.qualityLabel()), "<DownloadPlan:Audio (FLAC)>");
    // The clauses are read by position, so their order is checked too: trimming is second and
    // SponsorBlock third.
    EXPECT_EQ(u8(plan.clauses.at(1).text), "<DownloadPlan:Trim 0:01–0:02>");
    EXPECT_EQ(u8(plan.clauses.at(2).text), "<DownloadPlan:SponsorBlock>");
}
