/*
 * Turns dates into short translated phrases, either relative to a given moment ("3 hours ago",
 * "next week") or as a date with or without its time. The relative form measures elapsed time
 * below a day and calendar units in local time from there on, picking the largest unit that fits
 * and rounding down. The absolute forms follow the default locale and share one date format cached
 * per thread.
 */
#include "DatePhrases.h"

#include "TranslationContext.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <utility>

namespace quorvel::DatePhrases {

namespace {

constexpr TranslationContext tr{"DatePhrases"};

enum class Unit { second, minute, hour, day, week, month, year };

// The "Many" texts carry a %1 for the count and the "One" texts have none, so only the former may
// be given an argument.
struct Wording {
    const char* pastOne;
    const char* pastMany;
    const char* futureOne;
    const char* futureMany;
};

// The named forms ("yesterday", "last week") stand for one day, week, month or year.
Wording wording(Unit unit) {
    switch (unit) {
        case Unit::second:
            return {"1 second ago", "%1 seconds ago", "in 1 second", "in %1 seconds"};
        case Unit::minute:
            return {"1 minute ago", "%1 minutes ago", "in 1 minute", "in %1 minutes"};
        case Unit::hour:
            return {"1 hour ago", "%1 hours ago", "in 1 hour", "in %1 hours"};
        case Unit::day:
            return {"yesterday", "%1 days ago", "tomorrow", "in %1 days"};
        case Unit::week:
            return {"last week", "%1 weeks ago", "next week", "in %1 weeks"};
        case Unit::month:
            return {"last month", "%1 months ago", "next month", "in %1 months"};
        case Unit::year:
            return {"last year", "%1 years ago", "next year", "in %1 years"};
    }
    return {};
}

// Expects a count of at least 1, which relative() ensures by moving to a unit only once one whole
// unit has passed.
QString phrase(Unit unit, qint64 count, bool past) {
    const Wording w = wording(unit);
    if (count == 1) return tr(past ? w.pastOne : w.futureOne);
    return tr(past ? w.pastMany : w.futureMany).arg(count);
}

// Whole calendar months from `earlier` to `later` (local time).
qint64 wholeMonths(const QDateTime& earlier, const QDateTime& later) {
    // The difference of the month numbers may count a month that is not yet complete, so the loop
    // steps back until the date fits. January 31 to March 1 starts at 2, but two months on is
    // March 31, past the end, which leaves 1.
    qint64 months =
        (later.date().year() - earlier.date().year()) * 12LL + (later.date().month() - earlier.date().month());
    while (months > 0 && earlier.addMonths(int(months)) > later) --months;
    return months;
}

}  // namespace

QString relative(const QDateTime& date, const QDateTime& now) {
    // Negative when the date lies before now, which makes it past.
    const qint64 signedMs = now.msecsTo(date);
    const bool past = signedMs < 0;
    // Division drops the fraction, so anything under a full second either way reads "now", and 119
    // seconds is still "1 minute ago".
    const qint64 seconds = std::llabs(signedMs) / 1000;
    if (seconds < 1) return tr("now");
    if (seconds < 60) return phrase(Unit::second, seconds, past);
    if (seconds < 3600) return phrase(Unit::minute, seconds / 60, past);
    if (seconds < 86400) return phrase(Unit::hour, seconds / 3600, past);

    // Put in time order so that months and days count forward for past and future alike; `past`
    // alone then picks the wording.
    const QDateTime earlier = (past ? date : now).toLocalTime();
    const QDateTime later = (past ? now : date).toLocalTime();
    const qint64 months = wholeMonths(earlier, later);
    // Months are tried before weeks because their length varies: January 1 to January 31 is no
    // whole month and reads "4 weeks ago", while 25 months become "2 years ago".
    if (months >= 12) return phrase(Unit::year, months / 12, past);
    if (months >= 1) return phrase(Unit::month, months, past);
    qint64 days = earlier.daysTo(later);
    // daysTo counts midnights; a day is whole only once its time of day has come round.
    if (earlier.addDays(days) > later) --days;
    // At least 24 hours lie between the two here, yet a day on which the clocks go back lasts 25,
    // so the step above can arrive at 0. That still reads as one day.
    days = std::max<qint64>(days, 1);
    if (days >= 7) return phrase(Unit::week, days / 7, past);
    return phrase(Unit::day, days, past);
}

// Date and time are both converted to local time, so they describe the same moment even when the
// date comes in another time zone.
QString abbreviated(const QDateTime& date) {
    return tr("%1 at %2")
        .arg(abbreviatedDate(date), QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat));
}

QString abbreviatedDate(const QDateTime& date) {
    const QLocale locale;
    // Worked out once per locale: a table of thousands of dates asks for it at each.
    thread_local std::optional<std::pair<QLocale, QString>> made;
    if (!made || made->first != locale) {
        // The long date without its weekday, its month name shortened: "Mar 5, 2024".
        QString format = locale.dateFormat(QLocale::LongFormat);
        // Takes the separators after the weekday too: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy",
        // and then "MMM d, yyyy" below.
        static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*"));
        // Needed for formats that do not begin with the weekday, where removing it can leave a
        // comma or space at the end.
        static const QRegularExpression looseEnds(QStringLiteral("^[,\\s]+|[,\\s]+$"));
        format.remove(weekday);
        format.remove(looseEnds);
        format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        // Holds a single entry, replaced when the default locale changes. Being per thread, it
        // needs no lock.
        made.emplace(locale, std::move(format));
    }
    return locale.toString(date.toLocalTime().date(), made->second);
}

}  // namespace quorvel::DatePhrases
