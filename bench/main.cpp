#include "bench/desktopcontent.h"
#include "bench/steptimings.h"
#include "bench/userdriver.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

// glimra-bench desktop flat|photo      put generated content on the display, print its colours
// glimra-bench steps RUNS              grab and darken timings
// glimra-bench encode DIR QUALITY RUNS bare encode of the desktop into DIR
// glimra-bench hotkey RUNS             hotkey to complete overlay, per run: "start ms" lines
// glimra-bench send DIR RUNS           Return to file written, per run
// glimra-bench link RUNS               Return to link on the clipboard, per run
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);
    const QSize size = QGuiApplication::primaryScreen()->virtualGeometry().size();
    if (command == QLatin1String("desktop")) {
        const QImage image = args.value(1) == QLatin1String("photo") ? DesktopContent::photo(size)
                                                                     : DesktopContent::flat(size);
        std::printf("colours %d\n", DesktopContent::colourCount(image));
        return DesktopContent::install(image) ? 0 : 1;
    }
    if (command == QLatin1String("steps")) {
        StepTimings::printGrabAndDarken(args.value(1).toInt());
        return 0;
    }
    if (command == QLatin1String("encode")) {
        StepTimings::printEncode(args.value(1), args.value(2).toInt(), args.value(3).toInt());
        return 0;
    }
    QList<double> times;
    if (command == QLatin1String("hotkey")) {
        QList<double> starts;
        times = UserDriver::hotkeyToOverlay(args.value(1).toInt(), &starts);
        for (int run = 0; run < times.size(); ++run)
            std::printf("%.3f %.2f\n", starts[run], times[run]);
        return 0;
    }
    if (command == QLatin1String("link"))
        times = UserDriver::returnToLink(args.value(1).toInt());
    else if (command == QLatin1String("send"))
        times = UserDriver::sendToFile(args.value(1), args.value(2).toInt());
    else
        return 2;
    for (double ms : times)
        std::printf("%.2f\n", ms);
    return 0;
}
