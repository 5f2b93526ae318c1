#pragma once

#include "AppTheme.h"
#include "DownloadItem.h"

#include <QList>
#include <QString>

namespace quorvel {

// What a queue row explains under its status line: why a download failed, and
// in which ways a finished download differs from what was asked. Pure functions
// of the item; texts are translated, colours are theme roles.
namespace QueueCaveats {

// One explanation: a title (caption) over an optional second line (caption2,
// secondary colour), with a hover help.
struct Explanation {
    QString title;
    ThemeColor titleColor = ThemeColor::warningText;
    QString symbol;  // before the title; may be empty
    QString explanation;
    QString help;
    // Title and explanation as one phrase, for assistive technology.
    QString spoken() const;
    friend bool operator==(const Explanation&, const Explanation&) = default;
};

// The detail area of a row: the failure of a failed or trim-failed item, the
// caveats of a completed one, nothing otherwise.
QList<Explanation> detail(const DownloadItem& item);

// The engine's failure text as the user reads it: the summary, its advice and,
// as help, the whole text.
Explanation failureDetail(const QString& message, std::optional<BrowserCookieSource> browserCookies);

// The caveats of a completed download that apply, in their fixed order:
// sponsor segments kept, delivered below the request, original kept instead of
// the editing conversion, no subtitles saved.
QList<Explanation> completedCaveats(const DownloadItem& item);
bool hasCaveats(const DownloadItem& item);

Explanation sponsorSkippedDetail();
Explanation deliveredBelowRequestDetail(qint64 deliveredHeight, const DownloadQuality& quality);
Explanation keptOriginalDetail(const std::optional<QString>& codec, const QString& reason);
Explanation subtitlesMissingDetail(const QString& subtitleLanguage, const std::optional<QString>& spokenLanguage);

}  // namespace QueueCaveats
}  // namespace quorvel
