#include "e2e/desktopjourney.h"
#include "e2e/desktopkeys.h"
#include "e2e/twooutputjourneys.h"
#include "e2e/waylandclipboard.h"
#include "support/notificationserver.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <csignal>

using namespace DesktopJourney;

namespace {

const QSize kScreen(1920, 1080);
const QRect kSelection(400, 300, 201, 101); // dragged from (400, 300) to (600, 400)
// Where the pointer waits while the screen is grabbed: outside every selection and probe.
const QPoint kPointerAside(1700, 900);

// Noise over the whole screen, so that any misplaced pixel shows; 8 colours keep the captures PNG.
std::unique_ptr<QLabel> showBackdrop()
{
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(noise(kScreen, 11)));
    label->showFullScreen();
    if (!QTest::qWaitForWindowExposed(label.get()))
        qWarning("the backdrop is not on screen");
    QTest::qWait(500);
    return label;
}

QImage waitForSaved(const QString &path)
{
    QDeadlineTimer deadline(10000);
    QImage image;
    while (!deadline.hasExpired() &&
           (image = QImage(path).convertToFormat(QImage::Format_RGB32)).isNull())
        QTest::qWait(50);
    if (image.isNull())
        qWarning() << "no image saved as" << path << "but"
                   << QDir(QFileInfo(path).path()).entryList(QDir::Files);
    return image;
}

// Plain windows of this process at known frames, placed by KWin itself (a script of the test's
// own: KWin chooses where a Wayland client goes). The active window is selected when the overlay
// opens, and a selected window is not darkened: none of them covers the places where the
// overlay's check looks (the middle of the screen, the corners but the bottom right).
struct TestWindow {
    const char *title;
    QRect frame;
    QColor colour;
};

// Active on KDE while the other journeys run, so that the full-screen backdrop is not.
const TestWindow kFocusHolder{"glimra-test-focus", QRect(1780, 960, 120, 100),
                              QColor(230, 230, 230)};
// B is active and above A; C stands apart.
const TestWindow kWindowA{"glimra-test-a", QRect(200, 150, 500, 400), QColor(200, 30, 30)};
const TestWindow kWindowC{"glimra-test-c", QRect(1100, 200, 400, 300), QColor(30, 30, 200)};
const TestWindow kWindowB{"glimra-test-b", QRect(500, 350, 400, 150), QColor(30, 160, 30)};
const QPoint kOnlyA(260, 200);
const QPoint kAAndB(600, 450);
const QPoint kOnC(1300, 350);

// The KWin script that puts each window at its frame and activates the last.
QByteArray placeScript(const QList<TestWindow> &windows)
{
    // A fresh object for each frame: KWin 5.27 took no frame kept in a variable.
    QByteArray place;
    for (const TestWindow &window : windows)
        place +=
            QByteArray("    if (clients[i].caption === \"") + window.title +
            "\")\n        clients[i].frameGeometry = {x: " + QByteArray::number(window.frame.x()) +
            ", y: " + QByteArray::number(window.frame.y()) +
            ", width: " + QByteArray::number(window.frame.width()) +
            ", height: " + QByteArray::number(window.frame.height()) + "};\n";
    return QByteArray("var clients = workspace.clientList();\n"
                      "for (var i = 0; i < clients.length; ++i) {\n") +
           place + "    if (clients[i].caption === \"" + windows.last().title +
           "\")\n        workspace.activeClient = clients[i];\n}\n";
}

QDBusMessage callKWin(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

std::unique_ptr<QWidget> showWindow(const TestWindow &window)
{
    auto widget = std::make_unique<QWidget>();
    widget->setWindowTitle(QString::fromLatin1(window.title));
    QPalette palette;
    palette.setColor(QPalette::Window, window.colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->setFixedSize(window.frame.size());
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        qWarning("%s is not on screen", window.title);
    return widget;
}

// Whether the desktop shows each window's colour at the corners of its frame.
bool showsInPlace(const QImage &desktop, const QList<TestWindow> &windows)
{
    if (desktop.size() != kScreen)
        return false;
    for (const TestWindow &window : windows) {
        if (desktop.pixelColor(window.frame.topLeft()) != window.colour ||
            desktop.pixelColor(window.frame.bottomRight()) != window.colour)
            return false;
    }
    return true;
}

// Shows the windows, has KWin place them and activate the last, and waits until the desktop
// shows them so; the desktop then, null when it does not.
QImage showPlaced(const QList<TestWindow> &windows, std::vector<std::unique_ptr<QWidget>> *shown)
{
    for (const TestWindow &window : windows)
        shown->push_back(showWindow(window));
    // KWin places a new window once more after it shows: a frame set before is lost.
    QTest::qWait(1000);
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("place.js"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(placeScript(windows)) <= 0)
        return {};
    file.close();
    const QString name = QStringLiteral("glimra-test-place");
    const QString scripting = QStringLiteral("org.kde.kwin.Scripting");
    const QDBusMessage loaded = callKWin(QStringLiteral("/Scripting"), scripting,
                                         QStringLiteral("loadScript"), {script, name});
    const int id = loaded.arguments().value(0, -1).toInt();
    QImage desktop;
    QDeadlineTimer placed(30000);
    if (id >= 0 && callKWin(QStringLiteral("/%1").arg(id), QStringLiteral("org.kde.kwin.Script"),
                            QStringLiteral("run"), {})
                           .type() == QDBusMessage::ReplyMessage) {
        // KDE's portal backend fails a screenshot now and then: ask again.
        while (!showsInPlace(desktop = Session::screenshot(), windows) && !placed.hasExpired())
            QTest::qWait(500);
    }
    callKWin(QStringLiteral("/Scripting"), scripting, QStringLiteral("unloadScript"), {name});
    // The desktop once two screenshots agree: KWin animates windows as they show and move.
    for (QImage previous;
         showsInPlace(desktop, windows) && !placed.hasExpired() && previous != desktop;
         QTest::qWait(500)) {
        const QImage next = Session::screenshot();
        if (showsInPlace(next, windows)) {
            previous = desktop;
            desktop = next;
        }
    }
    if (!showsInPlace(desktop, windows)) {
        desktop.save(QDir::temp().filePath(QStringLiteral("glimra-kde-placed.png")));
        qWarning("KWin did not place the test windows: %s",
                 qPrintable(QDir::temp().filePath(QStringLiteral("glimra-kde-placed.png"))));
        return {};
    }
    return desktop;
}

} // namespace

class TestDesktopJourneys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QLabel> m_backdrop;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    std::unique_ptr<Input> m_input;
    // Plasma's notifications on KDE, where the headless session runs KWin alone; GNOME Shell has
    // its own.
    std::unique_ptr<NotificationServer> m_notifications;
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    std::unique_ptr<QTemporaryDir> m_shots;
    QImage m_desktop;

    void saveToFile() const
    {
        QVERIFY(m_home->writeSettings("CheckUpdates=false\nShowMenuByDefault=false\n"
                                      "DefaultUploader=Save to file\nSaveToFilePath=" +
                                      m_shots->path().toUtf8() + "\n"));
    }

    QString shot(const QString &name) const { return m_shots->filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        qInfo("on %s", qPrintable(Session::name()));
        QVERIFY(Session::allowScreenshots());
        m_backdrop = showBackdrop();
        if (Session::desktop() == Desktop::Kde) {
            m_notifications = std::make_unique<NotificationServer>(
                qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringList());
            QVERIFY(m_notifications->isServing());
        }
        // GNOME Shell starts in its overview.
        if (Session::desktop() == Desktop::Gnome)
            QVERIFY(Session::setOverview(false));
        m_input = std::make_unique<Input>();
        QVERIFY(m_input->isReady());
        QVERIFY(m_input->move(kPointerAside));
        m_desktop = Session::desktop() == Desktop::Kde ? showPlaced({kFocusHolder}, &m_windows)
                                                       : Session::screenshot();
        QCOMPARE(m_desktop.size(), kScreen);
    }

    void cleanupTestCase()
    {
        m_input.reset();
        m_notifications.reset();
        m_windows.clear();
        m_backdrop.reset();
    }

    void init()
    {
        m_home = std::make_unique<TestSupport::ScopedHome>();
        m_shots = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { m_home.reset(); }

    // GNOME 48 and later bind the program's key through the GlobalShortcuts portal, once the
    // program has told the portal which desktop entry it is. The first start asks in GNOME's "Add
    // Keyboard Shortcuts" dialog (answered with its Add button, Alt+A) and the key captures; the
    // next start binds it again without asking. Neither tells the user to bind a command. First:
    // the dialog of the first start would lie over what the other journeys expect to see.
    void gnomePortalShortcutCaptures()
    {
        if (Session::desktop() != Desktop::Gnome || !Session::hasShortcutPortal())
            QSKIP("GNOME with the shortcut portal (48 and later) only");
        const QString hint = QStringLiteral("Bind a key to glimra --capture");
        const QString dialog = QStringLiteral("org.gnome.Settings.GlobalShortcutsProvider");
        saveToFile();
        for (int start = 1; start <= 2; ++start) {
            Program glimra({}, {}, {});
            if (start == 1)
                QTRY_VERIFY_WITH_TIMEOUT(Session::ownerPid(dialog) > 0, 20000);
            QVERIFY(!glimra.waitForPopup(hint, 4000));
            // The dialog takes seconds to come up on a busy machine: Add, and the key, until the
            // key captures. Before the dialog is up, neither does anything.
            bool shown = false;
            for (int attempt = 0; attempt < (start == 1 ? 6 : 1) && !shown; ++attempt) {
                if (start == 1)
                    QVERIFY(m_input->key(QStringLiteral("alt+a")));
                QTest::qWait(1000);
                QVERIFY(m_input->key(QStringLiteral("ctrl+shift+Print")));
                shown = glimra.waitForShown(1, 4000);
            }
            QVERIFY2(shown, qPrintable(QString::number(start)));
            QVERIFY(waitForOverlay(true, m_desktop));
            QVERIFY(m_input->key(QStringLiteral("Escape")));
            QVERIFY(waitForOverlay(false, m_desktop));
        }
    }

    // `glimra --capture` opens the overlay over the whole screen; a drag and Return save exactly
    // what the desktop showed there, and the portal's own file is gone. Esc then cancels the next.
    void captureDragReturnSavesWhatTheScreenShows()
    {
        saveToFile();
        Program glimra;
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))),
                                        m_desktop.copy(kSelection)));
        QCOMPARE(Session::portalFiles(), QStringList());

        QVERIFY(m_input->move(kPointerAside));
        QVERIFY(glimra.capture());
        QVERIFY(glimra.waitForShown(2));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QCOMPARE(QDir(m_shots->path()).entryList(QDir::Files), QStringList{"1.png"});
        QCOMPARE(Session::portalFiles(), QStringList());
    }

    // Captures through the portal in quick succession (KDE names the portal's files by the
    // second, so two grabs often fall on one name) each show the overlay and leave no picture of
    // the screen behind.
    void quickPortalCapturesLeaveNoFile()
    {
        saveToFile();
        Program glimra({{QStringLiteral("GLIMRA_SCREEN_GRAB"), QStringLiteral("portal")}});
        for (int count = 1; count <= 3; ++count) {
            if (count > 1)
                QVERIFY(glimra.capture());
            QVERIFY2(glimra.waitForShown(count), qPrintable(QString::number(count)));
            // The overlay has the keyboard once the compositor has mapped it.
            QTest::qWait(700);
            QVERIFY(m_input->key(QStringLiteral("Escape")));
        }
        QVERIFY(waitForOverlay(false, m_desktop));
        QCOMPARE(Session::portalFiles(), QStringList());
        QVERIFY(QDir(m_shots->path()).isEmpty());
    }

    // A capture asked for while GNOME's Activities overview is open: the picture is what the user
    // saw (the overview), and the overlay covers the whole screen, not a small window in it.
    void overviewGivesWayToTheOverlay()
    {
        if (Session::desktop() != Desktop::Gnome)
            QSKIP("GNOME only");
        QVERIFY(Session::setOverview(true));
        const QImage overview = Session::screenshot();
        QCOMPARE(overview.size(), kScreen);
        saveToFile();
        {
            Program glimra;
            QVERIFY(glimra.waitForShown(1));
            QVERIFY(waitForOverlay(true, overview));
            // Beside the workspace's scaled picture, whose colours would make the file a JPEG, and
            // away from the top left, where GNOME shows the program's word at start.
            const QRect selection(20, 880, 151, 101);
            QVERIFY(m_input->drag(selection));
            QVERIFY(m_input->key(QStringLiteral("Return")));
            QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))),
                                            overview.copy(selection)));
        }
        QVERIFY(Session::setOverview(false));
    }

    // The first capture on GNOME waits for the desktop's question "Allow Applications to Take
    // Screenshots?" past the portal's time limit (here 5 seconds). Allowed, the overlay opens;
    // denied, the capture ends with a popup that says so, and the program runs on and captures
    // once allowed. No picture stays behind either way.
    void firstCaptureWaitsForGnomesQuestion_data()
    {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<bool>("allowed");
        // The dialog's focus starts on Deny.
        QTest::newRow("allow") << QStringList{QStringLiteral("Tab"), QStringLiteral("Return")}
                               << true;
        QTest::newRow("deny") << QStringList{QStringLiteral("Escape")} << false;
    }

    void firstCaptureWaitsForGnomesQuestion()
    {
        if (Session::desktop() != Desktop::Gnome)
            QSKIP("GNOME only");
        QFETCH(QStringList, answer);
        QFETCH(bool, allowed);
        QVERIFY(Session::forgetScreenshotAnswer());
        const auto allow = qScopeGuard([] { Session::allowScreenshots(); });
        saveToFile();
        Program glimra({{QStringLiteral("GLIMRA_PORTAL_TIMEOUT_SECONDS"), QStringLiteral("5")}});
        // The question is up, and the portal's time limit past.
        QTest::qWait(7000);
        for (const QString &key : answer)
            QVERIFY(m_input->key(key));
        if (!allowed) {
            QVERIFY(glimra.waitForError("cannot capture the screen"));
            QVERIFY(glimra.isRunning());
            QVERIFY(Session::allowScreenshots());
            QVERIFY(glimra.capture());
        }
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QCOMPARE(Session::portalFiles(), QStringList());
    }

    // KWin refuses its own screenshot interface to a program that no installed desktop entry
    // grants it (here: a copy of the program elsewhere): the grab falls back to the portal and
    // the capture works all the same.
    void refusedKWinScreenshotFallsBackToThePortal()
    {
        if (Session::desktop() != Desktop::Kde)
            QSKIP("KWin only");
        QTemporaryDir copy;
        const QString executable = copy.filePath(QStringLiteral("glimra"));
        const QString module =
            QFileInfo(TestSupport::glimraBinary()).dir().filePath(QStringLiteral("libglimra.so"));
        QVERIFY(QFile::copy(TestSupport::glimraBinary(), executable));
        QVERIFY(QFile::copy(module, copy.filePath(QStringLiteral("libglimra.so"))));
        saveToFile();
        Program glimra({}, executable);
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))),
                                        m_desktop.copy(kSelection)));
        QCOMPARE(Session::portalFiles(), QStringList());
    }

    // On KDE the overlay opens with the active window selected, as KWin tells it: Return at once
    // saves exactly its frame. Hovering then selects the topmost window under the pointer (the
    // lower one's whole frame where only it is, the upper one where they overlap), and a click
    // and Return save exactly that frame of the frozen picture.
    void snapsToKWinsWindows()
    {
        if (Session::desktop() != Desktop::Kde)
            QSKIP("KWin only");
        // The desktop's screenshot shows the pointer, the program's grab does not.
        QVERIFY(m_input->move(kPointerAside));
        std::vector<std::unique_ptr<QWidget>> windows;
        const QImage desktop = showPlaced({kWindowA, kWindowC, kWindowB}, &windows);
        QVERIFY(!desktop.isNull());

        saveToFile();
        Program glimra;
        struct Step {
            QList<QPoint> hover;
            QRect expected;
        };
        const QList<Step> steps = {
            {{}, kWindowB.frame},
            {{kOnlyA}, kWindowA.frame},
            {{kOnlyA, kAAndB}, kWindowB.frame},
            {{kOnC}, kWindowC.frame},
        };
        for (int count = 1; count <= steps.size(); ++count) {
            const Step &step = steps[count - 1];
            if (count > 1)
                QVERIFY(glimra.capture());
            QVERIFY(glimra.waitForShown(count));
            QVERIFY(waitForOverlay(true, desktop));
            // The overlay learns where the pointer is from its first move; hovering starts after.
            if (!step.hover.isEmpty())
                QVERIFY(m_input->move(kPointerAside + QPoint(1, 1)));
            for (const QPoint &point : step.hover)
                QVERIFY(m_input->move(point));
            // A press and release where the pointer is: a click.
            if (!step.hover.isEmpty())
                QVERIFY(m_input->drag(QRect(step.hover.last(), QSize(1, 1))));
            QVERIFY(m_input->key(QStringLiteral("Return")));
            QVERIFY(waitForOverlay(false, desktop));
            const QString name = QStringLiteral("%1.png").arg(count);
            QVERIFY2(TestSupport::samePixels(waitForSaved(shot(name)), desktop.copy(step.expected)),
                     qPrintable(name));
            QVERIFY(m_input->move(kPointerAside));
        }
    }

    // Ctrl+C puts exactly the selected pixels on the clipboard, where another program of the
    // session finds them after the overlay is gone; nothing is saved and no picture stays.
    void ctrlCCopiesTheSelection()
    {
        saveToFile();
        Program glimra;
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("ctrl+c")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QVERIFY(glimra.waitForPopup(QStringLiteral("Image copied to the clipboard")));
        QVERIFY(
            TestSupport::samePixels(WaylandClipboard::image().convertToFormat(QImage::Format_RGB32),
                                    m_desktop.copy(kSelection)));
        QVERIFY(QDir(m_shots->path()).isEmpty());
        QCOMPARE(Session::portalFiles(), QStringList());
    }

    // The popup that says where the picture went leaves the keyboard with the window the user
    // was in: the overlay gives it back, and it stays there while the popup shows (2 seconds).
    // The desktop's notifications say it in the popup's place, and take it away with it.
    void popupLeavesTheKeyboardAlone()
    {
        saveToFile();
        QWindow *const user = QGuiApplication::focusWindow();
        QVERIFY(user);
        Program glimra;
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->drag(kSelection));
        QVERIFY(m_input->key(QStringLiteral("Return")));
        QVERIFY(glimra.waitForPopup(QStringLiteral("Saved to ") + shot(QStringLiteral("1.png"))));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), user, 1000);
        QSignalSpy changes(qGuiApp, &QGuiApplication::focusWindowChanged);
        QTest::qWait(2500);
        QCOMPARE(changes.count(), 0);
        if (m_notifications) {
            const QString saved = QStringLiteral("Saved to ") + shot(QStringLiteral("1.png"));
            const QList<NotificationServer::Notice> notices = m_notifications->notices();
            QVERIFY(std::any_of(notices.cbegin(), notices.cend(),
                                [&](const auto &notice) { return notice.body == saved; }));
            // The hint of the program's first start may have come in between.
            QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown(), QList<uint>(), 5000);
        }
    }

    // Each upload stores exactly the selected pixels and leaves the link on both clipboards, with
    // the focus gone to another window by then (on KDE the test's focus holder takes it back, as a
    // browser might); nothing stays staged.
    void uploadLeavesTheLinkOnTheClipboard()
    {
        TestSupport::PhpServer server;
        QVERIFY(server.isRunning());
        QVERIFY(m_home->writeSettings("CheckUpdates=false\nShowMenuByDefault=false\n"
                                      "DefaultUploader=Upload to Velmar\n"));
        Program glimra({{QStringLiteral("GLIMRA_SERVICE_URL"), server.baseUrl()}});
        for (int count = 1; count <= 3; ++count) {
            if (count > 1)
                QVERIFY(glimra.capture());
            QVERIFY(glimra.waitForShown(count));
            QVERIFY(waitForOverlay(true, m_desktop));
            QVERIFY(m_input->drag(kSelection));
            QVERIFY(m_input->key(QStringLiteral("Return")));
            QVERIFY(waitForOverlay(false, m_desktop));
            QTRY_COMPARE(server.requests().size(), count);
            const QJsonObject request = server.requests().constLast();
            QVERIFY(TestSupport::samePixels(
                QImage(server.storedFile(request.value(QLatin1String("stored")).toString()))
                    .convertToFormat(QImage::Format_RGB32),
                m_desktop.copy(kSelection)));
            const QString link = request.value(QLatin1String("link")).toString();
            QVERIFY(link.startsWith(server.baseUrl()));
            QVERIFY(glimra.waitForPopup(QStringLiteral("Your link is copied to clipboard")));
            QVERIFY(WaylandClipboard::waitForText(link));
            QVERIFY(WaylandClipboard::waitForText(link, true));
            QVERIFY(glimra.nothingStaged());
            QVERIFY(m_input->move(kPointerAside));
        }
        QCOMPARE(Session::portalFiles(), QStringList());
    }

    // The desktop's portal backend gone for good (the bus cannot start it) or hung, while the
    // program takes the screen from the portal: the capture ends with a popup, at once or after
    // the portal's time limit, and the program runs on. Once the backend is back the next capture
    // opens the overlay, and no picture of the screen stays behind, not even the hung one's.
    void portalBackendFaults_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("missing") << false;
        QTest::newRow("hangs") << true;
    }

    void portalBackendFaults()
    {
        QFETCH(bool, hangs);
        // Started again by the bus after the journeys before (GNOME's question answered and
        // denied), GNOME's backend asked "Share this screenshot with the requesting application?"
        // at the next request, as though it were interactive.
        if (!hangs && Session::desktop() == Desktop::Gnome)
            QSKIP("GNOME's backend started again asks before it shares");
        const QString backend = Session::portalBackend();
        const pid_t pid = pid_t(Session::ownerPid(backend));
        QVERIFY(pid > 0);
        if (!hangs)
            QVERIFY(Session::setStartable(backend, false));
        auto restore = qScopeGuard([&] {
            if (hangs)
                ::kill(pid, SIGCONT);
            else
                Session::setStartable(backend, true);
        });
        QCOMPARE(::kill(pid, hangs ? SIGSTOP : SIGKILL), 0);
        if (!hangs)
            QTRY_COMPARE(Session::ownerPid(backend), 0);
        saveToFile();
        // A limit that a backend just started again still meets on a busy machine (3 s did not).
        Program glimra({{QStringLiteral("GLIMRA_SCREEN_GRAB"), QStringLiteral("portal")},
                        {QStringLiteral("GLIMRA_PORTAL_TIMEOUT_SECONDS"), QStringLiteral("6")}});
        QVERIFY(glimra.waitForPopup(QStringLiteral("Error: screen grab failed!")));
        QVERIFY(glimra.isRunning());
        restore.dismiss();
        if (hangs)
            ::kill(pid, SIGCONT);
        else
            QVERIFY(Session::setStartable(backend, true));
        // The popup and, without a hotkey portal, the hint to bind a key go first: they would lie
        // over the overlay. Meanwhile a hung backend answers the program's request: GNOME Shell
        // refuses a second screenshot to it while one is under way.
        QTest::qWait(3000);
        // A missing backend is started by this call; its first answers are slow.
        if (!hangs)
            QVERIFY(!Session::screenshot().isNull());
        // KDE names its pictures by the second, and GNOME Shell takes one at a time.
        QTest::qWait(1500);
        QVERIFY(glimra.capture());
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QVERIFY(glimra.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(Session::portalFiles(), QStringList(), 10000);
        QVERIFY(QDir(m_shots->path()).isEmpty());
    }

    // A second session of this desktop, with two outputs: a copy of this executable runs its
    // journeys (twooutputjourneys.h), as no client of this session's compositor could outlive
    // its end.
    void secondSessionWithTwoOutputs()
    {
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--two-outputs")});
        QVERIFY(copy.waitForFinished(240000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
    }

    // On KDE the program's entry in System Settings → Shortcuts has no key at first, and the
    // popup says where to set it. The key set there captures at once and stays for the next
    // start, which says nothing; the key removed brings the word back.
    void kdeKeyChosenInSystemSettingsCaptures()
    {
        if (Session::desktop() != Desktop::Kde)
            QSKIP("KDE only");
        const QString hint = QStringLiteral("Set the key in System Settings");
        const QStringList action = DesktopKeys::kdeCaptureAction();
        const auto forget = qScopeGuard([&] { DesktopKeys::setKdeShortcut(action, {}); });
        saveToFile();
        {
            Program glimra({}, {}, {});
            QVERIFY(glimra.waitForPopup(hint));
            QVERIFY(DesktopKeys::setKdeShortcut(
                action, {(Qt::CTRL | Qt::SHIFT | Qt::Key_Print).toCombined()}));
            QTest::qWait(2500); // the popup closed: the capture is checked against the bare desktop
            QVERIFY(m_input->key(QStringLiteral("ctrl+shift+Print")));
            QVERIFY(glimra.waitForShown(1));
            QVERIFY(waitForOverlay(true, m_desktop));
            QVERIFY(m_input->drag(kSelection));
            QVERIFY(m_input->key(QStringLiteral("Return")));
            QVERIFY(waitForOverlay(false, m_desktop));
            QVERIFY(TestSupport::samePixels(waitForSaved(shot(QStringLiteral("1.png"))),
                                            m_desktop.copy(kSelection)));
            QVERIFY(m_input->move(kPointerAside));
            QVERIFY(DesktopKeys::kdeComponentActive(action));
        }
        // Ended, the program no longer has KWin hold its key.
        QVERIFY(!DesktopKeys::kdeComponentActive(action));
        Program glimra({}, {}, {});
        QVERIFY(!glimra.waitForPopup(hint, 5000));
        QVERIFY(m_input->key(QStringLiteral("ctrl+shift+Print")));
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(waitForOverlay(false, m_desktop));
        QVERIFY(DesktopKeys::setKdeShortcut(action, {}));
        QVERIFY(glimra.waitForPopup(hint));
    }

    // GNOME 43 has no shortcut portal: the popup asks once for a key bound to the command, and a
    // custom shortcut made as GNOME's Settings makes it captures in the running copy.
    void gnomeCustomShortcutCaptures()
    {
        if (Session::desktop() != Desktop::Gnome || Session::hasShortcutPortal())
            QSKIP("GNOME without the shortcut portal (43) only");
        const QString hint = QStringLiteral("Bind a key to glimra --capture");
        const auto forget = qScopeGuard([] { DesktopKeys::setGnomeShortcut(); });
        saveToFile();
        {
            Program glimra({}, {}, {});
            QVERIFY(glimra.waitForPopup(hint));
        }
        Program glimra({}, {}, {});
        QVERIFY(!glimra.waitForPopup(hint, 5000));
        // The command reaches this copy through its own runtime folder.
        QVERIFY(DesktopKeys::setGnomeShortcut(
            {QStringLiteral("env"), QStringLiteral("XDG_RUNTIME_DIR=") + glimra.runtimeDirectory(),
             TestSupport::glimraBinary(), QStringLiteral("--capture")},
            QStringLiteral("<Control><Shift>Print")));
        QTest::qWait(1000); // gsd-media-keys grabs the new key through the shell
        QVERIFY(m_input->key(QStringLiteral("ctrl+shift+Print")));
        QVERIFY(glimra.waitForShown(1));
        QVERIFY(waitForOverlay(true, m_desktop));
        QVERIFY(m_input->key(QStringLiteral("Escape")));
        QVERIFY(waitForOverlay(false, m_desktop));
    }
};

// Two more ways to run: "--backdrop" shows the noise of the two-output session, "--two-outputs"
// runs that session's journeys with no window of its own.
int runTwoOutputJourneys(int argc, char **argv)
{
    if (!Session::start(TwoOutputJourneys::outputSize(), 2))
        return 1;
    int result = 1;
    {
        QList<QByteArray> arguments = {argv[0], "-platform", "offscreen"};
        for (int i = 2; i < argc; ++i)
            arguments << argv[i];
        std::vector<char *> pointers;
        for (QByteArray &argument : arguments)
            pointers.push_back(argument.data());
        int count = int(pointers.size());
        QApplication app(count, pointers.data());
        TwoOutputJourneys test;
        result = QTest::qExec(&test, count, pointers.data());
    }
    Session::stop();
    return result;
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--backdrop") == 0)
        return showBackdrops(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--two-outputs") == 0)
        return runTwoOutputJourneys(argc, argv);
    if (!Session::start(kScreen))
        return 1;
    int result = 1;
    {
        QApplication app(argc, argv);
        TestDesktopJourneys test;
        result = QTest::qExec(&test, argc, argv);
    }
    Session::stop();
    return result;
}

#include "tst_desktopjourneys.moc"
