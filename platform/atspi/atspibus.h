#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QDBusMessage;

// An object on the accessibility bus: the bus name of its application and its path.
struct AtSpiObject {
    QString service;
    QString path;

    bool isNull() const;
    bool operator==(const AtSpiObject &other) const;
};

// The desktop's accessibility bus (AT-SPI), asked asynchronously: every answer comes to a
// function, also when the call fails or times out, unless this object is gone by then. Positions
// are screen coordinates.
class AtSpiBus : public QObject {
    Q_OBJECT

public:
    // The registry's root, whose children are the applications.
    static AtSpiObject registry();

    // session names the accessibility bus (org.a11y.Bus), which is started there on demand;
    // without it, the desktop's session bus, connected at open().
    explicit AtSpiBus(std::optional<QDBusConnection> session = std::nullopt,
                      QObject *parent = nullptr);

    // Connects to the accessibility bus; false where none runs.
    void open(std::function<void(bool)> then);

    void children(const AtSpiObject &object, std::function<void(QList<AtSpiObject>)> then);
    void extents(const AtSpiObject &object, std::function<void(std::optional<QRect>)> then);
    // The child of object under point; null where none is.
    void childAt(const AtSpiObject &object, const QPoint &point,
                 std::function<void(AtSpiObject)> then);
    void parent(const AtSpiObject &object, std::function<void(AtSpiObject)> then);
    // The process behind an application's bus name; 0 where unknown.
    void processId(const QString &service, std::function<void(qint64)> then);

private:
    void call(QDBusMessage message, std::function<void(const QDBusMessage &)> then);
    void ask(const QDBusConnection &bus, const QDBusMessage &message,
             std::function<void(const QDBusMessage &)> then);
    void connectTo(const QString &address);

    std::optional<QDBusConnection> m_session;
    QDBusConnection m_bus;
};
