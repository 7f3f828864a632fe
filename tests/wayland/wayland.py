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
    AMBER, BAND, BLACK, BLUE, DEADLINE, SIDE, Failure, Shot, check, clean_env, die_with_parent, freeze_clock,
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


class Sway:
    """A headless sway of our own, with wayvnc giving its seat a pointer and a keyboard."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        self.vnc = None
        self.log = open(os.path.join(work, "compositor.log"), "w+")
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
        for _, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.log.close()

    def tail_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-3000:]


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
        env = freeze_clock(program_environment(self.runtime, self.sway.socket))
        self.stdout = open(os.path.join(self.work, "game.out"), "w+")
        self.stderr = open(os.path.join(self.work, "game.err"), "w+")
        self.app = subprocess.Popen([self.app_path], env=env, stdin=subprocess.DEVNULL, stdout=self.stdout,
                                    stderr=self.stderr, preexec_fn=die_with_parent)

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


SCENARIOS = {"window": scenario_window, "game": scenario_game, "close": scenario_close}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()

    def report(session):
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
    return run_session(lambda: Session(args.app, args.deal), play, report)


if __name__ == "__main__":
    sys.exit(main())
