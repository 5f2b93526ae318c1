/*
 * Maps a download item to the buttons, menu lines and double click its row offers, using only its
 * status, file path and title. The builders in the unnamed namespace fill descriptors, and the
 * public functions choose among them by status. Nothing is carried out here: a descriptor just
 * names a QueueAction, which QueueRowCommands::perform takes together with the item. The full row
 * and the compact one have separate functions, so a change to what a status offers usually has to
 * be made in both.
 */
#include "QueueRowActions.h"

#include "TranslationContext.h"

namespace quorvel::QueueRowActions {

namespace {

using Kind = DownloadStatus::Kind;

constexpr TranslationContext tr{"QueueRowActions"};

// A recorded path counts even when it is empty: opening it then tells why not.
bool hasFile(const DownloadItem& item) {
    return item.filePath.has_value();
}

// The accessible hint and the enabled, destructive and busy flags stay at the descriptor's
// defaults; callers that need others set them on the returned value.
QueueActionDescriptor button(QueueAction action, const QString& text, const QString& symbol, ThemeColor tint,
                             const QString& help, const QString& accessibleName) {
    QueueActionDescriptor d;
    d.action = action;
    d.text = text;
    d.symbol = symbol;
    d.tint = tint;
    d.help = help;
    d.accessibleName = accessibleName;
    return d;
}

// The tint tells the two uses apart: accent where Retry is the main button of a failed item,
// warning where it stands beside Resume on a paused one.
QueueActionDescriptor retryButton(const QString& name, ThemeColor tint) {
    return button(QueueAction::retry, tr("Retry"), {}, tint, {}, tr("Retry download for %1").arg(name));
}

// The help comes from the caller because the file may be the finished video or the untrimmed one.
QueueActionDescriptor revealButton(const QString& name, const QString& help) {
    return button(QueueAction::reveal, tr("Show"), QStringLiteral("folder"), ThemeColor::secondary, help,
                  tr("Show %1 in File Manager").arg(name));
}

// Menu entries read as they are: the menu belongs to the row it was opened on.
QueueMenuEntry entry(QueueAction action, const QString& text, const QString& symbol) {
    QueueMenuEntry line;
    line.entry = button(action, text, symbol, ThemeColor::primaryText, {}, text);
    return line;
}

// With the text left empty, the help and the accessible name are the only words such a button has.
QueueActionDescriptor glyph(QueueAction action, const QString& symbol, const QString& help,
                            const QString& accessibleName) {
    return button(action, {}, symbol, ThemeColor::secondary, help, accessibleName);
}

QueueMenuEntry divider() {
    // The nested entry keeps its defaults, and the default action is remove, so code reading a
    // menu must test separator before it looks at the entry.
    QueueMenuEntry line;
    line.separator = true;
    return line;
}

// Open and Show of a delivered file, then a divider.
QList<QueueMenuEntry> fileEntries(const DownloadItem& item) {
    // A trim-failed item gets nothing here even when it has a file, since menu words those entries
    // differently. The closing divider counts on the caller appending more, as menu and
    // compactMenu both do.
    if (item.status.kind != Kind::completed || !hasFile(item)) return {};
    return {entry(QueueAction::open, tr("Open Video"), QStringLiteral("play.circle")),
            entry(QueueAction::reveal, tr("Show in File Manager"), QStringLiteral("folder")), divider()};
}

QueueMenuEntry copyLinkEntry() {
    return entry(QueueAction::copyLink, tr("Copy Link"), QStringLiteral("doc.on.doc"));
}

}  // namespace

std::optional<QueueActionDescriptor> primary(const DownloadItem& item) {
    const QString name = item.displayTitle();
    // Tested before the switch, so whatever isRunning accepts gets Pause without needing a case
    // below.
    if (item.status.isRunning())
        return button(QueueAction::pause, tr("Pause"), {}, ThemeColor::warning, {},
                      tr("Pause download for %1").arg(name));
    switch (item.status.kind) {
        case Kind::pausing: {
            QueueActionDescriptor pausing = button(QueueAction::pause, tr("Pausing…"), {}, ThemeColor::secondary, {},
                                                   tr("Pausing in progress for %1").arg(name));
            // The pause is already asked for, so the button keeps its place and its action but
            // cannot be pressed again.
            pausing.enabled = false;
            return pausing;
        }
        case Kind::paused:
            return button(QueueAction::resume, tr("Resume"), {}, ThemeColor::accent, {},
                          tr("Resume download for %1").arg(name));
        case Kind::failed:
            return retryButton(name, ThemeColor::accent);
        case Kind::trimFailed:
            // The action is the same as for a failed item, and perform hands the engine only the
            // id, so the wording alone tells the user that this retry is about the trim.
            return button(QueueAction::retry, tr("Retry Trim"), {}, ThemeColor::accent,
                          tr("Retry trimming the download you already have"), tr("Retry trimming for %1").arg(name));
        case Kind::completed:
            // Without a recorded path there is nothing to open, so the row has no main button at
            // all.
            if (!hasFile(item)) return std::nullopt;
            return button(QueueAction::open, tr("Open"), QStringLiteral("play.fill"), ThemeColor::accent,
                          tr("Play video in default player"), tr("Open %1 in default player").arg(name));
        default:  // queued
            return std::nullopt;
    }
}

QList<QueueActionDescriptor> secondary(const DownloadItem& item) {
    const QString name = item.displayTitle();
    switch (item.status.kind) {
        case Kind::paused:
            return {retryButton(name, ThemeColor::warning)};
        case Kind::trimFailed: {
            QList<QueueActionDescriptor> buttons;
            // Showing the file needs a recorded path, while Download Again fetches from the URL
            // and is offered either way.
            if (hasFile(item)) buttons << revealButton(name, tr("Show the untrimmed download in the file manager"));
            buttons << button(QueueAction::restartDownload, tr("Download Again"), {}, ThemeColor::secondary,
                              tr("Discard cached video and download fresh from URL"),
                              tr("Download again from beginning for %1").arg(name));
            return buttons;
        }
        case Kind::completed:
            if (hasFile(item)) return {revealButton(name, tr("Show file in the file manager"))};
            return {};
        default:
            return {};
    }
}

QueueActionDescriptor deleteButton(const DownloadItem& item) {
    QueueActionDescriptor d;
    d.action = QueueAction::remove;
    d.symbol = QStringLiteral("trash");
    d.tint = ThemeColor::danger;
    d.destructive = true;
    d.accessibleName = tr("Delete %1 from queue").arg(item.displayTitle());
    // The branches differ in wording only; the action is remove in both.
    if (item.status.isRunning()) {
        d.help = tr("Cancel this download and remove it");
        d.accessibleHint = tr("Cancels the download in progress. The file on disk is not deleted.");
    } else {
        d.help = tr("Remove from queue");
        d.accessibleHint = tr("Removes this row from the queue. The file on disk is not deleted.");
    }
    return d;
}

// The order of the checks is the order on screen. A completed item with a file gives Open, Show,
// divider, Copy Link, divider, Remove; a queued one gives just Copy Link, divider, Remove.
QList<QueueMenuEntry> menu(const DownloadItem& item) {
    QList<QueueMenuEntry> lines = fileEntries(item);
    const Kind kind = item.status.kind;
    if (kind == Kind::failed)
        lines << entry(QueueAction::retry, tr("Retry Download"), QStringLiteral("arrow.clockwise"));
    if (kind == Kind::trimFailed && hasFile(item)) {
        lines << entry(QueueAction::retry, tr("Retry Trim"), QStringLiteral("scissors"))
              << entry(QueueAction::restartDownload, tr("Restart Download from Beginning"),
                       QStringLiteral("arrow.clockwise"))
              << divider() << entry(QueueAction::open, tr("Open Untrimmed Video"), QStringLiteral("play.circle"))
              << entry(QueueAction::reveal, tr("Show in File Manager"), QStringLiteral("folder")) << divider();
    }
    if (kind == Kind::paused) lines << entry(QueueAction::resume, tr("Resume Download"), QStringLiteral("play.fill"));
    // A list of kinds of its own, not isRunning: a change to one does not reach the other.
    if (kind == Kind::downloading || kind == Kind::converting || kind == Kind::merging)
        lines << entry(QueueAction::pause, tr("Pause Download"), QStringLiteral("pause.fill"));
    lines << copyLinkEntry() << divider();
    QueueMenuEntry remove = entry(QueueAction::remove, tr("Remove from Queue"), QStringLiteral("trash"));
    // Set after building, because entry leaves the flag false and tints every line primaryText.
    remove.entry.destructive = true;
    remove.entry.tint = ThemeColor::dangerText;
    lines << remove;
    return lines;
}

bool opensOnDoubleClick(const DownloadItem& item) {
    // The path alone is not enough: a paused or failed item does not open even if it has one
    // recorded.
    return hasFile(item) && (item.status.kind == Kind::completed || item.status.kind == Kind::trimFailed);
}

QList<QueueActionDescriptor> compactControls(const DownloadItem& item) {
    const QString name = item.displayTitle();
    if (item.status.isRunning())
        return {glyph(QueueAction::pause, QStringLiteral("pause.fill"), tr("Pause"), tr("Pause %1").arg(name))};
    switch (item.status.kind) {
        case Kind::pausing: {
            QueueActionDescriptor pausing = glyph(QueueAction::pause, {}, tr("Pausing…"), tr("Pausing %1").arg(name));
            pausing.enabled = false;
            // The symbol was left empty above, so the spinner that busy asks for has the place to
            // itself.
            pausing.busy = true;
            return {pausing};
        }
        case Kind::paused:
            return {glyph(QueueAction::resume, QStringLiteral("play.fill"), tr("Resume"), tr("Resume %1").arg(name))};
        case Kind::failed:
            return {
                glyph(QueueAction::retry, QStringLiteral("arrow.clockwise"), tr("Retry"), tr("Retry %1").arg(name))};
        case Kind::trimFailed:
            return {glyph(QueueAction::retry, QStringLiteral("scissors"), tr("Retry Trim"),
                          tr("Retry trimming %1").arg(name))};
        case Kind::completed:
            // Both controls work on the file, so they come and go together.
            if (!hasFile(item)) return {};
            return {glyph(QueueAction::open, QStringLiteral("play.fill"), tr("Play video"), tr("Play %1").arg(name)),
                    glyph(QueueAction::reveal, QStringLiteral("folder"), tr("Show in File Manager"),
                          tr("Show %1 in File Manager").arg(name))};
        default:  // queued
            return {};
    }
}

QueueActionDescriptor compactRemove(const DownloadItem& item) {
    QueueActionDescriptor remove =
        glyph(QueueAction::remove, QStringLiteral("trash"), tr("Remove"), tr("Remove %1").arg(item.displayTitle()));
    remove.destructive = true;
    return remove;
}

QList<QueueMenuEntry> compactMenu(const DownloadItem& item) {
    // The divider arrives with the file entries, so Copy Link never has a stray one above it: with
    // a file the menu is Open, Show, divider, Copy Link, and otherwise Copy Link alone.
    return fileEntries(item) << copyLinkEntry();
}

}  // namespace quorvel::QueueRowActions
