/*
 * Drives a running sway compositor by starting swaymsg and grim as child processes, which find it
 * through the environment that enter() sets, so enter() has to come first. Answers are parsed from
 * JSON and reduced to rectangles through rectOf(). Commands that change an output are followed by
 * polling until sway's own output list shows the wanted state. Nothing is remembered between
 * calls: each question goes to sway again.
 */
#include "support/swaysession.h"

#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <cstdio>

namespace SwaySession {

namespace {

// The frame of the first window in the tree for which matches() holds.
template <typename Matches> QRect windowIn(const QJsonObject &node, Matches matches)
{
    // The window's rectangle leaves out its title bar.
    if (node.value("type").toString().endsWith("con") && matches(node))
        return rectOf(node.value("rect"))
            .adjusted(0, -rectOf(node.value("deco_rect")).height(), 0, 0);
    // Depth first, tiled children before floating ones. A missing list reads as an empty array,
    // which ends the recursion at a leaf.
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(children).toArray()) {
            const QRect found = windowIn(child.toObject(), matches);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// Polls check until it holds, for up to five seconds.
template <typename Check> bool waitFor(Check check)
{
    // The deadline is tested only between checks, so a slow check can run past it.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (check())
            return true;
        // Blocks the thread without handling Qt events; the checks here need none, as they ask
        // another process.
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// Missing members read as 0, so a node without deco_rect counts as having a title bar of height 0.
QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                 rect.value("height").toInt());
}

bool enter()
{
    // The session has its own variable, so a desktop's WAYLAND_DISPLAY is never mistaken for it.
    // On failure the environment is left untouched.
    const QByteArray display = qgetenv("GLIMRA_SWAY_WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "No sway session: run this test through scripts/test, which starts "
                             "one.\n");
        return false;
    }
    qputenv("WAYLAND_DISPLAY", display);
    qputenv("SWAYSOCK", qgetenv("GLIMRA_SWAY_SWAYSOCK"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("GLIMRA_SWAY_BUS"));
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "sway");
    qunsetenv("DISPLAY");
    return true;
}

bool swaymsg(const QStringList &arguments)
{
    // run() reports a crash or an overrun time limit as -1, which counts as a refusal here.
    int exitCode = -1;
    // "--" keeps the command's own options (exec PROGRAM --option) from swaymsg.
    TestSupport::run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("--")} + arguments,
                     &exitCode);
    return exitCode == 0;
}

// An answer that is not JSON gives a null document, which callers then read as an empty list or
// tree.
QJsonDocument query(const QString &type)
{
    return QJsonDocument::fromJson(TestSupport::run(
        QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), type}));
}

// For QRect(10, 20, 300, 200) the -g argument is "10,20 300x200"; a null rect leaves it out. The
// final "-" sends the image to standard output, where run() collects it.
QImage grim(const QRect &rect, const QString &output)
{
    QStringList arguments{QStringLiteral("-t"), QStringLiteral("ppm")};
    if (!rect.isNull())
        arguments << QStringLiteral("-g")
                  << QStringLiteral("%1,%2 %3x%4")
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height());
    if (!output.isEmpty())
        arguments << QStringLiteral("-o") << output;
    arguments << QStringLiteral("-");
    int exitCode = -1;
    const QByteArray ppm = TestSupport::run(QStringLiteral("grim"), arguments, &exitCode);
    if (exitCode != 0)
        return {};
    // samePixels() and its like need Format_RGB32.
    return QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB32);
}

bool setOutput(const QString &mode, int scale)
{
    if (!swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("mode"),
                  mode, QStringLiteral("scale"), QString::number(scale)}))
        return false;
    const QStringList size = mode.split('x');
    // The layout counts in scaled units: "1920x1080" at scale 2 must appear as 960x540 at the
    // origin. mode has to be plain WIDTHxHEIGHT, as a suffix would make the height read as 0.
    const QRect expected(0, 0, size.value(0).toInt() / scale, size.value(1).toInt() / scale);
    return waitFor([&] { return outputs().value(QStringLiteral("HEADLESS-1")) == expected; });
}

QMap<QString, QRect> outputs()
{
    QMap<QString, QRect> rects;
    for (const QJsonValue &value : query(QStringLiteral("get_outputs")).array()) {
        const QJsonObject output = value.toObject();
        if (output.value("active").toBool())
            rects.insert(output.value("name").toString(), rectOf(output.value("rect")));
    }
    return rects;
}

// Uniting with a null rectangle gives the other one, so the empty start does not pull in the
// origin. Outputs of 800x600 at (0, 0) and 640x480 at (800, 0) give 1440x600.
QRect layout()
{
    QRect box;
    for (const QRect &output : outputs())
        box |= output;
    return box;
}

QString addOutput(const QRect &geometry)
{
    // Sway picks the new output's name, so it is found by comparing the names before and after.
    const QStringList before = outputs().keys();
    if (!swaymsg({QStringLiteral("create_output")}))
        return {};
    QString name;
    if (!waitFor([&] {
            for (const QString &output : outputs().keys())
                if (!before.contains(output))
                    name = output;
            return !name.isEmpty();
        }))
        return {};
    const QString mode = QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height());
    // Mode and position go in one command, and the wait compares the whole rectangle.
    if (!swaymsg({QStringLiteral("output"), name, QStringLiteral("mode"), mode,
                  QStringLiteral("position"), QString::number(geometry.x()),
                  QString::number(geometry.y())}) ||
        !waitFor([&] { return outputs().value(name) == geometry; }))
        return {};
    return name;
}

bool removeOutput(const QString &name)
{
    return swaymsg({QStringLiteral("output"), name, QStringLiteral("unplug")}) &&
           waitFor([&] { return !outputs().contains(name); });
}

// Windows are measured with their title bar: a rect starting at y = 30 under a bar of 24 is
// returned with its top at 6.
QRect focusedWindow()
{
    return windowIn(query(QStringLiteral("get_tree")).object(),
                    [](const QJsonObject &node) { return node.value("focused").toBool(); });
}

// The title must match exactly; of several equal ones the first in tree order is returned.
QRect windowTitled(const QString &title)
{
    return windowIn(query(QStringLiteral("get_tree")).object(), [&](const QJsonObject &node) {
        return node.value("name").toString() == title;
    });
}

} // namespace SwaySession
