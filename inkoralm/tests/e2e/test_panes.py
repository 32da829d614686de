#!/usr/bin/env python3
"""The editing pane end to end: the real inkoralm of a test build under Xvfb,
typed into with xdotool, its pane read through the automation socket.

Cases: matched tokens of nested FOR/NEXT (matched and unmatched colours, the
pairs the completion file defines); the case commands on a selection; undo
histories and bookmarks kept over 50 tab switches; typing in the split
pane undone from the primary pane; a file with all 256 byte
values edited in one place saves with exactly one byte changed; the
gutter's thinned line numbers.

Screenshots of each case are kept in the artefact folder for a person."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_harness import Failure, Home, run_cases, wait_for  # noqa: E402
from test_shell import MAIN, check, read, settle, write  # noqa: E402

PROGRAM = (b"00010 FOR I=1 TO 10\r\n"
           b"00020   FOR J=1 TO 5\r\n"
           b"00030     PRINT \"FOR NEXT\"\r\n"
           b"00040   NEXT J\r\n"
           b"00050 NEXT I\r\n"
           b"00060 FOR K=1 TO 3\r\n"
           b"00070 PRINT A(B(1))\r\n")


def case_matched_tokens(run):
    """The caret on FOR marks FOR and its NEXT in the matched colour; an
    unclosed FOR is marked alone in the unmatched colour."""
    home = Home(run.root, "tokens")
    os.makedirs(os.path.join(home.data_folder, "CompletionCode"), exist_ok=True)
    write(os.path.join(home.data_folder, "CompletionCode", "syn_qds.ini"),
          b"[TokenMatches]\r\n1=FOR,NEXT,key\r\n2=(,),symbol\r\n3=broken markup\r\n")
    program = os.path.join(run.root, "nested.lms")
    write(program, PROGRAM)
    editor = run.editor(home, [program], "tokens")
    settle(editor, 1)
    info = editor.ask("pane info")
    check(info["pairs"] == 2, "two pairs read, the malformed entry left out: %r" % info)
    check(info["match"]["result"] == 0, "matched tokens are off by default: %r" % info)
    editor.action("ViewShowMatchedTokens")
    expected = [  # caret (line, column) -> result, open [col, line], close [col, line], indicators
        ((1, 7), 2, [7, 1], [7, 5], [9, 9]),
        ((2, 9), 2, [9, 2], [9, 4], [9, 9]),
        ((4, 13), -2, [9, 2], [9, 4], [9, 9]),  # just after NEXT of the inner loop
        ((5, 8), -2, [7, 1], [7, 5], [9, 9]),
        ((3, 19), 0, [0, 0], [0, 0], [0, 0]),   # FOR inside a string
        ((6, 8), 1, [7, 6], [0, 0], [10, 0]),   # never closed
        ((7, 14), 2, [14, 7], [19, 7], [9, 9]),   # brackets
        ((7, 16), 2, [16, 7], [18, 7], [9, 9]),
    ]
    for caret, result, opened, closed, indicators in expected:
        info = editor.ask("pane caret %d %d" % caret)
        got = (info["match"]["result"], info["match"]["open"], info["match"]["close"], info["indicators"])
        check(got == (result, opened, closed, indicators), "caret %r: %r" % (caret, got))
    editor.ask("pane caret 1 8")
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "matched-for-next.png"))
    editor.ask("pane caret 6 8")
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "unmatched-for.png"))
    # Switched off, nothing is marked.
    editor.action("ViewShowMatchedTokens")
    info = editor.ask("pane caret 1 7")
    check(info["match"]["result"] == 0 and info["indicators"] == [0, 0], "switched off: %r" % info)
    editor.stop()


def case_case_commands(run):
    home = Home(run.root, "case")
    path = os.path.join(run.root, "names.txt")
    line = b"o'neil-smith jr. caf\xe9 MiXeD"
    write(path, line + b"\n")
    editor = run.editor(home, [path], "case")
    settle(editor, 1)
    table = [
        ("FormatUppercase", b"O'NEIL-SMITH JR. CAF\xc9 MIXED"),
        ("FormatLowercase", b"o'neil-smith jr. caf\xe9 mixed"),
        ("FormatTitleCase", b"O'Neil-Smith Jr. Caf\xe9 Mixed"),
        ("FormatInvertCase", b"o'nEIL-sMITH jR. cAF\xe9 mIXED"),
    ]
    for action, result in table:
        selected = editor.ask("pane select 1 1 1 %d" % (len(line) + 1))["selectionHex"]
        editor.action(action)
        try:
            wait_for(lambda: editor.text(0) == result + b"\n", action, 5)
        except Failure:
            raise Failure("%s: %r (selected %s)" % (action, editor.text(0), selected))
        line = result
    # Only the selection changes; one undo step per command.
    editor.ask("pane select 1 1 1 4")
    editor.action("FormatUppercase")
    wait_for(lambda: editor.text(0).startswith(b"O'N"), "the partial selection converted")
    check(editor.text(0)[3:] == line[3:] + b"\n", "the rest stays: %r" % editor.text(0))
    editor.keys(MAIN, "ctrl+z")
    wait_for(lambda: editor.text(0) == line + b"\n", "one undo brings the text back")
    editor.screenshot(os.path.join(run.artefacts, "case-commands.png"))
    editor.stop()


def case_tab_switches(run):
    """Each document keeps its undo history and bookmarks over 50 switches."""
    home = Home(run.root, "tabs")
    first = os.path.join(run.root, "first.txt")
    second = os.path.join(run.root, "second.txt")
    write(first, b"alpha\nbeta\ngamma\n")
    write(second, b"one\ntwo\nthree\n")
    editor = run.editor(home, [first, second], "tabs")
    settle(editor, 2)
    editor.show(0)
    editor.wait_state(lambda s: s["active"] == 0, "the first shown")
    editor.ask("pane caret 2 1")
    editor.action("actSetBM3")
    editor.ask("pane caret 3 6")
    editor.type(MAIN, "X")
    wait_for(lambda: editor.text(0) == b"alpha\nbeta\ngammaX\n", "typed into the first")
    editor.show(1)
    editor.wait_state(lambda s: s["active"] == 1, "the second shown")
    editor.ask("pane caret 1 1")
    editor.action("actSetBM7")
    editor.type(MAIN, "Y")
    wait_for(lambda: editor.text(1) == b"Yone\ntwo\nthree\n", "typed into the second")
    for i in range(50):
        editor.show(i % 2)
        editor.wait_state(lambda s, i=i: s["active"] == i % 2, "switch %d" % i)
    # Now on the second (index 1 after an odd count): its bookmark and undo.
    info = editor.ask("pane info")
    check(info["bookmarks"][7] == 1 and info["bookmarks"][3] == 0 and info["canUndo"],
          "the second keeps bookmark 7 and its undo: %r" % info)
    editor.keys(MAIN, "ctrl+z")
    wait_for(lambda: editor.text(1) == b"one\ntwo\nthree\n", "the second's typing undone")
    editor.show(0)
    editor.wait_state(lambda s: s["active"] == 0, "the first again")
    info = editor.ask("pane info")
    check(info["bookmarks"][3] == 2 and info["bookmarks"][7] == 0 and info["canUndo"],
          "the first keeps bookmark 3 and its undo: %r" % info)
    editor.screenshot(os.path.join(run.artefacts, "bookmark-gutter.png"))
    editor.keys(MAIN, "ctrl+z")
    wait_for(lambda: editor.text(0) == b"alpha\nbeta\ngamma\n", "the first's typing undone")
    # The bookmark commands: go to bookmark 3 from elsewhere, toggle it off.
    editor.ask("pane caret 1 1")
    editor.action("actGoBM3")
    wait_for(lambda: editor.state()["caret"]["line"] == 2, "the caret on bookmark 3")
    editor.action("actSetBM3")
    wait_for(lambda: editor.ask("pane info")["bookmarks"][3] == 0, "bookmark 3 cleared on its line")
    editor.stop()


def case_split_view(run):
    """Typing in the split pane and Ctrl+Z in the primary pane: one text, one undo history."""
    home = Home(run.root, "split")
    path = os.path.join(run.root, "split.txt")
    write(path, b"first\nsecond\n")
    editor = run.editor(home, [path], "split")
    settle(editor, 1)
    editor.action("ViewSplitViewHorizontal")
    editor.ask("pane caret 2 7")  # the split pane is the active one now
    editor.type(MAIN, "Z")
    wait_for(lambda: editor.text(0) == b"first\nsecondZ\n", "typed into the split pane")
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "split-view.png"))
    editor.action("ViewToggleSplitViews")
    editor.keys(MAIN, "ctrl+z")
    wait_for(lambda: editor.text(0) == b"first\nsecond\n", "undone from the primary pane")
    check(not editor.ask("pane info")["canUndo"], "nothing left to undo")
    editor.action("ViewCancelSplitView")
    editor.stop()


def case_gutter_numbers(run):
    """Every tenth line, the caret line and the first and last lines show
    their number; the fives show "-", the others "."."""
    home = Home(run.root, "gutter")
    path = os.path.join(run.root, "lines.txt")
    write(path, b"".join(b"line %d\n" % n for n in range(1, 26)))
    editor = run.editor(home, [path], "gutter")
    settle(editor, 1)
    gutter = editor.ask("pane caret 7 1")["gutter"]
    expected = ["1", ".", ".", ".", "-", ".", "7", ".", ".", "10", ".", ".", ".", ".", "-", ".", ".", ".", ".",
                "20", ".", ".", ".", ".", "-", "26"]
    # The lines in view have their texts (how many depends on the tool windows below the pane).
    shown = [text for text in gutter if text]
    check(len(shown) >= 15 and shown == expected[:len(shown)], "gutter with the caret on line 7: %r" % gutter)
    gutter = editor.ask("pane caret 12 1")["gutter"]
    check(gutter[6] == "." and gutter[11] == "12", "the caret's number follows it: %r" % gutter)
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "gutter-numbers.png"))
    editor.stop()


def case_all_bytes_one_edit(run):
    home = Home(run.root, "bytes")
    path = os.path.join(run.root, "bytes.bin")
    data = bytes(range(256)) + b"\r\nend\r\n"
    write(path, data)
    editor = run.editor(home, [path], "bytes")
    settle(editor, 1)
    # Overwrite the "e" of the last line with "E" (LF, CR and CR LF among
    # the bytes end lines 1 to 3).
    editor.ask("pane select 4 1 4 2")
    editor.type(MAIN, "E")
    wait_for(lambda: editor.text(0).endswith(b"End\r\n"), "the edit in the control")
    editor.keys(MAIN, "ctrl+s")
    wait_for(lambda: read(path) != data, "saved")
    saved = read(path)
    check(len(saved) == len(data), "the same length: %d" % len(saved))
    differing = [i for i in range(len(data)) if saved[i] != data[i]]
    check(differing == [258], "exactly one byte differs: %r" % differing)
    editor.stop()


CASES = [case_matched_tokens, case_case_commands, case_tab_switches, case_split_view, case_gutter_numbers,
         case_all_bytes_one_edit]


if __name__ == "__main__":
    run_cases(CASES, "inkoralm-panes-", "inkoralm panes")
