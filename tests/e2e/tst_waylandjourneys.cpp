#include "delivery/notifierplacement.h"
#include "e2e/waylandjourney.h"
#include "support/portalbus.h"
#include "support/swaysession.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using WaylandJourney::Input;
using WaylandJourney::pasted;
using WaylandJourney::Program;

namespace {

const QRect kSelection(400, 300, 201, 101); // dragged from (400, 300) to (600, 400)
const QString kHotkey = QStringLiteral("ctrl+shift+Print");
const QString kBefore = QStringLiteral("clipboard before the capture");

// A window of noise under the captures, so that any misplaced pixel shows. Its 8 colours keep
// the captures (title bars included) PNG files, which hold the pixels exactly.
// On a scaled output it is made of device pixels, so that no scaling blends its colours.
std::unique_ptr<QLabel> showBackdrop(int scale = 1)
{
    QRandomGenerator random(11);
    QList<quint32> palette;
    for (int i = 0; i < 8; ++i)
        palette << (random.generate() | 0xff000000u);
    QImage noise(1920 * scale, 1080 * scale, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = palette[int(random.bounded(8))];
    }
    auto label = std::make_unique<QLabel>();
    // No title text: its smoothed letters would add colours enough to make a capture a JPEG.
    label->setWindowTitle(QStringLiteral(" "));
    noise.setDevicePixelRatio(scale);
    label->setPixmap(QPixmap::fromImage(noise));
    label->show();
    if (!QTest::qWaitForWindowExposed(label.get()))
        qWarning("the backdrop is not on screen");
    QTest::qWait(300);
    return label;
}

void writeSettings(const QByteArray &lines)
{
    const QString path = QDir::homePath() + QStringLiteral("/Application Data/Glimra/glimra.ini");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\nCheckUpdates=false\nShowMenuByDefault=false\n" + lines);
}

QImage saved(const QString &path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The image the program saved as path, once the file is complete.
QImage waitForSaved(const QString &path)
{
    QDeadlineTimer deadline(10000);
    QImage image;
    while (!deadline.hasExpired() && (image = saved(path)).isNull())
        QTest::qWait(50);
    if (image.isNull())
        qWarning() << "no image saved as" << path << "but"
                   << QDir(QFileInfo(path).path()).entryList(QDir::Files);
    return image;
}

} // namespace

class TestWaylandJourneys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QLabel> m_backdrop;
    std::unique_ptr<Input> m_input;
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    std::unique_ptr<QTemporaryDir> m_shots;

    QByteArray saveToFile() const
    {
        return "DefaultUploader=Save to file\nSaveToFilePath=" + m_shots->path().toUtf8() + "\n";
    }

    QString shot(const QString &name) const { return m_shots->filePath(name); }

    // The desktop's key binding runs the command that asks the running copy to capture, as the
    // README tells sway users to bind it.
    static bool bindHotkey(const Program &program)
    {
        return SwaySession::swaymsg(
            {QStringLiteral("bindsym"), QStringLiteral("Ctrl+Shift+Print"), QStringLiteral("exec"),
             QStringLiteral("env"), QStringLiteral("XDG_RUNTIME_DIR=") + program.runtimeDirectory(),
             TestSupport::glimraBinary(), QStringLiteral("--capture")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backdrop = showBackdrop();
        m_input = std::make_unique<Input>();
        QVERIFY(m_input->isReady());
    }

    void cleanupTestCase()
    {
        m_input.reset();
        m_backdrop.reset();
    }

    void init()
    {
        m_home = std::make_unique<TestSupport::ScopedHome>();
        m_shots = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { m_home.reset(); }

    // Hotkey, drag, Return: the file holds exactly what the compositor shows there.
    void hotkeyDragReturnSavesWhatTheScreenShows()
    {
        writeSettings(saveToFile());
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(bindHotkey(glimra));
        const QImage expected = SwaySession::grim(kSelection);

        QVERIFY(m_input->key(kHotkey));
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(glimra.waitForOverlay(false));
        QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))), expected));

        // The hotkey works again after the capture.
        QVERIFY(m_input->key(kHotkey));
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(glimra.waitForOverlay(false));
    }

    // The link stays on both selections after the overlay and the popup have gone: the program
    // owns them, and sway accepts them because the overlay had the user's key press.
    void uploadLeavesTheLinkInBothSelections()
    {
        TestSupport::PhpServer server;
        QVERIFY(server.isRunning());
        writeSettings("DefaultUploader=Upload to Velmar\n");
        Program glimra({{QStringLiteral("GLIMRA_SERVICE_URL"), server.baseUrl()}});
        QVERIFY(glimra.isReady());
        int exitCode = -1;
        TestSupport::run(QStringLiteral("wl-copy"), {kBefore}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QImage expected = SwaySession::grim(kSelection);

        QVERIFY(glimra.activateTray());
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(glimra.waitForOverlay(false));
        QTRY_COMPARE(server.requests().size(), 1);
        const QJsonObject request = server.requests().value(0);
        QVERIFY(TestSupport::samePixels(
            saved(server.storedFile(request.value(QLatin1String("stored")).toString())), expected));
        const QString link = request.value(QLatin1String("link")).toString();
        QVERIFY(link.startsWith(server.baseUrl()));
        QTRY_COMPARE(pasted(QStringLiteral("clipboard")), link);
        // The popup floats in the corner that the screen's available geometry gives, and leaves
        // the focus where it was.
        const QJsonObject popup = glimra.popupWindow();
        QCOMPARE(popup.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        QVERIFY(!popup.value(QLatin1String("focused")).toBool());
        const QJsonObject rect = popup.value(QLatin1String("rect")).toObject();
        QCOMPARE(
            QPoint(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt()),
            notifierPosition(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)));
        QVERIFY(glimra.waitForPopupGone());
        QCOMPARE(pasted(QStringLiteral("clipboard")), link);
        QCOMPARE(pasted(QStringLiteral("primary")), link);
    }

    // The window that had the focus is the selection when the overlay opens: Return alone sends it.
    void focusedWindowIsPreselected()
    {
        writeSettings(saveToFile());
        Program glimra;
        QVERIFY(glimra.isReady());
        const QRect focused = SwaySession::focusedWindow();
        QVERIFY(!focused.isEmpty());
        const QImage expected = SwaySession::grim(focused);

        QVERIFY(glimra.activateTray());
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(glimra.waitForOverlay(false));
        QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))), expected));
    }

    // The selection follows the window under the pointer, as sway's tree places it: tiled side by
    // side, and a floating one above them; a click then Return saves that window's pixels.
    void hoverSnapsToTiledAndFloatingWindows()
    {
        writeSettings(saveToFile());
        Program glimra;
        QVERIFY(glimra.isReady());
        const auto solid = [](const QString &title, const QColor &colour, const QSize &fixed) {
            auto window = std::make_unique<QWidget>();
            if (fixed.isValid())
                window->setFixedSize(fixed);
            window->setWindowTitle(title);
            window->setAutoFillBackground(true);
            QPalette palette = window->palette();
            palette.setColor(QPalette::Window, colour);
            window->setPalette(palette);
            window->show();
            return window;
        };
        // Titles of blanks only, told apart by their number: letters would add colours enough
        // to make the captures JPEG files.
        const QString tiledTitle = QStringLiteral("  ");
        const QString floatingTitle = QStringLiteral("   ");
        auto tiled = solid(tiledTitle, QColor(0xbf, 0x61, 0x6a), QSize());
        // A window of a fixed size floats in sway, at that size.
        auto floating = solid(floatingTitle, QColor(0xa3, 0xbe, 0x8c), QSize(500, 300));
        // Exposed comes before sway maps the window.
        QTRY_VERIFY(!SwaySession::windowTitled(tiledTitle).isEmpty());
        QTRY_VERIFY(!SwaySession::windowTitled(floatingTitle).isEmpty());
        QVERIFY(SwaySession::swaymsg(
            {QStringLiteral("[title=\"^   $\"]"),
             QStringLiteral("floating enable, move absolute position 700 400")}));
        // Placed, and no longer changing.
        QTRY_VERIFY([&] {
            const QRect before = SwaySession::windowTitled(floatingTitle);
            QTest::qWait(300);
            return before.topLeft() == QPoint(700, 400) &&
                   SwaySession::windowTitled(floatingTitle) == before;
        }());
        const QRect backdropFrame = SwaySession::windowTitled(QStringLiteral(" "));
        const QRect tiledFrame = SwaySession::windowTitled(tiledTitle);
        const QRect floatingFrame = SwaySession::windowTitled(floatingTitle);
        QVERIFY(backdropFrame.right() < tiledFrame.left());
        QVERIFY(floatingFrame.intersects(backdropFrame) && floatingFrame.intersects(tiledFrame));

        const struct {
            QPoint point;
            QRect frame;
        } cases[] = {
            {backdropFrame.topLeft() + QPoint(100, 100), backdropFrame},
            {tiledFrame.bottomRight() - QPoint(100, 100), tiledFrame},
            {floatingFrame.center(), floatingFrame},
        };
        int number = 0;
        for (const auto &c : cases) {
            // sway's focus follows the pointer, and the title bars show the focus.
            QVERIFY(glimra.waitForPopupGone());
            QVERIFY(m_input->move(QPoint(5, 5)));
            QTest::qWait(200);
            const QImage expected = SwaySession::grim(c.frame);
            QVERIFY(glimra.activateTray());
            QVERIFY(glimra.waitForOverlay(true));
            QVERIFY(m_input->move(QPoint(6, 300)));
            QVERIFY(m_input->click(c.point));
            QVERIFY(m_input->key(QStringLiteral("Return")));
            QVERIFY(glimra.waitForOverlay(false));
            const QImage saved =
                waitForSaved(shot(QString::number(++number) + QStringLiteral(".png")));
            QCOMPARE(saved.size(), c.frame.size());
            QVERIFY(TestSupport::samePixels(saved, expected));
        }
    }

    void escapeCancels()
    {
        writeSettings(saveToFile());
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.activateTray());
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(glimra.waitForOverlay(false));
        QTest::qWait(500);
        QVERIFY(QDir(m_shots->path()).isEmpty());
    }

    // Without a session bus there is neither tray nor portal: the program runs on, says once that
    // it has no hotkey, and the bound command still captures.
    void withoutTrayTheCommandStillCaptures()
    {
        writeSettings(saveToFile());
        Program glimra({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                         QStringLiteral("unix:path=/nonexistent/bus")}},
                       Program::Tray::None);
        QVERIFY(glimra.isReady());
        QVERIFY(bindHotkey(glimra));
        QVERIFY(m_input->key(kHotkey));
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(glimra.waitForOverlay(false));
        QVERIFY(glimra.popupWindow().isEmpty());
    }

    // The desktop portals on sway: the hotkey through GlobalShortcuts, and
    // GLIMRA_SCREEN_GRAB=portal takes the Screenshot portal even where the compositor could copy
    // the screen itself. The real portal frontend runs with our backend behind it, which presses
    // the bound shortcut and answers with what grim saw. The file is the same, and the portal's
    // picture is gone after.
    void portalsGiveTheSamePixels()
    {
        QTemporaryDir reference;
        const QString desktop = reference.filePath(QStringLiteral("desktop.png"));
        QVERIFY(SwaySession::grim().save(desktop));
        const QImage expected = SwaySession::grim(kSelection);
        PortalBus portal;
        QVERIFY(portal.start());
        portal.setScreenshot(QStringLiteral("copy"), desktop);
        writeSettings(saveToFile());
        Program glimra({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), portal.address()},
                        {QStringLiteral("GLIMRA_SCREEN_GRAB"), QStringLiteral("portal")}},
                       Program::Tray::Silent);
        QVERIFY(glimra.isReady());
        QVERIFY(portal.waitForBindings(1));

        QVERIFY(portal.press(QStringLiteral("capture")));
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(glimra.waitForOverlay(false));
        QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))), expected));
        QVERIFY(QDir(portal.screenshotFolder()).entryList(QDir::Files).isEmpty());
    }

    // On a 3840 x 2160 output at scale 2 the selection keeps every device pixel.
    void scaledOutputSavesDevicePixels()
    {
        QVERIFY(SwaySession::setOutput(QStringLiteral("3840x2160"), 2));
        writeSettings(saveToFile());
        m_backdrop = showBackdrop(2);
        {
            Program glimra;
            QVERIFY(glimra.isReady());
            QTest::qWait(300);
            const QImage expected = SwaySession::grim(kSelection);
            QCOMPARE(expected.size(), kSelection.size() * 2);

            QVERIFY(glimra.activateTray());
            QVERIFY(glimra.waitForOverlay(true));
            QVERIFY(m_input->drag(kSelection));
            QVERIFY(m_input->key(QStringLiteral("Return")));
            QVERIFY(glimra.waitForOverlay(false));
            QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))), expected));
        }
        QVERIFY(SwaySession::setOutput(QStringLiteral("1920x1080"), 1));
        m_backdrop = showBackdrop();
    }

    // With one more output right of the others, lower and smaller, every output shows its part of
    // the overlay full screen, and a selection dragged inside the new one, where the keyboard then
    // is, saves what that output shows there.
    // Last of all: sway 1.7 cannot unplug an output, so there the new one outlives the test (as
    // the one that the screen copy's test adds does).
    void selectionOnAnotherOutput()
    {
        const QRect second(SwaySession::layout().right() + 1, 200, 1280, 720);
        const QString name = SwaySession::addOutput(second);
        const auto unplug = qScopeGuard([&] {
            if (name.isEmpty())
                return;
            SwaySession::swaymsg(
                {QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});
            if (!SwaySession::removeOutput(name))
                qWarning("sway could not unplug %s: it stays until the session ends",
                         qPrintable(name));
        });
        QVERIFY(!name.isEmpty());
        // The focus on the new output: the form still covers the first one.
        QVERIFY(SwaySession::swaymsg({QStringLiteral("focus"), QStringLiteral("output"), name}));
        const std::unique_ptr<QLabel> backdrop = showBackdrop();
        writeSettings(saveToFile());
        Program glimra;
        QVERIFY(glimra.isReady());
        const QRect selection(second.topLeft() + QPoint(280, 200), QSize(301, 201));
        const QImage expected = SwaySession::grim(selection);

        QVERIFY(glimra.activateTray());
        QVERIFY(glimra.waitForOverlay(true));
        QTRY_COMPARE(glimra.fullScreenWindows(), SwaySession::outputs());
        QVERIFY(m_input->drag(selection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(glimra.waitForOverlay(false));
        QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))), expected));
    }

    // sway draws the window frames, so showing windows loads no OpenGL driver into the program:
    // it would stay there for the rest of the run, twice the program's own memory.
    void windowsLoadNoOpenGLDriver()
    {
        writeSettings(saveToFile());
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.activateTray());
        QVERIFY(glimra.waitForOverlay(true));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(glimra.waitForOverlay(false));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(glimra.pid()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // libEGL comes with Qt's libraries; the driver behind it is what weighs.
        QVERIFY2(!mapped.contains("_dri.so"), "an OpenGL driver was loaded");
    }
};

GLIMRA_WAYLAND_TEST_MAIN(TestWaylandJourneys)

#include "tst_waylandjourneys.moc"
