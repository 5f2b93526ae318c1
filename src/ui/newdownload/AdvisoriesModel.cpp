/*
 * Turns the state of the download form, the settings and the update checks into an ordered list of
 * notices, and keeps a list model in step with it. A watched signal runs refresh(), which gathers
 * a snapshot with inputs(), lets the static advisories() build the wanted list from that snapshot
 * alone, and merges the difference into rows_. The merge works only because advisories() appends
 * in the order of Advisory::Kind. Button presses come back as row numbers, and perform() turns the
 * action stored in that row into a call on the view model.
 */
#include "AdvisoriesModel.h"

#include "AppThemeObject.h"
#include "Numeric.h"
#include "PreviewViewModel.h"

namespace quorvel {

namespace {

using Action = Advisory::Action;

// The title doubles as the accessible name. Language and item stay empty because perform() reads
// neither for openSettings.
Action settingsAction(const QString& help, ThemeColor tint) {
    const QString title = AdvisoriesModel::tr("Settings");
    return {Action::Kind::openSettings, title, help, title, tint, {}, {}};
}

// Builds an ordinary row, where one tint colours the wash, the symbol and the button while the
// first line stays secondary. duplicateNotice() doesn't use it because its text and symbol need
// other tints.
Advisory row(Advisory::Kind kind, const char* symbol, ThemeColor tint, QString message,
             std::optional<QString> detail = std::nullopt, std::optional<Action> action = std::nullopt) {
    Advisory advisory;
    advisory.kind = kind;
    advisory.symbol = QString::fromLatin1(symbol);
    advisory.tint = tint;
    advisory.symbolTint = tint;
    advisory.textTint = ThemeColor::secondary;
    advisory.message = std::move(message);
    advisory.detail = std::move(detail);
    // The row's tint replaces whatever the action carried, so callers such as engine() can leave
    // that field as {}.
    if (action) action->tint = tint;
    advisory.action = std::move(action);
    return advisory;
}

// The feed's own note becomes the second line, and a healthy site gives no row.
std::optional<Advisory> siteHealth(const SiteStatus& site) {
    switch (site.level) {
        case SiteStatus::Level::healthy:
            return std::nullopt;
        case SiteStatus::Level::down:
            return row(Advisory::Kind::siteHealth, "exclamationmark.octagon.fill", ThemeColor::dangerText,
                       AdvisoriesModel::tr("%1 downloads are not working right now").arg(site.name), site.note);
        case SiteStatus::Level::degraded:
            return row(Advisory::Kind::siteHealth, "exclamationmark.triangle.fill", ThemeColor::warningText,
                       AdvisoriesModel::tr("%1 downloads are unreliable right now").arg(site.name), site.note);
    }
    // The switch has no default, so this return covers a level outside the three enumerators.
    return std::nullopt;
}

std::optional<Advisory> subtitleTranslation(const AdvisoryInputs& in) {
    // When a trim blocks subtitles none will be fetched, so a warning about their language would
    // be pointless.
    if (!in.downloadSubtitles || in.subtitlesBlockedByTrim) return std::nullopt;
    const SubtitleAvailability availability = SubtitleAvailability::assess(in.subtitleLanguage, in.preview);
    // The button switches to the spoken language, so without a known one there is nothing to offer
    // and the row is left out.
    if (availability.kind != SubtitleAvailability::Kind::translationOnly || availability.spokenLanguage.isEmpty())
        return std::nullopt;
    const QString spoken = availability.spokenLanguage;
    const QString trimmed = in.subtitleLanguage.trimmed();
    // A blank choice is named as English: a language of "  " trims to empty and the message shows
    // the display name of "en".
    const QString wantedName = SubtitleAvailability::displayName(trimmed.isEmpty() ? QStringLiteral("en") : trimmed);
    const QString spokenName = SubtitleAvailability::displayName(spoken);
    // The labels carry the display name, but the language field carries the raw code, because
    // perform() passes it to setSubtitleLanguage(). With a spoken code of "de", the button shows
    // displayName("de") and sets "de".
    Action use{Action::Kind::useLanguage,
               AdvisoriesModel::tr("Use %1").arg(spokenName),
               AdvisoriesModel::tr("Download the original %1 captions instead").arg(spokenName),
               AdvisoriesModel::tr("Use %1").arg(spokenName),
               ThemeColor::warningText,
               spoken,
               {}};
    // The three texts go into one arg() call, which fills all places in a single pass, so a
    // percent sign inside a name can't be taken for a placeholder. The last one is the code, as it
    // would stand in the language field.
    return row(Advisory::Kind::subtitleTranslation, "captions.bubble", ThemeColor::warningText,
               AdvisoriesModel::tr("%1 subtitles may not download for this video").arg(wantedName),
               AdvisoriesModel::tr("It's in %1, so %2 is only an automatic translation, which YouTube often refuses. "
                                   "Use “%3” for the original captions.")
                   .arg(spokenName, wantedName, spoken),
               use);
}

// Gives at most one row, since refresh() expects each kind once. A failed check comes first: with
// an error and an available update both set, only the error is shown.
std::optional<Advisory> engine(const AdvisoryInputs& in) {
    if (in.engineCheckError) {
        const QString retry = AdvisoriesModel::tr("Retry");
        return row(Advisory::Kind::engine, "exclamationmark.triangle.fill", ThemeColor::dangerText,
                   AdvisoriesModel::tr("Couldn't check the extraction engine."), in.engineCheckError,
                   Action{Action::Kind::retryEngineCheck,
                          retry,
                          AdvisoriesModel::tr("Check the extraction engine again"),
                          retry,
                          {},
                          {},
                          {}});
    }
    if (in.engineUpdateAvailable) {
        const QString update = AdvisoriesModel::tr("Update App…");
        // Without a known tag the brackets hold the translated word "new", so the message reads
        // "available (new)".
        return row(Advisory::Kind::engine, "arrow.triangle.2.circlepath.circle.fill", ThemeColor::warningText,
                   AdvisoriesModel::tr("Newer extraction engine available (%1)")
                       .arg(in.engineLatestTag.value_or(AdvisoriesModel::tr("new"))),
                   AdvisoriesModel::tr("A newer extraction engine ships inside the next Quorvel update."),
                   Action{Action::Kind::updateApp,
                          update,
                          AdvisoriesModel::tr("Check for a new Quorvel release containing the updated engine"),
                          update,
                          {},
                          {},
                          {}});
    }
    return std::nullopt;
}

}  // namespace

// Starts from a "View in Queue" button and a "Download Anyway" button, then lets the state of the
// existing download replace the parts that differ. The action is assigned to the notice only after
// the switch, so the cases can still change it.
Advisory AdvisoriesModel::duplicateNotice(const DuplicateDownload& duplicate) {
    const DuplicateDownload::Candidate& existing = duplicate.existing;
    const QString label = duplicate.existingOutputLabel();
    const QString quoted = u'"' + existing.title + u'"';
    Advisory notice;
    notice.kind = Advisory::Kind::duplicate;
    notice.tint = ThemeColor::warning;
    notice.symbolTint = ThemeColor::warningText;
    notice.textTint = ThemeColor::warningText;
    // This stays in place for a download in progress, and for a finished one that isn't in the
    // library. The item is left empty because showing the queue needs no id.
    Action queue{Action::Kind::viewInQueue,
                 tr("View in Queue"),
                 tr("View in Queue"),
                 tr("View the existing download in the queue"),
                 ThemeColor::accent,
                 {},
                 {}};
    QString again = tr("Download Anyway");
    switch (existing.state.kind) {
        case DuplicateDownload::State::Kind::paused:
            notice.symbol = QStringLiteral("pause.circle.fill");
            notice.message = tr("Already Paused in Queue");
            // Title, percentage and label are filled in one pass. With chained arg() calls, a
            // video title containing "%2" would swallow the percentage. The percent sign after %2
            // is literal, so a value of 42 reads "at 42%".
            notice.detail = tr("%1 is currently paused in your queue at %2% (%3).")
                                .arg(quoted, QString::number(Numeric::percent(existing.state.progress)), label);
            // The only action here that needs the existing item's id, which perform() hands to the
            // engine to resume it.
            queue = {Action::Kind::resumeInQueue,
                     tr("Resume in Queue"),
                     tr("Resume in Queue"),
                     tr("Resume paused download in queue"),
                     ThemeColor::accent,
                     {},
                     existing.id};
            break;
        case DuplicateDownload::State::Kind::inProgress:
            notice.symbol = QStringLiteral("exclamationmark.triangle.fill");
            notice.message = tr("Already Active in Queue");
            notice.detail = tr("%1 is currently in your download queue (%2).").arg(quoted, label);
            break;
        case DuplicateDownload::State::Kind::downloaded:
            notice.symbol = QStringLiteral("checkmark.circle.fill");
            notice.message = tr("Already Downloaded");
            notice.detail = tr("%1 was already downloaded as %2.").arg(quoted, label);
            // Only the wording changes: the second button keeps the kind downloadAnyway and so
            // runs the same code in perform().
            again = tr("Download Again");
            // Its queue item is gone: the library shows it.
            if (duplicate.inLibrary)
                queue = {Action::Kind::viewInLibrary,
                         tr("View in Library"),
                         tr("View in Library"),
                         tr("View the existing download in the library"),
                         ThemeColor::accent,
                         {},
                         {}};
            break;
    }
    notice.action = queue;
    // Title and hover help share the text chosen in the switch, while the screen reader gets the
    // longer sentence that mentions the duplicate.
    notice.secondaryAction =
        Action{Action::Kind::downloadAnyway, again, again, tr("Download anyway and create duplicate item in queue"),
               ThemeColor::warning,          {},    {}};
    return notice;
}

// Each block adds at most one row, and the blocks stand in the order of Advisory::Kind. A new
// notice must go at the place of its kind: out of order, the merge in refresh() would remove and
// insert the wrong rows.
QList<Advisory> AdvisoriesModel::advisories(const AdvisoryInputs& in) {
    QList<Advisory> list;
    // The two kinds exclude each other: the same output gets the large notice, another output of
    // the same link gets a quiet row without a button.
    if (in.duplicate) {
        if (in.duplicate->isSameOutput)
            list << duplicateNotice(*in.duplicate);
        else
            list << row(Advisory::Kind::sameLink, "square.on.square", ThemeColor::secondary,
                        tr("This video is already in your queue as %1").arg(in.duplicate->existingOutputLabel()),
                        tr("Downloading again saves a separate file in the format chosen above."));
    }
    // The warning arrives as a finished sentence and is used as the message unchanged.
    if (in.lowDiskSpaceWarning)
        list << row(Advisory::Kind::lowDiskSpace, "internaldrive.fill", ThemeColor::dangerText, *in.lowDiskSpaceWarning,
                    std::nullopt,
                    settingsAction(tr("Open settings to check or change download folder"), ThemeColor::dangerText));
    if (in.site)
        if (auto notice = siteHealth(*in.site)) list << *notice;
    // Only wontOpen deserves a row. The willConvert kind is taken up by DownloadSummaryModel,
    // which passes it to the download plan.
    if (in.editorNotice && in.editorNotice->kind == EditorCompatibility::Notice::Kind::wontOpen) {
        const auto& notice = *in.editorNotice;
        // With a height of 2160 and an editable height of 1080, the message begins "At 2160p" and
        // the detail offers "Choose 1080p" or the setting. Without an editable height, the detail
        // names the setting alone.
        list << row(Advisory::Kind::editorCompatibility, "film", ThemeColor::secondary,
                    tr("At %1p, this video may not open in common video editors").arg(notice.height),
                    notice.editableHeight
                        ? tr("Choose %1p, or turn on Editor-compatible video in Settings to convert it after "
                             "downloading.")
                              .arg(*notice.editableHeight)
                        : tr("Turn on Editor-compatible video in Settings to convert it after downloading."),
                    settingsAction(tr("Open settings to turn on Editor-compatible video"), ThemeColor::secondary));
    }
    if (auto notice = subtitleTranslation(in)) list << *notice;
    if (in.resolutionDrop) {
        const auto& drop = *in.resolutionDrop;
        // With a height of 1080 and a skipped height of 2160, the message reads "will be 1080p,
        // not 2160p". Chained arg() calls do no harm here because numbers bring in no
        // placeholders. The detail uses %1 twice, and one arg() fills both.
        list << row(Advisory::Kind::resolutionDrop, "arrow.down.right.and.arrow.up.left", ThemeColor::secondary,
                    tr("This download will be %1p, not %2p").arg(drop.height).arg(drop.skippedHeight),
                    tr("At %1p this video exists only in a format editing apps can't use, even after converting. "
                       "Turn off Editor-compatible video in Settings to get %1p.")
                        .arg(drop.skippedHeight),
                    settingsAction(tr("Open settings to turn off Editor-compatible video"), ThemeColor::secondary));
    }
    // A missing helper matters only while the user wants segments cut, so both flags are needed.
    if (in.sponsorBlock && in.sponsorBlockUnavailable)
        list << row(Advisory::Kind::sponsorBlockUnavailable, "shield.slash", ThemeColor::warningText,
                    tr("Sponsor segments will be kept"),
                    tr("SponsorBlock needs a helper that is not installed, so nothing will be cut."));
    if (auto notice = engine(in)) list << *notice;
    return list;
}

// Rows store theme colour names and data() looks up the actual colour, so a palette change needs
// no rebuild, just a repaint of the five colour roles. A new colour role must be added to this
// list.
AdvisoriesModel::AdvisoriesModel(QObject* parent) : QAbstractListModel(parent) {
    // The colours follow the desktop's palette.
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, [this] {
        // An empty list has no valid first or last index to report.
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1),
                             {TintRole, SymbolTintRole, TextTintRole, ActionTintRole, SecondaryActionTintRole});
    });
}

// Moves the model to another view model, or to none when vm is null. Setting the same one again
// does nothing and emits nothing.
void AdvisoriesModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    // The old connections must go first, or the previous view model's signals would keep running
    // refresh().
    connections_.disconnectAll();
    vm_ = vm;
    if (vm_) {
        const PreviewViewModel* form = vm_->previewVM();
        // These are the form signals behind the values read in inputs(); a value added there needs
        // its signal here, or its row goes stale. The list holds one pointer type, so a signal
        // with different parameters needs a connect of its own.
        for (auto signal : {&PreviewViewModel::sameLinkCandidatesChanged, &PreviewViewModel::libraryCopiesChanged,
                            &PreviewViewModel::selectedQualityChanged, &PreviewViewModel::selectedAudioFormatChanged,
                            &PreviewViewModel::trimInChanged, &PreviewViewModel::trimOutChanged,
                            &PreviewViewModel::lowDiskSpaceWarningChanged, &PreviewViewModel::pasteURLChanged,
                            &PreviewViewModel::previewChanged, &PreviewViewModel::downloadSubtitlesChanged,
                            &PreviewViewModel::subtitleLanguageChanged, &PreviewViewModel::enableSponsorBlockChanged,
                            &PreviewViewModel::sponsorBlockUnavailableChanged})
            connections_ << connect(form, signal, this, &AdvisoriesModel::refresh);
        connections_ << connect(vm_, &AppViewModel::settingsChanged, this, &AdvisoriesModel::refresh);
        connections_ << connect(vm_->updates(), &UpdateCoordinator::changed, this, &AdvisoriesModel::refresh);
    }
    // Handlers of vmChanged still see the old rows, as refresh() runs afterwards. With a null view
    // model that refresh empties the list.
    emit vmChanged();
    refresh();
}

AdvisoryInputs AdvisoriesModel::inputs() const {
    AdvisoryInputs in;
    // Default inputs produce no notices at all, which is how the rows disappear when there is no
    // view model.
    if (!vm_) return in;
    const PreviewViewModel& form = *vm_->previewVM();
    const UpdateCoordinator& updates = *vm_->updates();
    in.duplicate = form.duplicate();
    in.lowDiskSpaceWarning = form.lowDiskSpaceWarning();
    // The feed may be absent. The site then stays unset and no site row is made.
    if (updates.statusFeed()) in.site = updates.statusFeed()->siteStatus(form.pasteURL());
    in.editorNotice = vm_->editorNotice();
    in.downloadSubtitles = form.downloadSubtitles();
    in.subtitlesBlockedByTrim = form.subtitlesBlockedByTrim();
    in.subtitleLanguage = form.subtitleLanguage();
    in.preview = form.preview();
    in.resolutionDrop = vm_->editorResolutionDrop();
    in.sponsorBlock = form.enableSponsorBlock();
    in.sponsorBlockUnavailable = form.sponsorBlockUnavailable();
    in.engineCheckError = updates.ytDlpUpdateError();
    in.engineUpdateAvailable = updates.ytDlpUpdateAvailable();
    in.engineLatestTag = updates.ytDlpLatestTag();
    return in;
}

// Merges the new list into rows_ step by step instead of resetting the model, so views keep the
// delegates of rows that stay.
void AdvisoriesModel::refresh() {
    const QList<Advisory> next = advisories(inputs());
    const bool wasEmpty = rows_.isEmpty();
    // Both lists run in the order of the kinds, each kind at most once.
    int row = 0;
    qsizetype i = 0;
    // Walks both lists together, row in the shown one and i in the new one. From [lowDiskSpace,
    // engine] to [siteHealth, engine]: lowDiskSpace sorts before siteHealth and is removed,
    // siteHealth sorts before engine and is inserted at 0, then the two engine rows meet and are
    // compared.
    while (row < rows_.size() || i < next.size()) {
        // The shown kind is missing from the new list. The end of the new list is tested before
        // next[i] is read, which keeps the index in range.
        if (row < rows_.size() && (i >= next.size() || rows_[row].kind < next[i].kind)) {
            // Row isn't advanced, since the following row slides into its place. The change to
            // rows_ must sit between the begin and end calls for attached views to stay in step.
            beginRemoveRows({}, row, row);
            rows_.removeAt(row);
            endRemoveRows();
        } else if (row >= rows_.size() || next[i].kind < rows_[row].kind) {
            // Here next[i] exists: either the shown rows ran out and the loop condition guarantees
            // it, or the branch above would have been taken.
            beginInsertRows({}, row, row);
            rows_.insert(row, next[i]);
            endInsertRows();
            ++row;
            ++i;
        } else {
            // The same kind on both sides. The comparison covers every field of the notice and its
            // actions, so an unchanged row emits nothing.
            if (rows_[row] != next[i]) {
                rows_[row] = next[i];
                // No roles are named, which tells views that any of them may have changed.
                emit dataChanged(index(row), index(row));
            }
            ++row;
            ++i;
        }
    }
    // The signal serves the isEmpty property, so it fires only when that flips: going from 0 to 2
    // rows emits it, going from 2 to 3 doesn't.
    if (wasEmpty != rows_.isEmpty()) emit countChanged();
}

// A flat list: a valid parent is one of the rows, and rows have no children.
int AdvisoriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AdvisoriesModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes that are invalid, out of range, from another model or with a parent, so the
    // at() below always has a row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Advisory& advisory = rows_.at(index.row());
    // Looked up on each read, which is why the palette handler in the constructor only has to
    // announce a change.
    const auto color = [](ThemeColor name) { return AppThemeObject::instance()->color(name); };
    const auto& action = advisory.action;
    const auto& secondary = advisory.secondaryAction;
    switch (role) {
        case KindRole:
            return int(advisory.kind);
        case IsDuplicateNoticeRole:
            return advisory.kind == Advisory::Kind::duplicate;
        case SymbolRole:
            return advisory.symbol;
        case TintRole:
            return color(advisory.tint);
        case SymbolTintRole:
            return color(advisory.symbolTint);
        case TextTintRole:
            return color(advisory.textTint);
        // Plain item views and the named role get the same text.
        case Qt::DisplayRole:
        case MessageRole:
            return advisory.message;
        case DetailRole:
            return advisory.detail.value_or(QString());
        case HasDetailRole:
            return advisory.detail.has_value();
        case HasActionRole:
            return action.has_value();
        case ActionTitleRole:
            return action ? action->title : QString();
        case ActionHelpRole:
            return action ? action->help : QString();
        case ActionAccessibleNameRole:
            return action ? action->accessibleName : QString();
        case ActionTintRole:
            // Without an action the row's own tint is returned, so a binding still receives a
            // colour. The secondary tint does the same.
            return color(action ? action->tint : advisory.tint);
        case HasSecondaryActionRole:
            return secondary.has_value();
        case SecondaryActionTitleRole:
            return secondary ? secondary->title : QString();
        case SecondaryActionAccessibleNameRole:
            return secondary ? secondary->accessibleName : QString();
        case SecondaryActionTintRole:
            return color(secondary ? secondary->tint : advisory.tint);
        default:
            return {};
    }
}

// These are the names QML delegates bind to. The base class's names aren't merged in, so
// DisplayRole can't be reached by name from QML.
QHash<int, QByteArray> AdvisoriesModel::roleNames() const {
    return {{KindRole, "kind"},
            {IsDuplicateNoticeRole, "isDuplicateNotice"},
            {SymbolRole, "symbol"},
            {TintRole, "tint"},
            {SymbolTintRole, "symbolTint"},
            {TextTintRole, "textTint"},
            {MessageRole, "message"},
            {DetailRole, "detail"},
            {HasDetailRole, "hasDetail"},
            {HasActionRole, "hasAction"},
            {ActionTitleRole, "actionTitle"},
            {ActionHelpRole, "actionHelp"},
            {ActionAccessibleNameRole, "actionAccessibleName"},
            {ActionTintRole, "actionTint"},
            {HasSecondaryActionRole, "hasSecondaryAction"},
            {SecondaryActionTitleRole, "secondaryActionTitle"},
            {SecondaryActionAccessibleNameRole, "secondaryActionAccessibleName"},
            {SecondaryActionTintRole, "secondaryActionTint"}};
}

// The row comes from the view, so it is checked against the current list; a row out of range or
// without an action is ignored.
void AdvisoriesModel::performAction(int row) {
    if (row >= 0 && row < rows_.size() && rows_[row].action) perform(*rows_[row].action);
}

void AdvisoriesModel::performSecondaryAction(int row) {
    if (row >= 0 && row < rows_.size() && rows_[row].secondaryAction) perform(*rows_[row].secondaryAction);
}

// Each case reads only the fields its kind fills in: language for useLanguage, item for
// resumeInQueue. The rest need the kind alone.
void AdvisoriesModel::perform(const Advisory::Action& action) {
    if (!vm_) return;
    switch (action.kind) {
        case Action::Kind::openSettings:
            vm_->setSelection(SidebarSelection::settings);
            break;
        case Action::Kind::useLanguage:
            // The form's language signal is among those watched in setVm(), so the translation row
            // is judged again when the form reports the change.
            vm_->previewVM()->setSubtitleLanguage(action.language);
            break;
        case Action::Kind::retryEngineCheck:
            vm_->updates()->checkYtDlpUpdate();
            break;
        case Action::Kind::updateApp:
            // This goes to the app's updater, whereas the retry above goes to the coordinator that
            // checks the extraction engine.
            vm_->updater()->check();
            break;
        case Action::Kind::resumeInQueue:
            // Resumes first, then shows the queue, so the item is already asked to continue when
            // the page changes.
            vm_->engine()->resume(action.item);
            vm_->setSelection(SidebarSelection::queue);
            break;
        case Action::Kind::viewInQueue:
            vm_->setSelection(SidebarSelection::queue);
            break;
        case Action::Kind::viewInLibrary:
            vm_->setSelection(SidebarSelection::library);
            break;
        case Action::Kind::downloadAnyway:
            // DownloadSummaryModel passes false for an ordinary download; true is passed from this
            // button alone.
            vm_->downloadNow(true);
            break;
    }
}

}  // namespace quorvel
