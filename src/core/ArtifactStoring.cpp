/*
 * Stores the base folder under which job workspaces are placed, by default inside the user's cache
 * location.
 */
#include "ArtifactStoring.h"

#include <QStandardPaths>

namespace quorvel {

LiveArtifactStore::LiveArtifactStore(QString baseDirectory) : baseDirectory_(std::move(baseDirectory)) {}

QString LiveArtifactStore::defaultBaseDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvel/jobs");
}

}  // namespace quorvel
