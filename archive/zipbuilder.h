// TZipBuilder: the archive component that the wizard reads the install archive through.
// Listing reads the central directory with libzip; extraction goes through the extraction
// library UnzDll.dll, loaded from the program's folder for each request and freed afterwards.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace zip {

enum class TExtrOpt { ExtrDirNames, ExtrOverWrite, ExtrFreshen, ExtrUpdate, ExtrTest };
enum class THowToDelete { htdFinal, htdAllowUndo };

struct TZipDirEntry {
  std::string FileName;  // as stored, in the system code page
  std::uint64_t UncompressedSize = 0;
  std::uint64_t CompressedSize = 0;
  bool Encrypted = false;
};

class TZipBuilder {
 public:
  TZipBuilder() = default;
  TZipBuilder(const TZipBuilder&) = delete;
  TZipBuilder& operator=(const TZipBuilder&) = delete;

  // Setting the name lists the archive at once.
  const std::string& ZipFileName() const { return zipFileName_; }
  void SetZipFileName(const std::string& name);

  std::string Password;
  std::string TempDir;
  std::string ExtrBaseDir;
  std::string DLLDirectory;
  bool Unattended = false;
  THowToDelete HowToDelete = THowToDelete::htdAllowUndo;
  std::set<TExtrOpt> ExtrOptions;
  std::vector<std::string> FSpecArgs;

  // Clears the entry list and reads the central directory; a missing file leaves it empty.
  void List();
  int GetCount() const { return zipFileName_.empty() ? 0 : static_cast<int>(entries_.size()); }
  const std::vector<TZipDirEntry>& Entries() const { return entries_; }

  // Writes the members named in FSpecArgs into ExtrBaseDir; sets ExtractedCount.
  void Extract();
  int ExtractedCount() const { return extractedCount_; }

  // 0 on success, a negative code otherwise.
  int CopyFile(const std::string& source, const std::string& destination);

 private:
  std::string zipFileName_;
  std::vector<TZipDirEntry> entries_;
  int extractedCount_ = 0;
  bool busy_ = false;
};

}  // namespace zip
