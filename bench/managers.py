#!/usr/bin/python3
# Times the window and both boxes under one window manager against the same X server with none,
# with the end-to-end suite's own games: prints one row of the table bench/bench.sh shows.
# Usage: bench/managers.py --app MIRDONY --deal E2E_DEAL --wm MANAGER [--games N] [--header]
import argparse
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
import e2e  # noqa: E402  (tests/e2e/e2e.py)
import screen  # noqa: E402  (tests/e2e/screen.py)

# The games' own reports would bury the figures.
e2e.note = screen.note = lambda message: None

SHOWN = ("the window", "the credits box", "the question")


def header():
    print(f"{'manager':<9}" + "".join(f" {what + ' (ms)':>22} {'none':>6} {'ratio':>6}" for what in SHOWN))


def measure(session, games):
    """The median of games games for each of SHOWN, in seconds."""
    runs = [e2e.timed_game(session, check_places=False) for _ in range(games)]
    return {what: statistics.median(run[what] for run in runs) for what in SHOWN}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--deal", required=True)
    parser.add_argument("--wm", required=True, choices=sorted(e2e.WINDOW_MANAGERS))
    parser.add_argument("--games", type=int, default=9)
    parser.add_argument("--header", action="store_true", help="print the table's header first")
    parser.add_argument(e2e.ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    # The managed scenario's screen: larger than the window and the boxes together.
    e2e.private_display(f"{e2e.LARGE_SCREEN[0]}x{e2e.LARGE_SCREEN[1]}x24")
    figures = {}

    def run(session):
        figures["none"] = measure(session, args.games)
        session.start_window_manager()
        figures["managed"] = measure(session, args.games)

    status = e2e.run_session(lambda: e2e.Session(args.app, args.deal, e2e.LARGE_SCREEN, args.wm, start_wm=False),
                             run, lambda session: None)
    if status:
        return status
    if args.header:
        header()
    cells = []
    for what in SHOWN:
        managed, none = figures["managed"][what], figures["none"][what]
        cells.append(f" {managed * 1000:>22.0f} {none * 1000:>6.0f} {managed / none:>6.2f}")
    print(f"{args.wm:<9}" + "".join(cells), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
