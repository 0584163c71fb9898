/*
 * Sends the one-word request over the local socket and turns each outcome into true, false or the
 * end of the process.
 */
#include "app/capturerequest.h"

#include "platform/channelclient.h"

#include <cstdio>
#include <cstdlib>

namespace CaptureRequest {

namespace {

constexpr int kAnswerMs = 5000;

} // namespace

bool sendToRunningCopy()
{
    switch (ChannelClient::send(ChannelClient::socketPath(kChannel), kWord, kAnswerMs)) {
    case ChannelClient::Delivery::Taken:
        return true;
    case ChannelClient::Delivery::NoListener:
        return false;
    case ChannelClient::Delivery::NoAnswer:
        break;
    }
    // Only NoAnswer gets here, and noAnswer() never returns, so no value is needed.
    noAnswer();
}

void noAnswer()
{
    std::fputs("glimra: the running copy does not answer\n", stderr);
    std::exit(1);
}

} // namespace CaptureRequest
