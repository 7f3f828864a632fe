#!/usr/bin/python3
# Plays the built game as a native Wayland client of a private headless sway, by real pointer input.
"""The game under a headless sway: pointer and keys sent as a VNC client of wayvnc, whose virtual
pointer and keyboard sit on sway's seat, every check read from grim's screenshots and from
sway's tree of windows. The program must write nothing on stderr."""
import argparse
import grp
import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

# Nothing of the import is written into the source tree.
sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "e2e")]
import screen  # noqa: E402  (tests/e2e/screen.py)
from screen import (  # noqa: E402
    AMBER, BAND, BLACK, BLUE, DEADLINE, SIDE, Failure, Shot, check, clean_env, die_with_parent, launch_game,
    note, run_session, runs, wait_exit, wait_for)

APP_ID = "org.mirdony.Mirdony"
TITLE = 'Игра "Мирдоны"'
# Wide enough for the credits box, which keeps each line of its text whole, beside the game.
SCREEN_W, SCREEN_H = 1024, 768
# Where the pointer waits between clicks: over the bare desktop, in no screenshot's way.
PARK = (1, 1)


def program_environment(runtime, display):
    """What the game gets: the tests' clean environment, on Wayland, with its own runtime folder."""
    env = clean_env()
    env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    return env


class View:
    """A toplevel as sway's tree shows it; x, y, w, h are its surface on the output."""

    def __init__(self, node, floating):
        self.id = node["id"]
        self.name = node.get("name")
        self.app_id = node.get("app_id")
        self.floating = floating
        self.focused = node.get("focused")
        rect, inner = node["rect"], node["window_rect"]
        self.x, self.y = rect["x"] + inner["x"], rect["y"] + inner["y"]
        self.w, self.h = inner["width"], inner["height"]
        # The size the program last declared for its window, however much room sway made for it.
        self.declared = node["geometry"]["width"], node["geometry"]["height"]

    def __repr__(self):
        return f"{self.app_id!r} {self.name!r} {self.w} x {self.h} at ({self.x}, {self.y})"


class Vnc:
    """A VNC client of wayvnc that only sends input: RFB 3.8, no security, a shared session.
    Pointer and key events go down one stream, so they reach sway in the order they were sent.
    Keys go this way too: a virtual keyboard made per key is the seat's for a moment before it
    has a keymap, which tells the focused game "no keymap", and Qt warns of that on stderr."""

    # X keysyms of the keys the scenarios press.
    KEYSYMS = {"Return": 0xFF0D, "Escape": 0xFF1B, "F10": 0xFFC7}

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(DEADLINE)
        version = self.read(12)
        check(version == b"RFB 003.008\n", f"wayvnc speaks {version!r}, not RFB 3.8")
        self.sock.sendall(version)
        count = self.read(1)[0]
        if not count:
            self.refused("offers no security type")
        types = self.read(count)
        check(1 in types, f"wayvnc offers security types {list(types)}, not None (1)")
        self.sock.sendall(b"\x01")
        if struct.unpack(">I", self.read(4))[0]:
            self.refused("refused security type None")
        # ClientInit: shared, so that nothing else is disconnected.
        self.sock.sendall(b"\x01")
        width, height = struct.unpack(">HH", self.read(4))
        self.read(16)
        self.read(struct.unpack(">I", self.read(4))[0])
        self.size = width, height
        # No update is asked for; whatever the server sends unasked is read and dropped before each send.
        self.sock.setblocking(False)

    def read(self, size):
        data = b""
        while len(data) < size:
            try:
                chunk = self.sock.recv(size - len(data))
            except socket.timeout:
                raise Failure(f"timed out after {DEADLINE:.0f} s in wayvnc's handshake") from None
            check(chunk, "wayvnc closed the connection in its handshake")
            data += chunk
        return data

    def refused(self, what):
        reason = self.read(struct.unpack(">I", self.read(4))[0]).decode(errors="replace")
        raise Failure(f"wayvnc {what}: {reason}")

    def send(self, *messages):
        while True:
            try:
                check(self.sock.recv(65536), "wayvnc closed the connection")
            except BlockingIOError:
                break
        self.sock.settimeout(DEADLINE)
        try:
            self.sock.sendall(b"".join(messages))
        except socket.timeout:
            raise Failure(f"wayvnc took no input for {DEADLINE:.0f} s") from None
        self.sock.setblocking(False)

    @staticmethod
    def pointer(x, y, buttons=0):
        return struct.pack(">BBHH", 5, buttons, x, y)

    def click(self, x, y, button, park):
        """Moves to (x, y), presses and releases button there, then moves to park."""
        check(0 <= x < self.size[0] and 0 <= y < self.size[1], f"({x}, {y}) is off the {self.size} screen")
        mask = 1 << (button - 1)
        self.send(self.pointer(x, y), self.pointer(x, y, mask), self.pointer(x, y), self.pointer(*park))

    def key(self, name):
        sym = self.KEYSYMS[name]
        self.send(struct.pack(">BBxxI", 4, 1, sym), struct.pack(">BBxxI", 4, 0, sym))

    def close(self):
        self.sock.close()


class Compositor:
    """What sway and KWin share: the processes they run in the run's folder, and one log."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        self.log = open(os.path.join(work, "compositor.log"), "w+")

    def close(self):
        for _, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.log.close()

    def tail_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-3000:]


class Sway(Compositor):
    """A headless sway of our own, with wayvnc giving its seat a pointer and a keyboard."""

    def __init__(self, work):
        super().__init__(work)
        self.vnc = None
        # sway refuses to run as root; as root, it and wayvnc run as nobody in a folder of theirs.
        self.runtime = os.path.join(work, "sway")
        os.mkdir(self.runtime, 0o700)
        drop = []
        if os.geteuid() == 0:
            uid, gid = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
            os.chown(self.runtime, uid, gid)
            # PDEATHSIG again after the change of user, which clears it.
            drop = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--pdeathsig=KILL"]
        config = os.path.join(work, "sway.conf")
        with open(config, "w") as out:
            out.write(f"xwayland disable\noutput HEADLESS-1 mode {SCREEN_W}x{SCREEN_H}\n"
                      # Focus moves by clicks only, as the checks of modality need.
                      "focus_follows_mouse no\nmouse_warping none\n")
        vnc_config = os.path.join(work, "wayvnc.conf")
        open(vnc_config, "w").close()
        for path in (config, vnc_config):
            os.chmod(path, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.start("sway", drop + ["sway", "-c", config], env)
        self.socket = wait_for("sway's Wayland socket", lambda: self.find(lambda n: n.startswith("wayland-")
                                                                          and not n.endswith(".lock")))
        self.ipc_path = wait_for("sway's IPC socket", lambda: self.find(lambda n: n.startswith("sway-ipc.")))
        # A headless seat has no pointer; wayvnc adds a virtual pointer and keyboard to it, at its
        # start or once a client connects, as its version has it, so the client connects first.
        vnc_socket = os.path.join(self.runtime, "vnc")
        self.start("wayvnc", drop + ["wayvnc", "-C", vnc_config, "-u", vnc_socket],
                   dict(env, WAYLAND_DISPLAY=os.path.basename(self.socket)))
        self.vnc = Vnc(wait_for("wayvnc to take a connection", lambda: self.connect(vnc_socket)))
        check(self.vnc.size == (SCREEN_W, SCREEN_H), f"wayvnc shows {self.vnc.size}, not the output's size")
        wait_for("a seat with a pointer and a keyboard",
                 lambda: self.check_alive() or self.ipc("get_seats")[0].get("capabilities") == 3)

    def start(self, name, argv, env):
        self.procs.append((name, subprocess.Popen(argv, env=env, cwd=self.runtime, stdin=subprocess.DEVNULL,
                                           stdout=self.log, stderr=self.log, preexec_fn=die_with_parent)))

    def connect(self, path):
        """A stream connected to the socket at path, or None while it is not there or not listening."""
        self.check_alive()
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(path)
        except (FileNotFoundError, ConnectionRefusedError):
            sock.close()
            return None
        return sock

    def check_alive(self):
        for name, proc in self.procs:
            check(proc.poll() is None, f"{name} exited ({proc.returncode}) while starting")

    def find(self, wanted):
        """The first file of the runtime folder whose name is wanted, once there."""
        self.check_alive()
        names = sorted(n for n in os.listdir(self.runtime) if wanted(n))
        return os.path.join(self.runtime, names[0]) if names else None

    def ipc(self, kind, payload=""):
        """One request of sway's IPC through swaymsg: command runs commands, get_tree and get_seats read."""
        done = subprocess.run(["swaymsg", "-s", self.ipc_path, "-r", "-t", kind, *([payload] if payload else [])],
                              capture_output=True, text=True)
        check(done.stdout.strip(), f"swaymsg -t {kind}: {done.stderr.strip() or 'no reply'}")
        return json.loads(done.stdout)

    def command(self, text):
        results = self.ipc("command", text)
        failed = [r.get("error", "failed") for r in results if not r.get("success")]
        check(not failed, f"sway refused '{text}': {failed}")

    def views(self):
        found = []

        def walk(node, floating):
            if node.get("pid"):
                found.append(View(node, floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(self.ipc("get_tree"), False)
        return found

    def client_env(self, runtime):
        return dict(os.environ, WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=runtime)

    def close(self):
        if self.vnc:
            self.vnc.close()
        super().close()


class Session:
    """One sway and, at most, one game running in it."""

    def __init__(self, app, deal_helper):
        self.app_path = app
        self.deal_helper = deal_helper
        self.work = tempfile.mkdtemp(prefix="mirdony-wayland-")
        # The compositor's user must reach its own folder inside this one.
        os.chmod(self.work, 0o711)
        self.runtime = os.path.join(self.work, "client")
        os.mkdir(self.runtime, 0o700)
        self.sway = None
        self.app = None

    def start_compositor(self):
        self.sway = Sway(self.work)
        self.clients = self.sway.client_env(self.runtime)

    def start_game(self):
        self.stdout = open(os.path.join(self.work, "game.out"), "w+")
        self.stderr = open(os.path.join(self.work, "game.err"), "w+")
        self.app = launch_game(self.app_path, program_environment(self.runtime, self.sway.socket), self.stdout,
                               self.stderr)

    def stderr_text(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read()

    def check_quiet(self):
        text = self.stderr_text()
        check(text == "", f"the program wrote on stderr:\n{text}")
        note("nothing on stderr")

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.sway:
            self.sway.close()
        shutil.rmtree(self.work, ignore_errors=True)


    # ---- input and output ---------------------------------------------------------

    def shot(self):
        # Every wait reads the screen, so a program that died is caught here and not by a deadline.
        if self.app and self.app.poll() is not None:
            raise Failure(f"the program exited with status {self.app.returncode}")
        done = subprocess.run(["grim", "-t", "ppm", "-"], env=self.clients, capture_output=True)
        check(done.returncode == 0, f"grim failed: {done.stderr.decode().strip()}")
        return Shot(done.stdout, "grim")

    def click(self, x, y, button=1):
        # Pressed and released where it is, then parked; one write, so nothing comes between.
        self.sway.vnc.click(x, y, button, PARK)

    def key(self, name):
        self.sway.vnc.key(name)

    def game_views(self):
        return [v for v in self.sway.views() if v.app_id == APP_ID or v.name == TITLE]

    def new_view(self, known, what):
        def appeared():
            fresh = [v for v in self.sway.views() if v.id not in known]
            return fresh[0] if len(fresh) == 1 else None
        return wait_for(what, appeared)


class Game(screen.Game):
    """The game's window in sway's tree, which says where it stands."""

    def __init__(self, session):
        super().__init__(session)
        self.view = None

    def find_window(self):
        def one():
            views = self.s.game_views()
            return views if views else None
        views = wait_for("the game's window in sway's tree", one)
        check(len(views) == 1, f"{len(views)} windows of the game: {views}")
        self.view = views[0]
        return self.view

    def refresh(self):
        views = [v for v in self.s.sway.views() if v.id == self.view.id]
        check(views, "the game's window has left sway's tree")
        self.view = views[0]

    def area(self):
        # Read anew each time, as the window may have moved.
        self.refresh()
        v = self.view
        return v.x, v.y, v.w, v.h

    # ---- playing --------------------------------------------------------------------

    def blocked_press(self, what):
        """A press on a tile beside the hole that must move nothing while a box is open."""
        hole_col, hole_row = self.hole()
        col, row = next((c, r) for c, r in ((hole_col - 1, hole_row), (hole_col + 1, hole_row),
                                            (hole_col, hole_row - 1), (hole_col, hole_row + 1))
                        if 0 <= c < SIDE and 0 <= r < SIDE)
        self.press_cell(col, row)
        # Nothing is waited for, so a late move would show up at the next check of the board.
        time.sleep(0.3)
        self.wait_board(f"the board unchanged after a press on it behind {what}", bar=self.bar_now())

    # ---- menus ----------------------------------------------------------------------

    def open_menu(self, index, rows_expected, key=None):
        """Opens the index-th menu of the bar by a click on it, or by key, checks it is a popup
        under its item, and returns the centres of its rows."""
        lay = self.layout()
        before, items = self.plain_bar(lay)
        item = items[index]
        known = {v.id for v in self.s.sway.views()}
        if key:
            self.s.key(key)
        else:
            self.s.click(item["x"], item["y"])
        found = [None]

        # What changes inside the window below the item is the popup; sway's frame round the
        # window changes colour with the focus, so it is left out. The popup's top is read right
        # of the item, whose highlight below its caption changes too and is taller in a taller font.
        left, right, bottom = lay["x"], lay["x"] + lay["w"], lay["y"] + lay["h"]
        beside = item["right"] + 12

        def popup():
            extra = [v for v in self.s.sway.views() if v.id not in known]
            check(not extra, f"menu {index} opened as a window of its own: {extra}")
            shot = self.s.shot()
            changed_rows = [j for j in range(item["bottom"] + 2, bottom)
                            if shot.region(beside, j, right - beside, 1) != before.region(beside, j, right - beside, 1)]
            if not changed_rows:
                return None
            y0, y1 = changed_rows[0], changed_rows[-1]
            changed_cols = [i for i in range(left, right)
                            if any(shot.rgb(i, j) != before.rgb(i, j) for j in range(y0, y1 + 1, 3))]
            x0, x1 = changed_cols[0], changed_cols[-1]
            lines = runs([any(shot.dark(x, y) for x in range(x0 + 4, x1 - 3)) for y in range(y0 + 4, y1 - 3)])
            found[0] = (x0, y0, x1, y1, len(lines))
            if len(lines) != rows_expected:
                return None
            return x0, y0, [((x0 + x1) // 2, y0 + 4 + (a + b) // 2) for a, b in lines]
        try:
            x0, y0, rows = wait_for(f"a popup menu with {rows_expected} rows under menu {index}", popup)
        except Failure as error:
            raise Failure(f"{error}; last seen: {found[0]}") from None
        # Under its item: from the item's left edge, less the padding, and right below the bar.
        check(item["left"] - 12 <= x0 <= item["left"] and abs(y0 - (lay["y"] + lay["bar"])) <= 3,
              f"menu {index} opened at ({x0}, {y0}), not under its item at ({item['left']}, {lay['y'] + lay['bar']})")
        return rows

    def choose(self, index, row, rows_expected):
        rows = self.open_menu(index, rows_expected)
        self.s.click(*rows[row])


# ---- boxes --------------------------------------------------------------------------


def open_box(session, game, title, action):
    """Runs action, which opens a message box; checks it is a window titled title; moves it off the board."""
    known = {v.id for v in session.sway.views()}
    action()
    box = session.new_view(known, f"a box titled {title}")
    check(box.name == title, f"the box is titled {box.name!r}, not {title!r}")
    check(box.app_id == APP_ID, f"the box's app id is {box.app_id!r}")
    # Beside the board, so that the board behind it can be read.
    session.sway.command(f"[con_id={box.id}] move position 0 {SCREEN_H // 2 - box.h // 2}")
    # The game to the right edge, at about its height: a position is the frame's, title bar included.
    game.refresh()
    session.sway.command(f"[con_id={game.view.id}] move position {SCREEN_W - game.view.w - 2 * BAND} "
                         f"{max(0, game.view.y - 25)}")

    def placed():
        views = {v.id: v for v in session.sway.views()}
        if box.id not in views or game.view.id not in views:
            return None
        b, g = views[box.id], views[game.view.id]
        return (b, g) if b.x + b.w < g.x else None
    box, game.view = wait_for("the box and the game side by side", placed)
    return box


def box_buttons(session, box, count):
    """Centres of the box's count buttons, left to right: the dark runs of its lowest row."""
    found = [None]

    def drawn():
        shot = session.shot()
        # A default button's dark frame stands a few rows off its caption.
        lines = runs([any(shot.dark(box.x + x, box.y + y) for x in range(box.w)) for y in range(box.h)], gap=4)
        if not lines:
            return None
        top, bottom = lines[-1]
        cols = runs([any(shot.dark(box.x + x, box.y + y) for y in range(top, bottom + 1)) for x in range(box.w)],
                    gap=6)
        found[0] = [(box.x + (a + b) // 2, box.y + (top + bottom) // 2) for a, b in cols]
        return found[0] if len(found[0]) == count else None
    try:
        return wait_for(f"{count} buttons at the foot of the box", drawn)
    except Failure as error:
        raise Failure(f"{error}; found {found[0]}") from None


def wait_closed(session, box, what):
    wait_for(f"the box to close after {what}", lambda: box.id not in {v.id for v in session.sway.views()})


# ---- scenarios ----------------------------------------------------------------------


def scenario_window(session):
    def as_declared(game):
        view = game.view
        check(view.app_id == APP_ID, f"app id {view.app_id!r}, not the desktop entry's {APP_ID!r}")
        check(view.name == TITLE, f"window titled {view.name!r}, not {TITLE!r}")
        check(view.floating, "the window is tiled: sway floats only windows of a fixed size")
        check(0 <= view.x and view.x + view.w <= SCREEN_W and 0 <= view.y and view.y + view.h <= SCREEN_H,
              f"window {view} is not on the {SCREEN_W} x {SCREEN_H} output")
        note(f"app id {APP_ID}, title {TITLE}, floating {view.w} x {view.h} where sway put it")
    game, _, _ = screen.open_game(session, Game, as_declared)

    for col, row in game.solution[:3]:
        game.move(col, row)
    note("clicks on tiles beside the hole move them and advance the counter")

    # A click on the bare desktop takes the keyboard focus from the game: the menu must
    # still open as a popup of the window, under its item.
    session.click(SCREEN_W - 20, SCREEN_H - 20)
    wait_for("the game to lose the focus", lambda: not [v for v in session.sway.views() if v.focused])
    for name, row, fill in (("Классик", 1, BLACK), ("Стандарт", 2, BLUE), ("Тармик", 0, AMBER)):
        game.choose(1, row, 3)
        game.wait_style(fill, f"the tiles in the style {name}")
        note(f"style {name} from the menu bar, a popup under its item, fills the tiles with {fill}")
    game.wait_board("the same board and count back in amber", bar=game.bar_now())

    # The credits: modal, answered by a click on OK, then by Escape.
    for answer in ("click", "Escape"):
        items = game.bar_items(session.shot(), game.layout())
        box = open_box(session, game, TITLE, lambda: session.click(items[2]["x"], items[2]["y"]))
        game.blocked_press("the credits")
        check(box.id in {v.id for v in session.sway.views()}, "the credits closed on a press on the board")
        if answer == "click":
            session.click(*box_buttons(session, box, 1)[0])
        else:
            # The press on the board took the focus; a click on the box gives it back.
            session.click(box.x + box.w // 2, box.y + 8)
            session.key("Escape")
        wait_closed(session, box, answer)
        game.wait_board("the board and count unchanged after the credits", bar=game.bar_now())
        note(f"the credits box is a window of its own, blocks the board, and closes on {answer}")

    # From the keyboard: a press on the hole, which moves nothing, gives the window the focus;
    # F10 opens the first menu with its first item, Новая игра, chosen by Return.
    game.press_cell(*game.hole())
    wait_for("the game to take the focus",
             lambda: any(v.focused for v in session.sway.views() if v.id == game.view.id))
    game.wait_board("the board and count unchanged by a press on the hole", bar=game.bar_now())
    game.open_menu(0, 2, key="F10")
    session.key("Return")
    game.new_deal()
    game.move(*game.solution[0])
    note("F10 opens Игра as a popup under its item; Return on Новая игра deals again, the counter at 0")

    game.choose(0, 1, 2)
    wait_exit(session.app, "Игра > Выход")
    session.check_quiet()


def scenario_game(session):
    game, _, _ = screen.open_game(session, Game)
    for answer in ("Return", "Escape"):
        # The game's last move is what opens the question.
        box = open_box(session, game, "Confirm", game.play_out)
        game.see_move()
        note(f"the whole game played by {game.moves} clicks, each move and count seen; the question is a window"
             " titled Confirm")
        box_buttons(session, box, 2)
        game.blocked_press("the question")
        session.click(box.x + box.w // 2, box.y + 8)
        session.key(answer)
        if answer == "Escape":
            wait_exit(session.app, "Escape (No) on the question")
            break
        wait_closed(session, box, answer)
        game.new_deal()
        note("Enter (Yes) deals a new game and the program goes on")
    session.check_quiet()


def scenario_close(session):
    game, _, _ = screen.open_game(session, Game)
    game.move(*game.solution[0])
    # A fixed-size window keeps its size when the compositor asks for another; sway then
    # centres it in the larger frame, where this scenario reads nothing more.
    size = (game.view.w, game.view.h)
    check(game.view.declared == size, f"the window declares {game.view.declared}, not its size {size}")
    session.sway.command(f"[con_id={game.view.id}] resize set {size[0] + 100} {size[1] + 100}")
    time.sleep(0.3)
    game.refresh()
    check(game.view.declared == size, f"asked to resize, the window became {game.view.declared}")
    note("a resize request leaves the window at its fixed size")
    app_id = APP_ID.replace(".", "\\.")
    session.sway.command(f'[app_id="^{app_id}$"] kill')
    wait_exit(session.app, "the compositor's close request")
    session.check_quiet()


# ---- KWin ---------------------------------------------------------------------------

# What KWin's scripting prints of every window it manages, one line each; KWin 5.27 names the
# list and the client's rectangle otherwise than KWin 6.
KWIN_LIST = """var token = "%s";
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < all.length; ++i) {
    var w = all[i], f = w.frameGeometry || w.geometry, c = w.clientGeometry || w.bufferGeometry || f;
    if (String(w.internalId) == "%s") { %s }
    print("MIRDONY-WINDOW " + token + " " + JSON.stringify({id: String(w.internalId), name: w.caption,
        app_id: w.desktopFileName || w.resourceClass, x: c.x, y: c.y, w: c.width, h: c.height, fx: f.x, fy: f.y,
        fw: f.width, fh: f.height, maximizable: w.maximizable, modal: w.modal, active: w.active}));
}
print("MIRDONY-DONE " + token);
"""


class KWinView:
    """A window as KWin's scripting tells it: x, y, w, h its client area, fx ... fh with the frame."""

    def __init__(self, info):
        self.__dict__.update(info)

    def __repr__(self):
        return f"{self.app_id!r} {self.name!r} {self.w} x {self.h} at ({self.x}, {self.y})"


class KWin(Compositor):
    """kwin_wayland nested in the run's Xvfb (--x11-display), its one output the Xvfb's screen, on a
    session bus of its own; input and screenshots go through the Xvfb, windows are read through
    KWin's scripting. The binary is run from a copy, without the file capability that a container
    refuses, and its clients need KWIN_WAYLAND_NO_PERMISSION_CHECKS."""

    def __init__(self, work, display):
        super().__init__(work)
        self.display = display
        self.runs = 0
        self.runtime = os.path.join(work, "kwin")
        os.mkdir(self.runtime, 0o700)
        binary = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime, "DISPLAY": display,
                    "XDG_RUNTIME_DIR": self.runtime}
        screen.lend_user_name(self.runtime, self.env)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                                f"--address=unix:path={os.path.join(self.runtime, 'bus')}"], env=self.env,
                               stdout=subprocess.PIPE, stderr=self.log, text=True, preexec_fn=die_with_parent)
        self.procs.append(("dbus-daemon", bus))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.procs.append(("kwin_wayland", subprocess.Popen(
            [binary, "--x11-display", display, "--width", str(SCREEN_W), "--height", str(SCREEN_H),
             "--socket", "wayland-mirdony"], env=self.env, cwd=self.runtime, stdin=subprocess.DEVNULL,
            stdout=self.log, stderr=self.log, preexec_fn=die_with_parent)))
        self.socket = os.path.join(self.runtime, "wayland-mirdony")
        wait_for("KWin's Wayland socket", lambda: self.check_alive() or os.path.exists(self.socket))
        wait_for("KWin's scripting on the bus", lambda: self.views() is not None)

    def check_alive(self):
        for name, proc in self.procs:
            check(proc.poll() is None, f"{name} exited ({proc.returncode})")

    def dbus(self, path, method, *args):
        done = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.kde.KWin", path,
                               method, *args], env=self.env, capture_output=True, text=True)
        return done.stdout.split() if done.returncode == 0 else None

    def script(self, view=None, action=""):
        """Runs KWIN_LIST once, with action (JavaScript on w) on the window of view if given; the
        windows it told."""
        self.check_alive()
        self.runs += 1
        token = f"{os.getpid()}-{self.runs}"
        path = os.path.join(self.runtime, f"list-{self.runs}.js")
        with open(path, "w") as out:
            out.write(KWIN_LIST % (token, view.id if view else "", action))
        name = f"mirdony-{token}"
        loaded = self.dbus("/Scripting", "org.kde.kwin.Scripting.loadScript", f"string:{path}", f"string:{name}")
        if not loaded:
            return None
        # KWin 6 puts a script at /Scripting/Script<id>, KWin 5 at /<id>.
        number = loaded[-1]
        if self.dbus(f"/Scripting/Script{number}", "org.kde.kwin.Script.run") is None:
            self.dbus(f"/{number}", "org.kde.kwin.Script.run")
        found = None
        deadline = time.monotonic() + 2
        while found is None and time.monotonic() < deadline:
            with open(self.log.name, errors="replace") as log:
                text = log.read()
            if f"MIRDONY-DONE {token}" in text:
                found = [KWinView(json.loads(line.split(f"MIRDONY-WINDOW {token} ", 1)[1]))
                         for line in text.splitlines() if f"MIRDONY-WINDOW {token} " in line]
            else:
                time.sleep(0.02)
        self.dbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", f"string:{name}")
        return found

    def views(self):
        return self.script()

    def maximize(self, view):
        self.script(view, "w.setMaximize(true, true);")

    def move(self, view, x, y):
        """Moves the window, frame and all, to (x, y), as a drag of its title bar does."""
        self.script(view, f"w.frameGeometry = {{x: {x}, y: {y}, width: {view.fw}, height: {view.fh}}};")



class KWinSession(Session):
    """The game as a Wayland client of KWin, with the Xvfb's display in its environment too, as a
    session with XWayland has it: the game must choose Wayland, as KWin draws the title bar."""

    def start_compositor(self):
        self.kwin = KWin(self.work, os.environ["DISPLAY"])
        self.x_env = dict(os.environ)

    def start_game(self, seed=screen.FROZEN_SEED):
        env = dict(clean_env(), WAYLAND_DISPLAY=self.kwin.socket, XDG_RUNTIME_DIR=self.runtime,
                   DISPLAY=os.environ["DISPLAY"], XDG_SESSION_TYPE="wayland", KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
        self.stdout = open(os.path.join(self.work, "game.out"), "w+")
        self.stderr = open(os.path.join(self.work, "game.err"), "w+")
        self.app = launch_game(self.app_path, env, self.stdout, self.stderr, seed=seed)

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if getattr(self, "kwin", None):
            self.kwin.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def shot(self):
        if self.app and self.app.poll() is not None:
            raise Failure(f"the program exited with status {self.app.returncode}")
        done = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.x_env,
                              capture_output=True)
        check(done.returncode == 0, f"import failed: {done.stderr.decode().strip()}")
        return Shot(done.stdout)

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *map(str, args)], env=self.x_env, capture_output=True, text=True)
        check(done.returncode == 0, f"xdotool {' '.join(map(str, args))}: {done.stderr.strip()}")

    def click(self, x, y, button=1, repeat=1):
        # A hand's press comes a while after its move; the pointer then waits in a corner KWin leaves alone.
        self.xdotool("mousemove", x, y)
        time.sleep(0.2)
        self.xdotool("click", "--repeat", repeat, "--delay", 100, button)
        self.xdotool("mousemove", SCREEN_W - 2, SCREEN_H - 2)

    def key(self, name):
        self.xdotool("key", name)

    def game_views(self):
        return [v for v in self.kwin.views() or [] if v.app_id == APP_ID]


class KWinGame(Game):
    def __init__(self, session, seeds=None):
        screen.Game.__init__(self, session, seeds)
        self.view = None

    def find_window(self):
        def one():
            views = self.s.game_views()
            return views if len(views) == 1 else None
        self.view = wait_for("the game's one window in KWin's list", one)[0]
        return self.view

    def refresh(self):
        views = [v for v in self.s.game_views() if v.id == self.view.id]
        check(views, "the game's window has left KWin's list")
        self.view = views[0]


def check_centred(view, what):
    """The window with its frame in the middle of the output (KWin here has no panel) within 2 pixels."""
    off = (view.fx + view.fw / 2 - SCREEN_W / 2, view.fy + view.fh / 2 - SCREEN_H / 2)
    check(abs(off[0]) <= 2 and abs(off[1]) <= 2, f"{what} {view.fw} x {view.fh} with its frame at"
          f" ({view.fx}, {view.fy}) stands {off} off the output's centre")
    note(f"{what}, {view.fw} x {view.fh} with its frame, is centred on the {SCREEN_W} x {SCREEN_H} output")


def kwin_box(session, game, title, action):
    """Runs action, which opens a box: the box in KWin's list, titled title, modal and centred."""
    known = {v.id for v in session.game_views()}
    action()

    def opened():
        fresh = [v for v in session.game_views() if v.id not in known]
        return fresh[0] if len(fresh) == 1 and fresh[0].active else None
    box = wait_for(f"a box titled {title}, active", opened)
    # KWin 5 tells two windows of one caption apart by a number after the second one's.
    check(box.name == title or box.name.startswith(title + " <"), f"the box is titled {box.name!r}, not {title!r}")
    check(not box.maximizable, "KWin offers to maximize the box")
    check_centred(box, f"the box {title}")
    # Above the game, out of the board's way, so that the board shows; KWin 5 is not told that a
    # Qt 6.4 box is modal, so modality is what the board does: it takes no press.
    session.kwin.move(box, box.fx, 0)
    box = wait_for(f"the box {title} above the game", lambda: next(
        (v for v in session.game_views() if v.id == box.id and v.fy + v.fh <= game.view.fy), None))
    return box


def scenario_kwin(session):
    def as_declared(game):
        view = game.view
        check(view.name == TITLE, f"window titled {view.name!r}, not {TITLE!r}")
        # A fixed-size window, which Breeze gives no maximize button.
        check(not view.maximizable, "KWin offers to maximize the window")
        check_centred(view, "the window")
        wait_for("the game's window to be the active one at its start",
                 lambda: game.refresh() or game.view.active)
        note("KWin makes the game's window the active one at its start")
    # The deal of the fewest clicks of so many seeds, as the managed X11 scenarios play.
    game = KWinGame(session, seeds=20000)
    session.start_game(game.seed)
    game.find_window()
    as_declared(game)
    _, lay = game.learn_deal()
    dealt = (game.view.x, game.view.y, game.view.w, game.view.h)

    def holds(what):
        def back():
            game.refresh()
            return (game.view.x, game.view.y, game.view.w, game.view.h) == dealt
        wait_for(f"the window at its size and place after {what}", back)
        game.wait_board(f"the board and count unchanged after {what}", bar=game.bar_now())
        note(f"{what}: the window stands at its size and place, the board unchanged in it")
    # The title bar: KWin's frame above the client area.
    title_bar = (lay["x"] + 20, (game.view.fy + game.view.y) // 2)
    session.click(*title_bar, repeat=2)
    time.sleep(0.5)
    holds("a double-click on the title bar")
    session.kwin.maximize(game.view)
    time.sleep(0.5)
    holds("a maximize request")

    items = game.bar_items(session.shot(), game.layout())
    box = kwin_box(session, game, TITLE, lambda: session.click(items[2]["x"], items[2]["y"]))
    game.blocked_press("the credits")
    session.click(box.fx + box.fw // 2, box.y + 8)
    session.key("Return")
    wait_for("the credits box to close", lambda: box.id not in {v.id for v in session.game_views()})
    game.wait_board("the board and count unchanged after the credits", bar=game.bar_now())
    box = kwin_box(session, game, "Confirm", game.play_out)
    game.see_move()
    note(f"the whole game played by {game.moves} clicks, each move and count seen")
    game.blocked_press("the question")
    session.click(box.fx + box.fw // 2, box.y + 8)
    session.key("Escape")
    wait_exit(session.app, "Escape (No) on the question")
    session.check_quiet()


SCENARIOS = {"window": scenario_window, "game": scenario_game, "close": scenario_close, "kwin": scenario_kwin}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument(screen.ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.scenario == "kwin":
        # KWin runs nested in an X server of the run's own.
        screen.private_display(f"{SCREEN_W}x{SCREEN_H}x24")

    def report(session):
        if args.scenario == "kwin":
            if not getattr(session, "kwin", None):
                return None
            details = [f"windows: {session.kwin.script()}"]
            if session.app:
                details.append("---- program stderr ----\n" + session.stderr_text()[-3000:])
            details.append("---- compositor output ----\n" + session.kwin.tail_log())
            return (f"wayland-{args.scenario}-failure.png",
                    lambda path: subprocess.run(["import", "-window", "root", path], env=session.x_env,
                                                capture_output=True), *details)
        if not session.sway:
            return None
        try:
            windows = f"windows: {session.sway.views()}"
        except (OSError, Failure, ValueError) as gone:
            windows = f"sway's tree unreadable: {gone}"
        details = [windows]
        if session.app:
            details.append("---- program stderr ----\n" + session.stderr_text()[-3000:])
        details.append("---- compositor output ----\n" + session.sway.tail_log())
        return (f"wayland-{args.scenario}-failure.png",
                lambda path: subprocess.run(["grim", path], env=session.clients, capture_output=True), *details)

    def play(session):
        session.start_compositor()
        SCENARIOS[args.scenario](session)
    kind = KWinSession if args.scenario == "kwin" else Session
    return run_session(lambda: kind(args.app, args.deal), play, report)


if __name__ == "__main__":
    sys.exit(main())
