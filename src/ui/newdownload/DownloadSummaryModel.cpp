/*
 * Works out whether a download can start and how to describe it, computing each answer from the
 * form on request instead of storing it. The static readiness() and plan() judge a given form, and
 * the member versions supply the current one or a default when there is none. Signals from the
 * form and the settings are passed on as a single changed(), which tells readers to ask again.
 */
#include "DownloadSummaryModel.h"

#include "PreviewViewModel.h"
#include "WebLink.h"

namespace quorvel {

DownloadSummaryModel::DownloadSummaryModel(QObject* parent) : QObject(parent) {}

DownloadReadiness DownloadSummaryModel::readiness(const PreviewViewModel& form) {
    const bool hasError = form.previewError().has_value();
    // A sign-in need counts only together with a preview error.
    return DownloadReadiness::resolve(form.pasteURL(), WebLink::isValid(form.pasteURL()), form.isFetchingPreview(),
                                      hasError, hasError && form.needsBrowserSignIn());
}

DownloadPlan DownloadSummaryModel::plan(const PreviewViewModel& form, bool convertsForEditing) {
    // The plan names the cut the download will make, the one that keeps no subtitles.
    const bool cuts = form.subtitlesBlockedByTrim();
    // A trim that blocks subtitles is passed on and subtitles are turned off; otherwise both trim
    // points are dropped.
    return DownloadPlan(form.selectedQuality(), form.availableMaxHeight(), form.selectedAudioFormat(),
                        cuts ? form.trimIn() : std::nullopt, cuts ? form.trimOut() : std::nullopt,
                        form.enableSponsorBlock(), form.downloadSubtitles() && !cuts, convertsForEditing);
}

void DownloadSummaryModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    connections_.disconnectAll();
    vm_ = vm;
    if (vm_) {
        const PreviewViewModel* form = vm_->previewVM();
        for (auto signal : {&PreviewViewModel::pasteURLChanged, &PreviewViewModel::isFetchingPreviewChanged,
                            &PreviewViewModel::previewErrorChanged, &PreviewViewModel::isPreviewErrorAgeGatedChanged,
                            &PreviewViewModel::previewChanged, &PreviewViewModel::selectedQualityChanged,
                            &PreviewViewModel::availableMaxHeightChanged, &PreviewViewModel::selectedAudioFormatChanged,
                            &PreviewViewModel::trimInChanged, &PreviewViewModel::trimOutChanged,
                            &PreviewViewModel::enableSponsorBlockChanged, &PreviewViewModel::downloadSubtitlesChanged})
            connections_ << connect(form, signal, this, &DownloadSummaryModel::changed);
        // The sign-in test and the conversion for editing read the settings.
        connections_ << connect(vm_, &AppViewModel::settingsChanged, this, &DownloadSummaryModel::changed);
    }
    emit vmChanged();
    emit changed();
}

DownloadReadiness DownloadSummaryModel::readiness() const {
    return vm_ ? readiness(*vm_->previewVM()) : DownloadReadiness();
}

DownloadPlan DownloadSummaryModel::plan() const {
    if (!vm_) return DownloadPlan(DownloadQuality(), std::nullopt, AudioFormat::mp3, {}, {}, false, false, false);
    const auto notice = vm_->editorNotice();
    // Only willConvert counts as a conversion; a wontOpen notice leaves the plan unconverted.
    return plan(*vm_->previewVM(), notice && notice->kind == EditorCompatibility::Notice::Kind::willConvert);
}

QStringList DownloadSummaryModel::otherClauses() const {
    QStringList texts;
    // Emphasised clauses are left out here, but accessibleSummary() reads out all of them.
    for (const DownloadPlan::Clause& clause : plan().clauses)
        if (!clause.isEmphasis) texts << clause.text;
    return texts;
}

QString DownloadSummaryModel::accessibleSummary() const {
    QStringList parts{headline()};
    // An empty detail is skipped, or the joined text would hold two commas in a row.
    if (!detail().isEmpty()) parts << detail();
    for (const DownloadPlan::Clause& clause : plan().clauses) parts << clause.text;
    return parts.join(QStringLiteral(", "));
}

QString DownloadSummaryModel::downloadAccessibleName() const {
    return tr("Download %1").arg(qualityLabel());
}

void DownloadSummaryModel::download() {
    if (canDownload()) vm_->downloadNow(false);
}

// The result says whether the Return key was used: false means nothing was started.
bool DownloadSummaryModel::downloadOnReturn() {
    if (!vm_ || !readiness().takesReturn()) return false;
    vm_->downloadNow(false);
    return true;
}

}  // namespace quorvel
