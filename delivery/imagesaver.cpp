/*
 * Writes an image to the next free numbered file, as a palette PNG when 255 colours suffice and as
 * JPEG otherwise. The palette attempt comes first, since its result decides the format, the
 * extension and whether the quality applies. With no directory set, the file is staged in a
 * private temporary one, readable by its owner only. The path is kept only after a complete write,
 * and removal relies on it.
 */
#include "delivery/imagesaver.h"

#include "platform/privatedirectory.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>

#include <array>

namespace {

// The most files a save steps over when their numbers are taken while it writes.
constexpr int kMaxAttempts = 1000;

// Colour to palette index for at most 255 colours: open addressing in a table twice that size.
class ColourTable {
public:
    // The index of colour, added when new; -1 when a 256th colour would be needed.
    int indexOf(QRgb colour)
    {
        // The top 9 bits of the 32-bit product give a slot from 0 to 511, so the shift and kSlots
        // must change together.
        quint32 slot = (colour * 2654435761u) >> 23;
        // At most 255 of the 512 slots are ever used, so the search meets a free one and ends.
        while (m_used[slot]) {
            if (m_keys[slot] == colour)
                return m_indices[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        // Checked after the search, so colours already known are still found in a full table.
        if (m_colours.size() == 255)
            return -1;
        m_used[slot] = true;
        m_keys[slot] = colour;
        m_indices[slot] = uchar(m_colours.size());
        m_colours.append(colour);
        return m_indices[slot];
    }
    const QList<QRgb> &colours() const { return m_colours; }

private:
    static constexpr quint32 kSlots = 512;
    std::array<bool, kSlots> m_used{};
    std::array<QRgb, kSlots> m_keys{};
    std::array<uchar, kSlots> m_indices{};
    QList<QRgb> m_colours;
};

} // namespace

bool ImageSaver::save(const QPixmap &image) { return save(image.toImage()); }

bool ImageSaver::save(const QImage &image)
{
    // Cleared first, so that remove() after a failed save cannot delete the file of an earlier
    // one.
    m_filePath.clear();
    const QImage indexed = exactIndexed(image);
    m_format = indexed.isNull() ? QStringLiteral("jpg") : QStringLiteral("png");
    const QString directory = targetDirectory();
    if (directory.isEmpty() || image.isNull())
        return false;
    return write(directory, image, indexed);
}

void ImageSaver::remove()
{
    if (!m_filePath.isEmpty())
        QFile::remove(m_filePath);
}

QString ImageSaver::targetDirectory() const
{
    // Staged captures may show anything on screen: keep them where other users cannot look or
    // plant links.
    if (m_directory.isEmpty())
        return PrivateDirectory::inTemp(QStringLiteral("glimra"));
    QDir(m_directory).mkpath(QStringLiteral("."));
    return m_directory;
}

bool ImageSaver::write(const QString &directory, const QImage &image, const QImage &indexed)
{
    const bool staging = m_directory.isEmpty();
    const QString prefix =
        directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    qint64 number = nextNumber(directory);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, ++number) {
        const QString path = prefix + QString::number(number) + QLatin1Char('.') + m_format;
        QFile file(path);
        // NewOnly makes opening fail when the name exists, so a file that appeared after the
        // numbering is not overwritten.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly;
        const bool opened =
            staging ? file.open(mode, QFile::ReadOwner | QFile::WriteOwner) : file.open(mode);
        if (!opened) {
            // exists() follows links and is false for a dangling one, which occupies the name all
            // the same.
            const QFileInfo taken(path);
            if (taken.exists() || taken.isSymLink())
                continue;
            return false;
        }
        QImageWriter writer(&file, m_format.toLatin1());
        if (indexed.isNull())
            writer.setQuality(m_quality);
        const bool written = writer.write(indexed.isNull() ? image : indexed) && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            // A partly written image must not stay behind under a valid number.
            file.remove();
            return false;
        }
        m_filePath = path;
        return true;
    }
    return false;
}

qint64 ImageSaver::nextNumber(const QString &directory)
{
    qint64 highest = 0;
    const QFileInfoList entries = QDir(directory).entryInfoList();
    for (const QFileInfo &entry : entries) {
        // Only the text before the first dot counts: 12.png gives 12, cat.png gives 0. In a
        // directory without numbered files the first save is therefore 1.
        if (entry.isFile())
            highest = qMax<qint64>(highest, entry.baseName().toInt());
    }
    return highest + 1;
}

QImage ImageSaver::exactIndexed(const QImage &source)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage indexed(image.size(), QImage::Format_Indexed8);
    if (image.isNull() || indexed.isNull())
        return {};
    // RGB32 leaves the top byte undefined; opaque colours must compare equal.
    const QRgb opaque = alpha ? 0 : 0xff000000u;
    ColourTable table;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        // Neighbouring pixels often match, so the table is asked only when the colour changes. A
        // non-null image has at least one pixel per row to start from.
        QRgb last = in[0] | opaque;
        int index = table.indexOf(last);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = in[x] | opaque;
            if (colour != last) {
                last = colour;
                index = table.indexOf(colour);
            }
            // One colour too many gives up the whole palette, and the null image returned makes
            // save() choose JPEG.
            if (index < 0)
                return {};
            out[x] = uchar(index);
        }
    }
    indexed.setColorTable(table.colours());
    return indexed;
}
