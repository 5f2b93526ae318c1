#pragma once

#include "AppTheme.h"
#include "StatusFeed.h"

#include <QString>

#include <optional>

namespace quorvel {

// The one banner the main window shows above its screen, by priority.
enum class BannerKind { none, dataRecovery, diskWriteFailure, engineHealth };

// What the banners are computed from, on every change of the models.
struct BannerInputs {
    std::optional<QString> dataRecoveryNotice;
    std::optional<QString> dataRecoveryBackupPath;
    bool lastWriteFailed = false;
    EngineHealth health;
};

// A data-recovery notice first, then a failed write to disk, then an engine
// that is not healthy; otherwise none. A banner hidden by a higher one shows
// again once that one is dismissed.
BannerKind bannerKind(const BannerInputs& inputs);

// What a banner shows, drawn on its background colour at opacity 0.09.
struct BannerContent {
    BannerKind kind = BannerKind::none;
    QString symbol;
    ThemeColor symbolColor = ThemeColor::secondary;
    QString title;  // empty for the health strip
    QString message;
    QString messageHelp;  // the hover text; empty for none
    int messageLines = 3;
    ThemeColor messageColor = ThemeColor::secondary;
    bool emphasisedMessage = false;  // the health strip's text is medium weight
    ThemeColor background = ThemeColor::warning;
    // The banner's button ("Show Backup", "Refresh"); empty for none.
    QString actionTitle;
    QString actionAccessibleName;
    ThemeColor actionTint = ThemeColor::accent;
    // The dismiss button's label for assistive technology; empty: no dismiss button.
    QString dismissAccessibleName;
};

BannerContent bannerContent(const BannerInputs& inputs);

// The number badge of the sidebar's Queue row: none at 0 or below.
std::optional<QString> sidebarCountBadge(int count);

}  // namespace quorvel
