"""The real executable in a Russian desktop session, as a screen reader's user meets it.

Runs on the virtual X display on_xvfb.sh gives it, inside a session bus of its own
(dbus-run-session), with a window manager (openbox) and the accessibility bus of
AT-SPI, which is what screen readers read. Everything is read back over AT-SPI, and
the tool is driven with real key strokes only (xdotool): no pointer.

- `mosaic BROKEN.bmp`: the error box names the file, the main window is there behind
  it, and Return closes the box; the tool goes on.
- `mosaic PICTURE.bmp`: the picture is open at start, the picture area says its size.
- Every control of both windows has a name of its own; the grid fields are "columns"
  and "rows".
- The typical road by keyboard alone, in the windows' tab order: Tab to "Открыть",
  Space; the open dialog reads «Открыть» and «Отмена» (Qt's texts in Russian); a typed
  path shows its preview; Return opens it; Tab to the grid fields, type the grid,
  Shift+Tab back to "принять", Space; the result window takes the keyboard at
  "Разделить", Space writes the fragments, byte for byte as cut here; Tab, Space on
  "Отменить" gives the keyboard back to the main window; Tab to "Выход", Space ends
  the tool with status 0.

usage: desktop_session.py MOSAIC OUTPUT_FOLDER
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "hostile"))
import picture_files  # noqa: E402

try:
    import pyatspi
except ImportError:
    print("FAILED: the AT-SPI client library is missing (Debian package python3-pyatspi)")
    sys.exit(1)

TIMEOUT = 60  # seconds for anything to appear on a loaded machine
MAIN_TITLE = "Изготовление мозаики"
RESULT_TITLE = "   Внимание!!!"
PICTURE = (64, 48)  # opened from the command line
TYPED = (60, 40)    # typed into the open dialog, cut 3 x 2
GRID = (3, 2)


def fail(message):
    print("FAILED: " + message)
    subprocess.call(["import", "-window", "root", os.path.join(OUT, "failure.png")])
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT):
    """The first true value of probe(), polled until the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # an object may go away while it is read
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            fail("no " + what)
        time.sleep(0.1)


# --- What AT-SPI shows -------------------------------------------------------------

def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window(pid, title):
    app = application(pid)
    for top in (app or []):
        if top is not None and top.name == title and top.getState().contains(pyatspi.STATE_SHOWING):
            return top
    return None


def find(root, role, name=None):
    """The first node of the role (any for None) and name (any for None) under root."""
    for node in walk(root):
        if (role is None or node.getRoleName() == role) and (name is None or node.name == name):
            return node
    return None


def focused(pid):
    """(role, name) of the control that has the keyboard, with the title of its window."""
    app = application(pid)
    for top in (app or []):
        if top is None or not top.getState().contains(pyatspi.STATE_ACTIVE):
            continue
        for node in walk(top):
            if node is not top and node.getState().contains(pyatspi.STATE_FOCUSED):
                return top.name, node.getRoleName(), node.name
    return None


CONTROL_ROLES = {"push button", "text", "label", "scroll bar", "status bar", "progress bar", "panel"}


def name_problems(top):
    seen, problems = set(), []
    count = 0
    for node in walk(top):
        if node.getRoleName() not in CONTROL_ROLES:
            continue
        count += 1
        if not node.name:
            problems.append("a %s without a name" % node.getRoleName())
        elif node.name in seen:
            problems.append("two controls named %r" % node.name)
        seen.add(node.name)
    if count < 6:
        problems.append("only %d controls" % count)
    return problems


# --- Real input ---------------------------------------------------------------------

def keys(*names):
    subprocess.check_call(["xdotool", "key", "--delay", "60"] + list(names))


def tab_to(pid, title, role, name, limit=8):
    """Tab until the control is focused; returns the controls passed on the way."""
    passed = []
    for _ in range(limit):
        now = wait_for("focus in " + title, lambda: focused(pid))
        if now == (title, role, name):
            return passed
        passed.append(now[2])
        keys("Tab")
        # The focus moves once the key has been handled.
        wait_for("the focus to move from %r" % now[2], lambda: focused(pid) != now, timeout=10)
    fail("Tab never reached %s %r in %r; it passed %r" % (role, name, title, passed))


def start(exe, *args):
    log = open(os.path.join(OUT, "mosaic.log"), "ab")
    return subprocess.Popen([exe] + list(args), stdout=log, stderr=log, env=ENV)


# --- The session --------------------------------------------------------------------

def main():
    global OUT, ENV
    exe, OUT = sys.argv[1], sys.argv[2]
    if OUT in ("", "/"):
        fail("unusable output folder %r" % OUT)
    shutil.rmtree(OUT, ignore_errors=True)
    home = os.path.join(OUT, "home")
    os.makedirs(os.path.join(OUT, "bin"))
    os.makedirs(home)
    # A copy of its own, whose "Moz" folder (beside it) is this test's.
    shutil.copy(exe, os.path.join(OUT, "bin", "mosaic"))
    exe = os.path.join(OUT, "bin", "mosaic")
    ENV = {key: value for key, value in os.environ.items() if not key.startswith(("LC_", "LANG", "XDG_"))}
    ENV.update(HOME=home, LANG="ru_RU.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_STATE_HOME=os.path.join(home, "state"))

    picture = os.path.join(OUT, "opened.bmp")
    typed = os.path.join(OUT, "typed.bmp")
    broken = os.path.join(OUT, "broken.bmp")
    with open(picture, "wb") as f:
        f.write(picture_files.bmp_true_colour(*PICTURE)[0])
    with open(typed, "wb") as f:
        f.write(picture_files.bmp_true_colour(*TYPED)[0])
    with open(broken, "wb") as f:
        f.write(b"BM" + bytes(10))

    # The registry of the accessibility bus, before the tool asks for it.
    pyatspi.Registry.getDesktop(0)
    with open("/etc/xdg/openbox/rc.xml") as source, open(os.path.join(OUT, "rc.xml"), "w") as rc:
        rc.write(source.read())
    wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", os.path.join(OUT, "rc.xml")],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
    wait_for("window manager", lambda: subprocess.call(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL) == 0 and b"window id" in subprocess.check_output(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
    try:
        session(exe, picture, typed, broken)
    finally:
        wm.terminate()
        wm.wait()
    print("PASSED")


def session(exe, picture, typed, broken):
    # A file that cannot be opened: the dialog's error box, and the tool still starts.
    tool = start(exe, broken)
    box = wait_for("error box", lambda: find(application(tool.pid) or [], "alert"))
    message = " ".join(node.name for node in walk(box) if node.getRoleName() == "label")
    if broken not in message:
        fail("the error box says %r, not the file %s" % (message, broken))
    main_window = wait_for("main window", lambda: window(tool.pid, MAIN_TITLE))
    wait_for("error box to take the keyboard", lambda: (focused(tool.pid) or ("",))[0] == "mosaic")
    keys("Return")
    wait_for("error box to close", lambda: find(application(tool.pid), "alert") is None)
    if find(main_window, "filler", "Рисунок не открыт") is None:
        fail("after the refused file the picture area does not say that no picture is open")
    if tool.poll() is not None:
        fail("the tool ended after the refused file")
    tool.terminate()
    tool.wait()
    print("mosaic BROKEN: the error box named the file; the tool went on")

    # The picture of the command line, open at start.
    tool = start(exe, picture)
    main_window = wait_for("main window", lambda: window(tool.pid, MAIN_TITLE))
    wait_for("picture area naming 64 x 48", lambda: find(main_window, "filler", "Рисунок 64 × 48 pixels"))
    if find(main_window, "label", picture) is None:
        fail("the status bar does not show %s" % picture)
    for name in ("Число столбцов сетки", "Число строк сетки"):
        if find(main_window, "text", name) is None:
            fail("no grid field named %r" % name)
    problems = name_problems(main_window)
    if problems:
        fail("main window: " + "; ".join(problems))
    print("mosaic PICTURE: opened at start; every control of the main window has a name of its own")

    # The road by keyboard. The window manager gives the new window the keyboard.
    passed = tab_to(tool.pid, MAIN_TITLE, "push button", "Открыть")
    keys("space")
    dialog = wait_for("open dialog", lambda: find(application(tool.pid), "dialog"))
    for name in ("Открыть", "Отмена"):
        if find(dialog, "push button", name) is None:
            fail("the open dialog has no button %r: %r" % (
                name, [n.name for n in walk(dialog) if n.getRoleName() == "push button"]))
    wait_for("the file name field to have the keyboard",
             lambda: (focused(tool.pid) or ("", "", ""))[1] == "text")
    # A label while empty, a picture once it shows one: the dialog opens at the file
    # opened before, and shows it.
    preview = find(dialog, None, "Просмотр выбранного рисунка")
    if preview is None:
        fail("the open dialog has no preview")
    wait_for("preview of the file opened before",
             lambda: preview.getRoleName() == "image" and preview.description == "Рисунок 64 × 48 pixels")
    keys("ctrl+a")
    subprocess.check_call(["xdotool", "type", "--delay", "20", typed])
    wait_for("preview of the typed path",
             lambda: preview.getRoleName() == "image" and preview.description == "Рисунок 60 × 40 pixels")
    # For a look: the dialog in Russian, with the typed path's preview.
    subprocess.call(["import", "-window", "root", os.path.join(OUT, "open-dialog.png")])
    keys("Return")
    wait_for("open dialog to close", lambda: find(application(tool.pid), "dialog") is None)
    wait_for("picture area naming 60 x 40", lambda: find(main_window, "filler", "Рисунок 60 × 40 pixels"))
    print("open dialog: «Открыть» and «Отмена»; the typed path previewed and opened")

    tab_to(tool.pid, MAIN_TITLE, "text", "Число столбцов сетки")
    keys(str(GRID[0]))
    keys("Tab")
    wait_for("rows field", lambda: focused(tool.pid) == (MAIN_TITLE, "text", "Число строк сетки"))
    keys(str(GRID[1]))
    keys("shift+Tab", "shift+Tab")
    wait_for("принять", lambda: focused(tool.pid) == (MAIN_TITLE, "push button", "принять"))
    keys("space")
    result = wait_for("result window", lambda: window(tool.pid, RESULT_TITLE))
    wait_for("preview naming the grid", lambda: find(result, "filler", "Мозаика 3 × 2, 6 фрагментов"))
    wait_for("Разделить to have the keyboard",
             lambda: focused(tool.pid) == (RESULT_TITLE, "push button", "Разделить"))
    problems = name_problems(result)
    if problems:
        fail("result window: " + "; ".join(problems))
    keys("space")
    moz = os.path.join(OUT, "bin", "Moz")
    count = GRID[0] * GRID[1]
    wait_for("fragment files", lambda: os.path.exists(os.path.join(moz, "%d.bmp" % count)))
    tile = (TYPED[0] // GRID[0], TYPED[1] // GRID[1])
    for n in range(count):
        left, top = n % GRID[0] * tile[0], n // GRID[0] * tile[1]
        want = picture_files.fragment_bmp(tile[0], tile[1], lambda x, y: picture_files.pattern(left + x, top + y))
        with open(os.path.join(moz, "%d.bmp" % (n + 1)), "rb") as f:
            if f.read() != want:
                fail("%s/%d.bmp differs from the fragment cut here" % (moz, n + 1))
    if sorted(os.listdir(moz)) != sorted("%d.bmp" % (n + 1) for n in range(count)):
        fail("other files in %s: %r" % (moz, os.listdir(moz)))
    print("result window: %d fragments byte for byte, by Space on Разделить" % count)

    keys("Tab")
    wait_for("Отменить", lambda: focused(tool.pid) == (RESULT_TITLE, "push button", "Отменить"))
    keys("space")
    wait_for("result window to close", lambda: window(tool.pid, RESULT_TITLE) is None)
    wait_for("the main window to have the keyboard again", lambda: (focused(tool.pid) or ("",))[0] == MAIN_TITLE)
    tab_to(tool.pid, MAIN_TITLE, "push button", "Выход")
    keys("space")
    try:
        status = tool.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("the tool is still running after Выход")
    if status != 0:
        fail("the tool ended with status %d" % status)
    print("keyboard alone: Tab passed %r to Открыть; Выход ended the tool" % passed)


if __name__ == "__main__":
    main()
