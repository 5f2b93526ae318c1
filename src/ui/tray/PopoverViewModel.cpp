/*
 * Turns the view model's state into what the tray's small window shows, and its clicks into calls
 * on that view model. The static rules choose texts and colour roles; the getters apply them to
 * the current state at each read, so a change needs only the matching signal. setVm() wires the
 * view model's signals to those signals, and the setters rely on that route instead of emitting
 * themselves. The start button's answer is the exception: it is kept here, set by start() and put
 * back to idle by a delayed task.
 */
#include "PopoverViewModel.h"

#include "AppThemeObject.h"
#include "DownloadEngine.h"
#include "DownloadOptionsModel.h"
#include "PreviewViewModel.h"
#include "UpdateCoordinator.h"

namespace quorvel {

namespace {

// Looks the role up at each call and keeps no colour, so a palette change needs only new signals
// for QML to read again.
QColor themed(ThemeColor role) {
    return AppThemeObject::instance()->color(role);
}

}  // namespace

// ---- rules ----

PopoverViewModel::Header PopoverViewModel::header(EngineHealthLevel level, bool refreshing) {
    // Tested before the level, so an engine that is down still reads "Checking status…" with the
    // spinner while a refresh runs.
    if (refreshing) return {tr("Checking status…"), true, ThemeColor::secondary};
    switch (level) {
        case EngineHealthLevel::healthy:
            break;
        case EngineHealthLevel::degraded:
            return {tr("Extraction degraded"), false, ThemeColor::warningText};
        case EngineHealthLevel::down:
            return {tr("Video engine unavailable"), false, ThemeColor::dangerText};
    }
    // Healthy leaves the switch and lands here, as would a value outside the enum.
    return {tr("Video engine ready"), false, ThemeColor::successText};
}

// An empty result means no strip: showsHealthStrip() tests only whether there is a value.
std::optional<PopoverViewModel::Strip> PopoverViewModel::healthStrip(EngineHealthLevel level) {
    switch (level) {
        case EngineHealthLevel::healthy:
            return std::nullopt;
        case EngineHealthLevel::degraded:
            return Strip{ThemeColor::warning, ThemeColor::warningText};
        case EngineHealthLevel::down:
            return Strip{ThemeColor::danger, ThemeColor::dangerText};
    }
    return std::nullopt;
}

PopoverViewModel::StartLook PopoverViewModel::startLook(AppViewModel::DownloadOutcome outcome) {
    using Outcome = AppViewModel::DownloadOutcome;
    // A resumed download counts as success too; each other outcome is a refusal and needs a
    // sentence in refusalText().
    return outcome == Outcome::queued || outcome == Outcome::resumed ? StartLook::queued : StartLook::refused;
}

QString PopoverViewModel::refusalText(AppViewModel::DownloadOutcome outcome) {
    using Outcome = AppViewModel::DownloadOutcome;
    switch (outcome) {
        case Outcome::noLink:
            return tr("Paste a link first");
        case Outcome::invalidLink:
            return tr("Not a valid video link");
        case Outcome::needsSignIn:
            return tr("Needs a browser sign-in: choose one in Settings");
        case Outcome::blockedByDuplicate:
            return tr("Already in the queue");
        case Outcome::alreadyDownloaded:
            return tr("Already downloaded");
        // Success has no refusal, so start() can pass this text on for each outcome without
        // testing it first.
        case Outcome::resumed:
        case Outcome::queued:
            break;
    }
    return {};
}

// ---- the model ----

PopoverViewModel::PopoverViewModel(QObject* parent) : PopoverViewModel(Environment{}, parent) {}

// The initializer writes the completed desktop back into the parameter, so commands_ and
// environment_ start from the same one. The move has to wait for the body, because commands_ still
// reads the parameter.
PopoverViewModel::PopoverViewModel(Environment environment, QObject* parent)
    : QObject(parent), commands_(environment.desktop = environment.desktop.withDefaults()) {
    // Must come before recent_ is made, which takes its executor and background from environment_.
    environment_ = std::move(environment);
    recent_ = new QueueListModel(environment_.desktop.executor, environment_.desktop.background, this);
    recent_->setLimit(recentCount);
    menu_ = new QueueMenuModel(this);

    connect(recent_, &QAbstractItemModel::rowsInserted, this, &PopoverViewModel::countsChanged);
    connect(recent_, &QAbstractItemModel::rowsRemoved, this, &PopoverViewModel::countsChanged);
    connect(recent_, &QueueListModel::countsChanged, this, &PopoverViewModel::countsChanged);
    // The row is an index into qualitiesToShow(), so the chips made in refreshQualities() must
    // keep that list's order.
    connect(&qualities_, &ChoiceChipsModel::chosen, this, [this](int row) {
        if (PreviewViewModel* form = preview()) form->setSelectedQuality(form->qualitiesToShow().value(row));
    });
    // Colours follow the desktop's palette.
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, [this] {
        emit healthChanged();
        emit smartModeChanged();
        emit startLookChanged();
    });
}

PopoverViewModel::~PopoverViewModel() {
    // The pending task holds a bare `this`; left to run, it would call setLook() on a destroyed
    // object.
    feedbackReset_.cancel();
}

void PopoverViewModel::setVm(AppViewModel* vm) {
    if (vm == vm_) return;
    // Dropped before the switch, so the former view model can no longer trigger signals or refill
    // the chips here.
    connections_.disconnectAll();
    vm_ = vm;
    if (vm) {
        connections_ << connect(vm->updates(), &UpdateCoordinator::changed, this, &PopoverViewModel::healthChanged);
        connections_ << connect(vm, &AppViewModel::settingsChanged, this, &PopoverViewModel::smartModeChanged);
        PreviewViewModel* form = vm->previewVM();
        connections_ << connect(form, &PreviewViewModel::pasteURLChanged, this, &PopoverViewModel::linkChanged);
        // The label is made from both the selected quality and the greatest height, so a change of
        // either has to rebuild it along with the chips.
        for (auto signal : {&PreviewViewModel::selectedQualityChanged, &PreviewViewModel::availableQualitiesChanged,
                            &PreviewViewModel::availableMaxHeightChanged})
            connections_ << connect(form, signal, this, &PopoverViewModel::refreshQualities);
    }
    recent_->setEngine(vm ? vm->engine() : nullptr);
    // Emits qualityChanged itself, which is why that signal is missing from those below. The start
    // look does not depend on the view model and stays as it is.
    refreshQualities();
    emit vmChanged();
    emit healthChanged();
    emit smartModeChanged();
    emit linkChanged();
    emit countsChanged();
}

PreviewViewModel* PopoverViewModel::preview() const {
    return vm_ ? vm_->previewVM() : nullptr;
}

// ---- health ----

PopoverViewModel::Header PopoverViewModel::currentHeader() const {
    // Without a view model the header reads "Video engine ready", with no spinner, and
    // currentStrip() agrees by giving no strip.
    if (!vm_) return header(EngineHealthLevel::healthy, false);
    return header(vm_->updates()->health().level, vm_->updates()->isRefreshingStatusFeed());
}

std::optional<PopoverViewModel::Strip> PopoverViewModel::currentStrip() const {
    return vm_ ? healthStrip(vm_->updates()->health().level) : std::nullopt;
}

QColor PopoverViewModel::dotColor() const {
    return themed(currentHeader().dot);
}

QString PopoverViewModel::healthCopy() const {
    return vm_ ? vm_->updates()->health().copy : QString();
}

QColor PopoverViewModel::stripColor() const {
    // With no strip to show, the default Strip's warning colours are returned, so the property
    // still has a valid value.
    return themed(currentStrip().value_or(Strip{}).color);
}

QColor PopoverViewModel::stripTextColor() const {
    return themed(currentStrip().value_or(Strip{}).text);
}

// ---- Smart Mode ----

bool PopoverViewModel::smartMode() const {
    return vm_ && vm_->settings().isSmartModeEnabled;
}

QColor PopoverViewModel::smartModeTint() const {
    return themed(smartMode() ? ThemeColor::accentText : ThemeColor::secondary);
}

QString PopoverViewModel::smartModeHelp() const {
    return tr("1-Click Smart Mode is %1. Click to toggle.").arg(smartMode() ? tr("ON") : tr("OFF"));
}

// Flips one flag in a copy and hands the whole settings back. smartModeChanged follows from the
// view model's settingsChanged, not from here.
void PopoverViewModel::toggleSmartMode() {
    if (!vm_) return;
    AppSettings changed = vm_->settings();
    changed.isSmartModeEnabled = !changed.isSmartModeEnabled;
    vm_->setSettings(changed);
}

// ---- the link ----

QString PopoverViewModel::link() const {
    return vm_ ? vm_->previewVM()->pasteURL() : QString();
}

// Writes to the form, which holds the only copy of the link; linkChanged comes back through
// pasteURLChanged.
void PopoverViewModel::setLink(const QString& link) {
    if (PreviewViewModel* form = preview()) form->setPasteURL(link);
}

bool PopoverViewModel::canStart() const {
    return vm_ && PreviewViewModel::isValidURL(link());
}

void PopoverViewModel::clearLink() {
    setLink(QString());
}

QString PopoverViewModel::qualityLabel() const {
    const PreviewViewModel* form = preview();
    return form ? form->selectedQuality().displayLabel(form->availableMaxHeight()) : QString();
}

void PopoverViewModel::refreshQualities() {
    const PreviewViewModel* form = preview();
    qualities_.setChips(form ? DownloadOptionsModel::qualityChips(*form) : QList<ChoiceChipsModel::Chip>{});
    emit qualityChanged();
}

// ---- start ----

void PopoverViewModel::start() {
    // Also covers a missing view model, so vm_ can be used below without another test.
    if (!canStart()) return;
    const AppViewModel::DownloadOutcome outcome = vm_->downloadNow(false);
    // Set before the timer starts, so the answer shows at once and the idle call can only come
    // after it.
    setLook(startLook(outcome), refusalText(outcome));
    // Each start keeps its answer for the whole time from itself.
    feedbackReset_.cancel();
    // With the default 2000 ms, starts at 0 and 1500 ms show the second answer until 3500 ms; with
    // the first task still pending, it would end at 2000 ms.
    feedbackReset_ =
        environment_.desktop.executor->postAfter(environment_.feedbackDuration, [this] { setLook(StartLook::idle); });
}

void PopoverViewModel::setLook(StartLook look, const QString& refusal) {
    // Two queued starts in a row emit nothing the second time, though start() still renews the
    // timer. A different refusal text counts as a change even when the look stays refused.
    if (look == look_ && refusal == refusal_) return;
    look_ = look;
    refusal_ = refusal;
    emit startLookChanged();
}

QString PopoverViewModel::startSymbol() const {
    switch (look_) {
        case StartLook::queued:
            return QStringLiteral("checkmark.circle.fill");
        case StartLook::refused:
            return QStringLiteral("exclamationmark.triangle.fill");
        case StartLook::idle:
            break;
    }
    return QStringLiteral("arrow.down.circle.fill");
}

QColor PopoverViewModel::startTint() const {
    switch (look_) {
        case StartLook::queued:
            return themed(ThemeColor::successText);
        case StartLook::refused:
            return themed(ThemeColor::warningText);
        case StartLook::idle:
            break;
    }
    return themed(ThemeColor::accentText);
}

QString PopoverViewModel::startHelp() const {
    switch (look_) {
        case StartLook::queued:
            return tr("Download queued");
        case StartLook::refused:
            return refusal_;
        case StartLook::idle:
            break;
    }
    return tr("Start download");
}

// ---- recent downloads ----

QString PopoverViewModel::queueCountText() const {
    return tr("%1 in queue").arg(recent_->queueSize());
}

QString PopoverViewModel::fullQueueText() const {
    return tr("View Full Queue (%1)").arg(recent_->queueSize());
}

void PopoverViewModel::refreshStatus() {
    // Emits nothing here: the spinner appears when the coordinator reports its change, which
    // setVm() ties to healthChanged.
    if (vm_) vm_->updates()->refreshStatusFeed();
}

void PopoverViewModel::perform(const QString& id, int action) {
    // QML sends a plain int, so the range is checked before the cast. This relies on pause being
    // the first QueueAction and remove the last.
    if (action < int(QueueAction::pause) || action > int(QueueAction::remove)) return;
    DownloadEngine* engine = recent_->engine();
    // Looked up anew for each call, since the row may have gone between the drawing and the click;
    // an id that finds no item does nothing.
    const DownloadItem* item = recent_->item(QUuid::fromString(id));
    if (engine && item) commands_.perform(*engine, *item, QueueAction(action));
}

bool PopoverViewModel::prepareMenu(const QString& id) {
    const DownloadItem* item = recent_->item(QUuid::fromString(id));
    // Returns before touching anything, so the menu and menuItemID_ keep describing the same
    // earlier item.
    if (!item) return false;
    menuItemID_ = item->id;
    menu_->setEntries(QueueRowActions::compactMenu(*item));
    return true;
}

}  // namespace quorvel
