#!/usr/bin/env python3
"""Menu shortcuts end to end through the real editor: a key bound to an
action in the key-bindings dialog (driven with xdotool) works after a
restart; a bindings file from an older menu and a read-only bindings file
give their messages; printing the active document to a PDF file gives the
page count of the layout (pdfinfo)."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from editor_harness import Failure, Home, run_cases, wait_for  # noqa: E402

BINDINGS_TITLE = "Edit Application Key Bindings"
KEY_TITLE = "Editing Key Binding"
MAIN_TITLE = "Inkora LM Edition"
CTRL_K = 0x4000 + ord("K")  # 16459


def check(condition, message):
    if not condition:
        raise Failure(message)


def program(path, lines):
    with open(path, "wb") as file:
        for number in range(1, lines + 1):
            file.write(b'%d PRINT "LINE %d"\r\n' % (number * 10, number))


def names(state):
    return [d["name"] for d in state["documents"]]


def open_document(editor, path):
    """Opens a file once the editor has settled; it becomes the active document."""
    editor.wait_state(lambda s: s["settled"] and s["pendingRequests"] == 0, "the editor to settle")
    editor.open(path)
    state = editor.wait_state(lambda s: path in names(s) and names(s)[s["active"]] == path, "the document open")
    return len(state["documents"])


def bindings(editor):
    return editor.ask("options keybindings FileClose")


def press(editor, title, *keys):
    editor.keys("^" + title + "$", *keys)


def bind_ctrl_k_to_close(editor):
    """Drives the key-bindings dialog with keys: category File, command
    FileClose, Ctrl+K in the key dialog, then Close."""
    editor.action("EditMenuShortcuts")
    editor.wait_dialog(BINDINGS_TITLE)
    wait_for(lambda: bindings(editor)["open"], "the bindings dialog")
    categories = bindings(editor)["categories"]
    check("File" in categories, repr(categories))
    press(editor, BINDINGS_TITLE, "Home", *(["Down"] * categories.index("File")))
    state = wait_for(lambda: (lambda b: b if b["describe"].startswith("File|") else None)(bindings(editor)),
                     "the File category selected")
    commands = state["commands"]
    check("FileClose" in commands, repr(commands))
    press(editor, BINDINGS_TITLE, "Tab", "Home", *(["Down"] * commands.index("FileClose")))
    wait_for(lambda: bindings(editor)["describe"].startswith("File|FileClose|(None)"), "FileClose selected")
    press(editor, BINDINGS_TITLE, "Return")
    editor.wait_dialog(KEY_TITLE)
    # The key list has the focus: back over Shift to the Ctrl box, tick it,
    # forward to the list again and down to "K" (the 11th key after "(None)").
    press(editor, KEY_TITLE, "shift+Tab", "shift+Tab", "space", "Tab", "Tab", "Home", *(["Down"] * 11))
    press(editor, KEY_TITLE, "Return")
    wait_for(lambda: not bindings(editor)["keyDialog"], "the key dialog closed")
    describe = bindings(editor)["describe"]
    check(describe.startswith("File|FileClose|Ctrl+K"), describe)
    press(editor, BINDINGS_TITLE, "Escape")  # "Close": changed, so the bindings are taken


def case_key_binding_survives_restart(run):
    home = Home(run.root, "restart")
    document = os.path.join(home.path, "prog.lms")
    program(document, 5)
    first = run.editor(home, [], "first")
    open_document(first, document)
    # Ctrl+K does nothing yet.
    first.keys(MAIN_TITLE, "ctrl+k")
    first.wait_state(lambda s: document in names(s), "the document still open")
    check(bindings(first)["shortcut"] == "", repr(bindings(first)))
    bind_ctrl_k_to_close(first)
    wait_for(lambda: bindings(first)["shortcut"] == "Ctrl+K", "the menu's shortcut")
    path = os.path.join(home.data_folder, "InkoraLM.actbindings")
    wait_for(lambda: os.path.exists(path), "the bindings file")
    text = open(path, "rb").read().decode("latin-1")
    item = re.search(r"ActionName = 'FileClose'\r?\n(?:\s+\w+ = .*\r?\n)*?\s+end", text)
    check(item and ("KeyBinding = %d" % CTRL_K) in item.group(0), text[:2000])
    first.screenshot(os.path.join(run.artefacts, "options-keybinding.png"))
    first.action("FileExit")
    check(first.wait_exit() == 0, "the editor did not end cleanly")

    again = run.editor(home, [], "again")
    open_document(again, document)
    check(bindings(again)["shortcut"] == "Ctrl+K", repr(bindings(again)))
    again.keys(MAIN_TITLE, "ctrl+k")
    again.wait_state(lambda s: document not in names(s), "Ctrl+K closing the document")
    again.action("FileExit")
    again.wait_exit()


def case_older_menu_file(run):
    home = Home(run.root, "older")
    os.makedirs(home.data_folder, exist_ok=True)
    with open(os.path.join(home.data_folder, "InkoraLM.actbindings"), "wb") as file:
        file.write(b"object TkwBindingStorage\r\n  Items = <\r\n    item\r\n      ActionName = 'FileClose'\r\n"
                   b"      KeyBinding = 99999\r\n    end>\r\nend\r\n")
    editor = run.editor(home, [], "older")
    editor.wait_dialog("Menu structure has changed, unable to properly load last shortcut settings")
    press(editor, "Information", "Return")
    editor.wait_state(lambda s: not s["dialogs"], "the message closed")
    check(bindings(editor)["shortcut"] == "", repr(bindings(editor)))
    editor.action("FileExit")
    editor.wait_exit()


def case_read_only_bindings_file(run):
    home = Home(run.root, "readonly")
    os.makedirs(home.data_folder, exist_ok=True)
    path = os.path.join(home.data_folder, "InkoraLM.actbindings")
    with open(path, "wb") as file:
        file.write(b"object TkwBindingStorage\r\nend\r\n")
    os.chmod(path, 0o444)
    before = sorted(os.listdir(home.data_folder))
    editor = run.editor(home, [], "readonly")
    bind_ctrl_k_to_close(editor)
    editor.wait_dialog("Unable to open file for writing")
    press(editor, "Error", "Return")
    check(open(path, "rb").read() == b"object TkwBindingStorage\r\nend\r\n", "the read-only file changed")
    check(not [n for n in os.listdir(home.data_folder) if n not in before and "actbindings" in n],
          "a temporary file was left: %r" % os.listdir(home.data_folder))
    editor.action("FileExit")
    editor.wait_exit()


def folder_bytes(folder):
    files = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, folder)] = file.read()
    return files


def case_options_dialog_cancel_and_ok(run):
    home = Home(run.root, "dialog")
    editor = run.editor(home, [], "dialog")
    editor.wait_state(lambda s: s["settled"], "the editor to settle")
    options = os.path.join(home.data_folder, "InkoraLM.options")
    check(not os.path.exists(options), "an options file before any OK")
    before = folder_bytes(home.data_folder)
    title = "Inkora (LM Edition) Program Options"
    editor.action("EditEditorOptions")
    editor.wait_dialog(title)
    window = title.replace("(", "\\(").replace(")", "\\)")  # the name is a pattern
    press(editor, window, "Escape")
    editor.wait_state(lambda s: not s["dialogs"], "the dialog closed")
    check(folder_bytes(home.data_folder) == before, "Cancel changed the data folder: %r" %
          sorted(set(folder_bytes(home.data_folder)) ^ set(before)))
    editor.action("EditEditorOptions")
    editor.wait_dialog(title)
    editor.screenshot(os.path.join(run.artefacts, "options-dialog-e2e.png"))
    press(editor, window, "alt+o")
    editor.wait_state(lambda s: not s["dialogs"], "the dialog closed")
    after = folder_bytes(home.data_folder)
    for name in ("InkoraLM.options", "InkoraLM.genops", "InkoraLM.lmoptions", "InkoraLM.exclusions",
                 "InkoraLM.fileextensions", "InkoraLM.highlighters"):
        check(name in after, "OK did not write %s: %r" % (name, sorted(after)))
    check(after["InkoraLM.options"].startswith(b"TPF0\x1aTSynEditorOptionsContainer"), repr(after["InkoraLM.options"][:40]))
    check(not [n for n in after if n.endswith(".ccttemp") or ".tmp" in n], repr(sorted(after)))
    editor.action("FileExit")
    editor.wait_exit()


def case_print_to_pdf(run):
    home = Home(run.root, "print")
    document = os.path.join(home.path, "long.lms")
    program(document, 130)
    editor = run.editor(home, [], "print")
    open_document(editor, document)
    pdf = os.path.join(home.path, "long.pdf")
    answer = editor.ask("options print " + pdf.encode().hex())
    pages = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    count = re.search(r"^Pages:\s+(\d+)", pages, re.M)
    check(count and int(count.group(1)) == answer["pages"], "%r next to %s" % (answer, pages))
    # The editor's 10-point text on A4 with the default margins: 247 mm of
    # text at 12 pt (4.23 mm) a line hold 58 lines, so 130 lines take 3 pages.
    check(answer["pages"] == 3, repr(answer))
    editor.action("FileExit")
    editor.wait_exit()


if __name__ == "__main__":
    run_cases([case_key_binding_survives_restart, case_older_menu_file, case_read_only_bindings_file,
               case_options_dialog_cancel_and_ok, case_print_to_pdf], "inkoralm-options-", "options")
