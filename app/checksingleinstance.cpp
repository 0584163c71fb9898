#include "app/checksingleinstance.h"

#include "platform/singleinstance.h"

#include <QMessageBox>

#include <cstdlib>

void checkSingleInstance()
{
    if (SingleInstance::acquire(QStringLiteral("Glimra")))
        return;
    QMessageBox::warning(nullptr, QStringLiteral("Glimra 2"),
                         QStringLiteral("You can't run more than instance of glimra at once"));
    std::exit(0);
}
