#pragma once

#include <QByteArray>
#include <QString>

// What an upload server's answer says as a link for the clipboard.
namespace ReplyLink {

// The answer up to its first NUL as text, or a null string when it cannot be a link: bytes that
// are not whole UTF-8 characters, or, anywhere but in a single line break at the end, characters
// that change what a paste does or shows: controls (C0, DEL, C1), line and paragraph separators,
// and the bidirectional embeddings, overrides and isolates.
QString fromBody(QByteArray body);

} // namespace ReplyLink
