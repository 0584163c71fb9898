/*
 * Builds PNG files byte by byte and checks that PngPicture decodes them to the same pixels as Qt's
 * own reader. The helpers form a small encoder: filteredRows() makes the filtered bytes,
 * zlibStream() packs them and png() wraps them in chunks, so that a test can choose the filter,
 * the alpha channel or an extra chunk, which Qt's writer would not allow so directly.
 * decodeCommonKind() is checked apart from decode(), since the first must decline the kinds that
 * the second still reads. The memory test has to run first, because it compares peaks of the whole
 * process.
 */
#include "platform/pngpicture.h"
#include "support/testsupport.h"

#include <QtTest>

#include <QBuffer>
#include <QRandomGenerator>

#include <libdeflate.h>
#include <sys/resource.h>

using TestSupport::samePixels;

namespace {

constexpr int kWidth = 37; // odd, and not a multiple of a vector's width
constexpr int kHeight = 23;
// Lies outside the real filter numbers 0 to 4, so filteredRows() can tell it from a filter.
constexpr int kMixed = -1; // each row its own filter

void appendBigEndian(QByteArray *out, quint32 value)
{
    // PNG stores its numbers with the high byte first; the cast to char keeps the low 8 bits of
    // each shifted value.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(char(value >> shift));
}

void appendChunk(QByteArray *out, const char *type, const QByteArray &data)
{
    // The CRC covers the type and the data but not the length, and the length counts the data
    // alone.
    const QByteArray typed = QByteArray(type, 4) + data;
    appendBigEndian(out, quint32(data.size()));
    out->append(typed);
    appendBigEndian(out, quint32(libdeflate_crc32(0, typed.constData(), size_t(typed.size()))));
}

QByteArray zlibStream(const QByteArray &raw)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(6);
    // The buffer is made for the worst case the library names, then cut to the size really
    // written.
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor, size_t(raw.size()))), 0);
    out.resize(qsizetype(libdeflate_zlib_compress(compressor, raw.constData(), size_t(raw.size()),
                                                  out.data(), size_t(out.size()))));
    libdeflate_free_compressor(compressor);
    return out;
}

int paeth(int a, int b, int c)
{
    // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20,
    // c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is chosen. A decoder that
    // breaks ties in another order gives wrong pixels.
    const int p = a + b - c;
    const int pa = qAbs(p - a), pb = qAbs(p - b), pc = qAbs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of image as RGB or RGBA bytes, each filtered as PNG's filter (0 to 4) says.
QByteArray filteredRows(const QImage &image, bool alpha, int filter)
{
    const int pixel = alpha ? 4 : 3;
    QByteArray out;
    // The first row has nothing above it; PNG counts those bytes as zero.
    QByteArray above(image.width() * pixel, 0);
    for (int y = 0; y < image.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            row.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
            if (alpha)
                row.append(char(qAlpha(p)));
        }
        // With 23 rows, y % 5 uses each of the five filters at least four times, and lets each
        // follow a row with a different one.
        const int type = filter == kMixed ? y % 5 : filter;
        out.append(char(type));
        for (int i = 0; i < row.size(); ++i) {
            // The left neighbour is the same channel one pixel back, 3 or 4 bytes away, and counts
            // as zero in the first pixel. The casts to quint8 matter because char may be signed:
            // 200 would otherwise enter the averages and distances as -56.
            const int a = i >= pixel ? quint8(row[i - pixel]) : 0;
            const int b = quint8(above[i]);
            const int c = i >= pixel ? quint8(above[i - pixel]) : 0;
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? paeth(a, b, c)
                                              : 0;
            // The difference wraps modulo 256, which the decoder undoes by adding: 5 - 10 is
            // stored as 251. A type beyond 4 predicts zero but still goes out as the row's type
            // byte, which the "unknown filter" row uses.
            out.append(char(quint8(row[i]) - predicted));
        }
        // Predictions use the unfiltered bytes of the row above, so row is kept and not what was
        // written to out.
        above = row;
    }
    return out;
}

// A PNG of image as desktops write them; the stream split over two IDAT chunks, as writers do.
QByteArray png(const QImage &image, bool alpha, int filter, const QByteArray &extraChunk = {})
{
    QByteArray header;
    appendBigEndian(&header, quint32(image.width()));
    appendBigEndian(&header, quint32(image.height()));
    // Eight bits per channel, colour type 6 for RGBA or 2 for RGB, then zeros for the compression
    // method, the filter method and no interlacing.
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(3, char(0));
    const QByteArray stream = zlibStream(filteredRows(image, alpha, filter));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(&out, "IHDR", header);
    // The first four bytes of extraChunk are its type and the rest is its data. It goes between
    // IHDR and IDAT, because a tRNS chunk has to come before the pixels.
    if (!extraChunk.isEmpty())
        appendChunk(&out, extraChunk.left(4).constData(), extraChunk.mid(4));
    appendChunk(&out, "IDAT", stream.left(stream.size() / 2));
    appendChunk(&out, "IDAT", stream.mid(stream.size() / 2));
    appendChunk(&out, "IEND", {});
    return out;
}

// Noise over a gradient, so that every filter has work; translucent leaves some alpha below 255.
QImage picture(bool translucent)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    // A fixed seed gives the same picture on each call, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int alpha = translucent && (x + y) % 3 == 0 ? int(random.bounded(256)) : 255;
            // No channel leaves its range: red reaches at most 36 * 6 + 19 = 235 and green 22 * 10
            // = 220.
            image.setPixel(
                x, y,
                qRgba(x * 6 + int(random.bounded(20)), y * 10, int(random.bounded(256)), alpha));
        }
    return image;
}

QImage qtReads(const QByteArray &file)
{
    return QImage::fromData(file).convertToFormat(QImage::Format_RGB32);
}

// Reads the raw 32-bit words, since QImage::pixel() reports an RGB32 pixel as opaque whatever its
// unused byte holds.
bool padBytesOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]) != 0xff)
                return false;
    return true;
}

QByteArray savedByQt(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A file whose header claims width x height RGBA pixels, with stream as its pixels.
QByteArray claiming(quint32 width, quint32 height, const QByteArray &stream)
{
    QByteArray header;
    appendBigEndian(&header, width);
    appendBigEndian(&header, height);
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    header.append("\x08\x06\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(&out, "IHDR", header);
    appendChunk(&out, "IDAT", stream);
    appendChunk(&out, "IEND", {});
    return out;
}

// The most memory the process has held so far, in MiB.
long peakMiB()
{
    // Linux gives ru_maxrss in KiB. The value does not fall when memory is freed, so a difference
    // shows just the growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

// The screenshot files of the desktops' portals, read as Qt's reader reads them.
class TestPngPicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First, while the process's peak is still low: a false header costs no memory. A 4 MB
    // stream could hold 32768 x 32768 pixels, 4 GiB.
    void falseClaimsTakeNoMemory_data()
    {
        QTest::addColumn<QByteArray>("file");
        // A zlib stream names its method in the low four bits of the first byte; 0x55 gives 5
        // there, while deflate is 8.
        QTest::addRow("no zlib stream") << claiming(32768, 32768, QByteArray(4200000, '\x55'));
        QByteArray unfinished = zlibStream(QByteArray(1000, 0)).left(40);
        unfinished.append(QByteArray(4200000, '\x55'));
        QTest::addRow("more than Qt's allocation limit") << claiming(32768, 32768, unfinished);
        // 8192 x 8193 pixels of 4 bytes are 256 MiB and 32 KiB. Deflate can expand about 1032
        // times, so 270000 bytes could stand for some 278 million, and the claim cannot be
        // dismissed by the stream's length alone.
        unfinished.truncate(270000);
        QTest::addRow("just over Qt's allocation limit") << claiming(8192, 8193, unfinished);
    }

    void falseClaimsTakeNoMemory()
    {
        QFETCH(QByteArray, file);
        // Taken after the file is fetched, so its own bytes are already in the peak. The 64 MiB
        // allowed below is far less than either claimed picture would need.
        const long before = peakMiB();
        QVERIFY(PngPicture::decode(file).isNull());
        QVERIFY2(peakMiB() - before < 64, qPrintable(QString::number(peakMiB() - before)));
    }

    void readsAsQtDoes_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<int>("filter");
        const char *filters[] = {"none", "sub", "up", "average", "paeth"};
        for (int filter = 0; filter < 5; ++filter) {
            QTest::addRow("RGB, %s", filters[filter]) << false << false << filter;
            QTest::addRow("RGBA, %s", filters[filter]) << true << false << filter;
        }
        QTest::addRow("RGB, mixed") << false << false << kMixed;
        QTest::addRow("RGBA, mixed") << true << false << kMixed;
        QTest::addRow("RGBA translucent (alpha dropped, as Qt does)") << true << true << kMixed;
    }

    void readsAsQtDoes()
    {
        QFETCH(bool, alpha);
        QFETCH(bool, translucent);
        QFETCH(int, filter);
        const QImage source = picture(translucent);
        const QByteArray file = png(source, alpha, filter);
        const QImage read = PngPicture::decodeCommonKind(file);
        QVERIFY(samePixels(read, qtReads(file)));
        QVERIFY(padBytesOpaque(read));
        QVERIFY(samePixels(PngPicture::decode(file), read));
        // For an opaque source the original pixels serve as a second reference, one that does not
        // depend on Qt's PNG reader.
        if (!translucent)
            QVERIFY(samePixels(read, source.convertToFormat(QImage::Format_RGB32)));
    }

    // Kinds the decoder leaves alone still come out as Qt's reader gives them.
    void otherKindsGoToQt_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QImage source = picture(false);
        QTest::addRow("grey") << savedByQt(source.convertToFormat(QImage::Format_Grayscale8));
        QTest::addRow("palette") << savedByQt(source.convertToFormat(QImage::Format_Indexed8));
        QTest::addRow("16 bits") << savedByQt(source.convertToFormat(QImage::Format_RGBA64));
        QByteArray key;
        // Six bytes are three 16-bit samples, one each for red, green and blue; png() takes the
        // four letters before them as the chunk's type.
        key.append("tRNS").append(6, char(0)); // black is transparent
        QTest::addRow("colour key") << png(source, false, 0, key);
        QByteArray jpegFile;
        QBuffer buffer(&jpegFile);
        buffer.open(QIODevice::WriteOnly);
        source.save(&buffer, "JPG");
        QTest::addRow("not a PNG") << jpegFile;
    }

    void otherKindsGoToQt()
    {
        QFETCH(QByteArray, file);
        // A null image here means the kind was declined; decode() must then still produce the
        // picture.
        QVERIFY(PngPicture::decodeCommonKind(file).isNull());
        const QImage read = PngPicture::decode(file);
        QVERIFY(!read.isNull());
        QVERIFY(samePixels(read, qtReads(file)));
        QVERIFY(padBytesOpaque(read));
    }

    // Damaged or false files give no image (neither reader makes sense of them), never a crash.
    void damagedFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = png(picture(false), true, kMixed);
        QTest::addRow("empty") << QByteArray();
        // The signature takes 8 bytes, and IHDR's length and type another 8. A cut at 20 therefore
        // leaves the width but not the height.
        QTest::addRow("signature only") << good.left(8);
        QTest::addRow("cut in the header") << good.left(20);
        QTest::addRow("cut in the pixels") << good.left(good.size() / 2);
        QTest::addRow("unknown filter") << png(QImage(1, 1, QImage::Format_RGB32), false, 9);
        // A small stream that claims a huge picture: refused before any memory is taken.
        QByteArray huge = good;
        // Bytes 16 to 23 are IHDR's width and height; 0x7fff is 32767.
        huge.replace(16, 8, QByteArray("\x00\x00\x7f\xff\x00\x00\x7f\xff", 8));
        QTest::addRow("claims 32767 x 32767") << huge;
        QByteArray chunkTooLong = good;
        // Byte 8 begins the length of the first chunk, which now claims 2147483647 bytes.
        chunkTooLong.replace(8, 4, QByteArray("\x7f\xff\xff\xff", 4));
        QTest::addRow("chunk longer than the file") << chunkTooLong;
    }

    void damagedFilesGiveNothing()
    {
        QFETCH(QByteArray, file);
        QVERIFY(PngPicture::decodeCommonKind(file).isNull());
        QVERIFY(PngPicture::decode(file).isNull());
    }

    void readsAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("screen.png"));
        const QImage source = picture(false).convertToFormat(QImage::Format_RGB32);
        QVERIFY(source.save(path));
        QVERIFY(samePixels(PngPicture::read(path), source));
        QVERIFY(PngPicture::read(dir.filePath(QStringLiteral("missing.png"))).isNull());
    }
};

QTEST_GUILESS_MAIN(TestPngPicture)
#include "tst_pngpicture.moc"
