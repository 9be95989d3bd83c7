#pragma once

// Marks a function whose loop runs once per pixel. The fuzzers' coverage instrumentation traces
// every comparison in it, which makes a 100-megapixel input take minutes there; coverage leaves
// such a function alone (AddressSanitizer and UndefinedBehaviorSanitizer still check every access).
#if defined(__clang__)
#define KESTREL_PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define KESTREL_PIXEL_LOOP
#endif
