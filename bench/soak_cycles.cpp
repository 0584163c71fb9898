// A long run of the built program: capture cycles through the hotkey, alternating the three
// uploaders against the reference server on 127.0.0.1, with the program's resident memory sampled
// after each. Fails when a cycle does not deliver, when the hotkey is not armed again, when a
// staged file or an X grab is left behind, or when memory grows by more than 5 MiB after the first
// 20 cycles. It takes minutes, so it is no test: scripts/soak [cycles] runs it.
#include "e2e/journeyhelpers.h"
#include "e2e/stage.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QWindow>

#include <functional>

#include <cstdio>

namespace {

// Picked by cycle % 3 like the uploaders, so a given uploader gets the same rectangle every time
// and its cycles stay comparable.
const QRect kSelections[] = {{100, 100, 300, 200}, {1100, 200, 400, 300}, {30, 280, 500, 300}};
// Saving to a file has to stay at index 0: main() expects a file when cycle % 3 is 0 and a link
// otherwise.
const char *const kUploaders[] = {"Save to file", "Upload to Velmar", "Upload to custom server"};
constexpr qint64 kAllowedGrowth = 5 * 1024 * 1024;
constexpr int kWarmUp = 20;

// Takes the number out of the VmRSS line, which the kernel gives in kB: "VmRSS:    2048 kB"
// becomes 2048 * 1024 = 2097152 bytes. Returns -1 when the status cannot be opened or has no such
// line, as when the process has ended.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Waits while handling this process's own Qt events, which a plain sleep would hold up.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Looks at the condition before the deadline, so one that already holds costs no wait, and one
// that comes true during the last pause still counts.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        settle(20);
    }
    return true;
}

// True when nobody holds an active grab: this process can take the keyboard and the pointer.
bool noGrabLeft()
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window.setGeometry(0, 0, 1, 1);
    window.show();
    // The window has to be mapped before a grab on it can succeed, so its events get time to be
    // handled.
    settle(100);
    const bool free = window.setKeyboardGrabEnabled(true) && window.setMouseGrabEnabled(true);
    // Both are released whatever the result, or this process would itself keep a grab.
    window.setKeyboardGrabEnabled(false);
    window.setMouseGrabEnabled(false);
    return free;
}

int fail(int cycle, const char *what)
{
    std::fprintf(stderr, "cycle %d: %s\n", cycle, what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    Journey::Stage stage;
    TestSupport::PhpServer &server = stage.server();
    QTemporaryDir shots;
    // Rewrites the settings for the uploader of this cycle: cycle 4 gives 4 % 3 = 1, the second
    // one.
    const auto settingsFor = [&](int cycle) {
        Journey::writeSettings(QByteArray("DefaultUploader=") + kUploaders[cycle % 3] +
                               "\nSaveToFilePath=" + shots.path().toUtf8() +
                               "\nCustomServerUrl=" + server.baseUrl().toUtf8() + "/glimra/\n");
    };
    // Written before the program is constructed, so that it finds settings when it starts.
    settingsFor(0);
    Journey::Program glimra(stage.serviceEnvironment());
    if (!stage.isReady() || !glimra.isReady())
        return fail(0, "could not start the server or the program");

    qint64 warm = 0;
    qint64 first = 0;
    qint64 highest = 0;
    int saved = 0;
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        settingsFor(cycle);
        // A text of its own for this cycle, so a link left by an earlier upload cannot pass for
        // the new one.
        const QString before = QStringLiteral("before cycle %1").arg(cycle);
        Journey::setClipboards(before);
        const qsizetype uploads = server.requests().size();
        if (!glimra.startCapture())
            return fail(cycle, "the hotkey did not open the overlay");
        if (!glimra.selectAndSend(kSelections[cycle % 3]) || !glimra.waitForOverlayGone())
            return fail(cycle, "the overlay did not close after Return");
        if (cycle % 3 == 0) {
            // Files pile up in the directory over the run, so the number expected grows by one
            // with each saving cycle. The exact comparison also fails a cycle that leaves two.
            ++saved;
            if (!waitFor([&] { return QDir(shots.path()).entryList(QDir::Files).size() == saved; }))
                return fail(cycle, "no file saved");
        } else {
            if (!waitFor([&] {
                    const QString text = Journey::clipboardText(QStringLiteral("clipboard"));
                    // Exactly one more request than before: a capture uploaded twice runs into the
                    // timeout just as one not uploaded does.
                    return server.requests().size() == uploads + 1 &&
                           text.startsWith(server.baseUrl());
                }))
                return fail(cycle, "no link on the clipboard");
        }
        const qint64 rss = residentBytes(glimra.pid());
        if (cycle == 0)
            first = rss;
        // Cycle 19 is the twentieth, counted from 0. In a shorter run warm stays 0, which is why
        // the growth check at the end asks for more than kWarmUp cycles.
        if (cycle == kWarmUp - 1)
            warm = rss;
        highest = qMax(highest, rss);
        if ((cycle + 1) % 20 == 0 || cycle == 0)
            std::printf("cycle %3d: %6.1f MiB resident, %.0f s\n", cycle + 1, rss / 1048576.0,
                        clock.elapsed() / 1000.0);
        // Output into a pipe or a file is buffered in blocks; flushing shows the progress of a
        // long run as it happens.
        std::fflush(stdout);
    }
    // Removal of the last staged file may come shortly after delivery, so it gets three seconds.
    if (!waitFor([&] { return QDir(glimra.stagingDirectory()).isEmpty(); }, 3000))
        return fail(cycles, "a staged file was left behind");
    if (!noGrabLeft())
        return fail(cycles, "an X grab was left behind");
    const qint64 last = residentBytes(glimra.pid());
    std::printf("%d cycles in %.0f s; resident: %.1f MiB after the first, %.1f MiB after %d, "
                "%.1f MiB at the end (highest %.1f MiB)\n",
                cycles, clock.elapsed() / 1000.0, first / 1048576.0, warm / 1048576.0, kWarmUp,
                last / 1048576.0, highest / 1048576.0);
    // Compares the end with the warmed-up value and not with the highest, so a passing peak does
    // not fail the run. From 80 MiB, ending at 84 passes and ending at 86 fails.
    if (cycles > kWarmUp && last - warm > kAllowedGrowth) {
        std::printf("FAIL: grew by %.1f MiB after cycle %d\n", (last - warm) / 1048576.0, kWarmUp);
        return 1;
    }
    std::printf("PASS\n");
    return 0;
}
