// lx-writer ELF EXE: turns the linked program into the OS/2 executable EXE, or fails
// with the reason and leaves no EXE behind.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "elf_reader.h"
#include "lx_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: lx-writer ELF EXE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    fprintf(stderr, "lx-writer: cannot read %s\n", argv[1]);
    return 1;
  }
  lx::Image image;
  std::string error;
  if (!lx::ReadElfImage(elf, image, error)) {
    fprintf(stderr, "lx-writer: %s: %s\n", argv[1], error.c_str());
    remove(argv[2]);
    return 1;
  }
  std::vector<uint8_t> exe = lx::WriteLxFile(image, "TOLVANE");
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
  out.close();
  if (!out) {
    fprintf(stderr, "lx-writer: cannot write %s\n", argv[2]);
    remove(argv[2]);
    return 1;
  }
  return 0;
}
