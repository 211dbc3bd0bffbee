/*
 * Reads back desktop entries and runs their Exec lines through real tools. ReadEntry keeps the
 * [Desktop Entry] keys and undoes each value's escapes with UnescapeValue. LaunchWithGio writes a
 * one-line entry and a recording script named env in work/bin, then runs gio launch with that
 * folder first on PATH. The script leaves the arguments it received in work/argv, and the function
 * reads them back. Validate returns desktop-file-validate's output.
 */
#include "tests/desktop/entry_reader.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace testdesktop {

// The escapes \s, \n, \t and \r become a blank, a line feed, a tab and a carriage return. Any
// other escaped character stays as itself, so "a\sb" gives "a b" and "\\" gives one backslash. A
// backslash at the very end is copied as it is.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    // The test above makes sure that i+1 is inside the string.
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

// A key that comes twice keeps its last value. Lines with no '=' are skipped, and keys are not
// trimmed, so "Name = x" stores the key "Name ".
std::map<std::string, std::string> ReadEntry(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::istringstream text(testenv::ReadFile(file));
  bool inGroup = false;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("[")) {
      inGroup = line == "[Desktop Entry]";
    } else if (const std::size_t eq = line.find('='); inGroup && eq != std::string::npos) {
      keys[line.substr(0, eq)] = UnescapeValue(line.substr(eq + 1));
    }
  }
  return keys;
}

std::vector<std::string> LaunchWithGio(const fs::path& work, const std::string& exec) {
  const fs::path bin = work / "bin";
  const fs::path record = work / "argv";
  // Removing the old record keeps the wait below from taking an earlier launch's arguments.
  fs::remove(record);
  // The script ends each argument with a NUL and writes to a .new file that it renames, so no
  // reader ever sees half a record.
  testenv::WriteFile(
      bin / "env",
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ARGV_RECORD.new\"\n"
      "mv \"$ARGV_RECORD.new\" \"$ARGV_RECORD\"\n");
  fs::permissions(bin / "env", fs::perms::owner_all);
  const fs::path entry = work / "launch.desktop";
  testenv::WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Launch\nExec=" + exec + "\n");

  std::string output;
  const std::string path = bin.string() + ":/usr/bin:/bin";
  // gio is started through /usr/bin/env, named by its full path, so the recording env on PATH is
  // not the one that runs gio.
  const int code = testenv::Run({"/usr/bin/env", "PATH=" + path, "ARGV_RECORD=" + record.string(),
                                 "gio", "launch", entry.string()},
                                &output);
  // The launcher does not wait for what it started; the record appears whole, by a rename.
  for (int i = 0; i < 1000 && code == 0 && !fs::exists(record); ++i) {
    // The loop polls at most 1000 times, 10 ms apart, about ten seconds in all.
    usleep(10000);
  }
  std::vector<std::string> argv;
  // A failed launch returns one entry holding gio's output, so a comparison shows why it failed.
  if (code != 0) {
    argv.push_back("gio failed: " + output);
    return argv;
  }
  const std::string bytes = testenv::ReadFile(record);
  // The script records only "$@", not its own name, so "env" is put in first by hand.
  argv.push_back("env");
  // Splitting at each NUL: the record "a\0b c\0" gives "a" and "b c", and an empty argument stays
  // an empty string.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    argv.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

std::string Validate(const fs::path& file) {
  std::string output;
  const int code = testenv::Run({"desktop-file-validate", file.string()}, &output);
  // A failure with no output still yields text, so callers that expect an empty string see it.
  if (code != 0 && output.empty()) {
    output = "desktop-file-validate failed with " + std::to_string(code);
  }
  return output;
}

}  // namespace testdesktop
