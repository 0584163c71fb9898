#include "delivery/notifierhandle.h"

#include "delivery/notifier.h"

#include <QWidget>

void NotifierHandle::createOnFirstUse(QWidget *newOwner)
{
    if (m_notifier || m_owner || !newOwner)
        return;
    m_owner = newOwner;
    // A widget says destroyed() before it deletes its children, so nothing torn down with the
    // owner can build a popup under it.
    QObject::connect(newOwner, &QObject::destroyed, [this, newOwner] {
        if (m_owner == newOwner)
            m_owner = nullptr;
    });
}

NotifierHandle &NotifierHandle::operator=(Notifier *newNotifier)
{
    m_notifier = newNotifier;
    m_owner = nullptr;
    return *this;
}

void NotifierHandle::forget(const Notifier *gone)
{
    if (m_notifier == gone)
        m_notifier = nullptr;
}

Notifier *NotifierHandle::get() const
{
    if (!m_notifier && m_owner) {
        m_notifier = new Notifier(m_owner);
        m_owner = nullptr;
    }
    return m_notifier;
}
