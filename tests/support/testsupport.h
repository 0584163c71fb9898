#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// Points HOME and the XDG folders at a fresh temporary directory for the lifetime of the object and
// puts the previous values back afterwards.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const { return m_dir.path(); }
    QString settingsFile() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Runs xdotool with the arguments (real input through XTest on the current display); true when it
// exited with 0.
bool xdotool(const QStringList &arguments);

// Runs a program to its end and returns its standard output; exitCode receives the exit code.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
               int timeoutMs = 30000);

// Waits up to timeoutMs for a top-level X window whose name matches the regular expression, and
// returns its id as xdotool prints it, or an empty text.
QString waitForWindow(const QString &namePattern, int timeoutMs = 10000);

// The built program and the source tree.
QString glimraBinary();
QString sourceDir();

} // namespace TestSupport
