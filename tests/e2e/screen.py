# What the end-to-end suites share: environment and X server, waits and failures, frozen clock, expected board, screen reading.
import ctypes
import functools
import glob
import os
import signal
import subprocess
import sys
import time
from datetime import datetime, timezone

# How long a wait may take; a sanitized game runs several times slower, and gets the room for it.
DEADLINE = 30.0 if "ASAN_OPTIONS" in os.environ else 10.0
TESTENV = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testenv")
# The deal is seeded from the clock in whole seconds, so a frozen clock fixes it: at 2024-01-01
# 00:00:00, unless a scenario deals another seed.
FROZEN_SEED = 1704067200

SIDE = 4
PITCH = 50
CELL = 49
HOLE = 16
CELLS = SIDE * SIDE
# The band of the window colour round the 200 x 200 board.
BAND = 2
AMBER = (255, 204, 102)
BLACK = (0, 0, 0)
BLUE = (0, 102, 255)
WHITE = (255, 255, 255)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def note(message):
    print("ok:", message, flush=True)


def wait_for(what, probe, timeout=DEADLINE):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.02)


def wait_exit(proc, what):
    """Waits for the program to end after what, and checks that it ended well."""
    wait_for(f"the program to exit after {what}", lambda: proc.poll() is not None)
    check(proc.returncode == 0, f"exit status after {what} is {proc.returncode}, not 0")
    note(f"{what} ends the program with status 0")


def report_failure(error, picture=None, take=None, *details):
    """The one failure epilogue: the fault; then, where there is a screen, take(path) photographs it
    into the file named picture in the current folder; then the suite's own details, each printed as is."""
    print("FAIL:", error, file=sys.stderr)
    if take is None:
        return
    path = os.path.abspath(picture)
    if os.path.exists(path):
        os.remove(path)
    take(path)
    print("screen at the failure:", path, file=sys.stderr)
    for detail in details:
        print(detail, file=sys.stderr)


def run_session(open_session, scenario, report):
    """One scenario's run: opens the session, plays scenario(session) in it and closes it again. On a
    Failure, report(session) gives what report_failure shows after the fault (picture, take,
    details...), or None while there is no screen. Returns the exit status."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    session = None
    try:
        session = open_session()
        scenario(session)
    except Failure as error:
        report_failure(error, *((report(session) if session else None) or ()))
        return 1
    finally:
        if session:
            session.close()
    return 0


def type_keys(x, keys):
    """Types keys named by keysyms on the X connection x as a keyboard does: each one's key, pressed and
    released with no modifier, 6 ms after each, as xdotool's key does. Returns False, typing nothing, if a
    name is not a keysym on a key's plain level (a chord such as alt+F4, or xdotool's own "shift").
    xdotool itself also presses the modifiers of the first entry of the key type's map that gives the
    level, and where the function keys' type lists Alt for the plain level before any other entry (as
    newer xkeyboard-config data does), "xdotool key F10" comes as Alt+F10."""
    from Xlib import X, XK
    from Xlib.ext import xtest
    codes = []
    for key in keys:
        keysym = XK.string_to_keysym(key)
        plain = [code for code, index in x.keysym_to_keycodes(keysym) if index == 0] if keysym else []
        if not plain:
            return False
        codes.append(plain[0])
    for code in codes:
        for event in (X.KeyPress, X.KeyRelease):
            xtest.fake_input(x, event, code)
            x.sync()
            time.sleep(0.006)
    return True


def die_with_parent():
    # A killed test must not leave a server, a compositor or a game behind.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def clean_env(base=None, platform=None):
    """base (os.environ if None) as tests/testenv leaves it, on that Qt platform if one is named."""
    option = ["--platform", platform] if platform else []
    base = dict(os.environ if base is None else base)
    done = subprocess.run([TESTENV, *option, "env", "-0"], env=base, capture_output=True, check=True)
    env = dict(entry.split("=", 1) for entry in done.stdout.decode().split("\0") if entry)
    # What the shell running the wrapper adds of its own is no part of the environment.
    for name in ("PWD", "OLDPWD", "SHLVL", "_"):
        env.pop(name, None)
        if name in base:
            env[name] = base[name]
    return env


# The hidden option a script is started again with on the private X server.
ON_DISPLAY = "--on-private-display"


def private_display(size):
    """The display of a private X server of that size (WxHxDEPTH) from tests/testenv. The first call
    starts this script again on one, with ON_DISPLAY, and does not return; that run's call finds it."""
    if ON_DISPLAY in sys.argv:
        return os.environ["DISPLAY"]
    sys.stdout.flush()
    os.execv(TESTENV, [TESTENV, "--xvfb", size, sys.executable, os.path.abspath(sys.argv[0]), ON_DISPLAY,
                       *sys.argv[1:]])


def lend_user_name(folder, env):
    """dbus-daemon will not start for a uid missing from the password database, as one made for a
    single run may be (CI's); nss_wrapper then gives env's programs an entry for it, kept in folder."""
    import pwd
    try:
        pwd.getpwuid(os.getuid())
        return
    except KeyError:
        pass
    libs = sorted(glob.glob("/usr/lib/*/libnss_wrapper.so"))
    check(libs, f"uid {os.getuid()} has no name, and libnss-wrapper is not installed to give it one")
    passwd, group = os.path.join(folder, "passwd"), os.path.join(folder, "group")
    with open(passwd, "w") as out:
        out.write(f"mirdony-test:x:{os.getuid()}:{os.getgid()}:test user:{env['HOME']}:/bin/sh\n")
    with open(group, "w") as out:
        out.write(f"mirdony-test:x:{os.getgid()}:\n")
    env.update(LD_PRELOAD=" ".join(filter(None, [libs[0], env.get("LD_PRELOAD")])),
               NSS_WRAPPER_PASSWD=passwd, NSS_WRAPPER_GROUP=group)


def freeze_clock(env, seed=FROZEN_SEED):
    """Adds to env what starts the game under libfaketime, the clock frozen at the second that
    deals seed's deal, and returns it."""
    libs = sorted(glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1"))
    check(libs, "libfaketime is not installed")
    # Only the wall clock is frozen: Qt's timers run on the monotonic one. File times stay real,
    # or fontconfig finds every font cache stale and rewrites it, the system's one too under root.
    clock = datetime.fromtimestamp(seed, timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
    env.update(LD_PRELOAD=libs[0], FAKETIME=clock, FAKETIME_DONT_FAKE_MONOTONIC="1", NO_FAKE_STAT="1", TZ="UTC")
    return env


def unmount_below(folder):
    """Unmounts, lazily, what a session's services mounted under folder, so that it can be removed:
    where xdg-desktop-portal is installed, a session bus starts its document portal, whose FUSE file
    system in XDG_RUNTIME_DIR/doc outlives the bus for a moment."""
    with open("/proc/self/mountinfo") as table:
        points = [line.split()[4] for line in table]
    for point in points:
        if point.startswith(folder.rstrip("/") + "/"):
            for command in (["fusermount3", "-u", "-z", point], ["umount", "-l", point]):
                try:
                    if subprocess.run(command, capture_output=True).returncode == 0:
                        break
                except FileNotFoundError:
                    continue


def launch_game(app, env, out, err=None, seed=FROZEN_SEED, on_bus=False):
    """Starts the game as every suite does: env with the clock frozen at seed's deal, stdin closed,
    stdout to out and stderr to err (or out), gone with the script. Returns the process."""
    env = freeze_clock(dict(env), seed)
    # The game needs no user name, and nss_wrapper's deep binding does not go with the sanitizers.
    env.pop("NSS_WRAPPER_PASSWD", None)
    env.pop("NSS_WRAPPER_GROUP", None)
    if on_bus and "ASAN_OPTIONS" in env:
        # Whole stacks through Qt, which has no frame pointers: a leak of Qt's accessibility bridge
        # that a bus client brings out (scripts/sanitizer/lsan.supp) is then told from the
        # program's by where it was made.
        env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
    return subprocess.Popen([app], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err or out,
                            preexec_fn=die_with_parent)


@functools.cache
def deal_text(helper, seeds):
    """What the helper prints; a search takes seconds under the sanitizers, and is made once."""
    return subprocess.run([helper, str(FROZEN_SEED), *([str(seeds)] if seeds else [])], capture_output=True,
                          text=True, check=True).stdout


def read_deal(helper, seeds=None):
    """The frozen clock's deal as the e2e_deal helper prints it, with its seed: the board, and the
    clicks that solve it; given seeds, the deal of that many seeds from the frozen clock's on that
    is solved in the fewest clicks."""
    lines = dict(line.split(" ", 1) for line in deal_text(helper, seeds).splitlines())
    board = [int(v) for v in lines["board"].split()]
    clicks = [tuple(map(int, c.split(","))) for c in lines["clicks"].split()]
    return int(lines.get("seed", FROZEN_SEED)), board, clicks


class Shot:
    """One picture of the whole screen, as 8-bit RGB; tool names what wrote it."""

    def __init__(self, data, tool="import"):
        # P6, width, height, maximum value, then the pixels right after one blank.
        fields = data.split(maxsplit=4)
        check(len(fields) == 5 and fields[0] == b"P6" and fields[3] == b"255", f"{tool} did not write an 8-bit PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.stride = self.width * 3
        self.data = fields[4][:self.stride * self.height]
        check(len(self.data) == self.stride * self.height, f"short PPM from {tool}")

    def rgb(self, x, y):
        i = y * self.stride + x * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        rows = (self.data[(y + j) * self.stride + x * 3:(y + j) * self.stride + (x + w) * 3] for j in range(h))
        return (w, h, b"".join(rows))

    def dark(self, x, y):
        return sum(self.rgb(x, y)) < 3 * 110


def runs(flags, gap=1):
    """Index ranges where flags hold, merging runs split by fewer than gap misses."""
    found = []
    for i, on in enumerate(flags):
        if not on:
            continue
        if found and i - found[-1][1] <= gap:
            found[-1][1] = i
        else:
            found.append([i, i])
    return found


class Board:
    """The board a test expects: the helper's deal and the moves made on it since."""

    def __init__(self, deal_helper, seeds=None):
        self.seed, self.dealt, self.solution = read_deal(deal_helper, seeds)
        self.board = list(self.dealt)
        self.moves = 0

    def hole(self):
        i = self.board.index(HOLE)
        return i % SIDE, i // SIDE

    def slide(self, col, row):
        """Takes in the move of the tile at (col, row), which must stand beside the hole; returns the tile."""
        hole_col, hole_row = self.hole()
        check(abs(col - hole_col) + abs(row - hole_row) == 1, f"test error: ({col}, {row}) is not beside the hole")
        tile = self.board[row * SIDE + col]
        self.board[hole_row * SIDE + hole_col], self.board[row * SIDE + col] = tile, HOLE
        self.moves += 1
        return tile

    def redeal(self):
        # The frozen clock seeds every deal alike.
        self.board, self.moves = list(self.dealt), 0

    def check_solved(self):
        check(self.board == sorted(self.board), "test error: the helper's clicks do not solve its deal")


def arrows(start, end):
    """The arrow keys that take the cursor from start to end, across and then down or up."""
    (col, row), (to_col, to_row) = start, end
    keys = ["Right" if to_col > col else "Left"] * abs(to_col - col)
    return keys + ["Down" if to_row > row else "Up"] * abs(to_row - row)


class Game(Board):
    """The game's window as seen on screen, with the board the test expects in it.

    The session takes the screenshots (shot()) and presses the pointer (click(x, y, button));
    a platform's subclass finds the window (find_window()) and says where its own area stands
    on the screen (area(): x, y, w, h)."""


    def __init__(self, session, seeds=None):
        super().__init__(session.deal_helper, seeds)
        self.s = session
        self.templates = {}
        # Where presses go: the window as laid out now, or, once set, as it was at the deal,
        # as a player's pointer stays where the cells were.
        self.pointer_layout = None
        # Set once the screen showed the window's old picture while the window held the move.
        self.stale_screen = False
        # The menu bar as first drawn after 0, 1, 2, ... moves of a deal; every later deal
        # must show the same count at the same move.
        self.bars = []

    # ---- where things are -----------------------------------------------------

    def layout(self):
        x, y, w, h = self.area()
        bar = h - 200 - 2 * BAND
        return {"x": x, "y": y, "w": w, "h": h, "bar": bar, "ox": x + BAND, "oy": y + bar + BAND}

    def cell_origin(self, lay, col, row):
        return lay["ox"] + col * PITCH, lay["oy"] + row * PITCH

    def cell_image(self, shot, lay, col, row):
        x, y = self.cell_origin(lay, col, row)
        return shot.region(x, y, CELL, CELL)

    def bar_image(self, shot, lay):
        return shot.region(lay["x"], lay["y"], lay["w"], lay["bar"])

    # ---- reading the board ------------------------------------------------------

    def style_fault(self, shot, lay, fill):
        """Why the window does not show a 2-pixel band round 4 x 4 cells of fill and the hole, or None."""
        if lay["w"] != 200 + 2 * BAND or lay["bar"] < 8:
            return (f"window is {lay['w']} x {lay['h']}, not {200 + 2 * BAND} wide with a menu bar above"
                    " the 200 x 200 board")
        ox, oy = lay["ox"], lay["oy"]
        band = shot.rgb(ox - 1, oy - 1)
        if band in (BLACK, WHITE, fill):
            return f"window colour {band} cannot be told from the cells"
        for k in range(0, 200 + 2 * BAND, 7):
            for x, y in ((ox - 2 + k, oy - 1), (ox - 2 + k, oy - 2), (ox - 2 + k, oy + 200), (ox - 2 + k, oy + 201),
                         (ox - 1, oy - 2 + k), (ox - 2, oy - 2 + k), (ox + 200, oy - 2 + k), (ox + 201, oy - 2 + k)):
                if shot.rgb(x, y) != band:
                    return f"({x - ox}, {y - oy}) of the client area is {shot.rgb(x, y)}, not the window colour"
        holes = []
        hole_col, hole_row = self.hole()
        for row in range(SIDE):
            for col in range(SIDE):
                x, y = self.cell_origin(lay, col, row)
                if shot.rgb(x + 3, y + 3) == WHITE:
                    holes.append((col, row))
                expected = WHITE if (col, row) == (hole_col, hole_row) else fill
                for dx, dy in ((3, 3), (45, 3), (3, 45), (45, 45), (24, 46)):
                    if shot.rgb(x + dx, y + dy) != expected:
                        return f"cell ({col}, {row}) is {shot.rgb(x + dx, y + dy)} at ({dx}, {dy}), not {expected}"
                for dx, dy in ((0, 24), (48, 24), (24, 0), (24, 48), (0, 0), (48, 48)):
                    if shot.rgb(x + dx, y + dy) != BLACK:
                        return f"cell ({col}, {row}) has no black outline at ({dx}, {dy})"
                for dx, dy in ((49, 24), (24, 49), (49, 49)):
                    if shot.rgb(x + dx, y + dy) != band:
                        return f"cell ({col}, {row}) has no gap in the window colour at ({dx}, {dy})"
                if expected == fill and not any(shot.rgb(x + dx, y + dy) == WHITE
                                                for dx in range(15, 45) for dy in range(10, 40)):
                    return f"tile ({col}, {row}) shows no white number"
        if len(holes) != 1:
            return f"{len(holes)} white cells instead of one hole"
        return None

    def wait_style(self, fill, what, lay=None):
        """Waits until the board shows tiles of fill and the hole, where lay says or, without it,
        wherever the window is at each look; returns that look and its layout."""
        fault = [None]

        def shown():
            shot = self.s.shot()
            now = lay or self.layout()
            fault[0] = self.style_fault(shot, now, fill)
            return (shot, now) if fault[0] is None else None
        try:
            return wait_for(what, shown)
        except Failure as error:
            raise Failure(f"{error}: {fault[0]}") from None

    def board_matches(self, shot, lay):
        return all(self.cell_image(shot, lay, i % SIDE, i // SIDE) == self.templates[v]
                   for i, v in enumerate(self.board))

    def learn_deal(self):
        """Checks the first deal on screen and keeps each cell's picture to recognise tiles later."""
        self.find_window()
        # Looked for wherever the window is at each look: a compositor places it after its first
        # frame, and on X11 the game moves it once when the window manager tells its frame.
        shot, lay = self.wait_style(AMBER, "the dealt board in the amber style")
        for i, value in enumerate(self.board):
            self.templates[value] = self.cell_image(shot, lay, i % SIDE, i // SIDE)
        check(len(set(self.templates.values())) == CELLS, "two cells of the deal look the same")
        self.bars = [self.bar_image(shot, lay)]
        note(f"dealt board is the seeded deal: amber tiles, white hole at {self.hole()}, 16 distinct cells")
        return shot, lay

    def wait_board(self, what, bar=None):
        """Waits until the screen shows the expected board and, if given, that menu bar."""
        seen = [None]

        def shown():
            shot, lay = self.look()
            cells = [(i % SIDE, i // SIDE) for i, v in enumerate(self.board)
                     if self.cell_image(shot, lay, i % SIDE, i // SIDE) != self.templates[v]]
            seen[0] = f"the cells at {cells} differ" if cells else "the menu bar differs"
            if cells:
                return None
            if bar is not None and self.bar_image(shot, lay) != bar:
                return None
            return shot, lay
        try:
            return wait_for(what, shown)
        except Failure as error:
            raise Failure(f"{error}: {seen[0]}, the window at {self.layout()['x'], self.layout()['y']}") from None

    # ---- playing ----------------------------------------------------------------

    # Where in its 50-pixel pitch a press lands, taken in turn: the gap right and below a
    # cell is still that cell's, and the corners catch an off-by-some mapping of the pointer.
    # The centre comes between corners, so that no two presses in a row come close enough
    # to make a double click.
    SPOTS = ((24, 24), (0, 0), (24, 24), (49, 0), (24, 24), (0, 49), (24, 24), (49, 49))

    def press_cell(self, col, row, button=1, spot=SPOTS[0]):
        lay = self.pointer_layout or self.layout()
        x, y = self.cell_origin(lay, col, row)
        self.press_at(x + spot[0], y + spot[1], button)

    def press_at(self, x, y, button):
        """A click on the board at (x, y) of the screen."""
        self.s.click(x, y, button)

    def move(self, col, row, seen=True, spot=None):
        """Presses a tile beside the hole and, if seen, waits for its move and its count."""
        before = list(self.board)
        self.slide(col, row)
        self.press_cell(col, row, spot=spot or self.SPOTS[self.moves % len(self.SPOTS)])
        if not seen:
            return
        if not getattr(self.s, "loses_presses", False):
            self.see_move()
            return
        try:
            self.see_move()
        except Failure:
            # GNOME Shell 43 on X11 now and then leaves the window's old picture on the screen
            # after a message box closes: the game drew the move, and the window holds it.
            own = self.own_look()
            if own and self.shows_move(*own):
                note(f"move {self.moves}: drawn in the game's window, but {self.s.wm} left the old picture on the"
                     " screen; the window's own picture is read for the rest of this game")
                self.stale_screen = True
                self.see_move()
                return
            # A press lost on its way is sent again, only where the window still holds the
            # position before it, as a player would click again.
            after, self.board = self.board, before
            lost = self.board_matches(*(own or self.look()))
            self.board = after
            if not lost:
                raise
            note(f"move {self.moves}: the press was lost on its way to the game, and is sent again")
            self.s.park_mouse()
            time.sleep(0.3)
            self.press_cell(col, row, spot=self.SPOTS[(self.moves + 1) % len(self.SPOTS)])
            self.see_move()

    def look(self):
        """The screen and the window's layout on it; once the screen has been seen stale, the
        window's own picture and its layout in it."""
        return self.own_look() if self.stale_screen else (self.s.shot(), self.layout())

    def own_look(self):
        """What the game drew in its window, before any compositor, with the layout in that
        picture; None where the platform cannot tell."""
        return None

    def shows_move(self, shot, lay):
        """The bar of the count after the last move (or a new one), with the board as it stands."""
        known = self.moves < len(self.bars)
        bar = self.bar_image(shot, lay)
        fits = bar == self.bars[self.moves] if known else bar not in self.bars
        return fits and self.board_matches(shot, lay) and bar

    def see_move(self):
        known = self.moves < len(self.bars)

        def moved():
            return self.shows_move(*self.look())
        count = f"the count shown after {self.moves} moves before" if known else "a new count"
        bar = wait_for(f"move {self.moves} and {count} in the menu bar", moved)
        if not known:
            self.bars.append(bar)

    def bar_now(self):
        return self.bars[self.moves]

    def new_deal(self):
        self.redeal()
        self.wait_board("a new deal with the counter at 0", bar=self.bars[0])

    def play_out(self, seen=True):
        """Plays the deal to the solved order; the last move is left to see behind the question."""
        for i, (col, row) in enumerate(self.solution):
            self.move(col, row, seen=seen and i + 1 < len(self.solution))
        self.check_solved()

    def check_place(self, dealt, what):
        """The window has the size it had at the deal, and the board the place."""
        lay = self.layout()
        check(lay == dealt, f"{what}: the window's area is {lay['w']} x {lay['h']} at ({lay['x']}, {lay['y']}),"
                            f" the board at ({lay['ox']}, {lay['oy']}); at the deal they were {dealt['w']} x"
                            f" {dealt['h']} at ({dealt['x']}, {dealt['y']}) and ({dealt['ox']}, {dealt['oy']})")

    # ---- menus ------------------------------------------------------------------

    def bar_items(self, shot, lay):
        """Centres and edges of the captions in the menu bar, row by row and left to right."""
        x0, y0 = lay["x"], lay["y"]
        lines = runs([any(shot.dark(x0 + x, y0 + y) for x in range(lay["w"])) for y in range(lay["bar"])])
        items = []
        for top, bottom in lines:
            # Letters of a caption stand closer than the width of the padding between captions.
            cols = runs([any(shot.dark(x0 + x, y0 + y) for y in range(top, bottom + 1)) for x in range(lay["w"])],
                        gap=6)
            items += [{"x": x0 + (a + b) // 2, "y": y0 + (top + bottom) // 2, "left": x0 + a, "right": x0 + b,
                       "bottom": y0 + bottom} for a, b in cols]
        return items

    def plain_bar(self, lay):
        """A look at the screen once the menu bar is as last seen, and the captions on it."""
        def plain():
            shot = self.s.shot()
            return shot if self.bar_image(shot, lay) == self.bar_now() else None
        shot = wait_for("the menu bar as last seen, with no item highlighted", plain)
        items = self.bar_items(shot, lay)
        check(len(items) >= 4, f"the menu bar shows {len(items)} captions, not the three menus and the counter")
        return shot, items


def open_game(session, game_class, first_shown=None):
    """A scenario's opening: starts the game in session as a game_class, and learns its deal. With
    first_shown, the window is found first and first_shown(game) runs on it as it first shows.
    Returns the game, the look at the deal and its layout."""
    session.start_game()
    game = game_class(session)
    if first_shown:
        game.find_window()
        first_shown(game)
    shot, lay = game.learn_deal()
    return game, shot, lay
