/*
 * Asks the current platform family for its parts; null passes through.
 */
#include "platform/windowparts.h"

#include "platform/platformfamily.h"

std::unique_ptr<WindowParts> WindowParts::create()
{
    return PlatformFamily::current().windowParts();
}
