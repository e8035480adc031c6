#include "sys/posix/page/page_warning.h"

#include "sys/posix/console/error_output.h"
#include "sys/system.h"

namespace sys {

void WarnOfPage(Text name, const char* outcome, int code) {
  WriteErrorText("WARNUNG: Die Indexdatei \u201e");
  WriteShownName(name);
  WriteErrorText("\u201c ");
  WriteErrorText(outcome);
  WriteErrorText(": ");
  WriteErrorText(ReasonFor(code));
  WriteErrorOutput(TextOf(ConsoleLineEnd));
}

}  // namespace sys
