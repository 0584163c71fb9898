#pragma once

// Returns only in the first copy of the program within the user's session; a second copy tells the
// user and ends the process with exit code 0.
void checkSingleInstance();
