// Starts a program on this console with its standard output and error in
// files, waits for it and ends with its exit code. Wine gives a program the
// terminal as its console only when all its standard handles are that
// terminal; started so, this launcher hands the console on to the program
// while the end-to-end runner reads its output from the files.
// Usage: e2e_launcher.exe PROGRAM ARGS... with SPLIX_E2E_STDOUT and
// SPLIX_E2E_STDERR naming the files (Windows paths); a standard output of
// "|" is a pipe whose reading end is closed.
#include <windows.h>

#include <string>

namespace {

std::wstring TakeVariable(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  SetEnvironmentVariableW(name, nullptr);  // not the program's
  return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

HANDLE Create(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (path == L"|") {
    HANDLE read_end = INVALID_HANDLE_VALUE;
    HANDLE write_end = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return INVALID_HANDLE_VALUE;
    CloseHandle(read_end);
    return write_end;
  }
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The launcher stays up while the program handles its Ctrl-C.
BOOL WINAPI KeepRunning(DWORD) {
  return TRUE;
}

}  // namespace

int main() {
  const HANDLE out = Create(TakeVariable(L"SPLIX_E2E_STDOUT"));
  const HANDLE err = Create(TakeVariable(L"SPLIX_E2E_STDERR"));
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) return 125;

  // The command line after this launcher's own token, which has no escapes.
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    for (++line; *line != L'\0' && *line != L'"'; ++line) {
    }
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  std::wstring command(line);

  SetConsoleCtrlHandler(KeepRunning, TRUE);
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION program = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &program)) {
    return 126;
  }
  WaitForSingleObject(program.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(program.hProcess, &code);
  return static_cast<int>(code);
}
