#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <functional>

// One action of the program in KDE's registry of global shortcuts (kglobalaccel, which KWin hosts
// on Plasma 5.27): the entry that System Settings → Shortcuts lists and where the user chooses its
// key. The program never sets that key itself; it only marks the action present, which keeps
// whatever key the user chose, and hears the presses and the changes.
//
// Plasma 5.27's GlobalShortcuts portal creates no such entry (it answers BindShortcuts with nothing
// bound), so without one the user finds nothing to set.
class KGlobalAccelAction : public QObject {
    Q_OBJECT

public:
    // component and action: the names kept in the registry; the friendly ones are shown in System
    // Settings.
    KGlobalAccelAction(const QString &component, const QString &componentName,
                       const QString &action, const QString &actionName, QObject *parent);

    // Registers the action and marks it present, once; later calls answer from what is known.
    // done runs from the event loop with whether the registry is there.
    void activate(std::function<void(bool available)> done);
    bool isAvailable() const { return m_state == State::Active; }
    bool hasKey() const { return m_hasKey; }
    // At the end: tells the registry that nobody listens any more, so that the compositor lets the
    // key go. The action stays listed with its key for the next start.
    void deactivate();

Q_SIGNALS:
    void pressed();
    // The user chose another key in System Settings, or removed it.
    void keyChanged(bool hasKey);

private Q_SLOTS:
    // The whole message: QtDBus finds no slot by its argument types for this signal.
    void shortcutChanged(const QDBusMessage &message);
    void shortcutPressed(const QString &component, const QString &action, qlonglong timestamp);

private:
    enum class State { Unknown, Asking, Active, Unavailable };

    void listen(const QString &componentPath);
    void finish(bool available);

    QStringList m_actionId;
    State m_state = State::Unknown;
    bool m_hasKey = false;
    QList<std::function<void(bool)>> m_waiting;
};
