#!/usr/bin/python3
# Every AT-SPI method, with good, out-of-range, mistyped and missing arguments, sent raw to the game's
# parts over the accessibility bus: each call is answered, and the game lives on with its board as it was.
import argparse
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import TITLE, children, on_session_bus, play_on_bus, press  # noqa: E402
from screen import (  # noqa: E402
    ON_DISPLAY, SIDE, Failure, check, note, wait_for)

INT_MAX = 2**31 - 1
UINT_MAX = 2**32 - 1
# A call that gets neither a value nor an error within this is a fault of its own.
CALL_TIMEOUT_MS = 5000
PREFIX = "org.a11y.atspi."
PROPERTIES = "org.freedesktop.DBus.Properties"

# The methods of each AT-SPI interface and their arguments, as AT-SPI defines them.
METHODS = {
    "Accessible": {
        "GetChildAtIndex": "i", "GetChildren": "", "GetIndexInParent": "", "GetRelationSet": "", "GetRole": "",
        "GetRoleName": "", "GetLocalizedRoleName": "", "GetState": "", "GetAttributes": "", "GetApplication": "",
        "GetInterfaces": "",
    },
    "Component": {
        "Contains": "iiu", "GetAccessibleAtPoint": "iiu", "GetExtents": "u", "GetPosition": "u", "GetSize": "",
        "GetLayer": "", "GetMDIZOrder": "", "GrabFocus": "", "GetAlpha": "", "SetExtents": "iiiiu",
        "SetPosition": "iiu", "SetSize": "ii", "ScrollTo": "u", "ScrollToPoint": "uii",
    },
    "Action": {
        "GetDescription": "i", "GetName": "i", "GetLocalizedName": "i", "GetKeyBinding": "i", "GetActions": "",
        "DoAction": "i",
    },
    "Table": {
        "GetAccessibleAt": "ii", "GetIndexAt": "ii", "GetRowAtIndex": "i", "GetColumnAtIndex": "i",
        "GetRowDescription": "i", "GetColumnDescription": "i", "GetRowExtentAt": "ii", "GetColumnExtentAt": "ii",
        "GetRowHeader": "i", "GetColumnHeader": "i", "GetSelectedRows": "", "GetSelectedColumns": "",
        "IsRowSelected": "i", "IsColumnSelected": "i", "IsSelected": "ii", "AddRowSelection": "i",
        "AddColumnSelection": "i", "RemoveRowSelection": "i", "RemoveColumnSelection": "i",
        "GetRowColumnExtentsAtIndex": "i",
    },
    "TableCell": {"GetRowColumnSpan": ""},
    "Selection": {
        "GetSelectedChild": "i", "SelectChild": "i", "DeselectSelectedChild": "i", "IsChildSelected": "i",
        "SelectAll": "", "ClearSelection": "", "DeselectChild": "i",
    },
    "Text": {
        "GetStringAtOffset": "iu", "GetText": "ii", "SetCaretOffset": "i", "GetTextBeforeOffset": "iu",
        "GetTextAtOffset": "iu", "GetTextAfterOffset": "iu", "GetCharacterAtOffset": "i", "GetAttributeValue": "is",
        "GetAttributes": "i", "GetDefaultAttributes": "", "GetDefaultAttributeSet": "", "GetCharacterExtents": "iu",
        "GetOffsetAtPoint": "iiu", "GetNSelections": "", "GetSelection": "i", "AddSelection": "ii",
        "RemoveSelection": "i", "SetSelection": "iii", "GetRangeExtents": "iiu", "GetBoundedRanges": "iiiiuuu",
        "GetAttributeRun": "ib",
    },
    "EditableText": {
        "SetTextContents": "s", "InsertText": "isi", "CopyText": "ii", "CutText": "ii", "DeleteText": "ii",
        "PasteText": "i",
    },
    "Value": {},
}
# The properties of each interface, read through org.freedesktop.DBus.Properties.
READABLE = {
    "Accessible": ["Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"],
    "Action": ["NActions"],
    "Table": ["NRows", "NColumns", "Caption", "Summary", "NSelectedRows", "NSelectedColumns"],
    "TableCell": ["ColumnSpan", "Position", "RowSpan", "Table"],
    "Selection": ["NSelectedChildren"],
    "Text": ["CharacterCount", "CaretOffset"],
    "Value": ["MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text"],
}
# Calls that would change the game when well-formed and in range: a press moves a tile or opens a
# menu or box. Their out-of-range and malformed forms are sent all the same.
CHANGES_GAME = {("Action", "DoAction")}


def good_value(code):
    """An argument in range of its type: the first index, screen coordinates, a text."""
    return {"i": 0, "u": 0, "s": "x", "b": False}[code]


def argument_cases(signature, count):
    """(kind, signature, values) rows for one method: in range, out of range at each integer argument
    and at all at once, each argument mistyped, missing arguments, and one argument too many."""
    good = [good_value(c) for c in signature]
    cases = [("in range", signature, good)]
    ints = [i for i, c in enumerate(signature) if c in "iu"]
    for bad in (-1, count, INT_MAX):
        for i in ints:
            value = bad if signature[i] == "i" else (UINT_MAX if bad == -1 else bad)
            cases.append((f"argument {i} = {value}", signature, good[:i] + [value] + good[i + 1:]))
        if len(ints) > 1:
            values = [bad if c == "i" else (UINT_MAX if bad == -1 else bad) if c == "u" else v
                      for c, v in zip(signature, good)]
            cases.append((f"every number = {bad}", signature, values))
    for i, c in enumerate(signature):
        typed = ("s", "x") if c != "s" else ("i", 1)
        sig = signature[:i] + typed[0] + signature[i + 1:]
        cases.append((f"argument {i} of type {typed[0]}", sig, good[:i] + [typed[1]] + good[i + 1:]))
    for cut in range(len(signature)):
        cases.append((f"only {cut} of {len(signature)} arguments", signature[:cut], good[:cut]))
    cases.append(("one argument too many", signature + "i", good + [0]))
    cases.append(("a double in place of all", "d", [1.5]))
    return cases


def property_cases(interface):
    """(kind, member, signature, values) rows of org.freedesktop.DBus.Properties for one interface."""
    name = PREFIX + interface
    cases = [("Get " + prop, "Get", "ss", [name, prop]) for prop in READABLE.get(interface, [])]
    # Names of methods taken as properties, which reach them without their arguments.
    cases += [(f"Get {method} as a property", "Get", "ss", [name, method[3:] if method.startswith("Get") else method])
              for method, sig in METHODS[interface].items() if sig]
    cases += [
        ("Get of no such property", "Get", "ss", [name, "NoSuchProperty"]),
        ("Get with one argument", "Get", "s", [name]),
        ("Get with none", "Get", "", []),
        ("Get with numbers", "Get", "ii", [1, 2]),
        ("GetAll", "GetAll", "s", [name]),
        ("GetAll with none", "GetAll", "", []),
        ("Set of the name", "Set", "ssv", [name, "Name", ("s", "x")]),
        ("Set of the current value", "Set", "ssv", [name, "CurrentValue", ("d", 1.0)]),
        ("Set with two arguments", "Set", "ss", [name, "CurrentValue"]),
        ("Set with none", "Set", "", []),
    ]
    return cases


class Raw:
    """Calls sent to the game as they are, on its accessibility bus, with Gio alone."""

    def __init__(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                     GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS,
                                     None).unpack()[0]
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.name = None

    def variant(self, signature, values):
        GLib = self.GLib
        if not signature:
            return None
        items = []
        for code, value in zip(signature, values):
            if code == "v":
                items.append(GLib.Variant("v", GLib.Variant(*value)))
            else:
                items.append(GLib.Variant(code, value))
        return GLib.Variant.new_tuple(*items)

    def call(self, path, interface, member, signature="", values=()):
        """("value", its contents) or ("error", the D-Bus error's name); a call left unanswered fails."""
        return self.call_to(self.name, path, interface, member, signature, values)

    def call_to(self, name, path, interface, member, signature="", values=()):
        try:
            reply = self.bus.call_sync(name, path, interface, member, self.variant(signature, values), None,
                                       self.Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
            return "value", reply.unpack()
        except self.GLib.Error as error:
            remote = self.Gio.DBusError.get_remote_error(error)
            if error.matches(self.Gio.io_error_quark(), self.Gio.IOErrorEnum.TIMED_OUT) or \
                    remote == "org.freedesktop.DBus.Error.NoReply":
                raise Failure(f"{interface}.{member}({signature}) {list(values)} on {path} got no answer in "
                              f"{CALL_TIMEOUT_MS} ms") from None
            if remote is None:
                raise Failure(f"{interface}.{member}({signature}) {list(values)} on {path}: {error.message}") from None
            return "error", remote

    def find_game(self, frame_path):
        """The game's unique name: the application on the registry's desktop holding the frame."""
        self.name = "org.a11y.atspi.Registry"
        _, (apps,) = self.call("/org/a11y/atspi/accessible/root", PREFIX + "Accessible", "GetChildren")
        for name, path in apps:
            self.name = name
            try:
                kind, reply = self.call(path, PREFIX + "Accessible", "GetChildren")
            except Failure:
                continue
            if kind == "value" and any(p == frame_path for _, p in reply[0]):
                return
        raise Failure(f"no application on the registry holds the frame {frame_path}")


class EarlyCaller(threading.Thread):
    """From the game's start on, calls its application object with an argument missing, as fast as
    the bus answers: the first calls that reach it come the moment Qt makes it known."""

    def __init__(self, raw, pid):
        super().__init__(daemon=True)
        self.raw, self.pid, self.stop = raw, pid, threading.Event()
        self.answers = {}
        self.error = None

    def game_name(self):
        _, (names,) = self.raw.call_to("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "ListNames")
        for name in names:
            if name.startswith(":"):
                kind, reply = self.raw.call_to("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", [name])
                if kind == "value" and reply[0] == self.pid:
                    return name
        return None

    def run(self):
        try:
            name = None
            while not self.stop.is_set() and not name:
                name = self.game_name()
            while not self.stop.is_set():
                kind, reply = self.raw.call_to(name, "/org/a11y/atspi/accessible/root", PREFIX + "Accessible",
                                               "GetChildAtIndex")
                answer = reply if kind == "error" else "a value"
                self.answers[answer] = self.answers.get(answer, 0) + 1
        except Failure as error:
            self.error = error

    def finish(self):
        self.stop.set()
        self.join()
        if self.error:
            raise self.error


def state(bus, raw, bar, table):
    """What a call may not change: the board, the counter and the focused cell, read over the bus.
    Read raw, as it is read after every method: through pyatspi it would take most of the run."""
    def value(path, member, signature="", values=()):
        kind, reply = raw.call(path, PREFIX + "Accessible" if member != "Get" else PROPERTIES, member, signature,
                               values)
        check(kind == "value", f"{member} {list(values)} on {path} was refused: {reply}")
        return reply[0]

    def name(path):
        return value(path, "Get", "ss", [PREFIX + "Accessible", "Name"])

    focused_bit = int(bus.pyatspi.STATE_FOCUSED)
    cells = [path for _, path in value(table.path, "GetChildren")]
    focused = [i for i, path in enumerate(cells)
               if value(path, "GetState")[focused_bit // 32] >> (focused_bit % 32) & 1]
    return [name(path) for path in cells], name(value(bar.path, "GetChildren")[-1][1]), focused


def run_table(bus, raw, targets, bar, table, before):
    """Every method of every interface on every target; after each (target, method) row the game lives
    and reads as before. Returns how many calls went out, and how many were refused with an error."""
    calls = errors = 0
    for label, acc in targets:
        path = acc.path
        # The first index past the end, by what the interface counts.
        counts = {"Action": len(actions_of(acc)), "Table": SIDE, "Text": 0}
        for interface, methods in METHODS.items():
            count = counts.get(interface, acc.childCount)
            rows = [(member, argument_cases(sig, count)) for member, sig in methods.items()]
            rows.append((PROPERTIES, property_cases(interface)))
            for member, cases in rows:
                for case in cases:
                    if member == PROPERTIES:
                        kind, prop_member, sig, values = case
                        target_interface, target_member = PROPERTIES, prop_member
                    else:
                        kind, sig, values = case
                        if kind == "in range" and (interface, member) in CHANGES_GAME:
                            continue
                        target_interface, target_member = PREFIX + interface, member
                    what = f"{target_interface}.{target_member}({sig}) {kind} on the {label}"
                    try:
                        answer, _ = raw.call(path, target_interface, target_member, sig, values)
                        bus.alive()
                    except Failure as error:
                        if bus.proc.poll() is not None:
                            error = f"the program exited with status {bus.proc.returncode}"
                        raise Failure(f"{what}: {error}") from None
                    calls += 1
                    malformed = member != PROPERTIES and sig != METHODS[interface][member]
                    if malformed:
                        check(answer == "error", f"{what} was answered as if well-formed")
                    errors += answer == "error"
                bus.alive()
                now = state(bus, raw, bar, table)
                check(now == before, f"after {interface}.{member} on the {label} the game reads {now}, not {before}")
    return calls, errors


# The parts of the game the table goes over, a test each so that they run side by side.
PARTS = ("window", "table", "menus", "box")


def scenario_table(bus, part):
    raw = Raw()
    bus.start_game()
    early = EarlyCaller(Raw(), bus.proc.pid)
    early.start()
    frame, bar, table = bus.parts()
    early.finish()
    bus.alive()
    refused = early.answers.get("org.freedesktop.DBus.Error.InvalidArgs", 0)
    check(refused, f"no call without its argument reached the game's application object while it started: "
                   f"{early.answers}")
    note(f"calls without their argument from the game's start on: {refused} refused by it, the game alive")
    raw.find_game(frame.path)
    item = children(bar)[0]
    popup = children(item)[0]
    targets = {"window": [("frame", frame), ("bar", bar)],
               "table": [("table", table), ("cell", table.queryTable().getAccessibleAt(1, 2))],
               "menus": [("item", item), ("menu", popup), ("menu's item", children(popup)[0])]}
    before = state(bus, raw, bar, table)
    check(before[0] == bus.expected_names() and before[1] == "Ходов: 0",
          f"the game reads {before[:2]} at the start, not the deal and no moves")
    if part in targets:
        calls, errors = run_table(bus, raw, targets[part], bar, table, before)
        note(f"{calls} calls to the {', '.join(label for label, _ in targets[part])}, {errors} refused with an"
             f" error: every one answered, the game alive and its board, counter and cursor unchanged")
        return

    # The credits box, open over the board.
    press(bus.item(bar, "???"))
    box = bus.dialog(TITLE)
    parts = descendants_of(box)
    button = next(d for d in parts if d.getRole() == bus.pyatspi.ROLE_PUSH_BUTTON)
    label = next(d for d in parts if d.getRole() == bus.pyatspi.ROLE_LABEL and d.name)
    calls, errors = run_table(bus, raw, [("box", box), ("box's text", label), ("box's button", button)],
                              bar, table, before)
    check(bus.dialog(TITLE).path == box.path, "the credits box did not stay open through the calls")
    press(button)
    bus.wait_closed(box, "the credits box")
    # The game gives its window the keys back after its box, so the cursor's cell, on the hole
    # since the deal, now has the focus.
    cursor = [before[0].index("пусто")]
    wait_for("the board as before, with the cursor's cell focused, once the box is closed",
             lambda: state(bus, raw, bar, table) == (before[0], before[1], cursor))
    note(f"{calls} calls to the credits box, its text and its button, {errors} refused; the box stays open and closes by OK")


def actions_of(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def descendants_of(acc):
    found = []
    for child in children(acc):
        found.append(child)
        found += descendants_of(child)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("part", choices=PARTS, help="the parts of the game called")
    parser.add_argument("--log", help=argparse.SUPPRESS)
    parser.add_argument(ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.log:
        with open(args.log, "a") as log:
            return play_on_bus(args, log, lambda bus: scenario_table(bus, args.part))
    return on_session_bus(__file__, "mirdony-bus-", ["--app", args.app, "--deal", args.deal, args.part])

if __name__ == "__main__":
    sys.exit(main())
