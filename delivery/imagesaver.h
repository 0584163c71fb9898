#pragma once

#include <QString>

class QImage;
class QPixmap;

// Writes one image as a numbered file (1.png, 2.jpg, ...) into a directory, PNG for images of up to
// 255 colours and JPEG for richer ones. Without a directory it stages into a folder of the system
// temporary directory that only this user can enter. Files are always created new: an existing
// file is never overwritten, a number taken meanwhile moves on to the next.
class ImageSaver {
public:
    bool save(const QPixmap &image);
    bool save(const QImage &image);
    // Deletes the file written by the last save.
    void remove();

    QString filePath() const { return m_filePath; }
    QString format() const { return m_format; }
    void setQuality(int quality) { m_quality = quality; }
    void setDirectory(const QString &directory) { m_directory = directory; }

    // 1 + the largest number that starts a file name in directory (text before the first dot).
    static qint64 nextNumber(const QString &directory);
    // The image as 8-bit indexed colour with a palette of exactly its own colours, in order of
    // appearance; a null image when it has 256 colours or more.
    static QImage exactIndexed(const QImage &image);

private:
    QString targetDirectory() const;
    bool write(const QString &directory, const QImage &image, const QImage &indexed);

    QString m_filePath;
    QString m_format;
    int m_quality = -1;
    QString m_directory;
};
