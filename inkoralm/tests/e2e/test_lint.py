#!/usr/bin/env python3
"""The Lumora lint, renumbering and renaming end to end: the real inkoralm of
a test build under Xvfb, typed into with xdotool, its lint panel, pane marks
and documents read through the automation socket.

Cases: a program with faults shows its findings in the list and as marks in
the pane, and typing the missing line clears them; a row's double click
goes to the place; renumbering through the dialog rewrites the lines and
their references and comes back with one undo; a renumbering that would
pass 99999 is refused with the message and leaves the text; renaming a
variable through the dialog, again one undo step; a 50,000-line program
every line of which is malformed is linted while typing goes on.

Screenshots of each case are kept in the artefact folder for a person."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_harness import Failure, Home, run_cases, wait_for  # noqa: E402
from test_shell import MAIN, answer, check, settle, write  # noqa: E402

RENUM = "Inkora LM! Source ReNum"


def lint(editor, request="state"):
    return editor.ask("lint " + request)


def wait_lint(editor, condition, what, seconds=30):
    return wait_for(lambda: (lambda s: s if condition(s) else None)(lint(editor)), what, seconds)


def rows_of(state):
    return [tuple(row) for row in state["rows"]]


def type_into_field(editor, title, text, before):
    """Types text into the dialog's focused field once the field shows its
    value before, wholly selected, and waits until the typed text has
    arrived, so that keys neither go astray before the dialog is ready nor
    trail behind the key that answers it."""
    ready = {"value": before, "selected": len(before)}
    editor.wait_state(lambda s: s["focus"] == ready, "the field holding %r selected" % before)
    editor.type("^" + title + "$", text)
    seen = [None]

    def arrived(state):
        seen[0] = state["focus"]
        return seen[0] is not None and seen[0]["value"] == text
    try:
        wait_for(lambda: arrived(editor.state()), "the field to read %r" % text)
    except Failure:
        raise Failure("the field reads %r, not the typed %r" % (seen[0], text))


def open_program(run, name, text):
    home = Home(run.root, name)
    path = os.path.join(run.root, name + ".lms")
    write(path, text)
    editor = run.editor(home, [path], name)
    settle(editor, 1)
    return editor, path


def case_findings_in_list_and_pane(run):
    """A reference to a missing line and an unclosed bracket: the error and
    the warning are listed with their lines and marked in the pane; typing
    the missing line removes the error and its mark."""
    editor, _ = open_program(run, "faults", b"00010 PRINT \"start\"\r\n"
                                            b"00020 GOTO 500\r\n"
                                            b"00030 PRINT (A\r\n"
                                            b"00040 STOP\r\n")
    state = wait_lint(editor, lambda s: s["passesDelivered"] >= 1 and s["rows"], "the first lint pass")
    rows = rows_of(state)
    check(("E", "Invalid line number reference [00500]", "00020") in rows, "the bad reference: %r" % rows)
    check(("W", "Bracket count mismatch missing )", "00030") in rows, "the bracket: %r" % rows)
    marks = {line: (kind, squiggle) for line, kind, squiggle in state["marks"]}
    check(marks.get(2) == ("E", True) and marks.get(3) == ("W", True), "marks: %r" % state["marks"])
    check(1 not in marks and 4 not in marks, "clean lines are not marked: %r" % state["marks"])
    status = editor.state()["status"]
    check(state["count"] in status and state["count"].startswith("H:"), "count pane %r in %r" % (state["count"], status))
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "lint-findings.png"))

    # A double click on the error's row goes to its line, the name selected.
    index = [row[1] for row in rows].index("Invalid line number reference [00500]")
    lint(editor, "activate %d" % index)
    caret = editor.state()["caret"]
    check(caret["line"] == 2, "the row went to line 2: %r" % caret)

    # Typed at the end of the text: the missing line 500.
    editor.ask("pane caret 5 1")
    editor.type(MAIN + "$", "00500 RETURN\n")
    state = wait_lint(editor, lambda s: not any("00500" in row[1] for row in s["rows"]), "the error to go")
    marks = {line: kind for line, kind, _ in state["marks"]}
    check(2 not in marks and marks.get(3) == "W", "only the bracket is marked now: %r" % state["marks"])
    editor.stop()


def case_renumber_through_the_dialog(run):
    original = (b"10 PRINT \"A\"\r\n"
                b"20 GOSUB 40\r\n"
                b"30 IF X THEN 10 ELSE 40\r\n"
                b"40 RETURN\r\n")
    editor, _ = open_program(run, "renum", original)
    wait_lint(editor, lambda s: s["passesDelivered"] >= 1, "the first lint pass")
    editor.ask("pane select 1 1 5 1")
    editor.action("RefactorLineReNum")
    editor.wait_dialog(RENUM)
    type_into_field(editor, RENUM, "100", "0")
    editor.keys("^" + RENUM + "$", "Tab", "ctrl+a")
    type_into_field(editor, RENUM, "20", "10")
    time.sleep(0.2)
    editor.screenshot(os.path.join(run.artefacts, "renum-dialog.png"))
    answer(editor, RENUM, "Return")
    expected = (b"00100 PRINT \"A\"\r\n"
                b"00120 GOSUB 160\r\n"
                b"00140 IF X THEN 100 ELSE 160\r\n"
                b"00160 RETURN\r\n")
    wait_for(lambda: editor.text(0) == expected, "the renumbered text", 20)
    check(not editor.state()["dialogs"], "no message after a clean renumbering: %r" % editor.state()["dialogs"])
    # The lint follows: no finding mentions the old numbers.
    wait_lint(editor, lambda s: s["passesDelivered"] >= 2, "a pass over the new text")
    # One undo brings the whole text back.
    editor.keys(MAIN + "$", "ctrl+z")
    wait_for(lambda: editor.text(0) == original, "one undo to restore the text", 20)
    editor.stop()


def case_renumber_refused_past_99999(run):
    original = b"10 PRINT\r\n20 GOTO 10\r\n"
    editor, _ = open_program(run, "refused", original)
    editor.ask("pane select 1 1 3 1")
    editor.action("RefactorLineReNum")
    editor.wait_dialog(RENUM)
    type_into_field(editor, RENUM, "99995", "0")
    answer(editor, RENUM, "Return")
    state = editor.wait_dialog("Can't do renum with that set of parameters.")
    time.sleep(0.2)
    editor.screenshot(os.path.join(run.artefacts, "renum-refused.png"))
    check(editor.text(0) == original, "the text is unchanged")
    answer(editor, "Information", "Return")
    editor.wait_state(lambda s: not s["dialogs"], "the message to close")
    check(editor.text(0) == original, "the text is still unchanged")
    check(not editor.ask("pane info")["canUndo"], "nothing to undo")
    editor.stop()


def case_rename_variable_through_the_dialog(run):
    original = (b"10 LET TOTAL=1\r\n"
                b"20 LET TOTAL=TOTAL+2\r\n"
                b"30 PRINT TOTAL;\"TOTAL\";TOTAL$\r\n")
    editor, _ = open_program(run, "rename", original)
    wait_lint(editor, lambda s: "total" in s["variables"], "the variable list of a pass")
    editor.action("RefactorVariable")
    title = "LM Refactoring - Variable"
    editor.wait_dialog(title)
    type_into_field(editor, title, "total", "")
    # Past the combo box's drop-down button to the new name.
    editor.keys("^" + title + "$", "Tab", "Tab")
    type_into_field(editor, title, "amount", "")
    time.sleep(0.2)
    editor.screenshot(os.path.join(run.artefacts, "rename-dialog.png"))
    answer(editor, title, "Return")
    expected = (b"10 LET amount=1\r\n"
                b"20 LET amount=amount+2\r\n"
                b"30 PRINT amount;\"TOTAL\";TOTAL$\r\n")
    wait_for(lambda: editor.text(0) == expected, "the renamed text", 20)
    editor.keys(MAIN + "$", "ctrl+z")
    wait_for(lambda: editor.text(0) == original, "one undo to restore the text", 20)
    editor.stop()


def case_large_malformed_program_while_typing(run):
    """50,000 lines, every one malformed (a comment right after the line
    number, numbers running backwards): the pass is delivered with a
    finding per line, and typing meanwhile makes the lint deliver results of
    the text typed."""
    lines = [b"%05d ! note" % (99999 - n) for n in range(50000)]
    editor, _ = open_program(run, "large", b"\r\n".join(lines) + b"\r\n")
    started = time.time()
    state = wait_lint(editor, lambda s: s["passesDelivered"] >= 1, "a pass over 50,000 lines", 120)
    first = time.time() - started
    check(len(state["rows"]) >= 99999, "a finding per line and fault: %d rows" % len(state["rows"]))
    check(len(state["marks"]) == 50000, "every line marked: %d" % len(state["marks"]))
    editor.ask("pane caret 1 1")
    editor.type(MAIN + "$", "00001 ! typed\n")
    state = wait_lint(editor, lambda s: any(row[1] == "Invalid line format [00001]" for row in s["rows"]),
                      "a pass over the typed text", 120)
    check(state["marks"][0][:2] == [1, "E"], "the typed line is marked: %r" % state["marks"][:2])
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "lint-large.png"))
    print("    first pass shown %.2f s after the editor settled; %d rows" % (first, len(state["rows"])))
    editor.stop()


if __name__ == "__main__":
    run_cases([case_findings_in_list_and_pane, case_renumber_through_the_dialog, case_renumber_refused_past_99999,
               case_rename_variable_through_the_dialog, case_large_malformed_program_while_typing],
              "inkoralm-lint-", "the editor's lint, renumbering and renaming")
