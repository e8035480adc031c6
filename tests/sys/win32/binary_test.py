"""The Windows program file: a 32-bit console program that needs nothing of the system
but KERNEL32, and whose statics need no code to start them (nothing runs before its
entry point)."""

import os
import re
import subprocess
import unittest

OBJDUMP = os.environ["TOLVANE_OBJDUMP"]


def objdump(*arguments):
    return subprocess.run([OBJDUMP, *arguments], stdout=subprocess.PIPE, check=True,
                          text=True).stdout


class ProgramFile(unittest.TestCase):
    def test_is_a_32_bit_console_program(self):
        headers = objdump("-p", os.environ["TOLVANE_EXE"])
        self.assertIn("file format pei-i386", headers)
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")

    def test_imports_from_kernel32_alone(self):
        headers = objdump("-p", os.environ["TOLVANE_EXE"])
        self.assertEqual(re.findall(r"DLL Name: (\S+)", headers), ["KERNEL32.dll"])

    def test_has_no_dynamic_initialisers(self):
        # No C runtime calls what a constructor list holds: such a static would stay zero.
        sections = objdump("-h", *os.environ["TOLVANE_WIN32_OBJECTS"].split(os.pathsep))
        compiled, with_initialisers = None, []
        for line in sections.splitlines():
            if "file format" in line:
                compiled = line.split(":")[0]
            elif re.search(r"\s\.(ctors|init_array)", line):
                with_initialisers.append(compiled)
        self.assertEqual(with_initialisers, [])


if __name__ == "__main__":
    unittest.main()
