/*
 * Writes diagnostic lines to standard error when an environment variable, looked up once per run,
 * asks for them.
 */
#include "core/trace.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool enabled()
{
    static const bool set = std::getenv("GLIMRA_TRACE") != nullptr;
    return set;
}

} // namespace

void traceStage(const char *stage)
{
    if (!enabled())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds become milliseconds: 2 s and 500000 ns print as 2000.500.
    std::fprintf(stderr, "glimra-trace %.3f %s\n",
                 double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, stage);
}

void tracePopup(const QString &text)
{
    if (enabled())
        std::fprintf(stderr, "popup: %s\n", text.toLocal8Bit().constData());
}
