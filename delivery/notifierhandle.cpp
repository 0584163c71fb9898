#include "delivery/notifierhandle.h"

#include "delivery/notifier.h"

#include <QWidget>

void NotifierHandle::createOnFirstUse(QWidget *newOwner)
{
    if (notifier || owner || !newOwner)
        return;
    owner = newOwner;
    // A widget says destroyed() before it deletes its children, so nothing torn down with the
    // owner can build a popup under it.
    QObject::connect(newOwner, &QObject::destroyed, [this, newOwner] {
        if (owner == newOwner)
            owner = nullptr;
    });
}

NotifierHandle &NotifierHandle::operator=(Notifier *newNotifier)
{
    notifier = newNotifier;
    owner = nullptr;
    return *this;
}

void NotifierHandle::forget(const Notifier *gone)
{
    if (notifier == gone)
        notifier = nullptr;
}

Notifier *NotifierHandle::get() const
{
    if (!notifier && owner) {
        notifier = new Notifier(owner);
        owner = nullptr;
    }
    return notifier;
}
