/*
 * Checks WorkArea against the root window of an X server: a table gives _NET_WORKAREA values with
 * the rectangle expected for each, the test sets the property through the xprop tool, and
 * cleanup() removes it after each row so that one row's panel does not reach the next.
 */
#include "platform/workarea.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// The desktop's panels are announced by the window manager in _NET_WORKAREA on the root window.
class TestWorkArea : public QObject {
    Q_OBJECT

private:
    static void setWorkArea(const QString &values)
    {
        int code = -1;
        if (values.isEmpty()) {
            TestSupport::run(QStringLiteral("xprop"), {"-root", "-remove", "_NET_WORKAREA"}, &code);
        } else {
            TestSupport::run(
                QStringLiteral("xprop"),
                {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", values}, &code);
        }
        QCOMPARE(code, 0);
    }

private Q_SLOTS:
    void cleanup() { setWorkArea({}); }

    void followsTheDesktop_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QRect>("expected");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTest::newRow("none announced") << QString() << screen;
        QTest::newRow("panel at the bottom")
            << QStringLiteral("0, 0, %1, %2").arg(screen.width()).arg(screen.height() - 40)
            << QRect(0, 0, screen.width(), screen.height() - 40);
        QTest::newRow("panel at the left")
            << QStringLiteral("60, 0, %1, %2").arg(screen.width() - 60).arg(screen.height())
            << QRect(60, 0, screen.width() - 60, screen.height());
        // On a 1920x1080 screen this announces 0, 24, 2420, 1080, which would end at x 2420 and y
        // 1104; cut to the screen, 1920x1056 at y 24 remains.
        QTest::newRow("beyond the screen is cut off")
            << QStringLiteral("0, 24, %1, %2").arg(screen.width() + 500).arg(screen.height())
            << QRect(0, 24, screen.width(), screen.height() - 24);
    }

    void followsTheDesktop()
    {
        QFETCH(QString, property);
        QFETCH(QRect, expected);
        // The row without panels sets nothing and relies on the property being absent, so it
        // expects the whole screen.
        if (!property.isEmpty())
            setWorkArea(property);
        QCOMPARE(WorkArea::primaryScreen(), QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(WorkArea::primaryWorkArea(), expected);
    }
};

QTEST_MAIN(TestWorkArea)
#include "tst_workarea.moc"
