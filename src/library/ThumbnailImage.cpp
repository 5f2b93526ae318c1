#include "ThumbnailImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>

namespace quorvel::ThumbnailImage {

namespace {

bool isDecodableFormat(const QByteArray& format) {
    // Vector and container formats (SVG, ICO, TIFF with many pages...) are not
    // thumbnails; only plain raster formats are decoded.
    static const QByteArray formats[] = {"jpeg", "png", "gif", "webp", "bmp"};
    for (const QByteArray& f : formats)
        if (format == f) return true;
    return false;
}

// A GIF's first frame is drawn on its whole canvas (the logical screen),
// which the reader leaves out of its size when the frame is much smaller.
QSize gifCanvas(const QByteArray& body) {
    if (body.size() < 10) return {};
    const auto word = [&body](qsizetype at) { return int(uchar(body[at])) | int(uchar(body[at + 1])) << 8; };
    return {word(6), word(8)};
}

bool withinSourceLimits(QSize size) {
    return size.width() <= maxSourceSide && size.height() <= maxSourceSide &&
           qint64(size.width()) * size.height() <= maxSourcePixels;
}

bool inProportionToItsBytes(QSize size, qsizetype bytes) {
    return qint64(size.width()) * size.height() <= std::max(pixelsAlwaysAllowed, qint64(bytes) * maxPixelsPerByte);
}

}  // namespace

std::optional<int> jpegScanCount(QByteArrayView data) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const qsizetype n = data.size();
    if (n < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    qsizetype pos = 2;
    int scans = 0;
    for (;;) {
        if (pos >= n || byte(pos) != 0xFF) return std::nullopt;
        while (pos < n && byte(pos) == 0xFF) ++pos;  // fill bytes
        if (pos >= n) return std::nullopt;
        const unsigned char marker = byte(pos++);
        if (marker == 0xD9) return scans;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (pos + 2 > n) return std::nullopt;
        const qsizetype length = (qsizetype(byte(pos)) << 8) | byte(pos + 1);
        if (length < 2) return std::nullopt;
        pos += length;
        if (marker != 0xDA) continue;
        ++scans;
        // Entropy-coded data runs to the next marker other than a stuffed zero
        // or a restart marker.
        for (;;) {
            if (pos + 1 >= n) return std::nullopt;
            if (byte(pos) == 0xFF) {
                const unsigned char next = byte(pos + 1);
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
                pos += next == 0xFF ? 1 : 2;
                continue;
            }
            ++pos;
        }
    }
}

bool isCompleteJpeg(QByteArrayView data) {
    return jpegScanCount(data).has_value();
}

std::optional<QImage> decode(const QByteArray& body) {
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!isDecodableFormat(format)) return std::nullopt;
    if (format == "jpeg" && jpegScanCount(body).value_or(maxJpegScans + 1) > maxJpegScans) return std::nullopt;

    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    if (format == "gif") size = size.expandedTo(gifCanvas(body));
    if (!withinSourceLimits(size) || !inProportionToItsBytes(size, body.size())) return std::nullopt;
    const int longest = std::max(size.width(), size.height());
    if (longest > maxPixelSize) {
        // Orientation only swaps the sides, so fitting the stored picture fits the shown one.
        const double scale = double(maxPixelSize) / longest;
        reader.setScaledSize(
            QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))));
        reader.setQuality(100);  // smooth scaling
    }
    QImage image = reader.read();
    if (image.isNull() || !withinSourceLimits(image.size())) return std::nullopt;
    // What a decoder made beyond the size it announced is never stored whole.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) return std::nullopt;
    return image;
}

QString temporaryPath(const QString& destination) {
    const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = destination.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? destination.left(dot) : destination;
    return stem + QStringLiteral(".tmp.jpg");
}

bool replace(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool writeJpeg(const QImage& image, const QString& destination) {
    const QString temporary = temporaryPath(destination);
    bool written = false;
    {
        QImageWriter writer(temporary, "jpeg");
        writer.setQuality(jpegQuality);
        written = writer.write(image);
    }
    if (written && replace(temporary, destination)) return true;
    QFile::remove(temporary);
    return false;
}

}  // namespace quorvel::ThumbnailImage
