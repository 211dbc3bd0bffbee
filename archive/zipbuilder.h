// TZipBuilder: the archive component that the wizard reads the install archive through.
// Listing reads the central directory with libzip; extraction goes through the extraction
// library UnzDll.dll, loaded from the program's folder for each request and freed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zip {

class UnzDllModule;

enum class TExtrOpt { ExtrDirNames, ExtrOverWrite, ExtrFreshen, ExtrUpdate, ExtrTest };
enum class THowToDelete { htdFinal, htdAllowUndo };

// CopyFile's results below 0. The destination is left as it was, except after
// kCopyReplaceError, when it may already be in the trash or under its backup name.
constexpr int kCopySourceMissing = -1;   // not an existing, readable file
constexpr int kCopyBadDestination = -2;  // no such drive, or a folder of that name
constexpr int kCopyReadError = -3;
constexpr int kCopyWriteError = -4;    // the new file cannot be created or written
constexpr int kCopyReplaceError = -5;  // the copy could not take the destination's name, or
                                       // the old file could be neither trashed nor kept

// Why a copy failed, for the log and the command line ("cannot write the copy (No space left on
// device)"): CopyFile's result and the errno that it leaves.
std::string CopyFailure(int result, int error);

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

  std::string Password;  // raw bytes, as the archive was encrypted under them
  std::string TempDir;
  std::string ExtrBaseDir;
  std::string DLLDirectory;
  bool Unattended = false;  // when true, failures are not shown in a box
  THowToDelete HowToDelete = THowToDelete::htdAllowUndo;
  std::set<TExtrOpt> ExtrOptions;
  std::vector<std::string> FSpecArgs;
  // The library's reports during an extraction (kind as in UNZ_MSG_*, text in the system code
  // page). The wizard leaves it unset, so they go nowhere.
  std::function<void(int kind, const std::string& text)> OnMessage;

  // Clears the entry list and reads the central directory; a missing file leaves it empty.
  void List();
  int GetCount() const { return zipFileName_.empty() ? 0 : static_cast<int>(entries_.size()); }
  const std::vector<TZipDirEntry>& Entries() const { return entries_; }
  // The listed members that a request for `name` writes, in the order it writes them.
  std::vector<const TZipDirEntry*> MembersFor(const std::string& name) const;

  // Writes the members named in FSpecArgs into ExtrBaseDir through UnzDll.dll, empties
  // FSpecArgs and sets ExtractedCount (0 on any failure, which is shown in a plain box). An
  // Extract begun while another runs returns at once with 0. ExtractionStream does the same
  // while its caller reads the members' data.
  void Extract();
  int ExtractedCount() const { return extractedCount_; }

  // While a hold is alive, the library loaded for a request stays loaded for the next ones from
  // the same file, rather than being loaded and freed for each: a job that extracts a dozen
  // members one request at a time pays for one load. Freed when the last hold goes.
  class LibraryHold {
   public:
    explicit LibraryHold(TZipBuilder& zip);
    ~LibraryHold();
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;

   private:
    TZipBuilder& zip_;
  };

  // Copies a file (Windows paths) keeping its date; an existing destination goes to the trash
  // first, or, where no trash can take it, stays beside the copy as "<name>.bak". 0 on
  // success (also for a file copied onto itself), a kCopy* code otherwise, with errno saying
  // why.
  int CopyFile(const std::string& source, const std::string& destination);

 private:
  friend class LibraryRequest;
  friend class ExtractionStream;

  void ShowFailure(const std::string& text) const;
  void ReadEntries();
  // The number of members written, 0 after a failure that it has shown.
  int ExtractRequest(const std::vector<std::string>& names);

  std::string zipFileName_;
  std::vector<TZipDirEntry> entries_;
  int keepLibrary_ = 0;  // holds alive
  std::shared_ptr<UnzDllModule> keptLibrary_;
  std::filesystem::path keptLibraryPath_;
  int extractedCount_ = 0;
  bool busy_ = false;
};

}  // namespace zip
