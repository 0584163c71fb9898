/*
 * Times single steps of a capture in this process and prints one line for each result. The public
 * functions grab the desktop through ScreenGrabber, run a step repeatedly through medianMs() and
 * hand the median to print(). printGrabAndDarken() and printGrab() both end in printDarken(), so
 * their darkening figures are measured alike. They need a running QGuiApplication, since the
 * desktop's rectangle comes from its primary screen.
 */
#include "bench/steptimings.h"

#include "bench/desktopcontent.h"
#include "capture/overlay/darkenedbackground.h"
#include "delivery/imagesaver.h"
#include "platform/screengrabber.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace StepTimings {

namespace {

// Returns the middle of the sorted times, so a single slow run does not shift the result. Five
// runs give times[2], the third; four also give times[2], the upper of the middle two. runs has to
// be at least 1.
double medianMs(int runs, const std::function<void()> &step)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.append(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const char *name, double ms) { std::printf("%s %.2f\n", name, ms); }

QRect desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

// A compositor that has just drawn a frame draws the next one only at the output's next refresh:
// a capture comes to one that had time to rest.
constexpr int kIdleMs = 50;

void printDarken(const QImage &screenshot, int runs)
{
    print("pixmap_from_grab", medianMs(runs, [&] { QPixmap::fromImage(screenshot); }));
    // The overlay's first frame: the desktop darkened into a window buffer already in use, by the
    // overlay's own background item.
    QImage window(screenshot.size(), QImage::Format_RGB32);
    // Writing to the whole buffer first brings its memory into use, so the first timed paint does
    // not pay for that.
    window.fill(Qt::white);
    DarkenedBackground background(QPixmap::fromImage(screenshot));
    QStyleOptionGraphicsItem option;
    // The whole window is marked as exposed, as it is for a first frame.
    option.exposedRect = window.rect();
    print("darken_paint", medianMs(runs, [&] {
              // The painter is made within the timed step, so its setup and its end count too.
              QPainter painter(&window);
              background.paint(&painter, &option, nullptr);
          }));
}

} // namespace

void printGrabAndDarken(int runs)
{
    using Method = ScreenGrabber::Method;
    const QRect rect = desktop();
    print("grab_shm", medianMs(runs, [&] { ScreenGrabber::grab(rect, Method::SharedMemory); }));
    // Holding one grabbed image through the next measurement keeps its memory occupied, so the
    // timed grabs cannot be handed it again. It is let go before the other methods are timed.
    QImage alive = ScreenGrabber::grab(rect, Method::SharedMemory);
    print("grab_shm_fresh_segment",
          medianMs(runs, [&] { ScreenGrabber::grab(rect, Method::SharedMemory); }));
    alive = QImage();
    print("grab_getimage", medianMs(runs, [&] { ScreenGrabber::grab(rect, Method::GetImage); }));
    print("grab_qt", medianMs(runs, [&] { ScreenGrabber::grab(rect, Method::QtScreen); }));

    printDarken(ScreenGrabber::grab(rect), runs);
}

void printGrab(int runs)
{
    const QRect rect = desktop();
    QList<double> times;
    // One grab more than runs, as the first is printed apart: with 5 runs, six grabs are made and
    // the median comes from the last five.
    for (int run = 0; run <= runs; ++run) {
        QThread::msleep(kIdleMs);
        // A single run per call keeps the pause out of the time.
        times.append(medianMs(1, [&] { ScreenGrabber::grab(rect); }));
    }
    print("grab_first", times.takeFirst());
    std::sort(times.begin(), times.end());
    print("grab", times[times.size() / 2]);
    printDarken(ScreenGrabber::grab(rect), runs);
}

void printEncode(const QString &directory, int quality, int runs)
{
    const QImage screenshot = ScreenGrabber::grab(desktop());
    const int colours = DesktopContent::colourCount(screenshot);
    std::printf("colours %d\n", colours);
    const QString file = directory + QStringLiteral("/bare");
    // An 8-bit palette holds at most 256 colours, so a desktop below that is encoded as an indexed
    // PNG, the others as JPEG. The indexing is done before encode_png and timed by itself as
    // index_exact.
    if (colours < 256) {
        const QImage indexed = ImageSaver::exactIndexed(screenshot);
        print("encode_png", medianMs(runs, [&] { indexed.save(file + QStringLiteral(".png")); }));
        print("index_exact", medianMs(runs, [&] { ImageSaver::exactIndexed(screenshot); }));
    } else {
        print("encode_jpg", medianMs(runs, [&] {
                  screenshot.save(file + QStringLiteral(".jpg"), nullptr, quality);
              }));
    }
    // Timed once instead of as a median, so this figure varies more than the others.
    print("index_qt_dither",
          medianMs(1, [&] { (void)screenshot.convertToFormat(QImage::Format_Indexed8); }));
    // Only one of the two was written; removing a file that does not exist merely returns false.
    QFile::remove(file + QStringLiteral(".png"));
    QFile::remove(file + QStringLiteral(".jpg"));
}

} // namespace StepTimings
