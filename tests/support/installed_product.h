// What an installation of the product leaves, as every suite that installs it expects it: the
// engine's, and setup.exe's on Windows.
#pragma once

#include <string>
#include <vector>

namespace testenv {

// The installation folder's files: the product's, the copies of the distribution, the settings
// and the record of what the installation placed.
inline const std::vector<std::string> kInstalledFiles = {
    "UnzDll.dll",  "back05.avi",  "license.txt", "qze.exe",     "qzr2.cnt",
    "qzr2.dat",    "qzr2.exe",    "qzr2.hlp",    "qzr2.ini",    "qzr2i.ico",
    "qzrinst.ilb", "qzrinst.lst", "readme.txt",  "release.txt", "setup.exe"};

// The links of the program group.
inline const std::vector<std::string> kGroupLinks = {"Halvenor Editor II.LNK",
                                                     "Halvenor Player II.LNK",
                                                     "Help.LNK",
                                                     "Readme.LNK",
                                                     "Release notes.LNK",
                                                     "Setup.LNK"};

}  // namespace testenv
