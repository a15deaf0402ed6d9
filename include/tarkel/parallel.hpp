// SPDX-License-Identifier: MIT
#pragma once
// How much of the machine an operation over many inputs may use.

#include <tarkel/export.hpp>

namespace tarkel {

// The number of threads that a call over many inputs may run its pieces on: 1, the default, runs
// everything on the calling thread; 0 asks for one thread per hardware thread. The answer does not
// depend on it. Threads that cannot be started leave their pieces to the others, the caller's own
// thread among them, so the call still completes.
struct Parallelism {
  unsigned threads = 1;  // how many threads at most, the caller's included; 0 for all of the machine's
};

}  // namespace tarkel
