// The container header reader on its own: exact field lengths, the stream left at the body,
// and a container made by mkdist read back. Names that leave their folder and headers cut
// short are shown through DecryptFile in decrypt_file_test.cpp.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>

#include <cstdio>

#include "protect/container.h"
#include "protect/file_ptr.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

FilePtr OpenBytes(std::string& bytes) {
  return FilePtr(fmemopen(bytes.data(), bytes.size(), "rb"));
}

std::string Rest(std::FILE* stream) {
  std::string rest;
  int c;
  while ((c = std::fgetc(stream)) != EOF) {
    rest += static_cast<char>(c);
  }
  return rest;
}

std::string Header(int folderCode, const std::string& name, const std::string& digest) {
  return std::string(1, static_cast<char>(folderCode)) + static_cast<char>(name.size()) + name +
         static_cast<char>(digest.size()) + digest;
}

TEST(ReadContainerHeader, TakesEachFieldWholeAndLeavesTheStreamAtTheBody) {
  struct Case {
    int folderCode;
    std::string name;
    std::string digest;
    std::string body;
  };
  const std::string digest = "0123456789abcdefABCDEF0123456789";
  for (const Case& c : {
           Case{0, "readme.txt", digest, "body\r\n"},
           Case{255, "x", "", std::string("\0\x01\xff", 3)},
           Case{3, std::string(255, 'n'), std::string(255, 'd'), ""},
           // The body may look like another header; it is not read as one.
           Case{1, "qzr2.hlp", digest, Header(0, "other.txt", digest)},
       }) {
    SCOPED_TRACE(c.name.substr(0, 12));
    std::string bytes = Header(c.folderCode, c.name, c.digest) + c.body;
    FilePtr stream = OpenBytes(bytes);
    const std::optional<ContainerHeader> header = ReadContainerHeader(stream.get());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->folderCode, c.folderCode);
    EXPECT_EQ(header->name, c.name);
    EXPECT_EQ(header->digest, c.digest);
    EXPECT_EQ(Rest(stream.get()), c.body);
  }
}

TEST(ReadContainerHeader, RefusesEveryCutBeforeTheDigestEnds) {
  const std::string whole = Header(2, "qzr2.dat", "ABCDEF");
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::string bytes = whole.substr(0, size);
    FilePtr stream = OpenBytes(bytes);
    EXPECT_FALSE(ReadContainerHeader(stream.get())) << size << " bytes";
  }
  std::string bytes = whole;
  FilePtr stream = OpenBytes(bytes);
  EXPECT_TRUE(ReadContainerHeader(stream.get()));
}

// The seeds of the container fuzzer come from mkdist; the program must read them as it reads
// the plain text of a payload.
TEST(ReadContainerHeader, ReadsAContainerThatMkdistWrote) {
  testenv::TempDir tmp;
  const std::string body = "manual page\r\n\x01\x02\xfe";
  testenv::WriteFile(tmp.path() / "page.hlp", body);
  const fs::path out = tmp.path() / "page.container";
  std::string output;
  ASSERT_EQ(testenv::Run({QZR_MKDIST, "container", "--in", (tmp.path() / "page.hlp").string(),
                          "--name", "qzr2page.hlp", "--folder-code", "3", "--out", out.string()},
                         &output),
            0)
      << output;

  FilePtr stream(std::fopen(out.c_str(), "rb"));
  ASSERT_TRUE(stream);
  const std::optional<ContainerHeader> header = ReadContainerHeader(stream.get());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->folderCode, 3);
  EXPECT_EQ(header->name, "qzr2page.hlp");
  std::string md5;
  CryptoPP::Weak::MD5 hash;
  CryptoPP::StringSource(
      body, true,
      new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(md5))));
  EXPECT_EQ(header->digest, md5);
  EXPECT_EQ(Rest(stream.get()), body);
}

}  // namespace
