/*
 * Feeds hand-built JSON answers to KWinWindowList::parse() and checks which window frames come
 * out, in which order, and which one is active. The helpers build a window that would be accepted,
 * and each row of the table spoils or changes one aspect of it. A second table holds answers that
 * are no window list at all, for which parse() must give no value, as opposed to a list without
 * windows. No compositor is needed, since parse() gets the text, the program's pid and the
 * desktop's rectangle as arguments.
 */
#include "platform/wayland/kwinwindowlist.h"

#include <QtTest>

#include <optional>

using Rect = std::optional<QRect>;

namespace {

// The "own windows" row writes this number into its JSON; the other rows use 7 or 1, so their
// windows count as foreign.
constexpr qint64 kOwnPid = 4242;
const QRect kDesktop(0, 0, 1920, 1080);

// One window as the program's KWin script reports it: shown on the current desktop unless told.
QByteArray window(int x, int stack, const QByteArray &more = {})
{
    // The text in more comes last and may repeat a key written before it. The rows rely on the
    // later value winning: "minimized":false followed by "minimized":true has to read as
    // minimized.
    return QByteArrayLiteral(R"({"x":)") + QByteArray::number(x) +
           R"(,"y":10,"width":100,"height":50,"stack":)" + QByteArray::number(stack) +
           R"(,"pid":7,"minimized":false,"hidden":false,"deleted":false,"onDesktop":true,
           "onActivity":true,"active":false)" +
           more + "}";
}

QByteArray answer(const QList<QByteArray> &windows)
{
    return R"({"windows":[)" + windows.join(',') + "]}";
}

// The frame window(x, ...) describes; its y, width and height must stay equal to the numbers
// written there.
QRect at(int x) { return QRect(x, 10, 100, 50); }

} // namespace

class TestKWinWindowList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<QRect>>("topFirst");
        QTest::addColumn<Rect>("active");
        // KWin lists windows in the order they came; the stacking order puts the top first.
        QTest::newRow("stacking order")
            << answer({window(0, 3), window(200, 9), window(400, 1, R"(,"active":true)")})
            << QList<QRect>{at(200), at(0), at(400)} << Rect(at(400));
        // Each of the first three windows fails through one flag alone. The minimized one is also
        // the active one, so no active frame may be left either.
        QTest::newRow("minimized, hidden, closing")
            << answer({window(0, 1, R"(,"minimized":true,"active":true)"),
                       window(200, 2, R"(,"hidden":true)"), window(400, 3, R"(,"deleted":true)"),
                       window(600, 4)})
            << QList<QRect>{at(600)} << Rect();
        // The overlay is active once it shows: it is no window to select.
        QTest::newRow("own windows")
            << answer({window(0, 1), window(200, 2, R"(,"pid":4242,"active":true)")})
            << QList<QRect>{at(0)} << Rect();
        QTest::newRow("other desktop and activity")
            << answer({window(0, 1, R"(,"onDesktop":false)"),
                       window(200, 2, R"(,"onActivity":false)"), window(400, 3)})
            << QList<QRect>{at(400)} << Rect();
        // A fractional frame grows outwards to whole pixels: y from 20.25 to 60.25 becomes 20 to
        // 61, so the height is 41, and x from 10.5 to 110 becomes 10 to 110, so the width is 100.
        // The second frame has no width and is dropped although it is higher in the stack.
        QTest::newRow("fractional and empty frames")
            << answer({R"({"x":10.5,"y":20.25,"width":99.5,"height":40,"stack":2,"pid":1,
                         "onDesktop":true,"onActivity":true,"active":true})",
                       R"({"x":0,"y":0,"width":0,"height":30,"stack":5,"pid":1,
                         "onDesktop":true,"onActivity":true})"})
            << QList<QRect>{QRect(10, 20, 100, 41)} << Rect(QRect(10, 20, 100, 41));
        // Whatever the numbers, a frame is its part on the desktop; one that is not on it (or
        // whose bottom would wrap past the largest int) is no window.
        const auto frame = [](const QByteArray &geometry) {
            return R"({)" + geometry + R"(,"stack":1,"pid":1,"onDesktop":true,"onActivity":true,
                "active":true})";
        };
        // The second frame spans the desktop's width and is cut to 1920 x 50. The third runs from
        // x 1900 to 2000 and from y -40 downwards, which leaves 20 x 1080. The fourth ends at x
        // -1, just left of the desktop. All share one stack number and claim to be active: the
        // survivors keep their order, and the later one is taken as active.
        QTest::newRow("absurd numbers")
            << answer({frame(R"("x":0,"y":1e300,"width":100,"height":50)"),
                       frame(R"("x":-1e300,"y":10,"width":1e308,"height":50)"),
                       frame(R"("x":1900,"y":-40,"width":100,"height":1e300)"),
                       frame(R"("x":-2147483648,"y":0,"width":2147483647,"height":50)"),
                       frame(R"("x":0,"y":0,"width":-1e300,"height":50)")})
            << QList<QRect>{QRect(0, 10, 1920, 50), QRect(1900, 0, 20, 1080)}
            << Rect(QRect(1900, 0, 20, 1080));
        // An empty list is still a valid answer: parse() must return a value here, unlike for the
        // rows of notAList_data().
        QTest::newRow("no windows") << answer({}) << QList<QRect>() << Rect();
    }

    void parse()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<QRect>, topFirst);
        QFETCH(Rect, active);
        const std::optional<KWinWindowList::Windows> windows =
            KWinWindowList::parse(answer, kOwnPid, kDesktop);
        QVERIFY(windows);
        QCOMPARE(windows->topFirst, topFirst);
        QCOMPARE(windows->active, active);
    }

    void notAList_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("broken") << QByteArray(R"({"windows":[)");
        QTest::newRow("no windows key") << QByteArray(R"({"clients":[]})");
        QTest::newRow("windows not a list") << QByteArray(R"({"windows":{}})");
    }

    void notAList()
    {
        QFETCH(QByteArray, answer);
        QVERIFY(!KWinWindowList::parse(answer, kOwnPid, kDesktop));
    }
};

QTEST_GUILESS_MAIN(TestKWinWindowList)

#include "tst_kwinwindowlist.moc"
