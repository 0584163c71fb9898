// A PNG file as a desktop portal might save it, read by the program's own decoder (every other
// kind goes to Qt's reader, which is Qt's to fuzz).
#include "platform/pngpicture.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage image = PngPicture::decodeCommonKind(file);
    if (image.isNull())
        return 0;
    // An opaque picture of the size its header gives.
    if (image.format() != QImage::Format_RGB32 || size < 24 ||
        image.width() != int(data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19]) ||
        image.height() != int(data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23]))
        std::abort();
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0xff)
                std::abort();
        }
    }
    return 0;
}
