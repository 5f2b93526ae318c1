#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <compare>

namespace quorvel {

// The order of names that file managers use: case-insensitive, digits compared by
// their numeric value ("file9" before "file10"), by the current locale's rules.
// Safe on any thread (each thread has its own collator).
namespace NameCollation {

std::weak_ordering compare(const QString& left, const QString& right);
// A key whose comparison gives the same order as compare(); for sorting many
// names, where one key per name is cheaper than collating every pair.
QCollatorSortKey sortKey(const QString& text);

}  // namespace NameCollation
}  // namespace quorvel
