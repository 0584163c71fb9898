#include "bench/desktopcontent.h"
#include "bench/focusprobe.h"
#include "bench/steptimings.h"
#include "bench/waylanddesktop.h"
#include "bench/waylanddriver.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

// The measuring program of a Wayland session (scripts/bench wayland), run inside it:
// glimra-waybench desktop flat|photo      show the picture, print its colours, then "ready"
// glimra-waybench grab RUNS               the session's grab of the desktop, and darkening
// glimra-waybench encode DIR QUALITY RUNS bare encode of the desktop into DIR
// glimra-waybench request RUNS            capture request to complete overlay, per run "start ms"
// glimra-waybench key RUNS                the bound key to complete overlay, per run "start ms"
// glimra-waybench send DIR RUNS           Return to file written, per run
// glimra-waybench focus                   a window that prints when it gets and loses the focus
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("desktop")) {
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        const QImage image = args.value(1) == QLatin1String("photo") ? DesktopContent::photo(size)
                                                                     : DesktopContent::flat(size);
        std::printf("colours %d\n", DesktopContent::colourCount(image));
        return WaylandDesktop::run(image);
    }
    if (command == QLatin1String("focus"))
        return FocusProbe::run();
    if (command == QLatin1String("grab")) {
        StepTimings::printGrab(args.value(1).toInt());
        return 0;
    }
    if (command == QLatin1String("encode")) {
        StepTimings::printEncode(args.value(1), args.value(2).toInt(), args.value(3).toInt());
        return 0;
    }
    QList<double> times;
    if (command == QLatin1String("request") || command == QLatin1String("key")) {
        QList<double> starts;
        const int runs = args.value(1).toInt();
        times = command == QLatin1String("key") ? WaylandDriver::keyToOverlay(runs, &starts)
                                                : WaylandDriver::requestToOverlay(runs, &starts);
        for (int run = 0; run < times.size(); ++run)
            std::printf("%.3f %.2f\n", starts.value(run), times[run]);
        return 0;
    }
    if (command == QLatin1String("send"))
        times = WaylandDriver::sendToFile(args.value(1), args.value(2).toInt());
    else
        return 2;
    for (double ms : times)
        std::printf("%.2f\n", ms);
    return 0;
}
