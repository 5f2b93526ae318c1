/*
 * Turns a download item into the explanations shown under its row. detail() chooses by status: a
 * failure goes through DownloadErrorPresenter, while a completed item collects one entry per
 * caveat from the builder functions below. Nothing is stored between calls, so the result follows
 * from the item and the current translation.
 */
#include "QueueCaveats.h"

#include "DownloadErrorPresenter.h"
#include "EditorCompatibility.h"
#include "TranslationContext.h"

#include <QLocale>

namespace quorvel::QueueCaveats {

namespace {

using Kind = DownloadStatus::Kind;

// Stands in for QObject::tr, which free functions do not have, and keeps these texts under one
// context.
constexpr TranslationContext tr{"QueueCaveats"};

// The language's name as the screens word it ("German"), or the code itself
// when no language goes by it.
QString languageName(const QString& code) {
    // QLocale falls back to the C locale for a name it does not know, so C here means the code was
    // not recognised. "de" becomes "German"; languageToString() gives English names whatever the
    // user's locale.
    const QLocale::Language language = QLocale(code).language();
    if (language == QLocale::C || language == QLocale::AnyLanguage) return code;
    return QLocale::languageToString(language);
}

// True also guarantees that editorConversion holds a value, which completedCaveats() relies on
// when it dereferences it.
bool keptOriginal(const DownloadItem& item) {
    return item.editorConversion && item.editorConversion->kind == EditorConversionOutcome::Kind::keptOriginal;
}

}  // namespace

QString Explanation::spoken() const {
    return explanation.isEmpty() ? title : title + u' ' + explanation;
}

QList<Explanation> detail(const DownloadItem& item) {
    switch (item.status.kind) {
        case Kind::failed:
        case Kind::trimFailed:
            return {failureDetail(item.status.message, item.options.browserCookies)};
        case Kind::completed:
            return completedCaveats(item);
        default:
            return {};
    }
}

// The advice becomes the second line, left empty when there is none. Without a detail text the
// help repeats the summary.
Explanation failureDetail(const QString& message, std::optional<BrowserCookieSource> browserCookies) {
    const DownloadErrorPresenter::Presentation presented = DownloadErrorPresenter::present(message, browserCookies);
    Explanation shown;
    shown.title = presented.summary;
    shown.titleColor = ThemeColor::dangerText;
    shown.explanation = presented.advice.value_or(QString());
    shown.help = presented.detail.value_or(presented.summary);
    return shown;
}

QList<Explanation> completedCaveats(const DownloadItem& item) {
    QList<Explanation> caveats;
    if (item.status.kind != Kind::completed) return caveats;
    if (item.sponsorBlockSkipped) caveats << sponsorSkippedDetail();
    // The dereference relies on deliveredBelowRequest() being true only when a delivered height is
    // known.
    if (item.deliveredBelowRequest())
        caveats << deliveredBelowRequestDetail(*item.deliveredHeight, item.options.quality);
    if (keptOriginal(item)) caveats << keptOriginalDetail(item.editorConversion->codec, item.editorConversion->reason);
    if (item.subtitlesMissing)
        caveats << subtitlesMissingDetail(item.options.subtitleLanguage, item.subtitlesSpokenLanguage);
    return caveats;
}

// Tests the same four conditions as completedCaveats() without building any text. A new caveat has
// to be added in both, or this answer and the list disagree.
bool hasCaveats(const DownloadItem& item) {
    return item.status.kind == Kind::completed &&
           (item.sponsorBlockSkipped || item.deliveredBelowRequest() || keptOriginal(item) || item.subtitlesMissing);
}

Explanation sponsorSkippedDetail() {
    return {tr("Sponsor segments were kept."),
            ThemeColor::warningText,
            {},
            tr("SponsorBlock needs a helper that is not installed, so the full video was kept."),
            {}};
}

Explanation deliveredBelowRequestDetail(qint64 deliveredHeight, const DownloadQuality& quality) {
    // The height is inserted without a group separator, so 2160 reads "2160p".
    return {tr("Delivered %1p, not %2.").arg(deliveredHeight).arg(quality.shortName()),
            ThemeColor::warningText,
            {},
            tr("A higher resolution wasn't returned for this video."),
            {}};
}

// The codec only refines the title and may be absent; the reason appears solely as the hover help.
Explanation keptOriginalDetail(const std::optional<QString>& codec, const QString& reason) {
    const QString title = codec ? tr("Kept the original %1 file.").arg(EditorCompatibility::displayName(*codec))
                                : tr("Kept the original file.");
    return {title,
            ThemeColor::warningText,
            {},
            tr("Converting it for editing didn't work, so it may not open in video editors."),
            reason};
}

Explanation subtitlesMissingDetail(const QString& subtitleLanguage, const std::optional<QString>& spokenLanguage) {
    // A blank or all-space setting counts as English, so the sentence always has a language to
    // name.
    QString wanted = subtitleLanguage.trimmed();
    if (wanted.isEmpty()) wanted = QStringLiteral("en");
    const QString wantedName = languageName(wanted);
    QString explanation;
    if (spokenLanguage) {
        // With a spoken language of "de" and a blank setting, this says the video is in German,
        // that the English translation was refused, and to set "de". The last argument stays a raw
        // code because that is what the setting takes. Passing all three to one arg() call keeps a
        // percent sign in an earlier value from being read as a placeholder.
        explanation = tr("This video is in %1, and YouTube refused its automatic %2 translation. Set the subtitle "
                         "language to \u201c%3\u201d to get the original captions.")
                          .arg(languageName(*spokenLanguage), wantedName, *spokenLanguage);
    } else {
        explanation = tr("This video has no %1 subtitles, or the site didn't provide them.").arg(wantedName);
    }
    return {
        tr("No subtitles were saved."), ThemeColor::warningText, QStringLiteral("captions.bubble"), explanation, {}};
}

}  // namespace quorvel::QueueCaveats
