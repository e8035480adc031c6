"""ID3 tags as bytes, for the tests and the benchmark: the version 1 trailer of 128 bytes at
a file's end, and the version 2 tag at its start, in 2.2, 2.3 or 2.4, with frames, their
text encodings and the header's flags. Nothing is checked or mended: a test that wants a
tag at an edge of the format gives the bytes, flags and sizes that make it.
"""

# The header's flags. The bytes of an unsynchronised tag are given as they stand in the
# file: unsynchronised already.
UNSYNCHRONISED = 0x80
EXTENDED = 0x40
# A 2.4 frame's second flag byte: unsynchronised on its own, with its length before its data.
FRAME_UNSYNCHRONISED = 0x02
DATA_LENGTH = 0x01


def syncsafe(value):
    """`value` in four bytes of seven bits each, as 2.4 writes its sizes."""
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


def tag(version, frames, flags=0, size=None):
    """A version 2 tag of `version` (2, 3 or 4): its header and `frames`; `size` instead of
    the frames' own length gives a tag that claims more or less than it holds."""
    return (b"ID3" + bytes([version, 0, flags]) +
            syncsafe(len(frames) if size is None else size) + frames)


def frame(version, name, body, flags=0, plain=False, size=None):
    """A frame of a tag of `version`: 2.2's three-byte size, 2.3's plain one, 2.4's syncsafe
    one, or a plain one where `plain` says so, as some writers make them; `size` instead of
    the body's own length gives a frame that claims more or less than it holds."""
    size = len(body) if size is None else size
    if version == 2:
        return name + size.to_bytes(3, "big") + body
    size_bytes = syncsafe(size) if version == 4 and not plain else size.to_bytes(4, "big")
    return name + size_bytes + bytes([0, flags]) + body


def extended_header(version):
    """The smallest extended header of a 2.3 or 2.4 tag, which says nothing: 2.3 counts its
    size without the size's own four bytes, 2.4 with them, in syncsafe bytes."""
    if version == 3:
        return (6).to_bytes(4, "big") + bytes(6)
    return syncsafe(6) + b"\1\0"


# A text frame's body: its encoding's number, then the text.
def latin1(text):
    return b"\0" + text.encode("latin-1")


def utf16(text):
    """UTF-16 with its byte order mark, little-endian, as Windows' taggers write it."""
    return b"\1\xff\xfe" + text.encode("utf-16-le")


def utf16be(text):
    """UTF-16 big-endian without a byte order mark, which 2.4 allows."""
    return b"\2" + text.encode("utf-16-be")


def utf8(text):
    return b"\3" + text.encode("utf-8")


def picture(size, fill=b"\xaa", mime=b"image/jpeg"):
    """An APIC frame's body: a front cover of `size` bytes of `fill`, without a description."""
    return b"\0" + mime + b"\0\3\0" + fill * size


def field(text, width=30):
    """A field of a version 1 trailer: the bytes `text`, filled up with NUL bytes."""
    assert len(text) <= width, text
    return text.ljust(width, b"\0")


def trailer(title=b"", artist=b"", album=b"", marker=b"TAG", year=b"2001", comment=b"",
            genre=12):
    """A version 1 trailer of 128 bytes; `marker` other than TAG makes one the program must
    pass over."""
    return (marker + field(title) + field(artist) + field(album) + field(year, 4) +
            field(comment) + bytes([genre]))
