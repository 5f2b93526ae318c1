#pragma once

#include "DownloadQuality.h"

#include <QString>

#include <optional>

namespace quorvel {

// Turns the engine's raw failure text into what the user reads, and answers
// whether a retry can help. Pure; callable from any thread.
namespace DownloadErrorPresenter {

struct Presentation {
    QString summary;
    std::optional<QString> advice;
    std::optional<QString> detail;  // the trimmed raw text

    bool operator==(const Presentation&) const = default;
};

// A browser sign-in the engine could not find first, then a name-resolution
// failure, then an age gate, then the first rule of the
// table whose marker the text contains, else the text's tail as the summary.
Presentation present(const QString& raw, std::optional<BrowserCookieSource> browserCookies);

// What the user reads of a read that failed (a video's details, a listing):
// `failure` is its sentence, `engineOutput` what the engine itself printed. An
// age gate is judged by the engine's words alone, since the sentence for
// unreadable details names age gates only as one possibility and stands as
// written.
Presentation presentFailedRead(const QString& failure, const QString& engineOutput,
                               std::optional<BrowserCookieSource> browserCookies);

// Whether retrying cannot help. An age gate is permanent only once a browser's
// sign-in has been tried.
bool isTerminal(const QString& raw, std::optional<BrowserCookieSource> browserCookies);
// Whether the engine's failure text says something about the engine, so that it
// counts against its health: not a link it cannot read, a host that does not
// exist, a missing, private, removed, blocked or gated video, or a site that
// cannot be reached.
bool countsAgainstEngine(const QString& raw);
// Whether the site is limiting this network, so that more attempts make it worse.
bool isRateLimited(const QString& raw);
bool isAgeGated(const QString& raw);

// The message of a trim that failed after the full download was kept.
QString trimFailureMessage(const QString& reason, const QString& retainedAt);

QString ageGatedSessionAdvice();
QString ageGatedConfigureBrowserAdvice();

// The engine found no cookie database of the browser whose sign-in it was to
// borrow: that browser's name as the user knows it ("Firefox"); absent for any
// other text.
std::optional<QString> browserWithoutSignIn(const QString& raw);
// What the user reads then, with the way out.
QString noSignInSummary(const QString& browserName);

// Building blocks, exposed for tests.
std::optional<Presentation> dnsPresentation(const QString& text);
// The first single-quoted name that looks like a host ("example.com").
std::optional<QString> quotedHostname(const QString& text);
// The text's non-empty lines joined by single spaces; when longer than `limit`
// user-perceived characters, "…" and its last `limit` of them.
QString condensedTail(const QString& text, qsizetype limit);

}  // namespace DownloadErrorPresenter
}  // namespace quorvel
