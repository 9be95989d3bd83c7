#pragma once

// Include in exactly one source file of a test program whose threads hand work over through Qt.
// Qt is not built with ThreadSanitizer: check only accesses made by instrumented code (Kestrel's, and
// Qt's inline templates), and skip the QFuture result-store race that tests/tsan.supp explains. These
// apply however the program is started; options given in TSAN_OPTIONS come on top.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
extern "C" const char* __tsan_default_suppressions() { return "race:QtPrivate::ResultStoreBase::clear\n"; }
#endif
