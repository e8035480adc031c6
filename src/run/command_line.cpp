#include "run/command_line.h"

const SplitRule kOs2Split = {false, false, kMaxWords, static_cast<size_t>(-1)};
const SplitRule kWindowsSplit = {false, true, kMaxWords, static_cast<size_t>(-1)};
const SplitRule kDosSplit = {true, false, kMaxWords, 127};

static bool Separates(char c, const SplitRule& rule) {
  if (c == ' ') return true;
  return rule.controls_separate && static_cast<unsigned char>(c) < 32;
}

// The program name runs to the first blank; a name the system put in double quotes
// (a path with blanks) runs to its closing quote.
static size_t SkipProgramName(Text line) {
  size_t end = 0;
  if (line.size > 0 && line.data[0] == '"') {
    end = 1;
    while (end < line.size && line.data[end] != '"') ++end;
    return end < line.size ? end + 1 : end;
  }
  while (end < line.size && line.data[end] != ' ') ++end;
  return end;
}

void SplitCommandLine(Text line, const SplitRule& rule, Words& words) {
  words.count = 0;
  if (line.size > rule.max_line) line.size = rule.max_line;
  size_t at = rule.has_program_name ? SkipProgramName(line) : 0;
  while (words.count < rule.max_words) {
    while (at < line.size && Separates(line.data[at], rule)) ++at;
    if (at == line.size) break;
    size_t start = at;
    while (at < line.size && !Separates(line.data[at], rule)) ++at;
    words.word[words.count++] = Text{line.data + start, at - start};
  }
}
