/*
 * Checks the tools staged in the build tree by hashing and running the very files found there, and
 * reads the information file staged beside them. The tests stage nothing themselves, so the build
 * must have done that before they run. They share no state and can run in any order: one compares
 * the manifest with the files, two start the tools as separate processes, and the last parses the
 * JSON.
 */
#include "InstallLayout.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
QString toolDir() {
    return test::buildDir() + QStringLiteral("/libexec/quorvel");
}
}  // namespace

// Works in two steps: each line's digest is computed again from the file it names, then the
// collected names must be exactly the three expected. A missing, extra or repeated entry fails the
// second step.
TEST(StagedTools, ManifestListsEveryStagedToolWithItsExactDigest) {
    const QByteArray manifest = test::readFile(toolDir() + QStringLiteral("/SHA256SUMS"));
    ASSERT_FALSE(manifest.isEmpty());
    QStringList listed;
    for (const QByteArray& line : manifest.split('\n')) {
        // Splitting after the final newline leaves an empty last piece.
        if (line.isEmpty()) continue;
        const int space = line.indexOf("  ");
        // A SHA-256 digest is 64 hex digits, so the two blanks must start at index 64 and the name
        // at 66. A line without them gives -1 and ends the test before it is cut up.
        ASSERT_EQ(space, 64) << line.constData();
        const QString name = QString::fromUtf8(line.mid(space + 2));
        const QByteArray digest =
            QCryptographicHash::hash(test::readFile(toolDir() + QLatin1Char('/') + name), QCryptographicHash::Sha256);
        EXPECT_EQ(line.left(space), digest.toHex()) << name.toStdString();
        EXPECT_TRUE(QFileInfo(toolDir() + QLatin1Char('/') + name).isExecutable()) << name.toStdString();
        listed << name;
    }
    // Sorted so that the order of lines in the manifest does not matter.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")}));
}

TEST(StagedTools, SingleFileEngineAndMediaToolsAnswer) {
    QProcess ytdlp;
    ytdlp.start(toolDir() + QStringLiteral("/yt-dlp"), {QStringLiteral("--version")});
    ASSERT_TRUE(ytdlp.waitForFinished(60000));
    EXPECT_EQ(ytdlp.exitCode(), 0) << ytdlp.readAllStandardError().constData();
    // The version begins with a date, as in 2024.01.02. The pattern has no end anchor, so a suffix
    // after the day is accepted.
    EXPECT_TRUE(QString::fromUtf8(ytdlp.readAllStandardOutput())
                    .trimmed()
                    .contains(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}"))));

    // A single file: Debian's interpreter followed by a zip archive.
    const QByteArray head = test::readFile(toolDir() + QStringLiteral("/yt-dlp")).left(64);
    EXPECT_TRUE(head.startsWith("#!/usr/bin/python3\nPK"));

    // These two take -version with a single dash, unlike the engine.
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        QProcess p;
        p.start(toolDir() + QLatin1Char('/') + QLatin1String(tool), {QStringLiteral("-version")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << tool;
    }
}

// The python3 placed first on PATH does nothing but exit with 3. An engine that looked up its
// interpreter through PATH would end with that code; the absolute path in its first line avoids
// the lookup.
TEST(StagedTools, TheEngineIgnoresAnotherPythonFirstOnPath) {
    QTemporaryDir other;
    ASSERT_TRUE(test::writeFile(other.filePath(QStringLiteral("python3")), "#!/bin/sh\nexit 3\n", true));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), other.path() + QLatin1Char(':') + environment.value("PATH"));
    QProcess ytdlp;
    ytdlp.setProcessEnvironment(environment);
    ytdlp.start(toolDir() + QStringLiteral("/yt-dlp"), {QStringLiteral("--version")});
    ASSERT_TRUE(ytdlp.waitForFinished(60000));
    EXPECT_EQ(ytdlp.exitCode(), 0) << ytdlp.readAllStandardError().constData();
}

TEST(StagedTools, InformationFileCarriesTheVersionAndEmptyFeedsInPlainKeys) {
    const QJsonDocument doc =
        QJsonDocument::fromJson(test::readFile(test::buildDir() + QStringLiteral("/share/quorvel/Info.json")));
    // Unreadable or invalid JSON gives a null document, which is no object, so the test stops
    // here.
    ASSERT_TRUE(doc.isObject());
    const QJsonObject info = doc.object();
    // Anchored at both ends: 1.2.3 passes, 1.2 and 1.2.3-beta do not.
    EXPECT_TRUE(info.value(QStringLiteral("Version"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))));
    // The fallback "missing" comes back when the key is absent or not a string, so only a key that
    // is present and empty passes.
    EXPECT_EQ(info.value(QStringLiteral("StatusFeedURL")).toString(QStringLiteral("missing")), QString());
    // The same facts must not appear under the key names of macOS property lists.
    for (const char* platformKey : {"CFBundleShortVersionString", "CFBundleVersion", "SUFeedURL"})
        EXPECT_FALSE(info.contains(QLatin1String(platformKey))) << platformKey;
}
