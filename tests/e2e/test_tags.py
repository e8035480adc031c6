"""The tags of MP3 files on Linux, end to end: files tagged by Debian's taggers (lame,
mutagen, id3v2, eyeD3, kid3-cli) at run time, covers of many MiB before the text frames
among them, and hand-made tags at the edges of the format; each
field from the ID3v2 tag where it has it, else from the trailer, decoded and written as
names are, so that the page is ASCII without a NUL byte. Every way of walking writes the
same page."""

import os
import re
import subprocess
import unittest

from mutagen import id3

from native import INCOMPLETE, PROGRAM, TreeTest, link_for, run, scenarios, tags_not_read
from strace_runs import STRACE
from walk_modes import MODES, without_leak_checks

# The tags' bytes, beside the scenarios on the path native.py sets.
from id3_tags import (EXTENDED, UNSYNCHRONISED, extended_header, frame, latin1,  # noqa: E402
                      picture, tag, utf8)

SOUND_BYTES = 40000  # of raw silence, some ten frames of MPEG audio


# (file name, its head, its trailer, the fields shown or None): the edges of the format.
EDGES = [
    ("v22.mp3", tag(2, frame(2, b"TT2", latin1("Titel")) + frame(2, b"TP1", latin1("Wer")) +
                    frame(2, b"TAL", latin1("Wo"))), None, ("Wer", "Titel", "Wo")),
    ("unsync.mp3", tag(3, frame(3, b"TIT2", b"\0\xff\0\xff\0x", size=4) +
                       frame(3, b"TPE1", latin1("Danach")), flags=UNSYNCHRONISED), None,
     ("Danach", "\xff\xffx", "")),
    ("extended.mp3", tag(4, extended_header(4) + frame(4, b"TIT2", utf8("Nach")),
                         flags=EXTENDED), None, ("", "Nach", "")),
    ("plain.mp3", tag(4, frame(4, b"APIC", picture(300), plain=True) +
                      frame(4, b"TIT2", utf8("Plain"), plain=True) +
                      frame(4, b"TPE1", utf8("Auch"), plain=True)), None, ("Auch", "Plain", "")),
    ("picture.mp3", tag(3, frame(3, b"APIC", picture(300000)) +
                        frame(3, b"TIT2", latin1("Hinter dem Bild"))), None,
     ("", "Hinter dem Bild", "")),
    ("past the file.mp3", tag(3, frame(3, b"TIT2", latin1("Da")) +
                              frame(3, b"TPE1", latin1("Ab"), size=10**6), size=10**7), None,
     ("Ab", "Da", "")),
    ("zero and cut.mp3", tag(3, frame(3, b"TPE1", b"") + frame(3, b"TIT2", latin1("Weiter")) +
                             b"TALB\0\0"), None, ("", "Weiter", "")),
    ("beside v1.mp3", tag(3, frame(3, b"TIT2", latin1("Neu"))),
     scenarios.tag(b"Alt", b"Wer alt", b"Album alt"), ("Wer alt", "Neu", "Album alt")),
    ("v1 latin1.mp3", b"", scenarios.tag(b"M\xe4nner", b"Die \xc4rzte", b"<Blau>"),
     ("Die \xc4rzte", "M\xe4nner", "<Blau>")),
    ("v1 utf8.mp3", b"", scenarios.tag("Männer".encode(), "Die Ärzte".encode(), "€".encode()),
     ("Die \xc4rzte", "M\xe4nner", "\u20ac")),
    ("no tag.mp3", tag(3, frame(3, b"TIT2", latin1(""))), None, None),
    ("not mp3.txt", tag(3, frame(3, b"TIT2", latin1("Nie"))), scenarios.tag(b"a", b"b", b"c"),
     None),
]


def tagger(*command, env=None):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=env)


def mutagen(path, version, encoding, artists, title, album):
    """Tags with Debian's python3-mutagen, as its users' programs write them."""
    tags = id3.ID3()
    tags.add(id3.TPE1(encoding=encoding, text=artists))
    tags.add(id3.TIT2(encoding=encoding, text=[title]))
    tags.add(id3.TALB(encoding=encoding, text=[album]))
    tags.save(path, v2_version=version)


def frame_size(version, size_bytes):
    if version == 4:
        return sum(b << shift for b, shift in zip(size_bytes, (21, 14, 7, 0)))
    return int.from_bytes(size_bytes, "big")


def frames_of(data):
    """The frames of the 2.3 or 2.4 tag that `data` begins with, each whole, in their order,
    and where they end."""
    version, end, at = data[3], 10 + frame_size(4, data[6:10]), 10
    frames = []
    while at + 10 <= end and data[at:at + 4] != b"\0\0\0\0":
        size = frame_size(version, data[at + 4:at + 8])
        frames.append(data[at:at + 10 + size])
        at += 10 + size
    return frames, at


def cover_first(path):
    """Moves the cover before the other frames, where mutagen, which writes the text frames
    first, never puts it; the tag keeps its size."""
    data = path.read_bytes()
    frames, end = frames_of(data)
    frames.sort(key=lambda frame: frame[:4] != b"APIC")
    path.write_bytes(data[:10] + b"".join(frames) + data[end:])


COVER = ("Mötley Crüe", "Kickstart ♥", "Dr. Feelgood")
COVER_MIB = [1.6, 5, 16]


def fields_mutagen_reads(path):
    tags = id3.ID3(path)
    return tuple(" / ".join(str(text) for text in tags[name].text) if name in tags else ""
                 for name in ("TPE1", "TIT2", "TALB"))


class TagsTest(TreeTest):
    def sound(self, name):
        """A short MP3 file of silence, made by lame, without a tag."""
        raw = self.root / "silence.raw"
        if not raw.exists():
            raw.write_bytes(b"\0" * SOUND_BYTES)
        path = self.root / "src" / name
        path.parent.mkdir(exist_ok=True)
        tagger("lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-m", "m", raw, path)
        return path

    def check_page(self, files):
        """Indexes the source folder in every way of walking; each page the same, ASCII
        without NUL, with each file's entry as `files` (name: shown fields) says."""
        document, _ = self.index(self.root / "src")
        self.assertTrue(document.isascii(), "the page is not ASCII")
        self.assertNotIn(b"\0", document)
        entries = scenarios.split_entries(
            document[document.index(b"<UL>\r\n") + 6:-len(scenarios.FOOTER)])
        for name, fields in files.items():
            path = self.root / "src" / name
            shown = fields and tuple(scenarios.native_text(f) for f in fields)
            expected = scenarios.entry(link_for(path, self.root), scenarios.native_text(name),
                                       path.stat().st_size, shown)
            self.assertIn(expected, entries, name)
        self.assertEqual(len(entries), len(files))
        for mode, options in MODES:
            done = run(self.root / "src", self.root / "again.html", **options)
            self.assertEqual(done.returncode, 0, mode)
            self.assertEqual((self.root / "again.html").read_bytes(), document, mode)

    def test_files_of_debians_taggers(self):
        files = {}

        def tagged(name, fields, *command):
            path = self.sound(name)
            command[0](path, *command[1:]) if callable(command[0]) else tagger(*command, path)
            files[name] = fields

        raw = self.root / "silence.raw"
        (self.root / "src").mkdir()
        raw.write_bytes(b"\0" * SOUND_BYTES)
        for encoding_option, name in [("--id3v2-latin1", "lame latin1.mp3"),
                                      ("--id3v2-utf16", "lame utf16.mp3")]:
            tagger("lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-m", "m",
                   "--id3v2-only", encoding_option, "--ta", "Die Ärzte", "--tt", "Männer",
                   "--tl", "Ab €" if "16" in name else "Ab", raw, self.root / "src" / name)
            files[name] = ("Die Ärzte", "Männer", "Ab €" if "16" in name else "Ab")
        tagged("mutagen 24 utf8.mp3", ("Björk / Sjón", "Jóga 日本 <b>", "Homogenic & Co"),
               mutagen, 4, 3, ["Björk", "Sjón"], "Jóga 日本 <b>", "Homogenic & Co")
        tagged("mutagen 23 utf16.mp3", ("Sigur Rós", "Hoppípolla 𝄞", "Takk…"),
               mutagen, 3, 1, ["Sigur Rós"], "Hoppípolla 𝄞", "Takk…")
        tagged("mutagen 24 utf16be.mp3", ("Ä", "Ö", "Ü"), mutagen, 4, 2, ["Ä"], "Ö", "Ü")
        tagged("id3v2 tool.mp3", ("Wer", "Tïtel", "Alböm"),
               "id3v2", "-a", "Wer", "-t", "Tïtel", "-A", "Alböm")
        for version, encoding in [("2.3", "utf16"), ("2.4", "utf8"), ("2.4", "utf16-be")]:
            name = "eyed3 %s %s.mp3" % (version, encoding)
            tagged(name, ("Mötley Crüe", "Kickstart ♥", "Dr. Feelgood"), "eyeD3", "-Q",
                   "--to-v" + version, "--encoding", encoding, "-a", "Mötley Crüe",
                   "-t", "Kickstart ♥", "-A", "Dr. Feelgood")
        cover = self.root / "cover.jpg"
        cover.write_bytes(b"\xff\xd8\xff\xe0" + bytes(range(256)) * 400)
        tagged("eyed3 cover.mp3", ("Mit", "Bild", "Davor"), "eyeD3", "-Q", "--to-v2.4",
               "--add-image", "%s:FRONT_COVER" % cover, "-a", "Mit", "-t", "Bild", "-A", "Davor")
        self.check_page(files)

    def test_covers_of_many_mib_before_the_text_frames(self):
        """Each tagger in 2.3 and 2.4, with the cover set first; the page shows what mutagen
        reads of each file."""
        artist, title, album = COVER
        # kid3-cli keeps its settings below the home folder: the test's own.
        home = dict(os.environ, HOME=str(self.root), XDG_CONFIG_HOME=str(self.root / "config"))

        def eyed3(path, version, cover):
            tagger("eyeD3", "-Q", "--to-v" + version, "--add-image", "%s:FRONT_COVER" % cover,
                   "-a", artist, "-t", title, "-A", album, path)

        def kid3(path, version, cover):
            tagger("kid3-cli", "-c", "set picture:'%s' 'Cover'" % cover, "-c",
                   "set artist '%s'" % artist, "-c", "set title '%s'" % title, "-c",
                   "set album '%s'" % album, "-c", "save",
                   *(["-c", "to24"] if version == "2.4" else []), path, env=home)

        def by_mutagen(path, version, cover):
            tags = id3.ID3()
            tags.add(id3.APIC(encoding=3, mime="image/jpeg", type=3, desc="",
                              data=cover.read_bytes()))
            encoding = 1 if version == "2.3" else 3
            tags.add(id3.TPE1(encoding=encoding, text=[artist]))
            tags.add(id3.TIT2(encoding=encoding, text=[title]))
            tags.add(id3.TALB(encoding=encoding, text=[album]))
            tags.save(path, v2_version=int(version[-1]))
            cover_first(path)

        files = {}
        for mib in COVER_MIB:
            cover = self.root / ("cover %s.jpg" % mib)
            size = int(mib * 2**20)
            cover.write_bytes((b"\xff\xd8\xff\xe0" + bytes(range(256)) * (size // 256 + 1))[:size])
            for name, tag_with in [("eyeD3", eyed3), ("kid3-cli", kid3), ("mutagen", by_mutagen)]:
                for version in ["2.3", "2.4"]:
                    path = self.sound("%s %s %s MiB.mp3" % (name, version, mib))
                    tag_with(path, version, cover)
                    head = path.read_bytes()[:14]
                    self.assertEqual(head[3], int(version[-1]), path.name)
                    self.assertEqual(head[10:14], b"APIC", "%s: the cover first" % path.name)
                    fields = fields_mutagen_reads(path)
                    self.assertEqual(fields, COVER, path.name)
                    files[path.name] = fields
        self.check_page(files)

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_a_tag_read_to_a_bound_of_the_reader_is_named_and_read_once(self):
        """Where the reader of a worker (or of the walk's own ring) stops at one of its own
        bounds while the tag goes on, the file is named as shown without what the tag may
        hold beyond, and the run says its page lacks it; the walk takes what the ring's
        reader found, and reads the tag no second time, as it reads no tag read whole."""
        (self.root / "src").mkdir()
        frames = frame(3, b"APIC", picture(2 << 20)) + frame(3, b"TIT2", latin1("Hinten"))
        # Unsynchronised, the tag must be read through: past the bound on that.
        bounded = self.root / "src" / "unsynchronised.mp3"
        bounded.write_bytes(tag(3, frames, flags=UNSYNCHRONISED) + b"\0" * 2000)
        whole = self.root / "src" / "whole.mp3"
        whole.write_bytes(tag(3, frames) + b"\0" * 2000)
        log = self.root / "calls.log"
        for mode, options in MODES:
            with self.subTest(mode):
                done = subprocess.run([STRACE, "-f", "-qq", "-y", "-o", log, "-e",
                                       "trace=pread64,io_uring_enter", PROGRAM,
                                       self.root / "src", self.root / "index.html"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      timeout=300, **without_leak_checks(options))
                self.assertEqual(tags_not_read(done.stderr), [
                    (os.fsencode(bounded), "Das ID3v2-Tag ist zu gro\u00df zum Lesen")])
                self.assertEqual(done.returncode, INCOMPLETE)
                page = (self.root / "index.html").read_bytes()
                self.assertEqual(page.count(b"Hinten"), 1)
                if "preexec_fn" in options and "env" not in options:
                    continue  # one by one: the walk reads every tag itself anyway
                calls = log.read_text()
                if "io_uring_enter(" not in calls:
                    self.skipTest("this system offers no io_uring: only the one-by-one walk runs")
                read_by_the_walk = set(re.findall(r"pread64\(\d+<([^>]*)>", calls))
                self.assertNotIn(str(bounded), read_by_the_walk)
                self.assertNotIn(str(whole), read_by_the_walk)

    def test_hand_made_tags_at_the_edges(self):
        (self.root / "src").mkdir()
        files = {}
        for name, head, trailer, fields in EDGES:
            sound = b"\0" * 2000
            (self.root / "src" / name).write_bytes(head + sound + (trailer or b""))
            files[name] = fields
        self.check_page(files)


if __name__ == "__main__":
    unittest.main()
