/*
 * Decides what the download form can do with the current link, and puts into short clauses what a
 * download will do. resolve() reduces the form's flags to one kind, and the button, the Return key
 * and the texts depend on that kind alone. Both DownloadPlan constructors turn their trim input
 * into a single optional text and hand it to build(), which appends the clauses in display order.
 */
#include "DownloadPlan.h"

#include "DownloadFormat.h"
#include "TranslationContext.h"

namespace quorvel {

namespace {

// QT_TRANSLATE_NOOP only marks a text for extraction, and the lookup goes through this object. The
// context here must therefore equal the macro's first argument, or the translation is not found.
constexpr TranslationContext readinessText{"DownloadReadiness"};

constexpr TranslationContext planText{"DownloadPlan"};

}  // namespace

// The list is built on the first call and shared afterwards. It is kept by hand, so a new kind has
// to be added here too.
const QList<DownloadReadiness::Kind>& DownloadReadiness::allCases() {
    static const QList<Kind> cases = {Kind::needsLink,  Kind::invalidLink, Kind::inspecting,
                                      Kind::unreadable, Kind::needsSignIn, Kind::ready};
    return cases;
}

DownloadReadiness DownloadReadiness::resolve(const QString& link, bool isLinkValid, bool isFetchingPreview,
                                             bool hasPreviewError, bool needsSignIn) {
    // A link of spaces alone counts as empty, so it asks for a link and does not complain about an
    // invalid one.
    if (link.trimmed().isEmpty()) return Kind::needsLink;
    if (!isLinkValid) return Kind::invalidLink;
    // Tested before the preview error, so an error still set from an earlier read does not show
    // while a new one runs.
    if (isFetchingPreview) return Kind::inspecting;
    // needsSignIn matters only together with a preview error; without one the result is ready.
    if (hasPreviewError) return needsSignIn ? Kind::needsSignIn : Kind::unreadable;
    return Kind::ready;
}

// unreadable stays enabled because a failed preview does not prove that the download will fail.
// needsSignIn is a failed preview as well, but keeps the button off.
bool DownloadReadiness::isEnabled() const {
    return kind == Kind::unreadable || kind == Kind::ready;
}

// Narrower than isEnabled(): a link that could not be read has to be started with the button
// itself.
bool DownloadReadiness::takesReturn() const {
    return kind == Kind::ready;
}

QString DownloadReadiness::headline() const {
    switch (kind) {
        case Kind::needsLink:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Paste a link to begin"));
        case Kind::invalidLink:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Fix the link above to download"));
        case Kind::inspecting:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Reading video details\u2026"));
        case Kind::unreadable:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Couldn't read this link"));
        case Kind::needsSignIn:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "This video needs a signed-in browser"));
        case Kind::ready:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Ready to download"));
    }
    // Each enumerator returns above, so this is reached only with a value outside the enum.
    return {};
}

// Only unreadable has a second line, being the one state with a problem in which the button still
// works.
std::optional<QString> DownloadReadiness::detail() const {
    if (kind == Kind::unreadable)
        return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "You can still try downloading it."));
    return std::nullopt;
}

QString DownloadReadiness::hint() const {
    switch (kind) {
        case Kind::needsLink:
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Enter a video link to enable downloading"));
        case Kind::invalidLink:
            return readinessText(
                QT_TRANSLATE_NOOP("DownloadReadiness", "Enter a link starting with http:// or https://"));
        case Kind::inspecting:
            return readinessText(
                QT_TRANSLATE_NOOP("DownloadReadiness", "Download becomes available once the video details are read"));
        case Kind::unreadable:
            return readinessText(
                QT_TRANSLATE_NOOP("DownloadReadiness", "The link could not be read, so this download may fail"));
        case Kind::needsSignIn:
            return readinessText(QT_TRANSLATE_NOOP(
                "DownloadReadiness",
                "Choose the browser you're signed in with in Settings \u2192 Browser Cookies & Authentication"));
        case Kind::ready:
            // Names the Return key, so it must stay in step with takesReturn().
            return readinessText(QT_TRANSLATE_NOOP("DownloadReadiness", "Start download now (Return)"));
    }
    return {};
}

DownloadPlan::DownloadPlan(const DownloadQuality& quality, std::optional<qint64> maxHeight, AudioFormat audioFormat,
                           std::optional<double> trimIn, std::optional<double> trimOut, bool sponsorBlock,
                           bool subtitles, bool convertsForEditing) {
    // One bound alone cuts too: from it to the end, or from the start to it.
    std::optional<QString> trim;
    // When both bounds are present but form no range, such as 10 to 5, trim stays empty. The
    // one-sided branches are not tried then, and build() treats the download as untrimmed, so a
    // subtitles clause can still appear.
    if (trimIn && trimOut) {
        if (const std::optional<QString> range = DownloadFormat::trimRange(trimIn, trimOut))
            trim = planText(QT_TRANSLATE_NOOP("DownloadPlan", "Trim %1")).arg(*range);
    } else if (trimIn) {
        trim = planText(QT_TRANSLATE_NOOP("DownloadPlan", "Trim from %1")).arg(DownloadFormat::timecode(*trimIn));
    } else if (trimOut) {
        trim = planText(QT_TRANSLATE_NOOP("DownloadPlan", "Trim to %1")).arg(DownloadFormat::timecode(*trimOut));
    }
    build(quality, maxHeight, audioFormat, trim, sponsorBlock, subtitles, convertsForEditing);
}

DownloadPlan::DownloadPlan(const DownloadQuality& quality, std::optional<qint64> maxHeight, AudioFormat audioFormat,
                           const std::optional<QString>& trimRange, bool sponsorBlock, bool subtitles,
                           bool convertsForEditing) {
    std::optional<QString> trim;
    // The text is used as given, with no check of the bounds; an absent one means no trim clause.
    if (trimRange) trim = planText(QT_TRANSLATE_NOOP("DownloadPlan", "Trim %1")).arg(*trimRange);
    build(quality, maxHeight, audioFormat, trim, sponsorBlock, subtitles, convertsForEditing);
}

void DownloadPlan::build(const DownloadQuality& quality, std::optional<qint64> maxHeight, AudioFormat audioFormat,
                         const std::optional<QString>& trim, bool sponsorBlock, bool subtitles,
                         bool convertsForEditing) {
    // audioFormat matters only for audio, where a raw value of "mp3" shows as "Audio (MP3)", and
    // maxHeight only for the label of the other qualities.
    const QString qualityText =
        quality.kind == DownloadQuality::Kind::audioOnly
            ? planText(QT_TRANSLATE_NOOP("DownloadPlan", "Audio (%1)")).arg(rawValue(audioFormat).toUpper())
            : quality.displayLabel(maxHeight);
    // Has to be appended first, because qualityLabel() reads the first clause. It is also the only
    // one with emphasis.
    clauses.append({QStringLiteral("quality"), qualityText, true});
    if (trim) clauses.append({QStringLiteral("trim"), *trim, false});
    if (sponsorBlock)
        clauses.append(
            {QStringLiteral("sponsorblock"), planText(QT_TRANSLATE_NOOP("DownloadPlan", "SponsorBlock")), false});
    // A trimmed clip keeps no subtitles.
    if (subtitles && !trim)
        clauses.append({QStringLiteral("subtitles"), planText(QT_TRANSLATE_NOOP("DownloadPlan", "Subtitles")), false});
    if (convertsForEditing)
        clauses.append(
            {QStringLiteral("editing"), planText(QT_TRANSLATE_NOOP("DownloadPlan", "HEVC for editing")), false});
}

QString DownloadPlan::qualityLabel() const {
    // build() adds a quality clause in every case, so the empty test matters only if the public
    // list was changed later.
    return clauses.isEmpty() ? QString() : clauses.first().text;
}

}  // namespace quorvel
