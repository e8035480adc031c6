#include "run/main_block.h"

#include "index/document.h"
#include "run/console.h"
#include "run/globals.h"
#include "run/texts.h"
#include "scan/walk.h"
#include "sys/system.h"
#include "text/str255.h"

static bool IsHelpSwitch(Text argument) {
  static const char* const kSwitches[] = {"-?", "/?", "?"};
  for (const char* help : kSwitches) {
    if (SameText(argument, TextOf(help))) return true;
  }
  if (SameText(TextOf(UpperCaseText(MakeStr255(argument), sys::NameCharset)), TextOf("/H"))) {
    return true;
  }
  for (size_t i = 0; sys::ExtraHelpSwitches[i] != nullptr; ++i) {
    if (SameText(argument, TextOf(sys::ExtraHelpSwitches[i]))) return true;
  }
  return false;
}

static bool IsVersionSwitch(Text argument) {
  return sys::VersionSwitch != nullptr && SameText(argument, TextOf(sys::VersionSwitch));
}

void RunProgram() {
  if (sys::ArgumentCount() >= 1 && IsVersionSwitch(sys::Argument(1))) {
    ShowVersion();
    sys::Exit(0);
  }
  ShowBanner();
  if (sys::ArgumentCount() < 1) ReportTooFewParams();
  Text first = sys::Argument(1);
  if (IsHelpSwitch(first)) ShowUsage();
  Run.SourceDir = first;
  Run.IndexFileName = sys::ArgumentCount() >= 2 ? sys::Argument(2) : Text{"", 0};
  // Asked before the index file is made: a source that lists nothing because it cannot be
  // listed must not empty the page that stands there.
  int source_code = sys::CheckSourceDir(Run.SourceDir);
  if (source_code != 0) {
    sys::Fail(sys::Failure::kSourceDir, Run.SourceDir, static_cast<uint32_t>(source_code));
  }
  OpenIndex();
  sys::BeginWalk();
  ScanDirectory(Run.SourceDir);
  sys::EndWalk();
  CloseIndex();
  EndRowOfMarks();
  sys::Exit(sys::CompletedStatus());
}
