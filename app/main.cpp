#include "app/checksingleinstance.h"
#include "app/commandline.h"
#include "app/displayfailureguard.h"
#include "app/mainform.h"
#include "platform/quitsignals.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    const CommandLine commandLine(CommandLine::fromArgv(argc, argv));
    if (!commandLine.startsProgram())
        return commandLine.exitCode();

    Q_INIT_RESOURCE(glimra2);
    DisplayFailureGuard noDisplay;
    QApplication app(argc, argv);
    noDisplay.release();
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::processEvents();
    checkSingleInstance();

    auto hiddenParent = std::make_unique<QWidget>();
    auto *mainForm = new MainForm(hiddenParent.get());
    QuitSignals::install([mainForm] { mainForm->Exit(); });
    const int result = QApplication::exec();
    delete mainForm; // writes the settings on its way out
    return result;
}
