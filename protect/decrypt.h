// Stored ciphertexts and payload files: the two deciphering operations.
#pragma once

#include <string>

#include "protect/envelope_reader.h"

// Deciphers a hex envelope made under the text pass phrase. Returns the one result buffer,
// overwritten by the next call; callers copy the text at once. Raises nothing.
const char* DecryptText(const char* cipher);

// Deciphers an extracted payload file into the scratch container, installs the file that the
// container carries and checks its MD5 digest. Paths are Windows paths.
bool DecryptFile(const std::string& payloadPath, const std::string& containerPath);

// The same with the payload's bytes taken from `payload` as they come, while its file is still
// being written at payloadPath, which is then only removed. A sound envelope is installed only
// once `payload` has reached its end; its exceptions leave DecryptFile.
bool DecryptFile(const std::string& payloadPath, const std::string& containerPath,
                 const envelope::Source& payload);
