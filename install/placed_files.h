// Tells the files that this installation placed in the destination folder from those that
// were there before it began, so that a failed installation removes its own files only.
#pragma once

#include <map>
#include <string>
#include <vector>

class PlacedFiles {
 public:
  // Notes every file in the folder as it stands now.
  void TakeSnapshot(const std::string& folder);

  // True when the file is new since the snapshot or has been written or renamed since.
  bool WasPlaced(const std::string& name) const;

  // The names of every file in the folder that was placed since the snapshot.
  std::vector<std::string> ListPlaced() const;

 private:
  struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long changeSeconds = 0;
    long long changeNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  static bool Identify(const std::string& path, Identity& identity);
  std::vector<std::string> ListFiles() const;

  std::string folder_;
  std::map<std::string, Identity> before_;  // keyed by the upper-case name
};
