#include "bench/waylanddesktop.h"

#include "bench/desktopcontent.h"
#include "platform/screengrabber.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPixmap>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace WaylandDesktop {

namespace {

constexpr int kShownMs = 20000;

std::unique_ptr<QLabel> window(const QImage &image, const char *title)
{
    auto label = std::make_unique<QLabel>();
    label->setWindowTitle(QString::fromLatin1(title));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(QPixmap::fromImage(image));
    // A window of fixed size floats on a tiling desktop, where the rules can place it.
    label->setFixedSize(image.size());
    label->show();
    // A window that is told it lost or got the focus answers with a frame, as applications do (a
    // title or a focus ring changes). A QLabel has nothing to redraw and would stay silent; sway
    // then waits for it up to its transaction timeout (200 ms) before it shows what comes next.
    QLabel *target = label.get();
    QObject::connect(label->windowHandle(), &QWindow::activeChanged, target,
                     [target] { target->update(); });
    return label;
}

bool waitUntil(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(kShownMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return true;
}

bool exposed(const QLabel &label)
{
    return label.windowHandle() && label.windowHandle()->isExposed();
}

// Pixels that differ between what the screen shows and the picture, and where.
QString difference(const QImage &shown, const QImage &image)
{
    if (shown.size() != image.size())
        return QStringLiteral("the screen is %1x%2").arg(shown.width()).arg(shown.height());
    QRect where;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((shown.pixel(x, y) ^ image.pixel(x, y)) & 0xffffff) {
                where |= QRect(x, y, 1, 1);
                ++count;
            }
    return QStringLiteral("%1 pixels differ, inside %2,%3 %4x%5")
        .arg(count)
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

} // namespace

int run(const QImage &image)
{
    const QRect screen(QPoint(0, 0), image.size());
    const std::unique_ptr<QLabel> desktop = window(image, kDesktopTitle);
    // Mapped last, the document takes the focus.
    waitUntil([&] { return exposed(*desktop); });
    const QRect document = DesktopContent::activeWindowRect(image.size());
    const std::unique_ptr<QLabel> active = window(image.copy(document), kDocumentTitle);
    QImage shown;
    const bool same = waitUntil([&] {
        shown = ScreenGrabber::grab(screen);
        return shown == image;
    });
    if (!same)
        std::fprintf(stderr, "glimra-waybench: the screen does not show the picture: %s\n",
                     qPrintable(difference(shown, image)));
    std::printf("%s\n", same ? "ready" : "mismatch");
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace WaylandDesktop
