#pragma once
#include <cstdio>
#include <cstdlib>
#include <ctime>
inline void tracePoint(const char* what)
{
    static const char* t0s = std::getenv("KV_T0");
    if (!t0s) return;
    static double t0 = std::atof(t0s);
    timespec t; clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "%8.3f %s\n", t.tv_sec * 1e3 + t.tv_nsec / 1e6 - t0, what);
}
