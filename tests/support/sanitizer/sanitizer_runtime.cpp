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

extern "C" int dlclose(void*)
{
    return 0;
}
