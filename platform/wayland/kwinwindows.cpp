#include "platform/wayland/kwinwindows.h"

#include "platform/privatedirectory.h"
#include "platform/wayland/compositorgeometry.h"
#include "platform/wayland/kwinscriptreply.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

namespace {

// KWin runs the script within milliseconds; a busy one must not hold up the overlay for long.
constexpr int kAnswerMs = 500;
// An answer asked for longer ago than this may describe another desktop.
constexpr int kFreshMs = 2000;
constexpr int kMarginMs = 100;
// Unloading is tidying up: nobody waits for it.
constexpr int kUnloadMs = 250;

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");

// The script KWin runs: the program's own text, where only values of the program's own are filled
// in: the reply's bus name (checked to be a unique name), the request's random token and the
// reply's path. KWin passes a script no arguments, so this is how it learns where to answer. It
// reports every window with what the program needs to choose; KWinWindowList chooses.
// KWin 6 names what 5 called clients windows, and keeps a window's desktops as a list.
const char kScript[] = R"js(
(function () {
    var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
    var active = workspace.activeWindow || workspace.activeClient;
    var desktop = workspace.currentDesktop;
    var activity = workspace.currentActivity;
    var windows = [];
    for (var i = 0; i < list.length; ++i) {
        var w = list[i];
        var frame = w.frameGeometry;
        var desktops = w.desktops;
        windows.push({
            x: frame.x, y: frame.y, width: frame.width, height: frame.height,
            stack: w.stackingOrder, pid: w.pid, active: w === active,
            minimized: w.minimized, hidden: w.hidden, deleted: w.deleted,
            onDesktop: w.onAllDesktops || (desktops !== undefined
                ? desktops.indexOf(desktop) >= 0 : w.desktop === desktop),
            onActivity: w.activities.length === 0 || w.activities.indexOf(activity) >= 0
        });
    }
    callDBus("%1", "%3", "org.glimra.KWinScriptReply", "answer", "%2",
             JSON.stringify({ windows: windows }));
})();
)js";

std::atomic<bool> g_unavailable{false};

struct Ahead {
    std::future<std::optional<KWinWindowList::Windows>> question;
    std::thread thread;
    std::optional<KWinWindowList::Windows> answer;
    QElapsedTimer asked;
    bool unread[2] = {false, false};
    QRect desktop; // read by the thread, set before it starts

    ~Ahead()
    {
        if (thread.joinable())
            thread.join();
    }
};

Ahead g_ahead;

// Said once per capture at most; the capture goes on without snapping.
void explain(const QString &reason)
{
    std::fprintf(stderr, "glimra: no window list from KWin: %s\n", qPrintable(reason));
}

// Answers that will not change while the program runs: no bus, no KWin, no scripting.
bool isFinal(const QDBusMessage &reply)
{
    return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
}

QDBusMessage callKWin(QDBusConnection &bus, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kKWin, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, qMax(1, timeoutMs));
}

// The unique name of KWin's connection, which the script's answer comes from.
QString ownerOfKWin(QDBusConnection &bus, const QDeadlineTimer &deadline)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << kKWin;
    const QDBusMessage reply =
        bus.call(call, QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                      : QString();
}

// The script for one request, in the program's private folder; empty when it cannot be written.
QString writeScript(const QString &replyTo, const QString &request, const QString &name)
{
    static const QRegularExpression uniqueName(QStringLiteral("^:[0-9]+\\.[0-9]+$"));
    const QString folder = PrivateDirectory::inTemp(QStringLiteral("glimra"));
    if (folder.isEmpty() || !uniqueName.match(replyTo).hasMatch())
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".js"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QString::fromLatin1(kScript).arg(replyTo, request, KWinScriptReply::kPath).toUtf8());
    return file.commit() ? path : QString();
}

// KWin 5 serves a loaded script at /N, KWin 6 at /Scripting/ScriptN.
bool runScript(QDBusConnection &bus, int id, const QDeadlineTimer &deadline)
{
    for (const QString &path :
         {QStringLiteral("/%1").arg(id), QStringLiteral("/Scripting/Script%1").arg(id)}) {
        const QDBusMessage reply =
            callKWin(bus, path, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {},
                     int(deadline.remainingTime()));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
            return false;
    }
    return false;
}

// Waits in this thread's own event loop, where the bus delivers the script's call.
void waitForAnswer(const KWinScriptReply &reply, const QDeadlineTimer &deadline)
{
    if (reply.isAnswered() || deadline.hasExpired())
        return;
    QEventLoop loop;
    QObject::connect(&reply, &KWinScriptReply::answered, &loop, &QEventLoop::quit);
    QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
    loop.exec();
}

// Loads the script, waits for its answer, and gives it to the caller before tidying up.
void ask(std::promise<std::optional<KWinWindowList::Windows>> &promise, QDeadlineTimer deadline,
         QDBusConnection &bus, const QString &kwin)
{
    static std::atomic<int> requests{0};
    const QString name = QStringLiteral("glimra-windows-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++requests);
    const QString request = QString::number(QRandomGenerator::system()->generate64(), 16);
    const QString script = writeScript(bus.baseService(), request, name);
    KWinScriptReply reply(kwin, request);
    if (script.isEmpty() ||
        !bus.registerObject(KWinScriptReply::kPath, &reply, QDBusConnection::ExportAllSlots)) {
        explain(QStringLiteral("cannot write the script to the private folder"));
        promise.set_value(std::nullopt);
        QFile::remove(script);
        return;
    }
    const QDBusMessage loaded =
        callKWin(bus, QStringLiteral("/Scripting"), kScripting, QStringLiteral("loadScript"),
                 {script, name}, int(deadline.remainingTime()));
    const int id = loaded.arguments().value(0, -1).toInt();
    if (loaded.type() != QDBusMessage::ReplyMessage || id < 0) {
        if (isFinal(loaded))
            g_unavailable = true;
        explain(QStringLiteral("KWin did not load the script ") + loaded.errorMessage());
    } else if (runScript(bus, id, deadline)) {
        waitForAnswer(reply, deadline);
    }
    if (reply.isAnswered()) {
        promise.set_value(KWinWindowList::parse(reply.text(), QCoreApplication::applicationPid(),
                                                g_ahead.desktop));
    } else {
        if (id >= 0)
            explain(QStringLiteral("KWin did not answer in time"));
        promise.set_value(std::nullopt);
    }
    bus.unregisterObject(KWinScriptReply::kPath);
    if (id >= 0)
        callKWin(bus, QStringLiteral("/Scripting"), kScripting, QStringLiteral("unloadScript"),
                 {name}, kUnloadMs);
    QFile::remove(script);
}

void askOnThread(std::promise<std::optional<KWinWindowList::Windows>> promise,
                 QDeadlineTimer deadline)
{
    const QString connection = QStringLiteral("glimra-kwin-windows");
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        const QString kwin = bus.isConnected() ? ownerOfKWin(bus, deadline) : QString();
        // Any other desktop: nothing to say.
        if (kwin.isEmpty()) {
            g_unavailable = true;
            promise.set_value(std::nullopt);
        } else {
            ask(promise, deadline, bus, kwin);
        }
    }
    QDBusConnection::disconnectFromBus(connection);
}

} // namespace

namespace KWinWindows {

void askAhead()
{
    if (g_ahead.thread.joinable())
        g_ahead.thread.join();
    g_ahead.question = {};
    g_ahead.answer.reset();
    g_ahead.unread[0] = g_ahead.unread[1] = false;
    if (g_unavailable || !QCoreApplication::instance())
        return;
    std::promise<std::optional<KWinWindowList::Windows>> promise;
    g_ahead.question = promise.get_future();
    g_ahead.desktop = CompositorGeometry::desktop();
    g_ahead.thread = std::thread(askOnThread, std::move(promise), QDeadlineTimer(kAnswerMs));
    g_ahead.asked.start();
    g_ahead.unread[0] = g_ahead.unread[1] = true;
}

std::optional<KWinWindowList::Windows> take(Reader reader)
{
    bool &unread = g_ahead.unread[int(reader)];
    if (!unread || g_ahead.asked.hasExpired(kFreshMs)) {
        askAhead();
        g_ahead.unread[1 - int(reader)] = false;
    }
    unread = false;
    // Every call on the way has the same deadline; the margin covers the thread's own steps.
    if (g_ahead.question.valid() &&
        g_ahead.question.wait_for(std::chrono::milliseconds(qMax<qint64>(
            0, kAnswerMs + kMarginMs - g_ahead.asked.elapsed()))) == std::future_status::ready)
        g_ahead.answer = g_ahead.question.get();
    return g_ahead.answer;
}

} // namespace KWinWindows
