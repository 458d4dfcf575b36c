/* peak_runner COMMAND [ARG...]: runs the command with its output thrown away and
 * prints "STATUS USER_US SYSTEM_US PEAK_KB" of it on one line.
 *
 * The benchmarks start the programs they time through this small process: a child
 * begins its peak memory figure at the size of the process it was started from, and
 * a benchmark linked with the engine is larger than a small program's whole run.
 * STATUS is the exit status, or 128 + the signal, or 127 when the command did not
 * start. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: peak_runner COMMAND [ARG...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%d %ld %ld %ld\n", code, (long)usage.ru_utime.tv_sec * 1000000L + (long)usage.ru_utime.tv_usec,
           (long)usage.ru_stime.tv_sec * 1000000L + (long)usage.ru_stime.tv_usec, usage.ru_maxrss);
    return 0;
}
