/*
 * Turns AT-SPI requests into asynchronous D-Bus calls and their replies into plain Qt values.
 * open() asks the session bus for the accessibility bus address and connects to it; the queries go
 * there, so it has to come first. Each query builds its message with method(), sends it through
 * call() and ask(), and decodes the reply in a callback. Failed, timed-out and malformed replies
 * are not told apart: they become an empty list, no rectangle, a null object or process id 0.
 */
#include "platform/atspi/atspibus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <utility>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
// The path AT-SPI uses to say "no object"; isNull() recognises it.
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// Unsigned on purpose: the C++ type decides the D-Bus type sent, and AT-SPI expects the coordinate
// type as an unsigned integer.
constexpr quint32 kScreenCoordinates = 0;
// An application that hangs costs this much, and then counts as telling nothing.
constexpr int kCallTimeoutMs = 1000;

// Only builds the message. The order and C++ types of the arguments form the call's signature, so
// they must match the remote method.
QDBusMessage method(const AtSpiObject &object, const QString &interface, const QString &name,
                    const QVariantList &arguments = {})
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, interface, name);
    message.setArguments(arguments);
    return message;
}

// The first value of a reply, where the call succeeded with one of signature.
std::optional<QDBusArgument> firstValue(const QDBusMessage &reply, const char *signature)
{
    // Error replies, timeouts and the blank message that ask() hands out without a connection all
    // end here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // Properties.Get wraps its result in a variant, while ordinary methods return the value
    // directly; one layer is removed so both read alike.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Qt leaves structures and arrays of structures as QDBusArgument. Simple values such as
    // numbers arrive converted and are rejected here.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Checked before anything is read, since the callers extract fields without further tests.
    if (argument.currentSignature() != QLatin1String(signature))
        return std::nullopt;
    return argument;
}

// The argument must stand at an (so) structure. Reading moves it past that structure, which lets
// children() call this once for each array element.
AtSpiObject objectFrom(const QDBusArgument &argument)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return AtSpiObject{service, path.path()};
}

AtSpiObject objectOf(const QDBusMessage &reply)
{
    const std::optional<QDBusArgument> value = firstValue(reply, "(so)");
    return value ? objectFrom(*value) : AtSpiObject{};
}

} // namespace

// Both a default-constructed object, as after a failed call, and AT-SPI's own null path count as
// null.
bool AtSpiObject::isNull() const
{
    return service.isEmpty() || path.isEmpty() || path == kNullPath;
}

// Paths are unique only within one application, so the service has to match too. Two null objects
// can still differ, one with empty fields and one with the null path.
bool AtSpiObject::operator==(const AtSpiObject &other) const
{
    return service == other.service && path == other.path;
}

AtSpiObject AtSpiBus::registry()
{
    return AtSpiObject{QStringLiteral("org.a11y.atspi.Registry"),
                       QStringLiteral("/org/a11y/atspi/accessible/root")};
}

// Contacts no bus: the session may stay unset until open(), and connectTo() supplies the real
// m_bus.
AtSpiBus::AtSpiBus(std::optional<QDBusConnection> session, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_bus(QString())
{
}

void AtSpiBus::open(std::function<void(bool)> then)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!m_session)
        m_session = QDBusConnection::sessionBus();
    // Sent with ask() on the session bus, since call() would use the connection this request is
    // meant to establish.
    ask(*m_session, message, [this, then](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            connectTo(reply.arguments().constFirst().toString());
        // Runs after connectTo(), so the caller learns whether there is a usable connection and
        // not merely whether an address came back.
        then(m_bus.isConnected());
    });
}

// One connection for each bus address serves every capture of the process.
void AtSpiBus::connectTo(const QString &address)
{
    if (address.isEmpty())
        return;
    // Qt returns the existing connection when the name is already in use, so putting the address
    // in the name gives each bus its own.
    m_bus = QDBusConnection::connectToBus(address, QStringLiteral("glimra-a11y ") + address);
    // A failed connection would stay registered under its name and be returned again next time;
    // removing it lets a later open() try afresh.
    if (!m_bus.isConnected())
        QDBusConnection::disconnectFromBus(m_bus.name());
}

void AtSpiBus::call(QDBusMessage message, std::function<void(const QDBusMessage &)> then)
{
    ask(m_bus, message, std::move(then));
}

// A connection that is not there answers nothing at all: it fails in the next round of the event
// loop, as a call would.
void AtSpiBus::ask(const QDBusConnection &bus, const QDBusMessage &message,
                   std::function<void(const QDBusMessage &)> then)
{
    if (!bus.isConnected()) {
        // With this object as context, the queued answer is dropped if the object is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [then] { then(QDBusMessage()); }, Qt::QueuedConnection);
        return;
    }
    // As a child of this object the watcher goes with it, and a pending answer with the watcher.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then] {
        // Deferred, because the watcher is still emitting its signal and its reply is read on the
        // next line.
        watcher->deleteLater();
        then(watcher->reply());
    });
}

void AtSpiBus::children(const AtSpiObject &object, std::function<void(QList<AtSpiObject>)> then)
{
    call(method(object, kAccessible, QStringLiteral("GetChildren")),
         [then](const QDBusMessage &reply) {
             QList<AtSpiObject> children;
             if (const std::optional<QDBusArgument> value = firstValue(reply, "a(so)")) {
                 value->beginArray();
                 // Each objectFrom() call advances the array. Entries are passed on as received,
                 // null objects included.
                 while (!value->atEnd())
                     children.append(objectFrom(*value));
                 value->endArray();
             }
             then(children);
         });
}

// An element without size gives an empty rectangle, which differs from no value: that means the
// call failed or its reply had another shape.
void AtSpiBus::extents(const AtSpiObject &object, std::function<void(std::optional<QRect>)> then)
{
    call(method(object, kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}),
         [then](const QDBusMessage &reply) {
             const std::optional<QDBusArgument> value = firstValue(reply, "(iiii)");
             if (!value) {
                 then(std::nullopt);
                 return;
             }
             int x = 0, y = 0, width = 0, height = 0;
             value->beginStructure();
             *value >> x >> y >> width >> height;
             value->endStructure();
             then(QRect(x, y, width, height));
         });
}

void AtSpiBus::childAt(const AtSpiObject &object, const QPoint &point,
                       std::function<void(AtSpiObject)> then)
{
    call(method(object, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                {point.x(), point.y(), kScreenCoordinates}),
         [then](const QDBusMessage &reply) { then(objectOf(reply)); });
}

// Parent is a property, not a method, so it is read through Properties.Get with the interface and
// property names as arguments.
void AtSpiBus::parent(const AtSpiObject &object, std::function<void(AtSpiObject)> then)
{
    call(method(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {kAccessible, QStringLiteral("Parent")}),
         [then](const QDBusMessage &reply) { then(objectOf(reply)); });
}

void AtSpiBus::processId(const QString &service, std::function<void(qint64)> then)
{
    // The bus daemon itself is asked, over the accessibility bus, because the service name was
    // given out there.
    const AtSpiObject daemon{QStringLiteral("org.freedesktop.DBus"),
                             QStringLiteral("/org/freedesktop/DBus")};
    call(method(daemon, QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("GetConnectionUnixProcessID"), {service}),
         [then](const QDBusMessage &reply) {
             // The reply is a plain unsigned number, which firstValue() would reject, so it is
             // checked and read directly.
             const bool ok =
                 reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
             then(ok ? qint64(reply.arguments().constFirst().toUInt()) : 0);
         });
}
