#pragma once

#include "BinaryLocator.h"
#include "BinaryResolving.h"
#include "SidecarIntegrity.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace quorvel {

// Where the resolver looks for tools.
struct SidecarLocations {
    QStringList bundledFolders = BinaryLocator::bundledSearchPaths();
    // Per tool name, tried in order under allowUnverified only.
    QHash<QString, QStringList> systemPaths = defaultSystemPaths();

    static QHash<QString, QStringList> defaultSystemPaths();
};

// Resolves a tool from the installation's tool folders and has it verified.
// A copy that fails verification is refused; the next folder is not tried.
// Under allowUnverified (development only, chosen in code, never by a setting
// or variable) a system copy may stand in when the installation has none.
class LiveBinaryResolver final : public BinaryResolving {
public:
    explicit LiveBinaryResolver(std::shared_ptr<SidecarIntegrity> integrity,
                                SidecarIntegrity::Policy policy = SidecarIntegrity::Policy::requireVerification,
                                SidecarLocations locations = {});

    SidecarResolution ytDlpPath() override;
    SidecarResolution ffmpegPath() override;
    SidecarResolution ffprobePath() override;

    SidecarResolution resolve(const QString& name);

private:
    std::shared_ptr<SidecarIntegrity> integrity_;
    SidecarIntegrity::Policy policy_;
    SidecarLocations locations_;
};

}  // namespace quorvel
