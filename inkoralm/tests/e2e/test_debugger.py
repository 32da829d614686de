#!/usr/bin/env python3
"""The debugger end to end: the real inkoralm of a test build under Xvfb and
the real runtime (the build's lmsupport folder) started as a debuggee that
connects to the editor's debugger port.

The program is loaded through the console command, listed by the runtime
into a debugger source document, a breakpoint is set by a click in the
gutter, Run stops at the line (the execution mark painted), a watch added
with Ctrl+F5 shows the variable's value, the evaluate dialog evaluates the
word at the caret, a step (F8) moves the mark, the mouse resting on a name
shows its value, Run ends the program and the mark goes away, and
Ctrl+Enter on a program name in a string lists that program, and
deactivating ends the runtime and closes its listing. Also: a runtime killed
while its program runs; Ctrl+F9 compiling through the support runtime; a
typed line with a syntax error marked by the lint through the support
runtime.

Screenshots are kept in the artefact folder for a person."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_harness import Failure, Home, run_cases, wait_for  # noqa: E402
from test_shell import MAIN, check, settle, write  # noqa: E402

PROGRAM = (b"00010 LET A=5\r\n"
           b"00100 LET A=A+1\r\n"
           b"00120 LET A=A*2\r\n"
           b"00130 LET B=A : LET C=B\r\n"
           b"00140 END\r\n"
           b"00150 CHAIN \"dbgsub\"\r\n")
SUBPROGRAM = b"00010 PRINT \"SUB\"\r\n00020 END\r\n"


class Debuggee:
    """The runtime started in a folder of its own with the editor's first
    command, its console input a pipe the test holds."""

    def __init__(self, binary, folder, port):
        source = os.path.join(os.path.dirname(binary), "lmsupport")
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(source):
            shutil.copy2(os.path.join(source, name), os.path.join(folder, name))
        self.output = open(os.path.join(folder, "lmsupport.out"), "wb")
        env = {k: v for k, v in os.environ.items() if not k.startswith("LMSESSION_")}
        self.process = subprocess.Popen([os.path.join(folder, "lmsupport"), "debug connect 127.0.0.1:%d" % port],
                                        cwd=folder, stdin=subprocess.PIPE, stdout=self.output,
                                        stderr=subprocess.STDOUT, env=env)

    def wait(self, seconds=30):
        self.process.stdin.close()
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the runtime did not end")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.output.close()


def start_editor(run, home, args, name, **ports):
    """The editor with its engines' ports taken from the environment (0: any free port)."""
    for variable, port in ports.items():
        os.environ[variable] = str(port)
    try:
        return run.editor(home, args, name)
    finally:
        for variable in ports:
            del os.environ[variable]


def info(editor):
    return editor.ask("debugger info")


def wait_debugger(editor, condition, what, seconds=30):
    last = {}

    def probe():
        last["info"] = info(editor)
        return last["info"] if condition(last["info"]) else None
    try:
        return wait_for(probe, what, seconds)
    except Failure:
        raise Failure("timed out waiting for %s; the debugger: %r" % (what, last.get("info")))


def settled(i):
    return i["connected"] and i["waiting"] and i["queued"] == 0


def answer_input(editor, title, text=None):
    """Types into the input box with this title (when text is given) and confirms it."""
    editor.wait_dialog(title)
    window = editor.window("^" + title + "$")
    editor.xdotool("windowraise", window)
    editor.xdotool("windowfocus", "--sync", window)
    if text is not None:
        editor.xdotool("key", "--clearmodifiers", "ctrl+a")
        editor.xdotool("type", "--delay", "5", text)
    editor.xdotool("key", "--clearmodifiers", "Return")
    editor.wait_state(lambda s: not any(d["title"] == title for d in s["dialogs"]), "the input box to close")


def case_break_watch_step_and_end(run):
    home = Home(run.root, "debugger")
    os.makedirs(home.data_folder, exist_ok=True)
    # LOAD takes no output redirection: the console sends it plainly.
    write(os.path.join(home.data_folder, "InkoraLM.nodebugredirect"), b"load\n")
    log = ["-LogFile:" + os.path.join(home.path, "debugger.log"), "-LogSections:LMDebugger"]
    editor = start_editor(run, home, log, "debugger", INKORALM_DEBUGGER_PORT=0)
    settle(editor)
    check(not info(editor)["active"], "the debugger starts inactive")
    # Hover evaluation is an option, off by default.
    check(editor.ask("debugger option LMToolTipEval 1") == {"ok": True}, "the hover option is switched on")
    editor.action("DebuggerActivate")
    port = wait_debugger(editor, lambda i: i["active"] and i["port"] > 0, "the debugger server")["port"]

    work = os.path.join(run.root, "debuggee")
    debuggee = Debuggee(run.binary, work, port)
    try:
        write(os.path.join(work, "dbgprog.lms"), PROGRAM)
        wait_debugger(editor, settled, "the runtime's set-up")
        editor.action("DebuggerIssueCMD")
        answer_input(editor, "Advanced LM Debugger Commands", 'Load "dbgprog.lms",source')
        state = editor.wait_state(lambda s: any(d["name"].lower().endswith("dbgprog.qd") for d in s["documents"]),
                                  "the listing of the loaded program", 30)
        listing = [d for d in state["documents"] if d["name"].lower().endswith("dbgprog.qd")][0]
        check(state["documents"][state["active"]]["name"] == listing["name"], "the listing is shown: %r" % state)
        check(editor.text(state["active"]).startswith(b"00010 LET A=5\r\n00100 LET A=A+1"),
              "the listing's lines: %r" % editor.text(state["active"]))
        loaded = wait_debugger(editor, settled, "the listing's end")
        check(loaded["messages"].startswith('User CMD: Load "dbgprog.lms",source'),
              "the console command is in the log tab: %r" % loaded["messages"])

        # A click in the gutter's debugger margin on line 00120 sets the breakpoint.
        point = editor.ask("debugger gutter 3")
        main = editor.window(MAIN)
        editor.xdotool("windowraise", main)
        editor.xdotool("mousemove", "--sync", str(point["x"]), str(point["y"]))
        editor.xdotool("click", "1")
        marked = wait_debugger(editor, lambda i: i["breakpointMarks"] == [2] and settled(i),
                               "the breakpoint mark on line 00120")
        check(marked["breakpoints"] == 1 and marked["executionMark"] == -1, "one breakpoint, no run: %r" % marked)

        editor.action("DebuggerToolWindowItems")
        editor.action("DebuggerRun")
        stopped = wait_debugger(editor, lambda i: i["line"] == 120 and i["executionMark"] == 2 and settled(i),
                                "the stop at line 00120")
        check(stopped["state"] == "Step", "stopped at a break: %r" % stopped)
        check(stopped["caretLine"] == 2, "the caret is on the execution line: %r" % stopped)
        check(stopped["executionLineMark"] == 2, "the execution line is coloured: %r" % stopped)

        # Ctrl+F5 with the caret on A: the input box offers A; the watch gets its value.
        editor.ask("pane caret 3 11")
        editor.action("DebuggerAddWatch")
        answer_input(editor, "Add Watch Item")
        watched = wait_debugger(editor, lambda i: i["watches"] == [["A", " 6"]], "the watch's value")
        time.sleep(0.3)
        editor.screenshot(os.path.join(run.artefacts, "debugger-stopped-at-break.png"))

        # Evaluate/Modify evaluates the word at the caret when it opens.
        editor.action("DebuggerEvaluateModify")
        editor.wait_dialog("Evaluate Expression")
        wait_debugger(editor, lambda i: i["evaluated"] == "6", "the evaluation of A")
        editor.xdotool("windowraise", editor.window("^Evaluate Expression$"))
        time.sleep(0.3)
        editor.screenshot(os.path.join(run.artefacts, "debugger-evaluate.png"))
        editor.keys("^Evaluate Expression$", "Escape")
        editor.wait_state(lambda s: not s["dialogs"], "the evaluate dialog to close")

        # The STATUS window's call stack names the program and the line.
        editor.action("DebuggerToolWindowLMStatuses")
        editor.action("DebuggerToolWindowStatus")
        status = wait_debugger(editor, lambda i: i["status"] == "Status:Step", "the status window")
        check(status["callStack"] == [["C:\\dbgprog", "00120:01", ""]],
              "the call stack shows line 00120 of the program: %r" % status["callStack"])

        # F8 steps over the line.
        editor.keys(MAIN, "F8")
        stepped = wait_debugger(editor, lambda i: i["line"] == 130 and i["executionMark"] == 3 and settled(i)
                                and i["watches"] == [["A", " 12"]], "the step to line 00130")
        check(stepped["breakpointMarks"] == [2], "the breakpoint stays marked: %r" % stepped)

        # The mouse resting on A in line 00130 shows its value beside it.
        point = editor.ask("debugger text 4 13")

        def rest_on_a():
            # The mouse comes to rest on the name (again, when a busy machine missed it).
            editor.xdotool("mousemove", "--sync", str(point["x"] + 1), str(point["y"]))
            editor.xdotool("mousemove", "--sync", str(point["x"]), str(point["y"]))
            try:
                return wait_for(lambda: editor.ask("pane info")["hint"] or None, "the hover hint", 5)
            except Failure:
                return None
        hint = wait_for(rest_on_a, "the hover evaluation", 40, 0)
        time.sleep(0.3)  # painted; it stays for 2.5 s
        editor.screenshot(os.path.join(run.artefacts, "debugger-hover.png"))
        # The answer shows in the pane's hint window below the mouse.
        check(hint == "A= 12", "the hint: %r" % hint)
        check(info(editor)["toolTip"] == "A= 12", "the debugger's answer: %r" % info(editor)["toolTip"])
        editor.screenshot(os.path.join(run.artefacts, "debugger-after-step.png"))

        editor.action("DebuggerRun")
        ended = wait_debugger(editor, lambda i: i["line"] == 0 and i["executionMark"] == -1 and settled(i),
                              "the program's end")
        check(ended["state"] == "Ready", "the runtime is ready again: %r" % ended)
        check("A breakpoint was encountered" not in ended["messages"],
              "break messages stay out of the log tab while its option is off")

        # Ctrl+Enter on the program name of line 00150 lists that program.
        # The named program, compiled by lmsession with the runtime's configuration of the folder.
        write(os.path.join(work, "dbgsub.lms"), SUBPROGRAM)
        subprocess.run([os.path.join(os.path.dirname(run.binary), "lmsession")], cwd=work, check=True,
                       input=b'LOAD "dbgsub.lms",source\nSAVE "dbgsub"\nSYSTEM\n', stdout=subprocess.DEVNULL,
                       stderr=subprocess.STDOUT, timeout=60)
        check(os.path.exists(os.path.join(work, "dbgsub.qd")), "the named program was compiled")
        # A click puts the caret into the name (and the focus into the pane).
        point = editor.ask("debugger text 6 15")
        editor.xdotool("windowraise", main)
        editor.xdotool("mousemove", "--sync", str(point["x"]), str(point["y"]))
        editor.xdotool("click", "1")
        editor.xdotool("key", "--clearmodifiers", "ctrl+Return")
        state = editor.wait_state(lambda s: "dbgsub" in s["documents"][s["active"]]["name"].lower(),
                                  "the listing of the named program shown", 30)
        named = state["documents"][state["active"]]
        check(named["readOnly"] and len(state["documents"]) == 3, "a read-only listing beside the other: %r" % state)
        check(editor.text(state["active"]).startswith(b'00010 PRINT "SUB"'),
              "the named program's lines: %r" % editor.text(state["active"]))
        wait_debugger(editor, settled, "the second listing's end")

        # Deactivating ends the debugger link; the runtime then ends with its console.
        editor.action("DebuggerActivate")
        wait_debugger(editor, lambda i: not i["connected"], "the link to close")
        code = debuggee.wait()
        check(code == 0, "the runtime ended with %d" % code)
        check(info(editor)["active"], "the server stays active after the runtime left")
        editor.action("DebuggerActivate")
        wait_debugger(editor, lambda i: not i["active"], "the server to stop")
    finally:
        debuggee.stop()


def case_runtime_killed_during_run(run):
    """The runtime killed while its program runs: the link closes, the
    debugger forgets the program and its marks, and a new runtime can
    connect to the same server."""
    home = Home(run.root, "killed")
    os.makedirs(home.data_folder, exist_ok=True)
    write(os.path.join(home.data_folder, "InkoraLM.nodebugredirect"), b"load\n")
    editor = start_editor(run, home, [], "killed", INKORALM_DEBUGGER_PORT=0)
    settle(editor)
    editor.action("DebuggerActivate")
    port = wait_debugger(editor, lambda i: i["active"] and i["port"] > 0, "the debugger server")["port"]
    first = Debuggee(run.binary, os.path.join(run.root, "first"), port)
    second = None
    try:
        write(os.path.join(run.root, "first", "forever.lms"), b"00010 GOTO 10\r\n")
        wait_debugger(editor, settled, "the runtime's set-up")
        editor.action("DebuggerIssueCMD")
        answer_input(editor, "Advanced LM Debugger Commands", 'Load "forever.lms",source')
        wait_debugger(editor, lambda i: settled(i) and i["program"].endswith("forever"), "the program loaded")
        editor.wait_state(lambda s: any(d["name"].lower().endswith("forever.qd") for d in s["documents"]),
                          "the program's listing")
        editor.action("DebuggerRun")
        wait_debugger(editor, lambda i: i["connected"] and not i["waiting"], "the program to run")
        time.sleep(0.5)
        running = info(editor)
        check(running["connected"] and not running["waiting"], "the program still runs: %r" % running)
        first.process.kill()
        gone = wait_debugger(editor, lambda i: not i["connected"], "the link to close")
        check(gone["active"] and gone["line"] == 0 and gone["executionMark"] == -1,
              "the debugger forgot the run: %r" % gone)
        state = editor.wait_state(lambda s: not any(d["name"].lower().endswith("forever.qd") for d in s["documents"]),
                                  "the listing to close with its runtime")
        check(len(state["documents"]) == 1, "the start-up document stays: %r" % state["documents"])
        second = Debuggee(run.binary, os.path.join(run.root, "second"), port)
        wait_debugger(editor, settled, "a new runtime's set-up")
    finally:
        first.stop()
        if second is not None:
            second.stop()


def session_output(binary, folder, load):
    """What a program prints when lmsession loads it with the LOAD command and runs it."""
    session = os.path.join(os.path.dirname(binary), "lmsession")
    result = subprocess.run([session], input=(load + "\nRUN\nSYSTEM\n").encode(), cwd=folder,
                            capture_output=True, timeout=60)
    lines = [line.rstrip() for line in result.stdout.decode("latin-1").splitlines() if line.strip()]
    # The echoed LOAD line differs; what follows it is what the program printed.
    return lines[1:]


def compile_document(editor):
    """Ctrl+F9: the program is saved under its own name first (the save
    dialog confirmed as it stands, the file replaced), then compiled."""
    editor.keys(MAIN, "ctrl+F9")
    editor.wait_dialog("Save as LM Program...")
    window = editor.window("Save as LM Program")
    editor.xdotool("windowraise", window)
    editor.xdotool("windowfocus", "--sync", window)
    editor.xdotool("key", "--clearmodifiers", "Return")
    # The file is there: the chooser asks before replacing it.
    time.sleep(0.5)
    editor.xdotool("key", "--clearmodifiers", "alt+r")
    editor.wait_state(lambda s: not any(d["title"] == "Save as LM Program..." for d in s["dialogs"]),
                      "the save dialog to close")


def runtime_error_text(run, code):
    """The runtime's text of an error number, from the error-code file the build writes beside the editor."""
    key = "%04d=" % code
    with open(os.path.join(os.path.dirname(run.binary), "ErrCodes.dat"), "rb") as codes:
        for line in codes.read().decode("latin-1").split("\r\n"):
            if line.startswith(key):
                return line[len(key):]
    raise Failure("no text for error %d in ErrCodes.dat" % code)


def case_compile(run):
    """Ctrl+F9 compiles the Lumora document through the support runtime: a
    syntax error is reported with its line and leaves an existing .qd as it
    was; without it the .qd is written and runs as the source does."""
    home = Home(run.root, "compile")
    folder = os.path.join(run.root, "sources")
    os.makedirs(folder, exist_ok=True)
    bad = os.path.join(folder, "bad.lms")
    write(bad, b"00010 PRINT \"A\"\r\n00020 PRNT B\r\n")
    write(os.path.join(folder, "bad.qd"), b"an older build")
    good = os.path.join(folder, "good.lms")
    write(good, b"00010 LET A=6\r\n00020 PRINT \"SUM\";A*7\r\n00030 END\r\n")
    editor = start_editor(run, home, [bad], "compile", INKORALM_SUPPORT_PORT=0)
    settle(editor, 1)
    wait_debugger(editor, lambda i: i["supportReady"], "the support runtime", 60)
    editor.wait_state(lambda s: s["status"][-1] == "LM Support Available", "the status bar's support pane")

    compile_document(editor)
    state = editor.wait_dialog("Compiler: Loading Error on Line ")
    shown = [d for d in state["dialogs"] if "Compiler:" in d["text"]][0]
    # The runtime's load names the error (1022, an unknown statement) with its text, not its line.
    check(shown["text"].replace("\r\n", "\n") ==
          "Compiler: Loading Error on Line 00000\n" + runtime_error_text(run, 1022), "the message: %r" % shown)
    editor.screenshot(os.path.join(run.artefacts, "compile-error.png"))
    editor.keys("^" + shown["title"] + "$", "Return")
    editor.wait_state(lambda s: not s["dialogs"], "the message to close")
    with open(os.path.join(folder, "bad.qd"), "rb") as older:
        check(older.read() == b"an older build", "the existing .qd is unchanged")

    editor.open(good)
    editor.wait_state(lambda s: s["documents"][s["active"]]["name"] == good, "the good source shown")
    compile_document(editor)
    state = editor.wait_dialog("Compile Complete", 30)
    editor.keys("^" + state["dialogs"][-1]["title"] + "$", "Return")
    editor.wait_state(lambda s: not s["dialogs"], "the message to close")
    compiled = os.path.join(folder, "good.qd")
    check(os.path.exists(compiled), "the .qd was written")
    from_source = session_output(run.binary, folder, 'LOAD "good.lms",source')
    from_program = session_output(run.binary, folder, 'LOAD "good.qd"')
    check(from_source == ["SUM 42", "SYSTEM"] and from_program == from_source,
          "the program prints as its source does: %r / %r" % (from_program, from_source))


def case_typed_syntax_error(run):
    """A line typed with a syntax error is checked by the support runtime
    and marked as an error in the lint's list and the pane."""
    home = Home(run.root, "typed")
    program = os.path.join(run.root, "typed.lms")
    write(program, b"00010 PRINT \"A\"\r\n")
    editor = start_editor(run, home, [program], "typed", INKORALM_SUPPORT_PORT=0)
    settle(editor, 1)
    wait_debugger(editor, lambda i: i["supportReady"], "the support runtime", 60)
    editor.ask("pane caret 2 1")
    editor.type(MAIN, "00020 PRNT B\n")

    def marked():
        lint = editor.ask("lint state")
        rows = [r for r in lint["rows"] if "00020" in r[1] or r[2].endswith("20")]
        errors = [m for m in lint["marks"] if m[0] == 2 and m[1] == "E"]
        return (lint, rows) if rows and errors else None
    lint, rows = wait_for(marked, "the syntax error of line 00020", 30)
    check(any(r[1].startswith(runtime_error_text(run, 1022)) for r in rows),
          "the runtime's error text is listed: %r" % lint["rows"])
    time.sleep(0.3)
    editor.screenshot(os.path.join(run.artefacts, "typed-syntax-error.png"))


CASES = [case_break_watch_step_and_end, case_runtime_killed_during_run, case_compile, case_typed_syntax_error]

if __name__ == "__main__":
    run_cases(CASES, "inkoralm-debugger-", "inkoralm debugger")
