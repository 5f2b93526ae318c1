#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <optional>

namespace quorvel {

// Decoding downloaded thumbnail images and writing the cached JPEG files.
// Stateless; any thread (the thumbnail store calls it on its workers).
namespace ThumbnailImage {

constexpr int maxPixelSize = 480;
constexpr int jpegQuality = 80;
// Pictures beyond these are refused before decoding, so a small body that
// declares a huge picture can't take the memory of a full decode.
constexpr qint64 maxSourcePixels = 32LL * 1024 * 1024;
constexpr int maxSourceSide = 16384;
// A decoder fills the whole declared picture (for a GIF its canvas) whatever
// the body holds, so a few hundred bytes could cost the memory and time of the
// largest picture above. Beyond a size any worker can afford, a picture must
// bring at least a byte for every `maxPixelsPerByte` pixels it declares: far
// more than any encoder packs into a real picture, except a flat colour.
constexpr qint64 pixelsAlwaysAllowed = 2048LL * 2048;
constexpr qint64 maxPixelsPerByte = 1024;
// A decoder goes over the whole picture once per scan, and a scan can be a few
// bytes: a body of thousands of them keeps a worker busy for minutes. Encoders
// write one scan per component, or a dozen or two for a progressive picture.
constexpr int maxJpegScans = 100;

// A raster image (JPEG, PNG, GIF, WebP or BMP, told by its content) decoded
// with its orientation applied and scaled so its longest side is at most 480
// pixels (never enlarged). Nothing for anything else, for a JPEG that ends
// before its end marker or has more scans than the limit, or for a picture
// beyond the limits above (for a GIF, its whole canvas, however small its first
// frame), also one out of proportion to the body's size.
std::optional<QImage> decode(const QByteArray& body);

// The number of scans (start-of-scan segments) of a JPEG that runs through to
// its end-of-image marker; nothing for one that does not. Decoders quietly fill
// in what is missing from a cut JPEG; this tells.
std::optional<int> jpegScanCount(QByteArrayView data);
bool isCompleteJpeg(QByteArrayView data);

// The name a cache file is written under before it replaces `destination`:
// its extension replaced by "tmp.jpg".
QString temporaryPath(const QString& destination);

// Moves `from` over `to` in one step (replacing what is there).
bool replace(const QString& from, const QString& to);

// Writes `image` as a JPEG of quality 80 through the temporary name, then
// replaces `destination`. The temporary file never stays behind.
bool writeJpeg(const QImage& image, const QString& destination);

}  // namespace ThumbnailImage
}  // namespace quorvel
