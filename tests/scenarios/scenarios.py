"""Scenario trees and their expected index documents, shared by the tests of every build.

A scenario is a small tree of files; every name in it is an upper-case 8.3 name, so that
every system can hold it as it stands. The expected document is built from the same
pieces the program writes: the header, one entry per file, the footer.
"""

import collections
import os
import pathlib

# A tag field and an ID3 version 1 trailer (title, artist, album, marker=b"TAG").
from id3_tags import field, trailer as tag  # noqa: F401

CRLF = b"\r\n"

BODY = (b'<BODY BGCOLOR="#0000A0" TEXT="#FFFFFF" LINK="#FFFF80" VLINK="#C0C0C0" '
        b'ALINK="#123456" LEFTMARGIN="10">')

FOOTER = b"</UL>" + CRLF + b"</HTML>" + CRLF


USAGE_LINES = [
    "Syntax: TOLVANE QuellVerz Indexdatei [\u00dcberschrift]",
    "",
    "        QuellVerz   ist das Verzeichnis, in dem die Dateien liegen,",
    "                    von denen die Indexdatei erstellt werden soll.",
    "        Indexdatei  Vollst\u00e4ndiger Pfad und Name der zu erstellenden",
    "                    Indexdatei",
    "        \u00dcberschrift Eine \u00dcberschrift f\u00fcr die zu erstellende Indexdatei.",
    "                    Diese sollte 40 Zeichen nicht \u00fcberschreiten.",
    "",
    "Beispiele:",
    "",
    "  TOLVANE C: D:\\Index.Htm Meine komplette Festplatte C",
    "  TOLVANE D:\\Sound\\MP3 D:\\Sound\\MP3\\SoundIndex.HTML Die gesamten MP3s",
]

# The banner's second line: the licence, as LICENSE grants it.
NOTICE_LINE = "Freie Software unter der MIT-Lizenz, ohne jede Gew\u00e4hrleistung."

ConsoleTexts = collections.namedtuple("ConsoleTexts", "banner error usage wait")


def console_texts(system_tag, encoding="cp850", line_end=CRLF):
    """The console texts of the build whose banner shows `system_tag`, in its code page
    and with its line end."""
    def lines(*texts):
        return b"".join(text.encode(encoding) + line_end for text in texts)

    return ConsoleTexts(
        banner=lines("Tolvane v1.0 (%s)  Programm zum Erstellen von HTML Indexdateien" % system_tag,
                     NOTICE_LINE, ""),
        error=lines("FEHLER: Es wurden zu wenige Parameter angegeben.", ""),
        usage=lines(*USAGE_LINES),
        wait=lines("Einen Moment, bitte!"))


def mp3(size, trailer=None, fill=b"\xff"):
    """An MP3 file of `size` bytes that ends with `trailer`, if any."""
    trailer = trailer or b""
    assert size >= len(trailer)
    return fill * (size - len(trailer)) + trailer


def header(generator, title):
    """The nine header lines; `title` is the page title as it stands in the document."""
    lines = [
        b"<HTML>",
        b"<HEAD>",
        b'    <META NAME="GENERATOR" CONTENT="' + generator + b'">',
        b"</HEAD>",
        b"",
        BODY,
        b"",
        b'<H2 ALIGN="center"> ' + title + b" </H2>",
        b"<UL>",
    ]
    return b"".join(line + CRLF for line in lines)


def entry(link, name, size, tag_fields=None):
    """One list entry. `link` and `name` as they stand in the document; `size` in bytes;
    `tag_fields` (artist, title, album), each 30 bytes as written, when there is a tag."""
    lines = [b'<LI><A HREF="' + link + b'"><FONT SIZE="2">' + name + b"</FONT></A>",
             b'<FONT SIZE="1">(' + kilobytes(size) + b" kB)"]
    if tag_fields is not None:
        artist, title, album = tag_fields
        lines += [b"<BR>", artist + b" - " + title + b"<BR>", album]
    lines += [b"</FONT>", b"</LI>"]
    return b"".join(line + CRLF for line in lines)


def kilobytes(size):
    """The size text: whole kilobytes with a point between groups of three digits."""
    return "{:,}".format(size // 1024).replace(",", ".").encode()


def tag_fields_of(content, path):
    """The fields the document shows for a file, or None: only MP3 names are looked at."""
    if path[-3:].upper() != b"MP3" or len(content) < 128 or content[-128:-125] != b"TAG":
        return None
    trailer = content[-128:]
    return trailer[33:63], trailer[3:33], trailer[63:93]


def decoded_trailer_field(data):
    """A trailer field as the native build reads it: up to its first NUL, UTF-8 where it is
    UTF-8 with a character beyond ASCII, else ISO-8859-1; trailing blanks trimmed."""
    data = data.split(b"\0", 1)[0]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    return text.rstrip(" ")


def decoded_fields_of(content, path):
    """The fields the native build shows for a file whose only tag is its trailer, as text,
    or None."""
    fields = tag_fields_of(content, path)
    return fields and tuple(decoded_trailer_field(f) for f in fields)


def native_text(text):
    """Text as the native build writes a name or a decoded tag field: the seven letters as
    named entities, markup escaped, every other character beyond ASCII and every control
    character as a numeric reference."""
    out = bytearray()
    for character in text:
        code = ord(character)
        if character in LETTER_ENTITIES:
            out += LETTER_ENTITIES[character]
        elif code < 0x20 or code >= 0x7F:
            out += b"&#%d;" % code
        else:
            out += escape_markup(character.encode())
    return bytes(out)


def native_fields_of(content, path):
    """The fields of a file's annotation as the native build writes them, or None."""
    fields = decoded_fields_of(content, path)
    return fields and tuple(native_text(f) for f in fields)


Scenario = collections.namedtuple("Scenario", "files dirs")

SCENARIOS = {
    # No file at all: the document is its header and footer.
    "empty": Scenario(files=[], dirs=[]),
    # The kinds of file the annotation tells apart, and a walk into subfolders.
    "mixed": Scenario(
        files=[
            ("README.TXT", b"r" * 1500),
            ("SONG.MP3", mp3(3456789, tag(b"Alte Lieder", b"Chor Nord", b"Sammlung 1"))),
            ("NOTAG.MP3", mp3(2048)),
            ("LOWER.MP3", mp3(4096, tag(b"Leise", b"Niemand", b"Nichts", marker=b"tag"))),
            ("SHORT.MP3", mp3(100)),
            ("TRAILER.MP3", tag(b"Nur Tag", b"Kurz", b"Klein")),
            ("SONG.BAK", mp3(1024, tag(b"Alt", b"Alt", b"Alt"))),
            ("SUB/INNER.TXT", b"i" * 1024),
            ("SUB/DEEP/FULL.MP3", mp3(20000, tag(b"T" * 30, b"A" * 30, b"L" * 30))),
        ],
        dirs=["EMPTYDIR"],
    ),
    # Tag fields that hold markup and bytes beyond ASCII: written as stored, markup escaped.
    "tagtext": Scenario(
        files=[("HOSTILE.MP3", mp3(5000, tag(b"<img src=x onerror=alert(1)>", b"A & B \x94",
                                             b'"quoted"')))],
        dirs=[],
    ),
}


def folders_of(scenario):
    """Every folder below the scenario's root: each earns one progress mark."""
    folders = set()
    for relative in [path for path, _ in scenario.files] + [d + "/" for d in scenario.dirs]:
        parts = relative.split("/")[:-1]
        folders.update("/".join(parts[:i]) for i in range(1, len(parts) + 1))
    return folders


# The example of the document's format: one tagged song, the title words Schöne and Lieder.
WORKED_EXAMPLE = Scenario(
    files=[("MP3/Alte Lieder.mp3", mp3(3456789, tag(b"Alte Lieder", b"Chor Nord", b"Sammlung 1")))],
    dirs=[])


def worked_example(generator, link, fields=(field(b"Chor Nord"), field(b"Alte Lieder"),
                                            field(b"Sammlung 1"))):
    """The worked example's document, with the build's generator text, the link it makes of
    the song's path and the tag's fields as it writes them (as stored, NUL fill and all,
    unless it decodes them): the header, then its one entry line for line."""
    artist, title, album = fields
    lines = [
        b'<LI><A HREF="' + link + b'"><FONT SIZE="2">Alte Lieder.mp3</FONT></A>',
        b'<FONT SIZE="1">(3.375 kB)',
        b"<BR>",
        artist + b" - " + title + b"<BR>",
        album,
        b"</FONT>",
        b"</LI>",
    ]
    return (header(generator, b"Sch&ouml;ne Lieder ") + b"".join(line + CRLF for line in lines) +
            FOOTER)


def build_tree(scenario, root):
    """Creates the scenario's files and folders below `root`."""
    root = pathlib.Path(root)
    root.mkdir(parents=True, exist_ok=True)
    for folder in scenario.dirs:
        (root / folder).mkdir(parents=True, exist_ok=True)
    for relative, content in scenario.files:
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


def escape_markup(data):
    return (data.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")
            .replace(b'"', b"&quot;"))


# The seven letters every build writes as named entities.
LETTER_ENTITIES = {"\u00fc": b"&uuml;", "\u00f6": b"&ouml;", "\u00e4": b"&auml;",
                   "\u00dc": b"&Uuml;", "\u00d6": b"&Ouml;", "\u00c4": b"&Auml;",
                   "\u00df": b"&szlig;"}


def text_in_code_page(data, code_page=None):
    """A name or title as the builds whose names are bytes of a code page write it: the
    seven letters (one byte each in `code_page`) as entities, markup escaped, every other
    byte as it is."""
    out = bytearray()
    for byte in data:
        character = bytes([byte]).decode(code_page or "ascii", "replace")
        out += LETTER_ENTITIES.get(character) or escape_markup(bytes([byte]))
    return bytes(out)


def stored_fields_of(content, path):
    """The fields of a file's annotation as the builds that write them as stored do, or
    None: the 30 bytes of each, with its markup escaped."""
    fields = tag_fields_of(content, path)
    return fields and tuple(escape_markup(f) for f in fields)


def expected_entries(scenario, source, separator, link_of, name_of=None,
                     fields_of=stored_fields_of):
    """The entries of the scenario's files: `source` is the source folder as given to the
    program, `separator` the build's path separator, `link_of(path)` the link target that
    the build derives from a file's whole path (all bytes), `name_of(name)` the link text it
    makes of a name (by default the name with its markup escaped), `fields_of(content,
    path)` the annotation's fields as the build writes them."""
    name_of = name_of or escape_markup
    entries = []
    for relative, content in scenario.files:
        path = source + separator + relative.encode().replace(b"/", separator)
        name = relative.encode().rsplit(b"/", 1)[-1]
        entries.append(entry(link_of(path), name_of(name), len(content), fields_of(content, path)))
    return entries


def link_without_drive(path, code_page=None):
    """The link of the builds for drive letters: the path without its first three
    characters, with the bytes that would change where a browser goes percent-encoded,
    the rest as text in the build's `code_page`."""
    out = bytearray()
    for byte in path[3:]:
        if byte in b" %#?:" or byte < 0x20 or byte == 0x7F:
            out += b"%%%02X" % byte
        else:
            out += text_in_code_page(bytes([byte]), code_page)
    return bytes(out)


def split_entries(list_part):
    """The entries of a document's list, each from its <LI> line to its </LI> line."""
    entries, current = [], b""
    for line in list_part.split(CRLF)[:-1]:
        current += line + CRLF
        if line == b"</LI>":
            entries.append(current)
            current = b""
    assert current == b"", "the list ends inside an entry: %r" % current
    return entries


def check_document(actual, expected_header, expected_entries):
    """Header and footer byte for byte; the entries as a multiset, since a file system
    fixes no order of listing."""
    assert actual.startswith(expected_header), "header differs:\n%r\n%r" % (
        actual[:len(expected_header) + 40], expected_header)
    assert actual.endswith(FOOTER), "footer differs: %r" % actual[-40:]
    actual_entries = split_entries(actual[len(expected_header):len(actual) - len(FOOTER)])
    missing = collections.Counter(expected_entries) - collections.Counter(actual_entries)
    extra = collections.Counter(actual_entries) - collections.Counter(expected_entries)
    assert not missing and not extra, "entries differ:\nmissing %r\nextra %r" % (
        list(missing), list(extra))


def scenario_names():
    return sorted(SCENARIOS)


if __name__ == "__main__":
    # Writes a scenario's tree: scenarios.py NAME FOLDER
    import sys
    build_tree(SCENARIOS[sys.argv[1]], os.fsdecode(sys.argv[2]))
