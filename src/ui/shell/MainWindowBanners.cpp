/*
 * Decides which single banner applies and fills in its texts, theme roles and buttons.
 * `bannerContent()` first asks `bannerKind()` for the winner, then sets only the fields that
 * differ from the defaults of `BannerContent`. Both are pure functions of their inputs, so callers
 * must call again after a change. The sidebar's badge rule lives here too, shared by the list
 * models.
 */
#include "MainWindowBanners.h"

#include "TranslationContext.h"

namespace quorvel {

namespace {

constexpr TranslationContext tr{"MainWindowBanner"};

}  // namespace

// The order of the tests is the priority. With a notice set and a failed write at once, the result
// is `dataRecovery`, and the write failure surfaces only when the notice is gone.
BannerKind bannerKind(const BannerInputs& inputs) {
    if (inputs.dataRecoveryNotice) return BannerKind::dataRecovery;
    if (inputs.lastWriteFailed) return BannerKind::diskWriteFailure;
    if (inputs.health.level != EngineHealthLevel::healthy) return BannerKind::engineHealth;
    return BannerKind::none;
}

BannerContent bannerContent(const BannerInputs& inputs) {
    BannerContent content;
    content.kind = bannerKind(inputs);
    switch (content.kind) {
        case BannerKind::none:
            break;
        case BannerKind::dataRecovery:
            content.symbol = QStringLiteral("exclamationmark.triangle.fill");
            content.symbolColor = ThemeColor::warningText;
            content.title = tr("Some data couldn't be read");
            // `bannerKind()` returns this kind only when the notice is set, so the optional has a
            // value here.
            content.message = *inputs.dataRecoveryNotice;
            content.messageHelp = *inputs.dataRecoveryNotice;
            content.background = ThemeColor::warning;
            // Without a backup path the action title stays empty, which hides the button.
            if (inputs.dataRecoveryBackupPath) {
                content.actionTitle = tr("Show Backup");
                content.actionAccessibleName = tr("Show the preserved original in the file manager");
                content.actionTint = ThemeColor::accent;
            }
            content.dismissAccessibleName = tr("Dismiss data recovery notice");
            break;
        case BannerKind::diskWriteFailure:
            content.symbol = QStringLiteral("exclamationmark.triangle.fill");
            content.symbolColor = ThemeColor::dangerText;
            content.title = tr("Unable to save data to disk");
            content.message =
                tr("Changes to your queue, channels, or settings could not be written to disk. Check "
                   "available disk space and permissions.");
            content.background = ThemeColor::danger;
            content.dismissAccessibleName = tr("Dismiss disk write failure notice");
            break;
        case BannerKind::engineHealth: {
            // A healthy level never reaches this case, so whatever isn't down gets the warning
            // look.
            const bool down = inputs.health.level == EngineHealthLevel::down;
            content.symbol =
                down ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill");
            content.symbolColor = down ? ThemeColor::dangerText : ThemeColor::warningText;
            content.message = inputs.health.copy;
            // Overrides the default of three lines. No dismiss label is set in this case, so the
            // strip stays until the level is healthy again.
            content.messageLines = 2;
            content.messageColor = content.symbolColor;
            content.emphasisedMessage = true;
            content.background = down ? ThemeColor::danger : ThemeColor::warning;
            content.actionTitle = tr("Refresh");
            content.actionAccessibleName = content.actionTitle;
            content.actionTint = down ? ThemeColor::danger : ThemeColor::warning;
            break;
        }
    }
    return content;
}

// A missing value lets the models compare badges before and after a change: 0 and -1 are equal, 3
// and 4 are not.
std::optional<QString> sidebarCountBadge(int count) {
    if (count <= 0) return std::nullopt;
    return QString::number(count);
}

}  // namespace quorvel
