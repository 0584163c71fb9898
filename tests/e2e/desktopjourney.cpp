/*
 * Runs the program inside a real KDE or GNOME session and plays the user. Session::start launches
 * a script that keeps the desktop alive and copies that session's environment into this process,
 * so it must come before Input, Program and each call on the session bus. Input then moves the
 * pointer and presses keys, through a helper process on KDE and through Mutter's D-Bus interface
 * on GNOME. Program starts the tested binary and follows its error output, while the overlay
 * checks compare screenshots with a picture of the bare desktop. The State object holds the
 * session's folder, size and outputs for all of them.
 */
#include "e2e/desktopjourney.h"

#include "platform/portal/portalscreenshot.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace DesktopJourney {

namespace {

// KDE's first portal answer takes seconds, GNOME Shell's start over ten on a busy machine.
constexpr int kStartMs = 120 * 1000;

// Waits while still handling events if there is an application object, so D-Bus and process
// notifications are not held up; without one it sleeps.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            QThread::msleep(10);
    }
}

// A call on the session bus, waited for.
QDBusMessage callSession(const QString &service, const QString &path, const QString &interface,
                         const QString &method, const QVariantList &arguments)
{
    // Errors come back as a message of type ErrorMessage, so callers look at the type before they
    // rely on the arguments.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// Tests the condition at once and then about every 25 ms. The deadline is looked at between two
// checks, so a slow check can run past it, and a timeout of 0 gives false without a check.
template <typename Check> bool waitUntil(Check check, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (check())
            return true;
        settle(25);
    }
    return false;
}

// One session per process. A keeper of 0 and an empty runtime mean that nothing is running; size
// covers all outputs side by side, so two of 1920x1080 give 3840x1080.
struct State {
    pid_t keeper = 0;
    QString runtime;
    Desktop desktop = Desktop::Kde;
    QSize size;
    int outputs = 1;
};

State &state()
{
    static State session;
    return session;
}

QString logTail()
{
    const QByteArray log =
        TestSupport::readFile(state().runtime + QStringLiteral("/session.log")).right(3000);
    return QString::fromLocal8Bit(log);
}

// With WNOHANG, waitpid returns 0 while the child runs; its pid after the end and -1 on an error
// both count as not running.
bool keeperRunning()
{
    return state().keeper > 0 && ::waitpid(state().keeper, nullptr, WNOHANG) == 0;
}

// The key's Linux input code, which both KWin and Mutter take.
struct Key {
    quint32 code;
};

// Names are case-sensitive, and keyEvent refuses those not listed here.
const QHash<QString, Key> &keys()
{
    static const QHash<QString, Key> table = {
        {QStringLiteral("Return"), {28}}, {QStringLiteral("Tab"), {15}},
        {QStringLiteral("Escape"), {1}},  {QStringLiteral("ctrl"), {29}},
        {QStringLiteral("shift"), {42}},  {QStringLiteral("c"), {46}},
        {QStringLiteral("Print"), {99}},  {QStringLiteral("alt"), {56}},
        {QStringLiteral("a"), {30}},
    };
    return table;
}

} // namespace

namespace Session {

bool start(const QSize &size, int outputs)
{
    const QByteArray which = qgetenv("GLIMRA_DESKTOP");
    if (which != "kde" && which != "gnome") {
        qWarning("GLIMRA_DESKTOP names no desktop (kde, gnome)");
        return false;
    }
    State &session = state();
    session.desktop = which == "kde" ? Desktop::Kde : Desktop::Gnome;
    session.size = QSize(size.width() * outputs, size.height());
    session.outputs = outputs;
    // mkdtemp replaces the six X in place, so the folder's real name is read from the same buffer
    // afterwards.
    QByteArray runtime = "/tmp/glimra-" + which + ".XXXXXX";
    if (!::mkdtemp(runtime.data()))
        return false;
    session.runtime = QFile::decodeName(runtime);
    const QByteArray script =
        QFile::encodeName(TestSupport::sourceDir()) + "/scripts/lib/desktop-session.py";
    const QByteArray qml = QFile::encodeName(TestSupport::sourceDir()) + "/tests/desktops/qml";
    const QByteArray sizeText =
        QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    // The macros are string literals that join at compile time, so the second --trust gets a
    // single argument of the form path=id.
    QList<QByteArray> arguments = {"/usr/bin/python3",
                                   script,
                                   which,
                                   runtime,
                                   sizeText,
                                   "--with-parent",
                                   "--qml",
                                   qml,
                                   "--trust",
                                   GLIMRA_KDEINPUT,
                                   "--trust",
                                   GLIMRA_BINARY "=" GLIMRA_APP_ID,
                                   "--outputs",
                                   QByteArray::number(outputs)};
    // The pointers refer to the buffers in arguments, which must stay alive and unchanged until
    // the process is spawned.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    if (::posix_spawn(&session.keeper, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        qWarning("cannot run %s", script.constData());
        return false;
    }
    const QString ready = session.runtime + QStringLiteral("/ready");
    // Also stops waiting when the keeper has ended, so a failed start does not use up the two
    // minutes. The second look at the file tells a ready session from a timeout or a dead keeper.
    if (!waitUntil([&] { return QFile::exists(ready) || !keeperRunning(); }, kStartMs) ||
        !QFile::exists(ready)) {
        qWarning("the %s session did not start; the end of its log:\n%s", which.constData(),
                 qPrintable(logTail()));
        // Comes after the log is printed, because stop removes the folder that holds it.
        stop();
        return false;
    }
    // Each line is NAME=value, cut at its first equals sign: A=b=c sets A to b=c. Later bus calls
    // and child processes find the new desktop through these variables.
    const QList<QByteArray> lines =
        TestSupport::readFile(session.runtime + QStringLiteral("/session.env")).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            qputenv(line.left(equals).constData(), line.mid(equals + 1));
    }
    // Done after the import, so a DISPLAY from the session file goes too, and programs started
    // later do not pick an X server by it.
    qunsetenv("DISPLAY");
    return true;
}

// Can be called again, or after a start that failed halfway: the keeper and the folder are each
// handled if they are there. It waits for the keeper to end, so the folder is not removed while
// that process still uses it.
void stop()
{
    State &session = state();
    if (session.keeper > 0) {
        ::kill(session.keeper, SIGTERM);
        ::waitpid(session.keeper, nullptr, 0);
        session.keeper = 0;
    }
    // QDir takes an empty path as the current directory, so without this test the removal would
    // strike there.
    if (!session.runtime.isEmpty())
        QDir(session.runtime).removeRecursively();
    session.runtime.clear();
}

Desktop desktop() { return state().desktop; }

QString name()
{
    return state().desktop == Desktop::Kde ? QStringLiteral("KDE") : QStringLiteral("GNOME");
}

QString home() { return state().runtime + QStringLiteral("/home"); }

namespace {

QDBusMessage permissionStore(const QString &method, const QVariantList &arguments)
{
    return callSession(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                       QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                       QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), method,
                       arguments);
}

} // namespace

bool allowScreenshots()
{
    if (state().desktop != Desktop::Gnome)
        return true;
    // The answer GNOME keeps once the user allowed it: for every host program (app id ""). The
    // program's screenshots come from a connection that it gives no name.
    const QDBusMessage reply =
        permissionStore(QStringLiteral("SetPermission"),
                        {QStringLiteral("screenshot"), true, QStringLiteral("screenshot"),
                         QString(), QStringList{QStringLiteral("yes")}});
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << "the permission store said" << reply.errorMessage();
    return reply.type() != QDBusMessage::ErrorMessage;
}

// Takes back what allowScreenshots stored: the entry is addressed by the same table, name and
// empty app id.
bool forgetScreenshotAnswer()
{
    const QDBusMessage reply =
        permissionStore(QStringLiteral("DeletePermission"),
                        {QStringLiteral("screenshot"), QStringLiteral("screenshot"), QString()});
    return reply.type() != QDBusMessage::ErrorMessage;
}

bool setOverview(bool open)
{
    const auto property = [](const QString &method, const QVariantList &more) {
        return callSession(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), method,
            QVariantList{QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")} +
                more);
    };
    // The property interface takes a variant inside the message, hence the QDBusVariant. The reply
    // is not looked at; the polling below finds out whether the change came about.
    property(QStringLiteral("Set"), {QVariant::fromValue(QDBusVariant(open))});
    const bool done = waitUntil(
        [&] {
            const QDBusMessage reply = property(QStringLiteral("Get"), {});
            return !reply.arguments().isEmpty() &&
                   reply.arguments().constFirst().value<QDBusVariant>().variant().toBool() == open;
        },
        5000);
    // Past the animation.
    settle(700);
    return done;
}

// Returns a null image on failure, which the overlay checks treat as a screen of the wrong size.
QImage screenshot()
{
    PortalScreenshot request(30000);
    const QImage image = request.take();
    if (image.isNull())
        qWarning() << "the desktop's screenshot failed:" << request.detail();
    return image;
}

// Lists the PNG files in the session's home and its Pictures folder, without subfolders; a folder
// that does not exist adds nothing.
QStringList portalFiles()
{
    QStringList files;
    for (const QString &folder : {home(), home() + QStringLiteral("/Pictures")})
        for (const QFileInfo &file :
             QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files))
            files << file.filePath();
    return files;
}

// Asks for the interface's version property; a desktop that does not offer the interface answers
// with an error.
bool hasShortcutPortal()
{
    const QDBusMessage reply = callSession(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("version")});
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString portalBackend()
{
    return state().desktop == Desktop::Kde
               ? QStringLiteral("org.freedesktop.impl.portal.desktop.kde")
               : QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");
}

namespace {

QDBusMessage callBus(const QString &method, const QVariantList &arguments)
{
    return callSession(QStringLiteral("org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), method, arguments);
}

} // namespace

// Returns 0 when the bus reports an error, as it does for a name nobody owns.
qint64 ownerPid(const QString &name)
{
    const QDBusMessage reply = callBus(QStringLiteral("GetConnectionUnixProcessID"), {name});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toLongLong() : 0;
}

// A service file in the user's own folder (the session's, not a test's home) comes before the
// installed one of the same name.
bool setStartable(const QString &name, bool startable)
{
    const QString folder = home() + QStringLiteral("/.local/share/dbus-1/services");
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".service");
    if (startable) {
        QFile::remove(path);
    } else {
        QFile file(path);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
            return false;
        // A service whose program is /bin/false ends at once without taking the name, so the bus
        // cannot start the real one.
        file.write("[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/bin/false\n");
        // The text must have left Qt's buffer before the bus is told to read the folder again, and
        // a write that fails shows here.
        if (!file.flush())
            return false;
    }
    // Needed in both directions, so that the added or removed file takes effect without waiting
    // for the bus to notice.
    return callBus(QStringLiteral("ReloadConfig"), {}).type() == QDBusMessage::ReplyMessage;
}

} // namespace Session

// Leaves m_ready false on each early return. When it is true, the pointer has also been moved
// once, so the whole path to the desktop has worked.
Input::Input()
{
    if (Session::desktop() == Desktop::Kde) {
        m_kde.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_kde.start(QStringLiteral(GLIMRA_KDEINPUT), {});
        m_ready = m_kde.waitForStarted() && move(QPoint(960, 540));
        return;
    }
    const QDBusReply<QDBusObjectPath> session = callSession(
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
        QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession"), {});
    if (!session.isValid()) {
        qWarning() << "no remote desktop session:" << session.error().message();
        return;
    }
    m_gnomeSession = session.value().path();
    // The outputs are recorded before Start, because move later needs one stream per output.
    if (!recordOutputs() || !gnome(QStringLiteral("Start"), {}))
        return;
    // Mutter makes a virtual device on its first event, and loses that one.
    gnome(QStringLiteral("NotifyPointerMotionRelative"), {0.0, 0.0});
    // Shift types nothing by itself, so its press and release can be spent on making the keyboard
    // device.
    keyEvent(QStringLiteral("shift"), true);
    keyEvent(QStringLiteral("shift"), false);
    settle(300);
    // The middle of the last output if each is 1920x1080: 1920 - 960 = 960 with one, and 3840 -
    // 960 = 2880 with two.
    m_ready = move(QPoint(state().size.width() - 960, 540));
}

// Mutter puts the pointer at a point only of an output that the remote desktop session also
// records (its relative steps never leave the first output here). The streams go to the
// session's PipeWire, and nobody reads them.
bool Input::recordOutputs()
{
    const QString screenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
    const QDBusMessage id = callSession(
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_gnomeSession,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("SessionId")});
    // Handing over this id ties the screen cast to the remote desktop session; the streams then
    // serve as targets for its pointer events.
    const QVariantMap options = {{QStringLiteral("remote-desktop-session-id"),
                                  id.arguments().value(0).value<QDBusVariant>().variant()}};
    const QDBusReply<QDBusObjectPath> cast =
        callSession(screenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), screenCast,
                    QStringLiteral("CreateSession"), {options});
    if (!cast.isValid()) {
        qWarning() << "no screen cast session:" << cast.error().message();
        return false;
    }
    // GNOME names its virtual outputs Meta-0, Meta-1, ... from left to right.
    for (int output = 0; output < state().outputs; ++output) {
        const QDBusReply<QDBusObjectPath> stream =
            callSession(screenCast, cast.value().path(), screenCast + QStringLiteral(".Session"),
                        QStringLiteral("RecordMonitor"),
                        {QStringLiteral("Meta-%1").arg(output), QVariantMap()});
        if (!stream.isValid()) {
            qWarning() << "output" << output << "not recorded:" << stream.error().message();
            return false;
        }
        // Appended from left to right, so the position in the list is the output's number; move
        // indexes the list with it.
        m_gnomeStreams << stream.value().path();
    }
    return true;
}

Input::~Input()
{
    if (m_kde.state() != QProcess::NotRunning) {
        // Closing its input tells the helper that no more commands will come. It gets two seconds
        // to end by itself before it is killed, and the last wait collects it.
        m_kde.closeWriteChannel();
        if (!m_kde.waitForFinished(2000))
            m_kde.kill();
        m_kde.waitForFinished();
    }
    if (!m_gnomeSession.isEmpty())
        gnome(QStringLiteral("Stop"), {});
}

// Sends one command per line and waits up to five seconds for one line of answer. Since the next
// command goes out after that, answers and commands stay in step; any answer but "ok" is a
// failure.
bool Input::kde(const QByteArray &command)
{
    m_kde.write(command + '\n');
    if (!waitUntil([this] { return m_kde.canReadLine() || m_kde.waitForReadyRead(5); }, 5000))
        return false;
    return m_kde.readLine().trimmed() == "ok";
}

bool Input::gnome(const QString &method, const QVariantList &arguments)
{
    const QDBusMessage reply =
        callSession(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_gnomeSession,
                    QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method, arguments);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << method << "failed:" << reply.errorMessage();
    return reply.type() != QDBusMessage::ErrorMessage;
}

bool Input::move(const QPoint &point)
{
    if (Session::desktop() == Desktop::Kde) {
        const bool moved =
            kde("move " + QByteArray::number(point.x()) + ' ' + QByteArray::number(point.y()));
        settle(20);
        return moved;
    }
    // Mutter wants the point relative to one output's stream. With two outputs of 1920, x = 2000
    // lies on output 1 at 2000 - 1920 = 80. This rests on all outputs having the same width.
    const int width = state().size.width() / state().outputs;
    // The bound keeps the index inside the stream list for points left of the first output or
    // right of the last.
    const int output = qBound(0, point.x() / width, state().outputs - 1);
    const bool moved =
        gnome(QStringLiteral("NotifyPointerMotionAbsolute"),
              {m_gnomeStreams[output], double(point.x() - output * width), double(point.y())});
    settle(20);
    return moved;
}

bool Input::button(bool pressed)
{
    constexpr int kLeftButton = 0x110; // BTN_LEFT
    const bool done = Session::desktop() == Desktop::Kde
                          ? kde(pressed ? "down" : "up")
                          : gnome(QStringLiteral("NotifyPointerButton"), {kLeftButton, pressed});
    settle(20);
    return done;
}

bool Input::keyEvent(const QString &name, bool pressed)
{
    const auto key = keys().constFind(name);
    if (key == keys().constEnd()) {
        qWarning() << "no key named" << name;
        return false;
    }
    if (Session::desktop() == Desktop::Kde)
        return kde((pressed ? "press " : "release ") + QByteArray::number(key->code));
    return gnome(QStringLiteral("NotifyKeyboardKeycode"), {key->code, pressed});
}

// Presses the keys from left to right and releases them in reverse: "ctrl+c" gives ctrl down, c
// down, c up, ctrl up.
bool Input::key(const QString &combination)
{
    const QStringList parts = combination.split(QLatin1Char('+'));
    bool done = true;
    // keyEvent stands before "&& done" so that it runs even after a failure; the other way round,
    // later keys would be skipped and held ones not released.
    for (const QString &part : parts)
        done = keyEvent(part, true) && done;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        done = keyEvent(*it, false) && done;
    settle(50);
    return done;
}

// The end point is the last pixel inside the rectangle: QRect(100, 100, 50, 40) is dragged to
// (149, 139). The stop halfway gives the program a motion event while the button is held.
bool Input::drag(const QRect &selection)
{
    const QPoint start = selection.topLeft();
    const QPoint end = selection.bottomRight();
    const bool done =
        move(start) && button(true) && move((start + end) / 2) && move(end) && button(false);
    settle(100);
    return done;
}

Program::Program(const QList<QPair<QString, QString>> &environment, const QString &executable,
                 const QStringList &arguments)
    : m_executable(executable.isEmpty() ? TestSupport::glimraBinary() : executable)
{
    QDir().mkpath(runtimeDirectory());
    // A runtime directory must be closed to other users; programs and libraries may refuse it
    // otherwise.
    QFile::setPermissions(runtimeDirectory(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each Program has its own temporary and runtime folders, so it does not meet a copy started
    // by another test, and nothingStaged can look for leftovers in one known place.
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    // Its marks tell when the overlay is up; the screen is read only then, for a portal that
    // names its files by the second must not be asked twice at once.
    env.insert(QStringLiteral("GLIMRA_TRACE"), QStringLiteral("1"));
    // Inserted last, so a test can replace any of the values above.
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // readErrors takes the error output line by line from this channel, while standard output goes
    // straight through.
    m_process.setReadChannel(QProcess::StandardError);
    // No copy runs yet: with --capture this one starts and captures once it is up.
    m_process.start(m_executable, arguments);
    m_process.waitForStarted();
}

// Asks the program to end and kills it after five seconds, so no copy lives on into the next test.
Program::~Program()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString Program::runtimeDirectory() const { return m_tmp.path() + QStringLiteral("/runtime"); }

// Starts a second, short-lived copy with --capture. It must share the runtime directory to reach
// the copy already running; success means that it ended within ten seconds with exit code 0.
bool Program::capture()
{
    QProcess command;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    command.setProcessEnvironment(env);
    command.start(m_executable, {QStringLiteral("--capture")});
    return command.waitForFinished(10000) && command.exitCode() == 0;
}

// Takes in the lines that are complete now, without blocking. Half a line stays in the process's
// buffer for the next call.
void Program::readErrors()
{
    while (m_process.canReadLine() || m_process.waitForReadyRead(0)) {
        if (!m_process.canReadLine())
            break;
        const QByteArray line = m_process.readLine();
        // Trace lines are counted or dropped and do not enter m_errors, so waitForError cannot
        // match them.
        if (line.startsWith("glimra-trace ")) {
            if (line.trimmed().endsWith(" shown"))
                ++m_shown;
            continue;
        }
        std::fputs(line.constData(), stderr);
        m_errors += line;
    }
}

// The count runs from the program's start and is not reset: to see a second overlay, wait for 2.
bool Program::waitForShown(int count, int timeoutMs)
{
    return waitUntil(
        [&] {
            readErrors();
            return m_shown >= count;
        },
        timeoutMs);
}

// Searches everything written since the start, so a text that came before the call is found at
// once.
bool Program::waitForError(const QByteArray &text, int timeoutMs)
{
    return waitUntil(
        [&] {
            readErrors();
            return m_errors.contains(text);
        },
        timeoutMs);
}

bool Program::waitForPopup(const QString &text, int timeoutMs)
{
    // The line break asks for the whole message: "Saved" does not match a popup that says "Saved
    // to" and a path.
    return waitForError("popup: " + text.toUtf8() + '\n', timeoutMs);
}

// Returns -1 for a timeout as well as for a crash, and the exit code otherwise.
int Program::waitForEnd(int timeoutMs)
{
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    // Collects what was written just before the end, so later searches in the errors see it.
    readErrors();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// A staging folder that was never made is as good as an empty one.
bool Program::nothingStaged() const
{
    const QDir staging(m_tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid()));
    return !staging.exists() || staging.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Fills the picture with eight random colours. The same seed and size give the same picture, so a
// test can build it again for comparison.
QImage noise(const QSize &size, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<quint32> palette;
    // Sets the top byte to ff, the form in which RGB32 pixels are stored, whatever the generator
    // returned there.
    for (int i = 0; i < 8; ++i)
        palette << (random.generate() | 0xff000000u);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = palette[int(random.bounded(8))];
    }
    return image;
}

namespace {

// The probes: patches away from the corner where the popup shows.
QList<QRect> probes(const QSize &size)
{
    // For 1920x1080 the 9x9 patches start at (20, 20), (1891, 20), (20, 1051), (960, 540) and
    // (640, 216); the bottom right corner is left out.
    const int w = size.width(), h = size.height();
    return {QRect(20, 20, 9, 9), QRect(w - 29, 20, 9, 9), QRect(20, h - 29, 9, 9),
            QRect(w / 2, h / 2, 9, 9), QRect(w / 3, h / 5, 9, 9)};
}

// Adds up the three colour channels over the patch. The sum has a meaning just in comparison with
// another patch of the same size.
qint64 brightness(const QImage &image, const QRect &patch)
{
    qint64 sum = 0;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        }
    return sum;
}

bool sameAt(const QImage &screen, const QImage &desktop, const QRect &patch)
{
    return screen.copy(patch) == desktop.copy(patch);
}

} // namespace

bool overlayCovers(const QImage &screen, const QImage &desktop)
{
    if (screen.size() != desktop.size())
        return false;
    // Each patch must have lost at least a tenth of its light. Against 10000 on the desktop, 9000
    // passes and 9001 does not; whole numbers avoid rounding.
    for (const QRect &patch : probes(desktop.size()))
        if (brightness(screen, patch) * 10 > brightness(desktop, patch) * 9)
            return false;
    return true;
}

// The desktop picture must have been taken without the overlay. Waiting for the overlay asks for
// darker patches, while waiting for its end asks for patches equal to the pixel, so a half-faded
// overlay does not pass as gone.
bool waitForOverlay(bool shown, const QImage &desktop)
{
    QImage screen;
    const bool seen = waitUntil(
        [&] {
            screen = Session::screenshot();
            if (shown)
                return overlayCovers(screen, desktop);
            for (const QRect &patch : probes(desktop.size()))
                if (screen.size() != desktop.size() || !sameAt(screen, desktop, patch))
                    return false;
            return true;
        },
        15000);
    // Keeps the last screenshot for whoever looks into the failure; if even that one failed, there
    // is nothing to save.
    if (!seen && !screen.isNull()) {
        const QString path = QDir::tempPath() +
                             QStringLiteral("/glimra-%1-screen.png").arg(Session::name().toLower());
        screen.save(path);
        qWarning("the screen did not show what was expected: %s", qPrintable(path));
    }
    return seen;
}

} // namespace DesktopJourney
