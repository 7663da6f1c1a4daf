#!/usr/bin/python3
"""The hourglass under X while the table's key is derived: from the password dialog's OK until the
main window appears, the pointer resting where the user pressed OK shows the watch.

Run under with-desktop. VELMORAN and VELMORAN_DB name the program and its administration tool. The
program is started without a cursor theme, so that its watch is the X cursor font's, the same one
this script shows on a window of its own as the reference."""

import os
import subprocess
import time

from Xlib import X, display
from Xlib.ext import xfixes

from desktop_checks import check, finish, visible, wait_for, xdotool

PASSWORD = "Busy-Cursor-Pw-7"
XC_WATCH = 150  # the watch in the X cursor font








def viewable(dpy, title):
    """Whether a viewable window has exactly this title: asked on the script's own connection,
    much faster than starting xdotool, so the pointer is sampled often even on a loaded machine."""
    pending = [dpy.screen().root]
    while pending:
        window = pending.pop()
        try:
            if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                return True
            pending.extend(window.query_tree().children)
        except Exception:  # a window that went away while the tree was walked
            continue
    return False




def shape(dpy):
    """The cursor on screen now: its size and hot spot."""
    image = dpy.xfixes_get_cursor_image(dpy.screen().root)
    return (image.width, image.height, image.xhot, image.yhot)


def reference_watch(dpy):
    """The cursor font's watch, as seen on a window of this script."""
    screen = dpy.screen()
    font = dpy.open_font("cursor")
    cursor = font.create_glyph_cursor(font, XC_WATCH, XC_WATCH + 1, (0, 0, 0), (65535, 65535, 65535))
    window = screen.root.create_window(100, 100, 200, 200, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=screen.white_pixel, cursor=cursor,
                                       override_redirect=True)
    window.map()
    dpy.sync()
    xdotool("mousemove", "200", "200")
    time.sleep(0.3)
    watch = shape(dpy)
    window.destroy()
    dpy.sync()
    return watch


def main():
    dpy = display.Display()
    dpy.xfixes_query_version()
    watch = reference_watch(dpy)
    print("watch:", watch)

    subprocess.run([os.environ["VELMORAN_DB"], "init"], input="%s\n%s\n" % (PASSWORD, PASSWORD), text=True,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    environment = dict(os.environ, XCURSOR_PATH="/nonexistent", XCURSOR_THEME="none")
    program = subprocess.Popen([os.environ["VELMORAN"]], env=environment)
    try:
        dialog = wait_for(lambda: visible("^Enter password$"))
        check(bool(dialog), "the password dialog shows")
        if not dialog:
            return
        xdotool("windowactivate", "--sync", dialog)
        xdotool("mousemove", "--window", dialog, "20", "12")
        xdotool("type", PASSWORD)
        time.sleep(0.3)
        before = shape(dpy)
        check(before != watch, "no hourglass while the password is asked: %s" % (before,))

        # OK by Enter; the pointer stays where it was, over the dialog. A sample is judged only while
        # the dialog is up both before and after it is taken and the main window not yet: between
        # the dialog going and the main window coming no window of the program is under the
        # pointer, which then shows the root's, and the main window shows its own.
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "Return"], check=True)
        samples = []
        appeared = ""
        while time.monotonic() - pressed < 60:
            up_before = viewable(dpy, "Enter password")
            cursor = shape(dpy)
            up_after = viewable(dpy, "Enter password")
            samples.append((time.monotonic() - pressed, cursor, up_before and up_after))
            # Kept as first seen: asking the window manager again a moment later can race a remap.
            appeared = viewable(dpy, "Velmoran")
            if appeared:
                # The main window may have come up under the pointer before this sample was taken.
                samples[-1] = samples[-1][:2] + (False,)
                break
            time.sleep(0.02)
        shown = samples[-1][0]
        check(bool(appeared), "the main window appears after %.2f s" % shown)
        # A generous limit: on a loaded machine the program may take a while to see the key at all.
        first = next((t for (t, s, _) in samples if s == watch), None)
        check(first is not None and first <= 2.0, "the hourglass shows within 2 s of OK (at %s)" % first)
        start = first if first is not None else 2.0
        busy = [(t, s) for (t, s, judged) in samples if judged and t >= start]
        check(len(busy) >= 3, "the hourglass was looked for %d times over the dialog after OK" % len(busy))
        wrong = [(round(t, 2), s) for (t, s) in busy if s != watch]
        check(not wrong, "the hourglass stays while the key is derived; other cursors: %s" % wrong[:5])
        if wrong:
            print("samples:", [(round(t, 2), s, judged) for (t, s, judged) in samples])
    finally:
        program.terminate()
        program.wait(timeout=10)


if __name__ == "__main__":
    main()
    finish()
