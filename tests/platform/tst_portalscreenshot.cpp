/*
 * Takes screenshots through a real portal while the test backend copies a file, points at an
 * existing one, refuses, or answers late, and checks both the image and the reported failure. The
 * cases also look at what is left on disk: a file made for the request has to go, one that was
 * there before has to stay. They share one source picture and one portal, and the last two depend
 * on their order, since the portal is stopped in one and missing in the next.
 */
#include "platform/portal/portalscreenshot.h"
#include "support/portalbus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

namespace {

// Red encodes x and green encodes y, up to 63 * 4 = 252 and 47 * 5 = 235, so no two pixels are
// alike and a shifted or swapped row shows.
QImage pattern()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) & 0xff));
    }
    return image;
}

} // namespace

// The Screenshot portal through the real xdg-desktop-portal frontend, with the test backend
// behind it answering as each case needs.
class TestPortalScreenshot : public QObject {
    Q_OBJECT

public:
    explicit TestPortalScreenshot(PortalBus *bus)
        : m_bus(bus)
    {
    }

private:
    PortalBus *m_bus;
    QTemporaryDir m_dir;
    QString m_png;

    QStringList leftBehind() const
    {
        return QDir(m_bus->screenshotFolder()).entryList(QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bus->isReady());
        m_png = m_dir.filePath(QStringLiteral("screen.png"));
        QVERIFY(pattern().save(m_png));
    }

    void freshFileIsReadAndDeleted()
    {
        m_bus->setScreenshot(QStringLiteral("copy"), m_png);
        PortalScreenshot screenshot(5000);
        const QImage image = screenshot.take();
        QCOMPARE(screenshot.failure(), PortalScreenshot::Failure::None);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image, pattern());
        QCOMPARE(leftBehind(), QStringList());
    }

    void olderFileItPointsAtStays()
    {
        QFile file(m_png);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An hour's age sets this file apart from one written for the request; the next case but
        // one needs it still there as well.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        m_bus->setScreenshot(QStringLiteral("existing"), m_png);
        PortalScreenshot screenshot(5000);
        QCOMPARE(screenshot.take(), pattern());
        QVERIFY(QFile::exists(m_png));
    }

    void refusalIsAFailure()
    {
        m_bus->setScreenshot(QStringLiteral("refuse"));
        PortalScreenshot screenshot(5000);
        QVERIFY(screenshot.take().isNull());
        QCOMPARE(screenshot.failure(), PortalScreenshot::Failure::Refused);
    }

    void lateAnswerIsNotAwaitedAndItsFileStillGoes()
    {
        m_bus->setScreenshot(QStringLiteral("copy"), m_png, 2000);
        QElapsedTimer took;
        took.start();
        {
            // The inner scope destroys the request long before the answer comes at 2000 ms, so
            // removing the late file cannot depend on this object being alive. The limit of 1500
            // ms proves that take() gave up without that answer.
            PortalScreenshot screenshot(300);
            QVERIFY(screenshot.take().isNull());
            QCOMPARE(screenshot.failure(), PortalScreenshot::Failure::Late);
            QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
        }
        // Without this wait the folder would be empty simply because the late file had not been
        // written yet.
        QTest::qWait(2500);
        QTRY_COMPARE(leftBehind(), QStringList());
    }

    void portalGoingAwayEndsTheWait()
    {
        // The answer would take 3000 ms and the time limit is 8000, so ending within 2500 ms can
        // come just from the portal's disappearance. The portal stops before take() is called,
        // which means the request has to be under way since the constructor.
        m_bus->setScreenshot(QStringLiteral("copy"), m_png, 3000);
        PortalScreenshot screenshot(8000);
        QTest::qWait(300);
        QElapsedTimer took;
        took.start();
        m_bus->stopPortal();
        QVERIFY(screenshot.take().isNull());
        QCOMPARE(screenshot.failure(), PortalScreenshot::Failure::Gone);
        QVERIFY2(took.elapsed() < 2500, qPrintable(QString::number(took.elapsed())));
    }

    void noPortal()
    {
        // Relies on the case before having stopped the portal and on nothing starting it again; a
        // case that needs the portal belongs above that one.
        PortalScreenshot screenshot(3000);
        QVERIFY(screenshot.take().isNull());
        QCOMPARE(screenshot.failure(), PortalScreenshot::Failure::NoPortal);
    }
};

int main(int argc, char **argv)
{
    // The bus comes before the application, so that its address is in the environment when the
    // application first connects, and it is destroyed after it.
    PortalBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QCoreApplication app(argc, argv);
    bus.start();
    TestPortalScreenshot test(&bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalscreenshot.moc"
