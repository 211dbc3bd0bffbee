// mkdist, the product builder: makes the stored ciphertexts that the setup program is compiled
// with, the payload files, and the install archive, from the product description in product/.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/build_error.h"
#include "tools/envelope.h"
#include "tools/product.h"
#include "tools/staging.h"
#include "tools/zip_writer.h"

namespace fs = std::filesystem;
using mkdist::BuildError;

namespace {

// Printed on every UsageError and when no command is given. The option lists passed to
// ParseArguments in main decide what each command accepts, so a change of options belongs in both
// places.
constexpr const char* kUsage =
    "usage:\n"
    "  mkdist texts   --product DIR --text-pass-phrase P --cpp FILE --header FILE\n"
    "      the stored ciphertexts (a C++ source) and the product's plain settings (a header)\n"
    "  mkdist archive --product DIR --out FILE [--traditional] [--payloads DIR]\n"
    "      the install archive qzrinst.ilb with the ten payloads of the manifest; --payloads\n"
    "      keeps a copy of each payload file there (the tests' fixtures)\n"
    "  mkdist payload --product DIR --base NAME --out FILE\n"
    "      one payload file of the manifest\n"
    "  mkdist payload (--product DIR | --pass-phrase P) --in FILE --name NAME\n"
    "                 [--folder-code N] [--digest TEXT] --out FILE\n"
    "      a payload file that installs FILE as NAME (digest: the file's MD5 unless given)\n"
    "  mkdist container (--product DIR --base NAME | --in FILE --name NAME\n"
    "                   [--folder-code N] [--digest TEXT]) --out FILE\n"
    "      the plain payload container that a payload file enciphers (seeds for fuzzing)\n"
    "  mkdist zip     (--product DIR | --password P) --out FILE [--traditional] FILE...\n"
    "      an archive of files made elsewhere, stored and encrypted like the install archive\n"
    "Archives use WinZip AES-256 unless --traditional asks for PKWARE's traditional encryption.\n";

// Marks faults in the command line rather than in the product. main prints kUsage after these and
// exits with 2, against 1 for a BuildError.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The parsed command line. Each option carries one value and may appear once, flags carry none,
// and positional holds, in order, every word that does not begin with "--".
struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> flags;
  std::vector<std::string> positional;

  std::optional<std::string> Get(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Get for an option the command cannot do without; its absence is a usage error that names it,
  // e.g. "missing --out".
  std::string Need(const std::string& name) const {
    auto value = Get(name);
    if (!value) {
      throw UsageError("missing --" + name);
    }
    return *value;
  }
  bool Flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
  }
};

// Walks argv from index 2, since argv[1] is the command. A known option always takes the next word
// as its value, even one beginning with "--", so "--out --traditional" sets out to
// "--traditional". A word that is neither a known flag nor a known option throws, and a repeated
// flag is simply recorded twice.
Arguments ParseArguments(int argc, char** argv, const std::vector<std::string>& known,
                         const std::vector<std::string>& knownFlags) {
  Arguments args;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      args.positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    if (std::find(knownFlags.begin(), knownFlags.end(), name) != knownFlags.end()) {
      args.flags.push_back(name);
    } else if (std::find(known.begin(), known.end(), name) != known.end()) {
      if (i + 1 >= argc) {
        throw UsageError(arg + " needs a value");
      }
      if (!args.options.emplace(name, argv[++i]).second) {
        throw UsageError(arg + " is given twice");
      }
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  return args;
}

// Writes a text file whole or not at all.
void WriteTextFile(const fs::path& out, const std::string& text) {
  mkdist::StagingFolder staging(out);
  const fs::path staged = staging.path() / out.filename();
  std::ofstream file(staged, std::ios::binary);
  file << text;
  // Closing before the check makes a failure to flush the last bytes show in the stream state, not
  // only a failure to open.
  file.close();
  if (!file) {
    throw BuildError(out.string() + ": cannot be written");
  }
  // Only now does the file replace out. On any throw above, the staging folder's destructor
  // removes the partial file and out is left as it was.
  staging.Commit(staged, out);
}

// A C++ string literal that holds the text byte for byte: quotes, backslashes and question
// marks escaped, and any byte outside printable ASCII in octal, so that no text can end the
// literal early or change what it holds.
std::string CppStringLiteral(const std::string& text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
      literal += '\\';
      literal += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      literal += c;
    } else {
      char octal[8];
      // Always three octal digits, so a following digit cannot extend the escape: a newline
      // becomes "\012", and a "7" after it stays a character of its own.
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      literal += octal;
    }
  }
  return literal + "\"";
}

// Emits the hex as adjacent string literals of 64 digits, which the compiler joins into one array;
// 368 digits, for example, give five full lines and one of 48.
std::string CppArray(const char* name, const std::string& hex) {
  std::string text = "const char " + std::string(name) + "[] =";
  for (std::size_t i = 0; i < hex.size(); i += 64) {
    text += "\n    \"" + hex.substr(i, 64) + "\"";
  }
  return text + ";\n";
}

// Requires exactly 7 bytes, each from space to tilde. A phrase of any other length, or one with a
// control or non-ASCII byte, stops the build before any file is written.
void CheckTextPassPhrase(const std::string& passPhrase) {
  bool printable = passPhrase.size() == 7;
  for (char c : passPhrase) {
    printable = printable && c >= 0x20 && c <= 0x7E;
  }
  if (!printable) {
    throw BuildError(
        "the text pass phrase (QZR_TEXT_PASS_PHRASE) must be 7 printable ASCII "
        "characters, not \"" +
        passPhrase + "\"");
  }
}

// Compares the envelope's actual length with the fixed size the setup program holds for that text.
// This checks the output, while LoadProduct has already checked the plain text's length against
// the same size.
void CheckStoredSize(const std::string& hex, std::size_t digits, const char* what) {
  if (hex.size() != digits) {
    throw BuildError(std::string(what) + ": the stored form came out at " +
                     std::to_string(hex.size()) + " hex digits, not " + std::to_string(digits));
  }
}

// Enciphers the five stored texts under the text pass phrase and writes them as a generated C++
// source; the plain settings go to a header. Nothing is written until every text has been made and
// checked.
int Texts(const Arguments& args) {
  const mkdist::Product product = mkdist::LoadProduct(args.Need("product"));
  const std::string pass = args.Need("text-pass-phrase");
  CheckTextPassPhrase(pass);

  // The payload pass phrase has no fixed stored size; LoadProduct keeps its envelope within 1023
  // digits, so it is not among the checks below.
  const std::string payloadPass = mkdist::HexEnvelope(product.payloadPassPhrase, pass);
  const std::string archivePassword = mkdist::HexEnvelope(product.archivePassword, pass);
  const std::string completion = mkdist::HexEnvelope(product.completionMessage, pass);
  const std::string failure = mkdist::HexEnvelope(product.failureMessage, pass);
  const std::string unpackFailure = mkdist::HexEnvelope(product.unpackFailureMessage, pass);
  CheckStoredSize(archivePassword, 96, "archive password");
  CheckStoredSize(completion, 368, "completion message");
  CheckStoredSize(failure, 128, "failure message");
  CheckStoredSize(unpackFailure, 112, "unpack failure message");

  std::string cpp =
      "// Made by mkdist from the product description; not to be edited. Each text is a hex\n"
      "// envelope under the text pass phrase, deciphered with DecryptText where it is used.\n"
      "#include \"protect/stored.h\"\n\n";
  cpp += CppArray("StoredPayloadPassPhrase", payloadPass);
  cpp += CppArray("StoredArchivePassword", archivePassword);
  cpp += CppArray("StoredCompletionMessage", completion);
  cpp += CppArray("StoredFailureMessage", failure);
  cpp += CppArray("StoredUnpackFailureMessage", unpackFailure);
  cpp += "\n// The text pass phrase, a build setting.\n";
  // The pass phrase goes into the source as a literal, beside the texts it deciphers.
  cpp += "const char TextPassPhrase[] = " + CppStringLiteral(pass) + ";\n";

  // vserverName is Windows-1252 as LoadProduct returns it, while publisher and aboutUrl stay
  // UTF-8. CppStringLiteral writes every byte above 0x7E in octal, so either encoding passes
  // through byte for byte.
  const std::string header =
      "// Made by mkdist from the product description; not to be edited.\n"
      "#pragma once\n\n"
      "// The player's default server, written to \"VServer Name\" in qzr2.ini.\n"
      "inline constexpr char DefaultVServerName[] = " +
      CppStringLiteral(product.vserverName) +
      ";\n\n"
      "// The vendor and the product's web page, as Wine's list of installed programs shows\n"
      "// them (UTF-8); empty where the product names none.\n"
      "inline constexpr char ProductPublisher[] = " +
      CppStringLiteral(product.publisher) +
      ";\n"
      "inline constexpr char ProductAboutUrl[] = " +
      CppStringLiteral(product.aboutUrl) + ";\n";

  // Each file is committed through its own staging folder, one after the other; if the header
  // fails, the new source is already in place.
  WriteTextFile(args.Need("cpp"), cpp);
  WriteTextFile(args.Need("header"), header);
  return 0;
}

// Builds every payload of the manifest, in the order of product.payloads, into one staging folder
// beside the archive, then zips them from there. The payload files exist only in staging unless
// --payloads copies them out.
int Archive(const Arguments& args) {
  const mkdist::Product product = mkdist::LoadProduct(args.Need("product"));
  const fs::path out = args.Need("out");
  mkdist::StagingFolder staging(out);
  std::vector<mkdist::ZipMember> members;
  for (const mkdist::PayloadEntry& entry : product.payloads) {
    const fs::path payload = staging.path() / (entry.baseName + ".cry");
    // The digest in each container is the MD5 of the product file, computed afresh on every build.
    mkdist::WritePayload(entry.file, payload, product.payloadPassPhrase, entry.folderCode,
                         entry.targetName, mkdist::Md5Hex(entry.file));
    members.push_back({entry.baseName + ".cry", payload});
  }
  const fs::path staged = staging.path() / out.filename();
  mkdist::WriteZip(staged, members, product.archivePassword,
                   args.Flag("traditional") ? mkdist::ZipEncryption::Traditional
                                            : mkdist::ZipEncryption::Aes256);
  // The copies are made before the archive is committed, so a failed copy leaves any old archive
  // at out untouched; copies already made stay where they are.
  if (const auto kept = args.Get("payloads")) {
    std::error_code ec;
    fs::create_directories(*kept, ec);
    for (const mkdist::ZipMember& member : members) {
      fs::copy_file(member.file, fs::path(*kept) / member.name,
                    fs::copy_options::overwrite_existing, ec);
      if (ec) {
        throw BuildError(*kept + ": cannot keep " + member.name + ": " + ec.message());
      }
    }
  }
  // The archive is renamed into place last; the payload files vanish with the staging folder when
  // its destructor runs.
  staging.Commit(staged, out);
  return 0;
}

// What a payload carries: from the manifest by its base name, or a file given with its header.
struct PayloadSource {
  fs::path in;
  std::string name;
  // Stays 0 when --in is used without --folder-code.
  int folderCode = 0;
  // --digest as given, or else the MD5 of in.
  std::string digest;
};

// --base takes precedence: with it, --in, --name and --folder-code are never read, and file, name
// and folder code come from the manifest entry, while --digest still applies. The scan keeps the
// last entry that matches.
PayloadSource ChoosePayloadSource(const Arguments& args,
                                  const std::optional<mkdist::Product>& product) {
  PayloadSource source;
  std::optional<std::string> digest = args.Get("digest");
  if (auto base = args.Get("base")) {
    if (!product) {
      throw UsageError("--base needs --product");
    }
    const mkdist::PayloadEntry* found = nullptr;
    for (const auto& entry : product->payloads) {
      found = entry.baseName == *base ? &entry : found;
    }
    if (!found) {
      throw BuildError("the manifest has no payload \"" + *base + "\"");
    }
    source.in = found->file;
    source.name = found->targetName;
    source.folderCode = found->folderCode;
  } else {
    source.in = args.Need("in");
    source.name = args.Need("name");
    mkdist::CheckTargetName(source.name, "--name");
    if (auto code = args.Get("folder-code")) {
      // The length test runs before std::stoi, so stoi sees at most three digits and cannot
      // overflow. "007" passes as 7, while "256" and "-1" are refused.
      if (code->empty() || code->size() > 3 ||
          code->find_first_not_of("0123456789") != std::string::npos || std::stoi(*code) > 255) {
        throw BuildError("--folder-code: \"" + *code + "\" is not a folder code from 0 to 255");
      }
      source.folderCode = std::stoi(*code);
    }
  }
  // Applies in both branches and runs before the input file is looked at.
  if (digest && digest->size() > 255) {
    throw BuildError("--digest: a digest text has at most 255 characters");
  }
  std::error_code ec;
  // An error from the status query counts as a missing file, as does a folder; the file must exist
  // before Md5Hex reads it.
  if (!fs::is_regular_file(source.in, ec)) {
    throw BuildError(source.in.string() + ": the file is missing");
  }
  source.digest = digest ? *digest : mkdist::Md5Hex(source.in);
  return source;
}

int Payload(const Arguments& args) {
  std::optional<mkdist::Product> product;
  if (auto dir = args.Get("product")) {
    product = mkdist::LoadProduct(*dir);
  }
  // --pass-phrase wins over the product's phrase, and the throw inside the conditional makes the
  // lack of both a usage error before --out is read. The product is loaded whole whenever
  // --product is given, so one that fails its checks stops the command even when --pass-phrase is
  // also given.
  const std::string pass = args.Get("pass-phrase") ? *args.Get("pass-phrase")
                           : product               ? product->payloadPassPhrase
                                     : throw UsageError("give --product or --pass-phrase");
  const fs::path out = args.Need("out");
  const PayloadSource source = ChoosePayloadSource(args, product);
  mkdist::StagingFolder staging(out);
  const fs::path staged = staging.path() / out.filename();
  // The envelope is written straight into staging and renamed onto out only once WritePayload
  // returns.
  mkdist::WritePayload(source.in, staged, pass, source.folderCode, source.name, source.digest);
  staging.Commit(staged, out);
  return 0;
}

// Chooses the source as Payload does but needs no pass phrase, and --pass-phrase is an unknown
// option here. It writes the plain container.
int Container(const Arguments& args) {
  std::optional<mkdist::Product> product;
  if (auto dir = args.Get("product")) {
    product = mkdist::LoadProduct(*dir);
  }
  const fs::path out = args.Need("out");
  const PayloadSource source = ChoosePayloadSource(args, product);
  mkdist::StagingFolder staging(out);
  const fs::path staged = staging.path() / out.filename();
  mkdist::WriteContainer(source.in, staged, source.folderCode, source.name, source.digest);
  staging.Commit(staged, out);
  return 0;
}

int Zip(const Arguments& args) {
  std::string password;
  // --password is taken before --product, and with it no product.ini is read.
  if (auto given = args.Get("password")) {
    password = *given;
  } else if (auto dir = args.Get("product")) {
    password = mkdist::LoadProduct(*dir).archivePassword;
  } else {
    throw UsageError("give --product or --password");
  }
  if (args.positional.empty()) {
    throw UsageError("name the files to put into the archive");
  }
  const fs::path out = args.Need("out");
  std::vector<mkdist::ZipMember> members;
  // Every named file is checked before a staging folder is made, so a missing one leaves out and
  // its folder as they were.
  for (const std::string& file : args.positional) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
      throw BuildError(file + ": the file is missing");
    }
    // Members are named by the file name alone, so "build/a.cry" is stored as "a.cry".
    members.push_back({fs::path(file).filename().string(), file});
  }
  mkdist::StagingFolder staging(out);
  const fs::path staged = staging.path() / out.filename();
  mkdist::WriteZip(staged, members, password,
                   args.Flag("traditional") ? mkdist::ZipEncryption::Traditional
                                            : mkdist::ZipEncryption::Aes256);
  staging.Commit(staged, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With no command only the usage text is printed, and the exit code is 2.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  // UsageError is caught first so that only command-line faults get the usage text; BuildError and
  // any other exception exit with 1.
  try {
    if (command == "texts") {
      return Texts(
          ParseArguments(argc, argv, {"product", "text-pass-phrase", "cpp", "header"}, {}));
    }
    if (command == "archive") {
      return Archive(ParseArguments(argc, argv, {"product", "out", "payloads"}, {"traditional"}));
    }
    if (command == "payload") {
      return Payload(ParseArguments(
          argc, argv,
          {"product", "pass-phrase", "base", "in", "name", "folder-code", "digest", "out"}, {}));
    }
    if (command == "container") {
      return Container(ParseArguments(
          argc, argv, {"product", "base", "in", "name", "folder-code", "digest", "out"}, {}));
    }
    if (command == "zip") {
      return Zip(ParseArguments(argc, argv, {"product", "password", "out"}, {"traditional"}));
    }
    throw UsageError("unknown command \"" + command + "\"");
  } catch (const UsageError& e) {
    std::cerr << "mkdist: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const BuildError& e) {
    std::cerr << "mkdist: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "mkdist: " << e.what() << "\n";
    return 1;
  }
}
