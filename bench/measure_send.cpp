// Measures the time from Return on a full-screen selection to the link on the clipboard, with
// the built program uploading to the reference server on 127.0.0.1. Prints each run and the
// median. Run by scripts/bench delivery.
#include "e2e/journeyhelpers.h"
#include "e2e/stage.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>

// Runs five captures against one server and one running program, and times each from the Return
// key to a changed clipboard. A run puts a marker on the clipboards, selects the whole screen,
// presses Return and polls until other text appears. Before the next run it waits for the overlay
// to go and lets the popup pass, so that runs do not overlap.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = 5;
    Journey::Stage stage;
    TestSupport::PhpServer &server = stage.server();
    Journey::writeSettings("DefaultUploader=Upload to Velmar\n");
    Journey::Program glimra(stage.serviceEnvironment());
    if (!stage.isReady() || !glimra.isReady()) {
        std::fprintf(stderr, "could not start the server or the program\n");
        return 1;
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        const QString before = QStringLiteral("before run %1").arg(run);
        Journey::setClipboards(before);
        if (!glimra.startCapture() || !glimra.select(screen)) {
            std::fprintf(stderr, "the capture did not start\n");
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QString text;
        QDeadlineTimer deadline(30000);
        // The loop body is empty because the condition itself reads the clipboard. An empty
        // clipboard counts as no link yet, and 30 seconds end the wait either way.
        while (!deadline.hasExpired() &&
               ((text = Journey::clipboardText(QStringLiteral("clipboard"))) == before ||
                text.isEmpty())) {
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        // Indexing by run relies on each capture adding exactly one request to the server's list.
        const QJsonObject request = server.requests().value(run);
        std::printf("run %d: %.0f ms, %s of %d bytes, %s\n", run + 1, ms,
                    qPrintable(request.value("file_name").toString()),
                    request.value("file_size").toInt(), qPrintable(text));
        times.append(ms);
        glimra.waitForOverlayGone();
        QDeadlineTimer pause(2500); // the popup goes before the next run
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Sorted, the five times have their median at index 2, the least first and the greatest last.
    std::sort(times.begin(), times.end());
    std::printf(
        "Return to link on the clipboard, %dx%d capture: median %.0f ms (min %.0f, max %.0f)\n",
        screen.width(), screen.height(), times[runs / 2], times.first(), times.last());
    return 0;
}
