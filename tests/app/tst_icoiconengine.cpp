/*
 * Holds an icon driven by IcoIconEngine against QIcon's own reading of the same resource, so no
 * reference pictures need keeping here. Pictures are compared both as pixmaps and as painted on a
 * canvas, then the list of sizes, and last the engine is given a path that does not exist.
 * initTestCase() registers the resource first, as the other cases open it by path.
 */
#include "app/icoiconengine.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

const QString kMainIcon = QStringLiteral(":/glimra2/main_icon");

QImage painted(const QIcon &icon, const QSize &size, QIcon::Mode mode)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without this the parts the icon leaves bare could
    // differ between two equal icons.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, canvas.rect(), Qt::AlignCenter, mode);
    return canvas;
}

} // namespace

// The tray's icon decodes only what it shows, yet must look exactly like QIcon(fileName) at any
// size and mode, so each case is compared with Qt's own icon of the same file.
class TestIcoIconEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Needed when the resource is linked in from a static library, where the linker may drop its
    // own registration.
    void initTestCase() { Q_INIT_RESOURCE(glimra2); }

    void sameAsQtsFileIcon_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QIcon::Mode>("mode");
        QTest::newRow("an image's own size") << QSize(24, 24) << QIcon::Normal;
        QTest::newRow("between sizes: next larger scaled down") << QSize(22, 22) << QIcon::Normal;
        QTest::newRow("below the smallest") << QSize(10, 10) << QIcon::Normal;
        QTest::newRow("the largest, stored as PNG") << QSize(256, 256) << QIcon::Normal;
        QTest::newRow("beyond the largest: not scaled up") << QSize(300, 300) << QIcon::Normal;
        QTest::newRow("not square") << QSize(40, 20) << QIcon::Normal;
        QTest::newRow("disabled") << QSize(32, 32) << QIcon::Disabled;
        QTest::newRow("selected") << QSize(16, 16) << QIcon::Selected;
    }

    void sameAsQtsFileIcon()
    {
        QFETCH(QSize, size);
        QFETCH(QIcon::Mode, mode);
        const QIcon expected(kMainIcon);
        // QIcon takes ownership of the engine.
        const QIcon icon(new IcoIconEngine(kMainIcon));
        QCOMPARE(icon.actualSize(size, mode), expected.actualSize(size, mode));
        const QImage image = icon.pixmap(size, mode).toImage();
        QCOMPARE(image.size(), expected.pixmap(size, mode).size());
        QCOMPARE(image, expected.pixmap(size, mode).toImage());
        QCOMPARE(painted(icon, size, mode), painted(expected, size, mode));
    }

    void sizesAreTheFilesImages()
    {
        const QIcon icon(new IcoIconEngine(kMainIcon));
        QCOMPARE(icon.availableSizes(), QIcon(kMainIcon).availableSizes());
        // The fixed count keeps two empty lists from passing as equal.
        QCOMPARE(icon.availableSizes().size(), 9);
        QVERIFY(icon.availableSizes(QIcon::Disabled).isEmpty());
    }

    void missingFileIsANullIcon()
    {
        const QIcon icon(new IcoIconEngine(QStringLiteral(":/glimra2/no_such_icon")));
        // An icon with an engine is null only if the engine says so.
        QVERIFY(icon.isNull());
        QVERIFY(icon.pixmap(24).isNull());
        QVERIFY(icon.actualSize(QSize(24, 24)).isEmpty());
    }
};

QTEST_MAIN(TestIcoIconEngine)
#include "tst_icoiconengine.moc"
