#pragma once

// Timing marks for scripts/bench. Off unless the environment variable GLIMRA_TRACE is set: then
// each call prints "glimra-trace MILLISECONDS STAGE" to standard error, in the monotonic clock's
// milliseconds, so the time from hotkey to overlay can be split into its steps.
void traceStage(const char *stage);
