// Stored ciphertexts and payload files: the two deciphering operations.
#pragma once

#include <string>

// Deciphers a hex envelope made under the text pass phrase. Returns the one result buffer,
// overwritten by the next call; callers copy the text at once. Raises nothing.
const char* DecryptText(const char* cipher);

// Deciphers an extracted payload file into the scratch container, installs the file that the
// container carries and checks its MD5 digest. Paths are Windows paths.
bool DecryptFile(const std::string& payloadPath, const std::string& containerPath);
