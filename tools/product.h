// The product description: the secrets and texts that the program is built with, and the
// manifest of the payloads that the install archive holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mkdist {

struct PayloadEntry {
  std::string baseName;        // the member is baseName + ".cry"
  std::filesystem::path file;  // the product file that the payload carries
  int folderCode = 0;          // 0 to 255
  std::string targetName;      // installed name, Windows-1252
};

// Texts are Windows-1252, as the program holds them.
struct Product {
  std::string archivePassword;
  std::string payloadPassPhrase;
  std::string completionMessage;
  std::string failureMessage;
  std::string unpackFailureMessage;
  std::string vserverName;
  // What Wine's list of installed programs shows beside the product, in UTF-8; empty when the
  // product names none.
  std::string publisher;
  std::string aboutUrl;
  std::vector<PayloadEntry> payloads;
};

// Reads and checks <dir>/product.ini and the files it names; throws BuildError with a message
// that names the line or the field at fault.
Product LoadProduct(const std::filesystem::path& dir);

// Hex digits of the envelope of a plain text of n bytes.
constexpr std::size_t StoredHexDigits(std::size_t n) {
  return 2 * (8 + 8 * ((29 + n + 7) / 8));
}

// Throws BuildError unless the name can stand in a payload container and names a file in the
// folder that its folder code gives (1 to 255 bytes, no path, no character Windows refuses).
void CheckTargetName(const std::string& name, const std::string& what);

}  // namespace mkdist
