#pragma once

#include "platform/hotkeybackend.h"

#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class KGlobalAccelAction;

// Global hotkeys through the GlobalShortcuts desktop portal (KDE Plasma, newer GNOME): the
// program's combinations are bound in one portal session as preferred triggers, and an Activated
// signal posts WM_HOTKEY like a key grab would. The desktop may let the user pick another key.
//
// Only hidden windows (the program's hotkey window) are bound: a shown window has the keyboard
// focus when it asks (the options dialog recording Print Screen) and gets those keys directly.
// Releasing a hotkey keeps its binding and only stops its messages, so a capture cycle, which
// releases and re-arms the hotkey each time, causes no portal traffic; a changed combination is
// bound again in a new session. The session has the same name at every start: desktops may keep
// the user's key by it, and KDE names its settings page after it.
//
// On KDE Plasma the capture hotkey is the program's own entry in KDE's shortcut registry
// (KGlobalAccelAction), whose key the user chooses in System Settings: its presses come from the
// registry. The portal is asked to bind only while no key is chosen there, and only on Plasma 6,
// whose portal asks the user once and binds the same key again at every later start (Plasma 5's
// binds nothing and opens the settings page at every call). The portal is first told which
// desktop entry the program is (HostRegistry): GNOME 48 and later bind nothing for an unnamed one.
class PortalHotkeyService : public QObject, public HotkeyBackend {
    Q_OBJECT

public:
    static PortalHotkeyService &instance();

    bool registerHotKey(WId window, int id, unsigned int modifiers,
                        unsigned int virtualKey) override;
    bool unregisterHotKey(WId window, int id) override;

private Q_SLOTS:
    // The whole message: QtDBus finds no slot by its argument types for this signal.
    void activated(const QDBusMessage &message);
    void sessionClosed(const QVariantMap &details);
    void registryPressed();

private:
    enum class State { Unknown, Asking, Idle, Unavailable };
    struct Registration {
        WId window = 0;
        int id = 0;
        QPointer<QWidget> widget;
        QString trigger; // empty for a shown window's registration
    };

    PortalHotkeyService();

    static QString shortcutId(int id);
    QMap<QString, QString> wantedBinding() const;
    void update();
    void checkPortal();
    void askVersion();
    void openSession(const QMap<QString, QString> &binding);
    void createSession(const QMap<QString, QString> &binding, const QString &token);
    void bind(const QMap<QString, QString> &binding);
    void bound(const QMap<QString, QString> &binding, const QVariantMap &results);
    void closeSession();
    void portalRestarted(const QString &owner);
    void giveUp(const QString &why);
    static bool isPlasma5();

    QList<Registration> m_registrations;
    State m_state = State::Unknown;
    QString m_session;
    QMap<QString, QString> m_bound; // shortcut id -> trigger bound in m_session
    KGlobalAccelAction *m_registry = nullptr;
};
