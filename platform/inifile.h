// Private-profile (INI) files: GetPrivateProfileString, WritePrivateProfileString and the
// class library's accessor TIniFile over them.
//
// As on Windows, section and key names match without regard to case, a present key's value is
// replaced where it stands, a new key follows the last non-blank line of its section and a new
// section goes at the end; lines written are key=value with CRLF. A line ends at CR LF, LF or a
// CR alone. A file that begins with a UTF-16 LE or UTF-8 byte-order mark is read and written
// in that form, its names and values converted from and to the code page; any other file holds
// the code page. Unlike Windows, every other byte of the file is kept (no rewrite of the whole
// file), the file is replaced atomically (a link at its name is replaced, never written
// through), names or values that would break the line structure are refused rather than
// written, and only a regular file of at most a few MiB is read: anything else counts as a
// file that cannot be read.
#pragma once

#include <optional>
#include <string>

namespace win {

// The value of a key, or `def` when the file, the section or the key is missing. Surrounding
// blanks and one pair of enclosing quotes are dropped, as Windows does.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& fileName);

// Creates the file when needed. False when the write is refused: the file or its folder is
// read-only or missing, or the section, key or value holds a line break (or the key an "="),
// which would change other lines of the file. The file is then left as it was.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& fileName);

// The line editing behind the two calls, on the file's bytes as they stand on disk.
std::optional<std::string> FindProfileValue(const std::string& text, const std::string& section,
                                            const std::string& key);
std::string SetProfileValue(const std::string& text, const std::string& section,
                            const std::string& key, const std::string& value);

// The class library's accessor. Each write goes to the file at once; nothing is held back
// for the destructor. A refused write raises Exception("Unable to write to <file name>").
class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& def) const;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);

 private:
  std::string fileName_;
};

}  // namespace win
