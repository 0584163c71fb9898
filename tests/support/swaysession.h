#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

// The private headless sway session that the test command starts beside its X server. Its
// addresses arrive as GLIMRA_SWAY_* variables; a test executable for Wayland moves into it before
// it makes its application object.
namespace SwaySession {

// Points this process (and what it starts) at the session: Wayland display, IPC socket, session
// bus, Qt's wayland platform, no X display. False, with a message, when no session was started.
bool enter();

// A rectangle ({x, y, width, height}) of sway's answers.
QRect rectOf(const QJsonValue &value);

// Runs swaymsg with the arguments; true when sway accepted the command.
bool swaymsg(const QStringList &arguments);
// The answer of a swaymsg query (-t get_tree, get_outputs, ...).
QJsonDocument query(const QString &type);

// What the compositor shows inside rect (desktop coordinates), as grim copies it: the reference
// for this program's own grabs. Null when grim failed.
QImage grim(const QRect &rect = QRect(), const QString &output = QString());

// Sets the only output's mode and scale and waits until the compositor has applied them.
bool setOutput(const QString &mode, int scale);

// Every active output's rectangle in the layout, by name.
QMap<QString, QRect> outputs();
// The box around every active output.
QRect layout();
// Adds a headless output at geometry (layout coordinates) and waits until it is there; its name,
// or empty when sway would not make it.
QString addOutput(const QRect &geometry);
// Unplugs an output that addOutput made and waits until it is gone. False where sway cannot:
// before sway 1.8 (Debian 12 has 1.7) a headless output stays until the session ends.
bool removeOutput(const QString &name);

// The rectangle of the focused window, frame included, as sway's tree gives it; empty when none.
QRect focusedWindow();
// The same of the window titled title.
QRect windowTitled(const QString &title);

} // namespace SwaySession

// A main for Qt Test executables that run in the sway session.
#define GLIMRA_WAYLAND_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (!SwaySession::enter())                                                                 \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
