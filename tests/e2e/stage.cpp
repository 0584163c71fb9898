/*
 * Keeps what a journey runs against: the backdrop goes up once with the stage, while reset()
 * renews the home, the server's state and the clipboards between tests.
 */
#include "e2e/stage.h"

#include "e2e/journeyhelpers.h"

#include <QWidget>

namespace Journey {

// m_picture is declared before m_backdrop, so it is already constructed when showBackdrop() fills
// it.
Stage::Stage()
    : m_home(std::make_unique<TestSupport::ScopedHome>())
    , m_backdrop(showBackdrop(&m_picture))
{
}

Stage::~Stage() = default;

bool Stage::isReady() const { return m_server.isRunning() && m_backdrop->isVisible(); }

void Stage::reset(const QString &clipboards)
{
    // The old home puts the environment back before the new one takes it.
    m_home.reset();
    m_home = std::make_unique<TestSupport::ScopedHome>();
    m_server.setReply({});
    m_server.clearRequests();
    setClipboards(clipboards);
}

QList<QPair<QString, QString>>
Stage::serviceEnvironment(const QList<QPair<QString, QString>> &extra) const
{
    return QList<QPair<QString, QString>>{
               {QStringLiteral("GLIMRA_SERVICE_URL"), m_server.baseUrl()}} +
           extra;
}

} // namespace Journey
