#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

class QSettings;

// The user's preferences, kept in an INI file under the home directory. Getters read the file's
// in-memory copy afresh on every call and fall back to fixed defaults; setters never force a
// write: the file is brought up to date from the event loop and when the store is destroyed.
class Settings : public QObject {
    Q_OBJECT

public:
    static void create(QObject *parent);
    static Settings *instance();
    static QString filePath();

    ~Settings() override;

    bool askBeforeSend() const;
    void setAskBeforeSend(bool value);
    bool checkUpdates() const;
    void setCheckUpdates(bool value);
    bool customServerDirectLink() const;
    void setCustomServerDirectLink(bool value);
    unsigned int customServerQuality() const;
    void setCustomServerQuality(unsigned int value);
    QString customServerUrl() const;
    void setCustomServerUrl(const QString &value);
    QString defaultUploader() const;
    void setDefaultUploader(const QString &value);
    bool doubleClickDrawing() const;
    void setDoubleClickDrawing(bool value);
    QColor favColor() const;
    void setFavColor(const QColor &value);
    int favLineSize() const;
    void setFavLineSize(int value);
    int favTextSize() const;
    void setFavTextSize(int value);
    int hotkey() const;
    void setHotkey(int value);
    int hotkeyMod() const;
    void setHotkeyMod(int value);
    QString hotkeyTxt() const;
    void setHotkeyTxt(const QString &value);
    // The last word said about the hotkey at start ("Bind a key to ..."), empty once a key is
    // bound.
    QString hotkeyHint() const;
    void setHotkeyHint(const QString &value);
    QString saveToFilePath() const;
    void setSaveToFilePath(const QString &value);
    int saveToFileQuality() const;
    void setSaveToFileQuality(int value);
    bool showMenuByDefault() const;
    void setShowMenuByDefault(bool value);

    // Starting the program at log-on is kept by the system, not in the file: on when the system's
    // entry exists with a command. Switching it on (re)writes the entry for this program's path.
    bool autorun() const;
    void setAutorun(bool on);

    // Writes pending changes now (used when the program is asked to end by a signal).
    void flush();
    // Writes pending changes and takes in what was changed in the file meanwhile (a hand edit,
    // another tool): a tray program runs for weeks and should not need a restart for it.
    void reload();

private:
    explicit Settings(QObject *parent);

    bool readBool(const char *key, bool defaultValue) const;
    void writeBool(const char *key, bool value);
    int readInt(const char *key, int defaultValue) const;
    QString readText(const char *key, const QString &defaultValue) const;
    void write(const char *key, const QVariant &value);
    void syncAndRemember();

    QString m_path; // what s_settings reads: the file, or a stand-in (settings.cpp)

    // What the file looked like after the last sync, and whether we changed anything since.
    QDateTime m_seenModified;
    qint64 m_seenSize = -1;
    bool m_pendingWrites = false;

    static Settings *s_instance;
    static QSettings *s_settings;
};
