#!/usr/bin/env python3
"""What a screen reader finds in the running program over the desktop's accessibility bus.

Starts a private session bus (dbus-launch) and the accessibility bus on it (at-spi-bus-launcher),
then the program with Qt's bridge switched on, on the display it is given (the tests' Xvfb). It
walks the program's tree with pyatspi and checks a table of roles and names, the readouts' values,
the press action of step buttons, the animation switch's state and the add dialog; it closes the
program through "Закрыть" and ends every process it started.

Usage: screen_reader.py PROGRAM   (needs DISPLAY; the Debian packages dbus-x11, at-spi2-core and
python3-pyatspi)
"""

import os
import signal
import subprocess
import sys
import time

WAIT = 20.0  # seconds for anything to appear over the bus

# What must be there: (role name as AT-SPI gives it, accessible name).
MAIN_WINDOW = [
    ("push button", "Сдвиг влево"),
    ("push button", "Сдвиг вправо"),
    ("push button", "Сдвиг вверх"),
    ("push button", "Сдвиг вниз"),
    ("push button", "Приблизить"),
    ("push button", "Отдалить"),
    ("push button", "Поворот вокруг оси X в плюс"),
    ("push button", "Поворот вокруг оси X в минус"),
    ("push button", "Поворот вокруг оси Y в плюс"),
    ("push button", "Поворот вокруг оси Y в минус"),
    ("push button", "Удалить выбранный элемент"),
    ("push button", "Добавить элемент"),
    ("check box", "Таймер вкл/выкл"),
    ("push button", "Выровнять"),
    ("push button", "Закрыть"),
    ("spin button", "Шаг"),
    ("spin button", "Угол"),
    ("label", "Расстояние"),
    ("label", "Смещение мыши от центра по X"),
    ("label", "Смещение мыши от центра по Y"),
    ("label", "Опорная точка 1, X"),
    ("label", "Опорная точка 1, Y"),
    ("label", "Угол поворота вокруг оси X"),
    ("label", "Угол поворота вокруг оси Y"),
    ("label", "Опорная точка 2, X"),
    ("label", "Опорная точка 2, Y"),
    ("canvas", "Вид сцены"),
]
ADD_DIALOG = [
    ("radio button", "Полусфера"),
    ("radio button", "Усеченный конус"),
    ("spin button", "Радиус"),
    ("spin button", "2-й радиус"),
    ("spin button", "Высота"),
    ("slider", "Красный"),
    ("slider", "Зеленый"),
    ("slider", "Синий"),
    ("push button", "Добавить"),
    ("push button", "Выйти"),
]
# Roles of the controls a user acts on or reads: none of them may be unnamed.
CONTROL_ROLES = {"push button", "check box", "radio button", "spin button", "slider", "label", "canvas"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


def wait_for(find, what, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    raise RuntimeError("not found within %.0f s: %s" % (timeout, what))


def start_buses():
    """A session bus of our own, and the accessibility bus on it; returns the processes to end."""
    out = subprocess.run(["dbus-launch", "--sh-syntax"], check=True, capture_output=True, text=True).stdout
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
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                start_new_session=True)
    return bus_pid, launcher


def walk(acc, depth=0):
    yield acc
    if depth > 40:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def controls(root):
    return [(acc.getRoleName(), acc.name, acc) for acc in walk(root)]


def find(root, role, name):
    for r, n, acc in controls(root):
        if r == role and n == name:
            return acc
    return None


def action_index(acc, wanted):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(names):
        if n.lower() in wanted:
            return i
    raise RuntimeError("%s has no %s action, only %s" % (acc.name, "/".join(wanted), names))


def do(acc, wanted):
    acc.queryAction().doAction(action_index(acc, wanted))


def check_table(root, table, where):
    found = controls(root)
    for role, name in table:
        if not any(r == role and n == name for r, n, _ in found):
            same_name = [r for r, n, _ in found if n == name]
            fail("%s: no %s named \"%s\"%s" % (where, role, name,
                                              " (found as %s)" % ", ".join(same_name) if same_name else ""))
    for r, n, _ in found:
        if r in CONTROL_ROLES and not n.strip():
            fail("%s: a %s without a name" % (where, r))
    return found


def value_text(acc):
    try:
        return acc.queryValue().currentValue
    except NotImplementedError:
        return None


def run(program, display):
    import pyatspi  # after the buses are there: it connects at import

    env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    app_process = subprocess.Popen([program], env=env, start_new_session=True)
    try:
        desktop = pyatspi.Registry.getDesktop(0)

        def app():
            if app_process.poll() is not None:
                raise RuntimeError("the program ended with status %d before it showed" % app_process.returncode)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == os.path.basename(program):
                    return a
            return None

        application = wait_for(app, "the program on the accessibility bus")
        window = wait_for(lambda: find(application, "frame", "Демонстрация")
                          or next((a for a in walk(application) if a.name == "Демонстрация"), None),
                          "the main window")
        found = check_table(window, MAIN_WINDOW, "main window")
        print("main window: %d objects, %d named controls" %
              (len(found), sum(1 for r, n, _ in found if r in CONTROL_ROLES and n)), flush=True)

        # Two presses of "Приблизить": the distance readout shows the distance, then one unit nearer.
        zoom_in = find(window, "push button", "Приблизить")
        distance = find(window, "label", "Расстояние")
        if zoom_in and distance:
            def press_and_read(before, what):
                do(zoom_in, {"press", "click"})
                return wait_for(lambda: value_text(distance) if value_text(distance) != before else None, what,
                                timeout=5)

            first = press_and_read(value_text(distance), "a number in the distance readout")
            time.sleep(0.5)  # more than a period of the repeat timer: a press must not go on stepping
            second = press_and_read(first, "the distance after a second press")
            if second != first + 1:
                fail("one press of \"Приблизить\" moved the distance from %s to %s, not by 1" % (first, second))
            else:
                print("press action: distance %s -> %s" % (first, second), flush=True)

        # The animation switch says whether the view spins.
        switch = find(window, "check box", "Таймер вкл/выкл")
        if switch:
            checked = lambda: switch.getState().contains(pyatspi.STATE_CHECKED)
            if checked():
                fail("the animation switch is checked at start")
            do(switch, {"toggle", "press", "click"})
            wait_for(lambda: True if checked() else None, "the switch checked after its toggle", timeout=5)
            do(switch, {"toggle", "press", "click"})
            wait_for(lambda: True if not checked() else None, "the switch unchecked again", timeout=5)
            print("switch: toggles on and off", flush=True)

        # The add dialog through the add button's press action, left with "Выйти".
        add = find(window, "push button", "Добавить элемент")
        if add:
            do(add, {"press", "click"})
            dialog = wait_for(lambda: next((a for a in walk(application) if a.name.startswith("Добавление элемента")),
                                           None), "the add dialog")
            check_table(dialog, ADD_DIALOG, "add dialog")
            leave = find(dialog, "push button", "Выйти")
            if leave:
                do(leave, {"press", "click"})

        close = find(window, "push button", "Закрыть")
        if close:
            do(close, {"press", "click"})
            try:
                app_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                fail("\"Закрыть\" did not end the program")
            else:
                if app_process.returncode != 0:
                    fail("the program ended with status %d" % app_process.returncode)
    finally:
        if app_process.poll() is None:
            os.killpg(app_process.pid, signal.SIGTERM)
            app_process.wait(timeout=10)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    display = os.environ.pop("DISPLAY", "")
    if not display:
        print("screen_reader.py: no DISPLAY; run it under Xvfb (make test does)")
        return 1
    # Only the program talks to the X server. The buses and pyatspi find each other over D-Bus
    # alone: an X client that comes and goes would let Xvfb reset itself as it leaves, and a
    # program connecting just then would be turned away.
    bus_pid, launcher = start_buses()
    try:
        run(os.path.abspath(sys.argv[1]), display)
    except Exception as e:  # a missing object or a dead bus: report it as a failure with its reason
        fail("%s: %s" % (type(e).__name__, e))
    finally:
        try:
            os.killpg(launcher.pid, signal.SIGTERM)
            launcher.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(launcher.pid, signal.SIGKILL)
        if bus_pid:
            try:
                os.kill(bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
