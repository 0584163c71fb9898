#include "app/capturecommand.h"
#include "app/checksingleinstance.h"
#include "app/commandline.h"
#include "app/displayfailureguard.h"
#include "app/mainform.h"
#include "platform/processsetup.h"
#include "platform/quitsignals.h"

#include <QApplication>

#include <memory>

// In the global namespace (as Q_INIT_RESOURCE wants) and outside the entry below, whose C linkage
// the resource's function would take.
static void initResources() { Q_INIT_RESOURCE(glimra2); }

// The program's entry, called by the launcher (main.cpp) that loaded this module.
extern "C" Q_DECL_EXPORT int glimraMain(int argc, char **argv)
{
    const CommandLine commandLine(CommandLine::fromArgv(argc, argv));
    if (!commandLine.startsProgram())
        return commandLine.exitCode();
    const bool capture = commandLine.capture();
    if (capture && CaptureCommand::sendToRunningCopy())
        return 0; // the running copy captures; this start needs no display of its own
    initResources();
    ProcessSetup::beforeApplication();
    DisplayFailureGuard noDisplay;
    QApplication app(argc, argv);
    noDisplay.release();
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::processEvents();
    if (capture)
        checkSingleInstanceForCapture();
    else
        checkSingleInstance();

    auto hiddenParent = std::make_unique<QWidget>();
    auto *mainForm = new MainForm(hiddenParent.get());
    QuitSignals::install([mainForm] { mainForm->Exit(); });
    if (capture) // once the event loop runs, as a request from a later start would be
        QMetaObject::invokeMethod(mainForm, &MainForm::captureOnRequest, Qt::QueuedConnection);
    const int result = QApplication::exec();
    delete mainForm; // writes the settings on its way out
    return result;
}
