/* Starts a program under the current X display and prints when its window was mapped, when its
   amber picture was on the screen, the CPU it had used by then, its resident memory then, and the
   CPU it used while idle.
   Usage: screen_probe IDLE-SECONDS PROGRAM [ARGS...] */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* RGB(255,204,102) as a 24-bit TrueColor pixel. */
#define AMBER 0xFFCC66ul
/* Most of a 200 x 200 client: fifteen 49 x 49 tiles less their outlines and numbers. */
#define BOARD_PIXELS 25000

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int IgnoreXError(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

static void Die(const char* what, pid_t child)
{
    fprintf(stderr, "screen_probe: %s\n", what);
    if (child > 0)
        kill(child, SIGKILL);
    exit(1);
}

static long RssKb(pid_t pid)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

/* utime + stime in clock ticks. */
static long long CpuTicks(pid_t pid)
{
    char path[64], buf[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    /* The command name may hold spaces; the fields after it are fixed. */
    char* p = strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0, stime = 0;
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return (long long)(utime + stime);
}

/* CPU time of all threads so far, in milliseconds, at nanosecond precision. */
static double ThreadsCpuMs(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent* entry;
    while ((entry = readdir(tasks))) {
        if (entry->d_name[0] == '.')
            continue;
        char stat[128];
        snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", (int)pid, entry->d_name);
        FILE* f = fopen(stat, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (f)
            fclose(f);
    }
    closedir(tasks);
    return total;
}

static long AmberPixels(Display* d, Window w, int width, int height)
{
    XImage* image = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    long count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((XGetPixel(image, x, y) & 0xFFFFFFul) == AMBER)
                ++count;
    XDestroyImage(image);
    return count;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s IDLE-SECONDS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int idleSeconds = atoi(argv[1]);
    Display* d = XOpenDisplay(NULL);
    if (!d)
        Die("cannot open the display", 0);
    XSetErrorHandler(IgnoreXError);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const double start = Now();
    const pid_t child = fork();
    if (child < 0)
        Die("fork failed", 0);
    if (child == 0) {
        close(ConnectionNumber(d));
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    /* The first normal top-level window of a real size; menus are override-redirect. */
    Window window = 0;
    XWindowAttributes attributes;
    while (!window) {
        if (Now() - start > 30000)
            Die("no window within 30 s", child);
        if (waitpid(child, NULL, WNOHANG) == child)
            Die("the program ended before showing a window", 0);
        struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
        if (!XPending(d) && poll(&pfd, 1, 100) <= 0)
            continue;
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != MapNotify || event.xmap.event != root)
            continue;
        if (XGetWindowAttributes(d, event.xmap.window, &attributes) && !attributes.override_redirect &&
            attributes.width >= 100 && attributes.height >= 100)
            window = event.xmap.window;
    }
    const double mapped = Now();

    while (AmberPixels(d, window, attributes.width, attributes.height) < BOARD_PIXELS) {
        if (Now() - start > 30000)
            Die("no picture within 30 s", child);
        usleep(500);
    }
    const double shown = Now();
    const long rss = RssKb(child);
    const double startCpu = ThreadsCpuMs(child);

    /* Let the start-up's last events settle, then watch the idle program. */
    usleep(500 * 1000);
    const long long before = CpuTicks(child);
    sleep((unsigned)idleSeconds);
    const long long after = CpuTicks(child);
    const double cpuMs = (after - before) * 1000.0 / (double)sysconf(_SC_CLK_TCK);

    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    printf("map_ms=%.1f board_ms=%.1f start_cpu_ms=%.1f rss_kb=%ld idle_cpu_ms=%.0f\n", mapped - start, shown - start,
           startCpu, rss, cpuMs);
    return 0;
}
