"""Random trees drawn from one seed: hostile names, deep paths, files of every size, MP3
trailers with and without a tag, empty folders; and the files they hold, as the page must
list them."""

import collections
import os

from native import scenarios

# Every byte a Linux name may hold, and the bytes that mean something to HTML or a URL.
NAME_BYTES = bytes(b for b in range(1, 256) if b != ord("/"))
MARKUP_AND_URL = b"<>&\"'#?% \\:;=|[]{}`^+~"
# Text that a careless writer or reader takes for markup, a reference or an escape (a
# name drops its slashes).
FRAGMENTS = [
    b"&amp;", b"&#38;", b"&#x3C;", b"&lt", b"&quot;", b"&nbsp", b"%41", b"%2F", b"%2e%2E",
    b"%", b"%%", b"%zz", b"#top", b"?q=1&r=2", b"\\..\\", b"..", b".", b"<!--", b"-->",
    b"<![CDATA[", b"<script>", b"</A>", b"</LI>", b"</UL>", b'"><b x=', b"' y='", b"<br/>",
    b"javascript:", b"http:", b"c:", b"C|", b"  ", b"\t", b"\r\n", b"\x0c",
]
# A name now and then begins like an absolute URL: where a link begins with it, a scheme.
SCHEMES = [b"http:", b"file:", b"javascript:", b"c:", b"x-y.z+1:"]
UMLAUTS = "\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df"
# Text beyond ASCII: the German letters, C1 controls, other scripts, noncharacters, the
# largest code point.
CHARACTERS = (UMLAUTS * 4 + "\u0080\u0085\u009f\u00a0\u00e9\u00ff\u0152\u20ac\u2028\u65e5"
              "\ufeff\ufffd\ufffe\U0001F3B5\U0010FFFF")
# Byte runs that are not UTF-8: lone continuation bytes, cut sequences, overlong forms,
# encoded surrogates, bytes no sequence may hold.
INVALID_UTF8 = [b"\x80", b"\xbf", b"\xc3", b"\xe2\x82", b"\xf0\x9f\x8e", b"\xc0\xaf",
                b"\xe0\x80\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xf5", b"\xfe\xff",
                b"\x81", b"\x8d", b"\x9d"]
MP3_ENDINGS = [b".mp3", b".MP3", b".Mp3", b"mP3", b"mp3", b".mp3.bak", b".mp", b".mp3 "]

File = collections.namedtuple("File", "size tail")  # tail: the last min(size, 128) bytes


class Folder:
    def __init__(self):
        self.folders = {}
        self.files = {}

    def taken(self, name):
        return name in self.folders or name in self.files

    def count_folders(self):
        return sum(1 + sub.count_folders() for sub in self.folders.values())

    def add_folder(self, name):
        self.folders[name] = Folder()
        return self.folders[name]


def _piece(rng):
    """A short run of hostile bytes."""
    kind = rng.randrange(6)
    if kind == 0:
        return bytes(rng.choice(NAME_BYTES) for _ in range(rng.randint(1, 8)))
    if kind == 1:
        return bytes(rng.choice(MARKUP_AND_URL) for _ in range(rng.randint(1, 4)))
    if kind == 2:
        return rng.choice(FRAGMENTS)
    if kind == 3:
        return "".join(rng.choice(CHARACTERS) for _ in range(rng.randint(1, 4))).encode()
    if kind == 4:
        return rng.choice(INVALID_UTF8)
    return bytes(rng.choice(b"abcXYZ019-_.") for _ in range(rng.randint(1, 6)))


def random_text(rng, size):
    """At least `size` hostile bytes, the slash among them."""
    out = b""
    while len(out) < size:
        out += _piece(rng)
    return out


def random_name(rng, size=None):
    """A name of 1 to 40 bytes, or of exactly `size` bytes."""
    size = size or rng.randint(1, 40)
    out = rng.choice(SCHEMES) if rng.random() < 0.05 else b""
    while len(out) < size:
        out += _piece(rng).replace(b"/", b"")
    out = out[:size]
    return b"x" + out[1:] if out in (b".", b"..") else out


def _fresh(rng, folder, make):
    while True:
        drawn = make(rng)
        if not folder.taken(drawn):
            return drawn


def _long_name(rng):
    return random_name(rng, rng.randint(150, 255))


def _file_name(rng):
    if rng.random() < 0.1:
        return random_name(rng, 255)
    if rng.random() < 0.4:
        ending = rng.choice(MP3_ENDINGS)
        if rng.random() < 0.1:
            return random_name(rng, 255 - len(ending)) + ending
        return random_name(rng) + ending
    return random_name(rng)


def _trailer(rng):
    """128 bytes from the end of a file: with the tag's marker or near misses of it."""
    marker = rng.choice([b"TAG", b"TAG", b"TAG", b"tag", b"TAg", b"TA\0", b"AGT"])
    if rng.random() < 0.5:
        texts = [random_name(rng, rng.randint(1, 30)) for _ in range(3)]
        return scenarios.tag(*texts, marker=marker)
    return marker + bytes(rng.randrange(256) for _ in range(125))


def _size(rng):
    """Sizes about where the size text or the trailer's place changes, small and large
    files, and now and then one of 4 GiB or more."""
    kind = rng.random()
    if kind < 0.15:
        return rng.randint(0, 130)
    if kind < 0.3:
        return rng.choice([127, 128, 129, 1023, 1024, 1025]) + rng.randrange(3) * 1024
    if kind < 0.45:
        return rng.randint(0, 10**5)
    if kind < 0.6:
        return rng.randint(10**5, 10**9)
    if kind < 0.61:
        return rng.choice([2**32 - 1, 2**32, 2**32 + 128, 5 * 2**30 + 1000])
    return rng.randint(128, 10**7)


def _file(rng):
    size = _size(rng)
    tail_size = min(size, 128)
    if tail_size == 128:
        tail = _trailer(rng)
    else:
        tail = rng.choice([b"TAG", b"tag", b""])[:tail_size]
        tail += bytes(rng.randrange(256) for _ in range(tail_size - len(tail)))
    return File(size, tail)


def random_tree(rng, file_count):
    """A tree of `file_count` files below a few dozen folders, some of them empty, and one
    chain of folders so deep that its paths run to a few thousand bytes."""
    root = Folder()
    folders = [root]
    for _ in range(rng.randint(10, 30)):
        parent = rng.choice(folders)
        folders.append(parent.add_folder(_fresh(rng, parent, random_name)))
    deep = rng.choice(folders)
    for _ in range(rng.randint(12, 25)):
        deep = deep.add_folder(_fresh(rng, deep, _long_name))
        folders.append(deep)
    holding = [folder for folder in folders if rng.random() < 0.8] or [root]
    for _ in range(file_count):
        folder = rng.choice(holding)
        folder.files[_fresh(rng, folder, _file_name)] = _file(rng)
    for _ in range(rng.randint(1, 4)):
        parent = rng.choice(folders)
        parent.add_folder(_fresh(rng, parent, random_name))
    return root


def title_words(rng):
    """Words for the page title: anything but NUL, the blank and the slash included, and
    empty words."""
    pieces = [b"", b"/", b"Sch\xc3\xb6ne Lieder"]
    return [rng.choice([random_text(rng, rng.randint(1, 30)), rng.choice(pieces)]) +
            rng.choice(pieces) for _ in range(rng.randint(0, 5))]


def files_of(folder, path=b""):
    """Every file below `folder`: {path below it: File}."""
    found = {path + file_name: file for file_name, file in folder.files.items()}
    for folder_name, sub in folder.folders.items():
        found.update(files_of(sub, path + folder_name + b"/"))
    return found


def build(folder, place):
    """Creates `folder` at the path `place`, through folder descriptors, since its paths
    outgrow what a system call takes whole."""
    os.mkdir(place)
    fd = os.open(place, os.O_RDONLY | os.O_DIRECTORY)
    try:
        _fill(folder, fd)
    finally:
        os.close(fd)


def _fill(folder, fd):
    for entry, file in folder.files.items():
        out = os.open(entry, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=fd)
        try:
            # Big files stay sparse: only their tail is written.
            start = file.size - len(file.tail)
            if start <= 1 << 16:
                os.write(out, b"\xff" * start)
            os.pwrite(out, file.tail, start)
            os.ftruncate(out, file.size)
        finally:
            os.close(out)
    for entry, sub in folder.folders.items():
        os.mkdir(entry, dir_fd=fd)
        sub_fd = os.open(entry, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        try:
            _fill(sub, sub_fd)
        finally:
            os.close(sub_fd)
