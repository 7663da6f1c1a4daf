"""What the desktop scripts share: named checks with a summary and exit code, the X tools of
another client (xdotool), and waiting on a condition rather than for a fixed time."""

import subprocess
import sys
import time

failures = []
passes = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    (passes if condition else failures).append(what)


def finish():
    """Prints the summary and ends the script: failed when any check failed or none ran."""
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures or not passes else 0)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=False, capture_output=True, text=True).stdout.strip()


def visible(title):
    """The first viewable window whose title matches the pattern, or ""."""
    return xdotool("search", "--onlyvisible", "--name", title).split("\n")[0]


def wait_for(condition, seconds=30, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def focus(window):
    """Activates the window and waits until it has the keyboard focus: keys typed before then go
    wherever the focus was, and on a loaded machine the window manager takes its time."""
    xdotool("windowactivate", "--sync", window)
    if not wait_for(lambda: xdotool("getwindowfocus") == window, 15):
        xdotool("windowfocus", "--sync", window)
        wait_for(lambda: xdotool("getwindowfocus") == window, 15)
