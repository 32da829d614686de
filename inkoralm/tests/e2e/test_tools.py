"""User tools and the update check in the real editor: a tool started from
the Tools menu receives the document's name with blanks and ";" as one
argument; the check at start asks a local update service once its period has
passed (product and version in the request), shows the update glyph with its
hint, and asks nothing on the next start. The toolbars: a click on a button
runs its command, and a restart keeps which toolbars show and the order of
their buttons."""
import datetime
import hashlib
import http.server
import os
import re
import signal
import stat
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
from editor_harness import Failure, Home, run_cases, wait_for  # noqa: E402

MAIN = "Inkora LM Edition"


def check(condition, message):
    if not condition:
        raise Failure(message)


def pixel(png, x, y):
    """The red, green and blue of one pixel of a picture (ImageMagick)."""
    out = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", out)
    return tuple(int(v) for v in match.groups()) if match else (0, 0, 0)


def red_pixels(png, x, y, width, height):
    """The strong red pixels of a rectangle of a picture (ImageMagick)."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    return sum(1 for r, g, b in re.findall(r"\((\d+),(\d+),(\d+)", out) if int(r) > 180 and int(g) < 90 and int(b) < 90)


def tools_text(tools):
    """The tools file as the editor writes it."""
    def value(text):
        return "'" + text.replace("'", "'#39'") + "'"
    lines = ["object TToolsComponent", "  Tools = <"]
    for title, app, working, params in tools:
        lines.append("    item")
        for name, text in (("ToolTitle", title), ("ToolAppPath", app), ("ToolWorkingPath", working),
                           ("ToolParameters", params)):
            if text:
                lines.append("      %s = %s" % (name, value(text)))
        lines.append("    end")
    lines[-1] += ">"
    lines.append("end")
    return "\r\n".join(lines) + "\r\n"


def user_tool_gets_the_file_name_as_one_argument(run):
    home = Home(run.root, "tools-home")
    work = os.path.join(run.root, "tool work")
    os.makedirs(work)
    script = os.path.join(work, "tool.sh")
    with open(script, "w") as file:
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\nmv args.tmp args\n")
    os.chmod(script, stat.S_IRWXU)
    os.makedirs(home.data_folder, exist_ok=True)
    with open(os.path.join(home.data_folder, "InkoraLM.usertools"), "w", newline="") as file:
        file.write(tools_text([("&Show Arguments", script, "%%folder", "%%name \"x;y z\" $HOME")]))
    document = os.path.join(work, "my prog; rm -rf x.lms")
    with open(document, "wb") as file:
        file.write(b"10 PRINT 1\r\n")

    editor = run.editor(home, [document])
    editor.wait_state(lambda s: any(d["name"].endswith("x.lms") for d in s["documents"]), "the document")
    # Through the Tools menu by its access keys (the tool's "&S").
    editor.keys(MAIN, "alt+t")
    editor.keys(MAIN, "s")
    args_file = os.path.join(work, "args")
    wait_for(lambda: os.path.exists(args_file), "the tool's argument file")
    with open(args_file) as file:
        args = file.read().split("\n")[:-1]
    check(args == [document, "x;y z", "$HOME"], repr(args))
    editor.screenshot(os.path.join(run.artefacts, "tools-user-tool.png"))
    editor.action("FileExit")
    check(editor.wait_exit() == 0, "the editor did not end cleanly")


def user_tool_runs_from_its_ctrl_alt_shortcut_in_the_editing_pane(run):
    home = Home(run.root, "shortcut-home")
    work = os.path.join(run.root, "shortcut work")
    os.makedirs(work)
    script = os.path.join(work, "tool.sh")
    with open(script, "w") as file:
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > args.tmp\nmv args.tmp args\n")
    os.chmod(script, stat.S_IRWXU)
    os.makedirs(home.data_folder, exist_ok=True)
    with open(os.path.join(home.data_folder, "InkoraLM.usertools"), "w", newline="") as file:
        file.write(tools_text([("First", script, "%%folder", "one"), ("Second", script, "%%folder", "two")]))
    document = os.path.join(work, "prog.lms")
    with open(document, "wb") as file:
        file.write(b"10 PRINT 1\r\n")
    editor = run.editor(home, [document])
    editor.wait_state(lambda s: any(d["name"].endswith("prog.lms") for d in s["documents"]), "the document")
    args_file = os.path.join(work, "args")
    # The editing pane has the keyboard: the shortcut runs the tool and
    # types nothing into the document.
    for keys, expected in (("ctrl+alt+2", "two"), ("ctrl+alt+1", "one")):
        if os.path.exists(args_file):
            os.remove(args_file)
        editor.keys(MAIN, keys)
        wait_for(lambda: os.path.exists(args_file), "the tool of " + keys)
        with open(args_file) as file:
            check(file.read() == expected + "\n", keys)
    # A key that no tool has still reaches the pane as before.
    editor.keys(MAIN, "x")
    text = wait_for(lambda: (lambda t: t if b"x" in t else None)(editor.text(0)), "the typed x")
    check(text.replace(b"x", b"") == b"10 PRINT 1\r\n", repr(text))
    editor.screenshot(os.path.join(run.artefacts, "tools-shortcut.png"))
    editor.kill()


class UpdateService(http.server.BaseHTTPRequestHandler):
    requests = []
    reply = b""
    files = {}

    def do_GET(self):
        UpdateService.requests.append(self.path)
        body = UpdateService.reply
        if "/download?filename=" in self.path:
            body = UpdateService.files.get(self.path.split("=", 1)[1])
            if body is None:
                self.send_response(404)
                self.end_headers()
                return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def update_check_at_start_follows_its_period(run):
    server = http.server.HTTPServer(("127.0.0.1", 0), UpdateService)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        reply = "version=9.9\r\nlmedit=%apppath%lmedit|" + "0" * 32 + "|The new editor\r\n"
        UpdateService.reply = reply.encode().hex().upper().encode()
        home = Home(run.root, "update-home")
        os.makedirs(home.data_folder, exist_ok=True)
        config = os.path.join(home.data_folder, "Inkora.webupdate2")
        location = "http://127.0.0.1:%d/websupport/versioncheck3" % server.server_port

        def write_config(days_ago):
            last = datetime.datetime.now() - datetime.timedelta(days=days_ago)
            with open(config, "w") as file:
                file.write("[config]\nlocation=%s\nlastchecked=%s\n" % (location, last.strftime("%Y-%m-%d %H:%M:%S")))

        # The check period is weekly: eight days after the last check it asks.
        write_config(8)
        editor = run.editor(home, name="update1")
        wait_for(lambda: UpdateService.requests, "the update request")
        request = UpdateService.requests[0]
        check(request.startswith("/websupport/versioncheck3?productid=InkoraLM&versionid="), request)
        check(len(request) > len("/websupport/versioncheck3?productid=InkoraLM&versionid="), request)
        glyph = wait_for(lambda: (lambda g: g if g["shown"] else None)(editor.ask("tools glyph")), "the glyph")
        check(glyph["hint"] == "1 Updated File available", repr(glyph))
        # The blue badge is on the screen at the glyph's place.
        picture = os.path.join(run.artefacts, "tools-update-glyph.png")
        x, y, w, h = glyph["rect"]

        def badge_shown():
            editor.screenshot(picture)
            r, g, b = pixel(picture, x + w // 2 - 4, y + h // 2 - 3)  # blue, beside the arrow
            return b > r + 80 and b > g + 40
        wait_for(badge_shown, "the blue update badge on the screen", 20, 0.3)
        editor.action("FileExit")
        check(editor.wait_exit() == 0, "the editor did not end cleanly")

        # The check wrote its time: the next start asks nothing; six days is not a week either.
        for name, prepare in (("update2", None), ("update3", lambda: write_config(6))):
            if prepare:
                prepare()
            count = len(UpdateService.requests)
            with open(config) as file:
                before = file.read()
            editor = run.editor(home, name=name)
            # The first idle pass decides at once; a check would rewrite its time before asking.
            editor.wait_state(lambda s: s["documents"], "the first idle pass")
            with open(config) as file:
                check(file.read() == before, "a check ran: " + file.read())
            check(len(UpdateService.requests) == count, repr(UpdateService.requests))
            check(not editor.ask("tools glyph")["shown"], "the glyph shows without a check")
            editor.action("FileExit")
            editor.wait_exit()
        # Nothing was downloaded or installed: the vault is empty.
        vault = os.path.join(home.data_folder, "Vault")
        check(not os.path.isdir(vault) or os.listdir(vault) == [], repr(os.listdir(vault)))

        # Check for Update asks at once whatever the period, and with Yes the
        # file is downloaded and checked into the vault, never installed.
        new_editor = b"\x7fELF new editor bytes"
        UpdateService.files = {"lmedit": new_editor}
        reply = "version=9.9\r\nlmedit=%apppath%lmedit|" + hashlib.md5(new_editor).hexdigest() + "|The new editor\r\n"
        UpdateService.reply = reply.encode().hex().upper().encode()
        editor = run.editor(home, name="update4")
        editor.wait_state(lambda s: s["documents"], "the first idle pass")
        count = len(UpdateService.requests)
        editor.action("ActCheckForUpdate")
        editor.wait_dialog("Updated files for InkoraLM have been found.")
        editor.keys("^Confirm$", "y")
        done = editor.wait_dialog("has been downloaded and checked")
        check(any(vault in d["text"] for d in done["dialogs"]), repr(done["dialogs"]))
        check(UpdateService.requests[count:] == [request, "/websupport/versioncheck3/download?filename=lmedit"],
              repr(UpdateService.requests[count:]))
        with open(os.path.join(vault, "lmedit"), "rb") as file:
            check(file.read() == new_editor, "the vault holds the new file")
        check(not os.path.exists(os.path.join(os.path.dirname(run.binary), "lmedit")), "nothing installed")
        editor.keys("^Information$", "Return")
        editor.wait_state(lambda s: not s["dialogs"], "the message to close")

        # The service is down: a check the user asked for says so.
        server.shutdown()
        server.server_close()
        editor.action("ActCheckForUpdate")
        editor.wait_dialog("No update was found")
        editor.keys("^Information$", "Return")
        editor.action("FileExit")
        editor.wait_exit()
    finally:
        server.shutdown()
        server.server_close()


def _try(step):
    """The step's result, or None when it timed out."""
    try:
        return step()
    except Failure:
        return None


def crash_leaves_a_report_that_the_next_start_shows(run):
    """A crash (SIGSEGV sent to the running editor) leaves a report with the
    last commands and the option files in the data folder's Graveyard; it
    ends the editor by that signal; the next start tells about it once."""
    home = Home(run.root, "crash")
    editor = run.editor(home, [], "crashing")
    before = len(editor.state()["documents"])
    editor.action("FileNew")
    editor.wait_state(lambda s: len(s["documents"]) == before + 1, "the new document")
    editor.process.send_signal(signal.SIGSEGV)
    code = editor.wait_exit()
    check(code == -signal.SIGSEGV, "the editor ended with %r" % code)
    graveyard = os.path.join(home.data_folder, "Graveyard")
    reports = [name for name in os.listdir(graveyard) if name.endswith(".new")]
    check(len(reports) == 1, repr(os.listdir(graveyard)))
    folder = os.path.join(graveyard, reports[0])
    with open(os.path.join(folder, "report.txt")) as file:
        report = file.read()
    check("Cause: Signal 11 SIGSEGV (invalid memory reference)" in report, report)
    check("Action Stack 0=FileNew\n" in report, report)
    check(os.stat(os.path.join(folder, "report.txt")).st_mode & 0o777 == 0o600, "the report is private")

    again = run.editor(home, [], "restarted")
    again.wait_dialog("InkoraLM ended unexpectedly. A crash report was saved in:")
    again.screenshot(os.path.join(run.artefacts, "tools-crash-report.png"))
    # Return on the message until it has taken the keyboard and closed.
    def closed():
        again.keys("^Information$", "Return")
        return again.wait_state(lambda s: not s["dialogs"], "the message closed", 2)
    wait_for(lambda: _try(closed), "the message closed by Return")
    check(sorted(os.listdir(graveyard)) == [reports[0][:-4]], repr(os.listdir(graveyard)))
    again.action("FileExit")
    again.wait_exit()


def spell_check_underlines_misspelled_words(run):
    """Spell checking in the real editor with Debian's English dictionary:
    the misspelled words of a text file are underlined in red once the
    command is on, and no longer after it is off."""
    home = Home(run.root, "spell")
    document = os.path.join(run.root, "notes.txt")
    with open(document, "wb") as file:
        file.write(b"Ths sentence has a tset word.\r\nAll fine here.\r\n")
    editor = run.editor(home, [document], "spelling")
    editor.wait_state(lambda s: any(d["name"].endswith("notes.txt") for d in s["documents"]), "the document")
    check(editor.ask("tools spell") == {"active": False, "words": []}, "nothing underlined at first")
    editor.action("ToolsSpellCheckActive")
    answer = wait_for(lambda: (lambda a: a if a["words"] else None)(editor.ask("tools spell")), "the underlines")
    check(answer == {"active": True, "words": ["Ths", "tset"]}, repr(answer))
    shot = os.path.join(run.artefacts, "tools-spell-check.png")
    # Red waves under "Ths" (the first word of the first line, left top of the
    # pane) and none under "All" below it; the picture is taken again until
    # the paint has reached it.
    left, top = editor.ask("pane info")["screen"][:2]
    def red_under_first_word():
        editor.screenshot(shot)
        return red_pixels(shot, left + 70, top, 40, 20) > 5
    wait_for(red_under_first_word, "red underlines on the screen", 20, 0.2)
    check(red_pixels(shot, left + 70, top + 20, 40, 16) == 0, "a correct word is underlined")
    editor.action("ToolsSpellCheckActive")
    check(editor.ask("tools spell") == {"active": False, "words": []}, "the underlines stay after switching off")
    editor.action("FileExit")
    editor.wait_exit()


def toolbars(editor):
    """The toolbars by name, as the editor reports them."""
    return {bar["name"]: bar for bar in editor.ask("tools toolbars")}


def toolbars_keep_visibility_and_button_order_across_a_restart(run):
    home = Home(run.root, "toolbars")
    os.makedirs(home.data_folder, exist_ok=True)
    with open(os.path.join(home.data_folder, "InkoraLM.visparm"), "w", newline="") as file:
        file.write("[Toolbar:SearchToolbar]\r\nButtonOrder=SearchFindInFiles,SearchFind\r\n"
                   "HiddenButtons=SearchReplace\r\n")
    # Buttons the saved order does not name go after their neighbours in the program's order.
    search_order = ["SearchFindInFiles", "SearchStopFIF", "SearchFind", "SearchFindNext", "SearchFindPrevious"]
    editor = run.editor(home, [], "toolbars")
    editor.wait_state(lambda s: len(s["documents"]) == 1, "the first document")
    bars = toolbars(editor)
    shown = {name for name, bar in bars.items() if bar["shown"]}
    check(shown == {"FileToolbar", "EditToolbar", "SearchToolbar", "ToolToolbar", "JumpHistoryToolbar",
                    "DebuggerToolbar"}, repr(shown))
    check([b["name"] for b in bars["SearchToolbar"]["buttons"]] == search_order, repr(bars["SearchToolbar"]))
    # A real click on the file toolbar's New button opens a second document.
    new = next(b for b in bars["FileToolbar"]["buttons"] if b["name"] == "FileNew")
    x, y, width, height = new["rect"]
    editor.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
    editor.xdotool("click", "1")
    editor.wait_state(lambda s: len(s["documents"]) == 2, "a document from the New button")
    editor.action("ViewEditCommandsToolbar")
    check(not toolbars(editor)["EditToolbar"]["shown"], "the edit toolbar is still shown")
    editor.screenshot(os.path.join(run.artefacts, "toolbars-before-restart.png"))
    editor.action("FileExit")
    check(editor.wait_exit() == 0, "the editor did not end cleanly")
    with open(os.path.join(home.data_folder, "InkoraLM.visparm"), "rb") as file:
        text = file.read().decode("latin-1")
    check("[MainForm:EditToolbar]" in text, text)

    again = run.editor(home, [], "toolbars-again")
    again.wait_state(lambda s: len(s["documents"]) >= 1, "a document")
    bars = toolbars(again)
    check(not bars["EditToolbar"]["shown"] and bars["FileToolbar"]["shown"], repr(bars))
    check([b["name"] for b in bars["SearchToolbar"]["buttons"]] == search_order, repr(bars["SearchToolbar"]))
    again.screenshot(os.path.join(run.artefacts, "toolbars-after-restart.png"))
    again.action("FileExit")
    again.wait_exit()


if __name__ == "__main__":
    run_cases([user_tool_gets_the_file_name_as_one_argument, user_tool_runs_from_its_ctrl_alt_shortcut_in_the_editing_pane,
               update_check_at_start_follows_its_period, crash_leaves_a_report_that_the_next_start_shows,
               spell_check_underlines_misspelled_words, toolbars_keep_visibility_and_button_order_across_a_restart],
              "inkoralm-tools-", "inkoralm tools")
