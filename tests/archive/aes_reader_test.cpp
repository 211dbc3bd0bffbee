// The library reads WinZip AES members itself. Its answers are held to libzip's, byte for byte,
// on archives from the product builder, libzip, 7-Zip and Info-ZIP, except where libzip 1.7.3
// misreads the format (it checks the CRC that 7-Zip's AE-2 members do not state); and damaged
// members, wrong passwords and members cut short get the answer that the format calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archive/unzdll/unzdll_api.h"
#include "archive/unzdll_module.h"
#include "kit/distribution.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/zip_bytes.h"

namespace fs = std::filesystem;
using archivetest::kPassword;
using testenv::ReadFile;
using testenv::WriteFile;
using ziptest::Cipher;
using ziptest::LibzipAnswer;
using ziptest::Method;

namespace {

// What one request to the library, made directly, did.
struct Extraction {
  int result = 0;
  std::string file;                // the member's file afterwards, if any
  std::string pieces;              // what onData was given, in order
  std::vector<std::string> names;  // what the base folder holds afterwards
  std::string error;               // the text of the failure
};

// Extracts one member into an empty `base`; onData asks to stop at piece `stopAt` (from 1).
Extraction ExtractMember(const fs::path& archive, const std::string& member,
                         const std::string& password, const fs::path& base, int stopAt = 0) {
  fs::remove_all(base);
  fs::create_directories(base);
  struct Context {
    Extraction extraction;
    int pieces = 0;
    int stopAt = 0;
  } context;
  context.stopAt = stopAt;
  const std::string archivePath = archive.string();
  const std::string basePath = base.string();
  const char* members[] = {member.c_str()};
  UnzExecRequest request{};
  request.archivePath = archivePath.c_str();
  request.password = password.c_str();
  request.baseDir = basePath.c_str();
  request.flags = UNZ_OPT_OVERWRITE;
  request.members = members;
  request.memberCount = 1;
  request.context = &context;
  request.onMessage = [](void* self, int kind, const char* text) {
    if (kind == UNZ_MSG_ERROR) {
      static_cast<Context*>(self)->extraction.error = text;
    }
  };
  request.onData = [](void* self, const void* data, size_t size) {
    auto* c = static_cast<Context*>(self);
    c->extraction.pieces.append(static_cast<const char*>(data), size);
    return ++c->pieces == c->stopAt ? 1 : 0;
  };
  zip::UnzDllModule library(kit::ExtractionLibrary());
  EXPECT_EQ(library.status(), zip::UnzDllModule::Status::Loaded);
  Extraction& extraction = context.extraction;
  extraction.result = library.Exec(request);
  for (const auto& entry : fs::directory_iterator(base)) {
    extraction.names.push_back(entry.path().filename().string());
  }
  std::sort(extraction.names.begin(), extraction.names.end());
  if (fs::exists(base / member)) {
    extraction.file = ReadFile(base / member);
  }
  return extraction;
}

std::string TextBytes(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "line " + std::to_string(line) + " of a text that deflates well\r\n";
  }
  text.resize(size);
  return text;
}

// The members every producer writes: around the AES block, the 20 bytes below which AE-2
// members state no CRC even for libzip, and the library's 64 KiB pieces.
struct Content {
  std::string name;
  std::string bytes;
};

std::vector<Content> Contents() {
  return {{"empty.bin", ""},
          {"one.bin", ziptest::NoiseBytes(1, 11)},
          {"nineteen.bin", ziptest::NoiseBytes(19, 12)},
          {"twenty.bin", ziptest::NoiseBytes(20, 13)},
          {"pieces.bin", ziptest::NoiseBytes(3 * 64 * 1024 + 5, 14)},
          {"text.txt", TextBytes(700 * 1024 + 3)},
          {"large.bin", ziptest::NoiseBytes(2 * 1024 * 1024 + 17, 15)}};
}

std::string ArchivePassword() {
  return DecryptText(StoredArchivePassword);
}

// Makes `archive` of the files named in `folder` and returns the password it is under.
using Maker = std::function<std::string(const fs::path& archive, const fs::path& folder,
                                        const std::vector<std::string>& names)>;

std::string MakeWithLibzip(Method method, Cipher cipher, const fs::path& archive,
                           const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<ziptest::Member> members;
  for (const std::string& name : names) {
    members.push_back({name, ReadFile(folder / name), method, cipher});
  }
  ziptest::MakeZip(archive, members, kPassword);
  return kPassword;
}

std::string MakeWithProgram(std::vector<std::string> argv, const fs::path& archive,
                            const fs::path& folder, const std::vector<std::string>& names) {
  argv.push_back(archive.string());
  for (const std::string& name : names) {
    argv.push_back((folder / name).string());
  }
  std::string output;
  EXPECT_EQ(testenv::Run(argv, &output), 0) << output;
  return kPassword;
}

struct Producer {
  const char* label;
  Maker make;
  // libzip 1.7.3 checks a CRC for AE-2 members of 20 bytes and more, which 7-Zip leaves 0.
  bool libzipReadsAe2FromTwentyBytes;
  friend void PrintTo(const Producer& p, std::ostream* os) { *os << p.label; }
};

// libzip's AES members made AE-1, with the CRC that libzip leaves out below 20 bytes.
std::string MakeAe1WithLibzip(const fs::path& archive, const fs::path& folder,
                              const std::vector<std::string>& names) {
  const std::string password =
      MakeWithLibzip(Method::Deflate, Cipher::Aes256, archive, folder, names);
  std::string bytes = ReadFile(archive);
  for (const std::string& name : names) {
    const ziptest::MemberSpan span = ziptest::FindMember(bytes, name);
    ziptest::SetAesVersion(bytes, span, 1);
    ziptest::SetCrc(bytes, span, ziptest::Crc32(ReadFile(folder / name)));
  }
  WriteFile(archive, bytes);
  return password;
}

const Producer kProducers[] = {
    {"ProductBuilder",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       std::vector<fs::path> files;
       for (const std::string& name : names) {
         files.push_back(folder / name);
       }
       kit::MakeArchive(kit::BuiltProduct(), archive, files, kit::Encryption::Aes256);
       return ArchivePassword();
     },
     true},
    {"LibzipAes256Deflated",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithLibzip(Method::Deflate, Cipher::Aes256, archive, folder, names);
     },
     true},
    {"LibzipAes192Stored",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithLibzip(Method::Store, Cipher::Aes192, archive, folder, names);
     },
     true},
    {"LibzipAes128Deflated",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithLibzip(Method::Deflate, Cipher::Aes128, archive, folder, names);
     },
     true},
    {"LibzipAe1", MakeAe1WithLibzip, true},
    {"LibzipAes256Bzip2",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithLibzip(Method::Bzip2, Cipher::Aes256, archive, folder, names);
     },
     true},
    {"SevenZipAes256Deflated",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithProgram(
           {"7z", "a", "-tzip", "-bd", "-mem=AES256", "-mm=Deflate", std::string("-p") + kPassword},
           archive, folder, names);
     },
     false},
    // 7-Zip's AE-2 members of a method that libzip expands itself were refused by it as
    // damaged ("CRC error"), though `7z t` and an unencrypted copy read well.
    {"SevenZipAes256Bzip2",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithProgram(
           {"7z", "a", "-tzip", "-bd", "-mem=AES256", "-mm=BZip2", std::string("-p") + kPassword},
           archive, folder, names);
     },
     false},
    {"SevenZipAes128Stored",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithProgram(
           {"7z", "a", "-tzip", "-bd", "-mem=AES128", "-mx=0", std::string("-p") + kPassword},
           archive, folder, names);
     },
     false},
    // Traditional encryption stays with libzip, whatever the method.
    {"InfoZipTraditional",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithProgram({"zip", "-q", "-j", "-P", kPassword}, archive, folder, names);
     },
     true},
    {"InfoZipTraditionalBzip2",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       return MakeWithProgram({"zip", "-q", "-j", "-Z", "bzip2", "-P", kPassword}, archive, folder,
                              names);
     },
     true},
    // Unencrypted members too: what the library reads without encryption it reads under AES.
    {"InfoZipBzip2",
     [](const fs::path& archive, const fs::path& folder, const std::vector<std::string>& names) {
       MakeWithProgram({"zip", "-q", "-j", "-Z", "bzip2"}, archive, folder, names);
       return std::string();
     },
     true},
};

class AesReader : public ::testing::TestWithParam<Producer> {
 protected:
  testenv::TempDir tmp_;
};

TEST_P(AesReader, ReadsEveryMemberAsLibzipDoesWhereLibzipReadsTheFormatRight) {
  const Producer& producer = GetParam();
  std::vector<std::string> names;
  for (const Content& content : Contents()) {
    WriteFile(tmp_.path() / "in" / content.name, content.bytes);
    names.push_back(content.name);
  }
  const fs::path archive = tmp_.path() / "test.zip";
  const std::string password = producer.make(archive, tmp_.path() / "in", names);

  for (const Content& content : Contents()) {
    SCOPED_TRACE(content.name);
    const Extraction ours = ExtractMember(archive, content.name, password, tmp_.path() / "out");
    EXPECT_EQ(ours.result, 1) << ours.error;
    EXPECT_TRUE(ours.file == content.bytes) << ours.file.size() << " bytes";
    EXPECT_TRUE(ours.pieces == content.bytes) << ours.pieces.size() << " bytes given";
    if (producer.libzipReadsAe2FromTwentyBytes || content.bytes.size() < 20) {
      const ziptest::LibzipReading libzip =
          ziptest::ReadWithLibzip(archive, content.name, password);
      EXPECT_EQ(libzip.answer, LibzipAnswer::Whole);
      EXPECT_TRUE(libzip.data == ours.file);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Archive, AesReader, ::testing::ValuesIn(kProducers),
                         [](const auto& info) { return std::string(info.param.label); });

// Where libzip 1.7.3 reads a damaged member as the format has it; its answer is compared there.
enum class Libzip {
  Right,
  // It stops reading a deflated member at the end of the deflated stream, and so never
  // checks the authentication code that follows the ciphertext.
  RightWhenStored,
  // It checks the CRC that AE-2 does not state.
  Wrong,
};

// One change to a sound archive of libzip's, and what it must lead to.
struct Damage {
  const char* label;
  std::function<void(std::string& archive, const ziptest::MemberSpan& span)> edit;
  const char* password;  // nullptr: the archive's
  int result;            // UNZ_E_*, or 1 when the member must come out whole
  Libzip libzip;
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }
};

void Flip(std::string& archive, std::size_t at) {
  archive.at(at) = static_cast<char>(archive.at(at) ^ 0x55);
}

// Salt, verifier, ciphertext and code of AES-256: where each begins in the stored bytes.
constexpr std::size_t kSalt = 16;
constexpr std::size_t kVerifier = kSalt;
constexpr std::size_t kCiphertext = kSalt + 2;
constexpr std::size_t kCode = 10;

const Damage kDamages[] = {
    {"Sound", nullptr, nullptr, 1, Libzip::Right},
    {"CiphertextByteFlipped",
     [](std::string& a, const ziptest::MemberSpan& s) {
       Flip(a, s.data + kCiphertext + (s.compressedSize - kCiphertext - kCode) / 2);
     },
     nullptr, UNZ_E_DATA, Libzip::Right},
    {"LastCiphertextByteFlipped",
     [](std::string& a, const ziptest::MemberSpan& s) {
       Flip(a, s.data + s.compressedSize - kCode - 1);
     },
     nullptr, UNZ_E_DATA, Libzip::Right},
    {"AuthenticationCodeByteFlipped",
     [](std::string& a, const ziptest::MemberSpan& s) { Flip(a, s.data + s.compressedSize - 1); },
     nullptr, UNZ_E_DATA, Libzip::RightWhenStored},
    {"VerifierByteFlipped",
     [](std::string& a, const ziptest::MemberSpan& s) { Flip(a, s.data + kVerifier); }, nullptr,
     UNZ_E_PASSWORD, Libzip::Right},
    // A wrong password passes the 2-byte verifier once in 65536 and then fails as damage.
    {"WrongPassword", nullptr, "S3cret pasS", UNZ_E_PASSWORD, Libzip::Right},
    {"NoPassword", nullptr, "", UNZ_E_PASSWORD, Libzip::Right},
    {"CutShortBySevenBytes",
     [](std::string& a, const ziptest::MemberSpan& s) {
       ziptest::SetCompressedSize(a, s, static_cast<std::uint32_t>(s.compressedSize - 7));
     },
     nullptr, UNZ_E_DATA, Libzip::Right},
    {"CutShortBelowSaltVerifierAndCode",
     [](std::string& a, const ziptest::MemberSpan& s) {
       ziptest::SetCompressedSize(a, s, kCiphertext + kCode - 1);
     },
     nullptr, UNZ_E_DATA, Libzip::Right},
    {"RunningPastTheEndOfTheArchive",
     [](std::string& a, const ziptest::MemberSpan& s) {
       ziptest::SetCompressedSize(a, s, static_cast<std::uint32_t>(a.size()));
     },
     nullptr, UNZ_E_DATA, Libzip::RightWhenStored},
    {"Ae1WithItsCrc",
     [](std::string& a, const ziptest::MemberSpan& s) { ziptest::SetAesVersion(a, s, 1); }, nullptr,
     1, Libzip::Right},
    {"Ae1WithAnotherCrc",
     [](std::string& a, const ziptest::MemberSpan& s) {
       ziptest::SetAesVersion(a, s, 1);
       ziptest::SetCrc(a, s, ziptest::Crc(a, s) ^ 1);
     },
     nullptr, UNZ_E_DATA, Libzip::Right},
    // AE-2 states no CRC: the authentication code stands in for it. libzip checks it anyway.
    {"Ae2WithAnotherCrc",
     [](std::string& a, const ziptest::MemberSpan& s) {
       ziptest::SetCrc(a, s, ziptest::Crc(a, s) ^ 1);
     },
     nullptr, 1, Libzip::Wrong},
};

class AesDamage : public ::testing::TestWithParam<Damage> {
 protected:
  testenv::TempDir tmp_;
};

TEST_P(AesDamage, GetsTheFormatsAnswerAndWritesNothingElse) {
  const Damage& damage = GetParam();
  const std::vector<ziptest::Member> members = {
      {"stored.bin", ziptest::NoiseBytes(200 * 1024 + 7, 21), Method::Store, Cipher::Aes256},
      {"deflated.txt", TextBytes(300 * 1024), Method::Deflate, Cipher::Aes256},
      {"bzip2.txt", TextBytes(300 * 1024), Method::Bzip2, Cipher::Aes256}};
  for (const ziptest::Member& member : members) {
    SCOPED_TRACE(member.name);
    const fs::path archive = tmp_.path() / (member.name + ".zip");
    ziptest::MakeZip(archive, {member, {"after.bin", "a member after it"}}, kPassword);
    std::string bytes = ReadFile(archive);
    if (damage.edit) {
      damage.edit(bytes, ziptest::FindMember(bytes, member.name));
      WriteFile(archive, bytes);
    }
    const std::string password = damage.password ? damage.password : kPassword;

    const Extraction ours = ExtractMember(archive, member.name, password, tmp_.path() / "out");
    EXPECT_EQ(ours.result, damage.result) << ours.error;
    if (damage.result == 1) {
      EXPECT_TRUE(ours.file == member.data);
      EXPECT_EQ(ours.names, std::vector<std::string>{member.name});
    } else {
      // Neither a partial file nor a temporary one.
      EXPECT_EQ(ours.names, std::vector<std::string>{});
      EXPECT_NE(ours.error.find(member.name + ": "), std::string::npos) << ours.error;
    }

    if (damage.libzip == Libzip::Right ||
        (damage.libzip == Libzip::RightWhenStored && member.method == Method::Store)) {
      const ziptest::LibzipReading libzip = ziptest::ReadWithLibzip(archive, member.name, password);
      switch (damage.result) {
        case 1:
          EXPECT_EQ(libzip.answer, LibzipAnswer::Whole);
          EXPECT_TRUE(libzip.data == ours.file);
          break;
        case UNZ_E_PASSWORD:
          EXPECT_EQ(libzip.answer, LibzipAnswer::PasswordRefused);
          break;
        default:
          EXPECT_EQ(libzip.answer, LibzipAnswer::Failed);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Archive, AesDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.label); });

// onData's answer stops the request at once, in a stored, a deflated and a BZip2 member alike,
// and nothing of the member stays; the pieces given before are its first bytes.
TEST(ArchiveAesReader, OnDataStopsTheRequestAndNothingStays) {
  testenv::TempDir tmp;
  const std::string data = ziptest::NoiseBytes(5 * 64 * 1024, 31);
  for (const Method method : {Method::Store, Method::Deflate, Method::Bzip2}) {
    const fs::path archive = tmp.path() / "test.zip";
    ziptest::MakeZip(archive, {{"back05.cry", data, method, Cipher::Aes256}}, kPassword);
    const Extraction ours = ExtractMember(archive, "back05.cry", kPassword, tmp.path() / "out", 2);
    EXPECT_EQ(ours.result, UNZ_E_STOPPED);
    EXPECT_EQ(ours.names, std::vector<std::string>{});
    ASSERT_FALSE(ours.pieces.empty());
    EXPECT_LT(ours.pieces.size(), data.size());
    EXPECT_TRUE(data.compare(0, ours.pieces.size(), ours.pieces) == 0);
  }
}

}  // namespace
