/*
 * Turns a download item into what its queue row displays: a status line for the full row, a
 * shorter status for the compact one, and the quality, badge, link and audio details beside them.
 * statusLine and compactStatus each switch on the status kind, so a new kind needs a case in both.
 * Ahead of the switch, both give way to a waiting form when the caller reports a stall and
 * canStall agrees. Nothing is kept between calls; the caller supplies what the item cannot tell,
 * such as the stall and a subtitle sidecar.
 */
#include "QueueRowPresenter.h"

#include "DownloadErrorPresenter.h"
#include "DownloadFormat.h"
#include "LibraryEntry.h"
#include "Numeric.h"
#include "ProgressGate.h"
#include "TranslationContext.h"

#include <algorithm>
#include <cmath>

namespace quorvel::QueueRowPresenter {

namespace {

using Kind = DownloadStatus::Kind;

constexpr TranslationContext tr{"QueueRowPresenter"};

StatusPart part(const QString& text, ThemeColor color, TextStyle style, const QString& help = {}) {
    return {text, color, style, help};
}

// Fits a fraction to the bar's range: an absent one gives 0, 1.2 gives 1 and -0.1 gives 0.
double barValue(std::optional<double> fraction) {
    const double value = fraction.value_or(0);
    // Caught before the clamp, whose comparisons are false for NaN and would let it through
    // unchanged.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

// The help given here belongs to the whole line; a part can carry its own as well.
StatusLine label(const QString& symbol, StatusPart text, const QString& help = {}) {
    StatusLine line;
    line.layout = Layout::label;
    line.symbol = symbol;
    line.parts = {std::move(text)};
    line.help = help;
    return line;
}

StatusLine spinning(ThemeColor color, StatusPart text, const QString& help = {}) {
    StatusLine line;
    line.layout = Layout::line;
    line.indicator = Indicator::spinner;
    line.indicatorColor = color;
    line.parts = {std::move(text)};
    line.help = help;
    return line;
}

StatusLine barred(std::optional<double> fraction, ThemeColor color, QList<StatusPart> parts) {
    StatusLine line;
    line.layout = Layout::column;
    // A missing fraction, not a zero one, makes the bar indeterminate, so a caller that passes
    // value_or(0) gets an ordinary empty bar instead.
    line.indicator = fraction ? Indicator::bar : Indicator::indeterminateBar;
    line.barValue = barValue(fraction);
    line.indicatorColor = color;
    line.parts = std::move(parts);
    return line;
}

QString convertingHelp() {
    return tr("Converting to HEVC, a format video editors open");
}

QString waitingForServer() {
    return tr("Waiting for the server…");
}

// The transfer's line without the speed and the time left it can no longer vouch for.
StatusLine stalledLine(const DownloadItem& item) {
    const DownloadStatus& status = item.status;
    // statusLine comes here only after canStall, which requires a progress, so the 0 is never
    // really used.
    const double progress = status.progress.value_or(0);
    // The size reported by the status wins; the one kept on the item stands in when the status has
    // none.
    const std::optional<qint64> total = status.totalBytes ? status.totalBytes : item.totalBytes;
    const bool fallback = status.kind == Kind::retryingFallback;
    // Both readings are made from progress and size alone. The fallback gets a fresh secondAttempt
    // message in place of status.message, and the download a summary with empty speed and time
    // left.
    const QString reading = fallback ? DownloadStatus::secondAttempt(ProgressDetail(progress, total)).message
                                     : DownloadFormat::summary(progress, total, std::nullopt, std::nullopt);
    return barred(progress, fallback ? ThemeColor::warning : ThemeColor::download,
                  {part(reading, fallback ? ThemeColor::warningText : ThemeColor::secondary, TextStyle::caption2),
                   part(tr("· %1").arg(waitingForServer()), ThemeColor::warningText, TextStyle::caption2)});
}

}  // namespace

// Symbol, indicator and help are left out. A completed item of unknown size that used the fallback
// reads "Done · alternate source".
QString StatusLine::spoken() const {
    QStringList texts;
    for (const StatusPart& p : parts) texts << p.text;
    return texts.join(u' ');
}

// Only a transfer with known progress below the gate's ceiling can stall, and only if it still
// shows a speed or a time left, which the waiting line would take away. A download with neither
// figure keeps its usual line.
bool canStall(const DownloadItem& item) {
    const DownloadStatus& status = item.status;
    return (status.kind == Kind::downloading || status.kind == Kind::retryingFallback) && status.progress &&
           *status.progress < ProgressGate::ceiling && (status.speedBps || status.etaSeconds);
}

StatusLine statusLine(const DownloadItem& item, bool stalled) {
    // The caller's flag is not enough by itself: on a paused item, for example, it is ignored and
    // the usual line is shown.
    if (stalled && canStall(item)) return stalledLine(item);
    const DownloadStatus& status = item.status;
    switch (status.kind) {
        case Kind::queued: {
            const double resumeAt = item.lastProgress.value_or(0);
            // Written as a negation so that NaN, like zero or less, ends at the plain Queued
            // label; resumeAt <= 0 would let NaN through to the bar.
            if (!(resumeAt > 0))
                return label(QStringLiteral("clock"), part(tr("Queued"), ThemeColor::secondary, TextStyle::caption));
            StatusLine line =
                barred(resumeAt, ThemeColor::secondary,
                       {part(tr("Queued to resume"), ThemeColor::secondary, TextStyle::caption2),
                        part(tr("(%1%)").arg(Numeric::percent(resumeAt)), ThemeColor::secondary, TextStyle::caption2)});
            // barred sets no symbol, so the clock is added afterwards to match the plain Queued
            // label.
            line.symbol = QStringLiteral("clock");
            return line;
        }
        case Kind::fetchingMetadata:
            return spinning(ThemeColor::download,
                            part(tr("Reading metadata…"), ThemeColor::downloadText, TextStyle::caption));
        case Kind::downloading: {
            // An absent progress becomes 0 here, so the bar stands empty and never turns
            // indeterminate.
            const double progress = status.progress.value_or(0);
            const QString summary = DownloadFormat::summary(
                progress, status.totalBytes ? status.totalBytes : item.totalBytes, status.speedBps, status.etaSeconds);
            return barred(progress, ThemeColor::download, {part(summary, ThemeColor::secondary, TextStyle::caption2)});
        }
        // Unlike downloading, the progress is passed on as an optional, so an attempt without one
        // gets the indeterminate bar.
        case Kind::retryingFallback:
            // The fallback attempt tells what happened; its numbers are not shown.
            return barred(status.progress, ThemeColor::warning,
                          {part(status.message, ThemeColor::warningText, TextStyle::caption2)});
        case Kind::pausing:
            return spinning(ThemeColor::warning,
                            part(tr("Pausing… (%1%)").arg(Numeric::percent(status.progress.value_or(0))),
                                 ThemeColor::warningText, TextStyle::caption));
        case Kind::paused:
            return label(QStringLiteral("pause.circle"),
                         part(tr("Paused at %1%").arg(Numeric::percent(status.progress.value_or(0))),
                              ThemeColor::secondary, TextStyle::caption));
        case Kind::trimming:
            return spinning(ThemeColor::download, part(tr("Trimming…"), ThemeColor::downloadText, TextStyle::caption));
        case Kind::merging:
            return spinning(ThemeColor::download,
                            part(tr("Merging formats…"), ThemeColor::downloadText, TextStyle::caption));
        case Kind::converting: {
            // With no progress the percentage is dropped, where the pausing and paused texts fall
            // back to 0.
            const QString text = status.progress
                                     ? tr("Converting for editing… %1%").arg(Numeric::percent(*status.progress))
                                     : tr("Converting for editing…");
            return spinning(ThemeColor::download, part(text, ThemeColor::downloadText, TextStyle::caption),
                            convertingHelp());
        }
        case Kind::completed: {
            // Put together by hand, since none of the builders gives a symbol and several parts on
            // a single line. Without a size or a fallback, "Done" stands alone.
            StatusLine line;
            line.layout = Layout::line;
            line.symbol = QStringLiteral("checkmark.circle.fill");
            line.parts = {part(tr("Done"), ThemeColor::successText, TextStyle::caption)};
            if (item.totalBytes)
                line.parts << part(tr("· %1").arg(DownloadFormat::bytes(*item.totalBytes)), ThemeColor::secondary,
                                   TextStyle::caption2);
            if (item.usedFallback)
                line.parts << part(tr("· alternate source"), ThemeColor::supportText, TextStyle::caption2,
                                   tr("Downloaded successfully via secondary extraction stream"));
            return line;
        }
        case Kind::failed:
            return label(QStringLiteral("xmark.circle.fill"),
                         part(tr("Failed"), ThemeColor::dangerText, TextStyle::caption));
        case Kind::trimFailed:
            return label(QStringLiteral("scissors"),
                         part(tr("Trim failed"), ThemeColor::warningText, TextStyle::caption),
                         tr("The full video was downloaded and kept. The trim did not apply."));
    }
    // Every case returns, so only a kind without a case gets here, and its row shows a default
    // StatusLine.
    return {};
}

CompactStatus compactStatus(const DownloadItem& item, bool stalled) {
    const DownloadStatus& status = item.status;
    // Worked out once for the cases below. An absent progress also gives the percentage of 0, so
    // cases that must tell the two apart look at status.progress themselves.
    const int percent = Numeric::percent(status.progress.value_or(0));
    // Cases that set no color, such as paused and queued, keep the struct's default.
    CompactStatus compact;
    // The same test as in statusLine, so for the same flag both rows change to the waiting text
    // together. The bar needs no check of its own because canStall requires a progress.
    if (stalled && canStall(item)) {
        compact.text = tr("%1% · %2").arg(percent).arg(waitingForServer());
        compact.color = ThemeColor::warningText;
        compact.showsBar = true;
        compact.barColor = status.kind == Kind::retryingFallback ? ThemeColor::warning : ThemeColor::download;
        return compact;
    }
    switch (status.kind) {
        case Kind::downloading:
            compact.text = QString::number(percent) + u'%';
            // The speed is added only when known; the time left has no place in the compact text.
            if (status.speedBps) compact.text += QStringLiteral(" · ") + DownloadFormat::speed(*status.speedBps);
            compact.color = ThemeColor::downloadText;
            compact.showsBar = true;
            break;
        case Kind::retryingFallback:
            compact.text = status.message;
            compact.color = ThemeColor::warningText;
            // An absent progress hides the bar here, where statusLine shows an indeterminate one.
            compact.showsBar = status.progress.has_value();
            compact.barColor = ThemeColor::warning;
            break;
        case Kind::pausing:
            compact.text = tr("Pausing %1%").arg(percent);
            compact.color = ThemeColor::warningText;
            break;
        case Kind::paused:
            compact.text = tr("Paused %1%").arg(percent);
            break;
        case Kind::converting:
            compact.text = status.progress ? tr("Converting %1%").arg(percent) : tr("Converting…");
            compact.color = ThemeColor::downloadText;
            break;
        case Kind::failed:
            // The full row's line says just "Failed"; the compact one gives the reason, summarized
            // from the raw message together with the item's browser cookies option.
            compact.text = DownloadErrorPresenter::present(status.message, item.options.browserCookies).summary;
            compact.color = ThemeColor::dangerText;
            break;
        case Kind::trimFailed:
            compact.text = tr("Trim failed");
            compact.color = ThemeColor::warningText;
            break;
        case Kind::queued: {
            const double resumeAt = item.lastProgress.value_or(0);
            // NaN fails the comparison and reads as plain "Queued", as it does in statusLine.
            compact.text = resumeAt > 0 ? tr("Queued (%1%)").arg(Numeric::percent(resumeAt)) : tr("Queued");
            break;
        }
        case Kind::fetchingMetadata:
            compact.text = tr("Metadata…");
            compact.color = ThemeColor::downloadText;
            break;
        case Kind::trimming:
            compact.text = tr("Trimming…");
            compact.color = ThemeColor::downloadText;
            break;
        case Kind::merging:
            compact.text = tr("Merging…");
            compact.color = ThemeColor::downloadText;
            break;
        case Kind::completed:
            compact.text = tr("Done");
            compact.color = ThemeColor::successText;
            break;
    }
    return compact;
}

// Audio goes by its format in capitals, so a raw value of "mp3" would read "MP3", and by a general
// word when no format is set. Everything else takes the short label.
QString qualityLabel(const DownloadItem& item) {
    if (item.options.isAudioOnly())
        return item.options.audioFormat ? rawValue(*item.options.audioFormat).toUpper() : tr("AUDIO");
    return shortQualityLabel(item);
}

QString shortQualityLabel(const DownloadItem& item) {
    // The height actually delivered wins over the quality asked for: a delivered 720 reads "720p"
    // whatever was requested. For audio-only items a recorded height is ignored.
    if (item.deliveredHeight && !item.options.isAudioOnly()) return QString::number(*item.deliveredHeight) + u'p';
    return item.options.quality.shortName();
}

Badges badges(const DownloadItem& item, bool hasSubtitleSidecar) {
    Badges shown;
    // The option alone is not enough: the badge goes away once the item records that SponsorBlock
    // was skipped.
    shown.sponsorBlock = item.options.enableSponsorBlock && !item.sponsorBlockSkipped;
    // Either sign will do, the option or a sidecar file. The caller must find out about the
    // sidecar, as nothing here looks at the disk.
    shown.subtitles = item.options.downloadSubtitles || hasSubtitleSidecar;
    if (shown.subtitles) shown.subtitlesHelp = tr("Subtitles enabled (%1)").arg(item.options.subtitleLanguage);
    // A recorded outcome may be of another kind, so its presence alone does not earn the badge.
    shown.editorConversion =
        item.editorConversion && item.editorConversion->kind == EditorConversionOutcome::Kind::converted;
    return shown;
}

QString sponsorBlockHelp() {
    return tr("SponsorBlock enabled: auto-skips sponsor segments");
}

QString editorConversionHelp() {
    return tr("Converted to HEVC so editing apps can open it");
}

QString editorConversionAccessibleName() {
    return tr("Converted for editing");
}

std::optional<QString> linkLine(const DownloadItem& item) {
    const QString shown = item.shownURL();
    // An untitled item gets no link line, nor does one whose title is already the address. The
    // title is compared with both the stored and the shown address, since the two can differ.
    if (!item.title || *item.title == item.url || *item.title == shown) return std::nullopt;
    return shown;
}

// Asks the library's own classification, not the audio-only option that qualityLabel uses, so the
// row and the library agree on what is audio.
bool isAudio(const DownloadItem& item) {
    return LibraryEntry::kindOf(item) == LibraryMediaKind::audio;
}

}  // namespace quorvel::QueueRowPresenter
