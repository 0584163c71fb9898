// The settings file, as a hand edit or another program may leave it: read through every getter.
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// A private home for the whole run, so that nothing touches the user's own file.
const QString &settingsFile()
{
    static QTemporaryDir home;
    static const QString file = [] {
        qputenv("HOME", QFile::encodeName(home.path()));
        QDir().mkpath(QFileInfo(Settings::filePath()).path());
        return Settings::filePath();
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    QObject owner;
    Settings::create(&owner);
    Settings *s = Settings::instance();
    s->askBeforeSend();
    s->checkUpdates();
    s->customServerDirectLink();
    s->customServerQuality();
    s->customServerUrl();
    s->defaultUploader();
    s->doubleClickDrawing();
    s->favColor();
    s->favLineSize();
    s->favTextSize();
    s->hotkey();
    s->hotkeyMod();
    s->hotkeyTxt();
    s->hotkeyHint();
    s->saveToFilePath();
    s->saveToFileQuality();
    s->showMenuByDefault();
    s->reload();
    return 0;
}
