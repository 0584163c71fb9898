/*
 * Two start-up gates on the same guard, so plain and --capture starts exclude each other and
 * differ in what the losing copy does.
 */
#include "app/checksingleinstance.h"

#include "app/capturecommand.h"

#include "platform/singleinstance.h"

#include <QMessageBox>

#include <cstdlib>

namespace {

const QString kGuard = QStringLiteral("Glimra");

} // namespace

void checkSingleInstance()
{
    if (SingleInstance::acquire(kGuard))
        return;
    QMessageBox::warning(nullptr, QStringLiteral("Glimra 2"),
                         QStringLiteral("You can't run more than instance of glimra at once"));
    std::exit(0);
}

void checkSingleInstanceForCapture()
{
    // handOver() never returns, so coming back means this copy holds the guard.
    if (!SingleInstance::acquire(kGuard))
        CaptureCommand::handOver();
}
