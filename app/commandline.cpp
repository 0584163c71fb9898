/*
 * Parses the arguments once, in the constructor, and settles there whether the program starts. A
 * parse error, a stray argument, or a help or version option ends in answer(), which prints the
 * text and records the exit code. With none of these, m_startsProgram keeps its initial true and
 * capture() can be asked. One option table serves two parsers: the member that reads the
 * arguments, and a short-lived one that helpText() builds to word the help.
 */
#include "app/commandline.h"

#include "app/update.h"

#include <QFileInfo>

#include <cstdio>

namespace {

struct QtOption {
    const char *name;
    const char *valueName; // nullptr for a flag
    const char *description;
};

// The options that Qt's application objects take out of the argument list themselves.
const QtOption kQtOptions[] = {
    {"platform", "name", "Qt platform plugin to use (xcb, wayland, ...)."},
    {"platformpluginpath", "path", "Folder to load platform plugins from."},
    {"platformtheme", "name", "Qt platform theme to use."},
    {"plugin", "name", "Extra Qt plugin to load."},
    {"display", "display", "X display to use."},
    {"name", "name", "Resource name of the windows."},
    {"session", "id", "Session to restore, from the session manager."},
    {"style", "style", "Widget style to use."},
    {"stylesheet", "file", "Style sheet to apply."},
    {"qwindowgeometry", "geometry", "Geometry of the first window."},
    {"qwindowtitle", "title", "Title of the first window."},
    {"qwindowicon", "file", "Icon of the first window."},
    {"reverse", nullptr, "Lays out widgets right to left."},
    {"widgetcount", nullptr, "Prints the number of widgets left at the end."},
};

} // namespace

CommandLine::CommandLine(const QStringList &arguments)
    : m_programName(arguments.isEmpty() ? QStringLiteral("glimra")
                                        : QFileInfo(arguments.first()).fileName())
{
    addOptions(m_parser, false);
    // The first match wins, and mistakes come before answers: `--help foo` is refused with exit
    // code 1 because of foo. parse() only reports an error, where process() would print it and
    // exit by itself.
    if (!m_parser.parse(arguments))
        refuse(m_parser.errorText());
    else if (!m_parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("Unexpected argument '%1'.")
                   .arg(m_parser.positionalArguments().first()));
    else if (m_parser.isSet(QStringLiteral("help")))
        answer(helpText(false), 0);
    else if (m_parser.isSet(QStringLiteral("help-all")))
        answer(helpText(true), 0);
    else if (m_parser.isSet(QStringLiteral("version")))
        answer(m_programName + QLatin1Char(' ') + Update::ownVersion(), 0);
}

bool CommandLine::capture() const { return m_parser.isSet(QStringLiteral("capture")); }

QStringList CommandLine::fromArgv(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void CommandLine::addOptions(QCommandLineParser &parser, bool showQtOptions)
{
    parser.setApplicationDescription(
        QStringLiteral("Takes screenshots from the system tray: press Ctrl+Shift+Print Screen,\n"
                       "choose an area, and press Return to upload it or save it."));
    // Qt's own options are single-dash words (-platform xcb).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declares --help-all besides --help; the constructor asks for both by name.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("capture"),
        QStringLiteral("Makes the running copy capture the screen, as its hotkey does (starts\n"
                       "one when none runs). Bind a key of the desktop to this command.")));
    // Qt's options must be declared here, or parse() would refuse `-platform xcb` as unknown
    // before the application object could take it.
    for (const QtOption &qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name),
                                  QString::fromLatin1(qt.description));
        // With a value name the option takes the next argument, so the xcb of `-platform xcb` does
        // not end up as a positional argument.
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        // Hidden options are still parsed; only --help leaves them out, while --help-all lists
        // them.
        if (!showQtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString CommandLine::helpText(bool showQtOptions) const
{
    // A fresh parser, as m_parser already holds these options in their hidden form and does not
    // take a name twice.
    QCommandLineParser parser;
    addOptions(parser, showQtOptions);
    // Without an application object Qt cannot know the program's name.
    return parser.helpText().replace(QStringLiteral("<executable_name>"), m_programName).trimmed();
}

void CommandLine::refuse(const QString &error)
{
    // Both texts go into one arg() call, so a %2 inside the program's name is not filled in by the
    // error.
    answer(QStringLiteral("%1: %2\nRun '%1 --help' to see the options.").arg(m_programName, error),
           1);
}

void CommandLine::answer(const QString &text, int exitCode)
{
    // An answer the user asked for goes to standard output and can be piped; a mistake goes to
    // standard error.
    std::fputs(qPrintable(text + QLatin1Char('\n')), exitCode == 0 ? stdout : stderr);
    m_startsProgram = false;
    m_exitCode = exitCode;
}
