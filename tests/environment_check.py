#!/usr/bin/python3
# Checks that CMake, the shell helper and the Python module all give the environment tests/environment.txt describes.
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import environment  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RULES = list(environment.rules())
# Bash sets these itself; they are not the helper's doing.
BASH_OWN = ("PWD", "OLDPWD", "SHLVL", "_")
failures = []


def expect(what, env, platform):
    wanted = dict(RULES)
    wanted["QT_QPA_PLATFORM"] = platform
    for name, value in wanted.items():
        if env.get(name) != value:
            failures.append(f"{what}: {name} is {env.get(name)!r}, expected {value!r}")


def shell(base, platform):
    script = f'. "{HERE}/environment.sh" && mirdony_test_environment {platform or ""} && env -0'
    done = subprocess.run(["bash", "-c", script], env=base, capture_output=True, check=True)
    pairs = (item.split("=", 1) for item in done.stdout.decode().split("\0") if item)
    return {k: v for k, v in pairs if k not in BASH_OWN}


# The test itself runs under the CMake reader, with the offscreen platform.
expect("CMake", os.environ, "offscreen")

# Every variable the file names is set to something else first; an extra one must pass through.
polluted = dict(os.environ, MIRDONY_UNRELATED="kept")
polluted.update({name: "polluted" for name, _ in RULES})
polluted["QT_QPA_PLATFORM"] = "polluted"
for platform in ("offscreen", "xcb", None):
    py = {k: v for k, v in environment.clean(polluted, platform).items() if k not in BASH_OWN}
    sh = shell(polluted, platform)
    expect(f"Python, platform {platform}", py, platform)
    expect(f"shell, platform {platform}", sh, platform)
    if py.get("MIRDONY_UNRELATED") != "kept":
        failures.append(f"Python, platform {platform}: an unrelated variable was lost")
    for name in sorted(set(py) ^ set(sh) | {n for n in set(py) & set(sh) if py[n] != sh[n]}):
        failures.append(f"platform {platform}: Python gives {name}={py.get(name)!r}, shell {sh.get(name)!r}")

for failure in failures:
    print("FAIL", failure)
print(f"{len(RULES)} rules, {'FAILED' if failures else 'the same from every reader'}")
sys.exit(1 if failures else 0)
