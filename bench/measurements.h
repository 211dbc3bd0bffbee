// The measurements that run in a child process each (see child_run.h). Each prints its figures
// with Report and returns the process's exit code; the installed or extracted files are checked
// so that a figure never comes from a run that failed.
#pragma once

#include <filesystem>

namespace bench {

// A complete installation through the real form, from the distribution folder into
// "C:\Program Files\Halvenor Player II" of a fresh prefix. Figures: "seconds" (the Ready page's
// "Next >>" until the wizard is done) and "peak_kib" (the whole process).
int MeasureInstallation(const std::filesystem::path& distribution,
                        const std::filesystem::path& prefix);

// The stages that an installation cannot do without, alone and back to back: every member of
// the archive extracted with libzip, every payload through the envelope reader into a file,
// the MD5 digest of every deciphered file. Figures: "extract_seconds", "reader_seconds",
// "md5_seconds" and their sum "seconds".
int MeasureStages(const std::filesystem::path& archive, const std::filesystem::path& work);

// One member extracted with libzip alone into `work`, as any libzip client extracts it: the
// archive component's peer on the same archive. Figure: "seconds".
int MeasureLibzipMember(const std::filesystem::path& archive, const char* member,
                        const std::filesystem::path& work);

// The archive component alone, as the installation uses it: one member extracted through
// UnzDll.dll into `work`. Figure: "seconds".
int MeasureArchiveStage(const std::filesystem::path& distribution, const char* member,
                        const std::filesystem::path& prefix, const std::filesystem::path& work);

// Each stage that an installation cannot do without, alone on one core, over as many bytes as
// an installation from `distribution` of the files in `product` puts through it (limit_run.cpp).
// Figures: "read_seconds", "aes_seconds", "archive_mac_seconds", "des_seconds",
// "envelope_mac_seconds", "md5_seconds", "md5_largest_seconds" (the largest file alone),
// "write_seconds" and "copy_seconds", each processor time.
int MeasureLimit(const std::filesystem::path& distribution, const std::filesystem::path& product,
                 const std::filesystem::path& work);

}  // namespace bench
