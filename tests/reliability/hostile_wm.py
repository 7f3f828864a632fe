#!/usr/bin/python3
# The game under a window manager that lies, and other clients: frames and work areas that cannot be, a storm of resizes, a flood of configure events, a box unmapped, a window destroyed.
import argparse
import os
import random
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import e2e  # noqa: E402  (tests/e2e/e2e.py)
from screen import (  # noqa: E402
    SIDE, check, note, open_game, private_display, run_session, wait_for)

SCREEN = (640, 480)
# A CARDINAL is unsigned: what a manager means by -1000 arrives as this.
MINUS_1000 = 2**32 - 1000

# name: what the liar says (left, right, top, bottom extents; x, y, width, height work area), or what it does.
ROWS = {
    "extents_2_31": {"extents": (2**31, 2**31, 2**31, 2**31)},
    "extents_100000": {"extents": (100000, 100000, 100000, 100000)},
    "extents_top_4000000000": {"extents": (4, 4, 4000000000, 4)},
    "workarea_empty": {"workarea": (0, 0, 0, 0)},
    "workarea_negative": {"workarea": (MINUS_1000, MINUS_1000, 100, 100)},
    "workarea_off_screen": {"workarea": (5000, 5000, 300, 300)},
    "resize_storm": {"storm": 3.0},
    "configure_flood": {"flood": 20000},
    # Another client hides the credits box: with no manager at all, the game maps it again; under
    # one (which never maps it here), a press on the board or the window's activation brings it.
    "box_unmapped_bare": {"bare": True, "unmap": None},
    "box_unmapped_press": {"unmap": "press"},
    "box_unmapped_activated": {"unmap": "activation"},
    # The end-of-game question hidden so, and a key typed over the board brings it back.
    "question_unmapped_key": {"question": True},
    # Another client takes the window into a window of its own and destroys that.
    "window_destroyed": {"destroy": True},
}


class Liar:
    """A window manager in name only: it names itself on the root as EWMH asks and says what its row
    gives of frames and the work area, but frames, moves and refuses nothing."""

    def __init__(self, session, extents=None, workarea=None, bare=False, **_):
        from Xlib import X, Xatom
        self.s = session
        self.extents = extents
        if bare:
            return
        x = session.x
        root = x.screen().root
        self.check = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, override_redirect=True)
        atom = x.intern_atom
        for window in (root, self.check):
            window.change_property(atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32, [self.check.id])
        supported = [atom("_NET_SUPPORTING_WM_CHECK"), atom("_NET_FRAME_EXTENTS"), atom("_NET_WORKAREA")]
        root.change_property(atom("_NET_SUPPORTED"), Xatom.ATOM, 32, supported)
        if workarea:
            root.change_property(atom("_NET_WORKAREA"), Xatom.CARDINAL, 32, list(workarea))
        x.sync()

    def frame(self, window):
        """Tells the window its frame, as a manager does once it has framed it."""
        if self.extents:
            from Xlib import Xatom
            target = self.s.x.create_resource_object("window", window)
            target.change_property(self.s.x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL, 32,
                                   list(self.extents))
            self.s.x.sync()


def on_screen(session, window, what):
    x, y, w, h = session.geometry(window)
    check(w > 0 and h > 0 and x >= 0 and y >= 0 and x + w <= session.width and y + h <= session.height,
          f"{what} stands at ({x}, {y}), {w} x {h}, not on the {session.width} x {session.height} screen")
    return x, y, w, h


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def beside_hole(game):
    col, row = game.hole()
    return (col + 1, row) if col + 1 < SIDE else (col - 1, row)


def move_aside(session, box, window):
    """Moves the box, as a player drags it, where it covers none of the window."""
    wx, wy, ww, wh = session.geometry(window)
    bx, by, bw, bh = session.geometry(box)
    gap = 30
    places = [(bx, wy + wh + gap), (bx, wy - bh - gap), (wx + ww + gap, by), (wx - bw - gap, by)]

    def clear(place):
        x, y = place
        return x + bw <= wx or x >= wx + ww or y + bh <= wy or y >= wy + wh
    x, y = next((place for place in places if clear(place)), places[0])
    session.x.create_resource_object("window", box).configure(x=x, y=y)
    session.x.sync()
    wait_for("the credits box set aside", lambda: clear(session.geometry(box)[:2]))


def check_credits_modal(session, game, liar, lay):
    """The credits box shows on the screen, and the board takes no press while it is open."""
    box = open_credits(session, game, lay)
    liar.frame(box)
    # Qt may still move the box for the frame it was told; what counts is where it comes to stand.
    time.sleep(0.2)
    on_screen(session, box, "the credits box")
    note("the credits box is shown on the screen")
    # A press on a tile beside the hole, the box set aside so that the press is the board's; were
    # the board to take it, the move below would not match.
    move_aside(session, box, game.window)
    col, row = beside_hole(game)
    game.press_cell(col, row)
    session.xdotool("windowfocus", "--sync", box)
    session.answer(box, "Return", "the credits box to close")


def open_credits(session, game, lay):
    credits_item = game.bar_items(session.shot(), lay)[2]
    session.click(credits_item["x"], credits_item["y"])
    boxes = wait_for("the credits box", lambda: [w for w in session.visible("--name", e2e.TITLE_PATTERN)
                                                 if w != game.window])
    check(len(boxes) == 1, f"{len(boxes)} credits boxes")
    return boxes[0]


def check_box_comes_back(session, game, lay, bring):
    """Another client unmaps the open credits box; it comes back by itself (bring None) or after a
    press on the board or the window's activation, and then answers Return, the board still as it was."""
    box = open_credits(session, game, lay)
    wait_for("the credits box viewable", lambda: session.viewable(box))
    session.xdotool("windowunmap", box)
    if bring is None:
        wait_for("the credits box mapped again", lambda: session.viewable(box))
        note("the credits box, unmapped by another client with no window manager, is mapped again")
    else:
        time.sleep(0.5)
        check(not session.viewable(box), "test error: the credits box came back before anything asked for it")
        if bring == "press":
            # The hole itself: were the board to take the press, it would change nothing either,
            # and the move below would still match.
            game.press_cell(*game.hole())
        else:
            session.xdotool("windowfocus", "--sync", game.window)
        wait_for(f"the credits box back after {bring}", lambda: session.viewable(box))
        wait_for(f"the credits box given the keyboard after {bring}",
                 lambda: session.x.get_input_focus().focus.id == box)
        note(f"the credits box, unmapped by another client, comes back on {bring} of the game's window,"
             " with the keyboard")
    wait_for("the credits box given the keyboard", lambda: session.x.get_input_focus().focus.id == box)
    session.answer(box, "Return", "the credits box to close")
    game.wait_board("the board and count as they were", bar=game.bar_now())


def check_question_comes_back(session, game):
    """The end-of-game question unmapped by another client comes back, with the keyboard, on a key
    typed with the pointer over the board (the focus went with the box); Return then answers Yes."""
    game.play_out(seen=False)
    question = wait_for("the end-of-game question", lambda: next(iter(session.visible("--name", "^Confirm$")), None))
    session.xdotool("windowunmap", question)
    time.sleep(0.5)
    check(not session.viewable(question), "test error: the question came back before anything asked for it")
    x, y, w, h = session.geometry(game.window)
    session.xdotool("mousemove", x + w // 2, y + h // 2)
    session.xdotool("key", "Return")
    wait_for("the question back after a key", lambda: session.viewable(question))
    wait_for("the question given the keyboard", lambda: session.x.get_input_focus().focus.id == question)
    note("the question, unmapped by another client, comes back on a key typed over the board, with the keyboard")
    session.answer(question, "Return", "the question to close")
    game.new_deal()
    note("Return on it then deals again")


def check_destroyed(session, game):
    """Reparented into a window of another client that is then destroyed, the window ends the game:
    status 1 and one line on stderr, which says so."""
    from Xlib import X
    holder = session.x.screen().root.create_window(0, 0, 300, 300, 0, X.CopyFromParent)
    session.x.create_resource_object("window", game.window).reparent(holder, 0, 0)
    session.x.sync()
    holder.destroy()
    session.x.sync()
    wait_for("the program to end after its window was destroyed", lambda: session.app.poll() is not None)
    check(session.app.returncode == 1, f"the program ended with status {session.app.returncode}, not 1")
    lines = session.tail_log().splitlines()
    check(len(lines) == 1 and "destroyed the window" in lines[0],
          f"the program said {lines!r}, not one line that its window was destroyed")
    note(f"the window destroyed from outside ends the game with status 1 and one line: {lines[0]}")


def scenario(session, row):
    rules = ROWS[row]
    liar = Liar(session, **rules)

    def framed_by_the_liar(game):
        wait_for("the game window to show", lambda: session.viewable(game.window))
        liar.frame(game.window)
    game, shot, lay = open_game(session, e2e.Game, framed_by_the_liar)
    kept = on_screen(session, game.window, "the game window")
    note("the game window is shown on the screen")

    if "storm" in rules:
        target = session.x.create_resource_object("window", game.window)
        rng = random.Random(7)
        end = time.monotonic() + rules["storm"]
        while time.monotonic() < end:
            target.configure(width=rng.randint(10, 3000), height=rng.randint(10, 3000))
            session.x.sync()
            time.sleep(0.005)
        wait_for("the window back at its size and place after the storm", lambda: session.geometry(game.window) == kept)
        note("after a storm of resizes the window is back at its size and place")
        target.configure(width=640, height=100)
        session.x.sync()
        wait_for("the window back after one more resize", lambda: session.geometry(game.window) == kept)
        note("and a resize after the storm is undone too")
    elif "flood" in rules:
        from Xlib import X, protocol
        target = session.x.create_resource_object("window", game.window)
        for i in range(rules["flood"]):
            size = 60000 - i % 7
            target.send_event(protocol.event.ConfigureNotify(
                window=target, event=target, above_sibling=X.NONE, x=0, y=0, width=size, height=size,
                border_width=0, override=False), event_mask=X.StructureNotifyMask)
            if i % 500 == 0:
                session.x.sync()
        session.x.sync()
        wait_for("the window at its size and place after the flood", lambda: session.geometry(game.window) == kept)
    elif "unmap" in rules:
        check_box_comes_back(session, game, lay, rules["unmap"])
    elif "question" in rules:
        check_question_comes_back(session, game)
    elif "destroy" in rules:
        check_destroyed(session, game)
        return
    else:
        check_credits_modal(session, game, liar, lay)

    # The game answers: a move, seen with its count.
    game.move(*beside_hole(game))
    note("the game answers after it")
    if "flood" in rules or "storm" in rules:
        # Idle again: no backlog of configure events, no backing stores being made.
        before = cpu_seconds(session.app.pid)
        time.sleep(2)
        spent = cpu_seconds(session.app.pid) - before
        check(spent < 0.5, f"the game used {spent:.2f} s of CPU in the 2 s after it answered")
        note(f"and then idles ({spent:.2f} s of CPU in 2 s)")
    session.check_running("the lies")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("row", choices=sorted(ROWS))
    parser.add_argument(e2e.ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    private_display(f"{SCREEN[0]}x{SCREEN[1]}x24")

    def report(session):
        return (f"hostile-{args.row}-failure.png",
                lambda path: subprocess.run(["import", "-silent", "-window", "root", path], env=session.env,
                                            capture_output=True),
                "---- program output ----\n" + session.tail_log())
    return run_session(lambda: e2e.Session(args.app, args.deal, SCREEN), lambda session: scenario(session, args.row),
                       report)


if __name__ == "__main__":
    sys.exit(main())
