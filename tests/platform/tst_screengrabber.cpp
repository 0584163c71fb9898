#include "platform/screengrabber.h"
#include "support/testsupport.h"

#include <QtTest>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

using Method = ScreenGrabber::Method;
using TestSupport::samePixels;

namespace {

// A borderless window of four coloured blocks at a known place on the desktop.
class PatternWindow : public QWidget {
public:
    PatternWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(kRect);
    }

    void setColours(const QList<QColor> &colours)
    {
        m_colours = colours;
        update();
    }

    static constexpr QRect kRect{100, 80, 300, 200};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, 150, 100, m_colours[0]);
        painter.fillRect(150, 0, 150, 100, m_colours[1]);
        painter.fillRect(0, 100, 150, 100, m_colours[2]);
        painter.fillRect(150, 100, 150, 100, m_colours[3]);
    }

private:
    QList<QColor> m_colours{QColor(200, 30, 40), QColor(20, 180, 60), QColor(10, 40, 220),
                            QColor(250, 240, 120)};
};

QImage qtGrab(const QRect &rect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Waits until the screen shows the window's current colours.
void waitUntilShown(PatternWindow &window, QRgb topLeft)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(qtGrab(PatternWindow::kRect.adjusted(0, 0, -299, -199)).pixel(0, 0), topLeft);
}

// Every pad byte must be 0xff: colour tables, conversions and encoders read the raw words.
bool opaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0xff)
                return false;
    }
    return true;
}

QRect desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

} // namespace

class TestScreenGrabber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grabEqualsTheScreen_data()
    {
        QTest::addColumn<Method>("method");
        QTest::addColumn<QRect>("rect");
        const QList<QPair<const char *, Method>> methods{{"shm", Method::SharedMemory},
                                                         {"getimage", Method::GetImage},
                                                         {"qt", Method::QtScreen}};
        for (const auto &[name, method] : methods) {
            QTest::addRow("%s window", name) << method << PatternWindow::kRect;
            QTest::addRow("%s across blocks", name) << method << QRect(201, 151, 97, 43);
            QTest::addRow("%s one pixel", name) << method << QRect(399, 279, 1, 1);
            QTest::addRow("%s desktop", name) << method << desktop();
        }
    }

    void grabEqualsTheScreen()
    {
        QFETCH(Method, method);
        QFETCH(QRect, rect);
        PatternWindow window;
        window.show();
        waitUntilShown(window, qRgb(200, 30, 40));

        const QImage image = ScreenGrabber::grab(rect, method);
        QCOMPARE(ScreenGrabber::lastMethod(), method);
        QVERIFY(samePixels(image, qtGrab(rect)));
        QVERIFY(opaque(image));
    }

    void partsOutsideTheDesktopAreBlack_data()
    {
        QTest::addColumn<Method>("method");
        QTest::newRow("shm") << Method::SharedMemory;
        QTest::newRow("getimage") << Method::GetImage;
    }

    void partsOutsideTheDesktopAreBlack()
    {
        QFETCH(Method, method);
        PatternWindow window;
        window.show();
        waitUntilShown(window, qRgb(200, 30, 40));

        const QRect rect(desktop().right() - 9, 90, 20, 5);
        const QImage image = ScreenGrabber::grab(rect, method);
        QCOMPARE(image.size(), rect.size());
        QVERIFY(samePixels(image.copy(0, 0, 10, 5), qtGrab(rect.adjusted(0, 0, -10, 0))));
        QCOMPARE(image.pixel(10, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(19, 4), qRgb(0, 0, 0));
        QVERIFY(opaque(image));
    }

    // A grab asked for up front holds the pixels of the moment it was asked, over the connection
    // as in shared memory; one dropped untaken leaves the connection and the memory to the next.
    void pendingGrabHoldsTheScreenAsItWasAsked_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<Method>("method");
        QTest::newRow("shared memory kept") << true << Method::SharedMemory;
        QTest::newRow("nothing kept") << false << Method::GetImage;
    }

    void pendingGrabHoldsTheScreenAsItWasAsked()
    {
        QFETCH(bool, kept);
        QFETCH(Method, method);
        PatternWindow window;
        window.show();
        waitUntilShown(window, qRgb(200, 30, 40));
        const QRect rect = PatternWindow::kRect;
        const QImage asked = qtGrab(rect);
        ScreenGrabber::releaseMemory();
        if (kept)
            ScreenGrabber::grab(rect, Method::SharedMemory);
        {
            ScreenGrabber::Pending dropped(desktop());
        }
        ScreenGrabber::Pending pending(rect);
        window.setColours({Qt::white, Qt::cyan, Qt::magenta, Qt::darkGreen});
        window.repaint(); // on the screen at once, as the overlay is after a hotkey
        waitUntilShown(window, qRgb(255, 255, 255));
        const QImage image = pending.take();
        QCOMPARE(ScreenGrabber::lastMethod(), method);
        QVERIFY(samePixels(image, asked));
        QVERIFY(opaque(image));
        QVERIFY(ScreenGrabber::Pending(QRect()).take().isNull());
    }

    // The shared segment is reused across grabs; an image still alive must keep its pixels.
    void earlierImagesSurviveLaterGrabs()
    {
        PatternWindow window;
        window.show();
        waitUntilShown(window, qRgb(200, 30, 40));
        const QRect rect = PatternWindow::kRect;
        const QImage firstScreen = qtGrab(rect);

        QImage first = ScreenGrabber::grab(rect, Method::SharedMemory);
        QCOMPARE(ScreenGrabber::lastMethod(), Method::SharedMemory);
        window.setColours({Qt::white, Qt::cyan, Qt::magenta, Qt::darkGreen});
        waitUntilShown(window, qRgb(255, 255, 255));
        const QImage secondScreen = qtGrab(rect);

        QImage second = ScreenGrabber::grab(rect, Method::SharedMemory);
        QVERIFY(samePixels(first, firstScreen));
        QVERIFY(samePixels(second, secondScreen));

        first = QImage(); // its segment is free again
        window.setColours({Qt::black, Qt::gray, Qt::yellow, Qt::darkBlue});
        waitUntilShown(window, qRgb(0, 0, 0));
        const QImage third = ScreenGrabber::grab(rect, Method::SharedMemory);
        QVERIFY(samePixels(third, qtGrab(rect)));
        QVERIFY(samePixels(second, secondScreen));

        // A bigger grab than the kept segment holds, while both earlier images live.
        const QImage whole = ScreenGrabber::grab(desktop(), Method::SharedMemory);
        QVERIFY(samePixels(whole, qtGrab(desktop())));
        QVERIFY(samePixels(second, secondScreen));
        QVERIFY(samePixels(third.copy(), qtGrab(rect)));

        // Painting on a grabbed image, or a copy of it, changes that image alone.
        QImage painted = third;
        painted.fill(Qt::red);
        QVERIFY(samePixels(third, qtGrab(rect)));

        // Giving the kept memory back leaves living images alone, and grabs go on working.
        ScreenGrabber::releaseMemory();
        QVERIFY(samePixels(second, secondScreen));
        first = QImage();
        ScreenGrabber::releaseMemory();
        const QImage afterRelease = ScreenGrabber::grab(rect, Method::SharedMemory);
        QCOMPARE(ScreenGrabber::lastMethod(), Method::SharedMemory);
        QVERIFY(samePixels(afterRelease, qtGrab(rect)));
    }

    // With no shared memory kept, the fastest grab travels over the connection, which costs the
    // server no new memory; once its image is let go, shared memory is readied for the next.
    void aGrabWithNothingKeptReadiesSharedMemoryForTheNext()
    {
        PatternWindow window;
        window.show();
        waitUntilShown(window, qRgb(200, 30, 40));
        ScreenGrabber::releaseMemory();

        QImage cold = ScreenGrabber::grab(desktop());
        QCOMPARE(ScreenGrabber::lastMethod(), Method::GetImage);
        QVERIFY(samePixels(cold, qtGrab(desktop())));
        QVERIFY(opaque(cold));
        QCoreApplication::processEvents();
        ScreenGrabber::grab(desktop());
        QCOMPARE(ScreenGrabber::lastMethod(), Method::GetImage); // the first is still alive

        cold = QImage();
        QCoreApplication::processEvents();
        window.setColours({Qt::white, Qt::cyan, Qt::magenta, Qt::darkGreen});
        waitUntilShown(window, qRgb(255, 255, 255));
        const QImage warm = ScreenGrabber::grab(desktop());
        QCOMPARE(ScreenGrabber::lastMethod(), Method::SharedMemory);
        QVERIFY(samePixels(warm, qtGrab(desktop())));
    }
};

QTEST_MAIN(TestScreenGrabber)
#include "tst_screengrabber.moc"
