"""Writes a tree shaped like a music collection, the same bytes on every run.

    make_tree.py ROOT FILES [id3v2 | audio]

About 20 files a folder, folders up to six deep, half of the files MP3s with an ID3
version 1 tag at their end. Files are sparse: an MP3 of several MB costs one block on
disk (its tag), the other files none, so that two million of them fit on a small disk
while every size is what a collection would show.

With id3v2, every MP3 file also begins with an ID3 version 2 tag, as today's taggers write
it: version 2.3 in UTF-16 and 2.4 in UTF-8 by turns, a third of them with a cover picture
of 64 KiB before the text frames (a hole in the file: only the tag's first and last blocks
take disk), and every second one keeps its trailer.

With audio, the same tree, but every third audio file (by its number in the tree) is of
another format in place of the MP3 the id3v2 tree has there, under the same name but for its
ending: FLAC, Opus and M4A an eighteenth each, WAV, AIFF, DSF and DSDIFF, WavPack, Monkey's
Audio and Musepack, and WMA a 54th each; the MP3 files are those of the id3v2 tree. Every one
is tagged:
- FLAC: "fLaC", STREAMINFO, for a third of them a PICTURE block of 64 KiB (a hole, as the
  MP3 covers are), a VORBIS_COMMENT of ARTIST, TITLE and ALBUM, then the sound as a hole;
- Opus: Ogg pages with their checksums, OpusHead, then OpusTags (for a third of them with a
  METADATA_BLOCK_PICTURE comment of 64 KiB first, over two pages written in full, as Ogg
  pages hold their data), a first sound page, a hole, and the last page at the file's end;
- M4A: ftyp, then for every second one moov (with udta/meta/ilst's \xa9ART, \xa9nam and
  \xa9alb) before mdat, for the others mdat (a hole) before moov at the file's end;
- WAV: fmt, for every second one a LIST/INFO chunk before the sound, for the others an ID3
  chunk after it; AIFF, DSF and DSDIFF: their ID3 tag after the sound;
- WavPack, Monkey's Audio, Musepack: the magic, the sound, an APEv2 tag at the end (for
  every second one an ID3v1 tag after it);
- WMA: the ASF header's Content Description and Extended Content Description before the
  sound.
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "scenarios"))
import audio_tags  # noqa: E402  (the tests' own FLAC, Ogg and MP4 tags)
import id3_tags  # noqa: E402  (the tests' own ID3 tags)

FILES_PER_FOLDER = 20
MAX_DEPTH = 6
FOLDER_KINDS = ["Genre", "Artist", "Album", "CD", "Extras", "Takes"]
OTHER_FILES = ["cover.jpg", "folder.jpg", "back.jpg", "booklet.pdf", "info.nfo",
               "notes.txt", "playlist.m3u", "album.cue", "rip.log", "lyrics.txt"]
WORDS = ["Alte", "Lieder", "Nacht", "Blue", "Moon", "Über", "den", "Wolken", "Rain",
         "Song", "Jazz", "Straße", "Night", "Fire", "Köln", "Dance", "Herz", "Time"]


COVER_BYTES = 64 * 1024


def id3v2_parts(k, title, artist, album):
    """The tag's head (its header, and the picture's frame header where it has one), the
    hole of the picture's data, and its text frames."""
    version = 3 if k % 2 == 0 else 4
    text = id3_tags.utf16 if version == 3 else id3_tags.utf8
    frames = b"".join(id3_tags.frame(version, name, text(words)) for name, words in [
        (b"TPE1", artist), (b"TIT2", title), (b"TALB", album)]) + b"\0" * 256
    picture = b""
    hole = COVER_BYTES if k % 3 == 0 else 0
    if hole:
        picture_head = id3_tags.picture(0)
        picture = id3_tags.frame(version, b"APIC", picture_head, size=len(picture_head) + hole)
    return id3_tags.tag(version, picture, size=len(picture) + hole + len(frames)), hole, frames


def fanout_for(folders):
    """The smallest fan-out whose tree of MAX_DEPTH levels has room for `folders`."""
    fanout = 2
    while sum(fanout ** d for d in range(1, MAX_DEPTH + 1)) < folders:
        fanout += 1
    return fanout


def folders(count):
    """Folder paths, breadth first: all of one depth before the next."""
    fanout = fanout_for(count)
    level, made = [""], 0
    for depth in range(MAX_DEPTH):
        next_level = []
        for parent in level:
            for i in range(fanout):
                if made == count:
                    return
                path = os.path.join(parent, "%s %02d" % (FOLDER_KINDS[depth], i + 1))
                made += 1
                next_level.append(path)
                yield path
        level = next_level


def write_sparse(path, size, tail=b"", head=None):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.ftruncate(fd, size)
        if tail:
            os.pwrite(fd, tail, size - len(tail))
        if head:
            start, hole, frames = head
            os.pwrite(fd, start, 0)
            os.pwrite(fd, frames, len(start) + hole)
    finally:
        os.close(fd)


# In the audio tree, audio files by their number in the tree: these of every eighteen are not
# MP3, the last three of them by turns.
OTHER_AUDIO = {0: "flac", 3: "opus", 6: "m4a", 9: ("wav", "aiff", "dsf"),
               12: ("dff", "wv", "ape"), 15: ("mpc", "wma", "wav")}
CYCLE = 18
OPUS_SERIAL = 0x746F6C76
OPUS_RATE = 48000


def flac_pieces(n, title, artist, album):
    """A FLAC file's metadata, as (offset, bytes): a third of them with a cover's hole."""
    blocks = [audio_tags.flac_block(audio_tags.STREAMINFO, audio_tags.stream_info())]
    hole = 0
    if n // CYCLE % 3 == 0:
        hole = COVER_BYTES - len(audio_tags.picture_head(0))  # the picture's data
        blocks.append(audio_tags.flac_block(audio_tags.PICTURE, audio_tags.picture_head(hole),
                                            size=COVER_BYTES))
    start = audio_tags.flac(blocks)
    comment = audio_tags.flac_block(audio_tags.VORBIS_COMMENT, audio_tags.vorbis_comment(
        [("ARTIST", artist), ("TITLE", title), ("ALBUM", album)]), last=True)
    return [(0, start), (len(start) + hole, comment)]


def opus_pieces(n, size, title, artist, album):
    """An Opus file's pages: its headers and first sound page, and its last page at the end;
    a third of them with a cover comment before the text."""
    fields = [("ARTIST", artist), ("TITLE", title), ("ALBUM", album)]
    if n // CYCLE % 3 == 0:
        fields.insert(0, audio_tags.cover_comment(COVER_BYTES))
    pages = audio_tags.opus_stream_start(fields, OPUS_SERIAL)
    pages.append(audio_tags.opus_sound_page(OPUS_SERIAL, len(pages), 960))
    last = audio_tags.opus_sound_page(OPUS_SERIAL, len(pages), OPUS_RATE * 240, last=True)
    return [(0, b"".join(pages)), (size - len(last), last)]


def m4a_pieces(n, size, title, artist, album):
    """An M4A file's atoms: moov before mdat for every second one, after it for the others."""
    start = audio_tags.ftyp()
    moov = audio_tags.moov([(audio_tags.ART, artist), (audio_tags.NAM, title),
                            (audio_tags.ALB, album)])
    mdat = audio_tags.mdat_header(size - len(start) - len(moov))
    if n // CYCLE % 2 == 0:
        return [(0, start + moov + mdat)]
    return [(0, start + mdat), (size - len(moov), moov)]


def id3v2_tag(title, artist, album):
    return id3_tags.tag(4, b"".join(id3_tags.frame(4, name, id3_tags.utf8(words)) for name, words
                                    in [(b"TPE1", artist), (b"TIT2", title), (b"TALB", album)]))


def le_chunk(name, body, size=None):
    size = len(body) if size is None else size
    return name + struct.pack("<I", size) + body + b"\0" * (len(body) % 2)


def be_chunk(name, body, size=None, wide=False):
    size = len(body) if size is None else size
    return name + struct.pack(">Q" if wide else ">I", size) + body + b"\0" * (len(body) % 2)


def wav_pieces(n, size, title, artist, album):
    fmt = le_chunk(b"fmt ", struct.pack("<HHIIHH", 1, 2, 44100, 176400, 4, 16))
    if n // CYCLE % 2 == 0:
        info = le_chunk(b"LIST", b"INFO" + b"".join(le_chunk(name, words.encode() + b"\0")
                                                   for name, words in [(b"IART", artist),
                                                                       (b"INAM", title),
                                                                       (b"IPRD", album)]))
        head = b"WAVE" + fmt + info
        data = le_chunk(b"data", b"", size - 8 - len(head) - 8)
        return [(0, b"RIFF" + struct.pack("<I", size - 8) + head + data)]
    tag = le_chunk(b"id3 ", id3v2_tag(title, artist, album))
    head = b"WAVE" + fmt
    sound = size - 8 - len(head) - 8 - len(tag)
    data = le_chunk(b"data", b"", sound)
    return [(0, b"RIFF" + struct.pack("<I", size - 8) + head + data), (size - len(tag), tag)]


def aiff_pieces(size, title, artist, album):
    tag = be_chunk(b"ID3 ", id3v2_tag(title, artist, album))
    head = b"AIFF" + be_chunk(b"COMM", b"\0\2" + b"\0" * 4 + b"\0\x10" + b"\x40\x0e\xac\x44" +
                              b"\0" * 6)
    sound = size - 8 - len(head) - 8 - len(tag)
    return [(0, b"FORM" + struct.pack(">I", size - 8) + head + be_chunk(b"SSND", b"", sound)),
            (size - len(tag), tag)]


def dsf_pieces(size, title, artist, album):
    tag = id3v2_tag(title, artist, album)
    at = size - len(tag)
    fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, 2, 2822400, 1, 0, 4096, 0)
    data = b"data" + struct.pack("<Q", at - 28 - len(fmt))
    return [(0, b"DSD " + struct.pack("<QQQ", 28, size, at) + fmt + data), (at, tag)]


def dff_pieces(size, title, artist, album):
    tag = be_chunk(b"ID3 ", id3v2_tag(title, artist, album), wide=True)
    head = b"DSD " + be_chunk(b"FVER", b"\1\5\0\0", wide=True)
    sound = size - 12 - len(head) - 12 - len(tag)
    return [(0, b"FRM8" + struct.pack(">Q", size - 12) + head +
             be_chunk(b"DSD ", b"", sound, wide=True)), (size - len(tag), tag)]


APE_MAGICS = {"wv": b"wvpk", "ape": b"MAC ", "mpc": b"MPCK"}


def ape_pieces(n, ending, size, title, artist, album):
    items = b"".join(struct.pack("<II", len(words.encode()), 0) + key + b"\0" + words.encode()
                     for key, words in [(b"Artist", artist), (b"Title", title), (b"Album", album)])
    footer = b"APETAGEX" + struct.pack("<IIII", 2000, len(items) + 32, 3, 0) + b"\0" * 8
    tail = items + footer
    if n // CYCLE % 2 == 0:
        tail += id3_tags.trailer(*(text.encode("latin-1") for text in (title, artist, album)))
    return [(0, APE_MAGICS[ending]), (size - len(tail), tail)]


def asf_object(guid, body):
    return guid + struct.pack("<Q", 24 + len(body)) + body


def wma_pieces(title, artist, album):
    def utf16(text):
        return text.encode("utf-16-le") + b"\0\0"
    strings = [utf16(title), utf16(artist)]
    content = asf_object(bytes.fromhex("3326B2758E66CF11A6D900AA0062CE6C"), struct.pack(
        "<HHHHH", len(strings[0]), len(strings[1]), 0, 0, 0) + b"".join(strings))
    name = utf16("WM/AlbumTitle")
    extended = asf_object(bytes.fromhex("40A4D0D207E3D21197F000A0C95EA850"), struct.pack(
        "<HH", 1, len(name)) + name + struct.pack("<HH", 0, len(utf16(album))) + utf16(album))
    objects = content + extended
    header = bytes.fromhex("3026B2758E66CF11A6D900AA0062CE6C") + struct.pack(
        "<QI", 30 + len(objects), 2) + b"\1\2" + objects
    return [(0, header + bytes.fromhex("3626B2758E66CF11A6D900AA0062CE6C"))]


def audio_file(folder, n, k, title, artist, album, rng):
    """Writes the audio file numbered `n` in the tree (`k` in its folder) of the audio tree;
    whether it is an MP3 file."""
    ending = OTHER_AUDIO.get(n % CYCLE)
    if ending is None:
        return False
    if isinstance(ending, tuple):
        ending = ending[n // CYCLE % 3]
    path = os.path.join(folder, "%02d - %s.%s" % (k + 1, title, ending))
    size = rng.randrange(2_000_000, 9_000_000)
    if ending in ("wav", "aiff", "dff"):
        size -= size % 2  # chunks begin at even offsets: the last, the tag's, too
    if ending == "flac":
        pieces = flac_pieces(n, title, artist, album)
    elif ending == "opus":
        pieces = opus_pieces(n, size, title, artist, album)
    elif ending == "m4a":
        pieces = m4a_pieces(n, size, title, artist, album)
    elif ending == "wav":
        pieces = wav_pieces(n, size, title, artist, album)
    elif ending == "aiff":
        pieces = aiff_pieces(size, title, artist, album)
    elif ending == "dsf":
        pieces = dsf_pieces(size, title, artist, album)
    elif ending == "dff":
        pieces = dff_pieces(size, title, artist, album)
    elif ending == "wma":
        pieces = wma_pieces(title, artist, album)
    else:
        pieces = ape_pieces(n, ending, size, title, artist, album)
    write_pieces(path, size, pieces)
    return True


def write_pieces(path, size, pieces):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.ftruncate(fd, size)
        for offset, data in pieces:
            os.pwrite(fd, data, offset)
    finally:
        os.close(fd)


def fill_folder(folder, count, rng, mode="", first_audio=0):
    """Writes the folder's `count` files; `first_audio`: the number in the tree of its first
    audio file."""
    mp3s = count // 2
    for k in range(mp3s):
        title = " ".join(rng.choice(WORDS) for _ in range(3))
        artist, album = "Artist " + rng.choice(WORDS), "Album " + rng.choice(WORDS)
        if mode == "audio" and audio_file(folder, first_audio + k, k, title, artist, album,
                                          rng):
            continue
        name = "%02d - %s.mp3" % (k + 1, title)
        tail = id3_tags.trailer(*(text.encode("latin-1") for text in (title, artist, album)))
        head = id3v2_parts(k, title, artist, album) if mode in ("id3v2", "audio") else None
        if head and k % 2 == 1:
            tail = b""
        write_sparse(os.path.join(folder, name), rng.randrange(2_000_000, 9_000_000), tail, head)
    for k in range(count - mp3s):
        name = OTHER_FILES[k % len(OTHER_FILES)]
        if k >= len(OTHER_FILES):
            name = "%d-%s" % (k, name)
        write_sparse(os.path.join(folder, name), rng.randrange(0, 600_000))
    return mp3s


def folder_sizes(files):
    """The number of files of each folder, in the order they are written."""
    left = files
    for _ in range(-(-files // FILES_PER_FOLDER)):
        yield min(FILES_PER_FOLDER, left)
        left -= FILES_PER_FOLDER


def make_tree(root, files, mode=""):
    rng = random.Random(1999)
    audio = 0
    sizes = folder_sizes(files)
    for relative in folders(-(-files // FILES_PER_FOLDER)):
        folder = os.path.join(root, relative)
        os.makedirs(folder, exist_ok=True)
        audio += fill_folder(folder, next(sizes), rng, mode, audio)
    return -(-files // FILES_PER_FOLDER)


def tag_counts(files, mode=""):
    """The tree's audio files that end in an ID3v1 trailer, and all its audio files (each
    tagged at its start, but in the trailer tree)."""
    trailers = audio = 0
    for count in folder_sizes(files):
        for k in range(count // 2):
            mp3 = mode != "audio" or (audio + k) % CYCLE not in OTHER_AUDIO
            trailers += mp3 and (mode == "" or k % 2 == 0)
        audio += count // 2
    return trailers, audio


if __name__ == "__main__":
    modes = {(): "", ("id3v2",): "id3v2", ("audio",): "audio"}
    made = make_tree(sys.argv[1], int(sys.argv[2]), modes[tuple(sys.argv[3:])])
    print("%d folders" % made)
