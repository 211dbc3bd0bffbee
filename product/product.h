// The product as the setup program knows it, written once for everyone who needs it: its
// names, the distribution's files, the folders it settles, its payloads in the order they are
// unpacked and the file each yields, the shortcuts, the files that the removal deletes, and
// the steps of the progress bar. The program, the product builder, the test kit, the tests,
// the benchmarks and the fuzzers all read these facts from here; nothing below it, so every
// folder may.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace product {

namespace detail {

// Texts joined at compile time, so that a fact written once can stand in another.
template <std::size_t... N>
consteval auto Join(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  std::size_t at = 0;
  for (std::string_view part : {std::string_view(parts, N - 1)...}) {
    for (char c : part) {
      out[at++] = c;
    }
  }
  return out;
}

}  // namespace detail

inline constexpr char Name[] = "Halvenor Player II";
inline constexpr char EditorName[] = "Halvenor Editor II";
inline constexpr char Version[] = "0.9a";
// The date that the wizard's header shows beside the version.
inline constexpr char Date[] = "Dec/29/2001";

// The distribution: the program, the install archive and the extraction library side by side,
// copied into the installation folder so that the product can be removed again.
inline constexpr char SetupProgram[] = "setup.exe";
inline constexpr char Archive[] = "qzrinst.ilb";
inline constexpr char ExtractionLibrary[] = "UnzDll.dll";
inline constexpr std::array<const char*, 3> DistributionFiles{SetupProgram, Archive,
                                                              ExtractionLibrary};
// Beside the distribution files, the libraries and plugins that setup.exe and UnzDll.dll load
// where the user's machine lacks them; the installed copy needs them to remove the product.
inline constexpr char RuntimeFolder[] = "runtime";

// The folder inside the installation folder that a payload of folder code 3 writes into, when
// it is there; the installation never makes it.
inline constexpr char ManualFolder[] = "manual";

// The working folder, under the Windows Temp folder; the program group, under the Start
// menu's Programs, has the product's name.
inline constexpr char WorkingFolder[] = "qzrinst";
inline constexpr auto DefaultDestinationText = detail::Join("C:\\Program Files\\", Name);
// Where the product goes unless the user chooses otherwise.
inline constexpr const char* DefaultDestination = DefaultDestinationText.data();
// The player's settings, in the installation folder; the removal reads the folder from it.
inline constexpr char SettingsFile[] = "qzr2.ini";

struct Payload {
  const char* baseName;    // the member is baseName + ".cry"
  const char* targetName;  // the file it yields; nullptr where the vendor names it ("qzr*")
};
inline constexpr std::array<Payload, 10> Payloads{{
    {"license", "license.txt"},
    {"readme", "readme.txt"},
    {"release", "release.txt"},
    {"qzr2i", "qzr2i.ico"},
    {"qze", "qze.exe"},
    {"qzr2_hlp", "qzr2_hlp.hlp"},
    {"qzr2_cnt", "qzr2_cnt.cnt"},
    {"qzr2t", "qzr2t.exe"},
    {"qzr2", nullptr},
    {"back05", "back05.avi"},
}};
// The vendor's name for the payload "qzr2" begins with this, so that the removal finds it.
inline constexpr char VendorNamePrefix[] = "qzr";

// The player as the product expects it, under its final name.
inline constexpr char PlayerProgram[] = "qzr2.exe";

// Unpacked names and the names the product expects.
struct FinalName {
  const char* unpacked;
  const char* final;
};
inline constexpr std::array<FinalName, 3> FinalNames{{
    {"qzr2t.exe", PlayerProgram},
    {"qzr2_hlp.hlp", "qzr2.hlp"},
    {"qzr2_cnt.cnt", "qzr2.cnt"},
}};

struct Shortcut {
  const char* target;
  const char* name;
};
inline constexpr std::array<Shortcut, 6> Shortcuts{{
    {SetupProgram, "Setup"},
    {PlayerProgram, Name},
    {"qze.exe", EditorName},
    {"qzr2.hlp", "Help"},
    {"release.txt", "Release notes"},
    {"readme.txt", "Readme"},
}};

// What the removal deletes from the installation folder: the files that the search pattern
// finds (with or without the read-only, hidden and archive marks), then the listed ones
// whatever their marks.
inline constexpr char RemovedPattern[] = "qzr*.*";
inline constexpr std::array<const char*, 6> RemovedFiles{
    "qze.exe", "license.txt", "readme.txt", "release.txt", SettingsFile, ExtractionLibrary};
// Then these, which the pattern and the list leave behind: the video, the product's largest
// file, and the installed copy of the program, which could not start once the runtime folder
// has gone; and what the record of placed files lists (the runtime folder's files and the
// folders it made there). A user's own files stay.
inline constexpr std::array<const char*, 2> AlsoRemovedFiles{"back05.avi", SetupProgram};
// The record of what the installation placed in its folder, beside the settings. Its name
// begins with "qzr", so the removal's pattern takes it along.
inline constexpr char PlacedFilesRecord[] = "qzrinst.lst";

// One step for each payload and each copy, and one to spare: the bar never reaches its end.
inline constexpr int ProgressSteps = Payloads.size() + DistributionFiles.size();
inline constexpr int ProgressMaximum = ProgressSteps + 1;

// The name under which the user finds a payload's file: its final name where it gets one, and
// the payload's own name where the vendor names the file or the product does not know it.
constexpr std::string_view DisplayName(std::string_view baseName) {
  for (const Payload& payload : Payloads) {
    if (payload.baseName != baseName || payload.targetName == nullptr) {
      continue;
    }
    for (const FinalName& pair : FinalNames) {
      if (std::string_view(pair.unpacked) == payload.targetName) {
        return pair.final;
      }
    }
    return payload.targetName;
  }
  return baseName;
}

// Whether the installation places a file of this name in the installation folder. The
// shortcuts and the removal name files by their installed names; these checks keep those
// names and the payloads' in step.
constexpr bool IsPlaced(std::string_view name) {
  bool placed = name == SettingsFile;
  for (const Payload& payload : Payloads) {
    placed = placed || (payload.targetName && DisplayName(payload.baseName) == name);
  }
  for (std::string_view copied : DistributionFiles) {
    placed = placed || copied == name;
  }
  return placed;
}
static_assert(
    [] {
      for (const Shortcut& shortcut : Shortcuts) {
        if (!IsPlaced(shortcut.target)) {
          return false;
        }
      }
      for (const char* removed : RemovedFiles) {
        if (!IsPlaced(removed)) {
          return false;
        }
      }
      for (const char* removed : AlsoRemovedFiles) {
        if (!IsPlaced(removed)) {
          return false;
        }
      }
      return true;
    }(),
    "a shortcut or the removal names a file that no installation places");

}  // namespace product
