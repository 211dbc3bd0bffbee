// DecryptFile over payloads made here by hand, so that every header field, digest and
// damage can be chosen: where the file lands, when it counts as sound, and that the payload
// and the scratch container never stay behind.
#include <crypto++/files.h>

#include "kit/envelope.h"
#include "kit/listing.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class DecryptFileTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    passPhrase_ = DecryptText(StoredPayloadPassPhrase);
    fs::create_directories(Host(kDest));
    fs::create_directories(Host(kTemp));
  }

  static fs::path Host(const std::string& windowsPath) { return *win::ToHost(windowsPath); }

  // Writes the payload file that carries a container under the product's pass phrase.
  void WritePayload(const std::string& container) {
    testenv::WriteFile(Host(kPayload), kit::Envelope(container, passPhrase_));
  }

  bool Decrypt() { return DecryptFile(kPayload, kContainer); }

  // What the destination holds, besides what a test put there.
  std::vector<std::string> DestinationFiles() { return kit::Paths(kit::ReadTree(Host(kDest))); }

  void ExpectScratchGone() {
    EXPECT_FALSE(fs::exists(Host(kPayload))) << "payload left behind";
    EXPECT_FALSE(fs::exists(Host(kContainer))) << "container left behind";
  }

  static constexpr const char* kDest = "C:\\Program Files\\Halvenor";
  static constexpr const char* kTemp = "C:\\Temp\\qzrinst";
  static constexpr const char* kPayload = "C:\\Temp\\qzrinst\\readme.cry";
  static constexpr const char* kContainer = "C:\\Program Files\\Halvenor\\xxx.tmp";
  const std::string body_ = "The body of readme.txt.\r\nSecond line \x01\x02\xff.\r\n";
  std::string passPhrase_;
};

TEST_F(DecryptFileTest, FolderCodeChoosesTheTargetFolder) {
  struct Case {
    int code;
    std::string folder;
  };
  const std::vector<Case> cases{
      {0, kDest},   {3, std::string(kDest) + "\\manual"}, {4, kDest},
      {255, kDest}, {1, win::GetWindowsDirectory()},      {2, win::GetSystemDirectory()},
  };
  fs::create_directories(Host(std::string(kDest) + "\\manual"));
  for (const Case& c : cases) {
    SCOPED_TRACE("folder code " + std::to_string(c.code));
    const std::string name = "file" + std::to_string(c.code) + ".txt";
    WritePayload(kit::Container(c.code, name, kit::Md5Hex(body_), body_));
    EXPECT_TRUE(Decrypt());
    EXPECT_EQ(testenv::ReadFile(Host(c.folder + "\\" + name)), body_);
    ExpectScratchGone();
  }
}

TEST_F(DecryptFileTest, ContainerAtADriveRootInstallsIntoTheRoot) {
  WritePayload(kit::Container(0, "root.txt", kit::Md5Hex(body_), body_));
  EXPECT_TRUE(DecryptFile(kPayload, "C:\\xxx.tmp"));
  EXPECT_EQ(testenv::ReadFile(driveC() / "root.txt"), body_);
  EXPECT_FALSE(fs::exists(driveC() / "xxx.tmp"));
}

TEST_F(DecryptFileTest, DigestIsComparedWithoutRegardToCaseAndCoversTheBodyOnly) {
  const std::string upper = kit::Md5Hex(body_);
  std::string lower = upper;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  std::string mixed = upper;
  std::transform(mixed.begin(), mixed.begin() + 16, mixed.begin(), ::tolower);
  struct Case {
    const char* what;
    std::string digest;
    bool sound;
  };
  for (const Case& c : {
           Case{"upper case", upper, true},
           Case{"lower case", lower, true},
           Case{"mixed case", mixed, true},
           Case{"digest of the whole container",
                kit::Md5Hex(kit::Container(0, "readme.txt", upper, body_)), false},
           Case{"digest of another body", kit::Md5Hex(body_ + "!"), false},
           Case{"cut short", upper.substr(0, 31), false},
           Case{"no digest", "", false},
       }) {
    SCOPED_TRACE(c.what);
    WritePayload(kit::Container(0, "readme.txt", c.digest, body_));
    EXPECT_EQ(Decrypt(), c.sound);
    // Only a body that matches its digest takes its name; no temporary file stays either way.
    if (c.sound) {
      EXPECT_EQ(testenv::ReadFile(Host(std::string(kDest) + "\\readme.txt")), body_);
      fs::remove(Host(std::string(kDest) + "\\readme.txt"));
    }
    EXPECT_EQ(DestinationFiles(), std::vector<std::string>{});
    ExpectScratchGone();
  }
}

TEST_F(DecryptFileTest, EmptyAndLargeBodiesArriveWhole) {
  std::string large;
  for (int i = 0; i < 300000; ++i) {
    large += static_cast<char>(i * 7 % 251);
  }
  for (const std::string& body : {std::string(), std::string(1024, 'x'), large}) {
    WritePayload(kit::Container(0, "data.bin", kit::Md5Hex(body), body));
    EXPECT_TRUE(Decrypt());
    EXPECT_EQ(testenv::ReadFile(Host(std::string(kDest) + "\\data.bin")), body);
    ExpectScratchGone();
  }
}

// The envelope reader checks its key and MAC: a damaged or foreign payload installs nothing.
TEST_F(DecryptFileTest, DamagedOrForeignPayloadWritesNothing) {
  const std::string container = kit::Container(0, "readme.txt", kit::Md5Hex(body_), body_);
  const std::string sound = kit::Envelope(container, passPhrase_);
  std::string bodyByte = sound;
  bodyByte[sound.size() / 2] ^= 0x20;
  std::string headerByte = sound;
  headerByte[17] ^= 0x01;
  std::string lastByte = sound;
  lastByte.back() ^= 0x80;
  struct Case {
    const char* what;
    std::string payload;
  };
  for (const Case& c : {
           Case{"another pass phrase", kit::Envelope(container, "not the payload pass phrase")},
           Case{"a byte of the body changed", bodyByte},
           Case{"a byte of the header changed", headerByte},
           Case{"the last byte changed", lastByte},
           Case{"cut by one block", sound.substr(0, sound.size() - 8)},
           Case{"cut inside a block", sound.substr(0, sound.size() - 3)},
           Case{"shorter than a salt", sound.substr(0, 7)},
           Case{"empty", ""},
       }) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(Host(kPayload), c.payload);
    EXPECT_FALSE(Decrypt());
    EXPECT_EQ(DestinationFiles(), std::vector<std::string>{});
    ExpectScratchGone();
  }
}

TEST_F(DecryptFileTest, HeaderCutShortWritesNothing) {
  for (const std::string& container : {
           std::string(),
           std::string(1, '\0'),
           std::string("\0\x0a"
                       "abc",
                       5),
           std::string("\0\x01"
                       "a",
                       3),
           std::string("\0\x01"
                       "a\x20"
                       "0123",
                       8),
       }) {
    SCOPED_TRACE(testing::PrintToString(container));
    WritePayload(container);
    EXPECT_FALSE(Decrypt());
    EXPECT_EQ(DestinationFiles(), std::vector<std::string>{});
    ExpectScratchGone();
  }
}

// A name is a file name in the folder of its folder code, nothing more.
TEST_F(DecryptFileTest, NameThatLeavesItsFolderWritesNothing) {
  for (const std::string& name :
       {std::string(), std::string("."), std::string(".."), std::string("..\\evil.txt"),
        std::string("../evil.txt"), std::string("sub\\evil.txt"), std::string("C:evil.txt"),
        std::string("C:\\evil.txt"), std::string("evil.txt\0x", 10), std::string("xxx.tmp")}) {
    SCOPED_TRACE(testing::PrintToString(name));
    WritePayload(kit::Container(0, name, kit::Md5Hex(body_), body_));
    EXPECT_FALSE(Decrypt());
    EXPECT_EQ(DestinationFiles(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Host("C:\\Program Files\\evil.txt")));
    EXPECT_FALSE(fs::exists(driveC() / "evil.txt"));
    ExpectScratchGone();
  }
}

// A target that cannot be created leaves what stands there, which the digest then judges.
TEST_F(DecryptFileTest, ReadOnlyTargetIsJudgedAsItStands) {
  const std::string target = std::string(kDest) + "\\readme.txt";
  struct Case {
    const char* what;
    std::string existing;
    bool sound;
  };
  for (const Case& c : {Case{"same content as the body", body_, true},
                        Case{"other content", "an older readme", false}}) {
    SCOPED_TRACE(c.what);
    win::SetFileAttributes(target, 0);
    testenv::WriteFile(Host(target), c.existing);
    ASSERT_TRUE(win::SetFileAttributes(target, win::FILE_ATTRIBUTE_READONLY));
    WritePayload(kit::Container(0, "readme.txt", kit::Md5Hex(body_), body_));
    EXPECT_EQ(Decrypt(), c.sound);
    EXPECT_EQ(testenv::ReadFile(Host(target)), c.existing);
    ExpectScratchGone();
  }
}

TEST_F(DecryptFileTest, MissingTargetFolderAndNoFileRaisesTheOpenError) {
  // Folder code 3 without a "manual" folder: nothing can be written, nothing is there.
  WritePayload(kit::Container(3, "guide.txt", kit::Md5Hex(body_), body_));
  try {
    Decrypt();
    FAIL() << "no exception";
  } catch (const CryptoPP::FileStore::OpenErr& e) {
    EXPECT_NE(std::string(e.what()).find("C:\\Program Files\\Halvenor\\manual\\guide.txt"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(Host(std::string(kDest) + "\\manual")));
  ExpectScratchGone();
}

TEST_F(DecryptFileTest, FileErrorsOfTheChainLeaveAsExceptions) {
  // No payload file: the container was created first and does not stay.
  EXPECT_THROW(Decrypt(), CryptoPP::FileStore::OpenErr);
  ExpectScratchGone();

  // No folder for the container: raised before the payload is read, which stays.
  WritePayload(kit::Container(0, "readme.txt", kit::Md5Hex(body_), body_));
  EXPECT_THROW(DecryptFile(kPayload, "C:\\No such folder\\xxx.tmp"), CryptoPP::FileSink::OpenErr);
  EXPECT_TRUE(fs::exists(Host(kPayload)));
}

}  // namespace

// The payload read as it comes from elsewhere (an extraction still running): the file is placed
// only when its source has reached its end, so a source that fails, even after the last byte,
// leaves nothing behind but what stood there before.
TEST_F(DecryptFileTest, AStreamedPayloadIsPlacedOnlyWhenItsSourceEndsWell) {
  const std::string body(3 * 512 * 1024 + 5, 'b');
  const std::string payload =
      kit::Envelope(kit::Container(0, "back05.avi", kit::Md5Hex(body), body), passPhrase_);
  testenv::WriteFile(Host(kPayload), "the file that the extraction writes meanwhile");
  struct Failure : std::runtime_error {
    Failure() : std::runtime_error("member damaged") {}
  };
  const auto source = [&payload](bool failAtEnd) {
    return [&payload, failAtEnd, at = std::size_t{0}](std::uint8_t* buffer,
                                                      std::size_t size) mutable -> std::size_t {
      const std::size_t n = std::min({size, std::size_t{70001}, payload.size() - at});
      if (n == 0 && failAtEnd) {
        throw Failure();
      }
      std::memcpy(buffer, payload.data() + at, n);
      at += n;
      return n;
    };
  };

  EXPECT_THROW(DecryptFile(kPayload, kContainer, source(true)), Failure);
  EXPECT_TRUE(DestinationFiles().empty());

  EXPECT_TRUE(DecryptFile(kPayload, kContainer, source(false)));
  EXPECT_EQ(DestinationFiles(), std::vector<std::string>{"back05.avi"});
  EXPECT_TRUE(testenv::ReadFile(Host(std::string(kDest) + "\\back05.avi")) == body);
  ExpectScratchGone();
}

// The body's digest is taken on a thread of its own through a few buffers of 1 MiB: a body that
// fills them many times over, exactly or with a piece left, digests to its own digest, and a
// source that fails while they are in use ends the call with its error, not with a thread that
// hangs or ends the process, and the next call goes on as before.
TEST_F(DecryptFileTest, ALargeBodyIsDigestedWholeAndAFailureMidwayStopsTheDigest) {
  struct Failure : std::runtime_error {
    Failure() : std::runtime_error("member damaged") {}
  };
  const auto payloadOf = [&](std::size_t size) {
    std::string body(size, '\0');
    std::uint32_t state = 1;
    for (char& c : body) {
      state = state * 1664525 + 1013904223;
      c = static_cast<char>(state >> 24);
    }
    return std::pair{
        body, kit::Envelope(kit::Container(0, "back05.avi", kit::Md5Hex(body), body), passPhrase_)};
  };
  const auto [eight, eightPayload] = payloadOf(8 << 20);
  const auto [nine, ninePayload] = payloadOf((9 << 20) + 12345);
  struct Case {
    const char* what;
    const std::string& body;
    const std::string& payload;
    std::size_t failAt;  // where the source fails; npos: nowhere
  };
  for (const Case& c : {
           Case{"fails after a third", nine, ninePayload, ninePayload.size() / 3},
           Case{"fails after two thirds", nine, ninePayload, 2 * ninePayload.size() / 3},
           Case{"eight buffers exactly", eight, eightPayload, std::string::npos},
           Case{"nine buffers and a piece", nine, ninePayload, std::string::npos},
       }) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(Host(kPayload), "the file that the extraction writes meanwhile");
    const envelope::Source source = [&c, at = std::size_t{0}](std::uint8_t* buffer,
                                                              std::size_t size) mutable {
      if (at >= c.failAt) {
        throw Failure();
      }
      const std::size_t n = std::min({size, std::size_t{70001}, c.payload.size() - at});
      std::memcpy(buffer, c.payload.data() + at, n);
      at += n;
      return n;
    };
    if (c.failAt < c.payload.size()) {
      EXPECT_THROW(DecryptFile(kPayload, kContainer, source), Failure);
      EXPECT_EQ(DestinationFiles(), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(Host(kContainer)));
    } else {
      EXPECT_TRUE(DecryptFile(kPayload, kContainer, source));
      EXPECT_TRUE(testenv::ReadFile(Host(std::string(kDest) + "\\back05.avi")) == c.body);
      ExpectScratchGone();
    }
  }
}
