#include "core/trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void traceStage(const char *stage)
{
    static const bool enabled = std::getenv("GLIMRA_TRACE") != nullptr;
    if (!enabled)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "glimra-trace %.3f %s\n",
                 double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, stage);
}
