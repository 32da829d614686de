"""Print checks of the GUI cases: the PDF files a session wrote and the jobs
that reached a private CUPS server (tests/print/private_cupsd.py).

Sections (see README.md):
  === pdf GLOB      the one PDF file matching GLOB below the work folder:
                    "pages N", "size W x H" (points, every page), "text LINE"
                    (lines in this order in pdftotext's output), "font NAME"
                    (a font whose name holds NAME is embedded), "image" (the
                    page shows a picture, pdfimages lists one)
  === cups QUEUE[,QUEUE...] [DEFAULT]
                    a private cupsd for the session with these raw queues
  === jobs          "count N", "job K bytes 'TEXT'" (job K, in arrival order,
                    is exactly TEXT: Python escapes, so \\x1b is ESC),
                    "job K text LINE" (pdftotext of job K holds LINE),
                    "job K lacks LINE" (it does not), "job K image" (the
                    PDF job K shows a picture)
"""
import glob
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CUPSD = os.path.join(HERE, "..", "print", "private_cupsd.py")


def start_cups(spec, work):
    """Starts a private cupsd in the work folder: the CUPS_SERVER value."""
    words = spec.split()
    folder = os.path.join(work, "cups")
    os.makedirs(folder, exist_ok=True)
    # The backend runs as lp: it must reach the jobs folder through the work folder.
    os.chmod(work, 0o711)
    args = [sys.executable, CUPSD, "start", folder, words[0]] + words[1:2]
    started = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    if started.returncode != 0:
        raise RuntimeError("the private cupsd did not start: " + started.stderr)
    return started.stdout.strip().split("=", 1)[1]


def stop_cups(work):
    folder = os.path.join(work, "cups")
    if os.path.isdir(folder):
        subprocess.run([sys.executable, CUPSD, "stop", folder], check=False)


def job_files(work, count, timeout=20):
    """The job files in arrival order, once at least count have arrived (the
    backend runs after the client handed the job over)."""
    folder = os.path.join(work, "cups", "jobs")
    end = time.monotonic() + timeout
    while True:
        names = [n for n in os.listdir(folder) if n.startswith("job-") and "." not in n] if os.path.isdir(folder) else []
        names.sort(key=lambda n: int(n[4:]))
        if len(names) >= count or time.monotonic() > end:
            return [os.path.join(folder, n) for n in names]
        time.sleep(0.1)


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], stdout=subprocess.PIPE, check=False).stdout.decode(
        "latin-1")


def lines_in_order(text, expected):
    """The first expected line not found after the previous one, or None."""
    at = 0
    for line in expected:
        found = text.find(line, at)
        if found < 0:
            return line
        at = found + len(line)
    return None


def check_pdf(spec, lines, work):
    pattern = spec.strip()
    matches = glob.glob(os.path.join(work, "**", pattern), recursive=True)
    if len(matches) != 1:
        return [f"pdf {pattern!r}: {len(matches)} files match, one expected"]
    path = matches[0]
    problems = []
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "9999", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False)
    if info.returncode != 0:
        return [f"pdf {pattern!r}: pdfinfo refuses it: {info.stderr.decode(errors='replace')}"]
    info_text = info.stdout.decode("latin-1")
    pages = next((line.split(":", 1)[1].strip() for line in info_text.splitlines() if line.startswith("Pages:")), "?")
    sizes = [line.split(":", 1)[1].split("pts")[0].strip() for line in info_text.splitlines()
             if line.startswith("Page") and "size:" in line]
    expected_text = []
    for line in lines:
        verb, _, rest = line.partition(" ")
        if verb == "pages":
            if pages != rest.strip():
                problems.append(f"pdf: {pages} pages, {rest.strip()} expected")
        elif verb == "size":
            # Whole points: A4 is 595.276 x 841.89.
            want = " ".join(rest.split())
            rounded = [" x ".join(str(round(float(v))) for v in s.split(" x ")) for s in sizes]
            wrong = [s for s in rounded if s != want]
            if not sizes or wrong:
                problems.append(f"pdf: page sizes {sorted(set(sizes))}, {want} expected")
        elif verb == "text":
            expected_text.append(rest)
        elif verb == "font":
            fonts = subprocess.run(["pdffonts", path], stdout=subprocess.PIPE, check=False).stdout.decode("latin-1")
            embedded = [row for row in fonts.splitlines()[2:] if rest in row.split()[0] and " yes " in row]
            if not embedded:
                problems.append(f"pdf: no embedded font {rest!r}:\n{fonts}")
        elif verb == "image":
            images = subprocess.run(["pdfimages", "-list", path], stdout=subprocess.PIPE, check=False).stdout
            if len(images.decode("latin-1").splitlines()) < 3:
                problems.append("pdf: no picture")
        else:
            raise ValueError(f"unknown pdf check {line!r}")
    if expected_text:
        missing = lines_in_order(pdf_text(path), expected_text)
        if missing is not None:
            problems.append(f"pdf: text {missing!r} not found in order")
    return problems


def check_jobs(lines, work):
    count = next((int(line.split()[1]) for line in lines if line.startswith("count ")), 1)
    files = job_files(work, count)
    problems = []
    for line in lines:
        words = line.split(None, 3)
        if words[0] == "count":
            if len(files) != count:
                problems.append(f"jobs: {len(files)} arrived, {count} expected")
            continue
        if words[0] != "job" or len(words) < 3 or (len(words) < 4 and words[2] != "image"):
            raise ValueError(f"unknown jobs check {line!r}")
        index = int(words[1]) - 1
        if index >= len(files):
            problems.append(f"jobs: no job {words[1]}")
            continue
        with open(files[index], "rb") as handle:
            data = handle.read()
        if words[2] == "bytes":
            want = words[3].strip()
            want = want[1:-1].encode("latin-1").decode("unicode_escape").encode("latin-1")
            if data != want:
                problems.append(f"jobs: job {words[1]} holds {data!r}, {want!r} expected")
        elif words[2] in ("text", "lacks"):
            want = words[3]
            if data.startswith(b"%PDF"):
                # A job that went through the print framework arrives as PDF;
                # pdftotext -layout turns glyph positions back into blanks, so
                # the width of a blank depends on the font the queue's fonts
                # resolved to: runs of blanks compare as one.
                text = re.sub(r"[ \t]+", " ", pdf_text(files[index]))
                want = re.sub(r"[ \t]+", " ", want)
            else:
                text = data.decode("latin-1")
            if words[2] == "text" and want not in text:
                problems.append(f"jobs: job {words[1]} lacks {words[3]!r}; it holds:\n{text[:2000]}")
            if words[2] == "lacks" and want in text:
                problems.append(f"jobs: job {words[1]} holds {words[3]!r}")
        elif words[2] == "image":
            images = subprocess.run(["pdfimages", "-list", files[index]], stdout=subprocess.PIPE, check=False).stdout
            if len(images.decode("latin-1").splitlines()) < 3:
                problems.append(f"jobs: job {words[1]} shows no picture")
        else:
            raise ValueError(f"unknown jobs check {line!r}")
    return problems
