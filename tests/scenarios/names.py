"""Hostile file names, shared by the tests of every build: one table of names, the rules by
which each system can hold a name, and how each build then writes it into the document.

A name is text (str), which each system spells in its own code page, or bytes for names
that are no text at all and only the systems that take names as bytes can hold.
"""

import collections
import ntpath
import os
import pathlib
import sys
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "e2e")]
import page  # noqa: E402  (the page as a browser reads it)
import scenarios  # noqa: E402

NAMES = [
    # What a link or the markup could take as its own.
    "a b.mp3", "  two  blanks  ", "  leading", "#hash", "q?uery=1", "100%", "%41%2F", "a&b",
    "&amp;", "<lt>", 'quo"te', "apos'", "back\\slash", '"><b onmouseover=alert(1)>x',
    "semi;colon,comma", "+plus~tilde`", "[x]{y}=$!^@", "a:b|c*", "javascript:alert(1)",
    "A&B #1 %20;.TXT",
    # Control characters.
    "tab\there", "new\nline", "cr\rreturn", "\x01\x1f\x7f",
    # Dots and blanks where names seldom have them.
    ".hidden", "...", "-", "trailing dot.",
    # The seven letters that become entities, and other letters of the code pages: the
    # bytes of \u00e1\u0161\u2122 in code page 1252 are \u00df\u00dc\u00d6 in code page 850.
    "Sch\u00f6ne Gr\u00fc\u00dfe", "\u00c4rger \u00d6l \u00dcbel", "M\u00e4\u00dfig \u00dcber.TXT",
    "\u00e1\u0161\u2122.TXT", "\u20ac\u201a\u0192\u201e \u0152\u017d", "\u00c7\u00e9 \u00ff",
    "\u65e5\u672c\u8a9e \U0001F3B5.mp3",
    # No UTF-8 at all.
    b"bad\xff\xfe", b"lone\xc3", b"over\xc0\xaflong",
    # Long names: 255 bytes, 255 bytes of two-byte letters, 240 characters.
    "x" * 251 + ".txt", "\u00e4" * 127 + "z", "L" * 236 + ".TXT",
    # 8.3 names with the characters DOS allows; DOS delivers a lower-case name in upper case.
    "A&B.TXT", "#1.TXT", "100%.TXT", "%41%2F.TXT", "!'()-@^_.`{}", "~TILDE~.TXT", "$X.TXT",
    "A#B%C&D.MP3", "\u00c4RGER.MP3", "GR\u00dc\u00dfE.TXT", "\u00d6L.TXT", "\u00c7\u00c9.TXT",
    "lower.txt",
]


def _encoded(name, code_page):
    """The name's bytes in `code_page`, or None where the code page cannot spell it."""
    if isinstance(name, bytes):
        return None
    try:
        return name.encode(code_page)
    except UnicodeEncodeError:
        return None


def _linux_bytes(name):
    return name if isinstance(name, bytes) else name.encode()


def _os2_bytes(name):
    return name if isinstance(name, bytes) else _encoded(name, "cp850")


def _dos_bytes(name):
    """DOS shows the letters a to z in upper case; the name's other bytes stay."""
    spelt = _encoded(name, "cp850")
    return spelt and bytes(b - 32 if 0x61 <= b <= 0x7A else b for b in spelt)


def _no_dot_name(raw):
    return raw not in (b"", b".", b"..")


def linux_holds(name):
    """Any byte but '/' (and NUL), up to 255 bytes."""
    raw = _linux_bytes(name)
    return _no_dot_name(raw) and len(raw) <= 255 and b"/" not in raw and b"\0" not in raw


WINDOWS_RESERVED = set(b'<>:"/\\|?*')


def windows_holds(name):
    """Text in code page 1252 (Wine's ANSI code page under the tests' locale), without
    control characters or the characters Windows reserves, not ending in a dot or blank;
    and within 240 characters, so that it fits the 259 of a path in the tests' folders."""
    spelt = _encoded(name, "cp1252")
    return (spelt is not None and _no_dot_name(spelt) and len(spelt) <= 240 and
            not any(b < 0x20 or b == 0x7F or b in WINDOWS_RESERVED for b in spelt) and
            spelt[-1:] not in (b".", b" "))


DOS_PUNCTUATION = set(b"!#$%&'()-@^_`{}~")


def _dos_character(byte):
    if byte >= 0x80:  # a letter of code page 850 that has no lower-case form there
        character = bytes([byte]).decode("cp850")
        return character.isalpha() and (not character.islower() or character == "\u00df")
    return chr(byte).isupper() or chr(byte).isdigit() or byte in DOS_PUNCTUATION


def dos_holds(name):
    """An 8.3 name: up to eight characters, a dot and up to three, each an upper-case letter
    (of code page 850), a digit or one of the punctuation marks DOS allows."""
    spelt = _dos_bytes(name)
    if not spelt:
        return False
    stem, dot, extension = spelt.partition(b".")
    return (1 <= len(stem) <= 8 and len(extension) <= 3 and (extension or not dot) and
            all(_dos_character(b) for b in stem + extension))


def os2_holds(name):
    """The emulation takes a name as bytes, text in code page 850: any byte but the two
    separators '\\' and '/' (and NUL); within 240 bytes, so that it fits the 259 of a
    path in the tests' folders."""
    raw = _os2_bytes(name)
    return (raw is not None and _no_dot_name(raw) and len(raw) <= 240 and
            not set(raw) & set(b"\\/\0"))


System = collections.namedtuple(
    "System", "holds host_name program_name code_page subfolder")
System.__doc__ = """How a system holds the table's names. `host_name(name)` is the name of
the file on this machine, `program_name(name)` the bytes the program receives for it,
`code_page` the one those bytes are in (None: bytes, UTF-8 where they are text),
`subfolder` a folder name the system holds, below which the names tests place every
other name."""

LINUX = System(linux_holds, _linux_bytes, _linux_bytes, None, b"sub dir #?%")
# Wine takes the UTF-8 names of this machine and hands them over in code page 1252.
WINDOWS = System(windows_holds, lambda name: name.encode(), lambda name: name.encode("cp1252"),
                 "cp1252", b"SUB DIR #%&")
# DOSBox hands the bytes of a host name over as they are, but a to z in upper case.
DOS = System(dos_holds, lambda name: name.encode("cp850"), _dos_bytes, "cp850", b"SUB#%&")
OS2 = System(os2_holds, _os2_bytes, _os2_bytes, "cp850", b"SUB DIR #%&")


def names_for(system):
    """The names of the table that `system` holds."""
    return [name for name in NAMES if system.holds(name)]


Placed = collections.namedtuple("Placed", "name path size")
Placed.__doc__ = """A file of the names tests: its name as the program receives it, its whole
path as the program names it (bytes), its size."""


def place_names(system, host_root, program_root, separator):
    """Creates the files of the names `system` holds below `host_root`, every other one in
    its subfolder, each with as many bytes as its place in the list (under 1 kB: DOSBox
    lists a name beyond ASCII but cannot open it, and its size text is then 0 either way).
    `program_root` is that folder as the program is given it. The files, as Placed."""
    placed = []
    for number, name in enumerate(names_for(system)):
        host_folder, program_folder = os.fsencode(host_root), program_root
        if number % 2:
            host_folder = os.path.join(host_folder, system.subfolder)
            program_folder += separator + system.subfolder
        os.makedirs(host_folder, exist_ok=True)
        with open(os.path.join(host_folder, system.host_name(name)), "wb") as file:
            file.write(b"n" * number)
        placed.append(Placed(system.program_name(name), program_folder + separator +
                             system.program_name(name), number))
    return placed


def drive_entries(system, placed):
    """The entries the builds for drive letters write for the placed files."""
    return [scenarios.entry(scenarios.link_without_drive(p.path, system.code_page),
                            scenarios.text_in_code_page(p.name, system.code_page), p.size)
            for p in placed]


def resolve_on_drive(href, index):
    """The file a link of a build for drive letters leads to from the page at `index` (a
    path such as C:\\HN.HTM), as that system names it; None for a link that carries a
    query or a fragment. A browser takes '\\' in a file link as '/'."""
    base = "file:///" + index.replace("\\", "/")
    url = urllib.parse.urlsplit(urllib.parse.urljoin(base, href.replace("\\", "/")))
    if url.query or url.fragment or url.scheme != "file":
        return None
    # These builds percent-encode ASCII bytes alone.
    return ntpath.normpath(urllib.parse.unquote(url.path, encoding="latin-1").lstrip("/"))


def _browser_view(system, document, index):
    """The page as a browser reads it, and how it names a placed file and shows a name.
    No browser knows code page 850: such a page is read as if it declared it."""
    if system.code_page is None:
        return (page.parse(document), lambda href: page.resolve(href, index), lambda p: p.path,
                lambda p: page.shown_name(p.name))
    encoding = system.code_page
    if encoding == "cp850":
        document, encoding = document.decode("cp850").encode(), "utf-8"
    return (page.parse(document, encoding), lambda href: resolve_on_drive(href, index),
            lambda p: p.path.decode(system.code_page),
            # Raw line ends in text are read as the parser reads every line end.
            lambda p: p.name.decode(system.code_page).replace("\r\n", "\n").replace("\r", "\n"))


def check_links(system, document, index, placed):
    """Every placed file has one link, which, as a browser reads the page, leads to that
    file and shows its name; no name becomes an element. `index` is the page's path: a
    host path for Linux, else as the program was given it."""
    tree, resolve, target_of, shown = _browser_view(system, document, index)
    elements = {element.tag for element in tree.iter()}
    assert elements <= page.PAGE_ELEMENTS, "elements from names: %r" % (
        elements - page.PAGE_ELEMENTS)
    files = {target_of(p): p for p in placed}
    links = [(a.get("href"), "".join(a.itertext())) for a in tree.iter("a")]
    assert len(links) == len(files), "%d links for %d files" % (len(links), len(files))
    for href, text in links:
        target = resolve(href)
        assert target in files, "the link %r leads to %r, to none of the files" % (href, target)
        expected = shown(files.pop(target))
        assert text == expected, "the link %r shows %r, not %r" % (href, text, expected)
