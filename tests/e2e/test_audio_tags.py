"""The tags of FLAC, Ogg Vorbis, Opus and MP4 audio files on Linux, end to end: files made
by ffmpeg at run time and tagged by ffmpeg, mutagen and kid3-cli, with covers of MiBs before
the tags and the MP4 index after the sound as well as before it; each entry shows what
mutagen reads, as an MP3 file's would. A file whose bytes are not what its name says shows
no tags. Every way of walking writes the same page."""

import base64
import re
import shutil
import subprocess
import unittest

import mutagen
from mutagen import flac, mp4

from native import INCOMPLETE, PROGRAM, TreeTest, link_for, run, scenarios, tags_not_read
import audio_tags  # noqa: E402  (from the folder native puts on the path)
from strace_runs import STRACE
from walk_modes import MODES, one_by_one, with_workers, without_leak_checks

FFMPEG = shutil.which("ffmpeg", path="/usr/bin:/bin")
KID3 = shutil.which("kid3-cli", path="/usr/bin:/bin")
# ffmpeg's encoder, and its options, for each kind of file.
ENCODERS = {
    ".flac": ["-c:a", "flac"],
    ".ogg": ["-c:a", "libvorbis"],
    ".opus": ["-c:a", "libopus"],
    ".m4a": ["-c:a", "aac"],
}
COVER_BYTES = 5 * 1024 * 1024


def fields_mutagen_reads(path):
    """(artist, title, album) as mutagen reads them, several values joined by " / "."""
    tags = mutagen.File(path).tags
    if isinstance(tags, mp4.MP4Tags):
        artist = tags.get("\xa9ART") or tags.get("aART") or []
        return tuple(" / ".join(values) for values in
                     (artist, tags.get("\xa9nam", []), tags.get("\xa9alb", [])))
    return tuple(" / ".join(tags.get(key, [])) for key in ("artist", "title", "album"))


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
                        *tags, "-f", {".flac": "flac", ".ogg": "ogg", ".opus": "ogg",
                                      ".m4a": "mp4"}[suffix], path],
                       check=True, timeout=60)
        return path

    def shows(self, path, fields=None):
        """The entry of `path` shows `fields`, by default what mutagen reads."""
        self.files[path.name] = fields if fields is not None else fields_mutagen_reads(path)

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
        for name in ["kid3.flac", "kid3.opus", "kid3.m4a"]:
            path = self.sound(name)
            subprocess.run([KID3, "-c", "set artist 'Mötley Crüe'", "-c", "set title 'Öl'",
                            "-c", "set album 'Straße'", path], check=True, timeout=60,
                           stdout=subprocess.DEVNULL)
            self.assertEqual(fields_mutagen_reads(path), ("Mötley Crüe", "Öl", "Straße"))
            self.shows(path)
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

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_reads_cost_a_read_for_each_header_passed_and_no_trailer(self):
        # Read by the walk itself, one by one, where each read can be seen: tags within the
        # first KiB cost that one read, a cover of 5 MiB before them one read more.
        metadata = [("artist", "Wer"), ("title", "Was"), ("album", "Wo")]
        head = [self.sound(name, metadata=metadata)
                for name in ["head.flac", "head.ogg", "head.opus", "head.m4a"]]
        head.append(self.sound("head first.m4a", "-movflags", "+faststart", metadata=metadata))
        covered = self.sound("cover first.flac")
        tags = flac.FLAC(covered)
        tags["artist"] = ["Wer"]
        tags.add_picture(cover())
        tags.save()
        picture_block_first(covered)
        for path, most in [(path, 1) for path in head] + [(covered, 2)]:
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
