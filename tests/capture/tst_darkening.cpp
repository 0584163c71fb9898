#include "capture/overlay/darkening.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

// The overlay darkens pixels itself where it can and through QPainter where it cannot: both must
// give the same pixels.
class TestDarkening : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameAsQPaintersBlend_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    }

    void sameAsQPaintersBlend()
    {
        QFETCH(int, format);
        // Every value in every channel, then random colours; an odd length leaves a tail that the
        // four-pixel steps do not cover.
        QList<QRgb> colours;
        for (int value = 0; value < 256; ++value)
            colours << qRgb(value, 255 - value, value / 2) << qRgb(value / 3, value, 255 - value);
        QRandomGenerator random(7);
        for (int i = 0; i < 1001; ++i)
            colours << (random.generate() | 0xff000000u);

        QImage expected(int(colours.size()), 1, QImage::Format(format));
        for (int x = 0; x < colours.size(); ++x)
            expected.setPixel(x, 0, colours[x]);
        QImage actual = expected.copy();
        QPainter(&expected).fillRect(expected.rect(), QColor(0, 0, 0, Darkening::kShade));
        const auto *source = reinterpret_cast<const QRgb *>(colours.constData());
        Darkening::darkenRow(source, reinterpret_cast<QRgb *>(actual.scanLine(0)),
                             int(colours.size()));
        for (int x = 0; x < colours.size(); ++x) {
            if (actual.pixel(x, 0) != expected.pixel(x, 0))
                QFAIL(qPrintable(QStringLiteral("colour %1 at %2: %3, QPainter %4")
                                     .arg(colours[x], 8, 16)
                                     .arg(x)
                                     .arg(actual.pixel(x, 0), 8, 16)
                                     .arg(expected.pixel(x, 0), 8, 16)));
            QCOMPARE(Darkening::darkened(colours[x]), actual.pixel(x, 0));
        }
    }
};

QTEST_MAIN(TestDarkening)
#include "tst_darkening.moc"
