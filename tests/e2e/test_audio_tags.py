"""The tags of the audio files other than MP3 on Linux, end to end: files made by ffmpeg at
run time (DSF and DSDIFF files by the tests, which ffmpeg does not write) and tagged by
ffmpeg, mutagen and kid3-cli, with covers of MiBs before the tags and the MP4 index after the
sound as well as before it; each entry shows what mutagen reads, as an MP3 file's would, and
where mutagen reads nothing of a WAV file's INFO or an AIFF file's NAME and AUTH, what
exiftool reads. A file whose bytes are not what its name says shows no tags. Every way of
walking writes the same page."""

import base64
import re
import shutil
import subprocess
import unittest

import json
import struct

import mutagen
from mutagen import aiff, apev2, asf, dsdiff, dsf, flac, id3, mp4, trueaudio, wave

from native import INCOMPLETE, PROGRAM, TreeTest, link_for, run, scenarios, tags_not_read
import audio_tags  # noqa: E402  (from the folder native puts on the path)
import id3_tags  # noqa: E402
from strace_runs import STRACE
from walk_modes import MODES, one_by_one, with_workers, without_leak_checks

FFMPEG = shutil.which("ffmpeg", path="/usr/bin:/bin")
KID3 = shutil.which("kid3-cli", path="/usr/bin:/bin")
EXIFTOOL = shutil.which("exiftool", path="/usr/bin:/bin")
# ffmpeg's encoder, and its options, for each kind of file, and its muxer.
ENCODERS = {
    ".flac": ["-c:a", "flac"],
    ".ogg": ["-c:a", "libvorbis"],
    ".opus": ["-c:a", "libopus"],
    ".m4a": ["-c:a", "aac"],
    ".wav": ["-c:a", "pcm_s16le"],
    ".aiff": ["-c:a", "pcm_s16be"],
    ".aif": ["-c:a", "pcm_s16be"],
    ".aifc": ["-c:a", "pcm_f32be"],  # not PCM of 16 bits: an AIFF-C file
    ".wv": ["-c:a", "wavpack"],
    ".tta": ["-c:a", "tta"],
    ".wma": ["-c:a", "wmav2"],
}
MUXERS = {".flac": "flac", ".ogg": "ogg", ".opus": "ogg", ".m4a": "mp4", ".wav": "wav",
          ".aiff": "aiff", ".aif": "aiff", ".aifc": "aiff", ".wv": "wv", ".tta": "tta",
          ".wma": "asf"}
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
