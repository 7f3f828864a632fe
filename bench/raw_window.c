/* The floor below any toolkit: a raw Xlib window of the game's size, painted amber once exposed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>

int main(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "raw_window: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    /* The game's window: a 200 x 200 client and a one-row menu bar inside a 2-pixel border. */
    const Window window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 204, 225, 0, 0, 0xFFCC66ul);
    XStoreName(d, window, "raw");
    XSelectInput(d, window, ExposureMask);
    XMapWindow(d, window);
    const GC gc = XCreateGC(d, window, 0, NULL);
    XSetForeground(d, gc, 0xFFCC66ul);
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XFillRectangle(d, window, gc, 0, 0, 204, 225);
            XFlush(d);
        }
    }
}
