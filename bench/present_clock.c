/* present_clock.so, preloaded into the demo by startup_bench: each SDL_GL_SwapWindow
 * (a frame presented) writes the count of frames presented so far and the monotonic
 * clock in nanoseconds, "COUNT NS", over the start of the file named by
 * KELVANE_PRESENT_CLOCK. After the run the file holds the last presentation: with
 * --quit-at 0 that is the show's first frame, so the benchmark takes the time from
 * the process's start to it without the tear-down that follows. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window)
{
    static void (*real)(SDL_Window*) = NULL;
    static int fd = -2;
    static long presented = 0;
    if (!real)
        real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real)
        real(window);
    if (fd == -2) {
        const char* path = getenv("KELVANE_PRESENT_CLOCK");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    if (fd < 0)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int n = snprintf(line, sizeof line, "%ld %lld\n", ++presented,
                           (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    /* Padded, so that a shorter line never leaves the end of a longer one behind. */
    char padded[64];
    snprintf(padded, sizeof padded, "%-40.*s\n", n - 1, line);
    if (pwrite(fd, padded, 41, 0) != 41)
        return;
}
