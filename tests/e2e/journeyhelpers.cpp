/*
 * Drives the built program on an X11 screen as a user would and observes the result from outside.
 * A child process gets its own temporary and runtime folders; xdotool finds its windows by process
 * id and size and sends it keys and pointer moves, while xclip reads the clipboard. A capture runs
 * from hotkey to overlay, drag, Return and the overlay's disappearance, each wait polling against
 * a deadline. Around that, free functions put known windows and pictures on the screen, write
 * settings and compare images.
 */
#include "e2e/journeyhelpers.h"

#include "delivery/notifier.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <unistd.h>

namespace Journey {

namespace {

QStringList lines(const QByteArray &output)
{
    return QString::fromLatin1(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits while handling this process's events, so its own windows can repaint and its clipboard can
// answer meanwhile.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

// Returns null when the window is not exposed within 15 seconds or never gets a frame from the
// window manager.
std::unique_ptr<QWidget> showWindow(const QRect &geometry, const QColor &colour)
{
    auto window = std::make_unique<QWidget>();
    // No title text: its smoothed letters would add colours enough to make a capture a JPEG.
    window->setWindowTitle(QStringLiteral(" "));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setGeometry(geometry);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), 15000))
        return nullptr;
    // Tries for about 10 seconds (40 times 250 ms) until the window is active and framed. The
    // frame is there once frameGeometry, which includes the decorations, differs from geometry.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (window->isActiveWindow() && window->frameGeometry() != window->geometry())
            break;
        TestSupport::xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
        QTest::qWait(250);
    }
    // Only a missing frame is a failure here; a window that is framed but not active is still
    // returned.
    if (window->frameGeometry() == window->geometry())
        return nullptr;
    return window;
}

QImage screenNow()
{
    // Gives pending repaints time to reach the screen before it is grabbed.
    QTest::qWait(300);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Covers the primary screen with flat shapes on white at the left and a noisy gradient at the
// right. The same pixels go to picture for later comparison. The label has no parent, so the
// caller has to delete it.
QWidget *showBackdrop(QImage *picture)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QImage image(screen.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int half = screen.width() / 2;
    painter.fillRect(40, 60, 400, 250, QColor(0x00, 0x66, 0x99));
    painter.fillRect(200, 150, 300, 300, QColor(0xbf, 0x61, 0x6a));
    painter.fillRect(100, 500, 700, 40, Qt::black);
    // Painting has to end before the loop below writes to the image's memory directly.
    painter.end();
    // The fixed seed makes the noise, and so the whole picture, the same on every run with the
    // same screen size.
    QRandomGenerator random(3);
    for (int y = 0; y < screen.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Starts at the middle, so it overwrites any shape that reaches past it: on a screen 1280
        // wide, the black bar from x = 640 on.
        for (int x = half; x < screen.width(); ++x) {
            // Gives -3 to 3. One value shifts all three channels, so the noise changes brightness:
            // at x = half, y = 0 with noise 2 the pixel is (62, 42, 182).
            const int noise = int(random.bounded(7)) - 3;
            line[x] =
                qRgb(qBound(0, 60 + (x - half) / 6 + noise, 255),
                     qBound(0, 40 + y / 6 + noise, 255), qBound(0, 180 - y / 10 + noise, 255));
        }
    }
    *picture = image;
    auto *label = new QLabel;
    // Without a frame the label's pixels line up with the screen's, and without focus it leaves
    // the active window active.
    label->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setGeometry(screen);
    label->setPixmap(QPixmap::fromImage(image));
    label->show();
    if (!QTest::qWaitForWindowExposed(label))
        qWarning("the backdrop is not on screen");
    settle(300);
    return label;
}

// Returns once the program has a window or has failed to get one; m_ready becomes true only in the
// first case, not when the start fails, the process ends early or 10 seconds pass.
Program::Program(const QList<QPair<QString, QString>> &environment, const QStringList &arguments)
{
    QDir().mkpath(m_tmp.path() + QStringLiteral("/runtime"));
    // A runtime directory must be accessible to its owner alone, as the XDG base directory
    // specification demands.
    QFile::setPermissions(m_tmp.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_tmp.path() + QStringLiteral("/runtime"));
    // Inserted last, so the caller's values win even over the two folders set above.
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(TestSupport::glimraBinary(), arguments);
    if (!m_process.waitForStarted())
        return;
    // The hidden main window exists once the program holds its hotkey.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        const QByteArray found = TestSupport::run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid())});
        if (!found.trimmed().isEmpty()) {
            settle(300);
            m_ready = true;
            return;
        }
        settle(50);
    }
}

Program::~Program()
{
    // Asks the program to end and kills it after 5 seconds; the waits make sure it has gone before
    // its temporary folder is removed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool Program::waitForExit(int timeoutMs, int *exitCode)
{
    // On a timeout exitCode is left untouched; a program ended by a signal gives -1.
    if (!m_process.waitForFinished(timeoutMs))
        return false;
    *exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    return true;
}

QString Program::stagingDirectory() const
{
    return m_tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid());
}

bool Program::nothingStaged() const
{
    // A folder that was never created counts as nothing staged.
    const QDir staging(stagingDirectory());
    return !staging.exists() || staging.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Returns the id of the first visible window of the program with exactly this size, or an empty
// string.
QString Program::visibleWindowOfSize(const QSize &size) const
{
    const QByteArray found = TestSupport::run(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(pid())});
    for (const QString &window : lines(found)) {
        const QByteArray shell =
            TestSupport::run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                         QStringLiteral("--shell"), window});
        // The newline closes the number: without it, a wanted width of 200 would also match
        // WIDTH=2000.
        if (shell.contains("WIDTH=" + QByteArray::number(size.width()) + "\n") &&
            shell.contains("HEIGHT=" + QByteArray::number(size.height()) + "\n"))
            return window;
    }
    return {};
}

// The overlay is told apart by its size alone, that of the whole primary screen.
QString Program::overlayWindow() const
{
    return visibleWindowOfSize(QGuiApplication::primaryScreen()->geometry().size());
}

bool Program::popupVisible() const { return !visibleWindowOfSize(QSize(200, 50)).isEmpty(); }

QString Program::runtimeDirectory() const { return m_tmp.path() + QStringLiteral("/runtime"); }

int Program::runAnother(const QStringList &arguments, int timeoutMs) const
{
    QProcess other;
    // The second copy shares the first one's folders and variables, so both see the same runtime
    // directory.
    other.setProcessEnvironment(m_process.processEnvironment());
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(TestSupport::glimraBinary(), arguments);
    if (other.waitForFinished(timeoutMs))
        return other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
    // A copy that overstays its time is killed and reported as -1, the same as one that crashed.
    other.kill();
    other.waitForFinished();
    return -1;
}

bool Program::startCapture()
{
    return TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+Print")}) &&
           waitForOverlay();
}

bool Program::waitForOverlay(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!overlayWindow().isEmpty()) {
            // The window can be found before it is ready for input, so the pointer is held back a
            // little longer.
            settle(200);
            return true;
        }
        settle(30);
    }
    return false;
}

bool Program::select(const QRect &selection)
{
    const auto number = [](int value) {
        return QString::number(value);
    };
    const QPoint start = selection.topLeft();
    // bottomRight() is the last pixel inside the rectangle: QRect(10, 20, 101, 51) is dragged from
    // (10, 20) through the middle (60, 45) to (110, 70).
    const QPoint end = selection.bottomRight();
    const QPoint middle = (start + end) / 2;
    // The whole drag is one xdotool run. The pauses keep press, moves and release apart, and the
    // stop in the middle gives the program a move with the button held before the last one.
    return TestSupport::xdotool({"mousemove",
                                 number(start.x()),
                                 number(start.y()),
                                 "sleep",
                                 "0.05",
                                 "mousedown",
                                 "1",
                                 "sleep",
                                 "0.05",
                                 "mousemove",
                                 number(middle.x()),
                                 number(middle.y()),
                                 "sleep",
                                 "0.05",
                                 "mousemove",
                                 number(end.x()),
                                 number(end.y()),
                                 "sleep",
                                 "0.05",
                                 "mouseup",
                                 "1",
                                 "sleep",
                                 "0.1"});
}

bool Program::selectAndSend(const QRect &selection)
{
    return select(selection) &&
           TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

bool Program::capture(const QRect &selection)
{
    if (!startCapture()) {
        qWarning("no overlay after the hotkey");
        return false;
    }
    // Waiting for the overlay to go lets the next capture start from a clear screen; true says
    // nothing about what became of the picture.
    return selectAndSend(selection) && waitForOverlayGone();
}

bool Program::cancel()
{
    return TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}) &&
           waitForOverlayGone();
}

bool Program::waitForOverlayGone(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A program that has ended has no windows either, so this also succeeds after an exit.
        if (overlayWindow().isEmpty()) {
            settle(200); // lets this process repaint the backdrop for the next capture
            return true;
        }
        settle(30);
    }
    return false;
}

// Replaces the settings file under the home directory. The given lines follow the fixed ones, so
// they belong to [General] until they open a section of their own.
void writeSettings(const QByteArray &lines)
{
    const QString path = QDir::homePath() + QStringLiteral("/Application Data/Glimra/glimra.ini");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write("[General]\nCheckUpdates=false\nShowMenuByDefault=false\n"
                   "DoubleClickDrawing=false\n" +
                   lines) < 0)
        qWarning("cannot write %s", qPrintable(path));
}

QString clipboardText(const QString &selection)
{
    // xclip asks the selection's owner for the text. After setClipboards that is this process,
    // which can answer only while its events are handled.
    return QString::fromUtf8(TestSupport::runWithEvents(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection}));
}

QImage clipboardImage()
{
    const QByteArray png =
        TestSupport::run(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")});
    // With no PNG on the clipboard the result is a null image.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// Takes one or more key names parted by spaces: "ctrl+a Return" presses both in turn, 150 ms
// apart, then pauses for 0.3 seconds.
bool pressKeys(const QString &names)
{
    return TestSupport::xdotool(
        (QStringLiteral("key --delay 150 ") + names + QStringLiteral(" sleep 0.3"))
            .split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

void setClipboards(const QString &text)
{
    // X11 keeps the clipboard and the primary selection apart, so both are set to the same text.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    settle(50);
}

bool waitForPopup(const QString &text, int timeoutMs)
{
    // Draws the expected popup with the program's own class, without showing it, and compares it
    // with the same area of the screen. The message is set first because picture and position are
    // taken from the result; a single differing pixel means no match.
    Notifier reference(nullptr);
    reference.setMessage(text);
    const QImage expected = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect where = reference.geometry();
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QImage shown =
            QGuiApplication::primaryScreen()
                ->grabWindow(0, where.x(), where.y(), where.width(), where.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        if (shown == expected)
            return true;
        settle(20);
    }
    return false;
}

// Gives the mean difference per colour channel, from 0 (equal) to 255, or -1 for null images or
// different sizes. Alpha is ignored.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // Two pictures of 2 by 1 pixels that differ by 6 in one red value give 6 / (3 * 2 * 1) = 1.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace Journey
