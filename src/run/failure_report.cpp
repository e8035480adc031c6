#include "run/failure_report.h"

#include "run/console.h"
#include "sys/system.h"
#include "text/str255.h"

static const uint32_t kWriteFailure = 101;
static const uint32_t kStackOverflow = 202;

uint32_t FailureNumber(sys::Failure failure, uint32_t code) {
  switch (failure) {
    case sys::Failure::kWriteIndex:
    case sys::Failure::kConsole:
      return kWriteFailure;
    case sys::Failure::kStack:
      return kStackOverflow;
    default:
      return code != 0 ? code : kWriteFailure;
  }
}

static void WriteHex(uint32_t value, size_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  char text[8];
  for (size_t i = digits; i > 0; --i) {
    text[i - 1] = kHex[value & 15];
    value >>= 4;
  }
  sys::WriteConsole(Text{text, digits});
}

// What failed, as the exception report names it: the source directory by its path, so
// that a mistyped one is seen at once.
static void WriteWhatFailed(sys::Failure failure, Text name) {
  switch (failure) {
    case sys::Failure::kSourceDir:
      WriteConsoleText("Source directory cannot be listed: ");
      sys::WriteConsole(name);
      WriteConsoleText(" (EInOutError)");
      return;
    case sys::Failure::kCreateIndex:
      WriteConsoleText("File not found (EFileNotFound)");
      return;
    default:
      WriteConsoleText("Input/Output error (EInOutError)");
  }
}

void ReportException(sys::Failure failure, Text name, uint32_t code_location) {
  WriteConsoleText("Exception occured: ");
  WriteWhatFailed(failure, name);
  WriteConsoleText(" at $");
  WriteHex(code_location, 8);
  WriteConsoleLine("");
  WriteConsoleLine("Program is terminated.");
}

void ReportRuntimeError(uint32_t number, uint16_t segment, uint16_t offset) {
  Str255 digits = DecimalDigits(number % 1000);
  WriteConsoleText("Runtime error ");
  for (size_t i = digits.length; i < 3; ++i) WriteConsoleText("0");
  sys::WriteConsole(TextOf(digits));
  WriteConsoleText(" at ");
  WriteHex(segment, 4);
  WriteConsoleText(":");
  WriteHex(offset, 4);
  WriteConsoleLine(".");
}
