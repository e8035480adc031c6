#!/usr/bin/env python3
"""Writes the entry fuzzer's seed corpus into corpus/, one file per case, in the input
layout that entry_fuzzer.cpp describes, and the tags fuzzer's into tags_corpus/, one MP3
file's head and trailer per case. Run it again after changing a case."""

import pathlib
import struct

UTF8, ANSI_1252, CODE_PAGE_850 = 0, 1, 2
CANNOT_OPEN = 4
PATH_CAPACITY = 1024  # tests/fuzz/system/target.h


def trailer(marker=b"TAG", title=b"", artist=b"", album=b""):
    fields = b"".join(field.ljust(30, b"\0") for field in (title, artist, album))
    return (marker + fields + b"2001" + b"\0" * 28 + b"\x0c")[:128].ljust(128, b"\0")


def seed(folder, name, size, tail=b"\0" * 128, flags=UTF8, link_skip=None):
    skip = len(folder) + 1 if link_skip is None else link_skip
    header = struct.pack("<BQHH", flags, size, len(name), skip)
    return header + tail + folder + name


LONG_FOLDER = b"d/" * 499 + b"d"
assert len(LONG_FOLDER) + len(b"/ein langer Name 123.mp3") + 1 == PATH_CAPACITY

SEEDS = {
    "tagged_mp3": seed(b"Musik/Chor", b"Alte Lieder.mp3", 3456000,
                       trailer(title=b"Alte Lieder", artist=b"Chor Nord", album=b"Sammlung 1")),
    "tag_lower_case": seed(b"Musik", b"lied.Mp3", 4096, trailer(b"tag", b"Lied", b"Wer")),
    "umlauts_utf8": seed("Lieder/Grüße".encode(), "Über Äcker ß.MP3".encode(), 2**64 - 1,
                         trailer(title="Füße".encode(), artist=b"\xfc\xf6", album=b"&uuml;")),
    "umlauts_ansi": seed(b"Lieder\\Gr\xfc\xdfe", b"\xdcber \xc4cker.mp3", 1 << 40,
                         trailer(title=b"F\xfc\xdfe"), flags=ANSI_1252, link_skip=3),
    "umlauts_cp850": seed(b"LIEDER\\GR\x81\xe1E", b"\x9aBER\x8e.MP3", 130,
                          trailer(artist=b"\x81\x94\x84"), flags=CODE_PAGE_850, link_skip=3),
    "markup": seed(b"a&b/<i>\"x\"</i>", b"<b>Tom & Jerry</b> #1 %20?\\.mp3", 1 << 20,
                   trailer(title=b"</FONT></A><script>", artist=b"\"&amp;<>",
                           album=b"x\r\n</LI>")),
    "invalid_utf8": seed(b"\x80\xc3(\xed\xa0\x80", b"\xf4\x90\x80\x80\x01\x7f\xc0\xaf\xe2\x82",
                         1023, flags=UTF8 | CANNOT_OPEN, link_skip=0),
    # The path and its NUL fill the capacity, and one byte more.
    "long_path_fits": seed(LONG_FOLDER, b"ein langer Name 123.mp3", 128, trailer(album=b"fits")),
    "long_path_left_out": seed(LONG_FOLDER, b"ein langer Name 1234.mp3", 128, trailer()),
}



def syncsafe(value):
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


def id3v2(version, frames, flags=0, size=None):
    return (b"ID3" + bytes([version, 0, flags]) +
            syncsafe(len(frames) if size is None else size) + frames)


def frame(version, name, body, flags=0, plain=False, size=None):
    size = len(body) if size is None else size
    if version == 2:
        return name + size.to_bytes(3, "big") + body
    size_bytes = syncsafe(size) if version == 4 and not plain else size.to_bytes(4, "big")
    return name + size_bytes + bytes([0, flags]) + body


UTF16 = b"\1\xff\xfe" + "Grüße 𝄞".encode("utf-16-le")
TAG_SEEDS = {
    "v22": id3v2(2, frame(2, b"TT2", b"\0Titel") + frame(2, b"TP1", b"\0Wer")),
    "v23_utf16_unsync": id3v2(3, frame(3, b"TIT2", UTF16) + frame(3, b"TPE1", b"\0\xff\0"),
                              flags=0x80),
    "v23_extended": id3v2(3, b"\0\0\0\6" + b"\0" * 6 + frame(3, b"TALB", b"\0Album"), 0x40),
    "v24_values": id3v2(4, frame(4, b"TPE1", b"\3Eins\0Zwei\0") +
                        frame(4, b"TIT2", syncsafe(4) + b"\0\xff\0x", flags=0x03)),
    "v24_plain": id3v2(4, frame(4, b"APIC", b"\0image/png\0\3\0" + b"\xaa" * 200, plain=True) +
                       frame(4, b"TIT2", b"\2\0A\0B", plain=True)),
    # Taggers put the cover first: the text frames lie far into the tag, or past the file.
    "v24_cover_first": id3v2(4, frame(4, b"APIC", b"\0image/jpeg\0\3\0" + b"\xaa" * 12000) +
                             frame(4, b"TALB", b"\3Album") + frame(4, b"TIT2", b"\3Titel")),
    "v23_cover_past_file": id3v2(3, frame(3, b"APIC", b"\0image/jpeg\0\3\0", size=16 << 20) +
                                 frame(3, b"TIT2", b"\0Nie"), size=17 << 20),
    "v1_beside": id3v2(3, frame(3, b"TIT2", b"\0Neu")) + b"\0" * 100 +
                 trailer(title="Männer".encode(), artist=b"\xc4rzte"),
}

if __name__ == "__main__":
    here = pathlib.Path(__file__).parent
    for folder, seeds in [("corpus", SEEDS), ("tags_corpus", TAG_SEEDS)]:
        (here / folder).mkdir(exist_ok=True)
        for name, data in seeds.items():
            (here / folder / name).write_bytes(data)
