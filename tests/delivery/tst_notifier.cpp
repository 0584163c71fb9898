/*
 * Checks the delivery popup in two ways: its placement as arithmetic on rectangles, and its look,
 * text and closing on a real window. The window tests show the popup first and then grab it, click
 * it or wait for it to close. The last two tests cover globalNotifier, the global pointer behind
 * showDeliveryMessage, which must read as null once the popup or its owner is gone.
 */
#include "delivery/notifier.h"
#include "delivery/notifierplacement.h"
#include "platform/workarea.h"

#include <QLabel>
#include <QtTest>

#include <memory>

class TestNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("position");
        // Work areas as left, top, right, bottom with right and bottom one past the edge.
        const auto area = [](int l, int t, int r, int b) {
            return QRect(l, t, r - l, b - t);
        };
        // The popup is 200 by 50 and stands 10 pixels inside the work area, normally at the bottom
        // right: 1920 - 200 - 10 = 1710 and 1040 - 50 - 10 = 980. A panel at the left or top draws
        // it to that side: 60 + 10 = 70 and 40 + 10 = 50.
        QTest::newRow("panel at the bottom") << area(0, 0, 1920, 1040) << QPoint(1710, 980);
        QTest::newRow("panel at the left") << area(60, 0, 1920, 1080) << QPoint(70, 1020);
        QTest::newRow("panel at the top") << area(0, 40, 1920, 1080) << QPoint(1710, 50);
        QTest::newRow("panel at the right") << area(0, 0, 1860, 1080) << QPoint(1650, 1020);
        QTest::newRow("no panel") << area(0, 0, 1920, 1080) << QPoint(1710, 1020);
    }

    void placement()
    {
        QFETCH(QRect, workArea);
        QFETCH(QPoint, position);
        QCOMPARE(notifierPosition(workArea, QRect(0, 0, 1920, 1080)), position);
    }

    void looksAndPlacesItself()
    {
        Notifier notifier(nullptr);
        QVERIFY(!notifier.isVisible());
        // Size and place are set by the constructor, before the first show, so the popup does not
        // appear elsewhere and then jump.
        QCOMPARE(notifier.geometry(),
                 QRect(notifierPosition(WorkArea::primaryWorkArea(), WorkArea::primaryScreen()),
                       QSize(200, 50)));
        notifier.show();
        notifier.setMessage(QStringLiteral("Preparing..."));
        QVERIFY(QTest::qWaitForWindowExposed(&notifier));
        const QImage shot = notifier.grab().toImage();
        QCOMPARE(shot.pixelColor(150, 5), QColor(0x00, 0x66, 0x99));  // title strip
        QCOMPARE(shot.pixelColor(150, 47), QColor(0x00, 0x66, 0x99)); // bottom band
        QCOMPARE(shot.pixelColor(190, 30), QColor(Qt::white));
        auto *title = notifier.findChild<QLabel *>(QStringLiteral("titleLabel"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Glimra"));
    }

    // Paths and server replies may look like markup; they are shown as they are.
    void textIsPlain()
    {
        Notifier notifier(nullptr);
        notifier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notifier));
        const QString markup = QStringLiteral("<b>Saved</b> to <img src=x>");
        notifier.setMessage(markup);
        auto *label = notifier.findChild<QLabel *>(QStringLiteral("messageLabel"));
        QCOMPARE(label->text(), markup);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void closesAfterTheDelayOrOnAClick()
    {
        Notifier notifier(nullptr);
        notifier.show();
        notifier.setMessage(QStringLiteral("Your link is copied to clipboard"));
        QElapsedTimer clock;
        clock.start();
        notifier.closeDelayed();
        QTRY_VERIFY_WITH_TIMEOUT(!notifier.isVisible(), 4000);
        // Together with the 4000 ms limit above, this puts the automatic close between 1.9 and 4
        // seconds after closeDelayed.
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));

        // The same object is shown again, so closing must hide the popup and not delete it.
        notifier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notifier));
        notifier.closeDelayed();
        QTest::mouseClick(&notifier, Qt::RightButton, {}, QPoint(100, 30));
        QVERIFY(!notifier.isVisible());
    }

    // A popup shown again for the next delivery is not hidden by the previous one's close.
    void newMessageCancelsAPendingClose()
    {
        Notifier notifier(nullptr);
        notifier.show();
        notifier.closeDelayed();
        // The new message comes 1500 ms into the delay, before the close is due. The second wait
        // gives a close that was left pending another second to strike.
        QTest::qWait(1500);
        notifier.setMessage(QStringLiteral("Preparing..."));
        QTest::qWait(1000);
        QVERIFY(notifier.isVisible());
    }

    void globalPointerGoesWithThePopup()
    {
        globalNotifier = new Notifier(nullptr);
        delete globalNotifier;
        QCOMPARE(globalNotifier, nullptr);
        showDeliveryMessage(QStringLiteral("nobody listens")); // no popup: nothing happens
    }

    // The popup waits for its first use; an owner torn down before then leaves no popup behind,
    // not even for a child that reports on its way out.
    void ownerThatGoesFirstLeavesNoPopup()
    {
        class LateReporter : public QObject {
        public:
            using QObject::QObject;
            ~LateReporter() override { showDeliveryMessage(QStringLiteral("closing")); }
        };
        auto owner = std::make_unique<QWidget>();
        // The child is deleted while its owner is being destroyed, so its destructor asks for a
        // message when the owner is already going. A popup built at that moment would outlive the
        // owner.
        new LateReporter(owner.get());
        globalNotifier.createOnFirstUse(owner.get());
        QVERIFY(!globalNotifier.isBuilt());
        owner.reset();
        QCOMPARE(globalNotifier, nullptr);

        owner = std::make_unique<QWidget>();
        globalNotifier.createOnFirstUse(owner.get());
        // Access through the arrow is the first use: the popup is built here as a child of the
        // owner, and the reset below takes it along.
        QCOMPARE(globalNotifier->parent(), owner.get());
        owner.reset();
        QCOMPARE(globalNotifier, nullptr);
    }
};

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
