/*
 * Reads the checksum list of the application's tools and supplies the file checks that go with it.
 * A folder's list is read whole, decoded strictly and passed to parseChecksums, which cuts it into
 * lines and fields; a folder that fails at one of these steps gives way to the next. Hashing and
 * the executable test stand apart from that path and each work on a single file. No state is kept
 * between calls.
 */
#include "BinaryLocator.h"

#include "InstallLayout.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::BinaryLocator {

namespace {

// LF to CR, NEL and the Unicode line and paragraph separators. CRLF counts as two breaks, so
// parseChecksums sees an extra empty line, which it drops.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Horizontal white space: tab and the Unicode space separators.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringList splitFields(const QString& line) {
    QStringList fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) fields.append(line.mid(start, i - start));
    }
    return fields;
}

}  // namespace

QStringList bundledSearchPaths() {
    return {InstallLayout::toolsDirectory()};
}

std::optional<Manifest> loadSidecarManifest() {
    return loadSidecarManifest(bundledSearchPaths());
}

std::optional<Manifest> loadSidecarManifest(const QStringList& folders) {
    for (const QString& folder : folders) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(manifestFileName));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        // readAll cannot report a failure in its result, so without this check a partly read
        // manifest would be parsed as if it were whole.
        if (file.error() != QFileDevice::NoError) continue;
        // Stateless turns a sequence cut off at the end of the bytes into an error instead of
        // holding it for a later call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) continue;
        Manifest manifest = parseChecksums(text);
        if (!manifest.isEmpty()) return manifest;
    }
    return std::nullopt;
}

Manifest parseChecksums(const QString& text) {
    Manifest manifest;
    qsizetype start = 0;
    const auto takeLine = [&](qsizetype end) {
        const QStringList fields = splitFields(text.mid(start, end - start));
        start = end + 1;
        if (fields.size() < 2 || fields[0].startsWith(QLatin1Char('#'))) return;
        QString name = fields[1];
        // The marker goes before the folder part: "AB12 *bin/ffmpeg" is stored as ffmpeg with the
        // digest ab12.
        if (name.startsWith(QLatin1Char('*'))) name.remove(0, 1);
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        manifest.insert(name, fields[0].toLower());
    };
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isLineBreak(text[i].unicode())) takeLine(i);
    // The last line may lack a line break; after a final break this takes an empty line and
    // inserts nothing.
    takeLine(text.size());
    return manifest;
}

Result<QString, QString> sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Result<QString, QString>::failure(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(65536, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) return Result<QString, QString>::failure(file.errorString());
        if (n == 0) break;
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool isExecutableFile(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // The regular-file test keeps out folders, whose execute permission only means that they may
    // be entered.
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(native.constData(), X_OK) == 0;
}

}  // namespace quorvel::BinaryLocator
