#include "capture/menu/drawingmenu.h"
#include "capture/overlay/captureform.h"
#include "capture/tools/selecttool.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

#include <cstdio>

// Under a window manager the overlay must still cover the desktop, take the keyboard, keep the
// drawing menu above itself and start from the active window with its frame. The test starts its
// own X server with openbox and runs this executable again there.

namespace {

const char *const kChildVariable = "GLIMRA_WINDOW_MANAGER_CHECK";
const QRgb kMenuTitle = qRgb(0x00, 0x66, 0x99);

bool check(bool condition, const char *what)
{
    if (!condition)
        std::fprintf(stderr, "window manager: %s\n", what);
    return condition;
}

int checkOverlayUnderWindowManager(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedSettings settings;

    QWidget window;
    window.setWindowTitle(QStringLiteral("work"));
    window.setGeometry(200, 150, 400, 300);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 15000)) {
        std::fprintf(stderr, "window manager: the work window never showed\n");
        return 2;
    }
    // Activated as a task bar would, until the manager, which may still be starting, has framed
    // and focused it. The frame is part of what the user sees of the window.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (window.isActiveWindow() && window.frameGeometry() != window.geometry())
            break;
        TestSupport::xdotool({QStringLiteral("windowactivate"), QString::number(window.winId())});
        QTest::qWait(250);
    }
    if (!window.isActiveWindow() || window.frameGeometry() == window.geometry()) {
        std::fprintf(stderr, "window manager: the work window is not framed and active\n");
        return 2;
    }

    CaptureForm form(nullptr);
    form.show();
    const bool active = QTest::qWaitForWindowActive(&form);
    auto *menu = form.findChild<DrawingMenu *>();
    const QRect title(menu->pos() + QPoint(20, 10), QSize(1, 1));
    const bool menuOnTop = QTest::qWaitFor([&] {
        return QGuiApplication::primaryScreen()
                   ->grabWindow(0, title.x(), title.y(), 1, 1)
                   .toImage()
                   .pixel(0, 0) == kMenuTitle;
    });
    const QRect selection = form.findChild<SelectTool *>()->selectionRect();
    TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    const bool closed = QTest::qWaitFor([&] { return !form.isVisible(); });

    const bool ok = check(active, "overlay has the keyboard") &&
                    check(form.geometry() == QGuiApplication::primaryScreen()->virtualGeometry(),
                          "overlay covers the desktop") &&
                    check(selection == window.frameGeometry(), "selection is the framed window") &&
                    check(menuOnTop, "menu above the overlay") &&
                    check(closed, "Esc closes the overlay");
    return ok ? 0 : 1;
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overlayUnderAWindowManager()
    {
        TestSupport::PrivateDisplay display({"-screen", "0", "1280x800x24"});
        QVERIFY(!display.name().isEmpty());
        display.start(QStringLiteral("openbox"));
        // Ready once it lists what it supports, which it does when it has finished starting.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return display.run(
                    QStringLiteral("sh"),
                    {"-c", "xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW"});
            },
            20000));
        QCOMPARE(display.runSelf(kChildVariable), 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return checkOverlayUnderWindowManager(argc, argv);
    QApplication app(argc, argv);
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowmanager.moc"
