"""The real editor keeps its tool windows' places across a restart: windows
arranged through the automation socket (one docked at the bottom, one
floating, two tabbed together on the right) are in the same places, compared
by pane name, after the editor was closed the user's way and started again;
the desktop file it wrote carries its version and the handler's sections."""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from editor_harness import Display, Editor, Failure, Home  # noqa: E402


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(binary, root, artefacts):
    display = Display()
    try:
        home = Home(root)
        first = Editor(binary, display, home)
        try:
            first.ask("dock into frmInkoraMessages pnlBottomDock")
            first.ask("dock float frmClips 80 90 320 240")
            first.ask("dock into frmHWE pnlRightDock")
            before = first.ask("dock tab frmGlobalBookmarks frmHWE")
            check(before["frmInkoraMessages"] == {"place": "pnlBottomDock", "shown": True}, repr(before))
            check(before["frmClips"] == {"place": "float", "shown": True}, repr(before))
            check(before["frmHWE"]["place"].startswith("PageControlHost"), repr(before))
            check(before["frmGlobalBookmarks"]["place"] == before["frmHWE"]["place"], repr(before))
            if artefacts:
                first.screenshot(os.path.join(artefacts, "docking-e2e-before.png"))
            first.action("FileExit")
            check(first.wait_exit() == 0, "the editor did not end cleanly")
        finally:
            first.stop()
        desktop = os.path.join(home.data_folder, "InkoraLM.desktop")
        with open(desktop, "rb") as file:
            text = file.read().decode("latin-1")
        check("[inkoralm desktop]" in text and "version=2" in text, text[:400])
        check("[DockHandler]" in text and "PageControlHosts=PageControlHost;" in text, text[:400])

        again = Editor(binary, display, home, name="again")
        try:
            after = again.ask("dock")
            if artefacts:
                again.screenshot(os.path.join(artefacts, "docking-e2e-after.png"))
            check(after == before, "before %r\nafter  %r" % (before, after))
            again.action("FileExit")
            again.wait_exit()
        finally:
            again.stop()
    finally:
        display.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inkoralm", required=True)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="inkoralm-docking-")
    artefacts = os.environ.get("INKORALM_ARTEFACTS")
    if artefacts:
        os.makedirs(artefacts, exist_ok=True)
    try:
        run(os.path.abspath(args.inkoralm), root, artefacts)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("inkoralm docking: the tool windows come back where they were")


if __name__ == "__main__":
    main()
