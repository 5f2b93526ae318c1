#pragma once

#include "DownloadQuality.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Whether the New Download button may start a download, with the texts shown
// beside it. Texts are translated (context "DownloadReadiness").
struct DownloadReadiness {
    enum class Kind { needsLink, invalidLink, inspecting, unreadable, needsSignIn, ready };

    Kind kind = Kind::needsLink;

    DownloadReadiness() = default;
    DownloadReadiness(Kind kind) : kind(kind) {}  // implicit: a state reads as its case

    static const QList<Kind>& allCases();

    // First rule that holds: empty link, invalid link, preview being read,
    // preview failed (sign-in wanted or not), else ready.
    static DownloadReadiness resolve(const QString& link, bool isLinkValid, bool isFetchingPreview,
                                     bool hasPreviewError, bool needsSignIn);

    bool isEnabled() const;
    // Return anywhere in the form starts the download, as a dialog's default
    // button does: only once the link is ready, as the hint says.
    bool takesReturn() const;
    QString headline() const;
    std::optional<QString> detail() const;
    QString hint() const;

    bool operator==(const DownloadReadiness&) const = default;
};

inline size_t qHash(DownloadReadiness readiness, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(readiness.kind), seed);
}

// What a download will do, as short clauses shown on one line: quality, trim
// range, sponsor segments, subtitles, conversion for editing.
struct DownloadPlan {
    struct Clause {
        QString id;
        QString text;
        bool isEmphasis = false;

        bool operator==(const Clause&) const = default;
    };

    QList<Clause> clauses;

    // The trim clause names the range when both offsets are present and trimIn <
    // trimOut (none otherwise), and a single offset as where the clip starts or ends.
    DownloadPlan(const DownloadQuality& quality, std::optional<qint64> maxHeight, AudioFormat audioFormat,
                 std::optional<double> trimIn, std::optional<double> trimOut, bool sponsorBlock, bool subtitles,
                 bool convertsForEditing);
    // The same with a trim range already formatted.
    DownloadPlan(const DownloadQuality& quality, std::optional<qint64> maxHeight, AudioFormat audioFormat,
                 const std::optional<QString>& trimRange, bool sponsorBlock, bool subtitles, bool convertsForEditing);

    // The quality clause's text.
    QString qualityLabel() const;

    bool operator==(const DownloadPlan&) const = default;

private:
    void build(const DownloadQuality& quality, std::optional<qint64> maxHeight, AudioFormat audioFormat,
               const std::optional<QString>& trim, bool sponsorBlock, bool subtitles, bool convertsForEditing);
};

}  // namespace quorvel
