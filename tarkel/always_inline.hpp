// SPDX-License-Identifier: MIT
#pragma once
// Forces inlining of the innermost arithmetic, so that it is straight-line code at every call site.

#define TARKEL_ALWAYS_INLINE inline __attribute__((always_inline))
