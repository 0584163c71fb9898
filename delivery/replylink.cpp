#include "delivery/replylink.h"

#include <QStringDecoder>

namespace {

bool unsafe(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the text without one line break at its end ("\n", "\r\n" or "\r").
qsizetype withoutFinalBreak(const QString &text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        return text.size() - 2;
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        return text.size() - 1;
    return text.size();
}

} // namespace

namespace ReplyLink {

QString fromBody(QByteArray body)
{
    const qsizetype end = body.indexOf('\0');
    if (end >= 0)
        body.truncate(end);
    // Stateless: an unfinished character at the end is an error, not held back for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    const qsizetype length = withoutFinalBreak(text);
    for (qsizetype i = 0; i < length; ++i) {
        if (unsafe(text.at(i).unicode()))
            return {};
    }
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace ReplyLink
