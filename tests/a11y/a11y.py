#!/usr/bin/python3
# Reads and plays the built game over the AT-SPI accessibility bus alone, as a screen reader does.
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from screen import (  # noqa: E402
    AMBER, BLACK, DEADLINE, FROZEN_SEED, HOLE, ON_DISPLAY, SIDE, WHITE, Board, Failure, Shot, check, clean_env,
    arrows, die_with_parent, launch_game, lend_user_name, note, private_display, report_failure, type_keys,
    unmount_below, wait_exit, wait_for)

SCREEN = "640x480x24"
TITLE = 'Игра "Мирдоны"'
HOLE_NAME = "пусто"
# A call from the bus that does not come back within this fails instead of hanging.
CALL_TIMEOUT_MS = 5000
# libatspi's error codes for a call to a program that has gone (APPLICATION_GONE) and for a call
# the bus could not complete (IPC); its typelib does not carry them.
ATSPI_GONE_OR_BROKEN = (0, 1)


def test_env(folder):
    """What every process of the run sees: the tests' clean environment on the X platform, our own folders.
    dbus-run-session then gives its children the run's own session bus."""
    env = clean_env(platform="xcb")
    # An accessibility bus from outside would stand in for the run's own.
    env.pop("AT_SPI_BUS_ADDRESS", None)
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "runtime")
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime)
    return env


# ---- on the bus ---------------------------------------------------------------------------

class Bus(Board):
    """The game under test and what pyatspi sees of it; dealt the frozen clock's deal, or deal's."""

    def __init__(self, app, deal_helper, log, deal=None):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        import pyatspi
        self.Atspi, self.GLib, self.pyatspi = Atspi, GLib, pyatspi
        Atspi.set_timeout(CALL_TIMEOUT_MS, 3 * CALL_TIMEOUT_MS)
        super().__init__(deal_helper)
        self.seed = FROZEN_SEED
        if deal:
            self.seed, self.dealt, self.solution = deal.seed, deal.dealt, deal.solution
            self.board = list(self.dealt)
        self.app_path, self.log, self.proc, self.app = app, log, None, None
        # An X connection of its own, for typing keys; made once there are some.
        self.x = None
        # Name changes heard, by the path of their source. Listening from before the game
        # starts, so that Qt knows at its start that someone listens.
        self.heard = []
        self.listener = Atspi.EventListener.new(lambda event: self.heard.append(event.source.path))
        self.listener.register("object:property-change:accessible-name")
        # Objects that told of taking the focus, by path, as a screen reader hears of them.
        self.focus_heard = []
        self.focus_listener = Atspi.EventListener.new(
            lambda event: event.detail1 and self.focus_heard.append(event.source.path))
        self.focus_listener.register("object:state-changed:focused")
        # What the game announced, where the build announces its moves.
        self.announced = []
        self.announce_listener = Atspi.EventListener.new(lambda event: self.announced.append(event.any_data))
        self.announce_listener.register("object:announcement")
        self.announces = False
        # The window manager the game runs under, if any.
        self.wm = None

    def start_game(self):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.proc = launch_game(self.app_path, env, self.log, seed=self.seed, on_bus=True)

    def alive(self):
        if self.proc and self.proc.poll() is not None:
            raise Failure(f"the program exited with status {self.proc.returncode}")
        return True

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait(self, what, probe, timeout=DEADLINE):
        def step():
            self.alive()
            self.pump()
            return probe()
        return wait_for(what, step, timeout)

    # ---- reading ------------------------------------------------------------------

    def frame(self):
        def found():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                for window in children(app):
                    if is_role(window, "FRAME") and window.name == TITLE:
                        self.app = app
                        # Every read goes to the program, never to a copy kept here.
                        app.set_cache_mask(self.Atspi.Cache.NONE)
                        return window
            return None
        return self.wait(f"a frame named {TITLE} on the bus", found)

    def parts(self):
        frame = self.frame()
        kids = children(frame)
        check([k.getRole() for k in kids] == roles("MENU_BAR", "TABLE"),
              f"the frame holds {[k.getRoleName() for k in kids]}, not the menu bar and the table")
        return frame, kids[0], kids[1]

    def item(self, bar, name):
        for item in children(bar):
            if item.name == name:
                return item
        raise Failure(f"no item {name} in the menu bar, only {[i.name for i in children(bar)]}")

    def submenu_item(self, bar, menu, name):
        popup = children(self.item(bar, menu))[0]
        for item in children(popup):
            if item.name == name:
                return popup, item
        raise Failure(f"no item {name} under {menu}")

    def cell(self, table, col, row):
        return table.queryTable().getAccessibleAt(row, col)

    def names(self, table):
        return [c.name for c in children(table)]

    def expected_names(self):
        return [HOLE_NAME if v == HOLE else str(v) for v in self.board]

    def dialog(self, title):
        def found():
            for window in children(self.app):
                # "alert" is what Qt's message boxes are on the bus.
                if is_role(window, "ALERT") and window.name == title and showing(window):
                    return window
            return None
        return self.wait(f"a box titled {title} on the bus", found)

    def wait_closed(self, window, what):
        def gone():
            try:
                return not showing(window) or window.path not in [w.path for w in children(self.app)]
            except Exception:
                return True
        self.wait(f"{what} to close", gone)

    def shot(self):
        self.alive()
        done = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True)
        check(done.returncode == 0, f"import failed: {done.stderr.decode().strip()}")
        return Shot(done.stdout)


    def focused(self, *within):
        """Every object under within that says it has the focus."""
        found = []
        for acc in within:
            for node in [acc] + descendants(acc):
                if node.getState().contains(self.pyatspi.STATE_FOCUSED):
                    found.append(node)
        return found

    def expect_focus(self, what, target, within, mark, description=None):
        """Waits until target alone of within is focused, having told of it since mark; a callable
        target is asked at each look, for an object the game may make anew as the key is handled.
        Returns the target focused."""
        def told():
            found[0] = target() if callable(target) else target
            return ([f.path for f in self.focused(*within)] == [found[0].path]
                    and found[0].path in self.focus_heard[mark:])
        found = [None]
        try:
            self.wait(f"{what} to have the focus", told)
        except Failure as error:
            now = [(f.getRoleName(), f.name) for f in self.focused(*within)]
            raise Failure(f"{error}; focused now: {now}") from None
        target = found[0]
        if description is not None:
            check(target.description == description,
                  f"{what} is described {target.description!r}, not {description!r}")
        return target

    def keys(self, *keys):
        mark = len(self.focus_heard)
        if self.x is None:
            from Xlib import display
            self.x = display.Display()
        check(type_keys(self.x, keys), f"{' '.join(keys)}: not each a keysym on a key's plain level")
        return mark

    def give_keyboard(self, title, besides=None):
        """What a window manager does: the keyboard to the window of that title, other than besides;
        returns the window."""
        def found():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                 capture_output=True, text=True).stdout.split()
            return [w for w in out if w != besides]
        windows = wait_for(f"a window {title} on the X server", found)
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
        return windows[0]

    # ---- playing ------------------------------------------------------------------

    def move(self, bar, table, col, row, last=False):
        """Presses a cell beside the hole through its action and waits for the bus to tell of the move."""
        at = self.hole()
        cell, hole = self.cell(table, col, row), self.cell(table, *at)
        tile = self.slide(col, row)
        counter = children(bar)[-1]
        mark = len(self.heard)
        press(cell)
        caption = f"Ходов: {self.moves}"
        try:
            # The cell the tile comes to is read where it is now, as it may be a new object (below).
            self.wait("the cells and the counter to read the move",
                      lambda: cell.name == HOLE_NAME and self.cell(table, *at).name == str(tile)
                      and counter.name == caption)
            # The cell the tile comes to takes the focus; where there are no announcements it is a
            # new object then, not a name change.
            if not last:
                self.wait("name-change events of both cells and the counter",
                          lambda: {cell.path, counter.path} <= set(self.heard[mark:])
                          and (hole.path in self.heard[mark:] or self.cell(table, *at).path != hole.path))
        except Failure as error:
            raise Failure(f"move {self.moves}, tile {tile} at ({col}, {row}): {error}; the cell reads "
                          f"{cell.name!r}, the old hole {self.cell(table, *at).name!r}, the counter"
                          f" {counter.name!r}") from None

    def play_out(self, bar, table):
        for i, (col, row) in enumerate(self.solution):
            self.move(bar, table, col, row, last=i + 1 == len(self.solution))
        self.check_solved()

    def new_deal(self, bar, table):
        self.redeal()
        self.wait("a new deal on the bus, the counter at 0",
                  lambda: self.names(table) == self.expected_names() and children(bar)[-1].name == "Ходов: 0")


def role(name):
    """A role by its AT-SPI enum: the names that getRoleName gives change between at-spi2-core
    releases ("push button", later "button"), the enums do not."""
    import pyatspi
    return getattr(pyatspi, f"ROLE_{name}")


def roles(*names):
    return [role(name) for name in names]


def is_role(acc, name):
    return acc.getRole() == role(name)


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def descendants(acc):
    found = []
    for child in children(acc):
        found.append(child)
        found += descendants(child)
    return found


def showing(acc):
    import pyatspi
    state = acc.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def extents(acc):
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def actions(acc):
    action = acc.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def perform(acc, name, ends_program=False):
    """ends_program: the action ends the program, whose reply may then be lost on the way out."""
    from gi.repository import GLib
    names, what = actions(acc), acc.name
    check(name in names, f"{acc.getRoleName()} {what!r} offers {names}, not {name}")
    try:
        # Fails after CALL_TIMEOUT_MS if the program does not answer, as when a box runs inside the call.
        done = acc.queryAction().doAction(names.index(name))
    except GLib.Error as error:
        # A program that ends on the request may be gone before its reply leaves: the call then fails
        # as the program gone or the bus's call broken. No fault, as long as it really ends well,
        # which the caller then waits for.
        if ends_program and error.domain == "atspi_error" and error.code in ATSPI_GONE_OR_BROKEN:
            return
        raise
    # libatspi may also take a reply lost so for false, with no error (seen on Debian 13); the
    # caller's wait for the program's end still tells a refusal, after which the program stays.
    check(done or ends_program, f"{name} on {what!r} was refused")


def press(acc, ends_program=False):
    perform(acc, "Press", ends_program)


def box_parts(box):
    """The box's label texts and its push buttons with their actions."""
    labels = [d.name for d in descendants(box) if is_role(d, "LABEL") and d.name]
    buttons = {d.name: d for d in descendants(box) if is_role(d, "PUSH_BUTTON")}
    for name, button in buttons.items():
        check("Press" in actions(button), f"the button {name} offers no Press")
    return labels, buttons


# ---- scenarios -------------------------------------------------------------------------------

def application_locale(frame):
    """What the game answers AT-SPI's Application.GetLocale with, for messages: libatspi has no call
    for it, so it goes raw, to the connection of the game's process on the accessibility bus."""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()[0]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def call(name, path, interface, member, args=None):
        return bus.call_sync(name, path, interface, member, args, None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS,
                             None).unpack()
    names = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]
    game = [name for name in names if name.startswith(":") and
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0] == frame.get_process_id()]
    check(len(game) == 1, f"the game's process has {len(game)} connections on the accessibility bus")
    lc_messages = 5
    return call(game[0], "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Application", "GetLocale",
                GLib.Variant("(u)", (lc_messages,)))[0]


def scenario_tree(bus):
    """The tree as a screen reader finds it, each part where the screen shows it."""
    bus.start_game()
    frame, bar, table = bus.parts()
    check(is_role(frame, "FRAME") and frame.name == TITLE, "the window is no frame named with the caption")
    items = children(bar)
    seen = [(i.getRole(), i.name, actions(i)) for i in items]
    item = role("MENU_ITEM")
    check(seen == [(item, "Игра", ["ShowMenu"]), (item, "Cтиль", ["ShowMenu"]),
                   (item, "???", ["Press"]), (item, "Ходов: 0", ["Press"])],
          f"the menu bar holds {[(i.getRoleName(), name, acts) for i, (_, name, acts) in zip(items, seen)]}")
    for menu, wanted in (("Игра", ["Новая игра", "Выход"]), ("Cтиль", ["Тармик", "Классик", "Стандарт"])):
        kids = children(bus.item(bar, menu))
        check([k.getRole() for k in kids] == roles("POPUP_MENU"), f"{menu} holds {[k.getRoleName() for k in kids]}")
        rows = [(k.getRole(), k.name, actions(k)) for k in children(kids[0])]
        check(rows == [(item, n, ["Press"]) for n in wanted],
              f"the closed submenu of {menu} reads {[(k.getRoleName(), k.name) for k in children(kids[0])]}")
        check(kids[0].parent.name == menu, f"the submenu of {menu} names {kids[0].parent.name!r} as its parent")
    note("a frame named with the caption holds the menu bar, its items, both closed submenus and the counter")
    locale = application_locale(frame)
    check(locale == "ru_RU", f"the application's locale is {locale!r} under {os.environ.get('LC_ALL')!r}, not ru_RU")
    note(f"the application's locale is {locale} under the tests' {os.environ.get('LC_ALL')}")

    shot = bus.shot()
    frame_box, bar_box = extents(frame), extents(bar)
    before = None
    for item in items:
        box = extents(item)
        x, y, w, h = box
        check(showing(item), f"{item.name} is not showing and visible")
        check(inside(box, bar_box) and inside(bar_box, frame_box), f"{item.name} at {box} is outside the bar {bar_box}")
        check(before is None or x >= before[0] + before[2] or y >= before[1] + before[3],
              f"{item.name} at {box} overlaps the item before it at {before}")
        check(any(shot.dark(x + i, y + j) for i in range(w) for j in range(h)), f"no caption drawn inside {item.name}'s {box}")
        before = box
    note("each menu-bar item is showing, in bar order, with its caption drawn inside its extents")

    grid = table.queryTable()
    check((grid.nRows, grid.nColumns, table.childCount) == (4, 4, 16),
          f"the table has {grid.nRows} rows, {grid.nColumns} columns, {table.childCount} children")
    check(table.name, "the table has no name")
    cells = children(table)
    band = shot.rgb(extents(table)[0] + 49, extents(table)[1] + 49)
    check(band not in (BLACK, WHITE, AMBER), f"the gap colour {band} cannot be told from the cells")
    for i, cell in enumerate(cells):
        row, col = divmod(i, SIDE)
        check(is_role(cell, "TABLE_CELL"), f"child {i} of the table is a {cell.getRoleName()}")
        check(grid.getAccessibleAt(row, col).path == cell.path, f"cell ({row}, {col}) is not child {i}")
        check((grid.getRowAtIndex(i), grid.getColumnAtIndex(i)) == (row, col), f"child {i} is not at ({row}, {col})")
        check(actions(cell) == ["Press"], f"cell {i} offers {actions(cell)}")
        x, y, w, h = extents(cell)
        check((w, h) == (49, 49), f"cell {i} is {w} x {h}")
        fill = WHITE if bus.dealt[i] == HOLE else AMBER
        check(shot.rgb(x + 3, y + 3) == fill and shot.rgb(x + 45, y + 45) == fill,
              f"cell {i} ({cell.name}) does not show {fill} inside its extents {x, y, w, h}")
        check(shot.rgb(x, y) == BLACK and shot.rgb(x + 48, y + 48) == BLACK,
              f"cell {i}'s extents do not start and end on its outline")
        check(shot.rgb(x + 49, y + 49) == band, f"cell {i}'s extents do not end before the gap")
    check(bus.names(table) == bus.expected_names(), f"the table reads {bus.names(table)}, not the deal {bus.dealt}")
    note("the table reads the seeded deal, 4 x 4 cells with their rows and columns, each on its square on screen")

    # The real mouse where the bus says an item is.
    style = bus.item(bar, "Cтиль")
    popup = children(style)[0]
    x, y, w, h = extents(style)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
    bus.wait("the style menu to show after a click at the item's extents", lambda: showing(popup))
    popup_box = extents(popup)
    for row in children(popup):
        check(inside(extents(row), popup_box), f"{row.name} at {extents(row)} is outside its menu at {popup_box}")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    bus.wait("the style menu to close on Escape", lambda: not showing(popup))
    note("a click at the extents the bus gives opens that item's submenu, whose rows lie inside it")


def scenario_game(bus):
    """Whole games through the cells' Press alone; the question answered through its buttons."""
    bus.start_game()
    frame, bar, table = bus.parts()
    check(bus.names(table) == bus.expected_names(), f"the table reads {bus.names(table)}, not the deal")
    for answer in ("Yes", "No"):
        bus.play_out(bar, table)
        # The solving Press has returned; the question is open now, outside that call.
        box = bus.dialog("Confirm")
        labels, buttons = box_parts(box)
        check(any("Вы сделали %d ходов" % bus.moves in text for text in labels),
              f"the question's labels read {labels}")
        check(sorted(buttons) == ["No", "Yes"], f"the question offers {sorted(buttons)}")
        check(bus.names(table) == bus.expected_names() and children(bar)[-1].name == f"Ходов: {bus.moves}",
              "behind the question the bus does not read the solved board and the final count")
        note(f"{bus.moves} presses through the cells' actions solve the deal, each move and count heard on the bus;"
             f" the question is a box titled Confirm with Yes and No")
        press(buttons[answer])
        if answer == "No":
            wait_exit(bus.proc, "No pressed through the bus")
            return
        bus.wait_closed(box, "the question")
        bus.new_deal(bar, table)
        note("Yes pressed through the bus deals again and resets the counter")


def scenario_menus(bus):
    """The menu commands through the items' actions."""
    bus.start_game()
    frame, bar, table = bus.parts()
    for col, row in bus.solution[:3]:
        bus.move(bar, table, col, row)

    popup, new_game = bus.submenu_item(bar, "Игра", "Новая игра")
    perform(bus.item(bar, "Игра"), "ShowMenu")
    bus.wait("the game menu to show after ShowMenu", lambda: showing(popup))
    press(new_game)
    bus.wait("the game menu to close after its item's Press", lambda: not showing(popup))
    bus.new_deal(bar, table)
    note("ShowMenu opens Игра and Press on Новая игра deals again, the counter back at 0")

    popup, classic = bus.submenu_item(bar, "Cтиль", "Классик")
    perform(bus.item(bar, "Cтиль"), "ShowMenu")
    bus.wait("the style menu to show after ShowMenu", lambda: showing(popup))
    press(classic)
    cells = children(table)

    def black():
        shot = bus.shot()
        return all(shot.rgb(extents(c)[0] + 3, extents(c)[1] + 3) == (WHITE if c.name == HOLE_NAME else BLACK)
                   for c in cells)
    bus.wait("black tiles at the cells' extents", black)
    check(bus.names(table) == bus.expected_names(), "the style changed the board")
    note("Press on Классик repaints the tiles black, the cells' names as they were")

    press(bus.item(bar, "???"))
    box = bus.dialog(TITLE)
    labels, buttons = box_parts(box)
    check(any("2007" in text for text in labels), f"the credits box's labels read {labels}")
    check(list(buttons) == ["OK"], f"the credits box offers {list(buttons)}")
    press(buttons["OK"])
    bus.wait_closed(box, "the credits box")
    note("Press on ??? shows the credits box, titled with the title, closed by its OK's Press")

    popup, leave = bus.submenu_item(bar, "Игра", "Выход")
    perform(bus.item(bar, "Игра"), "ShowMenu")
    bus.wait("the game menu to show", lambda: showing(popup))
    press(leave, ends_program=True)
    wait_exit(bus.proc, "Press on Выход")


# The scenarios that play whole games, by presses or by keys, play a short deal found by search:
# of the seeds from the frozen clock's on, the deals of at most so many clicks (a11y_deals), the
# one whose keyboard game checks every kind of step in the fewest keys. The long frozen-clock
# deal would only repeat those steps, a hundred times over.
SHORT_DEAL = {"game", "keys", "paths"}
SEARCH_SEEDS = 20000
SEARCH_CLICKS = 40
KEY_KINDS = {"Left", "Right", "Up", "Down", "a slide left", "a slide right", "a slide up", "a slide down",
             "Space", "Return"}


class Deal:
    def __init__(self, seed, dealt, solution):
        self.seed, self.dealt, self.solution = seed, dealt, solution


def parse_deals(text):
    """The deals a11y_deals prints: a "seed" line, then the board, the hole and the clicks."""
    deals, fields = [], {}
    for line in text.splitlines():
        key, _, value = line.partition(" ")
        fields[key] = value
        if key == "clicks":
            deals.append(Deal(int(fields["seed"]), [int(v) for v in fields["board"].split()],
                              [tuple(map(int, c.split(","))) for c in value.split()]))
    return deals


def slide_key(i):
    """The keyboard game slides its moves by Return and Space in turn."""
    return "space" if i % 2 else "Return"


def key_route(deal):
    """The kinds of step scenario_keys checks on deal, and how many keys its game takes: each arrow
    to a tile, and each slide but the solving one, which the question follows."""
    i = deal.dealt.index(HOLE)
    # The cursor starts on the hole, and follows each tile into it.
    hole = cursor = (i % SIDE, i // SIDE)
    kinds, keys = set(), 0
    for i, (col, row) in enumerate(deal.solution):
        steps = arrows(cursor, (col, row))
        if i + 1 < len(deal.solution):
            way = {(-1, 0): "left", (1, 0): "right", (0, -1): "up", (0, 1): "down"}[(hole[0] - col, hole[1] - row)]
            kinds |= set(steps) | {f"a slide {way}", "Space" if slide_key(i) == "space" else "Return"}
        keys += len(steps) + 1
        cursor, hole = hole, (col, row)
    return kinds, keys


def search_deal(helper, route=None, wanted=None):
    """Of the seeds searched, the deal whose keyboard game has every kind of step wanted in the
    fewest keys, by route: (kinds of step, keys) of a deal's game. This script's by default."""
    route, wanted = route or key_route, wanted or KEY_KINDS
    check(helper, "the short deal needs the a11y_deals helper (--deals)")
    done = subprocess.run([helper, str(FROZEN_SEED), str(SEARCH_SEEDS), str(SEARCH_CLICKS)], capture_output=True,
                          text=True, check=True)
    best, fewest = None, None
    for deal in parse_deals(done.stdout):
        kinds, keys = route(deal)
        if wanted <= kinds and (fewest is None or keys < fewest):
            best, fewest = deal, keys
    check(best, f"no seed of {FROZEN_SEED} to {FROZEN_SEED + SEARCH_SEEDS - 1} deals a game of at most {SEARCH_CLICKS}"
                f" clicks with every kind of step: {sorted(wanted)}")
    note(f"seed {best.seed} deals a game of {len(best.solution)} moves, {fewest} keys, with every kind of step")
    return best


def scenario_keys(bus):
    """A whole game and the menu bar by the keys, the focused object read from the bus at every step."""
    bus.start_game()
    frame, bar, table = bus.parts()
    mark = len(bus.focus_heard)
    window = bus.give_keyboard(TITLE)
    state = table.getState()
    check(state.contains(bus.pyatspi.STATE_FOCUSABLE) and not state.contains(bus.pyatspi.STATE_FOCUSED),
          "the table is not focusable, or says it has the focus itself")
    cursor = bus.hole()
    # A deal is news of the cursor's cell: its description, or where the build announces, an announcement.
    bus.expect_focus("the cursor's cell, on the hole, once the window is active", lambda: bus.cell(table, *cursor),
                     (frame,), mark, description="" if bus.announces else "Новая игра, Ходов: 0")
    check(bus.cell(table, *cursor).name == HOLE_NAME, "the cursor does not start on the hole")
    note("with the window active, the cell on the hole is the focused object, told as it takes the focus")

    for i, (col, row) in enumerate(bus.solution):
        last = i + 1 == len(bus.solution)
        for key in arrows(cursor, (col, row)):
            mark = bus.keys(key)
            cursor = (cursor[0] + (key == "Right") - (key == "Left"), cursor[1] + (key == "Down") - (key == "Up"))
            cell = bus.cell(table, *cursor)
            bus.expect_focus(f"the cell {cursor} after {key}", cell, (frame,), mark, description="")
            check(cell.name == bus.expected_names()[cursor[1] * SIDE + cursor[0]], f"the cell {cursor} reads {cell.name!r}")
        # The cursor follows its tile into the hole, and tells the count there: as the cell's
        # description, or where the build announces, in an announcement of the tile and the count.
        cursor = bus.hole()
        tile = bus.slide(col, row)
        told = len(bus.announced)
        mark = bus.keys(slide_key(i))
        news = f"{tile}, Ходов: {bus.moves}"
        # The solving move's count is the question's, and is not announced.
        if bus.announces and not last:
            bus.wait(f"move {bus.moves}: the announcement {news!r}", lambda: news in bus.announced[told:])
        if not last:
            # Where there are no announcements the cell is a new object once the key is handled.
            cell = bus.expect_focus(f"move {bus.moves}: the cell {cursor} the tile {tile} came to",
                                    lambda: bus.cell(table, *cursor), (frame,), mark,
                                    description="" if bus.announces else f"Ходов: {bus.moves}")
            check(cell.name == str(tile), f"move {bus.moves}: the focused cell reads {cell.name!r}, not {tile}")
    bus.check_solved()
    note(f"{bus.moves} moves by arrows and Space or Return, the focused cell read after every key;"
         " after each slide it is the moved tile's, " + ("the tile and the count announced" if bus.announces
                                                         else "described by the count"))

    box = bus.dialog("Confirm")
    bus.give_keyboard("Confirm")
    _, buttons = box_parts(box)
    bus.wait("Yes focused in the question", lambda: buttons["Yes"].getState().contains(bus.pyatspi.STATE_FOCUSED))
    # No window manager gives the window the keyboard back: the game takes it itself.
    mark = bus.keys("Return")
    bus.wait_closed(box, "the question")
    bus.redeal()
    cursor = bus.hole()
    bus.expect_focus("the cursor's cell on the new hole after Yes", lambda: bus.cell(table, *cursor), (frame,), mark)
    check(children(bar)[-1].name == "Ходов: 0", "the counter is not back at 0")
    note("Return takes the question's focused Yes; the cell on the new hole has the focus again")

    # The bar from the keyboard: F10, then Left and Right through all four items.
    game_popup = children(bus.item(bar, "Игра"))[0]
    style_popup = children(bus.item(bar, "Cтиль"))[0]
    steps = [("F10", "Новая игра", game_popup), ("Left", "Ходов: 0", bar), ("Left", "???", bar),
             ("Left", "Тармик", style_popup), ("Left", "Новая игра", game_popup), ("Right", "Тармик", style_popup),
             ("Right", "???", bar), ("Right", "Ходов: 0", bar)]
    for key, name, holder in steps:
        mark = bus.keys(key)
        target = bus.item(bar, name) if holder is bar else [k for k in children(holder) if k.name == name][0]
        bus.expect_focus(f"{name} after {key}", target, (frame,), mark)
    note("F10 opens Игра; Left and Right go round all four items of the bar, ??? and the counter included,"
         " each focused and told as it is reached")
    mark = bus.keys("Escape")
    bus.expect_focus("the cursor's cell after Escape", lambda: bus.cell(table, *cursor), (frame,), mark)
    mark = bus.keys("F10", "Escape")
    bus.expect_focus("the cursor's cell after Escape in a submenu", lambda: bus.cell(table, *cursor), (frame,), mark)
    note("Escape, on the counter or in a submenu, gives the focus back to the cursor's cell")

    bus.keys("F10", "Left", "Left", "Return")
    box = bus.dialog(TITLE)
    bus.give_keyboard(TITLE, besides=window)
    mark = bus.keys("Return")
    bus.wait_closed(box, "the credits box")
    bus.expect_focus("the cursor's cell after the credits box", lambda: bus.cell(table, *cursor), (frame,), mark)
    note("Return on ??? opens the credits box; once it closes the cursor's cell has the focus again")

    bus.keys("F10", "Down", "Return")
    wait_exit(bus.proc, "F10, Down and Return on Выход")


# The paths through the bar and the boxes of tests/tst_keyboard.cpp's keysNeverLost, on the real
# program: each row starts with the cursor's cell on the hole of a fresh deal focused, and ends so,
# with Left or Right moving the focus. A step is a key, typed once the last key's focus news is in;
# "Late<key>", typed right after the last, before the window system has given the keys back;
# "Click<n>", a click on the bar's nth item; "Box", waiting for the box the last step opened to
# have the keys; "OK" and "Yes", a click on that button of it; "Solve", the deal played out through
# the cells' Press, which asks the question. The question's Escape is its No, which ends the program.
PATHS = [
    ("F10, Escape", "F10 Escape"),
    ("onto the counter, Escape", "F10 Left Escape"),
    ("onto ???, Escape", "F10 Right Right Escape"),
    ("into Cтиль after the counter, Escape", "F10 Left Left Left Escape"),
    ("round to Игра by Right, Escape", "F10 Right Right Right Right Escape"),
    ("round to Игра by Left, Escape", "F10 Left Left Left Left Escape"),
    ("round twice, Escape", "F10 Left Right Left Right Right Left Escape"),
    ("Новая игра", "F10 Return"),
    ("Новая игра after the counter", "F10 Left Right Return"),
    ("Новая игра round by Right", "F10 Right Right Right Right Return"),
    ("Тармик", "F10 Right Return"),
    ("Классик after ???", "F10 Right Right Left Down Return"),
    ("Стандарт after the counter", "F10 Left Left Left Down Down Return"),
    ("Return on the counter", "F10 Left Return"),
    ("??? by Left, box closed by Return", "F10 Left Left Return Box Return"),
    ("??? by Right, box closed by Escape", "F10 Right Right Return Box Escape"),
    ("??? after Cтиль, box closed by OK", "F10 Right Right Right Left Return Box OK"),
    ("??? typed quickly, box closed by OK", "F10 Left LateLeft LateReturn Box OK"),
    ("into Cтиль and on to ??? quickly", "F10 Right LateRight LateReturn Box Return"),
    ("click on Игра, Escape", "Click0 Escape"),
    ("click on Cтиль, Классик", "Click1 Down Return"),
    ("click on Игра, Left onto the counter, Return", "Click0 Left Return"),
    ("click on Игра, Left, Left, Escape", "Click0 Left Left Escape"),
    ("click on ???, box closed by OK", "Click2 Box OK"),
    ("click on the counter", "Click3"),
    ("the question, Return", "Solve Box Return"),
    ("the question, Yes clicked", "Solve Box Yes"),
    ("the bar, then the question", "F10 Left Escape Solve Box Yes"),
]


def scenario_paths(bus):
    """PATHS played in turn on one game, bare or under the window manager bus.wm."""
    from e2e import Session
    session = Session(bus.app_path, None, wm=bus.wm)
    try:
        bus.start_game()
        frame, bar, table = bus.parts()
        # A manager may give the window the keys before the frame is found.
        told = 0
        if bus.wm:
            window = wait_for(f"the window {TITLE} on the X server",
                              lambda: session.visible("--name", f"^{TITLE}$"))[0]
        else:
            window = int(bus.give_keyboard(TITLE))
        bus.expect_focus("the cursor's cell at the start", lambda: bus.cell(table, *bus.hole()), (frame,), told)
        for name, steps in PATHS:
            told = play_path(bus, session, window, frame, bar, table, name, steps.split(), told)
        where = f"under {bus.wm}" if bus.wm else "with no window manager"
        note(f"{len(PATHS)} paths through the bar and the boxes, {where}: after each the cursor's cell has the"
             " focus, and Left or Right moves it")
    finally:
        session.close()


def play_path(bus, session, window, frame, bar, table, name, steps, told):
    """One row of PATHS from the cursor's cell on the hole, focused and told of since told; returns
    where the news of its focus, back on that cell, begins."""
    try:
        return walk_path(bus, session, window, frame, bar, table, name, steps, told)
    except Failure as error:
        # A cell's place by its index: Qt 6.4 offers no TableCell interface.
        at = [(divmod(c.getIndexInParent(), SIDE)[::-1] if is_role(c, "TABLE_CELL") else None, c.getRoleName(), c.name)
              for c in bus.focused(frame)]
        raise Failure(f"{name}: {error}; focused in the window: {at}") from None


def walk_path(bus, session, window, frame, bar, table, name, steps, told):
    box, solved = None, False
    for i, step in enumerate(steps):
        late = i + 1 < len(steps) and steps[i + 1].startswith("Late")
        if step.startswith("Click"):
            x, y, w, h = extents(children(bar)[int(step[5:])])
            session.click_on(window, x + w // 2, y + h // 2)
        elif step == "Solve":
            for j, (col, row) in enumerate(bus.solution):
                bus.move(bar, table, col, row, last=j + 1 == len(bus.solution))
            solved = True
        elif step == "Box":
            title = "Confirm" if solved else TITLE
            box = bus.dialog(title)
            focused = bus.pyatspi.STATE_FOCUSED
            bus.wait("a button of the box focused",
                     lambda: any(b.getState().contains(focused) for b in box_parts(box)[1].values()))
        elif step in ("OK", "Yes"):
            x, y, w, h = extents(box_parts(box)[1][step])
            boxes = [b for b in session.visible("--name", f"^{'Confirm' if solved else TITLE}$") if b != window]
            check(boxes, "no window of the box on the X server")
            session.click_on(boxes[0], x + w // 2, y + h // 2)
        else:
            mark = bus.keys(step[4:] if step.startswith("Late") else step)
            if not late:
                # As a player hears each key's news before the next.
                bus.wait(f"news of the focus after {step}", lambda: len(bus.focus_heard) > mark)
    if box:
        bus.wait_closed(box, "the box")
    if solved:
        bus.redeal()
    cursor = bus.hole()
    bus.expect_focus(f"the cursor's cell {cursor}", lambda: bus.cell(table, *cursor), (frame,), told)
    # Left where there is room, and back.
    way, back = ("Left", "Right") if cursor[0] > 0 else ("Right", "Left")
    beside = (cursor[0] + (1 if way == "Right" else -1), cursor[1])
    mark = bus.keys(way)
    bus.expect_focus(f"the cell {beside} after {way}", lambda: bus.cell(table, *beside), (frame,), mark)
    mark = bus.keys(back)
    bus.expect_focus(f"the cell {cursor} after {back}", lambda: bus.cell(table, *cursor), (frame,), mark)
    note(f"{name}: the cursor's cell {cursor} focused, and {way} moves the focus")
    return mark


SCENARIOS = {"tree": scenario_tree, "game": scenario_game, "menus": scenario_menus, "keys": scenario_keys,
             "paths": scenario_paths}


def play_on_bus(args, log, scenario, *report, short=False):
    """Inside dbus-run-session: scenario(bus) on the game, dealt the short deal if short, a failure
    reported with report (what report_failure takes after the fault); the game ends with it.
    Returns the exit status."""
    bus = None
    try:
        bus = Bus(args.app, args.deal, log, search_deal(args.deals) if short else None)
        scenario(bus)
    except Failure as error:
        report_failure(error, *report)
        return 1
    finally:
        if bus and bus.proc and bus.proc.poll() is None:
            bus.proc.kill()
            bus.proc.wait()
    return 0


def on_session_bus(script, prefix, arguments):
    """Runs script again with arguments and --log in a session bus of its own, on the private X
    server, as a user the bus accepts; shows the run's log when it fails. Returns its status."""
    display = private_display(SCREEN)
    with tempfile.TemporaryDirectory(prefix=prefix) as folder:
        try:
            env = test_env(folder)
            lend_user_name(folder, env)
        except Failure as error:
            report_failure(error)
            return 1
        log_path = os.path.join(folder, "log")
        with open(log_path, "w") as log:
            env["DISPLAY"] = display
            # A session bus of our own; the accessibility bus and its registry start on it when first asked for.
            done = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(script), *arguments,
                                   "--log", log_path], env=env, stderr=log, preexec_fn=die_with_parent)
        if done.returncode != 0:
            with open(log_path) as written:
                print("---- the test's, program's and buses' output ----\n" + written.read()[-6000:], file=sys.stderr)
        unmount_below(folder)
        return done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("--deals", help="the a11y_deals helper, for the scenarios of the short deal")
    parser.add_argument("--log", help=argparse.SUPPRESS)
    parser.add_argument("--announces", action="store_true", help="the game is built to announce its moves")
    parser.add_argument("--wm", help="the window manager of the paths scenario, of those tests/e2e/e2e.py knows")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument(ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.log:
        def play(bus):
            bus.announces, bus.wm = args.announces, args.wm
            SCENARIOS[args.scenario](bus)
        with open(args.log, "a") as log:
            return play_on_bus(args, log, play, f"a11y-{args.scenario}-failure.png",
                               lambda path: subprocess.run(["import", "-silent", "-window", "root", path],
                                                           capture_output=True),
                               short=args.scenario in SHORT_DEAL)
    return on_session_bus(__file__, "mirdony-a11y-", ["--app", args.app, "--deal", args.deal,
                                                      *(["--deals", args.deals] if args.deals else []),
                                                      *(["--announces"] if args.announces else []),
                                                      *(["--wm", args.wm] if args.wm else []), args.scenario])

if __name__ == "__main__":
    sys.exit(main())
