#pragma once

#include <QString>

namespace quorvel {
namespace YtDlpService {

// Why an engine run that reads details, a listing or the version did not give
// its answer. `errorDescription()` is the finished sentence shown to the user.
//
// Engine output is kept here only redacted (link queries cut, JSON lines
// dropped): it may hold cookie values when a browser's sign-in was used.
struct YtDlpError {
    enum class Kind {
        notTrusted,
        launchFailed,
        extractionFailed,
        invalidMetadata,
        binaryMissing,
        timedOut,
        unsupportedLink
    };

    Kind kind = Kind::extractionFailed;
    QString payload;  // notTrusted, launchFailed, extractionFailed, invalidMetadata

    static YtDlpError notTrusted(QString description) { return {Kind::notTrusted, std::move(description)}; }
    // `output`: the engine's error output, else its standard output; redacted here.
    static YtDlpError launchFailed(const QString& output);
    static YtDlpError extractionFailed(const QString& output);
    static YtDlpError invalidMetadata(QString text) { return {Kind::invalidMetadata, std::move(text)}; }
    static YtDlpError binaryMissing() { return {Kind::binaryMissing, {}}; }
    static YtDlpError timedOut() { return {Kind::timedOut, {}}; }
    // A "link" that is not http(s) with a host never reaches the engine.
    static YtDlpError unsupportedLink() { return {Kind::unsupportedLink, {}}; }

    QString errorDescription() const;
    // What the engine itself printed (redacted), empty when the sentence is all
    // ours. Decisions about the video (an age gate) are made on this, never on
    // errorDescription(), whose generic wording lists possibilities.
    QString engineOutput() const;
    // The engine itself could not work, as opposed to one unreadable video, a
    // slow site or a refused link.
    bool isEngineDown() const;
    // Whether this failure says something about the engine, so that it counts
    // against its health (see DownloadErrorPresenter::countsAgainstEngine).
    bool countsAgainstEngine() const;

    friend bool operator==(const YtDlpError&, const YtDlpError&) = default;
};

// Engine output with every link query cut to "?…", lines trimmed of spaces and
// tabs, empty and JSON lines dropped, the rest joined by line feeds; at most the
// last `maxChars` characters, whole lines where possible. redactedTail() of it
// equals redactedTail() of the raw text whenever maxChars is at least as large.
QString redactedText(const QString& raw, qsizetype maxChars = 65536);

}  // namespace YtDlpService
}  // namespace quorvel
