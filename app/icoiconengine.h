#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// An icon from a Windows .ico file with several m_sizes that decodes only the images it is asked
// for. QIcon(fileName) decodes every size up front, and for a resource name without a suffix
// reads the MIME database and tries each image plugin first: over a megabyte that an idle tray
// program keeps for one 24-pixel picture. Sizes are chosen as Qt's own icons choose them: the
// smallest image at least as large as asked for, else the largest, scaled down to fit. The file
// is taken to hold one image per size, as scripts/make-icons writes them.
class IcoIconEngine : public QIconEngine {
public:
    explicit IcoIconEngine(const QString &fileName);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    bool isNull() override;

private:
    // The index of the image that serves size, or -1 for a file without images.
    int bestImage(const QSize &size) const;
    QPixmap image(int index);

    QString m_fileName;
    QList<QSize> m_sizes;     // of the file's images, in file order
    QList<QPixmap> m_decoded; // the same images, each null until first asked for
};
