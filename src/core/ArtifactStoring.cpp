#include "ArtifactStoring.h"

#include <QStandardPaths>

namespace quorvel {

DefaultArtifactStore::DefaultArtifactStore(QString baseDirectory) : baseDirectory_(std::move(baseDirectory)) {}

QString DefaultArtifactStore::defaultBaseDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvel/jobs");
}

}  // namespace quorvel
