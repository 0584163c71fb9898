#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private session bus with the real xdg-desktop-portal frontend on it and, behind the frontend,
// our GlobalShortcuts test backend (tests/portal/fakeshortcuts.py), which binds what it is asked
// and "presses" a bound shortcut on request. Nothing on the bus starts on demand.
class PortalBus {
public:
    PortalBus();
    ~PortalBus();
    PortalBus(const PortalBus &) = delete;
    PortalBus &operator=(const PortalBus &) = delete;

    // Starts the bus, the backend (unless withShortcuts is false: a desktop whose portal offers
    // no GlobalShortcuts) and the frontend; true once all answer.
    bool start(bool withShortcuts = true);
    bool isReady() const { return m_ready; }
    // For DBUS_SESSION_BUS_ADDRESS; known before start().
    QString address() const;

    // Activates the shortcut in every session that bound it; false when none did.
    bool press(const QString &shortcutId) const;
    // Every BindShortcuts the backend answered, oldest first: {session, shortcuts: [{id,
    // description, preferred_trigger}]}.
    QJsonArray bindings() const;
    // Waits until bindings() has count entries.
    bool waitForBindings(int count, int timeoutMs = 10000) const;

    // The frontend goes away (as a crashed portal) and, with start, comes back.
    void stopPortal();
    bool startPortal();

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_backend;
    QProcess m_portal;
    bool m_ready = false;
};
