"""TOLVANE.COM under DOSBox: each group is a table of runs made in one DOSBox start,
checked for their console bytes, their exit status as DOS reports it and their document.

    dos_cases.py GROUP --programs DIR --work DIR --dosbox PATH

The work folder is mounted as drive C:; the batch file runs every case with its output
redirected, records ERRORLEVEL and ends with EXIT, which closes DOSBox.
"""

import argparse
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scenarios"))
import faults  # noqa: E402  (the fault cases every build shares)
import names  # noqa: E402  (the hostile names every build shares)
import scenarios  # noqa: E402  (the shared trees and expected documents)

CRLF = b"\r\n"
GENERATOR = b"Tolvane v1.0 (DOS)"
MARK = b"\xfa"
# The statuses a case may end with; any other reads as "other".
STATUSES = (0, 1, 2, 3, 5, 101, 202)
BANNER, ERROR, USAGE, WAIT = scenarios.console_texts("DOS")
RUNTIME_ERROR = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z")


class Run:
    """One program run of the batch file: its command tail and, once DOSBox has run,
    its console output and exit status."""

    def __init__(self, tail, program=b"TOLVANE.COM"):
        self.tail, self.program = tail, program
        self.output = self.status = None


def run_in_dosbox(args, runs, drives=()):
    """Runs `runs` in one DOSBox start, the work folder as C: and each (letter, floppy
    image) of `drives` as that drive."""
    work = pathlib.Path(args.work)
    lines = []
    for number, run in enumerate(runs):
        out, rc = b"O%02d.TXT" % number, b"R%02d.TXT" % number
        lines.append(run.program + run.tail + b" > " + out)
        # The shell opens a redirection even when the IF fails: every line appends, and
        # only the one that holds writes.
        for status in STATUSES:
            lines.append(b"IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %d >> %s" %
                         (status, status + 1, status, rc))
    lines.append(b"EXIT")
    (work / "RUN.BAT").write_bytes(b"".join(line + CRLF for line in lines))
    # DOSBox keeps its configuration below HOME: here, inside the work folder.
    env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    mounts = ["-c", "mount c " + str(work)]
    for letter, image in drives:
        mounts += ["-c", "imgmount %s %s -t floppy" % (letter, image)]
    subprocess.run([args.dosbox, *mounts, "-c", "c:", "-c", "RUN.BAT"],
                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120, check=False,
                   preexec_fn=faults.permissions_count)
    for number, run in enumerate(runs):
        run.output = (work / ("O%02d.TXT" % number)).read_bytes()
        run.status = (work / ("R%02d.TXT" % number)).read_bytes().decode().strip() or "other"


def check(failures, what, actual, expected):
    if actual != expected:
        failures.append("%s:\n  expected %r\n  actual   %r" % (what, expected, actual))


def check_document(failures, what, path, header, entries):
    try:
        scenarios.check_document(path.read_bytes(), header, entries)
    except (AssertionError, OSError) as error:
        failures.append("%s: %s" % (what, error))


# --- console: texts, statuses, the command tail ----------------------------------------

# (tail, console output, status): the run stops before any file is made.
TEXT_CASES = [
    (b"", BANNER + ERROR + USAGE, "1"),
    (b" \t\x08\x1b ", BANNER + ERROR + USAGE, "1"),  # separators alone make no argument
    (b" /?", BANNER + USAGE, "1"),
    (b"\t-? X.HTM", BANNER + USAGE, "1"),
    (b" ?", BANNER + USAGE, "1"),
    (b" /h", BANNER + USAGE, "1"),
    (b" /H  Titel", BANNER + USAGE, "1"),
]

# (tail, index file, page title as the document holds it). The source is an empty
# folder: the document is its header and footer. Of the bytes below 32, DOSBox's batch reader
# hands on tab, backspace and escape; its shell ends the program name at a blank or tab.
TAIL_CASES = [
    (b" EMPTY T0.HTM Eins Zwei", "T0.HTM", b"Eins Zwei "),
    (b"\tEMPTY\tT1.HTM\t\tEins\tZwei\t", "T1.HTM", b"Eins Zwei "),
    (b" \x08EMPTY\x1bT2.HTM\x08\x1bEins \x08\tZwei\x1b", "T2.HTM", b"Eins Zwei "),
    (b'   EMPTY   T3.HTM  "Eins  Zwei"  ', "T3.HTM", b"&quot;Eins Zwei&quot; "),
    (b" EMPTY T4.HTM Sch\x94ne Gr\x81\xe1e & \x8e", "T4.HTM",
     b"Sch&ouml;ne Gr&uuml;&szlig;e &amp; &Auml; "),
]


def console_group(args):
    (pathlib.Path(args.work) / "EMPTY").mkdir()
    runs = [Run(tail) for tail, _, _ in TEXT_CASES] + [Run(tail) for tail, _, _ in TAIL_CASES]
    run_in_dosbox(args, runs)
    failures = []
    for run, (tail, output, status) in zip(runs, TEXT_CASES):
        check(failures, "console of %r" % tail, run.output, output)
        check(failures, "status of %r" % tail, run.status, status)
    for run, (tail, index, title) in zip(runs[len(TEXT_CASES):], TAIL_CASES):
        check(failures, "console of %r" % tail, run.output, BANNER + WAIT)
        check(failures, "status of %r" % tail, run.status, "0")
        check_document(failures, "document of %r" % tail, pathlib.Path(args.work) / index,
                       scenarios.header(GENERATOR, title), [])
    return failures


# --- document: the shared scenarios and hostile names ---------------------------------

def document_group(args):
    work = pathlib.Path(args.work)
    cases = []  # (folder, subdirectories, expected entries)
    for name in scenarios.scenario_names():
        scenario = scenarios.SCENARIOS[name]
        folder = name.upper()[:8]
        scenarios.build_tree(scenario, work / folder)
        source = b"C:\\" + folder.encode()
        cases.append((folder, len(scenarios.folders_of(scenario)),
                      scenarios.expected_entries(scenario, source, b"\\",
                                                 scenarios.link_without_drive)))
    names_placed = names.place_names(names.DOS, work / "NAMES", b"C:\\NAMES", b"\\")
    cases.append(("NAMES", 1, names.drive_entries(names.DOS, names_placed)))

    runs = [Run(b" C:\\%s C:\\%s.HTM" % (folder.encode(), folder.encode()))
            for folder, _, _ in cases]
    run_in_dosbox(args, runs)
    failures = []
    for run, (folder, subdirectories, entries) in zip(runs, cases):
        check(failures, "console of " + folder, run.output, BANNER + WAIT + MARK * subdirectories)
        check(failures, "status of " + folder, run.status, "0")
        check_document(failures, "document of " + folder, work / (folder + ".HTM"),
                       scenarios.header(GENERATOR, b""), entries)
    try:
        names.check_links(names.DOS, (work / "NAMES.HTM").read_bytes(), "C:\\NAMES.HTM",
                          names_placed)
    except (AssertionError, OSError) as error:
        failures.append("links of NAMES: %s" % error)
    return failures


# --- failures: the shared fault cases, the runtime-error reports ----------------------

# The deepest tree DOSBox resolves paths in (its paths end at 80 bytes), one file a level.
DEEP_LEVELS = 30


def deep_tree(work):
    folder, entries, relative = work / "DEEP", [], ""
    for _ in range(DEEP_LEVELS):
        folder = folder / "A"
        relative += "A\\"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "F.TXT").write_bytes(b"f")
        entries.append(scenarios.entry(b"DEEP\\" + relative.encode() + b"F.TXT", b"F.TXT", 1))
    return entries


def check_report(failures, what, run, number, before=BANNER + WAIT):
    report = RUNTIME_ERROR.search(run.output)
    check(failures, "report of " + what, report and int(report.group(1)), number)
    check(failures, "console before the report of " + what,
          run.output[:report.start()] if report else run.output, before)
    check(failures, "status after the report of " + what, run.status, str(number))


def check_fault(failures, name, fault, run, work, folder):
    outcome = fault.outcomes["dos"]
    if outcome == faults.DOCUMENT:
        check(failures, "console of " + name, run.output, BANNER + WAIT + MARK * fault.marks)
        check(failures, "status of " + name, run.status, "0")
        entries = scenarios.expected_entries(faults.listed_scenario(fault), folder, b"\\",
                                             scenarios.link_without_drive)
        check_document(failures, "document of " + name, work / fault.index,
                       scenarios.header(GENERATOR, b""), entries)
    else:
        check_report(failures, name, run, outcome,
                     faults.console_before_report(fault, BANNER, WAIT))
    if faults.keeps_page(fault, "dos"):
        check(failures, "the page kept by " + name, (work / fault.index).read_bytes(),
              faults.OLD_CONTENT)
    check(failures, "what " + name + " leaves", faults.made_in(work),
          faults.made_for(fault, "dos"))


# The drive whose root holds nothing: an empty floppy disk. A mounted host folder will
# not do, for DOSBox lists "." and ".." in its root; a FAT root has no such entries, and
# DOS ends its listing at once with "no more files" (18).
EMPTY_DRIVE = b"D:"


def empty_floppy(path):
    """A formatted 1.44 MB FAT12 floppy image with nothing on it."""
    image = bytearray(1474560)
    boot = struct.pack("<3s8sHBHBHHBHHHIIBBBI11s8s", b"\xeb\x3c\x90", b"TOLVANE ",
                       512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2, 0, 0, 0, 0, 0x29, 0x19191919,
                       b"NO NAME    ", b"FAT12   ")
    image[:len(boot)] = boot
    image[510:512] = b"\x55\xaa"
    for fat_sector in (1, 10):  # each FAT: the media byte, then clusters 0 and 1 in use
        image[fat_sector * 512:fat_sector * 512 + 3] = b"\xf0\xff\xff"
    path.write_bytes(image)


def source_of(fault, dos_folder):
    if fault.source == faults.EMPTY_DRIVE:
        return EMPTY_DRIVE
    return dos_folder + b"\\" + fault.source.replace("/", "\\").encode()


def failures_group(args):
    work = pathlib.Path(args.work)
    cases = []  # (name, fault, its work folder on the host and in DOS)
    for number, (name, fault) in enumerate(faults.cases_for("dos")):
        folder = "F%d" % number
        faults.build_case(fault, work / folder)
        cases.append((name, fault, work / folder, b"C:\\" + folder.encode()))
    deep_entries = deep_tree(work)
    runs = [Run(b" %s %s\\%s" % (source_of(fault, dos_folder), dos_folder,
                                 fault.index.replace("/", "\\").encode()))
            for _, fault, _, dos_folder in cases]
    small_stack = Run(b" C:\\DEEP C:\\SMALL.HTM", program=b"SMALLSTK.COM")
    deep = Run(b" C:\\DEEP C:\\DEEP.HTM")
    empty_floppy(work / "EMPTY.IMG")
    run_in_dosbox(args, runs + [small_stack, deep], drives=[("d", work / "EMPTY.IMG")])
    failures = []
    for run, (name, fault, host_folder, dos_folder) in zip(runs, cases):
        check_fault(failures, name, fault, run, host_folder, dos_folder)
    check_report(failures, "the stack limit", small_stack, 202)
    small = (work / "SMALL.HTM").read_bytes()
    check(failures, "document cut short by the stack limit", small.endswith(scenarios.FOOTER),
          False)
    # The real 16 KB stack holds the deepest tree DOS can name.
    check(failures, "console of the deep tree", deep.output, BANNER + WAIT + MARK * DEEP_LEVELS)
    check(failures, "status of the deep tree", deep.status, "0")
    check_document(failures, "document of the deep tree", work / "DEEP.HTM",
                   scenarios.header(GENERATOR, b""), deep_entries)
    return failures


GROUPS = {"console": console_group, "document": document_group, "failures": failures_group}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--programs", required=True, help="the folder with the .COM files")
    parser.add_argument("--work", required=True, help="a folder for the run, made anew")
    parser.add_argument("--dosbox", required=True)
    args = parser.parse_args()
    if shutil.which(args.dosbox) is None:
        print("DOSBox (%s) is not installed: see scripts/packages/dos.txt" % args.dosbox)
        return 1
    work = pathlib.Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    for program in ("TOLVANE.COM", "SMALLSTK.COM"):
        shutil.copy(pathlib.Path(args.programs) / program, work / program)
    failures = GROUPS[args.group](args)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
