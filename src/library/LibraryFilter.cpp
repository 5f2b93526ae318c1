/*
 * Gives the media-kind filter its text values, its list of choices and its test against an entry's
 * kind.
 */
#include "LibraryFilter.h"

namespace quorvel {

QString rawValue(LibraryFilter filter) {
    switch (filter) {
        case LibraryFilter::all:
            return QStringLiteral("All");
        case LibraryFilter::video:
            return QStringLiteral("Video");
        case LibraryFilter::audio:
            return QStringLiteral("Audio");
    }
    // Reached by a value outside the enum, such as one cast from a number: it has no name, and
    // matches() keeps no entry for it.
    return {};
}

template <>
const QList<LibraryFilter>& allCases<LibraryFilter>() {
    static const QList<LibraryFilter> list{LibraryFilter::all, LibraryFilter::video, LibraryFilter::audio};
    return list;
}

namespace LibraryFilters {

bool matches(LibraryFilter filter, const LibraryEntry& entry) {
    switch (filter) {
        case LibraryFilter::all:
            return true;
        case LibraryFilter::video:
            return entry.kind == LibraryMediaKind::video;
        case LibraryFilter::audio:
            return entry.kind == LibraryMediaKind::audio;
    }
    return false;
}

}  // namespace LibraryFilters
}  // namespace quorvel
