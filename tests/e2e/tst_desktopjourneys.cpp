#include "e2e/desktopjourney.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using namespace DesktopJourney;

namespace {

const QSize kScreen(1920, 1080);
const QRect kSelection(400, 300, 201, 101); // dragged from (400, 300) to (600, 400)
// Where the pointer waits while the screen is grabbed: outside every selection and probe.
const QPoint kPointerAside(1700, 900);

// Noise over the whole screen, so that any misplaced pixel shows; 8 colours keep the captures PNG.
std::unique_ptr<QLabel> showBackdrop()
{
    QRandomGenerator random(11);
    QList<quint32> palette;
    for (int i = 0; i < 8; ++i)
        palette << (random.generate() | 0xff000000u);
    QImage noise(kScreen, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = palette[int(random.bounded(8))];
    }
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(noise));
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

} // namespace

class TestDesktopJourneys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QLabel> m_backdrop;
    std::unique_ptr<Input> m_input;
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
        // GNOME Shell starts in its overview.
        if (Session::desktop() == Desktop::Gnome)
            QVERIFY(Session::setOverview(false));
        m_input = std::make_unique<Input>();
        QVERIFY(m_input->isReady());
        QVERIFY(m_input->move(kPointerAside));
        m_desktop = Session::screenshot();
        QCOMPARE(m_desktop.size(), kScreen);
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
};

int main(int argc, char **argv)
{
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
