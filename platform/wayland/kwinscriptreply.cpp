/*
 * Takes a D-Bus call, checks its sender, token and size, then stores the text and signals whoever
 * waits for it.
 */
#include "platform/wayland/kwinscriptreply.h"

#include <QDBusError>
#include <QDBusMessage>

namespace {

// Far more than any desktop's windows take.
constexpr qsizetype kMaxAnswer = 1 << 20;

} // namespace

const QString KWinScriptReply::kPath = QStringLiteral("/org/glimra/KWinScriptReply");

KWinScriptReply::KWinScriptReply(const QString &kwin, const QString &request)
    : m_kwin(kwin)
    , m_request(request)
{
}

void KWinScriptReply::answer(const QString &request, const QString &text)
{
    if (!calledFromDBus())
        return;
    if (message().service() != m_kwin || request != m_request || m_answered ||
        text.size() > kMaxAnswer) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the answer awaited"));
        return;
    }
    // Text and flag are set before the signal, so a slot connected to it finds both.
    m_text = text.toUtf8();
    m_answered = true;
    Q_EMIT answered();
}
