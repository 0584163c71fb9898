#include "platform/pngpicture.h"

#include "platform/largebuffer.h"

#include <QFile>
#include <QImageReader>

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint32_t kLargestSide = 1u << 15;
// Deflate gives at most 1032 bytes for one byte of its stream: a header that claims more pixels
// than the stream can hold is false, and no memory is taken for it.
constexpr std::size_t kMostInflatedPerByte = 1032;

std::uint32_t bigEndian(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA), 8 bits each
    QByteArray stream; // the IDAT chunks, joined

    std::size_t rowIn() const { return std::size_t(width) * std::size_t(channels) + 1; }
    std::size_t rowOut() const { return std::size_t(width) * 4; }
};

// The header: true for the kind read here.
bool readHeader(const unsigned char *data, std::uint32_t length, Layout *layout)
{
    if (length != 13)
        return false;
    layout->width = bigEndian(data);
    layout->height = bigEndian(data + 4);
    const int depth = data[8];
    const int colour = data[9];
    const bool plain = data[10] == 0 && data[11] == 0 && data[12] == 0; // not interlaced
    layout->channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
    return depth == 8 && layout->channels && plain && layout->width && layout->height &&
           layout->width <= kLargestSide && layout->height <= kLargestSide;
}

// Walks the chunks. Ancillary ones change nothing in the pixels but a colour key (tRNS), which,
// like a palette or any unknown critical chunk, leaves the file to Qt.
bool readChunks(const QByteArray &file, Layout *layout)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    const std::size_t size = std::size_t(file.size());
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return false;
    std::size_t at = sizeof kSignature;
    bool first = true;
    while (size - at >= 12) {
        const std::uint32_t length = bigEndian(bytes + at);
        if (length > size - at - 12)
            return false;
        const unsigned char *type = bytes + at + 4;
        const unsigned char *data = bytes + at + 8;
        if (first != (std::memcmp(type, "IHDR", 4) == 0))
            return false;
        if (first && !readHeader(data, length, layout))
            return false;
        if (std::memcmp(type, "IDAT", 4) == 0)
            layout->stream.append(reinterpret_cast<const char *>(data), length);
        else if (std::memcmp(type, "IEND", 4) == 0)
            return !layout->stream.isEmpty();
        else if (!first && (std::memcmp(type, "tRNS", 4) == 0 || (type[0] & 0x20) == 0))
            return false;
        first = false;
        at += 12 + std::size_t(length);
    }
    return false;
}

int paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the row's filter in place; above is the row before, unfiltered (zeros for the first).
bool unfilter(int filter, unsigned char *row, const unsigned char *above, std::size_t length,
              std::size_t pixel)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = pixel; i < length; ++i)
            row[i] = std::uint8_t(row[i] + row[i - pixel]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= pixel ? row[i - pixel] : 0;
            row[i] = std::uint8_t(row[i] + ((left + above[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const bool first = i < pixel;
            row[i] = std::uint8_t(
                row[i] + paeth(first ? 0 : row[i - pixel], above[i], first ? 0 : above[i - pixel]));
        }
        return true;
    default:
        return false;
    }
}

// One unfiltered row as opaque 32-bit pixels. A desktop is opaque; where a picture is not, its
// alpha is dropped here, as Qt's conversion to Format_RGB32 does, with no second image for it.
void storeRow(const unsigned char *row, std::uint32_t *out, std::uint32_t width, int channels)
{
    for (std::uint32_t x = 0; x < width; ++x, row += channels)
        out[x] = qRgb(row[0], row[1], row[2]);
}

// The stream's first two bytes: deflate, a window of at most 32 KiB, no preset dictionary, and the
// check that makes them a multiple of 31. Anything else is no PNG's stream.
bool zlibHeader(const QByteArray &stream)
{
    if (stream.size() < 2)
        return false;
    const auto method = std::uint8_t(stream[0]);
    const auto flags = std::uint8_t(stream[1]);
    return (method & 0x0f) == 8 && (method >> 4) <= 7 && (flags & 0x20) == 0 &&
           (method * 256u + flags) % 31 == 0;
}

// Qt's reader refuses images over its allocation limit (256 MB unless changed); so does this one,
// before taking any memory: several 8K screens fit.
bool withinAllocationLimit(std::size_t bytes)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes <= 0 || bytes <= std::size_t(megabytes) * 1024 * 1024;
}

bool inflate(const QByteArray &stream, unsigned char *out, std::size_t length)
{
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return false;
    std::size_t written = 0;
    return libdeflate_zlib_decompress(inflater.get(), stream.constData(),
                                      std::size_t(stream.size()), out, length,
                                      &written) == LIBDEFLATE_SUCCESS &&
           written == length;
}

// The filtered rows are inflated into the end of the image's own memory and unfiltered from the
// first row on, each copied out before its pixels are written: a pixel row never reaches the
// filtered rows still to come (it is at most as long as one, plus the room left at the start).
QImage decodeLayout(const Layout &layout)
{
    const std::size_t filtered = layout.rowIn() * layout.height;
    if (filtered / kMostInflatedPerByte > std::size_t(layout.stream.size()) ||
        !zlibHeader(layout.stream))
        return {};
    const std::size_t size = std::max(filtered, layout.rowOut() * layout.height);
    if (!withinAllocationLimit(layout.rowOut() * layout.height))
        return {};
    LargeBuffer *buffer = LargeBuffer::create(size);
    if (!buffer)
        return {};
    QImage image(buffer->data(), int(layout.width), int(layout.height), int(layout.rowOut()),
                 QImage::Format_RGB32, LargeBuffer::release, buffer);
    unsigned char *rows = buffer->data() + (size - filtered);
    if (!inflate(layout.stream, rows, filtered))
        return {};
    const std::size_t length = layout.rowIn() - 1;
    std::vector<unsigned char> above(length, 0), row(length);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        const unsigned char *in = rows + y * layout.rowIn();
        std::memcpy(row.data(), in + 1, length);
        if (!unfilter(in[0], row.data(), above.data(), length, std::size_t(layout.channels)))
            return {};
        auto *out = reinterpret_cast<std::uint32_t *>(buffer->data() + y * layout.rowOut());
        storeRow(row.data(), out, layout.width, layout.channels);
        row.swap(above);
    }
    return image;
}

} // namespace

namespace PngPicture {

QImage decode(const QByteArray &file)
{
    QImage image = decodeCommonKind(file);
    return image.isNull() ? QImage::fromData(file).convertToFormat(QImage::Format_RGB32) : image;
}

QImage decodeCommonKind(const QByteArray &file)
{
    Layout layout;
    return readChunks(file, &layout) ? decodeLayout(layout) : QImage();
}

QImage read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

} // namespace PngPicture
