# Gives the Python suites the clean environment of tests/environment.txt.
import os
import re

FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "environment.txt")
_NAME = r"[A-Za-z_][A-Za-z0-9_]*"


def rules():
    """The (name, value) pairs of the file in order; value None clears the name."""
    with open(FILE, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if re.fullmatch("-" + _NAME, line):
                yield line[1:], None
            elif re.match(_NAME + "=", line):
                name, value = line.split("=", 1)
                yield name, value
            else:
                raise ValueError(f"{FILE}:{number}: cannot read the line {line!r}")


def clean(base=None, platform=None):
    """A copy of base (os.environ if None) with the rules applied; platform is offscreen, xcb or None."""
    env = dict(os.environ if base is None else base)
    for name, value in rules():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    if platform is not None:
        if platform not in ("offscreen", "xcb"):
            raise ValueError(f"platform must be offscreen or xcb, not {platform!r}")
        env["QT_QPA_PLATFORM"] = platform
    return env
