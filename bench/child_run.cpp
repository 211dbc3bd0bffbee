#include "bench/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& text) {
  throw Failure(text);
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) {
    pointers.push_back(const_cast<char*>(argument.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::string Describe(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& argument : argv) {
    text += (text.empty() ? "" : " ") + argument;
  }
  return text;
}

}  // namespace

Figures RunSelf(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"qzr_bench_child"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int fds[2];
  if (pipe(fds) != 0) {
    Fail("pipe");
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv("/proc/self/exe", ArgumentVector(argv).data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the measurement \"" + Describe(arguments) + "\" failed");
  }
  Figures figures;
  std::istringstream lines(text);
  std::string name;
  double value;
  while (lines >> name >> value) {
    figures[name] = value;
  }
  if (figures.empty()) {
    Fail("the measurement \"" + Describe(arguments) + "\" reported nothing");
  }
  return figures;
}

Figures RunTimed(const std::vector<std::string>& argv) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execvp(argv[0].c_str(), ArgumentVector(argv).data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("\"" + Describe(argv) + "\" failed");
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {{"seconds", seconds},
          {"cpu_seconds", cpu},
          {"peak_kib", static_cast<double>(usage.ru_maxrss)}};
}

static double ClockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Stopwatch::Stopwatch()
    : wall_(ClockSeconds(CLOCK_MONOTONIC)), cpu_(ClockSeconds(CLOCK_PROCESS_CPUTIME_ID)) {}

double Stopwatch::Seconds() const {
  return ClockSeconds(CLOCK_MONOTONIC) - wall_;
}

double Stopwatch::CpuSeconds() const {
  return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_;
}

void Report(const std::string& name, double value) {
  std::printf("%s %.6f\n", name.c_str(), value);
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

Figures Best(const std::vector<Figures>& rounds) {
  Figures best;
  for (const Figures& round : rounds) {
    for (const auto& [name, value] : round) {
      const bool isTime = name == "seconds" || (name.size() > 8 && name.ends_with("_seconds"));
      auto it = best.find(name);
      if (it == best.end()) {
        best[name] = value;
      } else {
        it->second = isTime ? std::min(it->second, value) : std::max(it->second, value);
      }
    }
  }
  return best;
}

}  // namespace bench
