#!/usr/bin/python3
"""What a screen reader finds through AT-SPI in the running program: the fields, the search box and
the switch named in the interface language (English at start, Spanish after File, Idioma), the
navigator buttons named by their hints, the flags without a name, and a help window's text.

Run under with-desktop --a11y, which provides the display, the window manager and the
accessibility bus. VELMORAN and VELMORAN_DB name the program and its administration tool."""

import os
import subprocess
import time

import pyatspi

from desktop_checks import check, finish, visible, wait_for, xdotool

# The text fields; the Password field is a password text, named as well.
FIELDS_ENGLISH = ["Code", "Website", "UserName", "Memo", "Website Name Search"]
FIELDS_SPANISH = ["Cifra", "Dirección", "Usuario", "Bloc", "Búsqueda de sitio"]
RECORD_PASSWORDS = ["Bus-Secret-1a", "Bus-Secret-2b"]
NAVIGATOR = ["First record", "Prior record", "Next record", "Last record", "Insert record",
             "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"]
HELP_FIRST_LINE = "**Welcome to Velmoran 1.3! **"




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




def find(node, role, name):
    """The first accessible object under node with this role and name."""
    try:
        if node.getRoleName() == role and node.name == name:
            return node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            found = find(child, role, name) if child is not None else None
            if found is not None:
                return found
    except Exception:  # an object that went away meanwhile
        pass
    return None


def text_of(node):
    """What another client reads of an object's text; None when the object gives no text."""
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return None


def set_text_of(node, value):
    """True when another client could set the object's text."""
    try:
        return bool(node.queryEditableText().setTextContents(value))
    except NotImplementedError:
        return False


def password_stays_off_the_bus(app):
    """Another client of the bus walks the records with "Next record" and tries to read and to set
    the Password field; the user name field, beside it, reads as before."""
    password = find(app, "password text", "Password")
    check(password is not None, "the Password field is a password text named Password")
    # Whatever its role, the field named Password is the one another client would try.
    password = password or find(app, "text", "Password")
    user = find(app, "text", "UserName")
    nxt = find(app, "push button", "Next record")
    if password is None or user is None or nxt is None:
        check(False, "the fields and the Next record button are on the bus")
        return
    seen = []
    for expected_user in ["user-a", "user-b"]:
        check(wait_for(lambda: text_of(user) == expected_user) is True,
              "the user name field reads %s: %s" % (expected_user, text_of(user)))
        seen.append(text_of(password))
        check(not set_text_of(password, "set-by-another-client"), "another client cannot set the password")
        nxt.queryAction().doAction(0)
    check(all(t is None for t in seen), "no text of the Password field is readable: %s" % seen)
    check(not any(p in str(password.name) for p in RECORD_PASSWORDS), "the name holds no record's password")




def choose_from_menu(window, menu_key, item_key):
    """Opens a menu of the window with its access key and chooses an item, as typed on the keyboard."""
    xdotool("windowactivate", "--sync", window)
    xdotool("key", menu_key)
    time.sleep(0.3)
    xdotool("key", item_key)


def main():
    tool = os.environ["VELMORAN_DB"]
    subprocess.run([tool, "init", "--no-password"], check=True, stdout=subprocess.DEVNULL)
    for code, (user, secret) in enumerate(zip(["user-a", "user-b"], RECORD_PASSWORDS), start=1):
        subprocess.run([tool, "add", "--code", str(code), "--website", "site-%d" % code, "--username", user,
                        "--password-stdin"], input=secret + "\n", text=True, check=True, stdout=subprocess.DEVNULL)
    program = subprocess.Popen([os.environ["VELMORAN"]])
    try:
        app = wait_for(application)
        check(app is not None, "the program is on the accessibility bus")
        if app is None:
            return
        window = wait_for(lambda: visible("^Velmoran$"))

        fields = wait_for(lambda: names_of("text", app) if names_of("text", app) == FIELDS_ENGLISH else None)
        check(fields == FIELDS_ENGLISH, "fields named by their English labels: %s" % names_of("text", app))
        buttons = names_of("push button", app)
        check(buttons == NAVIGATOR + ["Search website"], "navigator buttons by their hints, then the switch: %s" % buttons)
        check(names_of("password text", app) == ["Password"], "the Password field: %s" % names_of("password text", app))
        images = names_of("image", app)
        check(len(images) == 3 and all(name == "" for name in images), "three flags without a name: %s" % images)

        password_stays_off_the_bus(app)

        # Help, Hints: the help window reads its text.
        choose_from_menu(window, "alt+h", "i")
        text = wait_for(lambda: [n for n in names_of("label", app) if n.startswith(HELP_FIRST_LINE)])
        check(bool(text) and text[0].count("\n") == 23, "the Hints window reads its 24 lines")
        hints = visible("^Hints$")
        xdotool("windowactivate", "--sync", hints)
        xdotool("key", "alt+F4")
        check(wait_for(lambda: not visible("^Hints$")), "the Hints window closes")

        # File, Idioma: the names follow the language.
        choose_from_menu(window, "alt+f", "i")
        fields = wait_for(lambda: names_of("text", app) if names_of("text", app) == FIELDS_SPANISH else None)
        check(fields == FIELDS_SPANISH, "fields named by their Spanish labels: %s" % names_of("text", app))
        check(names_of("password text", app) == ["Contraseña"], "the Password field in Spanish")
        check(names_of("push button", app)[-1] == "Buscar sitio", "the switch named in Spanish")
    finally:
        program.terminate()
        program.wait(timeout=10)


if __name__ == "__main__":
    main()
    finish()
