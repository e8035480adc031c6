// Starts a program with exactly the command line a test gives it, which an argument
// vector cannot do: Wine quotes and joins the words of one. The program's path comes as
// argument 1, its command line in the environment variable TOLVANE_COMMAND_LINE. The
// program writes to our standard output, and its exit status becomes ours.
#include <windows.h>

int main(int argc, char** argv) {
  static char line[32768];
  if (argc != 2) return 125;
  DWORD size = GetEnvironmentVariableA("TOLVANE_COMMAND_LINE", line, sizeof line);
  if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 125;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(argv[1], line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 126;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
