// Prints the text pass phrase that the program was compiled with and the archive password
// that its stored texts decipher to, one a line.
#include <cstdio>

#include "protect/decrypt.h"
#include "protect/stored.h"

int main() {
  std::printf("%s\n", TextPassPhrase);
  std::printf("%s\n", DecryptText(StoredArchivePassword));
  return 0;
}
