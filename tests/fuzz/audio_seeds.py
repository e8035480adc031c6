#!/usr/bin/env python3
"""Writes the audio tags fuzzer's seed corpus into audio_tags_corpus/, one file of a format
but MP3 per case (each input is played to every reader). Run it again after changing a
case."""

import pathlib
import struct

ALL = [b"ARTIST=Wer", b"TITLE=Was", b"ALBUM=Wo"]


def vorbis_comment(comments, vendor=b"tolvane seed"):
    out = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))
    return out + b"".join(struct.pack("<I", len(c)) + c for c in comments)


def flac_block(kind, body, last=False):
    return bytes([kind | (0x80 if last else 0)]) + len(body).to_bytes(3, "big") + body


def flac(blocks):
    return b"fLaC" + flac_block(0, b"\x11" * 34) + blocks + b"\xff" * 200


def ogg_page(lacing, body, header_type=0, serial=0x1234, sequence=0):
    return (b"OggS\0" + bytes([header_type]) + b"\0" * 8 +
            struct.pack("<III", serial, sequence, 0) + bytes([len(lacing)]) + bytes(lacing) + body)


def lacing(size):
    return [255] * (size // 255) + [size % 255]


def ogg(packets, most_segments=255):
    return b"".join(ogg_pages(packets, most_segments))


def ogg_pages(packets, most_segments=255):
    """The first packet alone on the first page, the others after it on pages of at most
    `most_segments` segments each, numbered and marked as continuing where they do."""
    pages = [ogg_page(lacing(len(packets[0])), packets[0], 2)]
    values = [v for packet in packets[1:] for v in lacing(len(packet))]
    body = b"".join(packets[1:])
    taken = 0
    for start in range(0, len(values), most_segments):
        part = values[start:start + most_segments]
        continued = 1 if start and values[start - 1] == 255 else 0
        pages.append(ogg_page(part, body[taken:taken + sum(part)], continued,
                              sequence=1 + start // most_segments))
        taken += sum(part)
    return pages


VORBIS_ID = b"\x01vorbis" + b"\x01" * 23
OPUS_ID = b"OpusHead" + b"\x01" * 11
SPEEX_ID = b"Speex   " + b"\x01" * 72
THEORA_ID = b"\x80theora" + b"t" * 35
# FLAC in Ogg: the magic, the mapping's version 1.0, one header packet after it, "fLaC" and
# STREAMINFO; then one metadata block a packet.
OGG_FLAC_ID = b"\x7fFLAC\1\0\0\1fLaC" + flac_block(0, b"\x11" * 34)
VORBIS_PAGES = ogg_pages([VORBIS_ID, b"\x03vorbis" + vorbis_comment(ALL) + b"\x01"])


def atom(kind, body, size=None):
    return struct.pack(">I", 8 + len(body) if size is None else size) + kind + body


def large_atom(kind, body):
    return struct.pack(">I", 1) + kind + struct.pack(">Q", 16 + len(body)) + body


def item(kind, text, data_type=1):
    return atom(kind, atom(b"data", struct.pack(">II", data_type, 0) + text))


FTYP = atom(b"ftyp", b"M4A \0\0\0\0M4A mp42isom")
ITEMS = item(b"\xa9ART", b"Wer") + item(b"\xa9nam", "Grüße".encode()) + item(b"\xa9alb", b"Wo")


def moov(items):
    ilst = atom(b"ilst", items)
    meta = atom(b"meta", b"\0" * 4 + atom(b"hdlr", b"\0" * 8 + b"mdirappl" + b"\0" * 9) + ilst)
    return atom(b"moov", atom(b"mvhd", b"\0" * 100) + atom(b"udta", meta))


def keys(names):
    """A keys atom: its version and flags, the count, each name in the mdta namespace."""
    return atom(b"keys", struct.pack(">II", 0, len(names)) +
                b"".join(struct.pack(">I", 8 + len(n)) + b"mdta" + n for n in names))


MDTA_HANDLER = atom(b"hdlr", b"\0" * 8 + b"mdta" + b"\0" * 13)
KEYED_ITEMS = b"".join(item(struct.pack(">I", n), text)
                       for n, text in [(1, b"Wer"), (2, b"Was"), (3, b"Wo"), (4, b"Lavf")])


def picture(size):
    """A PICTURE block's body: type, MIME type, description, four numbers, `size` of data."""
    return (struct.pack(">II", 3, 10) + b"image/jpeg" + struct.pack(">I", 4) + b"Bild" +
            bytes(16) + struct.pack(">I", size) + b"j" * size)


def id3_tag(size):
    syncsafe = bytes((size >> shift) & 0x7F for shift in (21, 14, 7, 0))
    return b"ID3\4\0\0" + syncsafe + b"\0" * size


def id3v2(frames):
    body = b"".join(name + struct.pack(">I", len(text) + 1) + b"\0\0\3" + text
                    for name, text in frames)
    size = bytes((len(body) >> shift) & 0x7F for shift in (21, 14, 7, 0))
    return b"ID3\4\0\0" + size + body


ID3 = id3v2([(b"TPE1", b"Wer"), (b"TIT2", "Grüße".encode()), (b"TALB", b"Wo")])


def chunk(kind, body, order="<", size_bytes=4):
    size = struct.pack(order + ("I" if size_bytes == 4 else "Q"), len(body))
    return kind + size + body + b"\0" * (len(body) % 2)


def riff(chunks):
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def form(kind, chunks):
    return b"FORM" + struct.pack(">I", 4 + len(chunks)) + kind + chunks


def frm8(chunks):
    return b"FRM8" + struct.pack(">Q", 4 + len(chunks)) + b"DSD " + chunks


def dsf(tag):
    head = b"fmt " + struct.pack("<Q", 52) + b"\1" * 40 + b"data" + struct.pack("<Q", 112) + \
        b"\x69" * 100
    at = 28 + len(head)
    return b"DSD " + struct.pack("<QQQ", 28, at + len(tag), at) + head + tag


WAV_FMT = chunk(b"fmt ", b"\1" * 16)
INFO = chunk(b"LIST", b"INFO" + chunk(b"IART", b"Wer\0") + chunk(b"INAM", "Grüße\0".encode()) +
             chunk(b"IPRD", b"Wo"))

def ape_item(key, value, flags=0):
    return struct.pack("<II", len(value), flags) + key + b"\0" + value


def ape(items, count=None):
    body = b"".join(items)
    return body + b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32,
                                            len(items) if count is None else count, 0) + b"\0" * 8


TRAILER = b"TAG" + b"Was".ljust(30, b"\0") + b"Wer".ljust(30, b"\0") + b"Wo".ljust(30, b"\0") + \
    b"\0" * 35
APE_ITEMS = [ape_item(b"Artist", b"Eins\0Zwei"), ape_item(b"Cover Art (Front)", b"j" * 2000, 2),
             ape_item(b"TITLE", "Grüße".encode()), ape_item(b"album", b"Wo")]

def asf_object(guid, body):
    return guid + struct.pack("<Q", 24 + len(body)) + body


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


ASF_HEADER = bytes.fromhex("3026B2758E66CF11A6D900AA0062CE6C")
ASF_CONTENT = bytes.fromhex("3326B2758E66CF11A6D900AA0062CE6C")
ASF_EXTENDED = bytes.fromhex("40A4D0D207E3D21197F000A0C95EA850")
ASF_EXTENSION = bytes.fromhex("B503BF5F2EA9CF118EE300C00C205365")
ASF_LIBRARY = bytes.fromhex("941C23449894D149A1411D134E457054")


def asf(objects):
    body = b"".join(objects)
    return ASF_HEADER + struct.pack("<QI", 30 + len(body), len(objects)) + b"\1\2" + body + \
        b"\x36\x26\xb2\x75" + b"\0" * 300


def asf_attribute(name, value, kind=0):
    name = utf16(name)
    return struct.pack("<H", len(name)) + name + struct.pack("<HH", kind, len(value)) + value


def asf_library(name, value, kind=0):
    name = utf16(name)
    return struct.pack("<HHHHI", 0, 0, len(name), kind, len(value)) + name + value


SEEDS = {
    "flac_plain": flac(flac_block(4, vorbis_comment(ALL), last=True)),
    "flac_picture_first": flac(flac_block(6, picture(6000)) +
                               flac_block(1, b"\0" * 100) +
                               flac_block(4, vorbis_comment(
                                   [b"artist=Eins", b"ARTIST=Zwei", b"Title=Was"]), last=True)),
    # An ID3 tag before the magic; a picture and the comment whose blocks state wrong sizes.
    "flac_id3_wrong_sizes": id3_tag(500) + flac(
        flac_block(6, picture(3000))[:1] + (100).to_bytes(3, "big") + picture(3000) +
        flac_block(4, vorbis_comment(ALL), last=True)[:1] + (9).to_bytes(3, "big") +
        vorbis_comment(ALL)),
    "flac_sizes_past": flac(flac_block(4, vorbis_comment(ALL))[:4] + b"\0\0\0\0\xff\xff\xff\xff"),
    "ogg_vorbis": ogg([VORBIS_ID, b"\x03vorbis" + vorbis_comment(ALL) + b"\x01",
                       b"\x05vorbis" + b"\x05" * 300]),
    "ogg_opus_split": ogg([OPUS_ID, b"OpusTags" + vorbis_comment(
        [b"METADATA_BLOCK_PICTURE=" + b"Q" * 3000] + ALL, b"v" * 300)], most_segments=3),
    # A page of the comment header repeated.
    "ogg_page_repeated": b"".join((lambda pages: pages[:3] + pages[2:])(ogg_pages(
        [VORBIS_ID, b"\x03vorbis" + vorbis_comment([b"TITLE=" + b"t" * 900] + ALL)],
        most_segments=1))),
    "ogg_speex": ogg([SPEEX_ID, vorbis_comment(
        [b"METADATA_BLOCK_PICTURE=" + b"Q" * 600] + ALL)], most_segments=2),
    # Blocks before the comment, a frame after it.
    "ogg_flac": ogg([OGG_FLAC_ID, flac_block(1, b"\0" * 20), flac_block(4, vorbis_comment(ALL)),
                     b"\xff\xf8" + b"f" * 40]),
    # A video stream's pages first and between, each stream's numbered on its own.
    "ogg_video_first": b"".join(
        [ogg_page(lacing(len(THEORA_ID)), THEORA_ID, 2, serial=9), VORBIS_PAGES[0],
         ogg_page(lacing(20), b"\x81theora" + b"c" * 13, serial=9, sequence=1)] +
        VORBIS_PAGES[1:]),
    "mp4_moov_first": FTYP + moov(ITEMS) + atom(b"mdat", b"\xff" * 500),
    "mp4_moov_last": FTYP + large_atom(b"mdat", b"\xff" * 3000) + moov(
        item(b"aART", b"Band") + atom(b"\xa9nam", atom(b"data", b"\0\0\0\1\0\0\0\0Eins") +
                                      atom(b"data", b"\0\0\0\1\0\0\0\0Zwei"))),
    # aART, then a ©ART of a number and one of implicit text.
    "mp4_album_artist": FTYP + moov(item(b"aART", b"Band") + item(b"\xa9ART", b"\0\7", 21) +
                                    item(b"\xa9nam", b"Was", 0)) + atom(b"mdat", b"\xff" * 100),
    # Items named by a keys atom, as ffmpeg's use_metadata_tags writes them.
    "mp4_keys": FTYP + atom(b"moov", atom(b"mvhd", b"\0" * 100) + atom(b"udta", atom(
        b"meta", b"\0" * 4 + MDTA_HANDLER + keys([b"artist", b"title", b"album", b"encoder"]) +
        atom(b"ilst", KEYED_ITEMS)))) + atom(b"mdat", b"\xff" * 100),
    # QuickTime's meta directly in moov, no version and flags, then udta's iTunes items.
    "mp4_meta_in_moov": FTYP + atom(b"moov", atom(b"meta", MDTA_HANDLER + keys(
        [b"TITLE", b"x" * 40]) + atom(b"ilst", item(b"\0\0\0\1", b"Was"))) + atom(b"udta", atom(
            b"meta", b"\0" * 4 + atom(b"ilst", item(b"\xa9ART", b"Wer"))))),
    "mp4_sizes_past": FTYP + moov(item(b"\xa9nam", b"Was") + atom(b"\xa9ART", b"", 0)),
    "wav_info": riff(WAV_FMT + INFO + chunk(b"data", b"\x55" * 301)),
    "wav_id3": riff(WAV_FMT + INFO + chunk(b"data", b"\x55" * 300) + chunk(b"id3 ", ID3)),
    "aiff_name": form(b"AIFF", chunk(b"NAME", b"Was", ">") + chunk(b"AUTH", b"Wer", ">") +
                      chunk(b"SSND", b"\x55" * 300, ">")),
    "aifc_id3": form(b"AIFC", chunk(b"SSND", b"\x55" * 300, ">") + chunk(b"ID3 ", ID3, ">")),
    "dsdiff_id3": frm8(chunk(b"FVER", b"\1\5\0\0", ">", 8) + chunk(b"DSD ", b"\x69" * 300, ">", 8) +
                       chunk(b"ID3 ", ID3, ">", 8)),
    "dsf_id3": dsf(ID3),
    "wavpack_ape": b"wvpk" + b"\x55" * 300 + ape(APE_ITEMS),
    "monkeys_ape_id3v1": b"MAC " + b"\x55" * 300 + ape(APE_ITEMS[:1], 3) + TRAILER,
    "tak_ape_lyrics": b"tBaK" + b"\x55" * 3000 + ape(APE_ITEMS) + b"LYRICSBEGINla000015LYRICS200" +
    TRAILER,
    "optimfrog_id3v1": b"OFR " + b"\x55" * 300 + TRAILER,
    "asf_descriptions": asf([
        asf_object(ASF_CONTENT, struct.pack("<HHHHH", 8, 8, 0, 0, 0) + utf16("Was") + utf16("Wer")),
        asf_object(ASF_EXTENDED, struct.pack("<H", 3) + asf_attribute("WM/Picture", b"j" * 500, 1) +
                   asf_attribute("WM/AlbumTitle", utf16("Grüße")) +
                   asf_attribute("Author", utf16("Zwei")))]),
    "asf_extension": asf([
        asf_object(ASF_EXTENSION, b"\x11" * 16 + b"\6\0" + struct.pack("<I", 24 + 2 + 60) +
                   asf_object(ASF_LIBRARY, struct.pack("<H", 1) + asf_library(
                       "WM/AlbumArtist", utf16("Band")))),
        asf_object(ASF_EXTENDED, struct.pack("<H", 1) + asf_attribute("Title", utf16("Was")))]),
}

if __name__ == "__main__":
    folder = pathlib.Path(__file__).parent / "audio_tags_corpus"
    folder.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (folder / name).write_bytes(data)
