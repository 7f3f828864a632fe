#!/usr/bin/python3
# Plays the built game in a private Xvfb, bare or under a window manager: input by xdotool, checks read from screenshots.
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Nothing of the imports is written into the source tree.
sys.dont_write_bytecode = True
# The names other suites take from here live in screen.py, beside this file.
import screen  # noqa: E402  (tests/e2e/screen.py)
from screen import (  # noqa: E402,F401
    AMBER, BLACK, BLUE, CELL, WHITE, FROZEN_SEED, SIDE, Failure, Shot, check, die_with_parent,
    ON_DISPLAY, arrows, clean_env, freeze_clock, launch_game, note, open_game, private_display, run_session, runs,
    wait_exit, wait_for)

SCREEN = (640, 480)
# Larger than the window and the boxes together, as a desktop is.
LARGE_SCREEN = (1280, 1024)
HERE = os.path.dirname(os.path.abspath(__file__))
TITLE_PATTERN = '^Игра "Мирдоны"$'

# The window managers the scenarios run under, as Debian packages them: each one's command and the
# folder where it reads the files of tests/e2e/<name>/, if there are any ({files} in the command
# stands for that folder). fluxbox and icewm keep a toolbar or a taskbar, which the work area leaves
# out; i3 floats a fixed-size window, as this one is, and its configuration gives it no bar. Both
# rows of GNOME Shell read tests/e2e/gnome/.
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--config-file", "{files}/rc.xml", "--sm-disable"], "{config_home}/openbox"),
    "fluxbox": (["fluxbox"], "{home}/.fluxbox"),
    "icewm": (["icewm"], None),
    "i3": (["i3", "-c", "{files}/config"], "{config_home}/i3"),
    # The desktops' own compositors as X11 window managers, each on buses of its own (DESKTOPS).
    "gnome": (["gnome-shell", "--x11", "--replace"], "{config_home}/gtk-4.0"),
    # KWin composites on an overlay window, which a screenshot of Xvfb's root leaves black: not here.
    "kwin": (["env", "KWIN_COMPOSE=N", "kwin_x11", "--replace"], None),
    # GNOME on Wayland: GNOME Shell nested in the X server, whose window is its one output; the game
    # starts as in a Wayland session, with the Wayland socket and XWayland's display, and chooses.
    "gnome-wayland": (["gnome-shell", "--nested", "--wayland"], "{config_home}/gtk-4.0"),
}
# The managers that are a desktop's shell: they start on a system bus and a session bus of their
# own, as a session has them, and the scenarios also check what that desktop's users do to a window.
DESKTOPS = {"gnome", "kwin", "gnome-wayland"}
# Under a desktop's compositor a press right after the pointer came to a window, or one that lasts no
# time, is now and then lost (under mutter, on X11 and on its way to XWayland); a hand's press comes
# a while after its move and lasts a while, and so do these (seconds).
HAND_PAUSE = 0.2


class Session:
    """The private X server tests/testenv gives the run, perhaps a window manager in it, and at most one game."""

    def __init__(self, app, deal_helper, screen=SCREEN, wm=None, start_wm=True):
        self.app_path = app
        self.deal_helper = deal_helper
        self.width, self.height = screen
        self.wm = wm
        self.tmp = tempfile.TemporaryDirectory(prefix="mirdony-e2e-")
        self.wm_proc = None
        self.buses = []
        # Under a desktop's compositor a move the screen does not show is looked for in the window
        # itself, and a press lost on its way is sent again (Game.move).
        self.loses_presses = wm in DESKTOPS
        self.app = None
        self.x = None
        # Where input goes and screenshots come from, when the game is on another X server
        # (XWayland's) than the one tests/testenv gives; the same one otherwise.
        self.input_x = None
        self.client = None
        self.log = open(os.path.join(self.tmp.name, "log"), "w+")
        self.start_display()
        if wm and start_wm:
            self.start_window_manager()

    # ---- processes ----------------------------------------------------------

    def start_display(self):
        self.display = os.environ["DISPLAY"]
        self.env = dict(os.environ, DISPLAY=self.display)
        from Xlib import display
        self.x = self.input_x = display.Display(self.display)

    def wm_env(self):
        # The tests' clean environment, with nothing of the user's: folders of its own, only its own config.
        env = clean_env({"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        folders = {name: os.path.join(self.tmp.name, "wm", name.lower())
                   for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR")}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700, exist_ok=True)
        env.update(folders, DISPLAY=self.display, XDG_CONFIG_DIRS=folders["XDG_CONFIG_HOME"])
        return env

    def start_window_manager(self):
        check(self.wm in WINDOW_MANAGERS, f"unknown window manager {self.wm}")
        env = self.wm_env()
        command, folder = WINDOW_MANAGERS[self.wm]
        files = folder and folder.format(home=env["HOME"], config_home=env["XDG_CONFIG_HOME"])
        if files:
            os.makedirs(files, exist_ok=True)
            ours = os.path.join(HERE, "gnome" if self.wm.startswith("gnome") else self.wm)
            for name in sorted(os.listdir(ours)):
                shutil.copy(os.path.join(ours, name), files)
        command = [part.replace("{files}", files or "") for part in command]
        if self.wm in DESKTOPS:
            screen.lend_user_name(self.tmp.name, env)
            env.update(self.start_buses(env))
            # A desktop's shell draws its title bars with the system's fonts, not the game's alone.
            env.pop("FONTCONFIG_FILE", None)
        nested = self.wm == "gnome-wayland"
        if nested:
            env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = f"{self.width}x{self.height}"
        self.wm_proc = subprocess.Popen(command, env=env, cwd=env["HOME"], stdout=self.log, stderr=self.log,
                                        preexec_fn=die_with_parent)
        if nested:
            self.connect_client(env)
        # The manager names itself on the root early in its start; it is ready once it frames a window.
        from Xlib import X
        probe = self.x.screen().root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
        probe.map()
        self.x.sync()
        wait_for(f"{self.wm} to frame a window", lambda: self.wm_framed(probe))
        probe.destroy()
        self.x.sync()
        # A panel's share of the screen is told once the panel is up. GNOME Shell tells the whole
        # screen first and its top bar's share a moment later; KWin, with no Plasma panel, tells none.
        if self.wm in ("gnome", "gnome-wayland"):
            whole = [0, 0, self.width, self.height]
            wait_for("GNOME Shell's top bar to be left out of the work area",
                     lambda: (self.root_values("_NET_WORKAREA") or whole)[:4] != whole)
            # It opens on its overview, which it is asked over the bus to close (Escape comes too early now and then).
            wait_for("GNOME Shell to close its overview", lambda: self.close_overview(env))
            self.wait_still("the overview to close")
        elif self.wm != "kwin" and self.manager_lists("_NET_WORKAREA"):
            wait_for(f"{self.wm} to tell its work area", lambda: self.root_values("_NET_WORKAREA"))

    @staticmethod
    def close_overview(env):
        """True once GNOME Shell says its overview is closed; asks it to close it until then."""
        def shell(*args):
            done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell",
                                   "/org/gnome/Shell", *args], env=env, capture_output=True, text=True)
            return done.stdout if done.returncode == 0 else None
        state = shell("org.freedesktop.DBus.Properties.Get", "string:org.gnome.Shell", "string:OverviewActive")
        if state and "boolean false" in state:
            return True
        if state:
            shell("org.freedesktop.DBus.Properties.Set", "string:org.gnome.Shell", "string:OverviewActive",
                  "variant:boolean:false")
        return False

    def wait_still(self, what):
        """Waits until two screenshots a third of a second apart are the same."""
        last = [None]

        def still():
            time.sleep(0.3)
            now = self.picture().data
            same, last[0] = now == last[0], now
            return same
        wait_for(what, still)

    def connect_client(self, env):
        """Once the nested compositor is up: its Wayland socket, XWayland's display (the one mutter
        names in its log) and that display's key; the X connection goes to XWayland from then on."""
        runtime = env["XDG_RUNTIME_DIR"]

        def up():
            check(self.wm_proc.poll() is None, f"{self.wm} exited with status {self.wm_proc.returncode}")
            wayland = [n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            keys = [n for n in os.listdir(runtime) if n.startswith(".mutter-Xwaylandauth.")]
            with open(self.log.name, errors="replace") as log:
                named = re.search(r"Using public X11 display (:\d+)", log.read())
            return (wayland[0], keys[0], named.group(1)) if wayland and keys and named else None
        wayland, key, name = wait_for(f"{self.wm}'s Wayland socket and XWayland's display", up)
        self.client = {"WAYLAND_DISPLAY": os.path.join(runtime, wayland), "DISPLAY": name,
                       "XAUTHORITY": os.path.join(runtime, key)}
        os.environ["XAUTHORITY"] = self.client["XAUTHORITY"]
        self.x = wait_for("XWayland to take a connection", lambda: self.try_display(self.client["DISPLAY"]))

    @staticmethod
    def try_display(name):
        from Xlib import display, error, ext
        # python-xlib 0.33 fails to open XWayland's display as it adds RANDR's events, whose number
        # another extension's has there; nothing here asks RANDR.
        ext.__extensions__ = [e for e in ext.__extensions__ if e[0] != "RANDR"]
        try:
            return display.Display(name)
        except error.DisplayError:
            return None

    def start_buses(self, env):
        """A system bus and a session bus of the run's own, for a desktop's shell; their addresses."""
        addresses = {}
        for kind in ("DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            path = os.path.join(self.tmp.name, kind.lower())
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                                    f"--address=unix:path={path}"], env=env, stdout=subprocess.PIPE,
                                   stderr=self.log, text=True, preexec_fn=die_with_parent)
            self.buses.append(bus)
            addresses[kind] = bus.stdout.readline().strip()
            check(addresses[kind], f"dbus-daemon gave no address for {kind}")
        return addresses

    def wm_framed(self, window):
        if self.wm_proc.poll() is not None:
            raise Failure(f"{self.wm} exited with status {self.wm_proc.returncode}")
        return window.query_tree().parent != self.x.screen().root

    def root_values(self, name):
        from Xlib import X
        found = self.x.screen().root.get_full_property(self.x.intern_atom(name), X.AnyPropertyType)
        return list(found.value) if found else None

    def manager_lists(self, name):
        """Whether the running window manager says it supports that EWMH atom."""
        return self.x.intern_atom(name) in (self.root_values("_NET_SUPPORTED") or [])

    def work_area(self):
        """The screen less what panels keep for themselves: x, y, width, height."""
        area = self.root_values("_NET_WORKAREA") if self.wm_proc else None
        return tuple(area[:4]) if area else (0, 0, self.width, self.height)

    def app_env(self, seed=FROZEN_SEED):
        # The tests' clean environment: scale, font DPI, theme and style would change the pixels checked here.
        runtime = os.path.join(self.tmp.name, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        if self.client:
            # As in a Wayland session: no platform named, the game chooses.
            env = clean_env(self.env)
            env.update(self.client, XDG_RUNTIME_DIR=runtime, XDG_SESSION_TYPE="wayland")
            return freeze_clock(env, seed)
        env = clean_env(self.env, platform="xcb")
        env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=runtime)
        return freeze_clock(env, seed)

    def start_game(self, seed=FROZEN_SEED, **extra):
        """Starts the game to deal seed's deal, with extra variables (a scale) on top of its clean environment."""
        self.app = launch_game(self.app_path, dict(self.app_env(seed), **extra), self.log, seed=seed)

    def close(self):
        if self.x:
            self.x.close()
        if self.input_x is not self.x and self.input_x:
            self.input_x.close()
        for proc in (self.app, self.wm_proc, *self.buses):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        self.log.close()
        self.tmp.cleanup()

    def tail_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-4000:]


    def check_running(self, what):
        check(self.app.poll() is None, f"the program exited ({self.app.returncode}) after {what}")

    # ---- X ------------------------------------------------------------------

    def xdotool(self, *args):
        if args[0] == "key" and screen.type_keys(self.input_x, args[1:]):
            return ""
        # Input goes to the X server that shows the screen; what is asked of windows, to the game's.
        env = self.env
        if self.client and args[0] not in ("mousemove", "mousedown", "mouseup", "click", "key"):
            env = dict(self.env, **self.client)
        done = subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True)
        if done.returncode != 0 and args[0] != "search":
            raise Failure(f"xdotool {' '.join(map(str, args))}: {done.stderr.strip()}")
        return done.stdout

    def visible(self, *criteria):
        # mutter 44 and later draw X11 frames in a client of their own, whose windows carry the title.
        return [int(w) for w in self.xdotool("search", "--onlyvisible", *criteria).split()
                if self.window_class(int(w)) != "mutter-x11-frames"]

    def window_class(self, window):
        from Xlib import error
        try:
            found = self.x.create_resource_object("window", window).get_wm_class()
        except error.XError:
            return None
        return found[1] if found else None

    def geometry(self, window):
        """Where a window's own area stands on the screen, whatever frame a window manager put round it."""
        from Xlib import error
        try:
            target = self.x.create_resource_object("window", window)
            size = target.get_geometry()
            at = self.x.screen().root.translate_coords(target, 0, 0)
        except error.XError as fault:
            raise Failure(f"window {window} is gone: {fault}") from None
        return at.x, at.y, size.width, size.height

    def frame_window(self, window):
        """The window manager's outermost window round a client, or the client itself."""
        target = self.x.create_resource_object("window", window)
        root = self.x.screen().root
        while True:
            parent = target.query_tree().parent
            if parent == root:
                return target
            target = parent

    def frame_extents(self, window):
        """Left, right, top and bottom of the frame round a window: _NET_FRAME_EXTENTS where the
        manager sets it, else the window it put round the client (i3); none without a manager."""
        from Xlib import Xatom
        target = self.x.create_resource_object("window", window)
        extents = target.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        if not self.wm_proc:
            check(extents is None, "a frame with no window manager")
            return 0, 0, 0, 0
        if not self.manager_lists("_NET_FRAME_EXTENTS"):
            x, y, w, h = self.geometry(window)
            frame = self.frame_window(window)
            outer = frame.get_geometry()
            return x - outer.x, outer.x + outer.width - x - w, y - outer.y, outer.y + outer.height - y - h
        check(extents is not None and len(extents.value) == 4, f"{self.wm} set no _NET_FRAME_EXTENTS")
        return tuple(extents.value)

    def outer(self, window):
        """The window with its frame: x, y, width, height, and the frame's extents."""
        x, y, w, h = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return (x - left, y - top, w + left + right, h + top + bottom), (left, right, top, bottom)

    def wait_centred(self, window, what):
        """Waits until the window, with its frame, stands in the middle of the work area within 2
        pixels; returns its outer rectangle and frame. A window manager tells the frame once it has
        framed the window, and the game may move the window once then, never after."""
        ax, ay, aw, ah = self.work_area()
        seen = [None]

        def centred():
            outer, frame = self.outer(window)
            off = (outer[0] + outer[2] / 2 - (ax + aw / 2), outer[1] + outer[3] / 2 - (ay + ah / 2))
            seen[0] = outer, frame, off
            return abs(off[0]) <= 2 and abs(off[1]) <= 2
        try:
            wait_for(f"{what} to stand centred", centred)
        except Failure as error:
            outer, frame, off = seen[0]
            raise Failure(f"{error}: with its frame of {frame} at {outer[:2]}, {outer[2]} x {outer[3]}, it stands"
                          f" {off} off the centre of the {aw} x {ah} work area at ({ax}, {ay})") from None
        return seen[0][:2]

    def check_centred(self, window, what):
        """The window, with its frame and a title bar from the manager, stands in the middle of the work area."""
        _, frame = self.wait_centred(window, what)
        if self.wm_proc:
            check(frame[2] > 0, f"{what} has no title bar from the window manager")
        ax, ay, aw, ah = self.work_area()
        x, y, w, h = self.geometry(window)
        note(f"{what} {w} x {h} with a frame of {frame} is centred on the {aw} x {ah} work area")

    def answer(self, window, key, what):
        """Sends a key that closes a box, and waits until the box and the manager's frame round it
        are gone from the server. A manager under load keeps the frame some time after the box, and
        a press on it meanwhile is the frame's, never the game's."""
        from Xlib import error
        frame = self.frame_window(window)
        self.xdotool("key", key)

        def gone():
            try:
                frame.get_attributes()
                return False
            except error.BadWindow:
                return True
        wait_for(what, gone)
        # A desktop's compositor takes a press meant for the game while it still moves the focus
        # away from the box for its own: the next press comes once it has, as a player's would.
        if self.wm in DESKTOPS and self.wm_proc:
            def moved_on():
                focus = self.x.get_input_focus().focus
                held = focus if isinstance(focus, int) else focus.id
                return self.active_window() not in (None, 0, window) and held not in (0, 1, window)
            wait_for(f"{self.wm} to give another window than the closed box the focus", moved_on)

    def viewable(self, window):
        from Xlib import X
        return self.x.create_resource_object("window", window).get_attributes().map_state == X.IsViewable

    def active_window(self):
        from Xlib import Xatom
        active = self.x.screen().root.get_full_property(self.x.intern_atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return active.value[0] if active and active.value else None

    def move_clear_of(self, box, window, what):
        """Moves a box, frame and all, clear of the window's frame, as a player drags it aside: beside
        the window on the side that shows the most of the box, partly off the screen if no side has
        room, whatever the frames' sizes. First the box stands where the game puts it, centred, so
        that the game's one move of it for its frame is behind."""
        self.wait_centred(box, what)
        (wx, wy, ww, wh), _ = self.outer(window)
        (bx, by, bw, bh), (left, _, top, _) = self.outer(box)
        # Wide of the shadow mutter draws round a window, which reaches some 30 pixels.
        gap = 40 if (self.wm or "").startswith("gnome") else 8

        def within(start, size, room):
            return max(0, min(start, room - size))

        def shown(place):
            x, y = place
            return max(0, min(x + bw, self.width) - max(x, 0)) * max(0, min(y + bh, self.height) - max(y, 0))
        across, down = within(bx, bw, self.width), within(by, bh, self.height)
        x, y = max([(wx - gap - bw, down), (wx + ww + gap, down), (across, wy - gap - bh), (across, wy + wh + gap)],
                   key=shown)
        # The client's own place: the game asks for StaticGravity, which every manager here keeps.
        self.x.create_resource_object("window", box).configure(x=x + left, y=y + top)
        self.x.sync()
        seen = [None]

        def clear():
            (bx, by, bw, bh), _ = self.outer(box)
            seen[0] = bx, by, bw, bh
            return bx + bw <= wx or wx + ww <= bx or by + bh <= wy or wy + wh <= by
        try:
            wait_for(f"{what} clear of the game's window", clear)
        except Failure as error:
            raise Failure(f"{error}: asked to stand at ({x}, {y}) with its frame, it stands at {seen[0][:2]},"
                          f" {seen[0][2]} x {seen[0][3]}; the window with its frame at ({wx}, {wy}), {ww} x {wh}")\
                from None
        note(f"{what}, {bw} x {bh} with its frame, stands at {seen[0][:2]}, clear of the game's window")

    def shot(self):
        # Every wait reads the screen, so a program that died is caught here and not by a deadline.
        if self.app and self.app.poll() is not None:
            raise Failure(f"the program exited with status {self.app.returncode}")
        return self.picture()

    def picture(self, window="root"):
        # The root window, so that popup menus, which are windows of their own, show too; or one
        # window, whose picture under a compositor is its own pixmap, which the X server reads back.
        done = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True)
        check(done.returncode == 0, f"import of {window} failed: {done.stderr.decode().strip()}")
        return Shot(done.stdout)

    def click(self, x, y, button=1):
        if self.wm not in DESKTOPS or not self.wm_proc:
            self.xdotool("mousemove", x, y, "mousedown", button, "mouseup", button)
            return
        # Under a desktop's compositor the press comes a while after the move and lasts a while
        # (HAND_PAUSE); XWayland is not asked where the pointer is, as mutter 48 keeps the title bars'
        # pointer to itself. A nested compositor draws the pointer, which then leaves.
        self.xdotool("mousemove", x, y)
        time.sleep(HAND_PAUSE)
        self.press(button)
        if self.client:
            self.park_mouse()

    def click_on(self, window, x, y, button=1, one_write=False):
        """A click at (x, y) meant for window, sent once the pointer is over it there. A window
        manager under load takes the frame of a closed box away some time after the box, and a
        press on that frame meanwhile never reaches the game. In one write, the press and the
        release come with nothing between them."""
        top = self.frame_window(window).id
        self.xdotool("mousemove", x, y)

        def over():
            under = self.x.screen().root.query_pointer().child
            return under and under.id == top
        # Through a nested compositor XWayland may not have the pointer over a window that a modal
        # box blocks (mutter 48): the press comes a while after the move instead.
        if self.client:
            time.sleep(HAND_PAUSE)
        else:
            wait_for(f"the pointer at ({x}, {y}) to be over window {window}", over)
        if self.wm in DESKTOPS and self.wm_proc:
            self.press(button)
        elif not one_write:
            self.xdotool("mousedown", button, "mouseup", button)
        else:
            from Xlib import X
            from Xlib.ext import xtest
            xtest.fake_input(self.input_x, X.ButtonPress, button)
            xtest.fake_input(self.input_x, X.ButtonRelease, button)
            self.input_x.sync()
        if self.client:
            self.park_mouse()

    def press(self, button):
        """Under a desktop's compositor: a press held a while, as a hand's is; one that lasts no time
        is now and then lost (mutter under load, and on its way to XWayland)."""
        self.xdotool("mousedown", button)
        time.sleep(HAND_PAUSE / 2)
        self.xdotool("mouseup", button)

    def park_mouse(self):
        # Over the bare root, where nothing of the game hovers or highlights. A nested compositor
        # draws the pointer on its output; GNOME Shell's top-left corner opens its overview.
        if self.wm in DESKTOPS:
            self.xdotool("mousemove", self.width - 2, self.height - 2)
        else:
            self.xdotool("mousemove", 2, 2)

    def send_delete_window(self, window):
        from Xlib import X, protocol
        target = self.x.create_resource_object("window", window)
        message = protocol.event.ClientMessage(
            window=target, client_type=self.x.intern_atom("WM_PROTOCOLS"),
            data=(32, [self.x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        self.x.sync()


class Game(screen.Game):
    """The game's window on the X server, found by its title and placed by its X geometry."""

    def __init__(self, session, seeds=None):
        super().__init__(session, seeds)
        self.window = None
        self.menu = None

    def find_window(self):
        # Exactly one: the window of a game that has just ended may still be seen for a moment,
        # until the X server has seen its program go.
        seen = [[]]

        def one():
            seen[0] = self.s.visible("--name", TITLE_PATTERN)
            return len(seen[0]) == 1
        try:
            wait_for("the game window", one)
        except Failure:
            raise Failure(f"{len(seen[0])} visible windows titled like the game") from None
        self.window = seen[0][0]
        return self.window

    def area(self):
        return self.s.geometry(self.window)

    def own_look(self):
        lay = self.layout()
        return self.s.picture(self.window), dict(lay, x=0, y=0, ox=lay["ox"] - lay["x"], oy=lay["oy"] - lay["y"])

    def press_at(self, x, y, button):
        self.s.click_on(self.window, x, y, button)

    def open_menu(self, index, rows_expected):
        """Opens the index-th menu of the bar and returns the centres of its rows."""
        self.s.park_mouse()
        _, items = self.plain_bar(self.layout())
        before = set(self.s.visible("--class", "mirdony"))
        self.s.click(items[index]["x"], items[index]["y"])

        def popup():
            found = [w for w in self.s.visible("--class", "mirdony") if w not in before and w != self.window]
            if len(found) != 1:
                return None
            x, y, w, h = self.s.geometry(found[0])
            shot = self.s.shot()
            lines = runs([any(shot.dark(x + i, y + j) for i in range(4, w - 4)) for j in range(4, h - 4)])
            if len(lines) != rows_expected:
                return None
            return found[0], [(x + w // 2, y + 4 + (a + b) // 2) for a, b in lines]
        menu, rows = wait_for(f"a popup menu with {rows_expected} rows under menu {index}", popup)
        self.menu = menu
        return rows

    def choose(self, index, row, rows_expected):
        rows = self.open_menu(index, rows_expected)
        x, y = rows[row]
        self.s.xdotool("mousemove", x, y)
        self.s.click(x, y)
        wait_for("the popup menu to close", lambda: self.menu not in self.s.visible("--class", "mirdony"))
        self.s.park_mouse()


# ---- scenarios --------------------------------------------------------------------


def centred(game):
    """The window stands centred as it first shows."""
    game.s.check_centred(game.window, "the window")


def scenario_window(session):
    game, _, _ = open_game(session, Game, centred)

    # Presses that must change nothing; each is followed by opening and closing a menu,
    # which the program handles only after the press.
    hole_col, hole_row = game.hole()
    beside = [(c, r) for c, r in ((hole_col - 1, hole_row), (hole_col + 1, hole_row),
                                  (hole_col, hole_row - 1), (hole_col, hole_row + 1)) if 0 <= c < SIDE and 0 <= r < SIDE]
    diagonal = [(c, r) for c in (hole_col - 1, hole_col + 1) for r in (hole_row - 1, hole_row + 1)
                if 0 <= c < SIDE and 0 <= r < SIDE]
    far = [(c, hole_row) for c in range(SIDE) if abs(c - hole_col) >= 2] + \
          [(hole_col, r) for r in range(SIDE) if abs(r - hole_row) >= 2]
    presses = [
        ("a diagonal neighbour", diagonal[0], 1),
        ("a tile two or more cells away in line", far[0], 1),
        ("the hole itself", (hole_col, hole_row), 1),
        ("a neighbour with the right button", beside[0], 3),
        ("a neighbour with the middle button", beside[0], 2),
    ]
    for what, (col, row), button in presses:
        try:
            game.press_cell(col, row, button)
            game.open_menu(0, 2)
            session.xdotool("key", "Escape")
            wait_for("the popup menu to close", lambda: game.menu not in session.visible("--class", "mirdony"))
            session.park_mouse()
            game.wait_board("the board and counter unchanged", bar=game.bar_now())
        except Failure as error:
            raise Failure(f"a press on {what} at ({col}, {row}): {error}") from None
        note(f"a press on {what} moves nothing and leaves the counter")

    for col, row in game.solution[:3]:
        game.move(col, row)
    note("presses on tiles beside the hole move them and advance the counter")

    # The style menu lists Тармик, Классик, Стандарт.
    for name, row, fill in (("Классик", 1, BLACK), ("Стандарт", 2, BLUE), ("Тармик", 0, AMBER)):
        game.choose(1, row, 3)
        game.wait_style(fill, f"the tiles in {fill} of the style {name}")
        note(f"style {name} from the menu bar fills the tiles with {fill}")
    game.wait_board("the same board back in amber", bar=game.bar_now())

    # After the presses that moved nothing, the count must match a deal that had none.
    game.choose(0, 0, 2)
    game.new_deal()
    for col, row in game.solution[:3]:
        game.move(col, row)
    note("Игра > Новая игра deals again; the counter restarts and counts as before")

    game.choose(0, 1, 2)
    wait_exit(session.app, "Игра > Выход")


def scenario_quick(session):
    """Two quick presses a pixel apart on two tiles in turn are two moves, though Qt sees a double click."""
    game, _, _ = open_game(session, Game)
    hole = game.hole()
    first = game.solution[0]
    second = next((c, r) for c, r in ((first[0] - 1, first[1]), (first[0] + 1, first[1]),
                                      (first[0], first[1] - 1), (first[0], first[1] + 1))
                  if 0 <= c < SIDE and 0 <= r < SIDE and (c, r) != hole)
    dx, dy = second[0] - first[0], second[1] - first[1]

    # Each press lands on its own tile's edge that faces the other tile.
    def edge(d):
        return 24 if d == 0 else (49 if d > 0 else 0)
    game.move(*first, seen=False, spot=(edge(dx), edge(dy)))
    game.move(*second, seen=False, spot=(edge(-dx), edge(-dy)))
    try:
        game.wait_board("both tiles moved")
    except Failure as error:
        raise Failure(f"presses on {first} then {second}, a pixel apart: {error}") from None
    note("a quick second press right beside the first is a move of its own")


def confirm_window(session):
    windows = wait_for("the end-of-game question", lambda: session.visible("--name", "^Confirm$"))
    check(len(windows) == 1, f"{len(windows)} windows titled Confirm")
    info = subprocess.run(["xwininfo", "-id", str(windows[0])], env=session.env, capture_output=True, text=True).stdout
    check("Override Redirect State: no" in info, "the question is not a top-level window of its own")
    return windows[0]


def move_off_board(session, game, dialog):
    # Out of the way of the board, which must show the solved order behind it.
    session.move_clear_of(dialog, game.window, "the question")


def scenario_game(session):
    game, _, _ = open_game(session, Game)
    for answer in ("Return", "Escape"):
        game.play_out()
        dialog = confirm_window(session)
        move_off_board(session, game, dialog)
        game.see_move()
        note(f"the whole game played by {game.moves} clicks, each move and count seen on screen;"
             " the question is a window titled Confirm")
        session.xdotool("windowfocus", "--sync", dialog)
        if answer == "Escape":
            session.xdotool("key", answer)
            wait_exit(session.app, "Escape (No) on the question")
            return
        session.answer(dialog, answer, "the question to close")
        game.new_deal()
        session.check_running("Enter (Yes)")
        note("Enter (Yes) deals a new game and the program goes on")


def scenario_keys(session):
    """A whole game by the keyboard alone, as a player without a mouse plays it."""

    def keyboard_to(game):
        # Without a window manager nobody gives the window the keyboard; the test does.
        session.xdotool("windowfocus", "--sync", game.window)
        session.park_mouse()
    game, shot, lay = open_game(session, Game, keyboard_to)
    # The inside of each cell, within the cursor's ring, to know a tile under it.
    inner = {v: shot.region(*(p + 6 for p in game.cell_origin(lay, i % SIDE, i // SIDE)), CELL - 12, CELL - 12)
             for i, v in enumerate(game.board)}

    def ring_at(shot, lay, col, row):
        x, y = game.cell_origin(lay, col, row)
        return all(shot.rgb(x + 3, y + t) == BLACK and shot.rgb(x + 4, y + t) == WHITE and
                   shot.rgb(x + 5, y + t) == BLACK and shot.rgb(x + t, y + 3) == BLACK and
                   shot.rgb(x + t, y + 4) == WHITE and shot.rgb(x + t, y + 5) == BLACK for t in (8, 24, 40))

    def shows(shot, lay, cursor):
        """The expected board with the cursor's ring on its cell and nowhere else."""
        for i, value in enumerate(game.board):
            col, row = i % SIDE, i // SIDE
            if (col, row) != cursor:
                if game.cell_image(shot, lay, col, row) != game.templates[value]:
                    return False
            elif not ring_at(shot, lay, col, row) or \
                    shot.region(*(p + 6 for p in game.cell_origin(lay, col, row)), CELL - 12, CELL - 12) != inner[value]:
                return False
        return True

    def see(what, cursor, bar=None):
        """Waits for the board with the cursor and the counter as bar, or a count not seen before."""
        known = bar is not None or game.moves < len(game.bars)
        want = bar if bar is not None else game.bars[game.moves] if known else None

        def seen():
            shot, lay = session.shot(), game.layout()
            now = game.bar_image(shot, lay)
            fits = now == want if known else now not in game.bars
            return fits and shows(shot, lay, cursor) and now
        now = wait_for(what, seen)
        if not known:
            game.bars.append(now)

    cursor = game.hole()
    session.xdotool("key", "Up", "Down")
    see("the cursor drawn on the hole after Up and Down", cursor, bar=game.bars[0])
    note(f"arrows show the cursor, a ring inside the hole at {cursor}; the counter stays at 0")
    for i, (col, row) in enumerate(game.solution):
        keys = arrows(cursor, (col, row))
        # The cursor follows its tile into the hole.
        cursor = game.hole()
        game.slide(col, row)
        session.xdotool("key", *keys, "space" if i % 2 else "Return")
        if i + 1 < len(game.solution):
            see(f"move {game.moves} by {' '.join(keys)} and Space or Return, the cursor on the tile", cursor)
    game.check_solved()
    dialog = confirm_window(session)
    move_off_board(session, game, dialog)
    see("the solved board behind the question, with the cursor on the last tile and the final count", cursor)
    note(f"the whole game played by the keyboard alone: {game.moves} moves, each with its count, the cursor"
         " following each tile; the last one asks the question")

    session.xdotool("windowfocus", "--sync", dialog)
    session.answer(dialog, "Return", "the question to close")
    session.xdotool("windowfocus", "--sync", game.window)
    game.redeal()
    see("a new deal with the counter at 0 and the cursor on its hole", game.hole(), bar=game.bars[0])
    note("Return (Yes) deals again, with the cursor on the new hole")

    # A mouse press takes the cursor out of sight: the board is drawn as before the keyboard.
    hole_col, hole_row = game.hole()
    far = (hole_col + 2) % SIDE, hole_row
    game.press_cell(*far)
    session.park_mouse()
    game.wait_board("the board without the cursor after a press that moves nothing", bar=game.bars[0])
    note("a mouse press hides the cursor, and the board looks as it did before the keyboard was used")

    session.xdotool("key", "F10", "Down", "Return")
    wait_exit(session.app, "F10, Down and Return on Игра > Выход")


def scenario_close(session):
    game, _, _ = open_game(session, Game)
    game.move(*game.solution[0])
    session.send_delete_window(game.window)
    wait_exit(session.app, "the close box (WM_DELETE_WINDOW)")


def scenario_long(session):
    """A game past 120 moves, its presses where the cells were at the deal: the board never moves."""
    game, shot, dealt = open_game(session, Game)
    game.pointer_layout = dealt
    # At the default font the whole bar, with room for the count, is one row of captions.
    rows = runs([any(shot.dark(dealt["x"] + x, dealt["y"] + y) for x in range(dealt["w"]))
                 for y in range(dealt["bar"])])
    check(len(rows) == 1, f"the menu bar shows {len(rows)} rows of captions at the deal, not one")
    # To and fro between the hole and a tile beside it leaves the deal as it was, then the game is won.
    to_and_fro = [game.solution[0], game.hole()] * 5
    plan = to_and_fro + game.solution
    check(len(plan) > 120, f"test error: a game of {len(plan)} moves")
    for i, (col, row) in enumerate(plan):
        last = i + 1 == len(plan)
        game.move(col, row, seen=not last)
        if game.moves in (9, 99, 100, 101, 120):
            game.check_place(dealt, f"after {game.moves} moves")
            note(f"after {game.moves} moves the board is where it was dealt, and every press moved its tile")
    dialog = confirm_window(session)
    move_off_board(session, game, dialog)
    game.see_move()
    game.check_place(dealt, f"at the question after {game.moves} moves")
    note(f"at the question after {game.moves} moves the window and the board are as dealt")
    session.xdotool("windowfocus", "--sync", dialog)
    session.xdotool("key", "Escape")
    wait_exit(session.app, "Escape (No) on the question")


def scenario_boxes(session):
    """Both boxes centred on a large screen; a press on the board while the question is open changes nothing."""
    game, shot, lay = open_game(session, Game, centred)
    session.park_mouse()
    game.wait_board("the dealt board with no item highlighted", bar=game.bar_now())
    credits_item = game.bar_items(game.s.shot(), lay)[2]
    session.click(credits_item["x"], credits_item["y"])
    credits = wait_for("the credits box", lambda: [w for w in session.visible("--name", TITLE_PATTERN)
                                                   if w != game.window])
    check(len(credits) == 1, f"{len(credits)} credits boxes")
    session.check_centred(credits[0], "the credits box")
    session.xdotool("windowfocus", "--sync", credits[0])
    session.answer(credits[0], "Return", "the credits box to close")

    game.play_out(seen=False)
    dialog = confirm_window(session)
    session.check_centred(dialog, "the question")
    # The board's bottom row, hole and all, shows below the question on this screen.
    x, y, w, h = session.geometry(dialog)
    bottom = game.cell_origin(lay, 0, SIDE - 1)[1]
    check(y + h < bottom, "test error: the question covers the board's bottom row")

    def row_and_bar():
        shot = session.shot()
        return [game.cell_image(shot, lay, col, SIDE - 1) for col in range(SIDE)] + [game.bar_image(shot, lay)]
    # The box may map before the last move shows; that move's paint draws its count too.
    expected = [game.templates[v] for v in game.board[SIDE * (SIDE - 1):]]

    def solved_row():
        now = row_and_bar()
        return now if now[:SIDE] == expected else None
    solved = wait_for("the solved bottom row behind the question", solved_row)

    # The buttons stand in a row near the bottom, lighter than the box; No is the last.
    row = y + h - 20

    def buttons_in(shot):
        background = shot.rgb(x + 2, row)
        return [(x + (a + b) // 2, row) for a, b in runs([shot.rgb(x + i, row) != background for i in range(w)])
                if b - a > 30]
    seen = [[]]

    def drawn():
        # Both buttons, and nothing more to come: the same picture a moment later.
        first = session.shot()
        seen[0] = buttons_in(first)
        if len(seen[0]) != 2:
            return None
        time.sleep(0.05)
        return first if session.shot().region(x, y, w, h) == first.region(x, y, w, h) else None
    try:
        shot = wait_for("the question drawn in full", drawn)
    except Failure as error:
        raise Failure(f"{error}: it shows {len(seen[0])} buttons, not Yes and No") from None
    before = shot.region(x, y, w, h)
    buttons = seen[0]
    game.press_cell(SIDE - 2, SIDE - 1)
    # No lights up under the pointer; once that shows, the press before it has been handled.
    session.xdotool("mousemove", *buttons[1])
    wait_for("No to light up under the pointer", lambda: session.shot().region(x, y, w, h) != before)
    check(row_and_bar() == solved, "a press on the board behind the question changed the board or the count")
    check(dialog in session.visible("--name", "^Confirm$"), "a press on the board closed the question")
    note("a press on a tile beside the hole while the question is open changes nothing")
    session.click(*buttons[1])
    wait_exit(session.app, "No on the question")


def scenario_frame(session):
    """Under a window manager: centred with its frame, a size that cannot change, minimize and restore, Alt+F4."""
    game, _, dealt = open_game(session, Game, centred)
    for col, row in game.solution[:2]:
        game.move(col, row)

    session.xdotool("windowsize", game.window, 320, 320)
    # Nothing shows a refusal, so watch for a while.
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        game.check_place(dealt, "after a resize was asked for")
        time.sleep(0.05)
    game.wait_board("the board and count after the refused resize", bar=game.bar_now())
    note("a resize through the window manager is refused")

    session.xdotool("windowminimize", game.window)
    wait_for("the window to be minimized", lambda: not session.viewable(game.window))
    session.xdotool("windowactivate", game.window)
    wait_for("the window to come back", lambda: session.viewable(game.window))
    game.wait_board("the same board and count after minimize and restore", bar=game.bar_now())
    game.check_place(dealt, "after minimize and restore")
    note("minimized and restored, the window shows the same board and count in the same place")

    wait_for("the game window to have the focus", lambda: session.active_window() == game.window)
    session.xdotool("key", "alt+F4")
    wait_exit(session.app, "Alt+F4")


# ---- under each window manager -------------------------------------------------------

# How many times as long a window or a box may take to show under a window manager as on the same
# X server with none: a sanity bound that a busy machine does not reach, while a wait for an answer
# that never comes (two seconds and more) does. How much slower each manager really is, bench/bench.sh
# measures.
SLOWER_AT_MOST = 10
# The waits look every 20 ms or so, with a process started each time: a time below this is the
# waits' own, and is taken as this.
FINEST = 0.1


def send_to_manager(session, window, message, *values):
    """A client message about window, sent to the root as EWMH asks of pagers and other clients."""
    from Xlib import X, protocol
    target = session.x.create_resource_object("window", window)
    data = [v if isinstance(v, int) else session.x.intern_atom(v) for v in values]
    event = protocol.event.ClientMessage(window=target, client_type=session.x.intern_atom(message),
                                         data=(32, (data + [0] * 5)[:5]))
    session.x.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    session.x.sync()


def shown_after(session, what, action, found):
    """Runs action and waits for found() to name the window it brings; returns it and the seconds
    from the action to that window being mapped and viewable."""
    start = time.monotonic()
    action()
    window = wait_for(what, found)
    return window, time.monotonic() - start


def window_property(session, window, name, kind=None):
    from Xlib import X
    target = session.x.create_resource_object("window", window)
    atom = session.x.intern_atom(name)
    found = target.get_full_property(atom, atom if kind == "self" else (kind or X.AnyPropertyType))
    return list(found.value) if found else None


def check_fixed_hints(session, window, size):
    """Every hint a manager reads says the window keeps its size: equal minimum and maximum in
    WM_NORMAL_HINTS, Motif functions and decorations without resize or maximize, and no resize
    or maximize action where the manager lists the window's allowed actions."""
    from Xlib import Xatom
    hints = session.x.create_resource_object("window", window).get_wm_normal_hints()
    check((hints.min_width, hints.min_height) == size == (hints.max_width, hints.max_height),
          f"WM_NORMAL_HINTS allow {hints.min_width} x {hints.min_height} to {hints.max_width} x"
          f" {hints.max_height}, not only {size[0]} x {size[1]}")
    motif = window_property(session, window, "_MOTIF_WM_HINTS", "self")
    check(motif and motif[0] & 3 == 3, f"no Motif functions and decorations: {motif}")
    # Functions: all 1, resize 2, maximize 16; decorations: all 1, resize handles 4, maximize 64.
    check(not motif[1] & (1 | 2 | 16) and not motif[2] & (1 | 4 | 64),
          f"the Motif hints {motif[:3]} offer a resize or a maximize")
    if session.manager_lists("_NET_WM_ALLOWED_ACTIONS"):
        allowed = [session.x.get_atom_name(a) for a in window_property(session, window, "_NET_WM_ALLOWED_ACTIONS",
                                                                         Xatom.ATOM) or []]
        refused = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}
        check(not refused & set(allowed), f"{session.wm} allows {sorted(refused & set(allowed))}")
    note(f"the hints keep the window at {size[0]} x {size[1]}, and {session.wm} offers no resize or maximize")


def check_title_whole(session, game):
    """GNOME's title bar shows the title whole: its letters stand clear of the bar's left end and of
    the close button, which alone follows them, by CLEAR pixels at least; a title that has no room
    is elided to fill the bar up to the buttons."""
    (fx, fy, fw, _), (_, _, top, _) = session.outer(game.window)
    shot = session.shot()
    background = shot.rgb(fx + 3, fy + top // 2)

    def ink(x, y):
        return sum(abs(a - b) for a, b in zip(shot.rgb(x, y), background)) > 90
    columns = runs([any(ink(fx + i, y) for y in range(fy + 6, fy + top - 6)) for i in range(fw)], gap=10)
    check(len(columns) >= 2, f"the title bar shows {len(columns)} marks, not a title and a close button: {columns}")
    (left, right), button = (columns[0][0], columns[-2][1]), columns[-1]
    check(left >= CLEAR and button[0] - right >= CLEAR,
          f"the title's letters span {left}..{right} of the {fw}-pixel bar, the close button {button[0]}..{button[1]}:"
          " the title is elided")
    note(f"the title bar shows the title whole, {right - left + 1} pixels wide, {left} pixels from the bar's left"
         f" end and {button[0] - right} from the close button")


# The room a whole title leaves round it in GNOME's title bar, at the least (pixels).
CLEAR = 16


def check_size_holds(session, game, dealt, what, request):
    """After request, the window keeps or gets back its size and place, the board drawn in it."""
    request()
    enlarged = False
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        enlarged |= game.layout() != dealt
        time.sleep(0.02)
    wait_for(f"the window back at its size and place after {what}", lambda: game.layout() == dealt)
    game.check_place(dealt, f"after {what}")
    game.wait_board(f"the board and count in place after {what}", bar=game.bar_now())
    states = [session.x.get_atom_name(a) for a in window_property(session, game.window, "_NET_WM_STATE") or []]
    check(not [s for s in states if "MAXIMIZED" in s or "FULLSCREEN" in s], f"after {what} the window is {states}")
    note(f"{what}: under {session.wm} the window {'was seen larger, then' if enlarged else 'was never seen larger and'}"
         " stands at its size and place, the board drawn in it")


def check_box_back(session, game, box):
    """The box unmapped by another client, which the manager takes for a withdrawal, comes back open,
    active and above the game, at the latest after a click on the board. Minimized on its own it
    comes back after a click on the board; where the manager minimizes the game with it (openbox),
    after the game's activation."""
    before = game.layout()
    from Xlib import error
    session.xdotool("windowunmap", box)

    def withdrawn():
        try:
            return session.frame_window(box).id == box or not session.viewable(box)
        except error.BadWindow:
            return True  # the manager's frame destroyed as it was walked: the box is withdrawn
    try:
        wait_for("the manager to take the box for withdrawn", withdrawn, timeout=1)
    except Failure:
        # Brought back already: the manager gave the game the focus as the box went.
        note(f"under {session.wm} the box was back before it was seen withdrawn")
    # The manager may give the game the focus as the box goes, and that brings it back at once, where
    # the manager puts a window it maps anew: over the board, perhaps.
    time.sleep(0.5)
    if session.viewable(box):
        check_box_above(session, game, box, "another client's unmap, the game given the focus", lambda: None,
                        covers=True)
    else:
        check_box_above(session, game, box, "a click on the board with the box unmapped by another client",
                        lambda: game.press_cell(*game.hole()), covers=True)
    session.xdotool("windowminimize", box)
    try:
        wait_for("the credits box minimized", lambda: not session.viewable(box), timeout=1)
    except Failure:
        note(f"{session.wm} does not minimize the box")
        return
    time.sleep(0.3)
    # Back where the manager or the game puts it, which may be over the board.
    if session.viewable(game.window):
        check_box_above(session, game, box, "a click on the board with the box minimized",
                        lambda: game.press_cell(*game.hole()), covers=True)
    else:
        check_box_above(session, game, box, "the game's activation, minimized with the box",
                        lambda: session.xdotool("windowactivate", game.window), covers=True)
        # openbox brings a window back from its icon in steps.
        wait_for("the game's window back where it stood", lambda: game.layout() == before)


# Toggles of each enlarging state: a window a pixel off after each would be ten off after them.
TOGGLES = 10


def check_no_drift(session, game, dealt):
    """Fullscreen and maximized, each set and left again TOGGLES times by a pager's requests, leave
    the window at its size and place, the board drawn in it."""
    for state in (("_NET_WM_STATE_FULLSCREEN", 0), ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")):
        for _ in range(TOGGLES):
            for action in (1, 0):
                send_to_manager(session, game.window, "_NET_WM_STATE", action, *state, 1)
                wait_for(f"the window back at its size and place after {state[0]} {'set' if action else 'left'}",
                         lambda: game.layout() == dealt)
        # A manager under load may apply a request after the wait for it passed (KWin); the game
        # undoes it, so the window is to stand at its size and place for a second.
        since = [None]

        def settled():
            if game.layout() != dealt:
                since[0] = None
                return False
            since[0] = since[0] or time.monotonic()
            return time.monotonic() - since[0] >= 1.0
        wait_for(f"the window steady at its size and place after {TOGGLES} times {state[0]} set and left", settled)
        game.check_place(dealt, f"after {TOGGLES} times {state[0]} set and left")
    game.wait_board("the board and count in place after the toggles", bar=game.bar_now())
    note(f"{TOGGLES} times fullscreen and {TOGGLES} times maximized, set and left again: the window stands"
         " where it was dealt")


def check_box_above(session, game, box, what, click, covers=False):
    """After click, the box is still open, active and stacked above the game, and the board unchanged
    (unless the box may cover it). KWin on X11 makes the game's window active on a click on its
    board, the box staying above it and modal: there either may be active."""
    click()
    active = {box, game.window} if session.wm == "kwin" else {box}

    def above():
        stack = [w.id for w in session.x.screen().root.query_tree().children]
        frames = session.frame_window(box).id, session.frame_window(game.window).id
        return box in session.visible("--name", TITLE_PATTERN) and session.active_window() in active \
            and stack.index(frames[0]) > stack.index(frames[1])
    wait_for(f"the credits box open, active and above the game after {what}", above)
    if not covers:
        game.wait_board(f"the board and count unchanged after {what}", bar=game.bar_now())
    which = "the box" if session.active_window() == box else "the game's window"
    note(f"after {what} the credits box is still open and above the game; {which} is active")


def timed_game(session, check_places):
    """One game from its start to its question, answered No: the seconds from each request to the
    window, the credits box and the question on the screen; with check_places, where each stands."""
    times = {}
    game = Game(session, seeds=SHORT_GAME_SEEDS)
    _, times["the window"] = shown_after(session, "the game window", lambda: session.start_game(game.seed),
                                         lambda: session.visible("--name", TITLE_PATTERN))
    game.find_window()
    if check_places:
        session.check_centred(game.window, "the window")
    shot, lay = game.learn_deal()
    session.park_mouse()
    game.wait_board("the dealt board with no item highlighted", bar=game.bar_now())
    credits_item = game.bar_items(game.s.shot(), lay)[2]
    credits, times["the credits box"] = shown_after(
        session, "the credits box", lambda: session.click(credits_item["x"], credits_item["y"]),
        lambda: next(iter(w for w in session.visible("--name", TITLE_PATTERN) if w != game.window), None))
    if check_places:
        session.check_centred(credits, "the credits box")
    session.xdotool("windowfocus", "--sync", credits)
    session.answer(credits, "Return", "the credits box to close")
    # Each move is seen before the next: a burst of presses under fluxbox loses one now and then,
    # and the game with it. What is timed here is the boxes, not the moves, so the game is short.
    for col, row in game.solution[:-1]:
        game.move(col, row)
    question, times["the question"] = shown_after(
        session, "the end-of-game question", lambda: game.move(*game.solution[-1], seen=False),
        lambda: next(iter(session.visible("--name", "^Confirm$")), None))
    game.check_solved()
    if check_places:
        session.check_centred(question, "the question")
    session.xdotool("windowfocus", "--sync", question)
    session.xdotool("key", "Escape")
    wait_exit(session.app, "Escape (No) on the question")
    return times


# Each figure is the best of a few games, so that one slow moment of a busy machine is not taken
# for a window manager's wait.
TIMED_GAMES = 3
# Each timed game is the deal of the fewest clicks of so many seeds from the frozen clock's.
SHORT_GAME_SEEDS = 20000


def best_times(session):
    games = [timed_game(session, check_places=i == 0) for i in range(TIMED_GAMES)]
    return {what: min(game[what] for game in games) for what in games[0]}


def check_still_from_map(session):
    """On GNOME the window stands, frame and all, where it first shows and nowhere else: its place
    is read from the moment it is viewable for a second; then the close box ends the game."""
    session.start_game()
    window = wait_for("the game window", lambda: next(iter(session.visible("--name", TITLE_PATTERN)), None))
    places = []
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        place = session.outer(window)[0]
        if not places or places[-1] != place:
            places.append(place)
        time.sleep(0.005)
    check(len(places) == 1, f"the window moved after it showed: with its frame at {places}")
    note(f"the window shows with its frame at {places[0][:2]} and stays there")
    session.send_delete_window(window)
    wait_exit(session.app, "the close box (WM_DELETE_WINDOW)")


def managed_game(session):
    """Under the manager: the credits box modal above the game, a size that holds against another
    client's resize and a maximize, and the manager's close, which ends the program well."""
    game, shot, lay = open_game(session, Game)
    session.park_mouse()
    game.wait_board("the dealt board with no item highlighted", bar=game.bar_now())
    if session.wm in DESKTOPS:
        wait_for("the game's window to be the active one at its start",
                 lambda: session.active_window() == game.window)
        note(f"{session.wm} makes the game's window the active one at its start")
    if session.wm.startswith("gnome"):
        check_title_whole(session, game)
    credits_item = game.bar_items(game.s.shot(), lay)[2]
    session.click(credits_item["x"], credits_item["y"])
    credits = wait_for("the credits box", lambda: next(
        iter(w for w in session.visible("--name", TITLE_PATTERN) if w != game.window), None))
    # Out of the board's way, so that the clicks below land on the game.
    session.move_clear_of(credits, game.window, "the credits box")
    (_, fy, _, _), (_, _, top, _) = session.outer(game.window)
    # The desktops' bars keep their left end for the window's icon and menu (Breeze): a click on
    # them goes to the middle, where the title is.
    title_x = lay["x"] + (lay["w"] // 2 if session.wm in DESKTOPS else 20)
    check_box_above(session, game, credits, "a click on the game's title bar",
                    lambda: session.click(title_x, fy + top // 2))
    hole_col, hole_row = game.hole()
    beside = hole_col - 1 if hole_col > 0 else hole_col + 1
    check_box_above(session, game, credits, "a click on a tile beside the hole",
                    lambda: game.press_cell(beside, hole_row))
    check_box_back(session, game, credits)
    session.xdotool("windowfocus", "--sync", credits)
    session.answer(credits, "Return", "the credits box to close")

    dealt = game.layout()
    check_fixed_hints(session, game.window, (dealt["w"], dealt["h"]))
    check_size_holds(session, game, dealt, "a resize by another client (xdotool windowsize)",
                     lambda: session.xdotool("windowsize", game.window, 400, 380))
    check_size_holds(session, game, dealt, "a maximize request",
                     lambda: send_to_manager(session, game.window, "_NET_WM_STATE", 1,
                                             "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 1))
    check_no_drift(session, game, dealt)
    if session.wm in DESKTOPS:
        # What a desktop's user does to maximize: a double-click on the title bar, and Super+Up.
        (_, fy, _, _), (_, _, top, _) = session.outer(game.window)
        def double_click():
            session.xdotool("mousemove", title_x, fy + top // 2, "click", "--repeat", 2, "--delay", 100, 1)
            session.park_mouse()
        check_size_holds(session, game, dealt, "a double-click on the title bar", double_click)
        # GNOME's key to maximize, which mutter binds itself; KWin's shortcuts need KDE's global
        # shortcut service, which only a Plasma session starts.
        if session.wm.startswith("gnome"):
            check_size_holds(session, game, dealt, "Super+Up", lambda: session.xdotool("key", "super+Up"))
    # The close a pager or a taskbar asks the manager for, which it passes on as WM_DELETE_WINDOW.
    send_to_manager(session, game.window, "_NET_CLOSE_WINDOW", 0, 2)
    wait_exit(session.app, f"{session.wm}'s close")


def scenario_managed(session):
    """Under the window manager as with none, on the same X server: the window and both boxes centred
    on the work area with their frame, none ten times slower to show; under it, the boxes modal above the game,
    a size that holds against another client and a maximize, and the manager's close ends the game."""
    bare = best_times(session)
    session.start_window_manager()
    if session.wm.startswith("gnome"):
        check_still_from_map(session)
    managed = best_times(session)
    for what, seconds in managed.items():
        check(seconds <= max(bare[what], FINEST) * SLOWER_AT_MOST,
              f"under {session.wm} {what} showed {seconds * 1000:.0f} ms after it was asked for, with no window"
              f" manager {bare[what] * 1000:.0f} ms: more than {SLOWER_AT_MOST} times"
              f" {max(bare[what], FINEST) * 1000:.0f} ms")
        note(f"{what} showed {seconds * 1000:.0f} ms after it was asked for under {session.wm},"
             f" {bare[what] * 1000:.0f} ms with no window manager (best of {TIMED_GAMES} games)")
    managed_game(session)


# ---- screens smaller than the window ------------------------------------------------------------

# A screen too small for the window: 200 x 150, and 640 x 480 at three device pixels to the pixel.
SMALL_SCREEN = (200, 150)
SCALED = 3


def scenario_small_screen(session, scale=None):
    """On a screen that the window does not fit, its frame's top-left corner stands on the work area,
    the title bar and the menu bar with it; where the window fits, it is centred. The window keeps
    its size, and the close box ends the program with status 0."""
    session.start_game(**({"QT_SCALE_FACTOR": str(scale)} if scale else {}))
    windows = wait_for("the game window", lambda: session.visible("--name", TITLE_PATTERN))
    check(len(windows) == 1, f"{len(windows)} visible windows titled like the game")
    window = windows[0]
    ax, ay, aw, ah = session.work_area()
    seen = [None]

    def placed():
        (x, y, w, h), frame = session.outer(window)
        seen[0] = (x, y, w, h), frame
        for start, size, area_start, area_size in ((x, w, ax, aw), (y, h, ay, ah)):
            if size > area_size and abs(start - area_start) > 2:
                return False
            if size <= area_size and abs(start + size / 2 - (area_start + area_size / 2)) > 2:
                return False
        return True
    try:
        wait_for("the window's frame at the top-left corner of the work area, or centred where it fits", placed)
    except Failure as error:
        (x, y, w, h), frame = seen[0]
        raise Failure(f"{error}: with its frame of {frame} it stands at ({x}, {y}), {w} x {h}, on the {aw} x {ah}"
                      f" work area at ({ax}, {ay})") from None
    (x, y, w, h), frame = seen[0]
    hints = session.x.create_resource_object("window", window).get_wm_normal_hints()
    size = session.geometry(window)[2:]
    check(size == (hints.min_width, hints.min_height), f"the window is {size}, not its fixed size"
          f" {hints.min_width} x {hints.min_height}")
    scaled = f" at QT_SCALE_FACTOR={scale}" if scale else ""
    note(f"the window {size[0]} x {size[1]}{scaled} with a frame of {frame} stands at ({x}, {y}) on the"
         f" {aw} x {ah} work area, its top-left corner on it")
    session.send_delete_window(window)
    wait_exit(session.app, "the close box (WM_DELETE_WINDOW)")


def screenshot(session, out):
    game, _, _ = open_game(session, Game)
    session.park_mouse()
    x, y, w, h = session.geometry(game.window)
    margin = 8
    crop = f"{w + 2 * margin}x{h + 2 * margin}+{x - margin}+{y - margin}"
    # Without time stamps, the same deal gives the same file.
    done = subprocess.run(["import", "-silent", "-window", "root", "-crop", crop, "+repage",
                           "-define", "png:exclude-chunks=date,time", out],
                          env=session.env, capture_output=True, text=True)
    check(done.returncode == 0, f"import failed: {done.stderr.strip()}")
    note(f"wrote {out}")


def picture_size(path):
    done = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True)
    check(done.returncode == 0, f"identify {path} failed: {done.stderr.strip()}")
    return done.stdout


def scenario_screenshot(session):
    """scripts/screenshot.sh's picture of the dealt game is the committed docs/screenshot.png, pixel for pixel."""
    made = os.path.abspath("e2e-screenshot.png")
    screenshot(session, made)
    committed = os.path.join(os.path.dirname(os.path.dirname(HERE)), "docs", "screenshot.png")
    redraw = f"the game now draws {made}; scripts/screenshot.sh writes it to docs/screenshot.png"
    made_size, committed_size = picture_size(made), picture_size(committed)
    check(made_size == committed_size, f"the picture is {made_size}, docs/screenshot.png {committed_size}: {redraw}")
    done = subprocess.run(["compare", "-metric", "AE", made, committed, "null:"], capture_output=True, text=True)
    check(done.returncode == 0, f"{done.stderr.strip()} pixels differ from docs/screenshot.png: {redraw}")
    note("the picture is docs/screenshot.png, pixel for pixel")


# Each scenario with the screen it needs, and whether it needs a window manager: at the start,
# or (LATER) one that it starts itself after a run with none.
LATER = "later"
SCENARIOS = {
    "window": (scenario_window, SCREEN, False),
    "game": (scenario_game, SCREEN, False),
    "keys": (scenario_keys, SCREEN, False),
    "close": (scenario_close, SCREEN, False),
    "quick": (scenario_quick, SCREEN, False),
    "long": (scenario_long, SCREEN, False),
    "boxes": (scenario_boxes, LARGE_SCREEN, False),
    "frame": (scenario_frame, SCREEN, True),
    "managed": (scenario_managed, LARGE_SCREEN, LATER),
    "small_screen": (scenario_small_screen, SMALL_SCREEN, False),
    "scaled": (lambda session: scenario_small_screen(session, scale=SCALED), SCREEN, False),
    "screenshot": (scenario_screenshot, SCREEN, False),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("--screenshot", metavar="PNG", help="write a picture of the dealt game instead of testing")
    parser.add_argument("--wm", choices=sorted(WINDOW_MANAGERS), help="run a window manager in the X server")
    parser.add_argument("scenario", nargs="?", choices=sorted(SCENARIOS))
    parser.add_argument(ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.screenshot and not args.scenario:
        parser.error("name a scenario or --screenshot")
    run, screen, needs_wm = SCENARIOS[args.scenario] if args.scenario else (screenshot, SCREEN, False)
    if needs_wm and not args.wm:
        parser.error(f"{args.scenario} needs a window manager (--wm)")
    private_display(f"{screen[0]}x{screen[1]}x24")
    name = "-".join(filter(None, [args.scenario or "screenshot", args.wm]))

    def report(session):
        reachable = subprocess.run(["xdpyinfo"], env=session.env, capture_output=True).returncode == 0
        return (f"e2e-{name}-failure.png",
                lambda path: subprocess.run(["import", "-silent", "-window", "root", path], env=session.env,
                                            capture_output=True),
                f"X server {session.display}: {'reachable' if reachable else 'unreachable'}",
                "---- program and window manager output ----\n" + session.tail_log())
    return run_session(lambda: Session(args.app, args.deal, screen, args.wm, start_wm=needs_wm != LATER),
                       lambda session: screenshot(session, args.screenshot) if args.screenshot else run(session),
                       report)


if __name__ == "__main__":
    sys.exit(main())
