"""What is not a plain file or folder: FIFOs, sockets, links, closed folders and files,
and a tree deeper than any path the system takes at once."""

import collections
import os
import re
import resource
import shutil
import socket
import subprocess
import unittest

import fuse_tree
import page
from native import (INCOMPLETE, TreeTest, as_nobody, entries_of, left_out, link_for,
                    not_stated, program_for_anyone, row_of_marks, run, scenarios, unmount)
from walk_checks import file_entry
from walk_modes import MODES


def entry_of(document, link):
    """The lines of the entry whose link is `link`, or None."""
    start = document.find(b'<LI><A HREF="' + link + b'">')
    return None if start < 0 else document[start:document.index(b"</LI>\r\n", start) + 7]


class SpecialFilesTest(TreeTest):
    def test_fifos_sockets_and_links(self):
        self.check_fifos_sockets_and_links(self.root)

    def test_links_where_the_listing_tells_no_kinds(self):
        """The same on a file system whose listings say nothing of an entry's kind (ext4
        without its "filetype" feature): each kind comes from the entry itself, a link's
        from the link, not from what it leads to."""
        disk = self.root / "disk"
        disk.mkdir()
        self.mount_ext4_without_kinds(disk)
        self.check_fifos_sockets_and_links(disk)

    def mount_ext4_without_kinds(self, folder):
        if os.geteuid() != 0 or shutil.which("mkfs.ext4") is None:
            self.skipTest("a loop device needs root and mkfs.ext4")
        image = self.root / "disk.img"
        with open(image, "wb") as file:
            file.truncate(16 << 20)
        made = subprocess.run(["mkfs.ext4", "-q", "-F", "-O", "^filetype", image],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(made.returncode, 0, made.stdout)
        done = subprocess.run(["mount", "-o", "loop", image, folder], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            self.skipTest("this machine cannot mount a loop device: %s" % done.stdout.strip())
        self.addCleanup(unmount, folder)

    def check_fifos_sockets_and_links(self, base):
        source = base / "src"
        outside = base / "outside"
        for folder in [source, outside]:
            folder.mkdir()
        (outside / "secret.txt").write_bytes(b"s" * 4096)
        (source / "target.mp3").write_bytes(scenarios.mp3(3000, scenarios.tag(b"T", b"A", b"L")))
        os.mkfifo(source / "fifo.mp3")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(os.fspath(source / "socket"))
        self.addCleanup(listener.close)
        os.symlink("target.mp3", source / "link.mp3")
        os.symlink("nowhere", source / "dangling")
        os.symlink("loop-b", source / "loop-a")
        os.symlink("loop-a", source / "loop-b")
        os.symlink(outside, source / "out-link")
        os.symlink(".", source / "self-link")
        index = os.path.relpath(base / "index.html", self.root)
        document, console = self.index(source, index_name=index)

        zero = b'<FONT SIZE="1">(0 kB)\r\n</FONT>\r\n'
        for name in [b"fifo.mp3", b"socket", b"dangling", b"loop-a", b"loop-b"]:
            with self.subTest(name=name):
                self.assertEqual(entry_of(document, b"src/" + name),
                                 b'<LI><A HREF="src/' + name + b'"><FONT SIZE="2">' + name +
                                 b'</FONT></A>\r\n' + zero + b"</LI>\r\n")
        self.assertEqual(entry_of(document, b"src/link.mp3"),
                         entry_of(document, b"src/target.mp3").replace(b"target", b"link"))
        self.assertIn(b"<BR>", entry_of(document, b"src/link.mp3"))
        self.assertNotIn(b"secret", document)
        self.assertNotIn(b"out-link", document)
        self.assertNotIn(b"self-link", document)
        self.assertEqual(document.count(b"<LI>"), 7)
        self.assertEqual(console, b"")

    def test_closed_folders_and_files(self):
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("closed/hidden.txt", b"h"), ("shut.mp3", scenarios.mp3(5000, scenarios.tag(
                b"T", b"A", b"L"))), ("open.txt", b"o" * 2048)], dirs=["after"]), source)
        os.chmod(source / "closed", 0)
        os.chmod(source / "shut.mp3", 0)
        out = self.root / "out"
        out.mkdir()
        os.chmod(out, 0o777)
        done = run(source, out / "index.html", program=program_for_anyone(self.root),
                   preexec_fn=as_nobody)
        # Both are named, and counted, and the status says the page lacks them.
        self.assertEqual(done.returncode, INCOMPLETE, done.stdout)
        self.assertEqual(done.stderr, "WARNUNG: Das Verzeichnis \u201e{0}/closed\u201c wird "
                         "ausgelassen: Zugriff verweigert\nWARNUNG: Die Tags der Datei "
                         "\u201e{0}/shut.mp3\u201c fehlen: Zugriff verweigert\n"
                         "WARNUNG: Die Indexdatei \u201e{1}/index.html\u201c ist unvollst\u00e4ndig: "
                         "1 Ordner und 1 Datei fehlen ganz oder teilweise\n"
                         .format(source, out).encode())
        document = (out / "index.html").read_bytes()
        self.assertNotIn(b"hidden.txt", document)
        # Its size is known from the listing; its tag cannot be read.
        self.assertEqual(entry_of(document, b"../src/shut.mp3"),
                         b'<LI><A HREF="../src/shut.mp3"><FONT SIZE="2">shut.mp3</FONT></A>\r\n'
                         b'<FONT SIZE="1">(4 kB)\r\n</FONT>\r\n</LI>\r\n')
        self.assertIsNotNone(entry_of(document, b"../src/open.txt"))
        self.assertTrue(done.stdout.endswith(row_of_marks(2)))

    def test_tree_deeper_than_a_path_and_the_descriptor_limit(self):
        depth = 3000
        names = [b"f1.txt", b"f2.mp3", b"f3.txt"]
        fd = os.open(self.root, os.O_RDONLY)
        os.mkdir("src", dir_fd=fd)
        for level in range(depth):
            next_fd = os.open("src" if level == 0 else "level%04d" % level, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = next_fd
            for name in names:
                os.close(os.open(name, os.O_WRONLY | os.O_CREAT, dir_fd=fd))
            os.mkdir("level%04d" % (level + 1), dir_fd=fd)
        os.close(fd)

        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (32, 32))

        document, console = self.index(self.root / "src", preexec_fn=few_descriptors)
        self.assertEqual(console, row_of_marks(depth))
        self.assertEqual(document.count(b"<LI>"), depth * len(names))
        deepest = b"src/" + b"".join(b"level%04d/" % level for level in range(1, depth))
        self.assertGreater(len(deepest), 4096)
        for name in names:
            self.assertIsNotNone(entry_of(document, deepest + name))
        # Every file of every level once, its link leading, as a browser resolves it, to
        # the file's own path.
        links = re.findall(rb'<LI><A HREF="([^"]*)"><FONT SIZE="2">([^<]*)</FONT>', document)
        resolved = collections.Counter((page.resolve(href.decode(), self.root / "index.html"),
                                        text) for href, text in links)
        expected = collections.Counter()
        folder = os.fsencode(self.root / "src")
        for level in range(depth):
            folder += b"/level%04d" % level if level > 0 else b""
            expected.update((folder + b"/" + name, name) for name in names)
        self.assertEqual(resolved, expected)


class LinksTest(TreeTest):
    """A link is shown as what it leads to. One that leads nowhere (it dangles, or loops) is
    shown as it stands, with size 0; one whose target cannot be asked is named with the
    reason, and the run says the page lacks its size; never a silent "(0 kB)"."""

    def file_systems(self):
        """(name, folder) of each file system the links are tried on: the test's own
        folder, a tmpfs, and the tests' FUSE file system with its own inodes and with those
        libfuse makes up. Another user may look into each; the kernel checks rights."""
        systems = [("the test's folder", self.root / "disk")]
        systems[0][1].mkdir()
        try:
            systems.append(("tmpfs", self.mount_tmpfs("tmpfs", "mode=0755")))
        except unittest.SkipTest:
            pass
        for name, options in [("FUSE", ()), ("FUSE without use_ino", ("inodes_made_up",))]:
            backing, mounted = self.root / (name + " backing"), self.root / name
            backing.mkdir()
            mounted.mkdir()
            try:
                fuse_tree.mount_page_fs(self, backing, mounted,
                                        ("allow_other", "default_permissions", *options))
            except unittest.SkipTest:
                continue
            systems.append((name, mounted))
        return systems

    def test_links_whose_targets_cannot_be_asked_are_named(self):
        tagged = scenarios.mp3(3000, scenarios.tag(b"Titel", b"Wer", b"Album"))
        program = program_for_anyone(self.root)
        out = self.root / "out"
        out.mkdir(mode=0o777)
        os.chmod(out, 0o777)
        for system, base in self.file_systems():
            source, closed = base / "src", base / "closed"
            scenarios.build_tree(scenarios.Scenario(files=[
                ("src/song.mp3", tagged), ("src/text.txt", b"t" * 2500),
                ("closed/secret.txt", b"s" * 4096)], dirs=[]), base)
            os.chmod(closed, 0o700)  # another user may not look into it
            os.symlink("song.mp3", source / "link.mp3")
            os.symlink("../closed/secret.txt", source / "into-closed.txt")
            os.symlink("/proc/self/root" + os.fspath(source / "text.txt"),
                       source / "through-proc.txt")
            os.symlink("through-proc.txt", source / "chain-to-proc.txt")
            os.symlink("nowhere", source / "dangling")
            expected = [file_entry(os.fsencode(source / name), content, out, link_for)
                        for name, content in [("link.mp3", tagged), ("song.mp3", tagged),
                                              ("text.txt", b"t" * 2500)]]
            expected += [scenarios.entry(link_for(os.fsencode(source / name), out),
                                         name.encode(), 0)
                         for name in ["chain-to-proc.txt", "dangling", "into-closed.txt",
                                      "through-proc.txt"]]
            for n, (mode, options) in enumerate(MODES):
                with self.subTest(system=system, mode=mode):
                    index = out / ("%s-%d.html" % (system, n))
                    preexec = options.get("preexec_fn")
                    done = run(source, index, program=program,
                               preexec_fn=lambda: (preexec and preexec(), as_nobody()),
                               **{k: v for k, v in options.items() if k != "preexec_fn"})
                    self.assertEqual(not_stated(done.stderr), [
                        (os.fsencode(source / "chain-to-proc.txt"), "Operation nicht erlaubt"),
                        (os.fsencode(source / "into-closed.txt"), "Zugriff verweigert"),
                        (os.fsencode(source / "through-proc.txt"), "Operation nicht erlaubt")],
                        done.stderr)
                    self.assertEqual(done.returncode, INCOMPLETE)
                    self.assertEqual(sorted(entries_of(index.read_bytes())), sorted(expected))

    def test_links_asked_again_where_descriptors_run_out(self):
        """Links to one file in four folders one below the other, under the fewest
        descriptors a run starts with: where a link's target cannot be asked for want of a
        descriptor, the walk gives up its shallower levels' and asks again; where none is
        left to give up, the link is named. Each is shown with its size or named; with a
        descriptor to spare for each level, every one is shown."""
        program = os.environ.get("TOLVANE_PLAIN")  # the sanitizers want descriptors of their own
        if program is None:
            self.skipTest("the unsanitized program is not built")
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("file.txt", b"f" * 3000)],
                                                dirs=["a/b/c"]), source)
        paths = []
        for folder, up in [("", ""), ("a", "../"), ("a/b", "../../"), ("a/b/c", "../../../")]:
            for n in range(250):
                path = source / folder / ("l%03d.txt" % n)
                os.symlink(up + "file.txt", path)
                paths.append(os.fsencode(path))
        for limit in [6, 7, 8, 9, 10, 12]:
            with self.subTest(limit=limit):
                index = self.root / ("%d.html" % limit)
                done = run(source, index, program=program, preexec_fn=lambda: resource.setrlimit(
                    resource.RLIMIT_NOFILE, (limit, limit)))
                named = dict(not_stated(done.stderr))
                folders = dict(left_out(done.stderr))
                reasons = set(named.values()) | set(folders.values())
                self.assertLessEqual(reasons, {"Zu viele offene Dateien"})
                self.assertEqual(done.returncode, INCOMPLETE if reasons else 0)
                entries = set(entries_of(index.read_bytes()))
                shown = [path for path in paths if scenarios.entry(
                    link_for(path, self.root), path.rsplit(b"/", 1)[1], 3000) in entries]
                unnamed = [path for path in set(paths) - set(shown) - set(named)
                           if not any(path.startswith(folder + b"/") for folder in folders)]
                self.assertEqual(unnamed[:3], [], "%d links lost silently" % len(unnamed))
                if limit >= 9:
                    self.assertEqual(len(shown), len(paths), done.stderr[:300])


if __name__ == "__main__":
    unittest.main()
