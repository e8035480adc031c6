"""The tags of FLAC, Ogg and MP4 files as bytes, for the tests and the benchmark: FLAC's
metadata blocks (STREAMINFO, PICTURE, VORBIS_COMMENT), Ogg pages with their checksums and
the Opus header and comment packets, and MP4 atoms down to the iTunes-style text items of
moov/udta/meta/ilst. As with id3_tags, nothing is checked or mended: a test that wants a
stream at an edge of the format gives the bytes and sizes that make it.
"""

import base64
import struct

# Vorbis comments: a field name, "=", its value; FLAC's block and Opus's packet share them.
VENDOR = b"tolvane tests"


def vorbis_comment(fields, vendor=VENDOR):
    """A comment list: the vendor string, then each (name, value) as NAME=value in UTF-8,
    every length four bytes little-endian; values already bytes are taken as they stand."""
    body = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(fields))
    for name, value in fields:
        text = name.encode("ascii") + b"=" + (
            value if isinstance(value, bytes) else value.encode("utf-8"))
        body += struct.pack("<I", len(text)) + text
    return body


# FLAC's metadata blocks by number.
STREAMINFO, PADDING, APPLICATION, SEEKTABLE, VORBIS_COMMENT, CUESHEET, PICTURE = range(7)
FRONT_COVER = 3


def flac_block(kind, body, last=False, size=None):
    """A metadata block: the last-block bit and the kind in one byte, the body's size in
    three bytes big-endian (or `size`, for a block that claims more or less), the body."""
    size = len(body) if size is None else size
    return bytes([(0x80 if last else 0) | kind]) + size.to_bytes(3, "big") + body


def stream_info(sample_rate=44100, channels=2, bits=16, samples=44100 * 240):
    """STREAMINFO's 34 bytes: block sizes of 4096 samples, frame sizes unknown, the rate,
    channels, bits per sample and samples in 64 bits, and no MD5 sum."""
    packed = (sample_rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | samples
    return struct.pack(">HH", 4096, 4096) + bytes(6) + packed.to_bytes(8, "big") + bytes(16)


def picture_head(data_size, mime=b"image/jpeg", kind=FRONT_COVER):
    """A PICTURE block's body up to its data (the data's `data_size` bytes follow): FLAC's
    block and Vorbis's METADATA_BLOCK_PICTURE comment carry the same bytes."""
    return (struct.pack(">II", kind, len(mime)) + mime + struct.pack(">I", 0) +
            struct.pack(">IIIII", 500, 500, 24, 0, data_size))


def picture(data_size, fill=b"\xaa", mime=b"image/jpeg"):
    return picture_head(data_size, mime) + fill * data_size


def flac(blocks):
    """A FLAC stream's start: the marker, then the metadata blocks (the last marked so)."""
    return b"fLaC" + b"".join(blocks)


def cover_comment(size):
    """A METADATA_BLOCK_PICTURE comment whose base64 value has `size` bytes (a multiple of
    four): a picture of as many bytes as that much base64 holds."""
    body_size = size // 4 * 3
    head = picture_head(body_size - len(picture_head(0)))
    value = base64.b64encode(head + b"\xaa" * (body_size - len(head)))
    return ("METADATA_BLOCK_PICTURE", value)


# Ogg: pages of at most 255 segments of at most 255 bytes, each with a CRC-32 of polynomial
# 04C11DB7h computed most significant bit first, from 0, over the page with its CRC field 0.
def _crc_table():
    table = []
    for byte in range(256):
        crc = byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
        table.append(crc & 0xFFFFFFFF)
    return table


_CRC_TABLE = _crc_table()

# A page's header_type flags.
CONTINUED, FIRST_PAGE, LAST_PAGE = 0x01, 0x02, 0x04


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ _CRC_TABLE[(crc >> 24) ^ byte]
    return crc


def ogg_page(body, lacing, serial, sequence, granule=0, flags=0, crc=None):
    """One page: `lacing` is its segment table, whose values add up to the body's length;
    `crc` other than None gives a page whose checksum is wrong."""
    header = (b"OggS\0" + bytes([flags]) + struct.pack("<qII", granule, serial, sequence) +
              b"\0\0\0\0" + bytes([len(lacing)]) + bytes(lacing))
    page = header + body
    value = ogg_crc(page) if crc is None else crc
    return page[:22] + struct.pack("<I", value) + page[26:]


def ogg_packet_pages(packet, serial, sequence, granule=0, flags=0):
    """A packet laid over as many pages as it needs, from page number `sequence`: 255 bytes
    a segment and 255 segments a page, the pages after the first marked as continued; a
    packet of a whole number of segments ends with a segment of none. `granule` goes on the
    page the packet ends on, -1 (none ends here) on the others."""
    lacing = [255] * (len(packet) // 255) + [len(packet) % 255]
    pages, at = [], 0
    while lacing:
        table, lacing = lacing[:255], lacing[255:]
        size = sum(table)
        pages.append(ogg_page(packet[at:at + size], table, serial, sequence + len(pages),
                              granule if not lacing else -1,
                              (flags if not pages else 0) | (CONTINUED if pages else 0)))
        at += size
    return pages


def opus_head(channels=2, pre_skip=312, input_rate=48000):
    """OpusHead: version 1, the channels, pre-skip, the input's rate, no gain, mapping 0."""
    return b"OpusHead" + struct.pack("<BBHIhB", 1, channels, pre_skip, input_rate, 0, 0)


def opus_tags(fields, vendor=VENDOR):
    return b"OpusTags" + vorbis_comment(fields, vendor)


def vorbis_tags(fields, vendor=VENDOR):
    """Vorbis's comment header: its packet type and name, the comments, the framing bit."""
    return b"\x03vorbis" + vorbis_comment(fields, vendor) + b"\x01"


def opus_stream_start(fields, serial):
    """The pages an Opus file begins with: OpusHead alone on the first page, then OpusTags
    on as many pages as it takes."""
    return ([ogg_page(opus_head(), [19], serial, 0, flags=FIRST_PAGE)] +
            ogg_packet_pages(opus_tags(fields), serial, 1))


def opus_sound_page(serial, sequence, granule, size=200, last=False):
    """A page of one sound packet of `size` bytes (a silent frame's TOC byte and filler)."""
    packet = b"\xfc" + b"\xff" * (size - 1)
    return ogg_packet_pages(packet, serial, sequence, granule, LAST_PAGE if last else 0)[0]


# MP4: atoms of a four-byte big-endian size (their header's eight bytes counted) and a
# four-byte name.
ART, NAM, ALB = b"\xa9ART", b"\xa9nam", b"\xa9alb"


def atom(name, body=b"", size=None):
    return struct.pack(">I", len(body) + 8 if size is None else size) + name + body


def full_atom(name, body, version=0, flags=0):
    return atom(name, bytes([version]) + flags.to_bytes(3, "big") + body)


def ftyp(brand=b"M4A "):
    return atom(b"ftyp", brand + struct.pack(">I", 0x200) + brand + b"isommp42")


def text_item(name, text):
    """An ilst item: its name's atom around a data atom of type 1 (UTF-8) holding `text`."""
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    return atom(name, atom(b"data", struct.pack(">II", 1, 0) + data))


def handler(kind, manufacturer=b"\0\0\0\0"):
    return full_atom(b"hdlr", b"\0\0\0\0" + kind + manufacturer + bytes(8) + b"\0")


def mvhd(timescale=1000, duration=240000):
    return full_atom(b"mvhd", struct.pack(">IIII", 0, 0, timescale, duration) +
                     struct.pack(">IH", 0x10000, 0x100) + bytes(10) +
                     struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000) +
                     bytes(24) + struct.pack(">I", 2))


def sound_track(timescale=44100, duration=44100 * 240):
    """A trak of a sound track's media header and handler, as far as the tools that show a
    file's length look."""
    mdhd = full_atom(b"mdhd", struct.pack(">IIII", 0, 0, timescale, duration) +
                     struct.pack(">HH", 0x55C4, 0))
    return atom(b"trak", atom(b"mdia", mdhd + handler(b"soun")))


def moov(items):
    """moov: the movie header, a sound track, then udta/meta (a handler, ilst of `items`,
    each (name, text))."""
    ilst = atom(b"ilst", b"".join(text_item(name, text) for name, text in items))
    meta = full_atom(b"meta", handler(b"mdir", b"appl") + ilst)
    return atom(b"moov", mvhd() + sound_track() + atom(b"udta", meta))


def mdat_header(size):
    """The header of an mdat of `size` bytes in all, its data to follow."""
    return atom(b"mdat", size=size)


# Files of chunks: DSF and DSDIFF files that mutagen takes for what they are, ffmpeg
# writing neither; their sound is a few bytes of DSD silence.
def dsf(sound=b"\x69" * 4096):
    """A DSF file without a tag: the DSD chunk (its pointer to the tag 0), the fmt chunk of
    a stereo DSD64 stream, and the data chunk."""
    fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, 2, 2822400, 1,
                                len(sound) * 4, 4096, 0)
    data = b"data" + struct.pack("<Q", 12 + len(sound)) + sound
    return b"DSD " + struct.pack("<QQQ", 28, 28 + len(fmt) + len(data), 0) + fmt + data


def dsdiff_chunk(name, body):
    return name + struct.pack(">Q", len(body)) + body + b"\0" * (len(body) % 2)


def dsdiff(sound=b"\x69" * 4096):
    """A DSDIFF file without a tag: FVER, PROP/SND with FS, CHNL and CMPR, the DSD chunk."""
    prop = b"SND " + dsdiff_chunk(b"FS  ", struct.pack(">I", 2822400)) + dsdiff_chunk(
        b"CHNL", struct.pack(">H", 2) + b"SLFTSRGT") + dsdiff_chunk(
        b"CMPR", b"DSD \x0enot compressed\0")
    chunks = (dsdiff_chunk(b"FVER", b"\x01\x05\x00\x00") + dsdiff_chunk(b"PROP", prop) +
              dsdiff_chunk(b"DSD ", sound))
    return b"FRM8" + struct.pack(">Q", 4 + len(chunks)) + b"DSD " + chunks
