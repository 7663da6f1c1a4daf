#!/usr/bin/python3
"""What a screen reader finds through AT-SPI in the running program: the fields, the search box and
the switch named in the interface language (English at start, Spanish after File, Idioma), the
navigator buttons named by their hints, the flags without a name, and a help window's text.

Run under with-desktop --a11y, which provides the display, the window manager and the
accessibility bus. VELMORAN and VELMORAN_DB name the program and its administration tool."""

import os
import subprocess
import sys
import time

import pyatspi

FIELDS_ENGLISH = ["Code", "Website", "UserName", "Password", "Memo", "Website Name Search"]
FIELDS_SPANISH = ["Cifra", "Dirección", "Usuario", "Contraseña", "Bloc", "Búsqueda de sitio"]
NAVIGATOR = ["First record", "Prior record", "Next record", "Last record", "Insert record",
             "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"]
HELP_FIRST_LINE = "**Welcome to Velmoran 1.3! **"

failures = []
passes = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    (passes if condition else failures).append(what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "velmoran":
            return app
    return None


def walk(node, found):
    """Every accessible object under node as (role name, name), in tree order."""
    try:
        found.append((node.getRoleName(), node.name))
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, found)
    except Exception:  # an object that went away meanwhile
        pass
    return found


def names_of(role, app):
    return [name for (r, name) in walk(app, []) if r == role]


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=False, capture_output=True, text=True).stdout.strip()


def choose_from_menu(window, menu_key, item_key):
    """Opens a menu of the window with its access key and chooses an item, as typed on the keyboard."""
    xdotool("windowactivate", "--sync", window)
    xdotool("key", menu_key)
    time.sleep(0.3)
    xdotool("key", item_key)


def main():
    subprocess.run([os.environ["VELMORAN_DB"], "init", "--no-password"], check=True, stdout=subprocess.DEVNULL)
    program = subprocess.Popen([os.environ["VELMORAN"]])
    try:
        app = wait_for(application)
        check(app is not None, "the program is on the accessibility bus")
        if app is None:
            return
        window = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Velmoran$").split("\n")[0])

        fields = wait_for(lambda: names_of("text", app) if names_of("text", app) == FIELDS_ENGLISH else None)
        check(fields == FIELDS_ENGLISH, "fields named by their English labels: %s" % names_of("text", app))
        buttons = names_of("push button", app)
        check(buttons == NAVIGATOR + ["Search website"], "navigator buttons by their hints, then the switch: %s" % buttons)
        images = names_of("image", app)
        check(len(images) == 3 and all(name == "" for name in images), "three flags without a name: %s" % images)

        # Help, Hints: the help window reads its text.
        choose_from_menu(window, "alt+h", "i")
        text = wait_for(lambda: [n for n in names_of("label", app) if n.startswith(HELP_FIRST_LINE)])
        check(bool(text) and text[0].count("\n") == 23, "the Hints window reads its 24 lines")
        hints = xdotool("search", "--onlyvisible", "--name", "^Hints$").split("\n")[0]
        xdotool("windowactivate", "--sync", hints)
        xdotool("key", "alt+F4")
        check(wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^Hints$")), "the Hints window closes")

        # File, Idioma: the names follow the language.
        choose_from_menu(window, "alt+f", "i")
        fields = wait_for(lambda: names_of("text", app) if names_of("text", app) == FIELDS_SPANISH else None)
        check(fields == FIELDS_SPANISH, "fields named by their Spanish labels: %s" % names_of("text", app))
        check(names_of("push button", app)[-1] == "Buscar sitio", "the switch named in Spanish")
    finally:
        program.terminate()
        program.wait(timeout=10)


if __name__ == "__main__":
    main()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures or not passes else 0)
