#include "app/capturecommand.h"

#include "platform/instancechannel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QString kChannel = QStringLiteral("glimra");
constexpr char kRequest[] = "capture";
// A copy that holds the guard listens within moments of its start; this covers a slow start.
constexpr int kStartingCopyMs = 10000;
constexpr int kAnswerMs = 5000;

[[noreturn]] void noAnswer()
{
    std::fputs("glimra: the running copy does not answer\n", stderr);
    std::exit(1);
}

} // namespace

namespace CaptureCommand {

bool inArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--capture") == 0)
            return true;
    }
    return false;
}

InstanceChannel *listen(QObject *parent) { return new InstanceChannel(kChannel, parent); }

bool isCaptureRequest(const QByteArray &request) { return request == kRequest; }

bool sendToRunningCopy()
{
    switch (InstanceChannel::send(kChannel, kRequest, kAnswerMs)) {
    case InstanceChannel::Delivery::Taken:
        return true;
    case InstanceChannel::Delivery::NoListener:
        return false;
    case InstanceChannel::Delivery::NoAnswer:
        break;
    }
    noAnswer(); // sending again could capture twice once the copy wakes up
}

void handOver()
{
    const QDeadlineTimer deadline(kStartingCopyMs);
    while (!deadline.hasExpired()) {
        if (sendToRunningCopy())
            std::exit(0);
        QThread::msleep(50);
    }
    noAnswer();
}

} // namespace CaptureCommand
