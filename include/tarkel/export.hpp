// SPDX-License-Identifier: MIT
#pragma once
// Marks the library's public interface. A shared build hides every other symbol, so these are the
// only names it exports.

// Gives a declaration default visibility, which a shared build exports.
#define TARKEL_EXPORT __attribute__((visibility("default")))
