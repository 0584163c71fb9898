#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

// One notification of the desktop's own (org.freedesktop.Notifications on the session bus) that
// says one thing at a time: each show() replaces what it said, close() takes it away. The desktop
// draws it where it draws its notifications, without taking the keyboard. Calls go out without
// waiting; texts that come while the desktop has not answered yet are merged into the last one.
// A click on it comes as clicked(): it has a default action, so that the desktop does not start
// the program's desktop entry again instead.
class DesktopNotice : public QObject {
    Q_OBJECT

public:
    // Null when the session has no notification service. appName is what the desktop shows as
    // the sender; desktopEntry names the program's desktop file (without .desktop), for its icon.
    static std::unique_ptr<DesktopNotice> create(const QString &appName,
                                                 const QString &desktopEntry);
    ~DesktopNotice() override;

    // Shows body under summary: in the notification that is up, or in a new one. Plain text.
    void show(const QString &summary, const QString &body);
    // Takes the notification away; nothing when none is up.
    void close();

Q_SIGNALS:
    void clicked();

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);

private:
    DesktopNotice(const QString &appName, const QString &desktopEntry, bool markup);
    void notify(const QString &summary, const QString &body);
    void closeNow();
    void answered(QDBusPendingCallWatcher *call);

    const QString m_appName;
    const QString m_desktopEntry;
    const bool m_markup; // the desktop reads bodies as markup: plain text is escaped
    uint m_id = 0;       // the notification that is up; 0 for none
    bool m_waiting = false;
    bool m_closeWhenAnswered = false;
    std::optional<std::pair<QString, QString>> m_next; // summary and body, once answered
};
