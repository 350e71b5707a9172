#!/usr/bin/env python3
"""What a screen reader finds in the running program over the desktop's accessibility bus.

Starts a private session bus (dbus-launch) and the accessibility bus on it (at-spi-bus-launcher),
then the program with Qt's bridge switched on, on the display it is given (the tests' Xvfb). It
walks the program's tree with pyatspi and checks a table of roles and names, that only the windows
themselves carry a window's role, the readouts' numbers (their text, with no action to offer), where
the view lies, the press action of step buttons, the animation switch's state and the add dialog; it
closes the program through "Закрыть" and ends every process it started.

Usage: screen_reader.py PROGRAM   (needs DISPLAY; the Debian packages dbus-x11, at-spi2-core and
python3-pyatspi)
"""

import os
import subprocess
import sys
import time

from a11y_session import application, fail, stop_group, test_main, wait_for, walk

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
# Roles a screen reader takes for a window of its own: only the windows themselves may have them.
WINDOW_ROLES = {"frame", "window", "dialog"}
READOUTS = ["Расстояние", "Смещение мыши от центра по X", "Смещение мыши от центра по Y", "Опорная точка 1, X",
            "Опорная точка 1, Y", "Угол поворота вокруг оси X", "Угол поворота вокруг оси Y", "Опорная точка 2, X",
            "Опорная точка 2, Y"]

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
    for r, n, acc in found:
        if r in CONTROL_ROLES and not n.strip():
            fail("%s: a %s without a name" % (where, r))
        if r in WINDOW_ROLES and acc != root:
            fail("%s: \"%s\" inside it is exposed as a window (%s)" % (where, n, r))
    return found


def number(acc):
    """The number a readout shows, from its text; None while it shows none."""
    try:
        return int(acc.queryText().getText(0, -1))
    except (NotImplementedError, ValueError):
        return None


def action_names(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def extents(acc):
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def check_view_place(window):
    """The view lies between the panels: right of it the column of controls, above it the row of
    buttons, below it the status line."""
    view = find(window, "canvas", "Вид сцены")
    row = next((a for a in walk(window) if any(c.name == "Сдвиг влево" for c in walk(a)) and a.getRoleName() == "panel"),
               None)
    column = next((a for a in walk(window) if any(c.name == "Выровнять" for c in walk(a)) and a.getRoleName() == "panel"),
                  None)
    status = next((a for a in walk(window) if a.getRoleName() == "status bar"), None)
    if not (view and row and column and status):
        fail("the view and the three panels around it are not all there")
        return
    wx, wy, _, _ = extents(window)
    _, _, _, row_h = extents(row)
    column_x = extents(column)[0]
    status_y = extents(status)[1]
    expected = (wx, wy + row_h, column_x - wx, status_y - wy - row_h)
    if extents(view) != expected:
        fail("the view says it lies at %s, not between the panels at %s" % (extents(view), expected))
    else:
        print("view: at %s, between the panels" % (expected,), flush=True)


def run(program, display):
    import pyatspi  # after the buses are there: it connects at import

    env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    app_process = subprocess.Popen([program], env=env, start_new_session=True)
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: application(desktop, program, app_process), "the program on the accessibility bus")
        window = wait_for(lambda: find(app, "frame", "Демонстрация")
                          or next((a for a in walk(app) if a.name == "Демонстрация"), None),
                          "the main window")
        if window.getRoleName() != "frame":
            fail("the main window is exposed as a %s, not a frame" % window.getRoleName())
        found = check_table(window, MAIN_WINDOW, "main window")
        print("main window: %d objects, %d named controls" %
              (len(found), sum(1 for r, n, _ in found if r in CONTROL_ROLES and n)), flush=True)
        check_view_place(window)

        # The readouts are read, never set: a number as their text, and nothing to do.
        wait_for(lambda: True if number(find(window, "label", "Угол поворота вокруг оси X")) is not None else None,
                 "the first numbers in the readouts", timeout=5)
        for name in READOUTS:
            readout = find(window, "label", name)
            if readout and action_names(readout):
                fail("the readout \"%s\" offers actions: %s" % (name, ", ".join(action_names(readout))))
        print("readouts: no actions", flush=True)

        # Two presses of "Приблизить": the distance readout shows the distance, then one unit nearer.
        zoom_in = find(window, "push button", "Приблизить")
        distance = find(window, "label", "Расстояние")
        if zoom_in and distance:
            def press_and_read(before, what):
                do(zoom_in, {"press", "click"})
                return wait_for(lambda: number(distance) if number(distance) not in (None, before) else None, what,
                                timeout=5)

            first = press_and_read(number(distance), "a number in the distance readout")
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
            dialog = wait_for(lambda: next((a for a in walk(app) if a.name.startswith("Добавление элемента")),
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
        stop_group(app_process)


if __name__ == "__main__":
    sys.exit(test_main(__doc__, run))
