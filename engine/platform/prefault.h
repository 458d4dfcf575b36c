// prefaultForWriting: has the system back a range of freshly allocated memory with
// pages before the program writes it, so that the writer does not stop at every
// page for a fault. The contents do not change, so another thread may write the
// range meanwhile. Only whole pages inside the range are done; where the system
// cannot do it (an older kernel, another system), nothing happens.
//
//     helper thread:  prefaultForWriting(block, bytes);
//     loading thread: fills block as it reads the file
#pragma once

#include <cstddef>

void prefaultForWriting(void* address, size_t bytes);
