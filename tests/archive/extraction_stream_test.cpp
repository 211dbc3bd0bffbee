// Reading a member while the library is still writing it: the bytes read are the member's, the
// file lands as Extract writes it, and whatever Extract would show or report comes afterwards,
// on the reader's thread, with the failure winning over the data already read.
#include <gtest/gtest.h>

#include <thread>

#include "archive/extraction_stream.h"
#include "platform/paths.h"
#include "tests/archive/archive_fixture.h"

namespace fs = std::filesystem;
using archivetest::ArchiveTest;
using archivetest::DamageStoredData;
using archivetest::IsLoaded;
using archivetest::kPassword;
using archivetest::Names;
using testenv::ReadFile;
using testenv::WriteFile;
using ziptest::Cipher;
using ziptest::Method;

namespace {

// Everything the stream gives, in reads of `piece` bytes; false when it threw ExtractionFailed.
bool ReadAll(zip::ExtractionStream& stream, std::size_t piece, std::string& out) {
  std::vector<std::uint8_t> buffer(piece);
  try {
    while (const std::size_t n = stream.Read(buffer.data(), buffer.size())) {
      out.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
  } catch (const zip::ExtractionFailed&) {
    return false;
  }
  return true;
}

struct StreamCase {
  const char* label;
  Method method;
  Cipher cipher;
  std::size_t piece;
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }
};

class StreamFormat : public ArchiveTest, public ::testing::WithParamInterface<StreamCase> {};

// Larger than the buffer between the library and the reader, so the library waits for it.
TEST_P(StreamFormat, ReadsTheMemberWhileWritingItAsExtractDoes) {
  const StreamCase c = GetParam();
  const std::string data = ziptest::NoiseBytes(5 * 1024 * 1024 + 17, 9);
  UseArchive({{"back05.cry", data, c.method, c.cipher}, {"other.cry", "o"}}, kPassword);
  WriteFile(work() / "back05.cry", "stale");
  std::vector<std::thread::id> messageThreads;
  zip.OnMessage = [&](int, const std::string&) {
    messageThreads.push_back(std::this_thread::get_id());
  };

  zip.FSpecArgs = {"back05.cry"};
  zip::ExtractionStream stream(zip);
  EXPECT_TRUE(zip.FSpecArgs.empty());
  ASSERT_TRUE(stream.Started());
  std::string read;
  EXPECT_TRUE(ReadAll(stream, c.piece, read));
  EXPECT_TRUE(read == data) << read.size() << " bytes read";
  EXPECT_EQ(stream.Finish(), 1);
  EXPECT_EQ(zip.ExtractedCount(), 1);

  EXPECT_EQ(Tree(work()), Names{"back05.cry"});
  EXPECT_TRUE(ReadFile(work() / "back05.cry") == data);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(IsLoaded(dist() / "UnzDll.dll"));
  ASSERT_EQ(messageThreads.size(), 1u);
  EXPECT_EQ(messageThreads[0], std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(
    Archive, StreamFormat,
    ::testing::Values(StreamCase{"StoredPlain", Method::Store, Cipher::None, 512 * 1024},
                      StreamCase{"DeflatedAes256", Method::Deflate, Cipher::Aes256, 512 * 1024},
                      StreamCase{"DeflatedPkwareOddReads", Method::Deflate, Cipher::Pkware, 777}),
    [](const auto& info) { return std::string(info.param.label); });

// The data came out, but the member failed its check at the end: the reader is told, and the
// box and the count come as Extract gives them.
TEST_F(ArchiveTest, AMemberThatFailsAtItsEndFailsTheReaderAfterItsData) {
  const std::string data = ziptest::NoiseBytes(3 * 1024 * 1024, 5);
  UseArchive({{"readme.cry", data, Method::Store, Cipher::None}});
  DamageStoredData(driveC() / "arc" / "test.zip", data);
  WriteFile(work() / "readme.cry", "old");

  zip.FSpecArgs = {"readme.cry"};
  zip::ExtractionStream stream(zip);
  ASSERT_TRUE(stream.Started());
  std::string read;
  EXPECT_FALSE(ReadAll(stream, 64 * 1024, read));
  EXPECT_EQ(read.size(), data.size());
  EXPECT_TRUE(boxes.boxes.empty());  // not before Finish

  EXPECT_EQ(stream.Finish(), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, win::MsgKind::Plain);
  EXPECT_EQ(boxes.boxes[0].text, "A member of the archive C:\\arc\\test.zip is damaged");
  EXPECT_EQ(Tree(work()), Names{"readme.cry"});
  EXPECT_EQ(ReadFile(work() / "readme.cry"), "old");
}

struct NothingCase {
  const char* label;
  std::vector<std::string> names;
  const char* password;
  std::vector<std::string> boxes;
};

class StreamOfNothing : public ArchiveTest, public ::testing::WithParamInterface<NothingCase> {};

// Nothing to read: Started says so, and a reader that tries anyway is told.
TEST_P(StreamOfNothing, StartsFalseAndFinishesWithZero) {
  const NothingCase c = GetParam();
  UseArchive({{"readme.cry", "text", Method::Deflate, Cipher::Aes256}}, kPassword);
  zip.Password = c.password;

  zip.FSpecArgs = c.names;
  zip::ExtractionStream stream(zip);
  EXPECT_FALSE(stream.Started());
  std::uint8_t byte = 0;
  EXPECT_THROW(stream.Read(&byte, 1), zip::ExtractionFailed);
  EXPECT_EQ(stream.Finish(), 0);
  std::vector<std::string> texts;
  for (const auto& box : boxes.boxes) {
    texts.push_back(box.text);
  }
  EXPECT_EQ(texts, c.boxes);
  EXPECT_TRUE(Tree(work()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Archive, StreamOfNothing,
    ::testing::Values(NothingCase{"MissingMember", {"qzr2t.cry"}, kPassword, {}},
                      NothingCase{"WrongPassword",
                                  {"readme.cry"},
                                  "wrong",
                                  {"Wrong password for the archive C:\\arc\\test.zip"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, AStreamOnAMissingArchiveShowsTheBoxAtOnce) {
  zip.SetZipFileName("C:\\arc\\none.zip");
  zip.FSpecArgs = {"readme.cry"};
  zip::ExtractionStream stream(zip);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(stream.Started());
  EXPECT_EQ(stream.Finish(), 0);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

// A reader that stops early (a payload refused at its key check) lets the library finish:
// the file is whole, and nothing waits for ever on the full buffer.
TEST_F(ArchiveTest, AReaderThatStopsEarlyLetsTheMemberBeWrittenWhole) {
  const std::string data = ziptest::NoiseBytes(6 * 1024 * 1024, 6);
  UseArchive({{"back05.cry", data, Method::Store, Cipher::Aes256}}, kPassword);

  zip.FSpecArgs = {"back05.cry"};
  {
    zip::ExtractionStream stream(zip);
    ASSERT_TRUE(stream.Started());
    std::uint8_t head[24];
    EXPECT_EQ(stream.Read(head, sizeof head), sizeof head);
    EXPECT_EQ(stream.Finish(), 1);
  }
  EXPECT_TRUE(ReadFile(work() / "back05.cry") == data);

  // Left without Finish, the stream still ends its request and frees the component.
  zip.FSpecArgs = {"back05.cry"};
  { zip::ExtractionStream stream(zip); }
  EXPECT_FALSE(IsLoaded(dist() / "UnzDll.dll"));
  EXPECT_EQ(ExtractNames({"back05.cry"}), 1);
  EXPECT_TRUE(boxes.boxes.empty());
}

// One extraction at a time, whichever way it is made.
TEST_F(ArchiveTest, AnExtractDuringAStreamReturnsAtOnceWithZero) {
  UseArchive({{"a.cry", ziptest::NoiseBytes(3 * 1024 * 1024, 4)}, {"b.cry", "b"}});
  zip.FSpecArgs = {"a.cry"};
  zip::ExtractionStream stream(zip);
  EXPECT_EQ(ExtractNames({"b.cry"}), 0);
  EXPECT_EQ(zip.FSpecArgs, Names{"b.cry"});
  EXPECT_EQ(stream.Finish(), 1);
  EXPECT_EQ(zip.ExtractedCount(), 1);
  EXPECT_EQ(Tree(work()), Names{"a.cry"});
}

}  // namespace
