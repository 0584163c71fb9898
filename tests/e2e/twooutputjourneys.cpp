#include "e2e/twooutputjourneys.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace DesktopJourney;

namespace {

// On the second output, and the pointer beside it, away from the popup's corner.
const QRect kSelection(1280 + 300, 200, 201, 101);
const QPoint kPointerAside(1280 + 1000, 600);

} // namespace

QSize TwoOutputJourneys::outputSize() { return {1280, 720}; }

void TwoOutputJourneys::saveToFile() const
{
    QVERIFY(m_home->writeSettings("CheckUpdates=false\nShowMenuByDefault=false\n"
                                  "DefaultUploader=Save to file\nSaveToFilePath=" +
                                  m_shots->path().toUtf8() + "\n"));
}

// The overlay opens with the active window (on KDE: a backdrop, a whole output) selected, and
// undimmed: the probes look once the selection is the dragged one.
bool TwoOutputJourneys::dragOnTheOverlay(Program &glimra)
{
    if (!glimra.waitForShown(1))
        return false;
    // The overlay has the pointer once the compositor has mapped it.
    QTest::qWait(700);
    return m_input->drag(kSelection) && waitForOverlay(true, m_desktop);
}

void TwoOutputJourneys::initTestCase()
{
    qInfo("on %s with two outputs", qPrintable(Session::name()));
    QVERIFY(Session::allowScreenshots());
    m_backdrop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_backdrop.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--backdrop")});
    QVERIFY(m_backdrop.waitForStarted());
    QDeadlineTimer deadline(30000);
    while (!m_backdrop.canReadLine() && m_backdrop.state() == QProcess::Running &&
           !deadline.hasExpired())
        m_backdrop.waitForReadyRead(100);
    QCOMPARE(m_backdrop.readLine().trimmed(), QByteArray("shown"));
    if (Session::desktop() == Desktop::Gnome)
        QVERIFY(Session::setOverview(false));
    m_input = std::make_unique<Input>();
    QVERIFY(m_input->isReady());
    QVERIFY(m_input->move(kPointerAside));
    QTest::qWait(300);
    m_desktop = Session::screenshot();
    QCOMPARE(m_desktop.size(), QSize(outputSize().width() * 2, outputSize().height()));
}

void TwoOutputJourneys::cleanupTestCase()
{
    m_input.reset();
    m_backdrop.terminate();
    m_backdrop.waitForFinished(5000);
}

void TwoOutputJourneys::init()
{
    m_home = std::make_unique<TestSupport::ScopedHome>();
    m_shots = std::make_unique<QTemporaryDir>();
}

void TwoOutputJourneys::cleanup() { m_home.reset(); }

// The overlay darkens both outputs, and a drag on the second saves exactly its pixels there.
void TwoOutputJourneys::overlayCoversBothOutputs()
{
    saveToFile();
    Program glimra;
    QVERIFY(dragOnTheOverlay(glimra));
    QVERIFY(m_input->key(QStringLiteral("Return")));
    QVERIFY(waitForOverlay(false, m_desktop));
    QDeadlineTimer deadline(10000);
    QImage saved;
    while ((saved = QImage(m_shots->filePath(QStringLiteral("1.png")))).isNull() &&
           !deadline.hasExpired())
        QTest::qWait(50);
    QVERIFY(TestSupport::samePixels(saved.convertToFormat(QImage::Format_RGB32),
                                    m_desktop.copy(kSelection)));
    QCOMPARE(Session::portalFiles(), QStringList());
}

// The compositor killed while the overlay is up ends the session and, with the lost display,
// the program; it leaves no staged upload and no picture of the screen behind.
void TwoOutputJourneys::compositorGoneUnderTheOverlay()
{
    QVERIFY(m_home->writeSettings("CheckUpdates=false\nDefaultUploader=Upload to Velmar\n"));
    Program glimra;
    QVERIFY(dragOnTheOverlay(glimra));
    const qint64 compositor = qEnvironmentVariableIntValue("DESKTOP_SESSION_PID");
    QVERIFY(compositor > 0);
    QCOMPARE(::kill(pid_t(compositor), SIGKILL), 0);
    const int exitCode = glimra.waitForEnd(20000);
    qInfo("the program ended with exit code %d", exitCode);
    QVERIFY(exitCode > 0);
    QVERIFY(glimra.nothingStaged());
    QCOMPARE(Session::portalFiles(), QStringList());
}

int showBackdrops(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QLabel>> labels;
    quint32 seed = 21;
    for (QScreen *screen : QGuiApplication::screens()) {
        auto label = std::make_unique<QLabel>();
        label->setPixmap(QPixmap::fromImage(noise(screen->size(), seed++)));
        label->setScreen(screen);
        label->setGeometry(screen->geometry());
        label->showFullScreen();
        labels.push_back(std::move(label));
    }
    for (const auto &label : labels)
        if (!QTest::qWaitForWindowExposed(label.get()))
            qWarning("a backdrop is not on screen");
    QTest::qWait(500);
    std::puts("shown");
    std::fflush(stdout);
    return app.exec();
}
