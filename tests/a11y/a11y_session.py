"""A private desktop accessibility session for the screen reader tests, and walking what it shows.

start_buses() starts a session bus of our own (dbus-launch) and the accessibility bus on it
(at-spi-bus-launcher); stop_buses() ends them; test_main() runs a test between them. Import pyatspi
only after start_buses(): it connects at import.
"""

import os
import signal
import subprocess
import sys
import time

WAIT = 20.0  # seconds for anything to appear over the bus


def wait_for(find, what, timeout=WAIT):
    """find() until it gives something other than None; raises after timeout seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    raise RuntimeError("not found within %.0f s: %s" % (timeout, what))


def start_buses(display=None):
    """A session bus of our own, and the accessibility bus on it; returns what stop_buses() ends.

    With a display, the accessibility registry can reach it (to type keys there); without one, the
    buses stay off the X server altogether."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    # Not even dbus-launch gets the display: an X client that comes and goes would let Xvfb reset
    # itself as it leaves, and a program connecting just then would be turned away.
    out = subprocess.run(["dbus-launch", "--sh-syntax"], check=True, capture_output=True, text=True, env=env).stdout
    bus_pid = None
    for line in out.splitlines():
        key, _, value = line.partition("=")
        value = value.rstrip(";").strip("'")
        if key == "DBUS_SESSION_BUS_ADDRESS":
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = value
        elif key == "DBUS_SESSION_BUS_PID":
            bus_pid = int(value)
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    # In a process group of its own, so that the accessibility bus and registry it starts go with it.
    env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    env.pop("AT_SPI_BUS_ADDRESS", None)
    if display:
        # The session bus starts the registry, in an environment of its own.
        from gi.repository import Gio, GLib
        bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        names = {"DISPLAY": display}
        if os.environ.get("XAUTHORITY"):
            names["XAUTHORITY"] = os.environ["XAUTHORITY"]
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (names,)), None,
                      Gio.DBusCallFlags.NONE, 5000)
        bus.close_sync(None)
        env["DISPLAY"] = display
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                start_new_session=True, env=env)
    return bus_pid, launcher


def stop_group(process, timeout=10, how=signal.SIGTERM):
    """Ends a process started in a session of its own, with everything it started."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, how)
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    except ProcessLookupError:
        pass


def stop_buses(buses):
    bus_pid, launcher = buses
    stop_group(launcher)
    if bus_pid:
        try:
            os.kill(bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def walk(acc, depth=0):
    yield acc
    if depth > 40:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def application(desktop, program, process):
    """The program's application object on the bus, once it is there (None before)."""
    if process.poll() is not None:
        raise RuntimeError("the program ended with status %d before it showed" % process.returncode)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == os.path.basename(program):
            return a
    return None


failures = []


def fail(message):
    """A failure of the test; it goes on to find more."""
    failures.append(message)
    print("FAIL:", message, flush=True)


def test_main(usage, run, registry_display=False):
    """Runs run(program, display) for the program named on the command line, on the display the
    test was given (the tests' Xvfb), between buses of its own; returns the exit status.

    Only what run starts talks to the X server, and with registry_display the registry too (to type
    keys there). The buses and pyatspi find each other over D-Bus alone."""
    if len(sys.argv) != 2:
        print(usage)
        return 2
    display = os.environ.pop("DISPLAY", "")
    if not display:
        print("%s: no DISPLAY; run it under Xvfb (make test does)" % os.path.basename(sys.argv[0]))
        return 1
    buses = start_buses(display if registry_display else None)
    try:
        run(os.path.abspath(sys.argv[1]), display)
    except Exception as e:  # a missing object or a dead bus: report it as a failure with its reason
        fail("%s: %s" % (type(e).__name__, e))
    finally:
        stop_buses(buses)
    print("%d failures" % len(failures))
    return 1 if failures else 0
