#include "platform/idlememory.h"

#include <QtGlobal>

#include <malloc.h>

namespace IdleMemory {

int keepMs()
{
    static const int ms = [] {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("GLIMRA_KEEP_SECONDS", &ok);
        return ok && seconds > 0 && seconds <= 24 * 3600 ? seconds * 1000 : 60 * 1000;
    }();
    return ms;
}

void giveBack() { malloc_trim(0); }

} // namespace IdleMemory
