// SPDX-License-Identifier: MIT
#pragma once
// Marks the library's public interface. A shared build hides every other symbol, so these are the
// only names it exports. Every public header includes this one, so the check of the language standard
// below stops an older one at the first line rather than with pages of errors about concepts and spans.

// MSVC reports 199711L in __cplusplus unless asked otherwise (/Zc:__cplusplus) and the real standard in
// _MSVC_LANG.
#if defined(_MSVC_LANG) && _MSVC_LANG > __cplusplus
#if _MSVC_LANG < 202002L
#error "tarkel needs C++20 (-std=c++20 or later)"
#endif
#elif __cplusplus < 202002L
#error "tarkel needs C++20 (-std=c++20 or later)"
#endif

// Gives a declaration default visibility, which a shared build exports.
#define TARKEL_EXPORT __attribute__((visibility("default")))
