#include "sys/system.h"

namespace sys {

const char SystemTag[] = "Win95";
const char ConsoleLineEnd[] = "\r\n";
// Names and words come from the ANSI services unconverted; the console shows the
// program's texts in the code page of its window.
const Charset& NameCharset = kAnsi1252;
const Charset& ConsoleCharset = kCodePage850;
const char* const ExtraHelpSwitches[] = {nullptr};
const char* const VersionSwitch = nullptr;
const char VersionText[] = "";
const char ProgressRowEnd[] = "";
const int HelpStatus = 1;
const char* const UsageNotes[] = {nullptr};

}  // namespace sys
