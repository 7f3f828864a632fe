#!/usr/bin/python3
# Plays the built game by keyboard with the Orca screen reader listening, and checks what Orca said.
import argparse
import glob
import grp
import os
import pwd
import random
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import traceback
from datetime import datetime, timezone

# Nothing of the imports is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402  (tests/e2e/e2e.py)
from e2e import Session  # noqa: E402
from a11y import parse_deals, search_deal, slide_key  # noqa: E402  (tests/a11y/a11y.py)
from screen import (  # noqa: E402
    FROZEN_SEED, HOLE, ON_DISPLAY, PITCH, SIDE, Failure, arrows, check, clean_env, die_with_parent, launch_game, note,
    private_display, run_session, wait_exit, wait_for)

SCREEN = "640x480x24"
TITLE = 'Игра "Мирдоны"'
# What Orca adds of its own ("frame", "push button", "table with 4 rows 4 columns") is in its
# English wording, under the tests' C.UTF-8 locale.
# Orca refuses to start beside another Orca of its uid, so as root each run lends Orca, and the
# session it reads, a uid of its own from here.
UIDS = range(62000, 65000)
NAME = "mirdony-orca"
# How long Orca may take to start and to speak after a key; a stall is what this test is there to catch.
# A sanitized game answers Orca's every call several times slower, and Orca asks many: under load,
# Orca 48 was seen reading the board 11 s after a box closed. It gets the room, as waits do.
START = 30.0
SPEAK = 30.0 if "ASAN_OPTIONS" in os.environ else 10.0
# Orca has said all it will about a step once nothing new reached the speech server for this long.
QUIET = 0.4
# How long a held click keeps the button down, in seconds.
HOLD = 0.3


# ---- the run's user and folders -------------------------------------------------------------------

def processes():
    """(pid, uid, name) of every process."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm") as comm:
                    found.append((int(entry), os.stat(f"/proc/{entry}").st_uid, comm.read().strip()))
            except OSError:
                pass
    return found


def throwaway_uid():
    """A uid that no account, group or process has, held for this run by a lock that only one run can take."""
    taken = {uid for _, uid, _ in processes()}
    for uid in random.sample(UIDS, 50):
        try:
            pwd.getpwuid(uid)
            continue
        except KeyError:
            pass
        try:
            grp.getgrgid(uid)
            continue
        except KeyError:
            pass
        if uid in taken:
            continue
        # An abstract socket goes with the process that holds it, so no lock outlives a run.
        lock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            lock.bind(f"\0{NAME}-uid-{uid}")
        except OSError:
            lock.close()
            continue
        return uid, lock
    raise Failure(f"no free uid in {UIDS.start}..{UIDS.stop - 1}")


def others_may(path, bits):
    """Whether a user with no claim on path's folders may reach it and use it with those mode bits."""
    path = os.path.realpath(path)
    folder = os.path.dirname(path)
    while True:
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            return False
        if folder == "/":
            break
        folder = os.path.dirname(folder)
    return os.stat(path).st_mode & bits == bits


class Run:
    """The folders of one run, and the user that Orca and the session run as."""

    def __init__(self, folder):
        self.folder = folder
        self.uid, self.gid, self.lock = os.getuid(), os.getgid(), None
        if os.getuid() == 0:
            self.uid, self.lock = throwaway_uid()
            self.gid = self.uid
        os.chmod(folder, 0o755)
        # What the run's user is given to read, and the tests' clean environment: made before the
        # user changes, as the tree, tests/testenv included, may be closed to it.
        self.app, self.deal, self.clean = None, None, None
        self.home = self.own_folder("home")
        self.runtime = self.own_folder("runtime", 0o700)
        self.out = self.own_folder("out")
        self.orca_log = os.path.join(self.out, "orca.log")
        self.picture = os.path.join(self.out, "failure.png")
        self.speech_died = os.path.join(self.out, "speech-died")
        self.failure = os.path.join(self.out, "failure.txt")
        self.speech_log_dir = self.own_folder("out/speech-dispatcher")
        self.write("home/.asoundrc", "# Speech goes nowhere: no sound card, no sound server.\npcm.!default { type null }\n")
        # LogLevel 5 logs every message the speech server gets, as it gets it: what the test waits on.
        self.write("home/.config/speech-dispatcher/speechd.conf",
                   f'AudioOutputMethod "alsa"\nDefaultModule espeak-ng\nLogLevel 5\nLogDir "{self.speech_log_dir}"\n')
        # dbus-daemon, and Orca after it, want the uid to have a name.
        self.passwd = self.write("passwd", f"{NAME}:x:{self.uid}:{self.gid}:Orca under test:{self.home}:/bin/sh\n"
                                 "root:x:0:0:root:/root:/bin/sh\n")
        self.group = self.write("group", f"{NAME}:x:{self.gid}:\nroot:x:0:\n")

    def own_folder(self, name, mode=0o755):
        path = os.path.join(self.folder, name)
        os.makedirs(path, mode=mode)
        os.chown(path, self.uid, self.gid)
        return path

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)
        while path.startswith(self.home + os.sep):
            os.chown(path, self.uid, self.gid)
            path = os.path.dirname(path)
        return os.path.join(self.folder, name)

    def lend(self, path, bits=stat.S_IROTH | stat.S_IXOTH):
        """path, or a copy of it that the run's user can use if it cannot reach the original; absolute,
        as the run's user starts in a folder of its own."""
        path = os.path.abspath(path)
        if self.uid == os.getuid() or others_may(path, bits):
            return path
        lent = os.path.join(self.folder, "lent")
        os.makedirs(lent, exist_ok=True)
        copy = os.path.join(lent, os.path.basename(path))
        shutil.copy(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def clean_env(self):
        """The tests' clean environment, with what it names in the tree lent to the run's user."""
        env = self.lend_sanitizer_files(clean_env(os.environ))
        if env.get("FONTCONFIG_FILE"):
            env["FONTCONFIG_FILE"] = self.lend(env["FONTCONFIG_FILE"], stat.S_IROTH)
        return env

    def lend_sanitizer_files(self, env):
        """env, its sanitizers' options naming suppression files that the run's user can read."""
        env = dict(env)
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in env:
                env[name] = re.sub(r"(^|:)(suppressions=)([^:]+)",
                                   lambda m: m.group(1) + m.group(2) + self.lend(m.group(3), stat.S_IROTH),
                                   env[name])
        return env

    def env(self, display):
        """The tests' clean environment for the run's user, in its own folders."""
        env = dict(self.clean)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, DISPLAY=display, USER=NAME, LOGNAME=NAME,
                   # Orca stamps its log in local time, and the test reads the stamps.
                   TZ="UTC")
        return env

    def named(self, env):
        """env, with nss_wrapper giving the run's uid its name."""
        libs = sorted(glob.glob("/usr/lib/*/libnss_wrapper.so"))
        check(libs, "libnss-wrapper is not installed, and the run's uid needs a name")
        return dict(env, LD_PRELOAD=" ".join(filter(None, [libs[0], env.get("LD_PRELOAD")])),
                    NSS_WRAPPER_PASSWD=self.passwd, NSS_WRAPPER_GROUP=self.group)


# ---- what Orca said ------------------------------------------------------------------------------

# A stamped line; Orca indents the further lines of an entry by the stamp's width.
STAMP = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - ")
INDENT = " " * 18
# The quoted text, then perhaps the voice's name and its settings, which Orca 48 writes as a dict
# that may hold dicts of its own.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?\s*(?:\{.*\})?\s*$", re.S)


def now():
    """Seconds into the UTC day, as Orca's stamps read under TZ=UTC."""
    t = datetime.now(timezone.utc)
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


def spoken(log_path):
    """Every SPEECH OUTPUT entry of Orca's debug log: (seconds into the UTC day, what was said)."""
    entries = []
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            stamped = STAMP.match(line)
            if stamped:
                entries.append([stamped.groups(), line[stamped.end():]])
            elif entries and line.startswith(INDENT):
                entries[-1][1] += "\n" + line[len(INDENT):]
            elif entries:
                # Anything else ends the entry, such as the blank line before a key's report.
                entries.append([None, ""])
    lines, last, wrap = [], None, 0.0
    for stamp, text in entries:
        found = SPEECH.match(text) if stamp else None
        if not found:
            continue
        hours, minutes, seconds = stamp
        at = int(hours) * 3600 + int(minutes) * 60 + float(seconds) + wrap
        if last is not None and at < last - 43200:
            wrap += 86400
            at += 86400
        last = at
        # Orca adds a space after a key's name.
        lines.append((at, found.group(1).strip()))
    return lines


# Orca 43 names the game "[application | mirdony]", Orca 48 "mirdony (Qt 6.8.2)".
EVENT = re.compile(r" - EVENT MANAGER: (\S+) for .* in (?:\[application \| mirdony\]|mirdony \()")


def took_press_late(log_path, start, end, box):
    """Whether Orca's log shows it handling a press of the first button, stamped in [start, end),
    with the box named box already the active window: Orca 43's mouse handler then takes the box as
    come to by the mouse, without a word, and ignores the box's own activation after it."""
    inside, stamp = False, None
    active = re.compile(r"INFO: \[(?:alert|dialog) \| " + re.escape(box) + r"\] can be active window")
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if "vvvvv PROCESS OBJECT EVENT mouse:button:1p vvvvv" in line:
                inside, stamp = True, None
            elif "^^^^^ PROCESS OBJECT EVENT mouse:button:1p ^^^^^" in line:
                inside = False
            elif inside:
                stamped = STAMP.match(line)
                if stamped and stamp is None:
                    hours, minutes, seconds = stamped.groups()
                    stamp = int(hours) * 3600 + int(minutes) * 60 + float(seconds)
                if stamp is not None and start <= stamp < end and active.search(line):
                    return True
    return False


def lines_with(path, text):
    if not os.path.exists(path):
        return 0
    with open(path, encoding="utf-8", errors="replace") as log:
        return sum(text in line for line in log)


def events_heard(log_path, keys):
    """How many events Orca's event manager had from the game, by type, and per key typed."""
    kinds = {}
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            found = EVENT.search(line)
            if found:
                kinds[found.group(1)] = kinds.get(found.group(1), 0) + 1
    total = sum(kinds.values())
    per_key = f", {total / keys:.1f} a key over {keys} keys" if keys else ""
    return (f"events Orca had from the game: {total}{per_key} ("
            + ", ".join(f"{kind} {n}" for kind, n in sorted(kinds.items(), key=lambda kv: -kv[1])) + ")")


class Said(str):
    """A whole utterance, such as a cell's name, which Orca may end with a full stop; a plain str is
    looked for anywhere in what Orca said."""

    def matches(self, line):
        return line in (self, self + ".")

    def __repr__(self):
        return f"Said({str(self)!r})"


def in_order(lines, wanted):
    """The index of the first of wanted that lines do not hold after the ones before it, or None."""
    line, at = 0, 0
    for i, part in enumerate(wanted):
        while line < len(lines):
            if isinstance(part, Said):
                if at == 0 and part.matches(lines[line]):
                    line, at = line + 1, 0
                    break
            else:
                found = lines[line].find(part, at)
                if found >= 0:
                    at = found + len(part)
                    break
            line, at = line + 1, 0
        else:
            return i
    return None


class SpeechServer:
    """speech-dispatcher as Orca's speech server, its log read as it grows to know when Orca has spoken.

    Debian 12's speech-dispatcher now and then dies of a race of its own (SIGSEGV), the more often
    the more Orca cuts it short, and Orca, reconnecting, stops speaking for longer than a step may
    take. Such a run is run once more (see main)."""

    QUEUED = re.compile(rb"Queueing message \|(.*?)\| with priority", re.S)
    START = b"Queueing message |"

    def __init__(self, run, env):
        self.run = run
        self.log_path = os.path.join(run.speech_log_dir, "speech-dispatcher.log")
        self.read = 0
        # What was read of the log and is not yet a whole message.
        self.pending = b""
        self.messages = []
        # In the foreground, with no timeout, so that it ends with the run and not on its own.
        self.proc = subprocess.Popen(["speech-dispatcher", "--run-single", "--timeout", "0"],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
                                     preexec_fn=die_with_parent)
        socket_path = os.path.join(run.runtime, "speech-dispatcher", "speechd.sock")
        wait_for("speech-dispatcher's socket", lambda: self.alive() and os.path.exists(socket_path))

    def alive(self):
        check(self.proc.poll() is None, f"speech-dispatcher exited with status {self.proc.returncode}")
        return True

    def poll(self):
        """Messages queued since the last look, as plain text."""
        try:
            with open(self.log_path, "rb") as log:
                log.seek(self.read)
                data = log.read()
        except FileNotFoundError:
            return []
        self.read += len(data)
        # A message may be read in parts, and may hold line breaks of its own.
        self.pending += data
        found = list(self.QUEUED.finditer(self.pending))
        if found:
            self.pending = self.pending[found[-1].end():]
        start = self.pending.rfind(self.START)
        self.pending = self.pending[start:] if start >= 0 else self.pending[-len(self.START):]
        new = [re.sub(r"<[^>]*>", "", m.group(1).decode("utf-8", "replace")).replace("&quot;", '"')
               .replace("&apos;", "'").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&") for m in found]
        self.messages += new
        return new


class Listener:
    """Orca, the session it reads, and the steps of the scenario with what Orca must say at each."""

    def __init__(self, run, session, app):
        self.run, self.session, self.app_path = run, session, app
        self.procs = []
        self.steps = []
        self.orca = None
        self.speech = None
        self.game = None
        # Set once a step is to end the game, which may then exit.
        self.game_ends = False
        self.times = {}
        # (log, text) that must not be in that log of the run's folder once Orca has stopped.
        self.absent = []
        self.keys_sent = 0

    # ---- processes ----------------------------------------------------------------

    def start(self, what, argv, env, log_name):
        log = open(os.path.join(self.run.out, log_name), "w")
        proc = subprocess.Popen(argv, env=env, stdout=log, stderr=log, preexec_fn=die_with_parent)
        log.close()
        self.procs.append((what, proc))
        return proc

    def start_session(self):
        env = self.run.env(self.session.display)
        named = self.run.named(env)
        # The session bus of the run; the accessibility bus and its registry start on it when first asked for.
        reader, writer = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={writer}"],
                               env=named, pass_fds=(writer,), stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(self.run.out, "dbus.log"), "w"), preexec_fn=die_with_parent)
        os.close(writer)
        self.procs.append(("dbus-daemon", bus))
        with os.fdopen(reader) as lines:
            address = lines.readline().strip()
        check(address, f"dbus-daemon gave no address (status {bus.poll()})")
        env["DBUS_SESSION_BUS_ADDRESS"] = named["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env, self.named_env = env, named

        started = time.monotonic()
        self.speech = SpeechServer(self.run, named)
        self.procs.append(("speech-dispatcher", self.speech.proc))
        self.times["speech-dispatcher ready"] = time.monotonic() - started

    def start_orca(self):
        others = [pid for pid, uid, name in processes() if uid == self.run.uid and name == "orca"]
        check(not others, f"another Orca of uid {self.run.uid} runs (pid {others}), and Orca will not start beside it")
        started = time.monotonic()
        mark = self.mark("Orca starts")
        self.orca = self.start("orca", ["orca", "--debug-file", self.run.orca_log], self.named_env, "orca.out")
        self.wait_spoken(mark, ["Screen reader on"], START)
        self.times["Orca start to 'Screen reader on.'"] = time.monotonic() - started

    def start_game(self):
        with open(os.path.join(self.run.out, "game.log"), "w") as log:
            self.game = launch_game(self.app_path, dict(self.env, QT_QPA_PLATFORM="xcb"), log,
                                   seed=self.run.deal.seed, on_bus=True)
        self.procs.append(("the game", self.game))
        self.session.app = self.game

    def alive(self):
        for what, proc in self.procs:
            if proc is self.speech.proc and proc.poll() is not None and proc.returncode < 0:
                with open(self.run.speech_died, "w") as out:
                    out.write(str(proc.returncode))
            if proc.poll() is not None and not (proc is self.game and self.game_ends):
                raise Failure(f"{what} exited with status {proc.returncode}")
        return True

    def stop_orca(self):
        """Stops Orca so that its log is complete. It acts on SIGTERM only once an event wakes it."""
        if not self.orca or self.orca.poll() is not None:
            return
        started = time.monotonic()
        self.orca.terminate()
        try:
            self.orca.wait(1.0)
        except subprocess.TimeoutExpired:
            self.times["Orca idle at SIGTERM, a key sent after"] = 1.0
            self.session.xdotool("key", "shift")
            try:
                self.orca.wait(20.0)
            except subprocess.TimeoutExpired:
                self.orca.kill()
                self.orca.wait()
                raise Failure("Orca did not stop within 20 s of SIGTERM and a key") from None
        self.times["Orca stop"] = time.monotonic() - started
        check(self.orca.returncode == 0, f"Orca exited with status {self.orca.returncode}")

    def close(self):
        for what, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    # ---- steps --------------------------------------------------------------------

    def mark(self, name, expect=()):
        self.speech.poll()
        step = {"name": name, "at": now(), "expect": list(expect), "first": len(self.speech.messages)}
        self.steps.append(step)
        return step

    def wait_spoken(self, step, expect, timeout=SPEAK, quiet=True):
        """Waits until the speech server has had what Orca must say, in that order, and then nothing new."""
        def heard():
            self.alive()
            self.speech.poll()
            return in_order(self.speech.messages[step["first"]:], expect) is None
        try:
            wait_for(f"Orca to say {expect} at {step['name']!r}", heard, timeout)
        except Failure as error:
            raise Failure(f"{error}; the speech server had {self.speech.messages[step['first']:]}") from None
        quiet_since = time.monotonic()
        while quiet and time.monotonic() - quiet_since < QUIET:
            time.sleep(0.05)
            if self.speech.poll():
                quiet_since = time.monotonic()

    def hear(self, name, keys, expect, action=None, ends_game=False, quiet=True, never=(), once=(), shown=True,
             box=None):
        """One step: keys (or action) and what Orca must then say, in order, never say, and say in no
        more than one utterance (once: a box's title and text, read once, not again after the board); unless
        quiet is False, the step waits until Orca has no more to say. A step not shown is reported
        only if it fails. A step that opens the box titled box by a click may meet Orca's late press
        (WORDINGS): it then waits for the box's button, the last of expect, and the log tells."""
        self.game_ends = self.game_ends or ends_game
        step = self.mark(name, expect)
        late = box is not None and self.words["late press"]
        step.update(never=list(never), once=list(once), shown=shown, box=box if late else None)
        if action:
            action()
        for key in keys:
            self.session.xdotool("key", key)
        self.keys_sent += len(keys)
        self.wait_spoken(step, expect[-1:] if late else expect, quiet=quiet)

    def check_log(self):
        """What Orca itself logged it said, step by step, against what each step wants."""
        lines = spoken(self.run.orca_log)
        check(lines, "Orca's log holds no speech")
        faults = []
        for i, step in enumerate(self.steps):
            end = self.steps[i + 1]["at"] if i + 1 < len(self.steps) else float("inf")
            said = [text for at, text in lines if step["at"] <= at < end]
            missing = in_order(said, step["expect"])
            if step.get("shown", True):
                print(f"heard at {step['name']!r}: {said}", flush=True)
            if missing is not None and step.get("box") and took_press_late(self.run.orca_log, step["at"], end, step["box"]):
                # Orca's own race, told by its log; the box's button must still be heard.
                note(f"at {step['name']!r} Orca took the click only once the box {step['box']!r} was up,"
                     f" and so read its button alone")
                missing = in_order(said, step["expect"][-1:])
            if missing is not None:
                faults.append(f"at {step['name']!r} Orca said {said}, without {step['expect'][missing]!r}"
                              f" after {step['expect'][:missing]}")
            for part in step.get("never", ()):
                if any(part in line for line in said):
                    faults.append(f"at {step['name']!r} Orca said {said}, with {part!r}")
            for part in step.get("once", ()):
                if sum(part in line for line in said) > 1:
                    faults.append(f"at {step['name']!r} Orca said {said}, with {part!r} more than once")
        for name, text in self.absent:
            found = lines_with(os.path.join(self.run.out, name), text)
            if found:
                faults.append(f"{name} has {found} lines of {text!r}")
        check(not faults, "; ".join(faults))
        note(f"Orca's log has the {len(self.steps)} steps' speech in order"
             + "".join(f"; {name} has no {text!r}" for name, text in self.absent))


# ---- scenarios ---------------------------------------------------------------------------------

class Game(e2e.Game):
    """The board pressed in one write. The accessibility registry polls the pointer: a press it
    sees, it tells Orca of late, and Orca 43, taking the press once the end-of-game question is up,
    takes the question as come to by the mouse and reads only its button."""

    def press_at(self, x, y, button):
        self.s.click_on(self.window, x, y, button, one_write=True)


def bar_items(game):
    """Centres of the captions on the menu bar: Игра, Cтиль, ??? and the counter."""
    _, items = game.plain_bar(game.layout())
    return items


def leave(listener):
    """F10 and Down to "Выход", which Orca reads, and Return on it ends the program."""
    listener.hear("F10, Down to Выход", ["F10", "Down"], ["Выход"])
    listener.hear("Return on Выход", ["Return"], [], ends_game=True)
    wait_exit(listener.game, "Return on Выход")


def start_heard(listener):
    """Starts the game and waits for Orca to read the cursor's row, which the player must hear; the
    title Orca may or may not say first. Gives the game on screen and the board Orca is expected to read."""
    step = listener.mark("the game starts")
    listener.start_game()
    game = Game(listener.session)
    deal = listener.run.deal
    game.dealt, game.solution, game.board = list(deal.dealt), list(deal.solution), list(deal.dealt)
    game.learn_deal()
    board = Board(game.dealt)
    step["expect"] = board.row()
    listener.wait_spoken(step, step["expect"])
    return game, board


def held_click(session, x, y):
    """A click held as a hand holds it. The box opens on the release; Orca 43 takes a press it
    meets only once a box is up for a move into that box, and then reads the box's button alone."""
    session.xdotool("mousemove", x, y, "mousedown", 1, "sleep", HOLD, "mouseup", 1)


def scenario_menus(listener):
    """The cursor's row at start, both menus from F10 and the arrows, the credits box opened by a
    click on ??? and closed by Return."""
    s = listener.session
    game, board = start_heard(listener)

    listener.hear("F10", ["F10"], ["Новая игра"])
    listener.hear("Right to Cтиль", ["Right"], ["Тармик"])
    listener.hear("Down", ["Down"], ["Классик"])
    listener.hear("Escape", ["Escape"], board.row(), never=["Ходов", "Новая игра,"])
    listener.hear("Escape again", ["Escape"], [])
    s.park_mouse()
    credits = bar_items(game)[2]
    listener.hear("a click on ???", [], credits_box(), action=lambda: held_click(s, credits["x"], credits["y"]),
                  box=TITLE, once=CREDITS_ONCE)
    listener.hear("Return on OK", ["Return"], [*listener.words["box closed"], *board.row()],
                  never=["Ходов", "Новая игра,"])
    listener.hear("F10, Right to Cтиль", ["F10", "Right"], ["Тармик"])
    listener.hear("Down to Классик", ["Down"], ["Классик"])
    listener.hear("Return on Классик", ["Return"], listener.words["style"](board, "Классик"))
    leave(listener)


def scenario_question(listener):
    """A short game by mouse clicks, each move heard with its tile and count, then the end-of-game question."""
    game, _ = start_heard(listener)
    words = listener.words
    for col, row in game.solution[:-1]:
        # Each click waits until Orca is done with the last. Orca 43 takes a press that reaches it
        # late as a look at what is under the pointer then; the next click's tile lands just there,
        # with the focus, and Orca, on it already, says nothing of that move.
        tile, moves = str(game.board[row * SIDE + col]), game.moves + 1
        listener.hear(f"click {moves} on {tile}", [], words["move"](tile, moves), action=lambda: game.move(col, row))
    moves = len(game.solution)
    listener.hear("the solving click", [], question(moves), action=lambda: game.move(*game.solution[-1], seen=False),
                  box="Confirm", once=QUESTION_ONCE)
    listener.hear("Return on Yes", ["Return"], words["new deal"](Board(game.dealt)))
    game.new_deal()
    leave(listener)


class Board:
    """The board and the keyboard's cursor as the test expects them, and what Orca reads of them."""

    def __init__(self, dealt):
        self.cells = list(dealt)
        self.moves = 0
        self.cursor = self.hole()

    def hole(self):
        i = self.cells.index(HOLE)
        return i % SIDE, i // SIDE

    def name(self, col, row):
        value = self.cells[row * SIDE + col]
        return "пусто" if value == HOLE else str(value)

    def row(self, row=None):
        """Orca reads a table cell it comes to in another row with that whole row."""
        row = self.cursor[1] if row is None else row
        return [Said(self.name(col, row)) for col in range(SIDE)]

    def arrow(self, key):
        """Moves the cursor as that arrow does, and gives what Orca then reads."""
        col, row = self.cursor
        d_col, d_row = ARROWS[key]
        to = (min(max(col + d_col, 0), SIDE - 1), min(max(row + d_row, 0), SIDE - 1))
        self.cursor = to
        if to == (col, row):
            return []
        return self.row() if to[1] != row else [Said(self.name(*to))]

    def slide(self):
        """Space or Return on the cursor's tile, beside the hole: the tile moves, the cursor follows
        it. Gives the tile and the way it went."""
        col, row = self.cursor
        hole = self.hole()
        check(abs(col - hole[0]) + abs(row - hole[1]) == 1, f"test error: the cursor {self.cursor} is not beside the hole")
        tile = self.name(col, row)
        self.cells[hole[1] * SIDE + hole[0]], self.cells[row * SIDE + col] = self.cells[row * SIDE + col], HOLE
        self.moves += 1
        self.cursor = hole
        way = {(-1, 0): "left", (1, 0): "right", (0, -1): "up", (0, 1): "down"}[(hole[0] - col, hole[1] - row)]
        return tile, way

    def keys_to(self, col, row):
        """The arrows that would take the cursor to (col, row)."""
        return arrows(self.cursor, (col, row))

    def step_away(self):
        """An arrow that moves the cursor, and the one that brings it back."""
        col, row = self.cursor
        for key, back, room in (("Right", "Left", col < SIDE - 1), ("Left", "Right", col > 0),
                                ("Down", "Up", row < SIDE - 1), ("Up", "Down", row > 0)):
            if room:
                return key, back
        raise AssertionError("a board of one cell")

    def keys_to_far_tile(self):
        """The arrows to the nearest tile that is not beside the hole."""
        hole = self.hole()
        far = [(c, r) for r in range(SIDE) for c in range(SIDE)
               if abs(c - hole[0]) + abs(r - hole[1]) > 1]
        return min((self.keys_to(*cell) for cell in far), key=len)

    def edge_key(self):
        """An arrow that would take the cursor off the board, if it is at an edge."""
        col, row = self.cursor
        for key, at_edge in (("Left", col == 0), ("Right", col == SIDE - 1), ("Up", row == 0), ("Down", row == SIDE - 1)):
            if at_edge:
                return key
        return None


ARROWS = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}


def count(moves):
    return f"Ходов: {moves}"


def question(moves):
    return ["Confirm", "Цель достигнута", f"Вы сделали {moves} ходов", "Yes"]


def credits_box():
    return [TITLE, "Пятнадцать", "2007", "OK"]


# What a box reads once: were it read twice, with the board between, these would come twice.
QUESTION_ONCE = ["Confirm", "Цель достигнута"]
CREDITS_ONCE = ["Пятнадцать"]
# A slide refused, in the game's words: on a tile not beside the hole, and on the hole.
IMMOVABLE = "Не двигается"
NOTHING_TO_MOVE = "Нечего двигать"


# Where the Orcas word a step differently: by the first major version of Orca that words it so,
# the newest not above the one installed applying.
WORDINGS = {
    43: {
        # The moved tile's cell takes the focus, described by the count, which is read after it;
        # the first click after a deal too, as the cell the focus is on is a new object then.
        "move": lambda tile, moves: [Said(tile), Said(count(moves))],
        # The focus comes back to the cursor's cell, which Orca reads with its row, then its
        # description: the menu's words.
        "new deal": lambda board: [*board.row(), Said(f"Новая игра, {count(0)}")],
        "style": lambda board, style: [*board.row(), Said(style)],
        # Once a box has closed, the window's title is read again before its focused cell.
        "box closed": [TITLE],
        # Its mouse handler looks at the active window when it comes to a press, which the
        # registry polls for: a click that opens a box can reach it once the box is up.
        "late press": True,
    },
    48: {
        # Orca 48 reads no description: the game announces the news, after the focus, with the
        # cursor's cell where the focus it cuts short tells that.
        "move": lambda tile, moves: [Said(f"{tile}, {count(moves)}")],
        "new deal": lambda board: [Said(f"Новая игра, {count(0)}, {board.name(*board.cursor)}")],
        "style": lambda board, style: [Said(style)],
        "box closed": [],
        "late press": False,
    },
}


def wording(version):
    known = [v for v in WORDINGS if v <= version]
    check(known, f"Orca {version} is older than any whose wording the test knows ({sorted(WORDINGS)})")
    return WORDINGS[max(known)]


def orca_version():
    """The major version of the Orca installed."""
    done = subprocess.run(["orca", "--version"], capture_output=True, text=True)
    found = re.search(r"(\d+)\.\d+", done.stdout)
    check(done.returncode == 0 and found, f"orca --version said {done.stdout.strip()!r} {done.stderr.strip()!r}")
    return int(found.group(1))


# ---- the deal ----------------------------------------------------------------------------------

def seeded_deal(helper, seed):
    done = subprocess.run([helper, str(seed)], capture_output=True, text=True, check=True)
    return parse_deals(f"seed {seed}\n{done.stdout}")[0]


# The kinds of step a short keyboard game must have; its deal is searched for as a11y.py searches.
KINDS = {"an edge", "an arrow within a row", "an arrow across rows", "a slide left", "a slide right", "a slide up",
         "a slide down", "Space", "Return"}
SHORT_DEAL = {"keyboard", "question", "fast"}


def keyboard_route(deal):
    """The kinds of step of the keyboard game on deal: an edge at the start, then for each move the
    arrows to its tile and the slide; and how many keys it takes."""
    board = Board(deal.dealt)
    kinds = {"an edge"} if board.edge_key() else set()
    keys = 1
    for i, (col, row) in enumerate(deal.solution):
        for key in board.keys_to(col, row):
            kinds.add("an arrow within a row" if key in ("Left", "Right") else "an arrow across rows")
            board.arrow(key)
            keys += 1
        kinds |= {f"a slide {board.slide()[1]}", "Space" if slide_key(i) == "space" else "Return"}
        keys += 1
    return kinds, keys


def scenario_keyboard(listener):
    """A short game by the keyboard alone, with every kind of step, and what Orca must read at each."""
    game, board = start_heard(listener)
    words = listener.words

    edge = board.edge_key()
    listener.hear(f"{edge} at the edge", [edge], [], never=["Ходов"])
    # Every key on the board is answered: a slide refused too, and only once.
    listener.hear("Space on the hole", ["space"], [NOTHING_TO_MOVE], never=["Ходов"], once=[NOTHING_TO_MOVE])
    # Back on the hole, the deal's news and the answer are not said again.
    away, back = board.step_away()
    listener.hear(f"{away} away from the hole", [away], board.arrow(away), never=["Новая игра", NOTHING_TO_MOVE])
    listener.hear(f"{back} back to the hole", [back], board.arrow(back), never=["Новая игра", NOTHING_TO_MOVE])
    far = board.keys_to_far_tile()
    for key in far[:-1]:
        listener.hear(f"{key} to {board.cursor}", [key], board.arrow(key), quiet=False)
    listener.hear(f"{far[-1]} to a tile not beside the hole", [far[-1]], board.arrow(far[-1]))
    listener.hear("Return on a tile not beside the hole", ["Return"], [IMMOVABLE], never=["Ходов"], once=[IMMOVABLE])

    # The bar and the boxes take the deal's news with them: the board is read without it.
    listener.hear("F10", ["F10"], [Said("Новая игра")])
    listener.hear("Left to the counter", ["Left"], [Said(count(board.moves))])
    listener.hear("Escape", ["Escape"], board.row(), never=["Ходов", "Новая игра,"])

    listener.hear("F10", ["F10"], [Said("Новая игра")])
    listener.hear("Left to the counter", ["Left"], [Said(count(board.moves))])
    listener.hear("Left to ???", ["Left"], [Said("???")])
    listener.hear("Return on ???", ["Return"], credits_box(), once=CREDITS_ONCE)
    listener.hear("Return on OK", ["Return"], [*words["box closed"], *board.row()], never=["Ходов", "Новая игра,"])

    # The game itself, each key waited for: a burst of keys outruns Orca, which then reads a cell it
    # was on with what the cell tells after a later key.
    for i, (col, row) in enumerate(game.solution):
        for key in board.keys_to(col, row):
            read = board.arrow(key)
            # An old count is not said again on the way.
            listener.hear(f"move {board.moves + 1}: {key} to {board.cursor}", [key], read, quiet=False,
                          never=["Ходов"])
        key = slide_key(i)
        tile, way = board.slide()
        if i + 1 < len(game.solution):
            listener.hear(f"move {board.moves}: {key} slides {tile} {way}", [key], words["move"](tile, board.moves),
                          quiet=False, once=[count(board.moves)])
        else:
            listener.hear(f"the solving move: {key} slides {tile} {way}", [key], question(board.moves),
                          once=QUESTION_ONCE)
        if i == 0:
            # Back on the tile just moved, its count is not said again.
            away, back = board.step_away()
            listener.hear(f"{away} away from the tile moved", [away], board.arrow(away), never=["Ходов"])
            listener.hear(f"{back} back to the tile moved", [back], board.arrow(back), never=["Ходов"])
    board = Board(game.dealt)
    listener.hear("Return on Yes", ["Return"], words["new deal"](board))

    listener.hear("F10", ["F10"], [Said("Новая игра")])
    listener.hear("Return on Новая игра", ["Return"], words["new deal"](board))
    leave(listener)


# Keys a second of a player who types quickly, and how long a key is held for its auto-repeat.
FAST = 8
HELD = 1.0


def scenario_fast(listener):
    """The short game at FAST keys a second, Orca never waited for, after an arrow held down: Orca
    keeps up, and every move's count and the question are heard."""
    game, board = start_heard(listener)
    words = listener.words
    s = listener.session
    # Held at the start: the server repeats it until the cursor stands at the right edge.
    listener.hear("Right held down", [], [], quiet=False,
                  action=lambda: (s.xdotool("keydown", "Right"), time.sleep(HELD), s.xdotool("keyup", "Right")))
    board.cursor = (SIDE - 1, board.cursor[1])
    keys, counts = [], []
    for i, (col, row) in enumerate(game.solution):
        keys += board.keys_to(col, row)
        for key in board.keys_to(col, row):
            board.arrow(key)
        keys.append(slide_key(i))
        board.slide()
        if i + 1 < len(game.solution):
            counts.append(count(board.moves))

    def type_fast():
        started = time.monotonic()
        for n, key in enumerate(keys):
            time.sleep(max(0.0, started + n / FAST - time.monotonic()))
            s.xdotool("key", key)
        listener.keys_sent += len(keys)
        listener.times[f"{len(keys)} keys at {FAST} a second"] = time.monotonic() - started
    # Every count, in order, then the question.
    listener.hear(f"{len(keys)} keys at {FAST} a second", [], [*counts, *question(board.moves)], action=type_fast,
                  quiet=True)
    listener.hear("Return on Yes", ["Return"], words["new deal"](Board(game.dealt)))
    listener.absent += [("orca.log", "Ignoring event type due to deluge"), ("game.log", "keyEventError")]
    leave(listener)


def scenario_latency(listener):
    """For bench/: KEYS arrows at a player's pace by XTest, timed from the key to the board's changed
    pixels, with Orca listening or (--no-orca) not; prints the times and the game's CPU per key."""
    if listener.orca:
        game, _ = start_heard(listener)
    else:
        listener.start_game()
        game = Game(listener.session)
        game.find_window()
    lay = game.layout()
    done = subprocess.run([listener.probe, str(listener.keys), str(lay["ox"]), str(lay["oy"]), str(SIDE * PITCH),
                           str(SIDE * PITCH), str(listener.game.pid)], env=listener.session.env, capture_output=True,
                          text=True)
    check(done.returncode == 0, f"move_probe failed: {done.stderr.strip()}")
    print("latency: " + " ".join(done.stdout.split("\n")), flush=True)
    listener.game_ends = True


# Keys a second for the calls scenario: a player's pace, which Orca keeps up with.
CALLS_PACE = 3


def app_cpu(pid):
    """User and system CPU seconds of a process so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def scenario_calls(listener):
    """For bench/: what Orca asks of the program on the accessibility bus for each key, at a
    player's pace: the method calls sent to it, by member, and its CPU. The game plays arrows
    within a row and slides (Space, the tile and back); --stock is any other program, which gets
    the arrows alone."""
    from gi.repository import Gio, GLib
    if listener.stock:
        step = listener.mark("the program starts")
        listener.start_game()
        # As a window manager that gives a new window the keyboard.
        listener.session.xdotool("search", "--sync", "--name", "^Поле$", "windowactivate", "--sync")
        listener.wait_spoken(step, ["table"], quiet=True)
        keys = [("arrow", "Right" if i % 2 == 0 else "Left") for i in range(listener.keys)]
    else:
        game, board = start_heard(listener)
        hole_col = board.hole()[0]
        towards = "Left" if hole_col > 0 else "Right"
        listener.hear("onto a tile beside the hole", [towards], [], quiet=True)
        back = {"Left": "Right", "Right": "Left"}[towards]
        keys = []
        for i in range(listener.keys):
            keys.append(("arrow", back if i % 2 == 0 else towards) if i % 4 < 2 else ("slide", "space"))
    session = Gio.DBusConnection.new_for_address_sync(
        listener.env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def dbus(member, *args):
        value = GLib.Variant(f"({'s' * len(args)})", args) if args else None
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member, value,
                             None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    names = [n for n in dbus("ListNames") if n.startswith(":") and dbus("GetConnectionUnixProcessID", n) == listener.game.pid]
    check(len(names) == 1, f"the program has {len(names)} connections on the accessibility bus")
    calls_log = os.path.join(listener.run.out, "calls.log")
    monitor = subprocess.Popen(["dbus-monitor", "--address", address, f"type='method_call',destination='{names[0]}'"],
                               stdout=open(calls_log, "w"), stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    time.sleep(1.0)
    counts, cpu = {}, {}
    member = re.compile(r"^method call .* interface=([\w.]+); member=(\w+)")
    def calls():
        """Each call so far, as its header line with a Properties.Get's property name after it."""
        entries = []
        with open(calls_log) as log:
            for line in log:
                if line.startswith("method call"):
                    entries.append(line.rstrip("\n"))
                elif entries and "member=Get" in entries[-1] and line.strip().startswith("string") \
                        and "org.a11y.atspi" not in line:
                    entries[-1] += " " + line.strip().split('"')[1]
        return entries
    for kind, key in keys:
        before = len(calls())
        started = app_cpu(listener.game.pid)
        listener.mark(f"{kind} {key}")
        listener.session.xdotool("key", key)
        listener.keys_sent += 1
        time.sleep(1.0 / CALLS_PACE)
        cpu.setdefault(kind, []).append(app_cpu(listener.game.pid) - started)
        counts.setdefault(kind, []).append(calls()[before:])
    time.sleep(0.5)
    monitor.terminate()
    monitor.wait()
    for kind in counts:
        per_member = {}
        for lines in counts[kind]:
            for line in lines:
                found = member.match(line)
                name = f"{found.group(1).rsplit('.', 1)[-1]}.{found.group(2)}" if found else "?"
                if name == "Properties.Get":
                    name += " " + line.rsplit(" ", 1)[-1]
                per_member[name] = per_member.get(name, 0) + 1
        n = len(counts[kind])
        total = sum(len(lines) for lines in counts[kind])
        top = ", ".join(f"{name} {v / n:.1f}" for name, v in sorted(per_member.items(), key=lambda kv: -kv[1])[:6])
        print(f"calls: {kind} {n} keys, {total / n:.1f} calls a key, {1000 * sum(cpu[kind]) / n:.2f} ms CPU a key"
              f" ({top})", flush=True)
    listener.game_ends = True


SCENARIOS = {"menus": scenario_menus, "question": scenario_question, "keyboard": scenario_keyboard,
             "fast": scenario_fast, "latency": scenario_latency, "calls": scenario_calls}


# ---- the run -----------------------------------------------------------------------------------

def drop_to(run):
    """In the forked child: become the run's user, for good."""
    if run.uid != os.getuid():
        os.setgroups([])
        os.setresgid(run.gid, run.gid, run.gid)
        os.setresuid(run.uid, run.uid, run.uid)
    # The test starts in the build tree, which may be closed to the run's user.
    os.chdir(run.folder)
    # A change of user clears the death signal set before it.
    die_with_parent()


def listen(run, session, args):
    """The child's part: the session, Orca and the game, as the run's user. Returns the exit status;
    a failure it leaves in the run's folder, with the screen as it was then."""
    drop_to(run)
    listener = Listener(run, session, run.app)
    listener.words = wording(run.orca)
    listener.probe, listener.keys, listener.stock = run.probe, args.keys, args.stock
    started = time.monotonic()
    failure = None
    try:
        listener.start_session()
        if not args.no_orca:
            listener.start_orca()
        SCENARIOS[args.scenario](listener)
    except Failure as error:
        failure = str(error)
        subprocess.run(["import", "-silent", "-window", "root", run.picture], env=session.env, capture_output=True)
    try:
        if listener.speech and listener.orca:
            listener.mark("Orca stops", [] if failure else ["Screen reader off"])
        listener.stop_orca()
        if failure is None and listener.orca:
            listener.check_log()
    except Failure as error:
        failure = "; ".join(filter(None, [failure, str(error)]))
    finally:
        listener.close()
    listener.times["the whole run"] = time.monotonic() - started
    print("times: " + ", ".join(f"{k} {v:.2f} s" for k, v in listener.times.items()), flush=True)
    if os.path.exists(run.orca_log):
        print(events_heard(run.orca_log, listener.keys_sent), flush=True)
        print(", ".join(f"{text!r} in {name}: {lines_with(os.path.join(run.out, name), text)}" for name, text in
                        (("orca.log", "Ignoring event type due to deluge"), ("game.log", "keyEventError"))), flush=True)
    if failure:
        with open(run.failure, "w") as out:
            out.write(failure)
        return 1
    return 0


class Listening:
    """One run: its folders and user, the X session from tests/testenv under openbox, and the child
    that becomes the run's user to start the session bus, Orca and the game."""

    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.TemporaryDirectory(prefix="mirdony-orca-")
        self.run = Run(self.tmp.name)
        self.session = None
        self.speech_died = False
        # What the game and the scenario read, lent to the run's user while we still may read it.
        self.run.app = self.run.lend(args.app)
        self.run.clean = self.run.clean_env()
        check(args.deals or args.scenario not in SHORT_DEAL, f"the {args.scenario} scenario needs --deals")
        self.run.deal = search_deal(args.deals, keyboard_route, KINDS) if args.scenario in SHORT_DEAL else seeded_deal(args.deal, FROZEN_SEED)
        self.run.orca = orca_version()
        self.run.probe = self.run.lend(args.probe) if args.probe else None
        self.session = Session(self.run.app, self.run.lend(args.deal), wm="openbox")

    def play(self):
        sys.stdout.flush()
        child = os.fork()
        if child == 0:
            code = 1
            try:
                code = listen(self.run, self.session, self.args)
            except BaseException:
                traceback.print_exc()
            finally:
                os._exit(code)
        _, status = os.waitpid(child, 0)
        self.speech_died = os.path.exists(self.run.speech_died)
        if os.waitstatus_to_exitcode(status) != 0:
            failure = "the run ended without a word"
            if os.path.exists(self.run.failure):
                with open(self.run.failure) as text:
                    failure = text.read()
            raise Failure(failure)

    def report(self):
        """What the failure epilogue shows: the screen at the failure, all Orca said, and the logs."""
        def take(path):
            if os.path.exists(self.run.picture):
                shutil.copy(self.run.picture, path)
            else:
                subprocess.run(["import", "-silent", "-window", "root", path], env=self.session.env,
                               capture_output=True)
        details = []
        if os.path.exists(self.run.orca_log):
            # Orca's whole debug log, for what it did with each event.
            shutil.copy(self.run.orca_log, f"orca-{self.args.scenario}-orca.log")
            details.append(f"Orca's debug log: orca-{self.args.scenario}-orca.log")
            details.append("---- what Orca said ----\n" + "\n".join(f"{at:.3f} {text}"
                                                                   for at, text in spoken(self.run.orca_log)))
        for name, size in (("game.log", 20000), ("orca.out", 4000), ("dbus.log", 4000),
                           ("speech-dispatcher/speech-dispatcher.log", 4000)):
            path = os.path.join(self.run.out, name)
            if os.path.exists(path):
                with open(path, errors="replace") as log:
                    details.append(f"---- {name} ----\n{log.read()[-size:]}")
        details.append("---- window manager ----\n" + self.session.tail_log())
        return (f"orca-{self.args.scenario}-failure.png", take, *details)

    def close(self):
        if self.session:
            self.session.close()
        if self.run.uid != os.getuid():
            # Whatever the run's user still runs is the run's: its uid was free at the start.
            for pid, uid, _ in processes():
                if uid == self.run.uid:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except OSError:
                        pass
        self.tmp.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the mirdony executable")
    parser.add_argument("--deal", required=True, help="the e2e_deal helper")
    parser.add_argument("--deals", help="the a11y_deals helper, for the scenarios of the short deal")
    parser.add_argument("--probe", help="bench/move_probe, for the latency scenario")
    parser.add_argument("--keys", type=int, default=200, help="keys the latency scenario times")
    parser.add_argument("--no-orca", action="store_true", help="the latency scenario with no Orca listening")
    parser.add_argument("--stock", action="store_true", help="the calls scenario on --app, a program other than the game")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument(ON_DISPLAY, action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    private_display(SCREEN)
    code = 1
    for _ in range(2):
        runs = []
        code = run_session(lambda: runs.append(Listening(args)) or runs[-1], Listening.play,
                           lambda listening: listening.report() if listening.session else None)
        if code == 0 or not (runs and runs[-1].speech_died):
            break
        # Not the game's fault, nor Orca's: a second run tells a stall from that.
        print("note: speech-dispatcher crashed of itself (see SpeechServer); once more", flush=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
