#include "setup/setup_main.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "desktop/icon_painter.h"
#include "platform/step_log.h"
#include "wizard/bundled_plugins.h"
#include "wizard/start.h"

namespace fs = std::filesystem;

namespace {

// A closed standard output or error never ends a job half done. A pipe whose reader has gone
// (`| head -1`) makes writes there fail instead of raising SIGPIPE; and a descriptor that is not
// open at all gets /dev/null, so that no file the job opens takes its number and receives the
// lines meant for the terminal.
void KeepStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free number: the one that is missing.
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
}

// The wizard's module, where the distribution keeps it (runtime/lib beside the program, as the
// real file's folder is: the prefix's drive links may lead to it), or beside the program. It
// stays loaded: Qt is never unloaded. Null, with the loader's reason, when it cannot load: it
// is missing, or the machine lacks the desktop's libraries that it needs.
void* LoadWizardModule(std::string& why) {
  static void* handle = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::error_code ec;
    const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    failure = "no " + std::string(wizard::kModuleFile) + " in " +
              (folder / "runtime/lib").string() + " or " + folder.string();
    for (const fs::path& module :
         {folder / "runtime" / "lib" / wizard::kModuleFile, folder / wizard::kModuleFile}) {
      if (!ec && fs::exists(module, ec)) {
        handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
          const char* error = ::dlerror();
          failure = error ? error : "cannot load " + module.string();
        }
        break;
      }
    }
  }
  why = failure;
  return handle;
}

template <typename Entry>
Entry FindEntry(const char* name, std::string& why) {
  void* module = LoadWizardModule(why);
  void* entry = module ? ::dlsym(module, name) : nullptr;
  if (module && !entry) {
    why = std::string("the wizard's module has no ") + name;
  }
  return reinterpret_cast<Entry>(entry);
}

// The menu entries' icons on the command line: drawn by the wizard's module where it loads, and
// left out, said once in the log, where it does not.
class BorrowedIconPainter : public desktop::IconPainter {
 public:
  std::map<int, std::string> ThemeImages(const fs::path& file, int index) override {
    if (!tried_) {
      tried_ = true;
      std::string why;
      if (const auto entry = FindEntry<wizard::IconPainterEntry>(wizard::kIconPainterEntry, why)) {
        painter_ = entry();
      } else {
        win::LogStep("The menu entries show standard icons: " + why);
      }
    }
    return painter_ ? painter_->ThemeImages(file, index) : std::map<int, std::string>{};
  }

 private:
  bool tried_ = false;
  desktop::IconPainter* painter_ = nullptr;
};

int RunWizard(const cli::Options& options, int argc, char** argv,
              const std::vector<std::string>& commandLine) {
  std::string why;
  const auto run = FindEntry<wizard::RunWizardEntry>(wizard::kRunWizardEntry, why);
  if (!run) {
    std::fprintf(stderr,
                 "setup.exe: the setup wizard cannot start: %s.\n"
                 "It needs the desktop's libraries: X11 (libX11, libxcb), GL and EGL (libGL, "
                 "libEGL), fonts (libfontconfig, libfreetype).\n"
                 "Without the wizard, install with:  setup.exe /SILENT  or  setup.exe /VERYSILENT "
                 "[/DIR=\"C:\\folder\"]\n"
                 "and remove with the copy in the installation folder:  setup.exe /UNINSTALL "
                 "/SILENT\n"
                 "Every option:  setup.exe /?\n",
                 why.c_str());
    return cli::kBadOptions;
  }
  wizard::Start start;
  start.argc = argc;
  start.argv = argv;
  start.commandLine = commandLine;
  start.log = options.log;
  start.dir = options.dir;
  start.noIcons = options.noIcons;
  start.uninstall = options.uninstall;
  return run(&start);
}

}  // namespace

int SetupMain(int argc, char** argv) {
  KeepStandardStreams();
  UseBundledPlugins();
  const std::vector<std::string> commandLine(argv, argv + argc);
  const auto parsed = cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* bad = std::get_if<cli::BadOptions>(&parsed)) {
    std::fprintf(stderr, "%s\n\n%s", bad->message.c_str(), cli::Usage().c_str());
    return cli::kBadOptions;
  }
  const cli::Options& options = std::get<cli::Options>(parsed);
  if (options.help) {
    std::fputs(cli::Usage().c_str(), stdout);
    return cli::kSucceeded;
  }
  if (options.display == cli::Display::Wizard) {
    return RunWizard(options, argc, argv, commandLine);
  }
  BorrowedIconPainter painter;
  desktop::SetIconPainter(&painter);
  const int code = cli::RunUnattended(options, commandLine);
  desktop::SetIconPainter(nullptr);
  return code;
}
