/*
 * Maps a tool name to an executable path, or to a failure that can explain itself. The three named
 * getters all go through resolve, which looks in the bundled folders and asks the shared integrity
 * object about the first executable it meets. That copy settles the outcome, accepted or refused.
 * System paths come into play only when no bundled folder has an executable and the policy allows
 * it.
 */
#include "LiveBinaryResolver.h"

#include "AppLog.h"

namespace quorvel {

QString SidecarResolutionFailure::description() const {
    using VK = SidecarIntegrity::Verdict::Kind;
    // A missing tool was never verified, so its verdict is not consulted.
    if (kind == Kind::notFound)
        return QStringLiteral("The %1 engine is missing from the app's installation. Reinstall the app.").arg(name);
    switch (verdict.kind) {
        case VK::verified:
            return QStringLiteral("The bundled %1 engine is trusted.").arg(name);
        case VK::digestMismatch:
            return QStringLiteral(
                       "The bundled %1 engine does not match this build's checksum, so it was not run. Reinstall the "
                       "app to restore it.")
                .arg(name);
        case VK::notInManifest:
            return QStringLiteral(
                       "The bundled %1 engine is not listed in this build's checksum manifest, so it was "
                       "not run.")
                .arg(name);
        case VK::unreadable:
            // Joined piece by piece, so a percent sequence inside the reason stays as it is.
            return QStringLiteral("The bundled ") + name + QStringLiteral(" engine could not be verified (") +
                   verdict.reason + QStringLiteral(") and was not run. Reinstall the app.");
        case VK::manifestUnavailable:
            return QStringLiteral(
                       "This build shipped no checksum manifest, so the %1 engine cannot be verified and was not run.")
                .arg(name);
    }
    return {};
}

// Each tool gets three candidates, tried in this order; for ffmpeg the last is "/usr/bin/ffmpeg".
QHash<QString, QStringList> SidecarLocations::defaultSystemPaths() {
    QHash<QString, QStringList> paths;
    for (const QString& name : {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")})
        paths.insert(name, {QStringLiteral("/home/linuxbrew/.linuxbrew/bin/") + name,
                            QStringLiteral("/usr/local/bin/") + name, QStringLiteral("/usr/bin/") + name});
    return paths;
}

LiveBinaryResolver::LiveBinaryResolver(std::shared_ptr<SidecarIntegrity> integrity, SidecarIntegrity::Policy policy,
                                       SidecarLocations locations)
    : integrity_(std::move(integrity)), policy_(policy), locations_(std::move(locations)) {}

SidecarResolution LiveBinaryResolver::ytDlpPath() {
    return resolve(QStringLiteral("yt-dlp"));
}
SidecarResolution LiveBinaryResolver::ffmpegPath() {
    return resolve(QStringLiteral("ffmpeg"));
}
SidecarResolution LiveBinaryResolver::ffprobePath() {
    return resolve(QStringLiteral("ffprobe"));
}

SidecarResolution LiveBinaryResolver::resolve(const QString& name) {
    for (const QString& folder : locations_.bundledFolders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        // A file that fails this test counts as absent: the search moves on and no refusal is
        // reported.
        if (!BinaryLocator::isExecutableFile(candidate)) continue;
        const SidecarIntegrity::Verdict verdict = integrity_->verify(candidate);
        // Acceptance rests on isTrusted; the verdict only supplies the explanation for the log and
        // the failure.
        if (integrity_->isTrusted(candidate)) return ResolvedSidecar{candidate, name, ResolvedSidecar::Origin::bundled};
        qCWarning(AppLog::engine()).noquote()
            << "Refusing bundled" << name << ":"
            << SidecarResolutionFailure::integrityRejected(name, verdict).description();
        // Returning here also keeps a refused copy from being replaced by a system one, even under
        // allowUnverified.
        return SidecarResolution::failure(SidecarResolutionFailure::integrityRejected(name, verdict));
    }
    if (policy_ == SidecarIntegrity::Policy::allowUnverified) {
        // A name without an entry yields an empty list and so ends as notFound.
        for (const QString& candidate : locations_.systemPaths.value(name)) {
            if (!BinaryLocator::isExecutableFile(candidate)) continue;
            qCCritical(AppLog::engine()).noquote()
                << QStringLiteral("Using unverified system sidecar at %1 \u2014 debug build only").arg(candidate);
            // The origin lets a caller tell this copy from a verified bundled one.
            return ResolvedSidecar{candidate, name, ResolvedSidecar::Origin::systemFallback};
        }
    }
    // Under requireVerification this is the result even when a system copy exists, since those
    // paths were not searched.
    return SidecarResolution::failure(SidecarResolutionFailure::notFound(name));
}

}  // namespace quorvel
