/*
 * Checks how the focused window and the stack of visible windows are found in sway's layout tree.
 * The table tests pass hand-written JSON, a fixed desktop and a fixed process id to the parsers,
 * so their results do not depend on the session. The other two tests ask the running sway: one
 * compares SwayFocus::rect() with what SwaySession reports, the other takes away first the focused
 * window and then the socket. An empty optional stands for no window found, which is kept apart
 * from a window with no visible part.
 */
#include "platform/wayland/swayfocus.h"
#include "platform/wayland/swaytree.h"
#include "support/swaysession.h"

#include <QApplication>
#include <QtTest>
#include <QWidget>

#include <optional>

using Rect = std::optional<QRect>;

namespace {
// Spans x from -100 up to, but not including, 1920. The negative start lets a window at x = -5
// count as wholly on the desktop.
const QRect kDesktop(-100, 0, 2020, 1080);
}

class TestSwayFocus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void focusedInTree_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<Rect>("expected");
        // The expected frame adds the title bar above the content: top 47 - 27 = 20, height 173 +
        // 27 = 200.
        const QByteArray window = R"({"type":"con","focused":true,"nodes":[],
            "rect":{"x":10,"y":47,"width":300,"height":173},
            "deco_rect":{"x":0,"y":0,"width":300,"height":27}})";
        const auto inWorkspace = [](const QByteArray &nodes, const QByteArray &floating) {
            return R"({"type":"root","focused":false,"nodes":[{"type":"output","nodes":[
                {"type":"workspace","focused":false,"nodes":[)" +
                   nodes + R"(],"floating_nodes":[)" + floating + "]}]}]}";
        };
        // The title bar is part of the window's frame.
        QTest::newRow("tiled") << inWorkspace(window, "") << Rect(QRect(10, 20, 300, 200));
        // Without a deco_rect there is no title bar to add, so the frame is the rect itself. The
        // focused node sits in floating_nodes, which has to be searched as well as nodes.
        QTest::newRow("floating") << inWorkspace(
                                         R"({"type":"con","focused":false,"nodes":[]})",
                                         R"({"type":"floating_con","focused":true,"nodes":[],
                               "rect":{"x":-5,"y":7,"width":64,"height":48}})")
                                  << Rect(QRect(-5, 7, 64, 48));
        // Focus on a workspace means that no window has it, even though the node has a rect of its
        // own.
        QTest::newRow("workspace") << QByteArray(R"({"type":"root","nodes":[{"type":"workspace",
            "focused":true,"rect":{"x":0,"y":0,"width":9,"height":9}}]})")
                                   << Rect();
        // A focused con with children is a container, not a window; only a con without children
        // counts.
        QTest::newRow("split container")
            << inWorkspace(R"({"type":"con","focused":true,"rect":{"x":0,"y":0,"width":9,
                "height":9},"nodes":[{"type":"con","focused":false,"nodes":[]}]})",
                           "")
            << Rect();
        QTest::newRow("no focus") << inWorkspace(R"({"type":"con","nodes":[]})", "") << Rect();
        // The smallest int less a title bar of the largest would overflow an int.
        QTest::newRow("absurd numbers, off the desktop")
            << inWorkspace(R"({"type":"con","focused":true,"nodes":[],
                "rect":{"x":-2147483648,"y":-2147483648,"width":2147483647,"height":5},
                "deco_rect":{"height":2147483647}})",
                           "")
            << Rect(QRect()); // and rect() gives nothing
        // The huge frame is cut to the desktop: from x = 1900 to the edge at 1920 leaves 20
        // columns, and the height shrinks to the full 1080.
        QTest::newRow("absurd numbers, partly on the desktop")
            << inWorkspace(R"({"type":"con","focused":true,"nodes":[],
                "rect":{"x":1900,"y":0,"width":2147483647,"height":2147483647},
                "deco_rect":{"height":2147483647}})",
                           "")
            << Rect(QRect(1900, 0, 20, 1080));
        QTest::newRow("not json") << QByteArray("{\"type\":") << Rect();
        QTest::newRow("empty") << QByteArray() << Rect();
    }

    void focusedInTree()
    {
        QFETCH(QByteArray, tree);
        QFETCH(Rect, expected);
        QCOMPARE(SwayFocus::focusedInTree(tree, kDesktop), expected);
    }

    // The windows shown, topmost first: full screen above floating above tiled, later floating
    // windows above earlier ones; hidden tabs, the scratchpad and our own windows left out.
    void windowsInTree_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QList<QRect>>("expected");
        // Builds a window whose frame is always y = 47 - 27 = 20 and height 73 + 27 = 100,
        // matching frame() below, so rows differ just in x and in the flags that decide order and
        // visibility.
        const auto window = [](int x, bool visible, int pid = 7, int fullScreen = 0) {
            return QByteArray(R"({"type":"con","nodes":[],"visible":)") +
                   (visible ? "true" : "false") + R"(,"pid":)" + QByteArray::number(pid) +
                   R"(,"fullscreen_mode":)" + QByteArray::number(fullScreen) + R"(,"rect":{"x":)" +
                   QByteArray::number(x) +
                   R"(,"y":47,"width":100,"height":73},"deco_rect":{"height":27}})";
        };
        const auto tree = [](const QByteArray &tiled, const QByteArray &floating) {
            return R"({"type":"root","nodes":[{"type":"output","nodes":[{"type":"workspace",
                "nodes":[)" +
                   tiled + R"(],"floating_nodes":[)" + floating + "]}]}]}";
        };
        const auto frame = [](int x) {
            return QRect(x, 20, 100, 100);
        };
        // Tree order is 0, 100 for tiled and 50, 60 for floating. Topmost first reverses each
        // group and puts the floating one ahead.
        QTest::newRow("tiled and floating")
            << tree(window(0, true) + "," + window(100, true),
                    window(50, true) + "," + window(60, true))
            << QList<QRect>{frame(60), frame(50), frame(100), frame(0)};
        // The window at 200 is visible but carries process id 42, which the test passes as our
        // own; those at x = 300 and the second at 0 are dropped for not being visible.
        QTest::newRow("hidden tab, scratchpad, own window")
            << tree(R"({"type":"con","nodes":[)" + window(0, true) + "," + window(0, false) +
                        "]}," + window(200, true, 42),
                    window(300, false))
            << QList<QRect>{frame(0)};
        QTest::newRow("full screen on top")
            << tree(window(0, true, 7, 1), window(50, true)) << QList<QRect>{frame(0), frame(50)};
        // x = 5000 lies beyond the desktop's edge at 1920. Such a window is left out of the list,
        // not entered as an empty rectangle.
        QTest::newRow("off the desktop") << tree(window(5000, true), "") << QList<QRect>();
        QTest::newRow("not json") << QByteArray("{\"type\":") << QList<QRect>();
    }

    void windowsInTree()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QList<QRect>, expected);
        QCOMPARE(SwayTree::windowsIn(tree, 42, kDesktop), expected);
    }

    // Asked ahead or at once, the answer is the focused window's frame as sway's tree has it.
    void focusedWindowOfTheSession()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("focus"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Being exposed does not yet mean having the focus, so the test waits until sway itself
        // names a focused window before taking the expected frame.
        QTRY_VERIFY(!SwaySession::focusedWindow().isEmpty());
        const QRect expected = SwaySession::focusedWindow();

        QCOMPARE(SwayFocus::rect(), Rect(expected));
        SwayFocus::askAhead();
        QCOMPARE(SwayFocus::rect(), Rect(expected));
    }

    void noWindowOrNoSway()
    {
        QVERIFY(SwaySession::swaymsg({QStringLiteral("workspace"), QStringLiteral("9")}));
        QCOMPARE(SwayFocus::rect(), Rect());
        QVERIFY(SwaySession::swaymsg({QStringLiteral("workspace"), QStringLiteral("1")}));

        // The environment belongs to the whole process, so the real path is kept here and put back
        // at the end.
        const QByteArray socket = qgetenv("SWAYSOCK");
        qputenv("SWAYSOCK", "/nonexistent/sway-ipc.sock");
        // A question asked ahead of a socket that does not exist must end in an empty answer from
        // rect(), just as asking with the variable unset does below.
        SwayFocus::askAhead();
        QCOMPARE(SwayFocus::rect(), Rect());
        qunsetenv("SWAYSOCK");
        QCOMPARE(SwayFocus::rect(), Rect());
        qputenv("SWAYSOCK", socket);
    }
};

GLIMRA_WAYLAND_TEST_MAIN(TestSwayFocus)

#include "tst_swayfocus.moc"
