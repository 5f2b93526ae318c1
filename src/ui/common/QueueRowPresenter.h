#pragma once

#include "AppTheme.h"
#include "DownloadItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// What one queue row shows of its download, apart from its caveats and its
// actions: the title line with its badges, the link line, the thumbnail's
// sources and, above all, the status line of every status. Pure functions of
// the item (the subtitle side file is looked up elsewhere and handed in);
// texts are translated, colours are theme roles.
namespace QueueRowPresenter {

enum class TextStyle { caption, caption2 };
// What stands before or above the status text.
enum class Indicator { none, bar, indeterminateBar, spinner };
// label: a symbol and the text; line: the spinner beside the text; column: the
// bar above the text.
enum class Layout { label, line, column };

struct StatusPart {
    QString text;
    ThemeColor color = ThemeColor::secondary;
    TextStyle style = TextStyle::caption;
    QString help;  // over this part only
    friend bool operator==(const StatusPart&, const StatusPart&) = default;
};

struct StatusLine {
    Layout layout = Layout::label;
    Indicator indicator = Indicator::none;
    double barValue = 0;  // 0 to 1, for the bar
    ThemeColor indicatorColor = ThemeColor::secondary;
    QString symbol;  // before the first part, in its colour; may be empty
    QList<StatusPart> parts;
    QString help;  // over the whole line
    // The parts as one phrase, for assistive technology.
    QString spoken() const;
    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// Whether the status shows a transfer's speed or time left, which go stale
// when the engine's reports stop (the server went quiet). A reading at the
// top of the bar has the whole file: what follows is the engine's own work.
bool canStall(const DownloadItem& item);

// `stalled`: the reports of a status that canStall stopped a while ago; the
// line drops the speed and the time left and says it waits for the server.
StatusLine statusLine(const DownloadItem& item, bool stalled = false);

// The one-line status of the tray's recent rows, with the thin bar under it
// while bytes arrive.
struct CompactStatus {
    QString text;
    ThemeColor color = ThemeColor::secondary;
    // Downloading, or the fallback attempt while its progress is known; the
    // bar shows the same value as the queue row's.
    bool showsBar = false;
    ThemeColor barColor = ThemeColor::download;
    friend bool operator==(const CompactStatus&, const CompactStatus&) = default;
};
CompactStatus compactStatus(const DownloadItem& item, bool stalled = false);

// The quality badge: the audio format in capitals for audio downloads, else
// the measured height, else the quality's short name.
QString qualityLabel(const DownloadItem& item);
// The tray's shorter label: the measured height, else the quality's short
// name ("Audio" for audio downloads).
QString shortQualityLabel(const DownloadItem& item);

struct Badges {
    bool sponsorBlock = false;
    bool subtitles = false;
    QString subtitlesHelp;
    bool editorConversion = false;
    friend bool operator==(const Badges&, const Badges&) = default;
};
// `hasSubtitleSidecar`: a subtitle file lies next to the item's file.
Badges badges(const DownloadItem& item, bool hasSubtitleSidecar);
QString sponsorBlockHelp();
QString editorConversionHelp();
QString editorConversionAccessibleName();

// The link under the title, when the title is not already the link.
std::optional<QString> linkLine(const DownloadItem& item);

// The placeholder of audio downloads shows a waveform: the library's kind of
// the download, so that the queue and the library draw the same thing.
bool isAudio(const DownloadItem& item);

}  // namespace QueueRowPresenter
}  // namespace quorvel
