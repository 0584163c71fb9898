#pragma once

// Timing marks for scripts/bench. Off unless the environment variable GLIMRA_TRACE is set: then
// each call prints "glimra-trace MILLISECONDS STAGE" to standard error, in the monotonic clock's
// milliseconds, so the time from hotkey to overlay can be split into its steps.
void traceStage(const char *stage);

class QString;
// Under the same variable, each text the popup shows goes to standard error as "popup: TEXT", so
// a journey can read what the user was told.
void tracePopup(const QString &text);
