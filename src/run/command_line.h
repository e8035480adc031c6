// Splitting a command line into words, by the rule of the system that hands it over.
#pragma once

#include "text/text.h"

constexpr size_t kMaxWords = 255;

struct SplitRule {
  bool controls_separate;  // every byte below 32 separates, not the blank alone
  bool has_program_name;   // the line starts with the program's name, which is no word
  size_t max_words;        // further words are not counted
  size_t max_line;         // bytes of the line that count
};

extern const SplitRule kOs2Split;      // the argument string beside the program name
extern const SplitRule kWindowsSplit;  // the process command line
extern const SplitRule kDosSplit;      // the command tail of the program segment prefix

struct Words {
  Text word[kMaxWords];
  size_t count;
};

// The words are views into `line`, each whole: a path cut short would name another file
// and a title word would lose its end.
void SplitCommandLine(Text line, const SplitRule& rule, Words& words);
