/*
 * Looks up one text value in the top-level dictionary of a binary property list without building
 * the whole object tree. Reader takes the sizes and table position from the trailer at the end of
 * the data, and the other accessors rely on isValid() having returned true. An object index leads
 * through the offset table to a marker byte, then to a type, a count and the first content byte.
 * topLevelString() walks the dictionary's key references this way and decodes the value paired
 * with the first matching key.
 */
#include "BinaryPropertyList.h"

#include <QtEndian>

#include <limits>

namespace quorvel::BinaryPropertyList {

namespace {

constexpr QByteArrayView kMagic("bplist00");
constexpr quint64 kTrailerSize = 32;

enum Type : quint8 { asciiString = 0x5, utf16String = 0x6, dictionary = 0xD };

// Reads the document's tables once; every accessor checks its bounds against them.
class Reader {
public:
    // Keeps a bare pointer into `data`, so the byte array must outlive the Reader and stay
    // unmodified. Data under 40 bytes (8 of magic, 32 of trailer) leaves valid_ false.
    explicit Reader(const QByteArray& data) : data_(reinterpret_cast<const quint8*>(data.constData())) {
        const quint64 size = quint64(data.size());
        if (size < kMagic.size() + kTrailerSize || !data.startsWith(kMagic)) return;
        const quint8* trailer = data_ + size - kTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = qFromBigEndian<quint64>(trailer + 8);
        topObject_ = qFromBigEndian<quint64>(trailer + 16);
        tableOffset_ = qFromBigEndian<quint64>(trailer + 24);
        const quint64 tableSpace = size - kTrailerSize;
        // The order of the tests matters: offsetSize_ is known to be nonzero before the division,
        // and tableOffset_ to be within tableSpace before the subtraction. With 100 bytes of data,
        // a table at 60 and 2-byte offsets, (68 - 60) / 2 allows at most 4 objects.
        valid_ = offsetSize_ >= 1 && offsetSize_ <= 8 && refSize_ >= 1 && refSize_ <= 8 && objectCount_ >= 1 &&
                 topObject_ < objectCount_ && tableOffset_ >= kMagic.size() && tableOffset_ <= tableSpace &&
                 objectCount_ <= (tableSpace - tableOffset_) / offsetSize_;
    }

    bool isValid() const { return valid_; }
    quint64 topObject() const { return topObject_; }

    // Offset of object `index`, inside the object area; absent when it is not.
    std::optional<quint64> offsetOf(quint64 index) const {
        if (index >= objectCount_) return std::nullopt;
        const quint64 offset = readNumber(tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < kMagic.size() || offset >= tableOffset_) return std::nullopt;
        return offset;
    }

    struct Object {
        quint8 type = 0;
        quint64 count = 0;
        quint64 start = 0;  // first byte after the marker and the count
    };

    std::optional<Object> object(quint64 index) const {
        const auto offset = offsetOf(index);
        if (!offset) return std::nullopt;
        const quint8 marker = data_[*offset];
        // The high half of the marker is the type, the low half the count: 0x53 is an ASCII string
        // of 3 characters. 0x5F 0x10 0x14 has its count outside the marker, giving 20 characters
        // that start 3 bytes after the marker.
        Object result{quint8(marker >> 4), quint64(marker & 0x0F), *offset + 1};
        if (result.count == 0x0F) {
            // The count follows as an integer object: 0x1N, then 2^N bytes.
            if (result.start >= tableOffset_) return std::nullopt;
            const quint8 countMarker = data_[result.start];
            if ((countMarker >> 4) != 0x1 || (countMarker & 0x0F) > 3) return std::nullopt;
            const quint64 width = quint64(1) << (countMarker & 0x0F);
            // The subtraction can't wrap, because start was found to be below tableOffset_ just
            // above.
            if (width > tableOffset_ - result.start - 1) return std::nullopt;
            result.count = readNumber(result.start + 1, width);
            result.start += 1 + width;
        }
        return result;
    }

    // Whether `count` items of `width` bytes fit between `start` and the offset table.
    bool fits(quint64 start, quint64 count, quint64 width) const {
        // Divides instead of multiplying, since count * width could overflow for a huge count.
        // `width` must not be zero.
        return start <= tableOffset_ && count <= (tableOffset_ - start) / width;
    }

    std::optional<QString> string(quint64 index) const {
        const auto item = object(index);
        if (!item) return std::nullopt;
        if (item->type == asciiString) {
            if (!fits(item->start, item->count, 1)) return std::nullopt;
            const char* bytes = reinterpret_cast<const char*>(data_ + item->start);
            for (quint64 i = 0; i < item->count; ++i)
                if (quint8(bytes[i]) > 0x7F) return std::nullopt;
            return QString::fromLatin1(bytes, qsizetype(item->count));
        }
        if (item->type == utf16String) {
            if (!fits(item->start, item->count, 2)) return std::nullopt;
            // The fit was tested first, so the allocation is bounded by the size of the data,
            // whatever count it states.
            QString text(qsizetype(item->count), Qt::Uninitialized);
            for (quint64 i = 0; i < item->count; ++i)
                text[qsizetype(i)] = QChar(qFromBigEndian<quint16>(data_ + item->start + 2 * i));
            return text;
        }
        return std::nullopt;
    }

    quint64 reference(quint64 position) const { return readNumber(position, refSize_); }
    quint64 refSize() const { return refSize_; }

private:
    // Big-endian, one byte at a time: 0x01 0x02 gives 258. It checks no bounds itself, so callers
    // must have done so, and a width above 8 would lose the high bytes.
    quint64 readNumber(quint64 position, quint64 width) const {
        quint64 value = 0;
        for (quint64 i = 0; i < width; ++i) value = (value << 8) | data_[position + i];
        return value;
    }

    const quint8* data_;
    quint64 offsetSize_ = 0;
    quint64 refSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 topObject_ = 0;
    quint64 tableOffset_ = 0;
    bool valid_ = false;
};

}  // namespace

bool looksBinary(const QByteArray& data) {
    return data.startsWith(kMagic);
}

std::optional<QString> topLevelString(const QByteArray& data, const QString& key) {
    const Reader reader(data);
    if (!reader.isValid()) return std::nullopt;
    const auto top = reader.object(reader.topObject());
    if (!top || top->type != dictionary) return std::nullopt;
    // Keys, then values: two lists of `count` references each.
    if (top->count > std::numeric_limits<quint64>::max() / 2 ||
        !reader.fits(top->start, top->count * 2, reader.refSize()))
        return std::nullopt;
    for (quint64 i = 0; i < top->count; ++i) {
        const auto name = reader.string(reader.reference(top->start + i * reader.refSize()));
        // A key that isn't a readable string gives an empty optional, which equals no QString, so
        // it is skipped and the search goes on.
        if (name != key) continue;
        // With 2 entries and 1-byte references, the keys are at start and start + 1, their values
        // at start + 2 and start + 3. The first match decides, even when its value is not text.
        return reader.string(reader.reference(top->start + (top->count + i) * reader.refSize()));
    }
    return std::nullopt;
}

}  // namespace quorvel::BinaryPropertyList
