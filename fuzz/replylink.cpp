// An upload server's reply, turned into the link for the clipboard.
#include "delivery/replylink.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString link = ReplyLink::fromBody(body);
    if (link.isNull())
        return 0;
    // The link is the reply up to its first NUL, character for character...
    const QByteArray bytes = link.toUtf8();
    if (!body.startsWith(bytes) || (body.size() > bytes.size() && body[bytes.size()] != '\0'))
        std::abort();
    // ...with no control, separator or direction change but a line break at its very end.
    qsizetype end = link.size();
    if (link.endsWith(QLatin1String("\r\n")))
        end -= 2;
    else if (link.endsWith(QLatin1Char('\n')) || link.endsWith(QLatin1Char('\r')))
        end -= 1;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = link.at(i).unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
            (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
            std::abort();
    }
    return 0;
}
