#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private session bus with the real xdg-desktop-portal frontend on it and, behind the frontend,
// our test backend (tests/portal/fakeportal.py): GlobalShortcuts that binds what it is asked and
// "presses" a bound shortcut on request, and Screenshot that answers as told. Nothing on the bus
// starts on demand.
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
    // From now on BindShortcuts answers with nothing bound, as a desktop that leaves the key to
    // its own settings.
    void leaveKeysToDesktop() const;
    // Waits until bindings() has count entries.
    bool waitForBindings(int count, int timeoutMs = 10000) const;

    // How the Screenshot backend answers from now on: "copy" (a fresh copy of the PNG at path,
    // made in screenshotFolder()), "existing" (path itself) or "refuse", after delayMs.
    void setScreenshot(const QString &mode, const QString &path = QString(), int delayMs = 0) const;
    QString screenshotFolder() const;

    // The frontend goes away (as a crashed portal) and, with start, comes back.
    void stopPortal();
    bool startPortal();

private:
    QDBusConnection connection() const;
    QDBusMessage control(const QString &method, const QVariantList &arguments = {}) const;

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_backend;
    QProcess m_portal;
    bool m_ready = false;
};
