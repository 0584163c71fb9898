#include "app/capturecommand.h"

#include "app/capturerequest.h"
#include "platform/instancechannel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>

namespace {

// A copy that holds the guard listens within moments of its start; this covers a slow start.
constexpr int kStartingCopyMs = 10000;

} // namespace

namespace CaptureCommand {

InstanceChannel *listen(QObject *parent)
{
    return new InstanceChannel(QString::fromLatin1(CaptureRequest::kChannel), parent);
}

bool isCaptureRequest(const QByteArray &request) { return request == CaptureRequest::kWord; }

bool sendToRunningCopy() { return CaptureRequest::sendToRunningCopy(); }

void handOver()
{
    const QDeadlineTimer deadline(kStartingCopyMs);
    while (!deadline.hasExpired()) {
        if (sendToRunningCopy())
            std::exit(0);
        QThread::msleep(50);
    }
    CaptureRequest::noAnswer();
}

} // namespace CaptureCommand
