// setup.exe on Windows: a program of the GUI subsystem, so that a double click opens no console
// window. Its command line is Windows' own, split as the C runtime and CommandLineToArgvW split
// it, and handed on as UTF-8, as the options take it. Started from a console (cmd, PowerShell,
// a script), it writes to that console, where standard output and error were not redirected;
// its exit code is the process's, which `start /wait` and scripts read.
#include <cstdio>
#include <string>
#include <vector>

#include "pages/texts.h"
#include "platform/message_box_win32.h"
#include "setup/setup_main.h"

#include <windows.h>

#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

// Whether a standard handle leads somewhere already: a file or pipe that the caller gave.
bool Redirected(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// The console that the program was started from, for what is not redirected; its code page is
// UTF-8 while the program writes, as the messages are, and the console's own again at the end.
class ParentConsole {
 public:
  ParentConsole() {
    const bool outRedirected = Redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = Redirected(STD_ERROR_HANDLE);
    if ((outRedirected && errRedirected) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
      return;
    }
    attached_ = true;
    codePage_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    if (!outRedirected) {
      std::freopen("CONOUT$", "w", stdout);
    }
    if (!errRedirected) {
      std::freopen("CONOUT$", "w", stderr);
    }
  }
  ~ParentConsole() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (attached_) {
      SetConsoleOutputCP(codePage_);
    }
  }
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

 private:
  bool attached_ = false;
  UINT codePage_ = 0;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  const ParentConsole console;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) {
    arguments.push_back(Utf8(wide[i]));
  }
  LocalFree(wide);
  if (arguments.empty()) {
    arguments.emplace_back("setup.exe");
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // The wizard's boxes, where no command line answers them on standard error.
  win::SystemMessageBoxes boxes(pages::text::ApplicationTitle);
  win::SetMessageBoxService(&boxes);
  const int code = SetupMain(static_cast<int>(arguments.size()), argv.data());
  win::SetMessageBoxService(nullptr);
  return code;
}
