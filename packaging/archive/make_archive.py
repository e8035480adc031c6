"""Makes the archive of the DOS, Windows and OS/2 programs with their texts.

    make_archive.py ARCHIVE --version V --date YYYY-MM-DD --text NAME=FILE ...
                    --program NAME=FILE ...

Every NAME is the member's path in the archive. A text is UTF-8 in the sources and goes
into the archive as DOS reads it: code page 850, CR LF, at most 78 characters a line.
@PROJECT_VERSION@ in a text becomes the version; the lines between @IF_OS2@ and
@END_OS2@ stay only when the archive holds OS2/TOLVANE.EXE. Every member has the release
date as its time, so that the same programs make the same archive.
"""

import argparse
import datetime
import os
import re
import sys
import zipfile

OS2_PROGRAM = "OS2/TOLVANE.EXE"
LONGEST_LINE = 78
# An 8.3 name in each part of the path.
DOS_NAME = re.compile(r"[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?\Z")


def dos_text(utf8, version, with_os2):
    lines, keep = [], True
    for line in utf8.replace("@PROJECT_VERSION@", version).split("\n"):
        if line in ("@IF_OS2@", "@END_OS2@"):
            keep = line == "@END_OS2@" or with_os2
            continue
        if keep:
            lines.append(line.rstrip())
    while lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if len(line) > LONGEST_LINE:
            raise ValueError("line %d is longer than %d characters" % (number, LONGEST_LINE))
    return "".join(line + "\r\n" for line in lines).encode("cp850")


def member(name, date):
    if not all(DOS_NAME.match(part) for part in name.split("/")):
        raise ValueError("%s is no 8.3 path" % name)
    info = zipfile.ZipInfo(name, date_time=date.timetuple()[:6])
    info.create_system = 0  # MS-DOS: the attributes below are DOS's
    info.external_attr = 0x20  # the archive bit, nothing read-only or hidden
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def pairs(values):
    return [value.split("=", 1) for value in values or []]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("archive")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True, type=datetime.date.fromisoformat)
    parser.add_argument("--text", action="append")
    parser.add_argument("--program", action="append")
    args = parser.parse_args()

    programs, texts = pairs(args.program), pairs(args.text)
    with_os2 = any(name == OS2_PROGRAM for name, _ in programs)
    with zipfile.ZipFile(args.archive + ".new", "w") as archive:
        for name, path in programs:
            with open(path, "rb") as program:
                archive.writestr(member(name, args.date), program.read())
        for name, path in texts:
            with open(path, encoding="utf-8") as text:
                try:
                    content = dos_text(text.read(), args.version, with_os2)
                except (ValueError, UnicodeEncodeError) as error:
                    sys.exit("%s: %s" % (path, error))
                archive.writestr(member(name, args.date), content)
    # Complete or not at all: a build cut short leaves no archive that looks finished.
    os.replace(args.archive + ".new", args.archive)


if __name__ == "__main__":
    main()
