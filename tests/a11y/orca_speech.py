#!/usr/bin/env python3
"""What a real screen reader says while Tab goes through the program's controls.

Starts a private session bus and the accessibility bus on it, then Orca (Debian's orca) with
preferences of its own: no speech synthesiser and no braille display, every utterance recorded in
its debug file as a "SPEECH OUTPUT: '...'" line. Then the program, on the display it is given (the
tests' Xvfb). With no window manager there, the test gives the program's window the keyboard focus
as one would, types Tab once per control and waits each time for the next control in the order
they stand to take the focus. When Orca has ended, its debug file must hold the window's name and,
in that order, the name of every control Tab reached.

Usage: orca_speech.py PROGRAM   (needs DISPLAY; the Debian packages orca, dbus-x11, at-spi2-core
and python3-pyatspi)
"""

import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from a11y_session import application, fail, stop_group, test_main, wait_for, walk

# The controls Tab visits, from the one that has the focus when the window opens, and back to it.
TAB_ORDER = ["Таймер вкл/выкл", "Шаг", "Угол", "Выровнять", "Закрыть", "Таймер вкл/выкл"]
WINDOW = "Демонстрация"
TAB_KEYSYM = 0xFF09


def orca_preferences(folder):
    """Orca's settings: the default profile, without a speech server (it would try to start
    speech-dispatcher and wait for it) and without braille (it would look for BRLTTY)."""
    settings = {
        "general": {"speechServerFactory": "", "enableBraille": False,
                    "activeProfile": ["Default", "default"], "startingProfile": ["Default", "default"]},
        "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
        "pronunciations": {},
        "keybindings": {},
    }
    with open(os.path.join(folder, "user-settings.conf"), "w") as f:
        json.dump(settings, f)


def registered_events():
    """The events some client listens for on the accessibility bus, as the registry lists them."""
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    try:
        reply = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                              "GetRegisteredEvents", None, None, Gio.DBusCallFlags.NONE, 5000)
        return [event for _, event in reply.unpack()[0]]
    finally:
        bus.close_sync(None)


def focus_window_of(display_name, pid):
    """What a window manager does when the user picks a window: the keyboard focus goes to the
    top-level window of process pid on the display. Says whether there was one."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    ulong, pointer = ctypes.c_ulong, ctypes.POINTER
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ulong, pointer(ulong), pointer(ulong), pointer(pointer(ulong)),
                             pointer(ctypes.c_uint)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ulong,
                                     pointer(ulong), pointer(ctypes.c_int), pointer(ulong), pointer(ulong),
                                     pointer(ctypes.c_void_p)]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ulong]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open the display")
    try:
        pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)
        root, parent, children, count = ulong(), ulong(), pointer(ulong)(), ctypes.c_uint()
        x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        windows = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        for window in windows:
            kind, size, items, left, data = ulong(), ctypes.c_int(), ulong(), ulong(), ctypes.c_void_p()
            if x.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(size),
                                    ctypes.byref(items), ctypes.byref(left), ctypes.byref(data)) != 0 or not data:
                continue
            ours = items.value == 1 and ctypes.cast(data, pointer(ulong))[0] == pid
            x.XFree(data)
            if ours:
                x.XSetInputFocus(display, window, 2, 0)  # RevertToParent, CurrentTime
                x.XSync(display, 0)
                return True
        return False
    finally:
        x.XCloseDisplay(display)


# Orca writes its debug file in blocks; run it with that one file written line by line, so that
# what it said can be read while it runs.
ORCA_LINE_BY_LINE = """
import builtins, runpy, sys
log, plain = sys.argv[1], builtins.open
def opened(file, mode="r", *args, **kwargs):
    if file == log and mode == "w" and not args:
        return plain(file, mode, 1, **kwargs)
    return plain(file, mode, *args, **kwargs)
builtins.open = opened
sys.argv = sys.argv[2:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def spoken(log):
    """Orca's utterances, in order, from its debug file."""
    with open(log, encoding="utf-8", errors="replace") as f:
        return re.findall(r"SPEECH OUTPUT: '(.*?)'", f.read())


def run(program, display):
    if not shutil.which("orca"):
        raise RuntimeError("Orca is not installed (Debian package orca)")
    with tempfile.TemporaryDirectory(prefix="orca-speech-") as scratch:
        listen(program, display, scratch)


def listen(program, display, scratch):
    import pyatspi  # after the buses are there: it connects at import

    prefs = os.path.join(scratch, "orca")
    os.mkdir(prefs)
    orca_preferences(prefs)
    log = os.path.join(scratch, "orca.log")
    # Orca and its toolkit keep their files in the scratch folder, not in the user's home.
    home = dict(os.environ, DISPLAY=display, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                XDG_DATA_HOME=os.path.join(scratch, "data"), XDG_CACHE_HOME=os.path.join(scratch, "cache"))
    orca = subprocess.Popen([sys.executable, "-c", ORCA_LINE_BY_LINE, log, shutil.which("orca"),
                             "-u", prefs, "--debug-file", log],
                            env=home, start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app_process = None
    try:
        wait_for(lambda: True if any(e.startswith("Focus:") for e in registered_events()) else None,
                 "Orca listening for focus changes")
        app_process = subprocess.Popen([program], env=dict(home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                                       start_new_session=True)
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: application(desktop, program, app_process), "the program on the accessibility bus")
        window = wait_for(lambda: next((a for a in walk(app) if a.name == WINDOW), None), "the main window")

        def focused():
            return next((a.name for a in walk(window) if a.getState().contains(pyatspi.STATE_FOCUSED)), None)

        wait_for(lambda: True if focus_window_of(display, app_process.pid) else None, "the program's window on the display")
        wait_for(lambda: True if window.getState().contains(pyatspi.STATE_ACTIVE) else None, "the window active")
        said = []

        def says(name, what):
            """Waits for Orca to say name, after what it said before; false if it never does."""
            def heard():
                now = spoken(log)
                for i in range(len(said), len(now)):
                    if name in now[i]:
                        said[:] = now[:i + 1]
                        return True
                return None
            try:
                return wait_for(heard, what, timeout=5)
            except RuntimeError:
                return False

        if not says(WINDOW, "the window's name"):
            fail("Orca never said the window's name")
        if wait_for(focused, "a control with the focus") != TAB_ORDER[0]:
            fail("the window opens with the focus on \"%s\", not \"%s\"" % (focused(), TAB_ORDER[0]))
        elif not says(TAB_ORDER[0], "the first control"):
            fail("Orca did not say \"%s\", which has the focus" % TAB_ORDER[0])
        for name in TAB_ORDER[1:]:
            # Each Tab once Orca has spoken of the control before, as a user listens.
            pyatspi.Registry.generateKeyboardEvent(TAB_KEYSYM, None, pyatspi.KEY_SYM)
            if not says(name, "\"%s\" after Tab" % name):
                fail("after Tab Orca did not say \"%s\"; the focus is on \"%s\"" % (name, focused()))
                break
    finally:
        if app_process:
            stop_group(app_process)
        # What it said is in its file line by line already; its orderly shutdown takes a second more.
        stop_group(orca, how=signal.SIGKILL)
    print("Orca said: %s" % " | ".join(spoken(log)), flush=True)


if __name__ == "__main__":
    # The registry gets the display: it types the keys there (XTest).
    sys.exit(test_main(__doc__, run, registry_display=True))
