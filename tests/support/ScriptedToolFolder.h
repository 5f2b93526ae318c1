#pragma once

#include "BinaryLocator.h"
#include "LiveBinaryResolver.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace quorvel::test {

// A temporary tool folder holding stand-in tools (shell scripts) and its own
// SHA256SUMS, with the verifier and locations that look only there.
class ScriptedToolFolder {
public:
    // Writes `script` as the tool `name`. A trusted tool is listed with its digest,
    // an untrusted one with a digest that can never match.
    QString add(const QString& name, const QByteArray& script, bool trusted = true) {
        const QString tool = path(name);
        writeFile(tool, script, true);
        manifest_ +=
            (trusted ? QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex() : QByteArray(64, 'a')) +
            "  " + name.toUtf8() + "\n";
        writeFile(path(BinaryLocator::manifestFileName), manifest_);
        return tool;
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList folders() const { return {dir.path()}; }

    std::function<std::shared_ptr<SidecarIntegrity>()> verifierFactory() const {
        const QStringList folders = this->folders();
        return [folders] {
            return std::make_shared<SidecarIntegrity>(SidecarIntegrity::Policy::requireVerification, [folders] {
                return BinaryLocator::loadSidecarManifest(folders);
            });
        };
    }
    SidecarLocations locations() const { return SidecarLocations{folders(), {}}; }

    QTemporaryDir dir;

private:
    QByteArray manifest_;
};

}  // namespace quorvel::test
