"""Writes the browser test's MP3 files into the folder given, with the tags of today's
taggers, and prints what each entry shows below its link, as JSON: [[name, shown], ...].
The tags come from the builder every suite shares, tests/scenarios/id3_tags.py.
"""

import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "scenarios"))
import id3_tags  # noqa: E402


def head(version, frames):
    """A tag of `version` whose text frames are UTF-16 with a byte order mark."""
    return id3_tags.tag(version, b"".join(id3_tags.frame(version, name, id3_tags.utf16(text))
                                          for name, text in frames))


def trailer(title, artist, album):
    """A trailer in UTF-8, as some taggers write it, with neither year nor genre."""
    def field(text):
        return text.encode("utf-8")[:30]
    return id3_tags.trailer(field(title), field(artist), field(album), year=b"", genre=0)


# Each file: its name, its bytes and what its entry shows below the link.
SONGS = [
    ("Männer.mp3", bytes(2048) + trailer("Männer", "Die Ärzte", "Jazz ist anders"),
     "(2 kB)\nDie Ärzte - Männer\nJazz ist anders"),
    ("Jóga.mp3",
     head(4, [(b"TPE1", "Björk"), (b"TIT2", "Jóga <live> & \U0001D11E"), (b"TALB", "日本")]) +
     bytes(3000),
     "(3 kB)\nBjörk - Jóga <live> & \U0001D11E\n日本"),
    ("Takk.mp3",
     head(3, [(b"TIT2", "Hoppípolla"), (b"TPE1", "Sigur Rós")]) + bytes(1100) +
     trailer("alt", "alt", "Takk…"),
     "(1 kB)\nSigur Rós - Hoppípolla\nTakk…"),
]


def main():
    folder = pathlib.Path(sys.argv[1])
    for name, data, _ in SONGS:
        (folder / name).write_bytes(data)
    print(json.dumps([[name, shown] for name, _, shown in SONGS]))


if __name__ == "__main__":
    main()
