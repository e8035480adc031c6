#include "run/console.h"

#include "sys/system.h"
#include "text/charset.h"

void TranscodeConsoleText(const char* utf8, const Charset& charset, void (*write)(Text)) {
  Text text = TextOf(utf8);
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size;) {
    if (static_cast<unsigned char>(text.data[i]) < 0x80) {
      ++i;
      continue;
    }
    const char* known = nullptr;
    size_t known_size = 0;
    if (StartsWith(text, i, TextOf(kMiddleDotUtf8))) {
      known = charset.middle_dot;
      known_size = TextOf(kMiddleDotUtf8).size;
    }
    for (int letter = 0; letter < kLetterCount && known == nullptr; ++letter) {
      if (!StartsWith(text, i, TextOf(kLetterUtf8[letter]))) continue;
      known = charset.letters[letter];
      known_size = TextOf(kLetterUtf8[letter]).size;
    }
    if (known == nullptr) {
      ++i;  // not one of ours: passed on as it stands
      continue;
    }
    if (i > plain_from) write(Text{text.data + plain_from, i - plain_from});
    write(TextOf(known));
    i += known_size;
    plain_from = i;
  }
  if (text.size > plain_from) write(Text{text.data + plain_from, text.size - plain_from});
}

void WriteConsoleText(const char* utf8) {
  TranscodeConsoleText(utf8, sys::ConsoleCharset, sys::WriteConsole);
}

static void WriteLineThrough(void (*write)(Text), const char* utf8) {
  TranscodeConsoleText(utf8, sys::ConsoleCharset, write);
  write(TextOf(sys::ConsoleLineEnd));
}

void WriteConsoleLine(const char* utf8) {
  WriteLineThrough(sys::WriteConsole, utf8);
}

void WriteErrorLine(const char* utf8) {
  WriteLineThrough(sys::WriteErrorOutput, utf8);
}

void WriteConsoleLine(Text text) {
  sys::WriteConsole(text);
  sys::WriteConsole(TextOf(sys::ConsoleLineEnd));
}

// Whether progress marks stand at the end of the console's output.
static bool RowOfMarksOpen;

void WriteProgressMark() {
  sys::WriteConsole(TextOf(sys::ConsoleCharset.middle_dot));
  RowOfMarksOpen = true;
}

void EndRowOfMarks() {
  if (!RowOfMarksOpen) return;
  sys::WriteConsole(TextOf(sys::ProgressRowEnd));
  RowOfMarksOpen = false;
}
