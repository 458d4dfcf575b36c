// Compiled into every program of the sanitizer build (tests, the demo, the tools; see
// the end of CMakeLists.txt): leak checking runs at exit with the suppressions of
// third-party libraries in scripts/lsan.supp.
//
// Libraries also stay mapped until the process ends: Mesa unloads its driver when the
// last GL context goes, and the leak report could then not name the library that
// kept the memory, so it could be neither suppressed nor told apart from ours.

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" KELVANE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// The sanitizer runtime follows the dynamic TLS blocks of dlopen'ed libraries (Mesa's
// driver has some) by guessing glibc's block layout from the block's address; with
// this glibc the guess is sometimes wrong, depending only on where the blocks land,
// and the leak checker's tracer then crashes at exit after the test has passed. The
// blocks are left unscanned instead: what they point to is Mesa's, not ours.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

extern "C" int dlclose(void*)
{
    return 0;
}
