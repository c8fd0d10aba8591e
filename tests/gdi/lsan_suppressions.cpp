// Sanitizer builds: fontconfig keeps its caches until exit and Qt never asks
// it to free them, so LeakSanitizer reports them at exit. Only allocations
// made inside fontconfig are passed over; a leak of ours still fails.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
