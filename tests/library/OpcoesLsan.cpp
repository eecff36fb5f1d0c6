// Leak-check options of this test program. The check at exit crashes inside
// the sanitizer runtime ("Tracer caught signal 11") while it walks the
// thread-local storage of the threads the embedded database engine ran, so
// thread-local storage is not scanned here. This can only report more
// leaks, never fewer; the engine's own allocations are suppressed by
// tests/lsan.supp.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
