// Measures how long staging a 3840 x 2160 capture takes, next to the plain encodes of the same
// image and to choosing the format through the toolkit's dithering 8-bit conversion. Prints
// medians in milliseconds. Run by scripts/bench delivery.
#include "delivery/imagesaver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Compares the cost of ImageSaver::save() with that of plain encodes and 8-bit conversions, on one
// noisy and one flat generated image. main() passes each image to measure(), which times the jobs
// through median() and prints a table with file sizes. The images come from fixed seeds, so
// repeated runs work on the same pixels. An odd kRuns gives median() a true middle value.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kRuns = 5;

// Smooth light and colour with sensor-like noise: every pixel differs from its neighbours.
QImage photoLike()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(1);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double light = 0.5 + 0.5 * std::sin(x / 300.0) * std::cos(y / 220.0);
            // Noise from -8 to 8, shared by the three channels of a pixel, so the grain is grey.
            const int noise = int(random.bounded(17)) - 8;
            const auto channel = [&](double base) {
                // Dark spots need the lower bound: where light is 0, a noise of -8 would give -8.
                return std::clamp(int(base * light) + noise, 0, 255);
            };
            line[x] =
                qRgb(channel(230 - y / 20.0), channel(120 + x / 40.0), channel(90 + y / 15.0));
        }
    }
    return image;
}

// A desktop of windows, bars and lines in a few dozen colours, as a flat screenshot looks.
QImage flat()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0x2e, 0x34, 0x40));
    QPainter painter(&image);
    QRandomGenerator random(2);
    const QColor palette[] = {Qt::white,
                              QColor(0xec, 0xef, 0xf4),
                              QColor(0x00, 0x66, 0x99),
                              QColor(0xbf, 0x61, 0x6a),
                              QColor(0xa3, 0xbe, 0x8c),
                              Qt::black,
                              QColor(0xd8, 0xde, 0xe9),
                              QColor(0x5e, 0x81, 0xac)};
    // Every third shape is a window-like block 50 to 949 wide and 20 to 619 high, the rest are
    // bars two pixels high; what passes the edge is clipped. Background and palette make nine
    // colours at most, so an exact 8-bit palette can hold them.
    for (int i = 0; i < 400; ++i) {
        const QColor colour = palette[random.bounded(8)];
        const int x = int(random.bounded(kWidth - 200));
        const int y = int(random.bounded(kHeight - 100));
        if (i % 3 == 0)
            painter.fillRect(x, y, int(random.bounded(900)) + 50, int(random.bounded(600)) + 20,
                             colour);
        else
            painter.fillRect(x, y, int(random.bounded(300)) + 10, 2, colour);
    }
    return image;
}

double median(const std::function<void()> &work)
{
    QList<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With five sorted times this is index 2, so a single outlier has little effect on the result.
    return times[kRuns / 2];
}

void writeFile(const QString &path, const QImage &image, const char *format, int quality)
{
    QFile::remove(path);
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    writer.write(image);
}

qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }

void measure(const char *name, const QImage &image, const QString &dir)
{
    // Converted outside the timed jobs, so staging starts from a ready pixmap.
    const QPixmap pixmap = QPixmap::fromImage(image);
    QString staged;
    QString format;
    // Each run builds a new saver and removes its file again, and both are part of the time.
    const double staging = median([&] {
        ImageSaver saver;
        saver.setDirectory(dir);
        saver.setQuality(85);
        saver.save(pixmap);
        staged = saver.filePath();
        format = saver.format();
        saver.remove();
    });
    // The timed runs removed their files, so one more save, untimed, provides the size; it is read
    // before remove().
    ImageSaver keep;
    keep.setDirectory(dir);
    keep.setQuality(85);
    keep.save(pixmap);
    const qint64 stagedSize = sizeOf(keep.filePath());
    keep.remove();

    QImage converted;
    // Timed as a separate call, not inside save(), so it is an estimate of that share.
    const double count = median([&] { converted = ImageSaver::exactIndexed(image); });
    const QString jpg = dir + QStringLiteral("/plain.jpg");
    const QString png = dir + QStringLiteral("/plain.png");
    const double plainJpeg = median([&] { writeFile(jpg, image, "jpg", 85); });
    const double plainPng = median([&] { writeFile(png, image, "png", -1); });
    const double dither =
        median([&] { converted = image.convertToFormat(QImage::Format_Indexed8); });

    std::printf("%s image %dx%d: staged as %s (%lld bytes)\n", name, kWidth, kHeight,
                qPrintable(format), stagedSize);
    std::printf("  staging (ImageSaver::save, from the pixmap)   %8.1f ms\n", staging);
    std::printf("    of which the colour count / exact palette    %8.1f ms\n", count);
    std::printf("  plain JPEG encode, quality 85                  %8.1f ms (%lld bytes)\n",
                plainJpeg, sizeOf(jpg));
    std::printf("  plain PNG encode of the 32-bit image           %8.1f ms (%lld bytes)\n",
                plainPng, sizeOf(png));
    std::printf("  toolkit 8-bit conversion (dithers above 256)  %8.1f ms\n", dither);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Deletes the folder with the plain files in it when main() ends; the second measure() reuses
    // their names.
    QTemporaryDir dir;
    std::printf("median of %d runs each\n", kRuns);
    measure("photo-like", photoLike(), dir.path());
    measure("flat", flat(), dir.path());
    return 0;
}
