// The product builder: its archives read back by the program and by independent readers, its
// stored texts deciphered by the program, and its refusals of a product it cannot build.
#include <fstream>
#include <regex>

#include "archive/zipbuilder.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// baseName is the entry's stem in the archive, where ".cry" is added. productFile is the source in
// the product folder. installedName is the file that the deciphering must produce in C:\Dest.
struct Payload {
  const char* baseName;
  const char* productFile;
  const char* installedName;
};
// There are ten entries, matching the count of 10 that the archive tests expect from the builder.
const Payload kPayloads[] = {
    {"license", "license.txt", "license.txt"},
    {"readme", "readme.txt", "readme.txt"},
    {"release", "release.txt", "release.txt"},
    {"qzr2i", "qzr2i.ico", "qzr2i.ico"},
    {"qze", "qze.exe", "qze.exe"},
    {"qzr2_hlp", "qzr2_hlp.hlp", "qzr2_hlp.hlp"},
    {"qzr2_cnt", "qzr2_cnt.cnt", "qzr2_cnt.cnt"},
    {"qzr2t", "qzr2t.exe", "qzr2t.exe"},
    {"qzr2", "qzr2.dat", "qzr2.dat"},
    {"back05", "back05.avi", "back05.avi"},
};

// args is taken by value, so putting the builder's path in front as argv[0] leaves the caller's
// vector as it was. The result is the builder's exit code.
int RunMkdist(std::vector<std::string> args, std::string* output = nullptr) {
  args.insert(args.begin(), QZR_MKDIST);
  return testenv::Run(args, output);
}

class MkdistTest : public testenv::PrefixTest {
 protected:
  fs::path dist() const { return driveC() / "dist"; }
  fs::path archive() const { return dist() / "qzrinst.ilb"; }
  // Archives built from QZR_PRODUCT_DIR are opened with the password compiled into this test
  // program. The checks pass only if that product's password deciphers to the same text.
  static std::string ArchivePassword() { return DecryptText(StoredArchivePassword); }
};

class MkdistArchiveTest : public MkdistTest, public testing::WithParamInterface<bool> {
 protected:
  // With true, --traditional is passed and the listing must show ZipCrypto. With false, it must
  // show AES-256. The instantiation names these cases Traditional and Aes256.
  bool traditional() const { return GetParam(); }
  void BuildArchive() {
    std::vector<std::string> args{"archive", "--product", QZR_PRODUCT_DIR, "--out",
                                  archive().string()};
    if (traditional()) {
      args.push_back("--traditional");
    }
    std::string output;
    // A failing ASSERT here leaves only BuildArchive. The calling test goes on, and its later
    // checks fail as well.
    ASSERT_EQ(RunMkdist(args, &output), 0) << output;
  }
};

TEST_P(MkdistArchiveTest, ProgramInstallsEveryPayload) {
  BuildArchive();
  // C:\dist maps to driveC()/"dist", where archive() was written. The module path makes the
  // program take that as its own folder.
  fs::copy_file(QZR_UNZDLL, dist() / "UnzDll.dll");
  win::SetModulePath(dist() / "setup.exe");
  fs::create_directories(driveC() / "Dest");
  fs::create_directories(driveC() / "Work");

  zip::TZipBuilder zip;
  zip.SetZipFileName("C:\\dist\\qzrinst.ilb");
  ASSERT_EQ(zip.GetCount(), 10);
  zip.Password = ArchivePassword();
  zip.ExtrBaseDir = "C:\\Work\\";
  zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
  for (const Payload& p : kPayloads) {
    SCOPED_TRACE(p.baseName);
    // Each payload is extracted alone into C:\Work, overwriting the previous one. A count of 1
    // shows that the entry's name matched exactly.
    zip.FSpecArgs = {std::string(p.baseName) + ".cry"};
    zip.Extract();
    ASSERT_EQ(zip.ExtractedCount(), 1);
    // The test passes xxx.tmp, but it compares the file at Dest/installedName, so it expects the
    // result under the payload's installed name.
    EXPECT_TRUE(DecryptFile(std::string("C:\\Work\\") + p.baseName + ".cry", "C:\\Dest\\xxx.tmp"));
    EXPECT_EQ(testenv::ReadFile(driveC() / "Dest" / p.installedName),
              testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / p.productFile));
  }
}

TEST_P(MkdistArchiveTest, IndependentReaderAcceptsTheArchive) {
  BuildArchive();
  std::string output;
  // Each encryption is tested by the reader that takes it. A wrong password must give a nonzero
  // exit, showing that entries are really enciphered.
  if (traditional()) {
    EXPECT_EQ(testenv::Run({"unzip", "-P", ArchivePassword(), "-t", archive().string()}, &output),
              0)
        << output;
    EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
    EXPECT_NE(testenv::Run({"unzip", "-P", "wrong", "-t", archive().string()}), 0);
  } else {
    EXPECT_EQ(testenv::Run({"7z", "t", "-p" + ArchivePassword(), archive().string()}, &output), 0)
        << output;
    EXPECT_NE(output.find("Everything is Ok"), std::string::npos) << output;
    EXPECT_NE(testenv::Run({"7z", "t", "-pwrong", archive().string()}), 0);
  }
  ASSERT_EQ(
      testenv::Run({"7z", "l", "-slt", "-p" + ArchivePassword(), archive().string()}, &output), 0);
  const std::string method = traditional() ? "Method = ZipCrypto Store" : "Method = AES-256 Store";
  std::size_t count = 0;
  // The search restarts one character past each hit, so every "Method = … Store" line is counted
  // once. Stored entries are not compressed. The count must be 10, one per payload.
  for (std::size_t at = output.find(method); at != std::string::npos;
       at = output.find(method, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 10u) << output;
  for (const Payload& p : kPayloads) {
    // The trailing newline makes the path match whole, so "qzr2.cry" cannot match inside
    // "qzr2t.cry".
    EXPECT_NE(output.find(std::string("Path = ") + p.baseName + ".cry\n"), std::string::npos)
        << p.baseName;
  }
}

INSTANTIATE_TEST_SUITE_P(Encryption, MkdistArchiveTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Traditional" : "Aes256"; });

// A product description of the test's own, with the stand-in files.
class MkdistProductTest : public MkdistTest {
 public:
  void SetUp() override {
    MkdistTest::SetUp();
    fs::copy(QZR_PRODUCT_DIR, product());
    // ini_ holds the file's current text, so successive Replace and ReplaceLine calls build on
    // each other.
    ini_ = testenv::ReadFile(product() / "product.ini");
  }
  fs::path product() const { return tmp_.path() / "product"; }
  // Replaces a piece of product.ini.
  void Replace(const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. If the text is absent, the helper fails, and nothing
    // is written.
    const auto at = ini_.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini_.replace(at, from.size(), to);
    testenv::WriteFile(product() / "product.ini", ini_);
  }
  // Replaces the line of product.ini that begins with `start`.
  void ReplaceLine(const std::string& start, const std::string& line) {
    // The match needs a newline in front, so it only matches at the start of a line and never on
    // the file's first line. For "a\nkey = 1\nb" and start "key", at=1 and end=9, so indices 2 to
    // 8 are replaced. If nothing follows the last line, end is npos and everything to the end is
    // replaced. A replacement with "\n" adds lines.
    const auto at = ini_.find("\n" + start);
    ASSERT_NE(at, std::string::npos) << start;
    const auto end = ini_.find('\n', at + 1);
    ini_.replace(at + 1, end - at - 1, line);
    testenv::WriteFile(product() / "product.ini", ini_);
  }
  std::string ini_;
};

// The hex of one array in the generated source.
std::string StoredArray(const std::string& source, const std::string& name) {
  // If the name is absent, at is npos and substr throws std::out_of_range. Only quoted runs of
  // uppercase hex are joined, in order, as adjacent C++ literals concatenate.
  const auto at = source.find("const char " + name + "[] =");
  const auto end = source.find(';', at);
  std::string hex;
  static const std::regex quoted("\"([0-9A-F]*)\"");
  const std::string part = source.substr(at, end - at);
  for (auto it = std::sregex_iterator(part.begin(), part.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    hex += (*it)[1];
  }
  return hex;
}

TEST_F(MkdistProductTest, StoredTextsDecipherToTheProductsTexts) {
  // The ini is UTF-8 and holds escapes. "\\n" in the file becomes a newline and "\\\\" becomes one
  // backslash. "ü" must come out as the Windows-1252 byte 0xFC.
  ReplaceLine("archive password", "archive password = Müller1");
  ReplaceLine("failure message", "failure message = Line one\\nline two \\\\ end.");
  // A second line, about url, is added after the server name.
  ReplaceLine("vserver name", "vserver name = 198.51.100.7\nabout url = https://example.org/p");
  ReplaceLine("publisher", "publisher = Müller & Söhne");
  const fs::path cpp = tmp_.path() / "gen" / "stored.cpp";
  const fs::path header = tmp_.path() / "gen" / "defaults.h";
  std::string output;
  ASSERT_EQ(RunMkdist({"texts", "--product", product().string(), "--text-pass-phrase",
                       TextPassPhrase, "--cpp", cpp.string(), "--header", header.string()},
                      &output),
            0)
      << output;
  const std::string source = testenv::ReadFile(cpp);
  struct Case {
    const char* name;
    std::size_t digits;
    std::string plain;
  };
  // A digits value of 0 skips the length check. The last two expected texts are deciphered from
  // this program's own stored arrays, so the generator must reproduce them from the product.
  for (const Case& c :
       {Case{"StoredArchivePassword", 96, "M\xfcller1"},
        Case{"StoredFailureMessage", 128, "Line one\nline two \\ end."},
        Case{"StoredUnpackFailureMessage", 112, "Can't unpack file!"},
        Case{"StoredPayloadPassPhrase", 0, DecryptText(StoredPayloadPassPhrase)},
        Case{"StoredCompletionMessage", 368, DecryptText(StoredCompletionMessage)}}) {
    SCOPED_TRACE(c.name);
    const std::string hex = StoredArray(source, c.name);
    if (c.digits) {
      EXPECT_EQ(hex.size(), c.digits);
    }
    // DecryptText uses the compiled TextPassPhrase. That is the phrase passed on the command line,
    // so the generated arrays must decipher with it.
    EXPECT_EQ(std::string(DecryptText(hex.c_str())), c.plain);
  }
  const std::string defaults = testenv::ReadFile(header);
  EXPECT_NE(defaults.find("DefaultVServerName[] = \"198.51.100.7\";"), std::string::npos);
  // Wine's list shows these beside the product, in UTF-8.
  EXPECT_NE(defaults.find("ProductPublisher[] = \"M\\303\\274ller & S\\303\\266hne\";"),
            std::string::npos)
      << defaults;
  EXPECT_NE(defaults.find("ProductAboutUrl[] = \"https://example.org/p\";"), std::string::npos)
      << defaults;
}

TEST_F(MkdistProductTest, RefusesTheWrongTextPassPhrase) {
  // "short" has 5 characters. The other two have 8, and "tab\there" also contains a tab, which is
  // not printable. Each is refused with exit code 1, and no source is written.
  for (const char* pass : {"short", "eight ch", "tab\there"}) {
    std::string output;
    EXPECT_EQ(
        RunMkdist({"texts", "--product", product().string(), "--text-pass-phrase", pass, "--cpp",
                   (tmp_.path() / "s.cpp").string(), "--header", (tmp_.path() / "d.h").string()},
                  &output),
        1);
    EXPECT_NE(output.find("7 printable ASCII"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(tmp_.path() / "s.cpp"));
  }
}

// Each fault gets a clear message, and the archive already in place is left as it was.
TEST_F(MkdistProductTest, RefusesAProductItCannotBuild) {
  struct Case {
    const char* what;
    std::function<void(MkdistProductTest&)> spoil;
    const char* message;
  };
  // Each case spoils one thing in a fresh copy of the product. The builder must exit with 1 and
  // print the case's message.
  const std::vector<Case> cases{
      {"a payload left out",
       [](MkdistProductTest& t) { t.ReplaceLine("[payload qzr2t]", "[payload qzr2t-gone]"); },
       "is not one of the ten payloads"},
      {"a payload section removed",
       [](MkdistProductTest& t) {
         t.Replace("[payload back05]\nfile = back05.avi\nfolder = 0\nname = back05.avi\n", "");
       },
       "lacks the payloads back05"},
      {"a product file missing", [](MkdistProductTest& t) { fs::remove(t.product() / "qze.exe"); },
       "the product file"},
      {"a name with a path",
       [](MkdistProductTest& t) { t.ReplaceLine("name = qzr2.dat", "name = qzr2\\\\evil.dat"); },
       "a Windows file name cannot"},
      {"a name too long for the container",
       [](MkdistProductTest& t) {
         // "qzr" plus 300 x's makes a name of 303 characters, above the limit of 255.
         t.ReplaceLine("name = qzr2.dat", "name = qzr" + std::string(300, 'x'));
       },
       "1 to 255 characters"},
      {"a name the program does not expect",
       [](MkdistProductTest& t) { t.ReplaceLine("name = qzr2t.exe", "name = player.exe"); },
       "expects \"qzr2t\" to install \"qzr2t.exe\""},
      {"a data file outside qzr*",
       [](MkdistProductTest& t) { t.ReplaceLine("name = qzr2.dat", "name = data.dat"); },
       "must begin with \"qzr\""},
      {"a folder code out of range",
       [](MkdistProductTest& t) {
         // 256 is one past the largest allowed code.
         t.Replace("folder = 0\nname = qze.exe", "folder = 256\nname = qze.exe");
       },
       "not a folder code from 0 to 255"},
      {"a completion message too long",
       [](MkdistProductTest& t) {
         // 160 characters is above the upper bound of 147.
         t.ReplaceLine("completion message", "completion message = " + std::string(160, 'x'));
       },
       "which takes 140 to 147 characters"},
      {"an archive password too long",
       [](MkdistProductTest& t) {
         // "twelve chars" has 12 characters, one more than 11.
         t.ReplaceLine("archive password", "archive password = twelve chars");
       },
       "which takes 4 to 11 characters"},
      {"an unknown key",
       [](MkdistProductTest& t) {
         t.Replace("folder = 0\nname = qze.exe", "folder = 0\nnmae = qze.exe");
       },
       "unknown key \"nmae\""},
      {"a missing key",
       [](MkdistProductTest& t) { t.ReplaceLine("unpack failure message", "# gone"); },
       "lacks \"unpack failure message\""},
      {"a server that is no address",
       [](MkdistProductTest& t) { t.ReplaceLine("vserver name", "vserver name = 192.0.2"); },
       "not a dotted-decimal IPv4 address"},
      {"a web page that is no address",
       [](MkdistProductTest& t) {
         t.ReplaceLine("publisher", "publisher = Halvenor\nabout url = www.example.org");
       },
       "is no http:// or https:// address"},
      {"a character outside Windows-1252",
       [](MkdistProductTest& t) {
         // These UTF-8 bytes make a character that Windows-1252 lacks. The message must name its
         // code point.
         t.ReplaceLine("failure message", "failure message = Installation failed \xe2\x9c\x97");
       },
       "U+2717"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old copy is removed first, because fs::copy does not overwrite existing files. ini_ is
    // reloaded so that one case's edits never carry into the next.
    fs::remove_all(product());
    fs::copy(QZR_PRODUCT_DIR, product());
    ini_ = testenv::ReadFile(product() / "product.ini");
    c.spoil(*this);
    // An earlier archive is put in place before each run. It must be unchanged afterwards, and
    // dist must hold that one file, so no staging files are left.
    testenv::WriteFile(archive(), "the archive of an earlier build");
    std::string output;
    EXPECT_EQ(RunMkdist({"archive", "--product", product().string(), "--out", archive().string()},
                        &output),
              1);
    EXPECT_NE(output.find("mkdist: "), std::string::npos) << output;
    if (c.message) {
      EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_EQ(testenv::ReadFile(archive()), "the archive of an earlier build");
    EXPECT_EQ(std::distance(fs::directory_iterator(dist()), fs::directory_iterator()), 1)
        << "staging left behind";
  }
}

TEST_F(MkdistProductTest, UnwritableDestinationLeavesNothing) {
  fs::create_directories(dist());
  // A file named blocker stands where the output's parent folder would go, so the output path
  // cannot be made. dist must still hold only that file afterwards.
  testenv::WriteFile(dist() / "blocker", "a file where a folder should be");
  std::string output;
  EXPECT_EQ(RunMkdist({"archive", "--product", product().string(), "--out",
                       (dist() / "blocker" / "qzrinst.ilb").string()},
                      &output),
            1);
  EXPECT_NE(output.find("mkdist: "), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dist()), fs::directory_iterator()), 1);
}

}  // namespace
