/*
 * Turns bound QML properties into one ready-made banner. The input setters ignore an unchanged
 * value, store a new one in `inputs_` and call `refresh()`, which rebuilds `content_` through
 * `bannerContent()` and emits the shared `changed` signal. Getters then read `content_`, with
 * colours looked up in the theme at the moment of the read.
 */
#include "BannerState.h"

#include "AppThemeObject.h"
#include "RawEnum.h"

#include <QFont>

namespace quorvel {

namespace {

// An empty string still yields an engaged optional, because `bannerKind()` tests presence rather
// than text.
std::optional<QString> optionalText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

}  // namespace

BannerState::BannerState(QObject* parent) : QObject(parent) {
    inputs_.health = EngineHealth::ready();
    // No rebuild is needed on a theme change: `content_` holds theme roles, not colours, so
    // re-reading the properties is enough.
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, &BannerState::changed);
    refresh();
}

void BannerState::setDataRecoveryNotice(const QVariant& notice) {
    // Nullness is compared separately so that a switch between null and non-null counts even if
    // the variants compare equal.
    if (notice == notice_ && notice.isNull() == notice_.isNull()) return;
    notice_ = notice;
    inputs_.dataRecoveryNotice = optionalText(notice);
    refresh();
}

void BannerState::setDataRecoveryBackupPath(const QVariant& path) {
    if (path == backupPath_ && path.isNull() == backupPath_.isNull()) return;
    backupPath_ = path;
    inputs_.dataRecoveryBackupPath = optionalText(path);
    refresh();
}

void BannerState::setLastWriteFailed(bool failed) {
    if (failed == inputs_.lastWriteFailed) return;
    inputs_.lastWriteFailed = failed;
    refresh();
}

void BannerState::setHealthLevel(const QString& level) {
    if (level == healthLevel_) return;
    healthLevel_ = level;
    // The raw string is kept for the getter, so an unknown level reads back as given while the
    // banner treats it as healthy.
    inputs_.health.level = fromRawValue<EngineHealthLevel>(level).value_or(EngineHealthLevel::healthy);
    refresh();
}

void BannerState::setHealthCopy(const QString& copy) {
    if (copy == inputs_.health.copy) return;
    inputs_.health.copy = copy;
    refresh();
}

void BannerState::refresh() {
    content_ = bannerContent(inputs_);
    emit changed();
}

QColor BannerState::symbolColor() const {
    return AppThemeObject::instance()->color(content_.symbolColor);
}

QColor BannerState::messageColor() const {
    return AppThemeObject::instance()->color(content_.messageColor);
}

int BannerState::messageWeight() const {
    return content_.emphasisedMessage ? QFont::Medium : QFont::Normal;
}

QColor BannerState::backgroundColor() const {
    const AppThemeObject* theme = AppThemeObject::instance();
    return theme->withOpacity(theme->color(content_.background), 0.09);
}

QColor BannerState::actionTint() const {
    return AppThemeObject::instance()->color(content_.actionTint);
}

void BannerState::performAction() {
    switch (content_.kind) {
        case BannerKind::dataRecovery:
            // The path can be absent while the notice shows; nothing is emitted then.
            if (inputs_.dataRecoveryBackupPath) emit showBackupRequested(*inputs_.dataRecoveryBackupPath);
            break;
        case BannerKind::engineHealth:
            emit refreshRequested();
            break;
        case BannerKind::diskWriteFailure:
        case BannerKind::none:
            break;
    }
}

// Only emits: the banner stays until the owner changes the bound inputs, which brings the next one
// in priority forward.
void BannerState::dismiss() {
    switch (content_.kind) {
        case BannerKind::dataRecovery:
            emit dataRecoveryDismissed();
            break;
        case BannerKind::diskWriteFailure:
            emit writeFailureDismissed();
            break;
        case BannerKind::engineHealth:
        case BannerKind::none:
            break;
    }
}

}  // namespace quorvel
