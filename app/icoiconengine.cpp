/*
 * Reads only the sizes of the file's images at construction and decodes pixels on demand. A
 * request passes through bestImage() to an index, image() decodes that entry and keeps it, and
 * pixmap() shrinks it and applies the icon mode. m_sizes and m_decoded run in parallel, so an
 * index into one fits the other.
 */
#include "app/icoiconengine.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

int area(const QSize &size) { return size.width() * size.height(); }

// Shrinks but never enlarges: 48x48 within 24x16 becomes 16x16, while 16x16 within 24x24 stays as
// it is.
QSize fitted(QSize size, const QSize &bounds)
{
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(bounds, Qt::KeepAspectRatio);
    return size;
}

} // namespace

IcoIconEngine::IcoIconEngine(const QString &fileName)
    : m_fileName(fileName)
{
    // Naming the format spares loading every image plugin to ask which one reads the file.
    QImageReader reader(fileName, "ico");
    for (int i = 0, count = reader.imageCount(); i < count && reader.jumpToImage(i); ++i)
        m_sizes.append(reader.size());
    m_decoded.resize(m_sizes.size());
}

void IcoIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                          QIcon::State state)
{
    const QPaintDevice *device = painter->device();
    // The rectangle is in logical pixels: at ratio 2 a 24x24 one asks for a 48x48 pixmap, which is
    // drawn back into the 24x24 area at full sharpness.
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QSize IcoIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const int best = bestImage(size);
    return best < 0 ? QSize() : fitted(m_sizes.at(best), size);
}

QPixmap IcoIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State)
{
    const int best = bestImage(size);
    if (best < 0)
        return {};
    QPixmap result = image(best);
    const QSize target = fitted(result.size(), size);
    // The target already has the image's proportions, so ignoring the aspect ratio distorts
    // nothing.
    if (result.size() != target)
        result = result.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Modes such as disabled are drawn by the widget style, which needs a QApplication. Without
    // one, or when the style gives nothing, the normal image serves.
    if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, result, &option);
        if (!generated.isNull())
            result = generated;
    }
    return result;
}

QList<QSize> IcoIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    // Like a QIcon read from a file: its images are the normal, off ones.
    return mode == QIcon::Normal && state == QIcon::Off ? m_sizes : QList<QSize>();
}

QString IcoIconEngine::key() const { return QStringLiteral("IcoIconEngine"); }

QIconEngine *IcoIconEngine::clone() const { return new IcoIconEngine(*this); }

bool IcoIconEngine::isNull() { return m_sizes.isEmpty(); }

int IcoIconEngine::bestImage(const QSize &size) const
{
    const int wanted = area(size);
    int best = m_sizes.isEmpty() ? -1 : 0;
    for (int i = 1; i < m_sizes.size(); ++i) {
        const int candidate = area(m_sizes.at(i));
        const int current = area(m_sizes.at(best));
        // While either image is too small the larger wins; once both suffice the smaller does. For
        // sizes 16, 32, 48 and a wanted 24, 32 beats 16 (256 is under 576), then 48 loses to 32
        // (2304 over 1024). Equal areas go to the later image.
        const bool bothLargeEnough = qMin(candidate, current) >= wanted;
        if (bothLargeEnough ? candidate <= current : candidate >= current)
            best = i;
    }
    return best;
}

QPixmap IcoIconEngine::image(int index)
{
    // An image that cannot be read stays null and is tried again at the next request.
    if (m_decoded.at(index).isNull()) {
        QImageReader reader(m_fileName, "ico");
        if (reader.jumpToImage(index))
            m_decoded[index] = QPixmap::fromImage(reader.read());
    }
    return m_decoded.at(index);
}
