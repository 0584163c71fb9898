#pragma once

// Returns only in the first copy of the program within the user's session; a second copy tells the
// user and ends the process with exit code 0.
void checkSingleInstance();

// The same guard for `glimra --capture`: a later copy hands the capture to the first one instead
// of showing the message, and ends with 0 once it was taken.
void checkSingleInstanceForCapture();
