#pragma once

#include "JobWorkspace.h"

#include <QString>
#include <QUuid>

namespace quorvel {

// Hands out job workspaces; the file store also uses it to remove the
// workspace of an item it drops.
class ArtifactStoring {
public:
    virtual ~ArtifactStoring() = default;
    virtual QString workspaceBaseDirectory() const = 0;
    virtual JobWorkspace makeWorkspace(const QUuid& itemID) const = 0;
};

class LiveArtifactStore final : public ArtifactStoring {
public:
    explicit LiveArtifactStore(QString baseDirectory = defaultBaseDirectory());

    // "$XDG_CACHE_HOME/Quorvel/jobs": private to this user, unlike the shared
    // temporary folder where another user could plant a workspace name.
    static QString defaultBaseDirectory();

    QString workspaceBaseDirectory() const override { return baseDirectory_; }
    JobWorkspace makeWorkspace(const QUuid& itemID) const override { return JobWorkspace(itemID, baseDirectory_); }

private:
    QString baseDirectory_;
};

}  // namespace quorvel
