// Tells the files that this installation placed in the destination folder from those that
// were there before it began, so that a failed installation removes its own files only.
//
// Files are told apart by their exact host names: a folder on Linux may hold two names that
// differ only in letter case, and each is its own file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class PlacedFiles {
 public:
  // Notes every file in the folder (a Windows path) as it stands now.
  void TakeSnapshot(const std::string& folder);

  // True when the file that the Windows name leads to is new since the snapshot or has been
  // written or renamed since.
  bool WasPlaced(const std::string& name) const;

  // The Windows paths of every file in the folder that was placed since the snapshot.
  std::vector<std::string> ListPlaced() const;

 private:
  struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long changeSeconds = 0;
    long long changeNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> Identify(const std::filesystem::path& host);
  bool PlacedSince(const std::filesystem::path& host) const;
  // Host names of the folder's entries that are not folders.
  std::vector<std::string> ListHostFiles() const;

  std::string folder_;
  std::optional<std::filesystem::path> host_;
  std::map<std::string, Identity> before_;  // keyed by the exact host name
};
