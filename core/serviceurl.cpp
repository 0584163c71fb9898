/*
 * Picks the image service's address at run time, reading the environment on each call.
 */
#include "core/serviceurl.h"

#include <QtGlobal>

QString serviceBaseUrl()
{
    QString url = qEnvironmentVariable("GLIMRA_SERVICE_URL", QStringLiteral(GLIMRA_SERVICE_URL));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
