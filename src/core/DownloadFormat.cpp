/*
 * Builds the display text for sizes, speeds, times and download progress. Sizes and speeds share
 * scaled(), which picks the unit and leaves the rounding to formattedDecimal(); the time codes
 * share wholeSeconds() and differ only in their upper bound. summary() combines these helpers into
 * one line. Out-of-range input is clamped before it is converted to an integer, since converting a
 * double that does not fit is undefined. Nothing here keeps changing state between calls.
 */
#include "DownloadFormat.h"

#include "Numeric.h"
#include "ProgressDetail.h"
#include "TranslationContext.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

namespace quorvel::DownloadFormat {

namespace {

constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
// Must equal the context spelled out in the unit tables below, or their translations are not found
// and the source text is shown.
constexpr const char* kContext = "DownloadFormat";

using UnitList = std::array<const char*, 5>;
// The macro only marks the text for translation; the lookup happens when a unit is shown. The
// order matters: each entry is 1,024 times the one before.
constexpr UnitList kSizeUnits = {QT_TRANSLATE_NOOP("DownloadFormat", "B"), QT_TRANSLATE_NOOP("DownloadFormat", "KB"),
                                 QT_TRANSLATE_NOOP("DownloadFormat", "MB"), QT_TRANSLATE_NOOP("DownloadFormat", "GB"),
                                 QT_TRANSLATE_NOOP("DownloadFormat", "TB")};
constexpr UnitList kSpeedUnits = {
    QT_TRANSLATE_NOOP("DownloadFormat", "B/s"), QT_TRANSLATE_NOOP("DownloadFormat", "KB/s"),
    QT_TRANSLATE_NOOP("DownloadFormat", "MB/s"), QT_TRANSLATE_NOOP("DownloadFormat", "GB/s"),
    QT_TRANSLATE_NOOP("DownloadFormat", "TB/s")};

// Constants are constant-initialised: tables elsewhere may format before main.
constexpr QChar kEnDash(u'\u2013');

constexpr TranslationContext localizedUnit{kContext};

// One decimal at most, rounded half away from zero; a trailing ".0" is not shown.
QString formattedDecimal(double value) {
    // 1.25 becomes 1.3, while 1.04 becomes 1.0 and is shown as "1".
    const double rounded = std::round(value * 10.0) / 10.0;
    const QLocale locale;
    if (rounded != std::trunc(rounded)) return locale.toString(rounded, 'f', 1);
    // Below this bound a double holds whole numbers exactly and the cast fits in 64 bits; larger
    // values are formatted as doubles.
    if (std::abs(rounded) < 9.0e15) return locale.toString(static_cast<qint64>(rounded));
    return locale.toString(rounded, 'f', 0);
}

QString scaled(double value, const UnitList& units) {
    // Values below one step are shown as whole units, without a decimal.
    if (value < 1024.0)
        return QLocale().toString(Numeric::toInt(value, 0, kInt64Max)) + QLatin1Char(' ') + localizedUnit(units[0]);
    double v = value / 1024.0;
    std::size_t unit = 1;
    // Stops at the last unit however large the value is, so 2,048 TB stays in TB. For 1,572,864
    // bytes the first division gives 1,536 and the loop one more, 1.5, shown in MB.
    while (v >= 1024.0 && unit + 1 < units.size()) {
        v /= 1024.0;
        ++unit;
    }
    return formattedDecimal(v) + QLatin1Char(' ') + localizedUnit(units[unit]);
}

// Rounded half away from zero, then clamped to 0...100 (not-a-number gives 0).
int roundedPercent(double progress) {
    // 0.125 gives 12.5 and so 13. The range checks come before the cast, so an infinite progress
    // ends at 0 or 100.
    const double n = std::round(100.0 * progress);
    if (std::isnan(n) || n < 0.0) return 0;
    if (n > 100.0) return 100;
    return static_cast<int>(n);
}

}  // namespace

QString bytes(qint64 count) {
    return scaled(static_cast<double>(count < 0 ? 0 : count), kSizeUnits);
}

QString speed(double bytesPerSecond) {
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond <= 0.0) return QString(kEnDash);
    return scaled(bytesPerSecond, kSpeedUnits);
}

// 59 gives "59s", 60 gives "1m 0s", 5,999 gives "99m 59s" and 6,000 gives "100m". Negative values
// show as "0s".
QString eta(qint64 seconds) {
    const qint64 t = seconds >= 1 ? seconds : 0;
    if (seconds <= 59) return QString::number(t) + QLatin1Char('s');
    if (seconds < 6000) return QStringLiteral("%1m %2s").arg(t / 60).arg(t % 60);
    return QString::number(t / 60) + QLatin1Char('m');
}

namespace {

// Expects a count that is not negative; both callers clamp first. 65 gives "1:05". For 3,725 the
// hours are 1, the minutes 62 % 60 = 2 and the seconds 5, giving "1:02:05".
QString wholeSeconds(qint64 t) {
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (t < 3600) return QString::number(t / 60) + QLatin1Char(':') + twoDigits(t % 60);
    return QString::number(t / 3600) + QLatin1Char(':') + twoDigits(t / 60 % 60) + QLatin1Char(':') + twoDigits(t % 60);
}

}  // namespace

QString timecode(double seconds) {
    return wholeSeconds(Numeric::toInt(seconds, 0, static_cast<qint64>(Numeric::maximumMediaDuration)));
}

QString lengthTimecode(double seconds) {
    // A bound only so the conversion stays defined: some 30,000 years.
    return wholeSeconds(Numeric::toInt(seconds, 0, qint64(1) << 40));
}

std::optional<QString> trimRange(std::optional<double> from, std::optional<double> to) {
    // Written as a negated "less than" so that equal offsets and not-a-number are refused as well
    // as reversed ones.
    if (!from || !to || !(*from < *to)) return std::nullopt;
    return timecode(*from) + kEnDash + timecode(*to);
}

QString summary(double progress, std::optional<qint64> totalBytes, std::optional<double> speedBps,
                std::optional<qint64> etaSeconds) {
    QStringList parts;
    parts << QCoreApplication::translate(kContext, "%1%").arg(QString::number(roundedPercent(progress)));

    if (totalBytes) {
        const qint64 total = std::max<qint64>(*totalBytes, 0);
        // Clamped to the total, so a progress slightly above 1 never shows more bytes done than
        // there are.
        const qint64 done = Numeric::int64(std::round(static_cast<double>(total) * progress), 0, total);
        parts << QCoreApplication::translate(kContext, "%1 of %2").arg(bytes(done), bytes(total));
    }

    // A speed that is present but zero still takes its place in the line, as a dash.
    if (speedBps) parts << speed(*speedBps);

    if (etaSeconds) {
        qint64 shown = *etaSeconds;
        // The engine's estimate lags behind speed changes; when the remaining bytes
        // and the current speed give a shorter time, that one is closer to the truth.
        if (totalBytes && *totalBytes >= 1 && speedBps && std::isfinite(*speedBps) && *speedBps > 0.0 &&
            std::isfinite(progress)) {
            const double total = static_cast<double>(*totalBytes);
            // Progress outside 0...1 is clamped so the remainder lies between nothing and the
            // total. Not-a-number would pass through the clamp, hence the check for a finite
            // progress above.
            const double remaining = total - std::clamp(progress, 0.0, 1.0) * total;
            // With nothing left to fetch, the engine's own estimate is kept.
            if (remaining > 0.0) {
                // Rounded up so a last partial second still counts. With 10 MB in total, half done
                // at 1 MB/s, this gives 5; an engine estimate of 20 is then replaced by 5, while
                // one of 3 stays.
                const qint64 computed = Numeric::toInt(std::ceil(remaining / *speedBps), 0, kInt64Max);
                shown = std::min(computed, *etaSeconds);
            }
        }
        parts << QCoreApplication::translate(kContext, "ETA %1").arg(eta(shown));
    }

    return parts.join(QStringLiteral(" \u00B7 "));
}

QString summary(const ProgressDetail& detail) {
    return summary(detail.progress, detail.totalBytes, detail.speedBps, detail.etaSeconds);
}

}  // namespace quorvel::DownloadFormat
