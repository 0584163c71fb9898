/*
 * Runs each drop function from a single-shot timer of its own, kept in a table keyed by the
 * function's address. Requests are queued to the application's thread, so the table needs no lock.
 */
#include "platform/idlememory.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

namespace IdleMemory {

int keepMs()
{
    static const int ms = [] {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("GLIMRA_KEEP_SECONDS", &ok);
        // 5 gives 5000 ms; 0, 90000 or text gives 60000. The one-day cap keeps the product, at
        // most 86,400,000, within int.
        return ok && seconds > 0 && seconds <= 24 * 3600 ? seconds * 1000 : 60 * 1000;
    }();
    return ms;
}

void dropWhenIdle(void (*drop)())
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app, drop] {
            // Touched on the application's thread only.
            static QHash<void (*)(), QPointer<QTimer>> timers;
            QPointer<QTimer> &timer = timers[drop];
            if (!timer) {
                timer = new QTimer(app);
                timer->setSingleShot(true);
                timer->setInterval(keepMs());
                QObject::connect(timer, &QTimer::timeout, drop);
            }
            // Starting a running timer begins its interval again.
            timer->start();
        },
        Qt::QueuedConnection);
}

void giveBack() { malloc_trim(0); }

} // namespace IdleMemory
