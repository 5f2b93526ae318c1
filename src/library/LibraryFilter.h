#pragma once

#include "LibraryEntry.h"
#include "RawEnum.h"

#include <QString>

namespace quorvel {

// The Library screen's media-kind filter. Raw values "All", "Video", "Audio".
enum class LibraryFilter { all, video, audio };

QString rawValue(LibraryFilter filter);
template <>
const QList<LibraryFilter>& allCases<LibraryFilter>();

namespace LibraryFilters {
// Whether `filter` keeps `entry`; only the entry's kind is looked at.
bool matches(LibraryFilter filter, const LibraryEntry& entry);
}  // namespace LibraryFilters

}  // namespace quorvel
