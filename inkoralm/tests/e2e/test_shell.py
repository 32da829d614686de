#!/usr/bin/env python3
"""The editor's shell end to end: the real inkoralm of a test build under
Xvfb, typed into with xdotool, its state read through the automation socket.

Cases: the hand-over of a second start; saving with backups (mode and
symbolic link kept, the backup's name); recovery after kill -9 with three
modified documents; secure files (round trip, wrong password); a save on a
full disk; a file changed on disk; closing with unsaved documents; a
recovery list naming a missing copy; a socket left by a dead instance;
single-byte files that round-trip byte for byte; documents in tabs painted by
the highlighter of their extension.

Screenshots of each case are kept in the artefact folder for a person."""
import os
import signal
import socket
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_harness import Failure, Home, run_cases, as_bytes, start_second, wait_for  # noqa: E402

MAIN = "Inkora LM Edition"


def check(condition, message):
    if not condition:
        raise Failure(message)


def names(state):
    return [as_bytes(d["name"]).decode("utf-8", "surrogateescape") for d in state["documents"]]


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def settle(editor, count=None):
    return editor.wait_state(lambda s: s["settled"] and s["pendingRequests"] == 0 and
                             (count is None or len(s["documents"]) == count), "the editor to settle")


def answer(editor, dialog_title, key):
    """Presses a key in the dialog that has this title."""
    editor.keys("^" + dialog_title + "$", key)


def case_hand_over(run):
    home = Home(run.root, "handover")
    first = run.editor(home, [], "first")
    settle(first, 1)  # the start-up document
    odd = os.path.join(run.root, 'say "hi"\nnow.lms')
    plain = os.path.join(run.root, "x.lms")
    write(odd, b"10 REM odd\r\n")
    write(plain, b"10 PRINT 1\r\n")
    code, output = start_second(run.binary, run.display, home, [plain, odd])
    check(code == 0, "the second start ended with %d: %r" % (code, output))
    state = first.wait_state(lambda s: len(s["documents"]) == 3, "the handed-over files")
    check(names(state)[1:] == [plain, odd], "handed over: %r" % names(state))
    check(first.text(2) == b"10 REM odd\r\n", "the odd name's text")
    title = as_bytes(state["title"]).decode("utf-8")
    check(title == 'say "hi"\u21b5now.lms - Inkora LM Edition', "the line break shows on one line: %r" % title)
    # A second start with only a switch hands nothing over and still ends at once.
    code, _ = start_second(run.binary, run.display, home, ["-forceportable"])
    check(code == 0, "a switch-only second start ended with %d" % code)
    time.sleep(0.5)
    check(len(first.state()["documents"]) == 3, "a switch opened something")
    first.screenshot(os.path.join(run.artefacts, "handover.png"))
    first.action("FileExit")
    check(first.wait_exit() == 0, "the first editor did not end cleanly")
    # Its socket went with it: the next start is a first instance again.
    again = run.editor(home, [plain], "again")
    settle(again, 1)
    again.action("FileExit")
    again.wait_exit()


def case_stale_socket(run):
    home = Home(run.root, "stale")
    folder = os.path.join(home.runtime, "inkoralm")
    os.makedirs(folder, mode=0o700)
    dead = socket.socket(socket.AF_UNIX)
    dead.bind(os.path.join(folder, "InkoraLMDDEServer"))
    dead.close()  # the file stays, nobody listens
    path = os.path.join(run.root, "stale.txt")
    write(path, b"text\n")
    editor = run.editor(home, [path], "stale")
    settle(editor, 1)
    code, _ = start_second(run.binary, run.display, home, [path])
    check(code == 0, "second start against the new socket")
    editor.action("FileExit")
    editor.wait_exit()


def case_save_with_backups(run):
    home = Home(run.root, "backups")
    folder = os.path.join(run.root, "saves")
    os.makedirs(folder)
    script = os.path.join(folder, "tool.lms")
    write(script, b"10 PRINT \"old\"\r\n", 0o755)
    real = os.path.join(folder, "real.txt")
    write(real, b"linked old\n", 0o640)
    link = os.path.join(folder, "link.txt")
    os.symlink("real.txt", link)
    editor = run.editor(home, [script, link], "backups")
    settle(editor, 2)
    editor.show(0)
    editor.wait_state(lambda s: s["active"] == 0, "the script shown")
    editor.keys(MAIN, "ctrl+End")
    editor.type(MAIN, "20 END\n")
    editor.wait_state(lambda s: s["documents"][0]["modified"], "the script modified")
    editor.keys(MAIN, "ctrl+s")
    editor.wait_state(lambda s: not s["documents"][0]["modified"], "the script saved")
    check(read(script) == b"10 PRINT \"old\"\r\n20 END\r\n", "saved script: %r" % read(script))
    check(stat.S_IMODE(os.stat(script).st_mode) == 0o755, "mode after save: %o" % os.stat(script).st_mode)
    check(read(script + ".bak") == b"10 PRINT \"old\"\r\n", "the backup holds the old text")

    editor.show(1)
    editor.wait_state(lambda s: s["active"] == 1, "the link shown")
    editor.keys(MAIN, "ctrl+End")
    editor.type(MAIN, "more\n")
    editor.wait_state(lambda s: s["documents"][1]["modified"], "the link's document modified")
    editor.keys(MAIN, "ctrl+s")
    editor.wait_state(lambda s: not s["documents"][1]["modified"], "the link's document saved")
    check(os.path.islink(link) and os.readlink(link) == "real.txt", "the link is a link still")
    check(read(real) == b"linked old\nmore\n", "the linked file: %r" % read(real))
    check(stat.S_IMODE(os.stat(real).st_mode) == 0o640, "the linked file's mode")
    check(read(link + ".bak") == b"linked old\n", "the link's backup")
    editor.screenshot(os.path.join(run.artefacts, "backups.png"))
    editor.action("FileExit")
    check(editor.wait_exit() == 0, "exit after saving")


def case_recovery(run):
    home = Home(run.root, "recovery")
    folder = os.path.join(run.root, "recover")
    os.makedirs(folder)
    files = [os.path.join(folder, n) for n in ("one.lms", "two.txt", "three.txt")]
    originals = [b"10 REM one\r\n", b"two \xe9\xfc\x80\n", b"three\rold mac\r"]
    for path, data in zip(files, originals):
        write(path, data)
    editor = run.editor(home, files, "recovery")
    settle(editor, 3)
    typed = ["ONE ", "TWO ", "THREE "]
    for index in range(3):
        editor.show(index)
        editor.wait_state(lambda s, i=index: s["active"] == i, "document %d shown" % index)
        editor.type(MAIN, typed[index])
        editor.wait_state(lambda s, i=index: s["documents"][i]["modified"], "document %d modified" % index)
    # Switching stores the pane: the last document's text goes to its copy too.
    editor.keys(MAIN, "ctrl+Tab")
    editor.wait_state(lambda s: s["active"] == 0, "back on the first tab")
    expected = [t.encode() + o for t, o in zip(typed, originals)]
    for index in range(3):
        check(editor.text(index) == expected[index], "text %d before the crash" % index)
    editor.kill(signal.SIGKILL)
    ardetails = read(os.path.join(home.data_folder, "InkoraLM.ardetails"))
    check(ardetails.count(b"=") == 3, "three recovery entries: %r" % ardetails)

    again = run.editor(home, [], "recovered")
    again.wait_dialog("Inkora has detected lost files")
    again.screenshot(os.path.join(run.artefacts, "recovery-question.png"))
    answer(again, "Confirm", "y")
    state = again.wait_state(lambda s: s["recoveryDone"] and len(s["documents"]) >= 3, "the recovered documents")
    recovered = {n: i for i, n in enumerate(names(state))}
    for path, data in zip(files, expected):
        check(path in recovered, "%s recovered: %r" % (path, names(state)))
        index = recovered[path]
        check(state["documents"][index]["modified"], "a recovered document is modified")
        check(again.text(index) == data, "recovered text of %s: %r" % (path, again.text(index)))
    # The files themselves were never touched.
    for path, data in zip(files, originals):
        check(read(path) == data, "the file on disk changed")
    again.screenshot(os.path.join(run.artefacts, "recovered.png"))
    run.editors.remove(again)
    again.stop()


def case_missing_copy(run):
    home = Home(run.root, "missing")
    os.makedirs(home.data_folder, exist_ok=True)
    copy = os.path.join(home.tmp, "kept-copy")
    write(copy, b"kept text")
    write(os.path.join(home.data_folder, "InkoraLM.ardetails"),
          ("[Files]\n%s=/gone/first.txt\n%s=/gone/second.txt\n" % (os.path.join(home.tmp, "vanished"), copy)).encode())
    editor = run.editor(home, [], "missing")
    editor.wait_dialog("Inkora has detected lost files")
    answer(editor, "Confirm", "y")
    editor.wait_dialog("Inkora was unable to properly recover the data for: ")
    state = editor.state()
    check(any(d["text"] == "Inkora was unable to properly recover the data for: \r\n/gone/first.txt"
              for d in state["dialogs"]), "the missing copy is named: %r" % state["dialogs"])
    answer(editor, "Information", "Return")
    state = editor.wait_state(lambda s: s["recoveryDone"], "recovery done")
    check("/gone/second.txt" in names(state), "the next entry is still recovered")
    run.editors.remove(editor)
    editor.stop()


def case_secure_files(run):
    home = Home(run.root, "secure")
    path = os.path.join(run.root, "diary.stxt")
    editor = run.editor(home, [], "secure")
    settle(editor, 1)
    editor.action("FileNewSecureFile")
    editor.wait_state(lambda s: len(s["documents"]) == 2 and s["documents"][1]["secure"], "a new secure document")
    editor.type(MAIN, "dear diary")
    editor.wait_state(lambda s: s["documents"][1]["modified"], "the secure document modified")
    editor.save_as(1, path)
    editor.wait_dialog("Encryption Password")
    editor.type("^Encryption Password $", "s3cret pw")
    editor.keys("^Encryption Password $", "Tab")
    editor.type("^Encryption Password $", "s3cret pw")
    editor.keys("^Encryption Password $", "Return")
    editor.wait_state(lambda s: not s["documents"][1]["modified"], "the secure document saved")
    data = read(path)
    check(len(data) == 24 + 23 + len(b"dear diary"), "secure file length %d" % len(data))
    check(b"dear diary" not in data, "the text is not in the file in the clear")
    editor.action("FileClose")
    editor.wait_state(lambda s: len(s["documents"]) == 1, "the secure document closed")

    editor.open(path)
    editor.wait_dialog("Decryption Password")
    editor.type("^Decryption Password$", "s3cret pw")
    editor.keys("^Decryption Password$", "Return")
    state = editor.wait_state(lambda s: len(s["documents"]) == 2, "the secure file reopened")
    check(editor.text(1) == b"dear diary", "decrypted text: %r" % editor.text(1))
    editor.action("FileClose")
    editor.wait_state(lambda s: len(s["documents"]) == 1, "closed again")

    before = len(editor.state()["messages"])
    editor.open(path)
    editor.wait_dialog("Decryption Password")
    editor.type("^Decryption Password$", "wrong")
    editor.keys("^Decryption Password$", "Return")
    editor.wait_dialog("The given password is incorrect")
    editor.screenshot(os.path.join(run.artefacts, "secure-wrong-password.png"))
    answer(editor, "Information", "Return")
    state = editor.wait_state(lambda s: not s["dialogs"], "the message closed")
    time.sleep(0.5)
    state = editor.state()
    check(state["messages"][before:] == ["The given password is incorrect"],
          "one message for a wrong password: %r" % state["messages"][before:])
    check(len(state["documents"]) == 1, "a wrong password opened something")
    editor.action("FileExit")
    editor.wait_exit()


def case_disk_full(run):
    home = Home(run.root, "full")
    path = os.path.join(run.root, "full.txt")
    write(path, b"precious\n")
    editor = run.editor(home, [path], "full")
    settle(editor, 1)
    editor.type(MAIN, "lost? ")
    editor.wait_state(lambda s: s["documents"][0]["modified"], "modified")
    editor.ask("fault-save 28")
    editor.keys(MAIN, "ctrl+s")
    editor.wait_dialog("Inkora was unable to save the file.")
    state = editor.state()
    check(any("No space left on device" in d["text"] for d in state["dialogs"]), "the disk-full reason is shown")
    editor.screenshot(os.path.join(run.artefacts, "disk-full.png"))
    answer(editor, "Information", "Return")
    state = editor.wait_state(lambda s: not s["dialogs"], "the box closed")
    check(state["documents"][0]["modified"], "the document stays modified")
    check(read(path) == b"precious\n", "the file is unchanged")
    check(sorted(os.listdir(run.root)).count("full.txt") == 1 and
          not [n for n in os.listdir(run.root) if n.startswith(".full.txt")], "no temporary file left")
    # The next save goes through.
    editor.keys(MAIN, "ctrl+s")
    editor.wait_state(lambda s: not s["documents"][0]["modified"], "saved after the fault")
    check(read(path) == b"lost? precious\n", "saved text")
    editor.action("FileExit")
    editor.wait_exit()


def case_changed_on_disk(run):
    home = Home(run.root, "changed")
    path = os.path.join(run.root, "watched.txt")
    write(path, b"first\n")
    editor = run.editor(home, [path], "changed")
    settle(editor, 1)
    write(path, b"second version\n")
    editor.wait_dialog("was modified from another application", 10)
    answer(editor, "Warning", "n")
    state = editor.wait_state(lambda s: not s["dialogs"] and s["documents"][0]["modified"], "kept and modified")
    check(editor.text(0) == b"first\n", "No keeps the text")
    time.sleep(2.5)
    check(not editor.state()["dialogs"], "the same change is reported once")
    write(path, b"third version, longer\n")
    editor.wait_dialog("was modified from another application", 10)
    answer(editor, "Warning", "y")
    editor.wait_state(lambda s: not s["dialogs"] and not s["documents"][0]["modified"], "reloaded")
    check(editor.text(0) == b"third version, longer\n", "Yes reloads")
    os.remove(path)
    editor.wait_dialog("appears to have been deleted", 10)
    answer(editor, "Warning", "y")
    editor.wait_state(lambda s: not s["dialogs"], "recreated")
    check(read(path) == b"third version, longer\n", "Yes recreates the file")
    editor.action("FileExit")
    editor.wait_exit()


def case_close_with_unsaved(run):
    home = Home(run.root, "closing")
    path = os.path.join(run.root, "unsaved.txt")
    write(path, b"text\n")
    editor = run.editor(home, [path], "closing")
    settle(editor, 1)
    editor.type(MAIN, "x")
    editor.wait_state(lambda s: s["documents"][0]["modified"], "modified")
    editor.action("FileExit")
    editor.wait_dialog("Save Confirmation")
    editor.screenshot(os.path.join(run.artefacts, "save-confirmation.png"))
    answer(editor, "Save Confirmation", "Escape")
    state = editor.wait_state(lambda s: not s["dialogs"], "the question answered")
    check(editor.process.poll() is None and state["documents"][0]["modified"], "Cancel keeps the window open")
    editor.action("FileExit")
    editor.wait_dialog("Save Confirmation")
    answer(editor, "Save Confirmation", "Return")  # Save Selected
    check(editor.wait_exit() == 0, "the editor ends after saving")
    check(read(path) == b"xtext\n", "the document was saved")
    mru = read(os.path.join(home.data_folder, "InkoraLM.filesmru")).decode()
    check("MRU1=" + path in mru, "the closed file heads the recent files: %r" % mru)
    check(b"=" not in read(os.path.join(home.data_folder, "InkoraLM.ardetails")).split(b"[Files]")[-1],
          "no recovery entries after a normal close")


def case_highlighted_tabs(run):
    """Two files on the command line: one window, a tab per document, each
    painted by the highlighter of its extension; the HTML export carries the
    same colours."""
    home = Home(run.root, "highlight")
    text_file = os.path.join(run.root, "a.txt")
    program = os.path.join(run.root, "b.lms")
    write(text_file, b"PRINT is no keyword here\n")
    write(program, b'00100 REM the greeting\r\n00110 PRINT "Hello"\r\n00120 END\r\n')
    # The user's colours of the Lumora highlighter: strings in dark red ($00BBGGRR).
    os.makedirs(os.path.join(home.data_folder, "Colors"), exist_ok=True)
    write(os.path.join(home.data_folder, "Colors", "syn_qds.ini"), b"[String]\r\nForeground=192\r\n")
    editor = run.editor(home, [text_file, program], "highlight")
    state = settle(editor, 2)
    check(names(state) == [text_file, program], "a tab per document in argument order: %r" % names(state))
    check([d["language"] for d in state["documents"]] == ["Text", "Lumora!"],
          "languages by extension: %r" % state["documents"])
    check(state["active"] == 1 and state["eolMode"] == 0, "the program is shown with CR LF line ends")
    runs = editor.ask("styles 2")
    check(runs["language"] == "Lumora!", "the pane uses the Lumora highlighter: %r" % runs)
    painted = {text: attribute for text, attribute, _ in runs["runs"]}
    colours = {text: colour for text, _, colour in runs["runs"]}
    check(colours.get('"Hello"') == "#c00000", "the string in the colour of the colours file: %r" % runs["runs"])
    check(painted.get("PRINT") == "Reserved Word" and painted.get('"Hello"') == "String",
          "keyword and string painted: %r" % runs["runs"])
    comment = editor.ask("styles 1")["runs"]
    check(any(attribute == "Comment" and "greeting" in text for text, attribute, _ in comment),
          "the REM line is a comment: %r" % comment)
    editor.screenshot(os.path.join(run.artefacts, "highlighted-program.png"))
    editor.show(0)
    editor.wait_state(lambda s: s["active"] == 0, "the text file shown")
    plain = editor.ask("styles 1")
    check(plain["language"] != "Lumora!" and not any(a in ("Reserved Word", "String") for _, a, _ in plain["runs"]),
          "the text file has no keyword colours: %r" % plain)
    # The typed keyword is painted as the user types it.
    editor.show(1)
    editor.wait_state(lambda s: s["active"] == 1, "the program shown again")
    editor.keys(MAIN, "ctrl+End")
    editor.type(MAIN, "00130 GOTO 100")
    wait_for(lambda: any(t == "GOTO" and a == "Reserved Word" for t, a, _ in editor.ask("styles 4")["runs"]),
             "the typed keyword painted")
    exported = os.path.join(run.root, "b.html")
    editor.ask("export-html 1 " + exported.encode().hex())
    wait_for(lambda: os.path.exists(exported), "the export")
    page = read(exported).decode("latin-1")
    check("PRINT" in page and "Hello" in page and "font-weight: bold" in page, "the page carries the bold keywords")
    editor.stop()


def case_single_byte_round_trip(run):
    home = Home(run.root, "bytes")
    path = os.path.join(run.root, "bytes.bin")
    data = bytes(range(256)) + b"\r\nend\r\n"
    write(path, data)
    editor = run.editor(home, [path], "bytes")
    settle(editor, 1)
    check(editor.text(0) == data, "all 256 byte values in the control")
    editor.keys(MAIN, "ctrl+s")
    time.sleep(0.5)
    editor.wait_state(lambda s: not s["dialogs"], "saved")
    check(read(path) == data, "saved unchanged byte for byte")
    editor.action("FileExit")
    editor.wait_exit()


CASES = [case_hand_over, case_stale_socket, case_save_with_backups, case_recovery, case_missing_copy,
         case_secure_files, case_disk_full, case_changed_on_disk, case_close_with_unsaved,
         case_single_byte_round_trip, case_highlighted_tabs]


if __name__ == "__main__":
    run_cases(CASES, "inkoralm-shell-", "inkoralm shell")
