#include "core/settings.h"

#include "core/serviceurl.h"
#include "platform/autostart.h"
#include "platform/hotkeyservice.h"
#include "platform/virtualkeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

#include <cstdio>

namespace {
const QString kAutorunName = QStringLiteral("Glimra 2");

// The settings file, or, where something else than a file stands in its place (a FIFO, a device),
// a path below that thing, which can never exist: QSettings would wait for a writer to a FIFO for
// ever, or read a device without end, while a path through a non-directory is neither read nor
// created. The settings are then the defaults, as with no file. Looking (stat) never blocks.
QString storePath()
{
    const QString path = Settings::filePath();
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode) ||
        S_ISDIR(status.st_mode))
        return path;
    static bool said = false;
    if (!said)
        std::fprintf(stderr, "glimra: %s is not a regular file; using the default settings\n",
                     qPrintable(path));
    said = true;
    return path + QStringLiteral("/unread");
}

bool isStandIn(const QString &path) { return path != Settings::filePath(); }

} // namespace

Settings *Settings::s_instance = nullptr;
QSettings *Settings::s_settings = nullptr;

void Settings::create(QObject *parent)
{
    if (!s_settings)
        new Settings(parent);
}

Settings *Settings::instance() { return s_instance; }

QString Settings::filePath()
{
    return QDir::homePath() + QStringLiteral("/Application Data/Glimra/glimra.ini");
}

Settings::Settings(QObject *parent)
    : QObject(parent)
{
    m_path = storePath();
    s_settings = new QSettings(m_path, QSettings::IniFormat);
    s_instance = this;
}

Settings::~Settings()
{
    delete s_settings; // writes what is still pending
    s_settings = nullptr;
    s_instance = nullptr;
}

void Settings::flush() { syncAndRemember(); }

// Looking costs QSettings a lock file each time; a file as it was after the last sync, with nothing
// of ours pending, has nothing new to take in. Time and size are what QSettings itself compares.
void Settings::reload()
{
    // A file back in place of what stood there is read from now on; while something other than a
    // file is there, what was set stays in memory.
    const QString path = storePath();
    if (path != m_path) {
        if (isStandIn(path))
            return;
        delete s_settings;
        m_path = path;
        s_settings = new QSettings(m_path, QSettings::IniFormat);
    }
    const QFileInfo file(s_settings->fileName());
    if (!m_pendingWrites && file.exists() && file.lastModified() == m_seenModified &&
        file.size() == m_seenSize)
        return;
    syncAndRemember();
}

void Settings::syncAndRemember()
{
    if (isStandIn(storePath()))
        return;
    s_settings->sync();
    m_pendingWrites = false;
    const QFileInfo file(s_settings->fileName());
    m_seenModified = file.lastModified();
    m_seenSize = file.exists() ? file.size() : -1;
}

bool Settings::readBool(const char *key, bool defaultValue) const
{
    const QString fallback = defaultValue ? QStringLiteral("true") : QStringLiteral("false");
    return s_settings->value(QLatin1String(key), fallback).toString() == QLatin1String("true");
}

void Settings::writeBool(const char *key, bool value)
{
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

int Settings::readInt(const char *key, int defaultValue) const
{
    return s_settings->value(QLatin1String(key), defaultValue).toInt();
}

QString Settings::readText(const char *key, const QString &defaultValue) const
{
    return s_settings->value(QLatin1String(key), defaultValue).toString();
}

void Settings::write(const char *key, const QVariant &value)
{
    s_settings->setValue(QLatin1String(key), value);
    m_pendingWrites = true;
}

bool Settings::askBeforeSend() const { return readBool("AskBeforeSend", false); }
void Settings::setAskBeforeSend(bool value) { writeBool("AskBeforeSend", value); }

bool Settings::checkUpdates() const { return readBool("CheckUpdates", true); }
void Settings::setCheckUpdates(bool value) { writeBool("CheckUpdates", value); }

bool Settings::customServerDirectLink() const { return readBool("CustomServerDirectLink", false); }
void Settings::setCustomServerDirectLink(bool value) { writeBool("CustomServerDirectLink", value); }

unsigned int Settings::customServerQuality() const
{
    return s_settings->value(QStringLiteral("CustomServerQuality"), 90u).toUInt();
}
void Settings::setCustomServerQuality(unsigned int value) { write("CustomServerQuality", value); }

QString Settings::customServerUrl() const
{
    return readText("CustomServerUrl", serviceBaseUrl() + QStringLiteral("/glimra/"));
}
void Settings::setCustomServerUrl(const QString &value) { write("CustomServerUrl", value); }

QString Settings::defaultUploader() const
{
    return readText("DefaultUploader", QStringLiteral("Upload to Velmar"));
}
void Settings::setDefaultUploader(const QString &value) { write("DefaultUploader", value); }

bool Settings::doubleClickDrawing() const { return readBool("DoubleClickDrawing", false); }
void Settings::setDoubleClickDrawing(bool value) { writeBool("DoubleClickDrawing", value); }

QColor Settings::favColor() const
{
    // Written as a colour value, read back by name; plain names and #rrggbb texts read as well.
    const QVariant value = s_settings->value(QStringLiteral("FavColor"), QStringLiteral("#ff0000"));
    if (value.metaType().id() == QMetaType::QColor)
        return QColor::fromString(value.value<QColor>().name());
    return QColor::fromString(value.toString());
}
void Settings::setFavColor(const QColor &value) { write("FavColor", value); }

int Settings::favLineSize() const { return readInt("FavLineSize", 2); }
void Settings::setFavLineSize(int value) { write("FavLineSize", value); }

int Settings::favTextSize() const { return readInt("FavTextSize", 12); }
void Settings::setFavTextSize(int value) { write("FavTextSize", value); }

int Settings::hotkey() const { return readInt("Hotkey", VK_SNAPSHOT); }
void Settings::setHotkey(int value) { write("Hotkey", value); }

int Settings::hotkeyMod() const { return readInt("HotkeyMod", int(MOD_CONTROL | MOD_SHIFT)); }
void Settings::setHotkeyMod(int value) { write("HotkeyMod", value); }

QString Settings::hotkeyTxt() const
{
    return readText("HotkeyTxt", QStringLiteral("ctrl + shift + print screen"));
}
void Settings::setHotkeyTxt(const QString &value) { write("HotkeyTxt", value); }

QString Settings::hotkeyHint() const { return readText("HotkeyHint", QString()); }
void Settings::setHotkeyHint(const QString &value) { write("HotkeyHint", value); }

QString Settings::saveToFilePath() const
{
    return readText("SaveToFilePath", QStringLiteral("choose"));
}
void Settings::setSaveToFilePath(const QString &value) { write("SaveToFilePath", value); }

int Settings::saveToFileQuality() const { return readInt("SaveToFileQuality", 100); }
void Settings::setSaveToFileQuality(int value) { write("SaveToFileQuality", value); }

bool Settings::showMenuByDefault() const { return readBool("ShowMenuByDefault", true); }
void Settings::setShowMenuByDefault(bool value) { writeBool("ShowMenuByDefault", value); }

bool Settings::autorun() const { return !Autostart::command(kAutorunName).isEmpty(); }

void Settings::setAutorun(bool on)
{
    if (on)
        Autostart::add(kAutorunName, QCoreApplication::applicationFilePath());
    else
        Autostart::remove(kAutorunName);
}
