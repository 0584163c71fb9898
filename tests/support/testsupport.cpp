/*
 * Gives GUI tests their surroundings: a temporary home, a local upload server, child processes,
 * test images, and direct access to the X server or to a second one. The classes set things up in
 * their constructors and undo or stop them in their destructors, so scope decides how long each
 * lasts. Some waits block the thread (run(), waitForWindow()) and others keep Qt's events going
 * (runWithEvents(), showPattern()); the second kind is needed whenever this process must paint or
 * answer meanwhile. The pattern functions share patternColor(), which ties a pixel's colour to its
 * screen position, so that a grab can be checked without a stored image.
 */
#include "support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <memory>

namespace TestSupport {

namespace {
// The variables that are saved and restored. One that the constructor sets but this list lacks
// would keep pointing at the deleted directory.
const char *const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
}

ScopedHome::ScopedHome()
{
    // Saved before the first overwrite. qgetenv() gives a null array for an unset variable and an
    // empty one for a variable set to nothing, which the destructor tells apart.
    for (const char *name : kHomeVariables)
        m_saved.append({name, qgetenv(name)});
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.cache")));
}

// The body runs before m_dir is destroyed, so the old values are back before the directory goes.
ScopedHome::~ScopedHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString ScopedHome::settingsFile() const
{
    // Directly under the home, not under XDG_CONFIG_HOME.
    return m_dir.path() + QStringLiteral("/Application Data/Glimra/glimra.ini");
}

bool ScopedHome::writeSettings(const QByteArray &lines) const
{
    // QFile does not create folders, and a fresh home has none.
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QFile file(settingsFile());
    // "[General]\n" is 10 bytes, so with 25 bytes of lines write() must report 35.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write("[General]\n" + lines) == 10 + lines.size();
}

// The root holds two folders: www, which is served, and control, which lies outside it and carries
// the replies and the request log.
PhpServer::PhpServer()
{
    const QString web = m_root.path() + QStringLiteral("/www/glimra");
    QDir().mkpath(web);
    QDir().mkpath(m_root.path() + QStringLiteral("/control"));
    const QDir source(sourceDir() + QStringLiteral("/server/glimra"));
    for (const QString &name : source.entryList({QStringLiteral("*.php")}, QDir::Files))
        QFile::copy(source.filePath(name), web + QLatin1Char('/') + name);
    // Listening without a port number makes the system pick a free one. The probe is closed so
    // that php can bind the port, which is then kept, so baseUrl() stays the same over restarts.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    m_port = probe.serverPort();
    probe.close();
    start();
}

PhpServer::~PhpServer()
{
    setReply({}); // lets a held request go before the server is stopped
    stop();
}

bool PhpServer::start()
{
    // The old process has to be gone first: it holds the port, and a running QProcess cannot be
    // started again.
    stop();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLIMRA_TEST_DIR"), m_root.path() + QStringLiteral("/control"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // post_max_size is the larger one because a request body holds the form's other parts besides
    // the file.
    m_process.start(QStringLiteral("php"),
                    {QStringLiteral("-d"), QStringLiteral("upload_max_filesize=64M"),
                     QStringLiteral("-d"), QStringLiteral("post_max_size=80M"),
                     QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                     QStringLiteral("-t"), m_root.path() + QStringLiteral("/www")});
    if (!m_process.waitForStarted())
        return false;
    // A started process is not yet a listening one, so connections are tried until one succeeds,
    // for about ten seconds at most.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void PhpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Waiting after the kill makes sure that the port is released before start() uses it again.
    m_process.kill();
    m_process.waitForFinished();
}

QString PhpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

// The reply is a file, so it can change while the server runs, and it outlasts stop() and start().
void PhpServer::setReply(const QByteArray &reply)
{
    QFile file(m_root.path() + QStringLiteral("/control/reply"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reply);
}

// The log holds one JSON object per line. No log yet means no requests, and the empty piece after
// the last newline is skipped.
QList<QJsonObject> PhpServer::requests() const
{
    QList<QJsonObject> result;
    QFile file(m_root.path() + QStringLiteral("/control/requests.log"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

void PhpServer::clearRequests()
{
    QFile::remove(m_root.path() + QStringLiteral("/control/requests.log"));
}

QString PhpServer::storedFile(const QString &stored) const
{
    return m_root.path() + QStringLiteral("/www/glimra/upload/") + stored;
}

QByteArray httpGet(const QString &url)
{
    QNetworkAccessManager manager;
    // Declared after the manager so that it is destroyed before it: the manager is the reply's
    // parent and would otherwise delete it first.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QEventLoop loop;
    // The signal cannot be missed, because no events are handled between get() and exec().
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // waitForFinished() also collects the output, so a program that prints a lot does not stall on
    // a full pipe. After a timeout, what was printed so far is still returned, with -1 as the exit
    // code.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QByteArray runWithEvents(const QString &program, const QStringList &arguments, int *exitCode,
                         int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Events get up to 20 ms, then the process up to 5 ms. The second wait notices the exit
        // and keeps the loop from spinning when no events are pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(5);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A format without a writer gives an empty array.
QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// The move is a single step to the end point, with no positions between.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

bool xdotool(const QStringList &arguments)
{
    int code = -1;
    run(QStringLiteral("xdotool"), arguments, &code);
    return code == 0;
}

QString waitForWindow(const QString &namePattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // xdotool prints one id per line and the first is taken. The loop blocks this thread, so a
        // window of this process that still needs its events handled would not appear.
        const QByteArray out =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), namePattern});
        const QString first = QString::fromLatin1(out).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first;
        QThread::msleep(50);
    }
    return {};
}

bool samePixels(const QImage &actual, const QImage &expected)
{
    // Only actual is held to the format; expected is read through pixel(), which converts.
    if (actual.size() != expected.size() || actual.format() != QImage::Format_RGB32) {
        qWarning() << "got" << actual.size() << actual.format() << "expected" << expected.size();
        return false;
    }
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                qWarning("first difference at (%d, %d): %08x, expected %08x", x, y,
                         actual.pixel(x, y), expected.pixel(x, y));
                return false;
            }
    return true;
}

// Examples: (0, 0) gives (0, 0, 17), (1, 0) gives (37, 5, 108) and (0, 1) gives (11, 53, 46). The
// colours repeat after 256 columns or rows, so a shift by exactly that much goes unnoticed.
QRgb patternColor(int x, int y)
{
    return qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 91 + y * 29 + 17) % 256);
}

QImage checkerboard(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Halving groups the pixels in pairs: (0, 0) and (1, 1) are black, (2, 0) is white and (2,
        // 2) black again.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, ((x / 2 + y / 2) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    return image;
}

bool showsPattern(const QImage &image, QPoint origin, int scale)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // origin counts in image pixels, before the division: at scale 2, columns 0 and 1 both
            // show pattern column 0, and 2 and 3 show column 1. An image without pixels passes, so
            // its size needs a check of its own.
            const QPoint screen = origin + QPoint(x, y);
            if (image.pixel(x, y) != patternColor(screen.x() / scale, screen.y() / scale))
                return false;
        }
    }
    return true;
}

namespace {

// Frameless, so that the painted area fills exactly the rectangle asked for.
class PatternWindow : public QWidget {
public:
    PatternWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image(size(), QImage::Format_RGB32);
        // A top-level window's geometry is in screen coordinates, which makes the colours depend
        // on the place on the screen and not in the window.
        const QPoint origin = geometry().topLeft();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, patternColor(origin.x() + x, origin.y() + y));
        }
        QPainter(this).drawImage(0, 0, image);
    }
};

} // namespace

bool patternOnScreen(const QRect &geometry)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Cut to the desktop first, so that a window partly outside still has a visible pixel to
    // probe. (-100, 0) with 300x200 on an 800x600 desktop leaves 200x200, probed at (99, 99).
    const QPoint probe = (geometry & screen->virtualGeometry()).center();
    const QImage shot = screen->grabWindow(0, probe.x(), probe.y(), 1, 1).toImage();
    return shot.pixel(0, 0) == patternColor(probe.x(), probe.y());
}

std::unique_ptr<QWidget> showPattern(const QRect &geometry, bool activate)
{
    auto window = std::make_unique<PatternWindow>();
    window->setGeometry(geometry);
    window->show();
    if (activate) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("pattern window did not become active");
    }
    // show() only asks for the window. qWaitFor() handles events, which lets it paint while the
    // screen is probed. A failed wait only warns, and the window is returned all the same.
    if (!QTest::qWaitFor([&] { return patternOnScreen(geometry); }))
        qWarning("pattern window did not reach the screen");
    return window;
}

namespace {

// A connection separate from Qt's, so the changes reach the server as another client's would.
struct XClient {
    XClient()
        : conn(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const char *name = "_NET_ACTIVE_WINDOW";
        // The 0 for only_if_exists makes the server create the atom when no window manager has
        // done so.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        activeWindow = reply ? reply->atom : 0;
        std::free(reply);
    }
    ~XClient()
    {
        // The requests made through this connection have no reply and may still sit in xcb's
        // buffer. Waiting for this answer means that the server has handled them before the caller
        // goes on.
        std::free(
            xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); // round trip
        xcb_disconnect(conn);
    }
    xcb_connection_t *conn;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
};

} // namespace

void clearActiveWindow()
{
    XClient x;
    xcb_delete_property(x.conn, x.root, x.activeWindow);
    xcb_set_input_focus(x.conn, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
}

// Passing 0 leaves the property present with the value 0, unlike clearActiveWindow(), which
// removes it. The input focus is not touched.
void setActiveWindowProperty(quint32 window)
{
    XClient x;
    xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, x.root, x.activeWindow, XCB_ATOM_WINDOW, 32,
                        1, &window);
}

// The same point serves as local and global position, so this suits handlers that read only the
// local one.
std::unique_ptr<QMouseEvent> mouseEvent(QEvent::Type type, QPoint position, Qt::MouseButton button,
                                        Qt::MouseButtons buttons)
{
    return std::make_unique<QMouseEvent>(type, QPointF(position), QPointF(position), button,
                                         buttons, Qt::NoModifier);
}

// Call it before the code that opens the dialog: a modal dialog blocks its caller, and the timer
// then fires inside the dialog's own event loop. The colour is captured by value because this
// function has returned by then.
void answerNextColorDialog(const QColor &color)
{
    QTimer::singleShot(0, qApp, [color] {
        QColorDialog *dialog = nullptr;
        const bool opened = QTest::qWaitFor([&] {
            dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            return dialog != nullptr;
        });
        // With no dialog inside qWaitFor()'s default time, nothing is answered.
        if (!opened)
            return;
        if (color.isValid()) {
            dialog->setCurrentColor(color);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

PrivateDisplay::PrivateDisplay(const QStringList &serverArguments)
{
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With "-displayfd 1" the server picks a free display number and prints it once it is ready,
    // so "99\n" becomes ":99" and also ends the wait. "-noreset" keeps the server's state when its
    // last client leaves, as happens between two run() calls.
    m_server.start(QStringLiteral("Xvfb"),
                   QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp"} +
                       serverArguments);
    if (m_server.waitForStarted() &&
        QTest::qWaitFor([this] { return m_server.canReadLine(); }, 10000))
        m_name = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A polite request first, so that the program can clean up. The final wait leaves the QProcess
    // in the NotRunning state.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

PrivateDisplay::~PrivateDisplay()
{
    // The programs go first, while their display still exists.
    for (const auto &program : m_programs)
        stopProcess(*program);
    m_server.terminate();
    m_server.waitForFinished();
}

QProcessEnvironment PrivateDisplay::environment() const
{
    // Taken afresh at each call, so changes such as ScopedHome's reach programs started later.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    return environment;
}

bool PrivateDisplay::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Waits for QProcess's default of 30 seconds; a program that takes longer counts as failed.
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void PrivateDisplay::start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    // This shows only that the program was launched, not that it is ready, as a window manager
    // would need to be.
    process->waitForStarted();
    // Kept by pointer because a QProcess can be neither copied nor moved.
    m_programs.push_back(std::move(process));
}

int PrivateDisplay::runSelf(const char *variable, const QStringList &extraEnvironment,
                            int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = environment();
    env.insert(QLatin1String(variable), QStringLiteral("1"));
    // Split at the first "=", so "A=b=c" sets A to "b=c". Entries come last and can override both
    // variable and DISPLAY.
    for (const QString &entry : extraEnvironment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// The widget is the parent, so the recorder goes with it at the latest.
PaintRecorder::PaintRecorder(QWidget *widget)
    : QObject(widget)
{
    widget->installEventFilter(this);
}

bool PaintRecorder::eventFilter(QObject *, QEvent *event)
{
    // Regions add up over events until the test resets painted. Returning false lets the widget
    // still receive the event and paint.
    if (event->type() == QEvent::Paint)
        painted += static_cast<QPaintEvent *>(event)->region();
    return false;
}

QString glimraBinary() { return QStringLiteral(GLIMRA_BINARY); }

QString sourceDir() { return QStringLiteral(GLIMRA_SOURCE_DIR); }

} // namespace TestSupport
