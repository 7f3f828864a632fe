/* Presses Right and Left in turn by XTest, one every Period ms, and prints for each key the
   milliseconds until the region's pixels changed; then the CPU the program PID used per key.
   The region is the board: an arrow there moves the keyboard's ring from one cell to the next.
   Usage: move_probe KEYS X Y WIDTH HEIGHT PID */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Taken from the library at run time: its headers are not needed for one call. */
typedef int (*FakeKey)(Display*, unsigned int, Bool, unsigned long);

/* Milliseconds from one key to the next. */
static const double Period = 250;

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* User and system CPU of a process, in milliseconds. */
static double CpuMs(int pid)
{
    char path[64], line[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f || !fgets(line, sizeof line, f)) {
        if (f)
            fclose(f);
        return -1;
    }
    fclose(f);
    /* The fields after the command's closing parenthesis; utime and stime are the 12th and 13th. */
    const char* p = strrchr(line, ')');
    unsigned long utime = 0, stime = 0;
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (utime + stime) * 1e3 / sysconf(_SC_CLK_TCK);
}

static XImage* Grab(Display* d, int x, int y, int w, int h)
{
    return XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
}

static int Same(const XImage* a, const XImage* b)
{
    return a->bytes_per_line == b->bytes_per_line &&
           memcmp(a->data, b->data, (size_t)a->bytes_per_line * a->height) == 0;
}

int main(int argc, char** argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: move_probe KEYS X Y WIDTH HEIGHT PID\n");
        return 2;
    }
    const int keys = atoi(argv[1]), x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
    const int pid = atoi(argv[6]);
    Display* d = XOpenDisplay(NULL);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    FakeKey fake = xtst ? (FakeKey)dlsym(xtst, "XTestFakeKeyEvent") : NULL;
    if (!d || !fake) {
        fprintf(stderr, "move_probe: %s\n", d ? "no XTestFakeKeyEvent in libXtst.so.6" : "no X display");
        return 1;
    }
    const unsigned int codes[2] = {XKeysymToKeycode(d, XK_Right), XKeysymToKeycode(d, XK_Left)};
    const double cpu0 = CpuMs(pid);
    int missed = 0;
    for (int i = 0; i < keys; ++i) {
        XImage* before = Grab(d, x, y, w, h);
        if (!before)
            return 1;
        const double sent = Now();
        fake(d, codes[i % 2], True, CurrentTime);
        fake(d, codes[i % 2], False, CurrentTime);
        XFlush(d);
        double changed = -1;
        while (Now() - sent < 2000) {
            XImage* now = Grab(d, x, y, w, h);
            const int same = now && Same(before, now);
            if (now)
                XDestroyImage(now);
            if (!same) {
                changed = Now();
                break;
            }
        }
        XDestroyImage(before);
        if (changed < 0)
            ++missed;
        else
            printf("%.3f\n", changed - sent);
        fflush(stdout);
        /* A player's steady pace, which leaves a screen reader time to speak: the keys do not wait
           for the screen, so that a screen that changes sooner does not bring the next key sooner. */
        const double next = sent + Period;
        if (Now() < next)
            usleep((useconds_t)((next - Now()) * 1e3));
    }
    const double cpu1 = CpuMs(pid);
    printf("cpu per key %.3f\n", cpu0 >= 0 && cpu1 >= 0 ? (cpu1 - cpu0) / keys : -1.0);
    if (missed)
        printf("missed %d\n", missed);
    XCloseDisplay(d);
    return 0;
}
