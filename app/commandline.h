#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The program's command line, read before the application object exists so that --help, --version
// and mistakes are answered on a terminal without a display. Qt's own options (-platform, -display,
// -style, ...) are accepted and left for the application object.
class CommandLine {
public:
    explicit CommandLine(const QStringList &arguments);

    // False when the command line was answered here: help or version printed (exit code 0), or an
    // error printed (exit code 1). The program then ends without starting.
    bool startsProgram() const { return m_startsProgram; }
    int exitCode() const { return m_exitCode; }
    // --capture: the running copy is to capture (or this start, when none runs).
    bool capture() const;

    static QStringList fromArgv(int argc, char **argv);

private:
    static void addOptions(QCommandLineParser &parser, bool showQtOptions);
    QString helpText(bool showQtOptions) const;
    void refuse(const QString &error);
    void answer(const QString &text, int exitCode);

    QCommandLineParser m_parser;
    QString m_programName;
    bool m_startsProgram = true;
    int m_exitCode = 0;
};
