#pragma once

#include <cstddef>

// Sets the pad byte of 32-bit pixels (the fourth byte of each) to 0xff. Screen copies leave it as
// the server likes (often 0), while Format_RGB32 promises 0xff there; conversions, colour tables
// and encoders may read it. Large images are done by two threads: the pass is bound by one core's
// memory traffic.
void makeOpaque(unsigned char *data, std::size_t pixels);

// True when the fourth byte of each of the pixels is 0xff.
bool allOpaque(const unsigned char *data, std::size_t pixels);
