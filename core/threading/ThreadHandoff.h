#pragma once

// Qt's event queues and thread pool synchronise inside Qt, which a ThreadSanitizer build cannot see
// (the Qt libraries are not instrumented). Code that hands an object to another thread through them
// announces the hand-off here, so the sanitizer knows that everything written before handOff(token)
// is visible after takeOver(token). Outside a ThreadSanitizer build both do nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void handOff(const void* token) { __tsan_release(const_cast<void*>(token)); }
inline void takeOver(const void* token) { __tsan_acquire(const_cast<void*>(token)); }
#else
inline void handOff(const void*) {}
inline void takeOver(const void*) {}
#endif
