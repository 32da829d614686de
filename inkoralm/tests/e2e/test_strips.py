"""Auto-hide strips in the real editor, driven with the mouse through xdotool:
a window pinned to a strip is dragged off its tab and let go somewhere; where
it lands is read back through the automation socket (its place, whether it
shows, where it is on the screen, which dock panels are closed), and a
screenshot is kept of the drag's hint and of the layout after it; the next
start shows the same layout."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from editor_harness import Failure, Home, run_cases, wait_for  # noqa: E402


def check(condition, message):
    if not condition:
        raise Failure(message)


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def drag(editor, start, end, hint_shot=None):
    """Presses the left button at start, moves in steps to end and lets go there."""
    editor.xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    time.sleep(0.2)
    editor.xdotool("mousedown", "1")
    time.sleep(0.2)
    steps = 8
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        editor.xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)
    time.sleep(0.3)
    if hint_shot:
        editor.screenshot(hint_shot)
    editor.xdotool("mouseup", "1")
    time.sleep(0.3)


def pinned(editor, window, panel):
    """Docks the window into the panel and pins it; the geometry once its tab shows."""
    editor.ask("dock into %s %s" % (window, panel))
    editor.ask("dock pin " + window)
    return wait_for(lambda: (lambda g: g if window in g["tabs"] else None)(editor.ask("dock geometry")),
                    "the tab of " + window)


# Where to let go, from the editing area's rectangle and the frame's.
def left_band(area, frame):
    return area[0] + area[2] // 20, area[1] + area[3] // 2


def bottom_band(area, frame):
    return area[0] + area[2] // 2, area[1] + area[3] - area[3] // 20


def middle(area, frame):
    return centre(area)


# Each case: its name, a window docked somewhere else first (or None), the
# drawer closed before the drag (or None), the window pinned and its panel,
# where it is let go, and what follows: the window's place, whether it
# shows, and the panels closed afterwards.
CASES = [
    ("onto its own panel", None, None, "frmInkoraMessages", "pnlLeftDock", left_band, "pnlLeftDock", True, []),
    ("onto its own closed panel, which opens", ("frmClips", "pnlLeftDock"), 0, "frmInkoraMessages", "pnlLeftDock",
     left_band, "pnlLeftDock", True, []),
    ("onto another panel", None, None, "frmGlobalBookmarks", "pnlLeftDock", bottom_band, "pnlBottomDock", True, []),
    ("onto another closed panel, which stays closed", ("frmClips", "pnlLeftDock"), 0, "frmInkoraMessages",
     "pnlBottomDock", left_band, "pnlLeftDock", False, ["pnlLeftDock"]),
    ("onto the editing area, floating", None, None, "frmInkoraMessages", "pnlLeftDock", middle, "float", True, []),
]


def windows_leave_a_strip_where_they_are_dropped(run):
    for number, (what, other, drawer, window, panel, where, place, shown, closed) in enumerate(CASES):
        home = Home(run.root, "home-%d" % number)
        editor = run.editor(home)
        editor.window("Inkora LM Edition")
        if other:
            editor.ask("dock into %s %s" % other)
        geometry = pinned(editor, window, panel)
        if drawer is not None:
            editor.action(["DockDrawerLeftDockDrawer", "DockDrawerRightDockDrawer", "DockDrawerBottomDockDrawer"][drawer])
            geometry = wait_for(lambda: (lambda g: g if g["closed"] else None)(editor.ask("dock geometry")),
                                "the drawer to close")
        check(editor.ask("dock")[window]["place"].startswith("dts"), what + ": not in a strip")
        target = where(geometry["editor"], geometry["frame"])
        slug = what.split(",")[0].replace(" ", "-")
        drag(editor, centre(geometry["tabs"][window]), target,
             os.path.join(run.artefacts, "strips-%s-drag.png" % slug))
        places = wait_for(lambda: (lambda d: d if not d[window]["place"].startswith("dts") else None)(
            editor.ask("dock")), what + ": the window to leave its strip", 10)
        after = editor.ask("dock geometry")
        editor.screenshot(os.path.join(run.artefacts, "strips-%s-after.png" % slug))
        check(places[window] == {"place": place, "shown": shown}, "%s: %r" % (what, places[window]))
        check(after["closed"] == closed, "%s: closed panels %r" % (what, after["closed"]))
        check(window not in after["tabs"], what + ": the tab is still there")
        if shown:
            rect = after["windows"][window]
            area = after["editor"]
            if place == "float":
                # Its floating frame's corner is where it was let go; the
                # window sits inside the frame, below its caption.
                check(0 <= rect[0] - target[0] < 40 and 0 <= rect[1] - target[1] < 40,
                      "%s: the window %r is not where it was let go %r" % (what, rect, target))
            elif place == "pnlLeftDock":
                check(rect[0] + rect[2] <= area[0] + 2, "%s: %r is not left of the editing area %r" % (what, rect, area))
            elif place == "pnlBottomDock":
                check(rect[1] >= area[1] + area[3] - 2, "%s: %r is not below the editing area %r" % (what, rect, area))
        if other and not closed:
            check(places[other[0]]["shown"], what + ": the other window of the opened panel does not show")
        editor.action("FileExit")
        check(editor.wait_exit() == 0, what + ": the editor did not end cleanly")
        # The desktop file keeps the layout: the next start shows it again.
        again = run.editor(home, name="again")
        again.window("Inkora LM Edition")
        check(again.ask("dock")[window] == places[window], "%s after a restart: %r" % (what, again.ask("dock")[window]))
        check(again.ask("dock geometry")["closed"] == closed, what + ": the closed panels after a restart")
        again.action("FileExit")
        check(again.wait_exit() == 0, what + ": the editor did not end cleanly after the restart")


def a_click_or_a_drop_on_the_strip_keeps_the_window_there(run):
    home = Home(run.root, "home-click")
    editor = run.editor(home)
    editor.window("Inkora LM Edition")
    geometry = pinned(editor, "frmInkoraMessages", "pnlLeftDock")
    tab = geometry["tabs"]["frmInkoraMessages"]
    # Let go on the strip itself, below the tab.
    drag(editor, centre(tab), (tab[0] + tab[2] // 2, tab[1] + tab[3] + 40))
    time.sleep(0.5)
    check(editor.ask("dock")["frmInkoraMessages"] == {"place": "dtsLeft", "shown": False}, "a drop on the strip moved it")
    # A click slides the window out beside the strip; it stays in the strip.
    x, y = centre(editor.ask("dock geometry")["tabs"]["frmInkoraMessages"])
    editor.xdotool("mousemove", "--sync", str(x), str(y))
    editor.xdotool("click", "1")
    wait_for(lambda: editor.ask("dock")["frmInkoraMessages"]["shown"], "the slide-out", 10)
    check(editor.ask("dock")["frmInkoraMessages"]["place"] == "dtsLeft", "the click took the window off the strip")
    editor.screenshot(os.path.join(run.artefacts, "strips-slide-out.png"))
    editor.action("FileExit")
    check(editor.wait_exit() == 0, "the editor did not end cleanly")


if __name__ == "__main__":
    run_cases([windows_leave_a_strip_where_they_are_dropped, a_click_or_a_drop_on_the_strip_keeps_the_window_there],
              "inkoralm-strips-", "inkoralm strips")
