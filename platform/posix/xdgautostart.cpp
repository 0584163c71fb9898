/*
 * Registers, looks up and removes a program's log-on entry as a small desktop file. The file name
 * is derived from the entry name alone, so add(), command() and remove() find the same file
 * without shared state. add() quotes the program path for Exec and then escapes the result as a
 * string value. command() undoes only that outer escape, so it returns the Exec line with its
 * quotes still on.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// Entries are desktop files in the user's autostart folder, as the XDG Autostart and Desktop
// Entry rules describe them; every desktop session on Linux reads them at log-on.

namespace {

QString autostartFolder()
{
    // Relative values are invalid by the XDG base directory rules and must be ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

// "Glimra 2" becomes glimra-2.desktop.
QString entryPath(const QString &name)
{
    QString file = name.toLower();
    // Slashes become dashes too, so a name cannot lead out of the folder. Different names can
    // share a file: "Glimra 2" and "glimra-2" both give glimra-2.desktop.
    for (QChar &c : file) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
            c = QLatin1Char('-');
    }
    return autostartFolder() + QLatin1Char('/') + file + QStringLiteral(".desktop");
}

// The escapes of a string value: backslash, newline, tab and carriage return.
QString escapeValue(const QString &text)
{
    QString result;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            result += QStringLiteral("\\\\");
            break;
        case '\n':
            result += QStringLiteral("\\n");
            break;
        case '\t':
            result += QStringLiteral("\\t");
            break;
        case '\r':
            result += QStringLiteral("\\r");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString unescapeValue(const QString &text)
{
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text.at(i) != QLatin1Char('\\') || i + 1 == text.size()) {
            result += text.at(i);
            continue;
        }
        // Taking the escaped character here moves past the pair, so two backslashes followed by n
        // give one backslash and an n, not a newline. The default case yields the single
        // backslash, and for an unknown escape it drops the backslash.
        switch (text.at(++i).unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        default:
            result += text.at(i);
        }
    }
    return result;
}

// The program as one double-quoted argument of Exec: inside the quotes ", `, $ and \ take a
// backslash, and a literal % is written %% so it is not taken for a field code.
QString execArgument(const QString &programPath)
{
    // The path /opt/a$b/50% becomes "/opt/a\$b/50%%", quotes included. escapeValue() then doubles
    // the backslash when the entry is written.
    QString quoted;
    for (QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// What readEntry() found; an empty exec means that the file could not be opened or gave no
// command.
struct Entry {
    QString exec;
    bool skipped = false;
};

Entry readEntry(const QString &path)
{
    Entry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Other groups can have an Exec key of their own, so keys count only while the main group
        // is open.
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splitting at the first equals sign leaves later ones in the value, as in a command with
        // --mode=quiet.
        const int equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // If Exec is repeated the last one wins, whereas skipped stays set once either key has set
        // it.
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            entry.skipped = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") &&
                 value == QLatin1String("false"))
            entry.skipped = true;
    }
    return entry;
}

} // namespace

namespace Autostart {

QString command(const QString &name)
{
    const Entry entry = readEntry(entryPath(name));
    // An entry that is switched off reads the same as one that does not exist.
    return entry.skipped ? QString() : entry.exec;
}

bool add(const QString &name, const QString &programPath)
{
    if (!QDir().mkpath(autostartFolder()))
        return false;
    // Both values go into one arg() call, which does not scan inserted text again: a %2 inside the
    // name stays literal.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(name), escapeValue(execArgument(programPath)));
    // QSaveFile writes to a temporary file and puts it in place on commit(), so an earlier entry
    // survives a failed write. A write error also makes commit() return false, which is why
    // write() is not checked.
    QSaveFile file(entryPath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

bool remove(const QString &name)
{
    const QString path = entryPath(name);
    // An entry that was already missing counts as removed.
    return QFile::remove(path) || !QFile::exists(path);
}

} // namespace Autostart
