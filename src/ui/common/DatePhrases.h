#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

// Dates as the screens word them, in English with the translation table's
// lookup. Qt has no relative date formatter, so the phrases are our own.
namespace DatePhrases {

// `date` seen from `now`, with full unit names and a word where English has
// one: "now", "42 seconds ago", "5 minutes ago", "yesterday", "3 days ago",
// "last week", "2 months ago", "last year", "in 2 hours", "tomorrow". The
// largest whole unit wins; days, weeks, months and years count by the calendar.
QString relative(const QDateTime& date, const QDateTime& now);

// An abbreviated date with a short time in the user's locale: "Mar 5, 2024 at 2:05 PM".
QString abbreviated(const QDateTime& date);
// The date alone, day, abbreviated month and year in the user's locale: "Mar 5, 2024".
QString abbreviatedDate(const QDateTime& date);

}  // namespace DatePhrases
}  // namespace quorvel
