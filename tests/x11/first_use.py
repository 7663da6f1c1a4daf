#!/usr/bin/python3
"""First use from the desktop menu: velmoran-launch asks for the new password in its window, then
the program opens the new table without asking for it again; the key reaches the program through an
inherited pipe, never its command line or environment. A key pipe that is closed, or holds a key
that does not open the table, leaves the program asking for the password as always.

Run under with-desktop. VELMORAN, VELMORAN_DB and VELMORAN_LAUNCH name the programs."""

import os
import subprocess
import tempfile
import time

from desktop_checks import check, finish, focus, visible, wait_for, xdotool

PASSWORD = "First-Use-Pw-31"












def own_home():
    # Under with-desktop's own home, which it removes afterwards.
    home = tempfile.mkdtemp(prefix="first-use-", dir=os.environ["HOME"])
    return dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def first_use_asks_once():
    environment = own_home()
    launcher = subprocess.Popen([os.environ["VELMORAN_LAUNCH"]], env=environment)
    try:
        window = wait_for(lambda: visible("^Velmoran: new password table$"))
        check(bool(window), "the first-use window shows")
        if not window:
            return
        focus(window)
        xdotool("type", "--delay", "20", PASSWORD)
        xdotool("key", "Tab")
        xdotool("type", "--delay", "20", PASSWORD)
        xdotool("key", "Return")

        # From here on the program must come up on the new table, its password dialog never shown.
        asked = False
        deadline = time.monotonic() + 60
        main = ""
        while time.monotonic() < deadline and not main:
            asked = asked or bool(visible("^Enter password$"))
            main = visible("^Velmoran$")
            time.sleep(0.05)
        time.sleep(1)
        asked = asked or bool(visible("^Enter password$"))
        check(bool(main), "the main window opens after the first-use window")
        check(not asked, "the password is not asked a second time")
        table = os.path.join(environment["XDG_DATA_HOME"], "velmoran", "Tavik.DB")
        check(os.path.exists(table), "the new table exists: %s" % table)

        # The launcher became the program: what it was started with holds no password and no key.
        with open("/proc/%d/cmdline" % launcher.pid, "rb") as f:
            arguments = f.read().split(b"\0")
        with open("/proc/%d/environ" % launcher.pid, "rb") as f:
            environ = f.read()
        check(len(arguments) > 2 and arguments[1] == b"--table-key-fd" and arguments[2].isdigit(),
              "the program got the key by a descriptor: %s" % arguments[:3])
        check(PASSWORD.encode() not in b"".join(arguments) + environ, "no password on its command line or environment")
    finally:
        stop(launcher)


def bad_key_pipe_falls_back(name, make_fd):
    environment = own_home()
    subprocess.run([os.environ["VELMORAN_DB"], "init", "--kdf-cost", "cheapest"], input="%s\n" % PASSWORD,
                   text=True, check=True, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fd, keep = make_fd()
    program = subprocess.Popen([os.environ["VELMORAN"], "--table-key-fd", str(fd)], env=environment,
                               pass_fds=keep)
    for kept in keep:
        os.close(kept)
    try:
        dialog = wait_for(lambda: visible("^Enter password$"))
        check(bool(dialog), "%s: the password is asked" % name)
        if not dialog:
            return
        focus(dialog)
        xdotool("type", "--delay", "20", PASSWORD)
        xdotool("key", "Return")
        check(bool(wait_for(lambda: visible("^Velmoran$"))), "%s: the table opens with the password" % name)
    finally:
        stop(program)


def closed_descriptor():
    return 9, []


def pipe_with_wrong_key():
    reader, writer = os.pipe()
    os.write(writer, b"x'" + b"ab" * 32 + b"564d01031c" + b"00" * 11 + b"'")
    os.close(writer)
    return reader, [reader]


def main():
    first_use_asks_once()
    bad_key_pipe_falls_back("a closed descriptor", closed_descriptor)
    bad_key_pipe_falls_back("a pipe with a key of another table", pipe_with_wrong_key)


if __name__ == "__main__":
    main()
    finish()
