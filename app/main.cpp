#include "app/capturecommand.h"
#include "app/checksingleinstance.h"
#include "app/mainform.h"
#include "platform/quitsignals.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    const bool capture = CaptureCommand::inArguments(argc, argv);
    if (capture && CaptureCommand::sendToRunningCopy())
        return 0; // the running copy captures; this start needs no display of its own
    Q_INIT_RESOURCE(glimra2);
    QApplication app(argc, argv);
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
