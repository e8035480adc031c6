"""The tags of the audio files other than MP3 on Linux, end to end: files made by ffmpeg at
run time (DSF and DSDIFF files by the tests, which ffmpeg does not write) and tagged by
ffmpeg, mutagen and kid3-cli, with covers of MiBs before the tags and the MP4 index after the
sound as well as before it; each entry shows what mutagen reads, as an MP3 file's would;
where mutagen reads nothing of a WAV file's INFO or an AIFF file's NAME and AUTH, what
exiftool reads, and where it shows MP4 items by their keys' numbers, what ffprobe reads. A
file whose bytes are not what its name says shows no tags. Every way of walking writes the
same page."""

import base64
import json
import re
import shutil
import struct
import subprocess
import unittest

import mutagen
from mutagen import aiff, apev2, asf, dsdiff, dsf, flac, id3, mp4, oggvorbis, trueaudio, wave

from native import INCOMPLETE, PROGRAM, TreeTest, link_for, run, scenarios, tags_not_read
import audio_tags  # noqa: E402  (from the folder native puts on the path)
import id3_tags  # noqa: E402
from strace_runs import STRACE
from walk_modes import MODES, one_by_one, with_workers, without_leak_checks

FFMPEG = shutil.which("ffmpeg", path="/usr/bin:/bin")
FFPROBE = shutil.which("ffprobe", path="/usr/bin:/bin")
KID3 = shutil.which("kid3-cli", path="/usr/bin:/bin")
EXIFTOOL = shutil.which("exiftool", path="/usr/bin:/bin")
# ffmpeg's encoder, and its options, for each kind of file, and its muxer.
ENCODERS = {
    ".flac": ["-c:a", "flac"],
    ".ogg": ["-c:a", "libvorbis"],
    ".opus": ["-c:a", "libopus"],
    ".spx": ["-c:a", "libspeex", "-ar", "16000"],
    ".oga": ["-c:a", "flac"],
    ".m4a": ["-c:a", "aac"],
    ".mp3": ["-c:a", "libmp3lame"],
    ".wav": ["-c:a", "pcm_s16le"],
    ".aiff": ["-c:a", "pcm_s16be"],
    ".aif": ["-c:a", "pcm_s16be"],
    ".aifc": ["-c:a", "pcm_f32be"],  # not PCM of 16 bits: an AIFF-C file
    ".wv": ["-c:a", "wavpack"],
    ".tta": ["-c:a", "tta"],
    ".wma": ["-c:a", "wmav2"],
}
MUXERS = {".flac": "flac", ".ogg": "ogg", ".opus": "ogg", ".spx": "ogg", ".oga": "ogg",
          ".m4a": "mp4", ".mp3": "mp3", ".wav": "wav", ".aiff": "aiff", ".aif": "aiff",
          ".aifc": "aiff", ".wv": "wv", ".tta": "tta", ".wma": "asf"}
# The magic each format of APEv2 tags begins with, for the files ffmpeg does not write: a
# few bytes of it stand for a stream.
APE_MAGICS = {".ape": b"MAC ", ".mpc": b"MPCK", ".ofr": b"OFR ", ".ofs": b"OFR ", ".tak": b"tBaK"}
COVER_BYTES = 5 * 1024 * 1024


def fields_mutagen_reads(path):
    """(artist, title, album) as mutagen reads them, several values joined by " / "."""
    tags = mutagen.File(path).tags
    if tags is None:
        return ()
    if isinstance(tags, id3.ID3):
        return tuple(" / ".join(str(text) for frame in tags.getall(name) for text in frame.text)
                     for name in ("TPE1", "TIT2", "TALB"))
    if isinstance(tags, asf.ASFTags):
        def texts(key):
            return [str(value) for value in tags.get(key, [])
                    if isinstance(value, asf.ASFUnicodeAttribute)]
        return tuple(" / ".join(values) for values in (
            texts("Author") or texts("WM/AlbumArtist"), texts("Title"), texts("WM/AlbumTitle")))
    if isinstance(tags, apev2.APEv2):
        return fields_of_apev2(tags)
    if isinstance(tags, mp4.MP4Tags):
        artist = tags.get("\xa9ART") or tags.get("aART") or []
        return tuple(" / ".join(values) for values in
                     (artist, tags.get("\xa9nam", []), tags.get("\xa9alb", [])))
    return tuple(" / ".join(tags.get(key, [])) for key in ("artist", "title", "album"))


def fields_ffprobe_reads(path):
    """(artist, title, album) as ffprobe reads them: the judge where mutagen shows MP4 items
    by their keys' numbers, or does not look (meta directly in moov)."""
    done = subprocess.run([FFPROBE, "-v", "error", "-show_entries", "format_tags", "-of", "json",
                           path], check=True, capture_output=True, timeout=60)
    tags = json.loads(done.stdout)["format"].get("tags", {})
    return tuple(tags.get(key, "") for key in ("artist", "title", "album"))


def meta_into_moov(path, full=True):
    """Moves an MP4 file's moov/udta/meta, udta's only atom, up into moov in udta's place, as
    QuickTime has it; without `full`, without the version and flags before its atoms, as
    QuickTime's own meta is. moov must come after the sound, whose offsets then stay."""
    data = path.read_bytes()
    moov = data.index(b"moov") - 4
    udta = data.index(b"udta", moov) - 4
    udta_size = int.from_bytes(data[udta:udta + 4], "big")
    meta = data[udta + 8:udta + udta_size]
    assert meta[4:8] == b"meta" and len(meta) == int.from_bytes(meta[:4], "big")
    if not full:
        meta = (len(meta) - 4).to_bytes(4, "big") + b"meta" + meta[12:]
    moov_size = int.from_bytes(data[moov:moov + 4], "big")
    assert data.find(b"mdat") < moov and udta + udta_size == moov + moov_size  # udta last
    moov_size += len(meta) - udta_size
    path.write_bytes(data[:moov] + moov_size.to_bytes(4, "big") + data[moov + 4:udta] + meta)
def fields_of_apev2(tags):
    """(artist, title, album) of an APEv2 tag as mutagen reads it: text items alone, their
    values between NULs joined by " / "."""
    return tuple(" / ".join(tags[key]) if key in tags and tags[key].kind == apev2.TEXT else ""
                 for key in ("Artist", "Title", "Album"))


def ape_item(key, value, binary=False):
    return struct.pack("<II", len(value), 2 if binary else 0) + key + b"\0" + value


def ape_tag(items):
    """An APEv2 tag of `items` (their bytes) in their order, with a header and a footer."""
    body = b"".join(items)
    head = struct.pack("<III", 2000, len(body) + 32, len(items))
    return (b"APETAGEX" + head + struct.pack("<I", 0xA0000000) + b"\0" * 8 + body +
            b"APETAGEX" + head + struct.pack("<I", 0x80000000) + b"\0" * 8)


def fields_exiftool_reads(path, names, charset="UTF8"):
    """(artist, title, album) as exiftool reads them by its `names` of them, a WAV file's
    INFO in `charset`."""
    done = subprocess.run([EXIFTOOL, "-j", "-charset", "RIFF=" + charset, path],
                          stdout=subprocess.PIPE, check=True, timeout=60)
    found = json.loads(done.stdout)[0]
    return tuple(str(found.get(name, "")) if name else "" for name in names)


def with_chunk(path, chunk, big_endian):
    """`path`, a RIFF or AIFF file, with `chunk` (its header and body) added at its end and
    its outer chunk's size made to count it."""
    data = bytearray(path.read_bytes() + chunk)
    data[4:8] = (len(data) - 8).to_bytes(4, "big" if big_endian else "little")
    path.write_bytes(bytes(data))


def id3_chunk(name, tag, big_endian):
    return (name + len(tag).to_bytes(4, "big" if big_endian else "little") + tag +
            b"\0" * (len(tag) % 2))


def cover_first_id3(artist, title, album):
    """An ID3v2.4 tag of a cover of 5 MiB, then the text frames, in UTF-8."""
    frames = id3_tags.frame(4, b"APIC", id3_tags.picture(COVER_BYTES))
    frames += b"".join(id3_tags.frame(4, name, id3_tags.utf8(text)) for name, text in [
        (b"TPE1", artist), (b"TIT2", title), (b"TALB", album)])
    return id3_tags.tag(4, frames)


def cover():
    picture = flac.Picture()
    picture.type = 3
    picture.mime = "image/jpeg"
    picture.data = b"\xff\xd8\xff\xe0" + bytes(range(256)) * (COVER_BYTES // 256)
    return picture


def picture_block_first(path):
    """Moves a FLAC file's PICTURE blocks before its other blocks after STREAMINFO, where
    mutagen, which keeps the comment first, never puts them."""
    data = path.read_bytes()
    at, blocks = 4, []
    while True:
        last, kind = data[at] & 0x80, data[at] & 0x7F
        size = int.from_bytes(data[at + 1:at + 4], "big")
        blocks.append((kind, bytearray(data[at:at + 4 + size])))
        at += 4 + size
        if last:
            break
    info, others = blocks[0], blocks[1:]
    others.sort(key=lambda block: block[0] != 6)
    ordered = [info] + others
    for n, (_, block) in enumerate(ordered):
        block[0] = (block[0] & 0x7F) | (0x80 if n == len(ordered) - 1 else 0)
    path.write_bytes(data[:4] + b"".join(block for _, block in ordered) + data[at:])


def append_to_ilst(path, items):
    """Appends `items` (atoms' bytes) to the end of an MP4 file's moov/udta/meta/ilst, each
    atom around it grown by as much; moov must come after the sound, whose offsets then stay."""
    data = bytearray(path.read_bytes())
    at, end, sizes = 0, len(data), []
    for name in (b"moov", b"udta", b"meta", b"ilst"):
        while data[at + 4:at + 8] != name:
            at += int.from_bytes(data[at:at + 4], "big")
            assert at < end, name
        sizes.append(at)
        end = at + int.from_bytes(data[at:at + 4], "big")
        at += 12 if name == b"meta" else 8
    assert data[4:8] == b"ftyp" and data.find(b"mdat") < sizes[0]
    for at in sizes:
        data[at:at + 4] = (int.from_bytes(data[at:at + 4], "big") + len(items)).to_bytes(4, "big")
    path.write_bytes(bytes(data[:end] + items + data[end:]))


@unittest.skipIf(FFMPEG is None, "ffmpeg is not installed")
class AudioTagsTest(TreeTest):
    def setUp(self):
        super().setUp()
        self.source = self.root / "src"
        self.source.mkdir()
        self.files = {}

    def sound(self, name, *options, metadata=()):
        """Half a second of silence, as ffmpeg writes it for `name`'s kind."""
        path = self.source / name
        suffix = path.suffix if path.suffix in ENCODERS else ".m4a"
        tags = [arg for key, value in metadata for arg in ("-metadata", "%s=%s" % (key, value))]
        subprocess.run([FFMPEG, "-loglevel", "error", "-f", "lavfi", "-i",
                        "anullsrc=r=48000:cl=mono", "-t", "0.5", *ENCODERS[suffix], *options,
                        *tags, "-f", MUXERS[suffix], path],
                       check=True, timeout=60)
        return path

    def shows(self, path, fields=None):
        """The entry of `path` shows `fields`, by default what mutagen reads."""
        self.files[path.name] = fields if fields is not None else fields_mutagen_reads(path)

    def tag_by_kid3(self, path):
        """kid3-cli writes artist, title and album, as mutagen then reads them."""
        subprocess.run([KID3, "-c", "set artist 'Mötley Crüe'", "-c", "set title 'Öl'",
                        "-c", "set album 'Straße'", path], check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        self.assertEqual(fields_mutagen_reads(path), ("Mötley Crüe", "Öl", "Straße"))
        self.shows(path)

    def check_page(self):
        document, _ = self.index(self.source)
        self.assertTrue(document.isascii(), "the page is not ASCII")
        entries = scenarios.split_entries(
            document[document.index(b"<UL>\r\n") + 6:-len(scenarios.FOOTER)])
        for name, fields in self.files.items():
            path = self.source / name
            shown = fields and tuple(scenarios.native_text(f) for f in fields)
            expected = scenarios.entry(link_for(path, self.root), scenarios.native_text(name),
                                       path.stat().st_size, shown or None)
            self.assertIn(expected, entries, name)
        self.assertEqual(len(entries), len(self.files))
        for mode, options in MODES:
            done = run(self.source, self.root / "again.html", **options)
            self.assertEqual((done.returncode, done.stderr), (0, b""), mode)
            self.assertEqual((self.root / "again.html").read_bytes(), document, mode)

    def test_files_tagged_by_ffmpeg(self):
        metadata = [("artist", "Die Ärzte"), ("title", "Schrei nach Liebe <3"),
                    ("album", "Die Bestie in Menschengestalt & Co")]
        for name in ["ffmpeg.flac", "ffmpeg.ogg", "ffmpeg.opus", "ffmpeg.m4a"]:
            path = self.sound(name, metadata=metadata)
            self.assertEqual(fields_mutagen_reads(path), tuple(value for _, value in metadata))
            self.shows(path)
        # The index before the sound, as players that stream want it, and after it.
        self.shows(self.sound("faststart.m4a", "-movflags", "+faststart", metadata=metadata))
        self.shows(self.sound("nothing.flac"), ())
        self.check_page()

    def test_files_tagged_by_mutagen_with_covers_first(self):
        path = self.sound("mutagen.flac")
        tags = flac.FLAC(path)
        tags["artist"] = ["Björk", "Sjón"]
        tags["TITLE"] = ["Jóga 日本"]
        tags["Album"] = ["Homogenic"]
        tags.add_picture(cover())
        tags.save()
        picture_block_first(path)
        self.shows(path, ("Björk / Sjón", "Jóga 日本", "Homogenic"))
        for name in ["mutagen.ogg", "mutagen.opus"]:
            path = self.sound(name)
            tags = mutagen.File(path)
            # The cover first: the comment header then runs over many Ogg pages.
            tags["metadata_block_picture"] = [base64.b64encode(cover().write()).decode()]
            tags["artist"] = ["Sigur Rós"]
            tags["title"] = ["Hoppípolla 𝄞"]
            tags["album"] = ["Takk…"]
            tags.save()
            self.shows(path, ("Sigur Rós", "Hoppípolla 𝄞", "Takk…"))
        for name, options in [("mutagen.m4a", ()), ("mutagen faststart.m4a",
                                                    ("-movflags", "+faststart"))]:
            path = self.sound(name, *options)
            tags = mp4.MP4(path)
            tags["covr"] = [mp4.MP4Cover(cover().data, imageformat=mp4.MP4Cover.FORMAT_JPEG)]
            tags["aART"] = ["Album Artist"]  # shown where ©ART is missing
            tags["\xa9nam"] = ["Kickstart ♥"]
            tags["\xa9alb"] = ["Dr. Feelgood"]
            tags.save()
            self.shows(path, ("Album Artist", "Kickstart ♥", "Dr. Feelgood"))
        self.check_page()

    def test_speex_flac_in_ogg_and_sound_beside_video(self):
        metadata = [("artist", "Die Ärzte"), ("title", "Schrei nach Liebe <3"),
                    ("album", "Die Bestie in Menschengestalt & Co")]
        for name in ["ffmpeg.spx", "ffmpeg.oga"]:
            path = self.sound(name, metadata=metadata)
            self.assertEqual(fields_mutagen_reads(path), tuple(value for _, value in metadata))
            self.shows(path)
        for name in ["mutagen.spx", "mutagen.oga"]:
            path = self.sound(name)
            tags = mutagen.File(path)
            # The cover first: the comment then runs over many Ogg pages.
            tags["metadata_block_picture"] = [base64.b64encode(cover().write()).decode()]
            tags["artist"] = ["Sigur Rós", "Jónsi"]
            tags["title"] = ["Hoppípolla 𝄞"]
            tags["album"] = ["Takk…"]
            tags.save()
            self.shows(path)
        # Theora's stream first, then Vorbis's, each with a comment of its own: the sound's
        # is shown, as mutagen reads it when asked for the Vorbis stream (asked for the file,
        # it takes the video's).
        path = self.source / "video first.ogg"
        subprocess.run([FFMPEG, "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=size=64x48:rate=5", "-f", "lavfi", "-i",
                        "anullsrc=r=48000:cl=mono", "-t", "0.5", "-c:v", "libtheora",
                        "-c:a", "libvorbis", "-metadata:s:v:0", "artist=Falsch",
                        "-metadata:s:v:0", "title=Video", "-metadata:s:a:0", "artist=Wer",
                        "-metadata:s:a:0", "title=Was", "-metadata:s:a:0", "album=Wo",
                        "-f", "ogg", path], check=True, timeout=60)
        self.assertEqual(fields_mutagen_reads(path)[:2], ("Falsch", "Video"))
        vorbis = oggvorbis.OggVorbis(path).tags
        self.shows(path, tuple(" / ".join(vorbis.get(key, [])) for key in ("artist", "title",
                                                                            "album")))
        self.assertEqual(self.files[path.name], ("Wer", "Was", "Wo"))
        self.check_page()

    @unittest.skipIf(FFPROBE is None, "ffprobe is not installed")
    def test_mp4_items_named_by_keys_and_meta_directly_in_moov(self):
        # ffmpeg's use_metadata_tags: items numbered by a keys atom. mutagen shows them by
        # their numbers only, ffprobe by their names.
        metadata = [("artist", "Die Ärzte"), ("title", "Schrei nach Liebe <3"),
                    ("album", "Die Bestie in Menschengestalt & Co")]
        expected = tuple(value for _, value in metadata)
        keyed = [self.sound(name, "-movflags", flags, metadata=metadata)
                 for name, flags in [("keys.m4a", "use_metadata_tags"),
                                     ("keys faststart.m4a", "use_metadata_tags+faststart")]]
        self.assertEqual(fields_mutagen_reads(keyed[0]), ("", "", ""))
        self.assertIn("\0\0\0\1", mp4.MP4(keyed[0]).tags)
        # meta directly in moov, as QuickTime puts it, with keys and with iTunes's items:
        # mutagen does not look there.
        inside = [self.sound("keys in moov.m4a", "-movflags", "use_metadata_tags",
                             metadata=metadata),
                  self.sound("quicktime meta.m4a", "-movflags", "use_metadata_tags",
                             metadata=metadata),
                  self.sound("itunes in moov.m4a", metadata=metadata)]
        for path, full in zip(inside, [True, False, True]):
            meta_into_moov(path, full)
            self.assertIsNone(mutagen.File(path).tags)
        for path in keyed + inside:
            self.assertEqual(fields_ffprobe_reads(path), expected, path.name)
            self.shows(path, fields_ffprobe_reads(path))
        self.check_page()

    @unittest.skipIf(KID3 is None, "kid3-cli is not installed")
    def test_files_tagged_by_kid3(self):
        # (kid3-cli fails to write the Ogg Vorbis files ffmpeg makes: Opus stands for Ogg.)
        # A title that ffmpeg writes first, into WAV's INFO and AIFF's NAME, gives way to
        # the ID3 tag.
        for name in ["kid3.flac", "kid3.opus", "kid3.m4a", "kid3.wav", "kid3.aiff"]:
            path = self.sound(name, metadata=[("title", "Von ffmpeg")])
            self.tag_by_kid3(path)
        self.check_page()

    def test_a_file_whose_bytes_are_not_what_its_name_says_shows_no_tags(self):
        metadata = [("artist", "Wer"), ("title", "Was"), ("album", "Wo")]
        flac_file = self.sound("real.flac", metadata=metadata)
        ogg_file = self.sound("real.ogg", metadata=metadata)
        for name, data in [("flac named.ogg", flac_file.read_bytes()),
                           ("ogg named.m4a", ogg_file.read_bytes()),
                           ("ogg named.flac", ogg_file.read_bytes()),
                           ("tag only.mp4", b"\0\0\0\x08free" + flac_file.read_bytes())]:
            (self.source / name).write_bytes(data)
            self.files[name] = ()
        self.shows(flac_file)
        self.shows(ogg_file)
        self.check_page()

    def test_tags_that_taggers_read_otherwise_than_at_first_sight(self):
        # Two frames of one kind: mutagen joins their values.
        path = self.sound("two artists.mp3", "-write_id3v2", "0")
        frames = b"".join(id3_tags.frame(3, name, id3_tags.latin1(text)) for name, text in [
            (b"TPE1", "piman"), (b"TIT2", "Titel"), (b"TPE1", "jzig"), (b"TALB", "Album")])
        path.write_bytes(id3_tags.tag(3, frames) + path.read_bytes())
        self.assertEqual(fields_mutagen_reads(path), ("piman / jzig", "Titel", "Album"))
        self.shows(path)
        # A version 1 field of UTF-8 cut at its 30 bytes inside a character: the characters
        # before the cut (where mutagen takes every such field for ISO-8859-1).
        path = self.sound("cut.mp3", "-write_id3v2", "0")
        cut = "Grüße aus Köln über die Bürger".encode()[:30]
        path.write_bytes(path.read_bytes() + id3_tags.trailer(title=cut, artist=b"Wer"))
        self.shows(path, ("Wer", "Grüße aus Köln über die B", ""))
        # aART stands for the artist where ©ART is missing, and where a later ©ART holds a
        # number and no text.
        path = self.sound("album artist.m4a")
        tags = mp4.MP4(path)
        tags["aART"] = ["Band"]
        tags["\xa9nam"] = ["Titel"]
        tags.save()
        append_to_ilst(path, audio_tags.atom(audio_tags.ART, audio_tags.atom(
            b"data", (21).to_bytes(4, "big") + bytes(4) + b"\0\7")))
        self.assertEqual(fields_mutagen_reads(path), ("Band", "Titel", ""))
        self.shows(path)
        # A key that only begins with a wanted one is another key.
        for name in ["prefix.flac", "prefix.ogg"]:
            path = self.sound(name)
            tags = mutagen.File(path)
            for key, value in [("TITLE1", "Wrong"), ("TITLE", "Right"), ("ARTIST", "A"),
                               ("ALBU", "Nein")]:
                tags[key] = [value]
            tags.save()
            self.assertEqual(fields_mutagen_reads(path), ("A", "Right", ""))
            self.shows(path)
        self.check_page()

    def test_flac_files_that_readers_read_past_what_their_blocks_say(self):
        # An ID3 version 2 tag before "fLaC", which readers pass over.
        path = self.sound("id3 first.flac", metadata=[("artist", "Wer"), ("title", "Was")])
        path.write_bytes(id3_tags.tag(3, id3_tags.frame(3, b"TIT2", id3_tags.latin1("Falsch")) +
                                      bytes(3000)) + path.read_bytes())
        self.assertEqual(fields_mutagen_reads(path), ("Wer", "Was", ""))
        self.shows(path)
        # A cover first whose block states a size too small or too large, and a comment
        # block that states too little: readers follow the lengths within the blocks.
        for name, picture_change, comment_change in [("picture small.flac", -3000, 0),
                                                     ("picture large.flac", 5000, -7)]:
            path = self.sound(name)
            tags = flac.FLAC(path)
            tags["artist"] = ["Björk"]
            tags["title"] = ["Jóga"]
            tags.add_picture(cover())
            tags.save()
            picture_block_first(path)
            data = bytearray(path.read_bytes())
            at = 4
            while True:
                kind, size = data[at] & 0x7F, int.from_bytes(data[at + 1:at + 4], "big")
                change = {audio_tags.PICTURE: picture_change,
                          audio_tags.VORBIS_COMMENT: comment_change}.get(kind, 0)
                data[at + 1:at + 4] = (size + change).to_bytes(3, "big")
                if data[at] & 0x80:
                    break
                at += 4 + size
            path.write_bytes(bytes(data))
            self.assertEqual(fields_mutagen_reads(path), ("Björk", "Jóga", ""))
            self.shows(path)
    @unittest.skipIf(EXIFTOOL is None, "exiftool is not installed")
    def test_wav_and_aiff_files_tagged_by_ffmpeg(self):
        metadata = [("artist", "Die Ärzte"), ("author", "Die Ärzte"),
                    ("title", "Schrei nach Liebe <3"), ("album", "Die Bestie & Co")]
        # Without an ID3 tag, which mutagen would read: WAV's INFO, AIFF's AUTH and NAME.
        info = self.sound("ffmpeg.wav", metadata=metadata)
        self.assertIsNone(mutagen.File(info).tags)
        self.shows(info, fields_exiftool_reads(info, ("Artist", "Title", "Product")))
        self.assertEqual(self.files[info.name], ("Die Ärzte", "Schrei nach Liebe <3",
                                                 "Die Bestie & Co"))
        for name in ["ffmpeg.aiff", "ffmpeg.aif"]:
            names = self.sound(name, metadata=metadata)
            self.assertIsNone(mutagen.File(names).tags)
            # exiftool takes AIFF's text for Mac OS Roman; ffmpeg writes UTF-8, which the
            # page shows as such.
            self.shows(names, tuple(value.encode("mac_roman").decode("utf-8") for value in
                                    fields_exiftool_reads(names, ("Author", "Name", None))))
            self.assertEqual(self.files[names.name], ("Die Ärzte", "Schrei nach Liebe <3", ""))
        # With one, which ffmpeg writes for AIFF and AIFF-C alone.
        for name in ["ffmpeg id3.aiff", "ffmpeg id3.aifc"]:
            path = self.sound(name, "-write_id3v2", "1", metadata=metadata)
            self.assertEqual(fields_mutagen_reads(path), ("Die Ärzte", "Schrei nach Liebe <3",
                                                          "Die Bestie & Co"))
            self.shows(path)
        self.assertEqual((self.source / "ffmpeg id3.aifc").read_bytes()[8:12], b"AIFC")
        self.check_page()

    def test_wav_aiff_dsf_and_dsdiff_files_tagged_by_mutagen_with_covers_first(self):
        # mutagen's own ID3 chunk, after the sound, beside ffmpeg's INFO, which it hides.
        for name, kind in [("mutagen.wav", wave.WAVE), ("mutagen.aiff", aiff.AIFF)]:
            path = self.sound(name, metadata=[("title", "Nur INFO"), ("author", "Nur AUTH")])
            tags = kind(path)
            tags.add_tags()
            tags.tags.add(id3.TPE1(encoding=3, text=["Björk", "Sjón"]))
            tags.tags.add(id3.TIT2(encoding=1, text=["Jóga 日本"]))
            tags.save()
            self.shows(path, ("Björk / Sjón", "Jóga 日本", ""))
        (self.source / "mutagen.dsf").write_bytes(audio_tags.dsf())
        (self.source / "mutagen.dff").write_bytes(audio_tags.dsdiff())
        for name, kind in [("mutagen.dsf", dsf.DSF), ("mutagen.dff", dsdiff.DSDIFF)]:
            tags = kind(self.source / name)
            tags.add_tags()
            tags.tags.add(id3.TPE1(encoding=3, text=["Sigur Rós"]))
            tags.tags.add(id3.TIT2(encoding=3, text=["Hoppípolla 𝄞"]))
            tags.tags.add(id3.TALB(encoding=3, text=["Takk…"]))
            tags.tags.add(id3.APIC(encoding=0, mime="image/jpeg", type=3, data=cover().data))
            tags.save()
            self.shows(self.source / name, ("Sigur Rós", "Hoppípolla 𝄞", "Takk…"))
        # The cover of 5 MiB before the text frames, as mutagen never writes them, in both
        # spellings of WAV's chunk.
        for name, chunk, big_endian in [("cover first.wav", b"id3 ", False),
                                        ("cover first ID3.wav", b"ID3 ", False),
                                        ("cover first.aiff", b"ID3 ", True)]:
            path = self.sound(name)
            with_chunk(path, id3_chunk(chunk, cover_first_id3("Wer", "Was", "Wo"), big_endian),
                       big_endian)
            self.assertEqual(fields_mutagen_reads(path), ("Wer", "Was", "Wo"))
            self.shows(path)
        self.check_page()

    def test_apev2_tags_of_every_format_that_has_them(self):
        metadata = [("artist", "Die Ärzte"), ("title", "Schrei nach Liebe <3"),
                    ("album", "Die Bestie & Co")]
        path = self.sound("ffmpeg.wv", metadata=metadata)
        self.assertEqual(fields_mutagen_reads(path), tuple(value for _, value in metadata))
        self.shows(path)
        # mutagen's tag, after the stream's magic and some sound, an ID3v1 tag after it;
        # several values of one item.
        for suffix, magic in APE_MAGICS.items():
            path = self.source / ("mutagen" + suffix)
            path.write_bytes(magic + bytes(300000))
            tags = apev2.APEv2()
            tags["Artist"] = ["Björk", "Sjón"]
            tags["TITLE"] = "Jóga 日本"
            tags["album"] = "Homogenic"
            tags.save(path)
            with open(path, "ab") as file:
                file.write(id3_tags.trailer(b"Alt", b"Alt", b"Alt"))
            self.assertEqual(fields_of_apev2(apev2.APEv2(path)),
                             ("Björk / Sjón", "Jóga 日本", "Homogenic"))
            self.shows(path, fields_of_apev2(apev2.APEv2(path)))
        # The cover of 5 MiB first, which mutagen never writes so.
        path = self.sound("cover first.wv")
        with open(path, "ab") as file:
            file.write(ape_tag([ape_item(b"Cover Art (Front)", b"cover.jpg\0" + cover().data, True),
                                ape_item(b"Artist", "Sigur Rós".encode()),
                                ape_item(b"Title", "Hoppípolla 𝄞".encode())]))
        self.assertEqual(fields_mutagen_reads(path), ("Sigur Rós", "Hoppípolla 𝄞", ""))
        self.shows(path)
        # No APEv2 tag: the ID3v1 tag, as mutagen reads it as ID3.
        path = self.source / "id3v1 only.mpc"
        path.write_bytes(b"MPCK" + bytes(3000) + id3_tags.trailer(b"Was", b"Wer", b"Wo"))
        self.assertRaises(apev2.APENoHeaderError, apev2.APEv2, path)
        self.assertEqual(tuple(str(id3.ID3(path)[name]) for name in ("TPE1", "TIT2", "TALB")),
                         ("Wer", "Was", "Wo"))
        self.shows(path, ("Wer", "Was", "Wo"))
        # A TrueAudio file: ffmpeg writes an APEv2 tag, which mutagen does not read there,
        # mutagen an ID3v2 tag before the stream.
        path = self.sound("ffmpeg.tta", metadata=metadata)
        self.assertEqual(fields_mutagen_reads(path), ())
        self.shows(path)
        path = self.sound("mutagen.tta")
        tags = trueaudio.TrueAudio(path)
        tags.add_tags()
        tags.tags.add(id3.TPE1(encoding=3, text=["Mötley Crüe"]))
        tags.save()
        self.shows(path)
        self.check_page()

    def test_asf_files_tagged_by_ffmpeg_mutagen_and_kid3(self):
        metadata = [("artist", "Die Ärzte"), ("title", "Schrei nach Liebe <3"),
                    ("album", "Die Bestie & Co")]
        path = self.sound("ffmpeg.wma", metadata=metadata)
        # ffmpeg writes the artist twice, as Author in both descriptions.
        self.assertEqual(fields_mutagen_reads(path), ("Die Ärzte / Die Ärzte",
                                                      "Schrei nach Liebe <3", "Die Bestie & Co"))
        self.shows(path)
        # mutagen's, a cover of 5 MiB among them, which it keeps in the Metadata Library
        # object.
        path = self.sound("mutagen.wma")
        tags = asf.ASF(path)
        tags["Author"] = ["Björk", "Sjón"]
        tags["Title"] = ["Jóga 日本"]
        tags["WM/AlbumTitle"] = ["Homogenic"]
        tags["WM/Picture"] = [asf.ASFByteArrayAttribute(b"\3" + cover().data)]
        tags.save()
        self.assertEqual(fields_mutagen_reads(path), ("Björk / Sjón", "Jóga 日本", "Homogenic"))
        self.shows(path)
        # The album's artist where no Author is.
        path = self.sound("album artist.wma", metadata=[("title", "Was")])
        tags = asf.ASF(path)
        tags["WM/AlbumArtist"] = ["Band"]
        tags.save()
        self.assertEqual(fields_mutagen_reads(path), ("Band", "Was", ""))
        self.shows(path)
        if KID3 is not None:
            path = self.sound("kid3.wma")
            self.tag_by_kid3(path)
        self.check_page()

    def test_every_format_gives_the_same_fields_in_every_way_of_walking(self):
        # More files of each reader's kind than a gatherer reads at once, whose tags run
        # past the first read: a footer's tag back from the end, a chunk's after the sound.
        sounds = {}
        for suffix in [".wav", ".aiff"]:
            sounds[suffix] = self.root / ("sound" + suffix)
            self.sound("sound" + suffix).rename(sounds[suffix])
        for n in range(40):
            for suffix, magic in [(".wv", b"wvpk"), (".ape", b"MAC "), (".mpc", b"MPCK")]:
                path = self.source / ("%02d%s" % (n, suffix))
                path.write_bytes(magic + bytes(20000))
                tags = apev2.APEv2()
                tags["Comment"] = "c" * 3000
                tags["Title"] = "Titel %d" % n
                tags.save(path)
                self.shows(path, ("", "Titel %d" % n, ""))
            for suffix, chunk, big_endian in [(".wav", b"id3 ", False), (".aiff", b"ID3 ", True)]:
                path = self.source / ("%02d%s" % (n, suffix))
                shutil.copyfile(sounds[suffix], path)
                with_chunk(path, id3_chunk(chunk, cover_first_id3("Wer", "Titel %d" % n, "Wo"),
                                           big_endian), big_endian)
                self.shows(path, ("Wer", "Titel %d" % n, "Wo"))
        self.check_page()

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_reads_cost_a_read_for_each_header_passed_and_no_trailer(self):
        # Read by the walk itself, one by one, where each read can be seen: tags within the
        # first KiB cost that one read, a cover of 5 MiB before them one read more.
        metadata = [("artist", "Wer"), ("title", "Was"), ("album", "Wo")]
        head = [self.sound(name, metadata=metadata)
                for name in ["head.flac", "head.ogg", "head.opus", "head.m4a", "head.wav",
                             "head.aiff", "head.wma"]]
        head.append(self.sound("head first.m4a", "-movflags", "+faststart", metadata=metadata))
        covered = self.sound("cover first.flac")
        tags = flac.FLAC(covered)
        tags["artist"] = ["Wer"]
        tags.add_picture(cover())
        tags.save()
        picture_block_first(covered)
        # The ID3 chunk after the sound: a read more.
        after = self.sound("after sound.aiff", "-write_id3v2", "1", metadata=metadata)
        for path, most in [(path, 1) for path in head] + [(covered, 2), (after, 2)]:
            with self.subTest(path.name):
                log = self.root / "reads.log"
                subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=pread64", "-P",
                                path, PROGRAM, self.source, self.root / "index.html"],
                               stdout=subprocess.DEVNULL, check=True, timeout=120,
                               **without_leak_checks({"preexec_fn": one_by_one}))
                reads = re.findall(r"pread64\(\d+, .*, (\d+), (\d+)\)", log.read_text())
                self.assertTrue(1 <= len(reads) <= most, reads)
                self.assertNotIn(str(path.stat().st_size - 128), [at for _, at in reads])
                self.assertIn(b"Wer", (self.root / "index.html").read_bytes())

    def test_tags_past_a_readers_bound_are_named_and_the_run_ends_incomplete(self):
        # More blocks before the comment than the FLAC reader follows: the file is shown
        # without the tags it may hold, named, and the page does not pass for whole.
        blocks = [audio_tags.flac_block(audio_tags.STREAMINFO, audio_tags.stream_info())]
        blocks += [audio_tags.flac_block(audio_tags.PADDING, b"")] * 1100
        blocks.append(audio_tags.flac_block(audio_tags.VORBIS_COMMENT, audio_tags.vorbis_comment(
            [("ARTIST", "Zu weit")]), last=True))
        path = self.source / "many blocks.flac"
        path.write_bytes(audio_tags.flac(blocks) + bytes(4000))
        for mode, options in [("", {})] + MODES:
            with self.subTest(mode):
                done = run(self.source, self.root / "index.html", **options)
                self.assertEqual(done.returncode, INCOMPLETE)
                self.assertEqual(tags_not_read(done.stderr), [
                    (bytes(path), "Die Tags sind zu gro\u00df zum Lesen")])
                self.assertNotIn(b"Zu weit", (self.root / "index.html").read_bytes())

    def test_an_ogg_file_whose_comment_pages_do_not_follow_each_other_is_named(self):
        # A page repeated inside the comment header: mutagen refuses the file, and the page
        # shows the file without tags, names it and does not pass for whole.
        fields = [audio_tags.cover_comment(200000), ("ARTIST", "Wer"), ("TITLE", "Was")]
        pages = audio_tags.opus_stream_start(fields, serial=7)
        self.assertGreater(len(pages), 3)
        pages.insert(2, pages[2])
        path = self.source / "repeated page.opus"
        path.write_bytes(b"".join(pages) + audio_tags.opus_sound_page(7, len(pages), 960, last=True))
        with self.assertRaises(Exception):
            mutagen.File(path)
        for mode, options in [("", {})] + MODES:
            with self.subTest(mode):
                done = run(self.source, self.root / "index.html", **options)
                self.assertEqual(done.returncode, INCOMPLETE)
                self.assertEqual(tags_not_read(done.stderr), [
                    (bytes(path), "Die Tags sind zu gro\u00df zum Lesen")])
                self.assertNotIn(b"Wer", (self.root / "index.html").read_bytes())
    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_tags_past_a_readers_bound_are_read_once(self):
        # A worker's reader that stops at its bound hands over what it found and that it
        # stopped: the walk names the file without reading its blocks once more itself.
        blocks = [audio_tags.flac_block(audio_tags.STREAMINFO, audio_tags.stream_info())]
        blocks += [audio_tags.flac_block(audio_tags.PADDING, b"")] * 1100
        path = self.source / "many blocks.flac"
        path.write_bytes(audio_tags.flac(blocks) + bytes(4000))
        log = self.root / "reads.log"
        done = subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=pread64", "-P", path,
                               PROGRAM, self.source, self.root / "index.html"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120,
                              **without_leak_checks(with_workers(2)))
        self.assertEqual(done.returncode, INCOMPLETE)
        self.assertEqual(tags_not_read(done.stderr), [
            (bytes(path), "Die Tags sind zu gro\u00df zum Lesen")])
        self.assertNotIn("pread64(", log.read_text())


if __name__ == "__main__":
    unittest.main()
