/*
 * Presents the update coordinator's engine state as texts and flags for QML. No state is copied:
 * each getter asks the coordinator through vm_ when called, and the coordinator's changed signal
 * is passed on as statusChanged, which makes bindings read again. Before setVm supplies a view
 * model, the getters answer "not found", false or empty text, and checkEngine does nothing.
 */
#include "EngineStatusModel.h"

#include "DatePhrases.h"
#include "UpdateCoordinator.h"

namespace quorvel {

EngineStatusModel::EngineStatusModel(QObject* parent) : QObject(parent) {}

void EngineStatusModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    // The old links go first, otherwise a replaced view model's coordinator would keep raising
    // statusChanged here.
    connections_.disconnectAll();
    vm_ = vm;
    if (vm)
        connections_ << connect(vm->updates(), &UpdateCoordinator::changed, this, &EngineStatusModel::statusChanged);
    emit statusChanged();
}

QString EngineStatusModel::engineVersionText(const std::optional<QString>& version) {
    if (!version) return tr("not found");
    if (version->startsWith(u'v')) return *version;
    return u'v' + *version;
}

QString EngineStatusModel::lastCheckedText(const QDateTime& checkedAt, const std::optional<QString>& note) {
    const QString notePart = note ? QStringLiteral(" — ") + *note : QString();
    // Both places are filled in one call, so a "%1" inside the note stays plain text instead of
    // being taken for a placeholder.
    return tr("Last checked %1%2").arg(DatePhrases::abbreviated(checkedAt), notePart);
}

QString EngineStatusModel::engineVersionText() const {
    return engineVersionText(vm_ ? vm_->updates()->ytDlpVersion() : std::nullopt);
}

bool EngineStatusModel::showsUpdateApp() const {
    return vm_ && vm_->updates()->ytDlpUpdateAvailable();
}

bool EngineStatusModel::checkingEngine() const {
    return vm_ && vm_->updates()->isCheckingYtDlp();
}

bool EngineStatusModel::showsLastChecked() const {
    return vm_ && !checkingEngine() && vm_->updates()->ytDlpLastCheckedAt().has_value();
}

QString EngineStatusModel::lastCheckedText() const {
    // This guard makes the dereferences below valid: it rules out a missing view model and an
    // empty check time. It also blanks the text during a check.
    if (!showsLastChecked()) return {};
    const UpdateCoordinator& updates = *vm_->updates();
    return lastCheckedText(updates.ytDlpLastCheckedAt()->toDateTime(), updates.ytDlpLastCheckNote());
}

QString EngineStatusModel::engineError() const {
    return vm_ ? vm_->updates()->ytDlpUpdateError().value_or(QString()) : QString();
}

void EngineStatusModel::checkEngine() {
    if (vm_) vm_->updates()->checkYtDlpUpdate();
}

}  // namespace quorvel
