/*
 * Drives the built program in a sway session from outside: helper processes inject input, D-Bus
 * calls reach the tray icon, and sway's window tree shows what came of it. Input talks line by
 * line to a long-running pointer helper and runs wtype for key presses, while Program starts the
 * binary in folders of its own and finds its windows by process id. Waiting goes through
 * waitUntil(), which polls a condition and handles Qt events in between. The constructors report
 * failure through isReady() alone, so it has to be checked before either object is used.
 */
#include "e2e/waylandjourney.h"

#include "support/swaysession.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace WaylandJourney {

namespace {

// With nothing pending, processEvents() returns early; the deadline loop is what makes the pause
// last the full time.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Check runs before the first pause, so a condition that already holds costs no waiting. A
// time-out of 0 returns false without looking at all.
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

// Windows of sway's tree, depth first.
void collectWindows(const QJsonObject &node, QList<QJsonObject> *windows)
{
    // Outputs, workspaces and plain containers carry no pid in sway's tree; the key marks a
    // client's window.
    if (node.contains(QLatin1String("pid")))
        windows->append(node);
    // Sway lists floating windows apart from tiled ones, so both arrays are walked.
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            collectWindows(child.toObject(), windows);
}

// The bus name and path of every StatusNotifierItem the bar's watcher knows, as "name/path".
QStringList trayItems()
{
    const QByteArray reply = TestSupport::run(
        QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                      QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                                      QStringLiteral("/StatusNotifierWatcher"),
                                      QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                      QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                                      QStringLiteral("string:RegisteredStatusNotifierItems")});
    QStringList items;
    // Picks the quoted values out of dbus-send's printed reply: string ":1.42/StatusNotifierItem"
    // yields :1.42/StatusNotifierItem. A reply without such a value gives an empty list.
    static const QRegularExpression item(QStringLiteral("string \"([^\"]+)\""));
    for (auto it = item.globalMatch(QString::fromUtf8(reply)); it.hasNext();)
        items << it.next().captured(1);
    return items;
}

// The process that owns a bus name; 0 when it cannot be told.
qint64 pidOfBusName(const QString &name)
{
    const QByteArray reply =
        TestSupport::run(QStringLiteral("dbus-send"),
                         {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                          QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                          QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                          QStringLiteral("string:") + name});
    static const QRegularExpression number(QStringLiteral("uint32 (\\d+)"));
    const QRegularExpressionMatch match = number.match(QString::fromUtf8(reply));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

// The wtype command sleeps 86400000 ms, a whole day, before it would press its key, so the
// keyboard stays and nothing is typed meanwhile. Ready also means that the pointer helper has
// answered a first command, not just that it started.
Input::Input()
{
    // Any key that no test uses keeps the keyboard alive.
    m_keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("86400000"),
                                               QStringLiteral("-k"), QStringLiteral("F24")});
    m_pointer.start(QStringLiteral(GLIMRA_WLPOINTER), {});
    m_ready = m_keyboard.waitForStarted() && m_pointer.waitForStarted() && pointer("move 960 540");
    settle(200);
}

Input::~Input()
{
    // End of input lets the pointer helper finish by itself; it is killed if that takes over two
    // seconds. The keyboard's wtype is still in its long sleep, so it is killed outright.
    m_pointer.closeWriteChannel();
    if (!m_pointer.waitForFinished(2000))
        m_pointer.kill();
    m_keyboard.kill();
    m_keyboard.waitForFinished();
}

bool Input::pointer(const QByteArray &command)
{
    m_pointer.write(command + '\n');
    // The buffer is looked at first, because waitForReadyRead() reports new data and not a reply
    // that has already arrived.
    if (!waitUntil([this] { return m_pointer.canReadLine() || m_pointer.waitForReadyRead(5); },
                   5000))
        return false;
    return m_pointer.readLine().trimmed() == "ok";
}

// Modifiers are pressed in the order given and released in reverse: "ctrl+shift+Print" becomes -M
// ctrl -M shift -k Print -m shift -m ctrl. The last part is the key and keeps its case; without a
// "+" both loops are skipped.
bool Input::key(const QString &keys)
{
    const QStringList parts = keys.split(QLatin1Char('+'));
    QStringList arguments;
    for (int i = 0; i < parts.size() - 1; ++i) {
        const QString modifier =
            parts[i] == QLatin1String("ctrl") ? QStringLiteral("ctrl") : parts[i].toLower();
        arguments << QStringLiteral("-M") << modifier;
    }
    arguments << QStringLiteral("-k") << parts.last();
    for (int i = parts.size() - 2; i >= 0; --i)
        arguments << QStringLiteral("-m") << parts[i].toLower();
    int exitCode = -1;
    TestSupport::run(QStringLiteral("wtype"), arguments, &exitCode);
    settle(50);
    return exitCode == 0;
}

bool Input::drag(const QRect &selection)
{
    // The pointer's positions are fractions of the whole layout.
    const QRect box = SwaySession::layout();
    // Points are sent as they are, without subtracting an origin, so the layout has to begin at
    // 0,0.
    if (box.isEmpty() || box.topLeft() != QPoint(0, 0) ||
        !pointer("extent " + QByteArray::number(box.width()) + ' ' +
                 QByteArray::number(box.height())))
        return false;
    const auto move = [](const QPoint &point) {
        return "move " + QByteArray::number(point.x()) + ' ' + QByteArray::number(point.y());
    };
    const QPoint start = selection.topLeft();
    const QPoint end = selection.bottomRight();
    // A selection at 100,100 of 201 by 101 goes down there, passes 200,150 and ends at 300,200, as
    // bottomRight() is the last pixel inside. The stop halfway gives the program a movement with
    // the button held before the final one.
    const bool done = pointer(move(start)) && pointer("down") && pointer(move((start + end) / 2)) &&
                      pointer(move(end)) && pointer("up");
    settle(100);
    return done;
}

bool Input::click(const QPoint &position)
{
    return move(position) && pointer("down") && pointer("up");
}

// The layout is read and sent again for every move, so a change of outputs between two moves is
// taken into account.
bool Input::move(const QPoint &position)
{
    const QRect box = SwaySession::layout();
    return pointer("extent " + QByteArray::number(box.width()) + ' ' +
                   QByteArray::number(box.height())) &&
           pointer("move " + QByteArray::number(position.x()) + ' ' +
                   QByteArray::number(position.y()));
}

Program::Program(const QList<QPair<QString, QString>> &environment, Tray tray)
{
    QDir().mkpath(runtimeDirectory());
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(runtimeDirectory(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    // Wayland clients look up a relative WAYLAND_DISPLAY in this folder, so the session's socket
    // needs an absolute path.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    // Inserted last, so a caller's values win over the folders set above.
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(TestSupport::glimraBinary(), {});
    if (!m_process.waitForStarted())
        return;
    // Nothing visible can be waited for here; ready means no more than that the process is
    // running.
    if (tray == Tray::Silent) {
        m_ready = m_process.state() == QProcess::Running;
        return;
    }
    if (tray == Tray::None) {
        m_ready = waitUntil([this] { return hasWindow(false, QStringLiteral("Glimra")); }, 10000) &&
                  waitForPopupGone();
        return;
    }
    m_ready = waitUntil(
        [this] {
            // The watcher may list other programs' icons too, so the owner of the bus name, the
            // part before the first slash, is compared by process id.
            for (const QString &item : trayItems())
                if (pidOfBusName(item.section(QLatin1Char('/'), 0, 0)) == pid())
                    m_trayItem = item;
            return !m_trayItem.isEmpty();
        },
        10000);
    // Where no hotkey can be had the program says so at start; the tests begin once that is gone.
    if (m_ready && waitUntil([this] { return hasWindow(false, QStringLiteral("Glimra")); }, 2000))
        m_ready = waitForPopupGone();
}

// Waits for the process to end before the members go, as m_tmp then deletes the folder the program
// works in.
Program::~Program()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString Program::runtimeDirectory() const { return m_tmp.path() + QStringLiteral("/runtime"); }

bool Program::activateTray()
{
    // Splits at the first slash, which stays with the path: ":1.42/StatusNotifierItem" gives the
    // name :1.42 and the path /StatusNotifierItem. The item is known only after a start with
    // Tray::Expected.
    const qsizetype slash = m_trayItem.indexOf(QLatin1Char('/'));
    int exitCode = -1;
    TestSupport::run(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=") + m_trayItem.left(slash), m_trayItem.mid(slash),
                      QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                      QStringLiteral("int32:0"), QStringLiteral("int32:0")},
                     &exitCode);
    return exitCode == 0;
}

// Returns the first visible window of this process that meets either test: full screen if that is
// asked for, or the exact title if one is given. An empty object means none, which hasWindow()
// relies on.
QJsonObject Program::window(bool fullScreen, const QString &title) const
{
    QList<QJsonObject> windows;
    collectWindows(SwaySession::query(QStringLiteral("get_tree")).object(), &windows);
    for (const QJsonObject &window : windows) {
        if (window.value(QLatin1String("pid")).toInteger() != pid() ||
            !window.value(QLatin1String("visible")).toBool())
            continue;
        if (fullScreen && window.value(QLatin1String("fullscreen_mode")).toInt() != 0)
            return window;
        if (!title.isEmpty() && window.value(QLatin1String("name")).toString() == title)
            return window;
    }
    return {};
}

QJsonObject Program::popupWindow() const { return window(false, QStringLiteral("Glimra")); }

QMap<QString, QRect> Program::fullScreenWindows() const
{
    QMap<QString, QRect> rects;
    const QJsonArray outputs = SwaySession::query(QStringLiteral("get_tree"))
                                   .object()
                                   .value(QLatin1String("nodes"))
                                   .toArray();
    // Each output's subtree is searched separately, which ties a window to the output it is on.
    // Keyed by output name, a second full-screen window there would replace the first.
    for (const QJsonValue &output : outputs) {
        QList<QJsonObject> windows;
        collectWindows(output.toObject(), &windows);
        for (const QJsonObject &window : windows) {
            if (window.value(QLatin1String("pid")).toInteger() == pid() &&
                window.value(QLatin1String("visible")).toBool() &&
                window.value(QLatin1String("fullscreen_mode")).toInt() != 0)
                rects.insert(output.toObject().value(QLatin1String("name")).toString(),
                             SwaySession::rectOf(window.value(QLatin1String("rect"))));
        }
    }
    return rects;
}

// Waiting for the overlay to go succeeds at once when none is up yet, so wait for it to be shown
// first.
bool Program::waitForOverlay(bool shown)
{
    const bool reached = waitUntil([&] { return hasWindow(true) == shown; }, 10000);
    settle(shown ? 300 : 200); // the overlay's first frame; the desktop repainted under it
    return reached;
}

// True at once if no popup has appeared yet, which is why the constructor waits for one before
// calling this.
bool Program::waitForPopupGone()
{
    return waitUntil([this] { return !hasWindow(false, QStringLiteral("Glimra")); }, 8000);
}

// Any selection other than "primary" reads the clipboard; -n keeps wl-paste from adding a line
// break.
QString pasted(const QString &selection)
{
    QStringList arguments{QStringLiteral("-n")};
    if (selection == QLatin1String("primary"))
        arguments << QStringLiteral("-p");
    return QString::fromUtf8(TestSupport::run(QStringLiteral("wl-paste"), arguments));
}

} // namespace WaylandJourney
