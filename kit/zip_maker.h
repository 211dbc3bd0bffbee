// Archives written member by member with libzip, for the suites that need an archive of their
// own making (the archive component's and the hostile inputs'). Kept out of the test files
// because libzip's C names share the global scope with the component's namespace.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ziptest {

enum class Method { Store, Deflate, Bzip2 };
enum class Cipher { None, Pkware, Aes128, Aes192, Aes256 };

struct Member {
  std::string name;
  std::string data;
  Method method = Method::Deflate;
  Cipher cipher = Cipher::None;
};

// Throws std::runtime_error when libzip refuses.
void MakeZip(const std::filesystem::path& path, const std::vector<Member>& members,
             const std::string& password = "");

// How libzip itself reads one member: the library's own WinZip AES reader is held to it.
enum class LibzipAnswer { Whole, PasswordRefused, Failed };
struct LibzipReading {
  LibzipAnswer answer = LibzipAnswer::Failed;
  std::string data;  // what it gave before it ended
};
LibzipReading ReadWithLibzip(const std::filesystem::path& archive, const std::string& name,
                             const std::string& password);

// Bytes that do not compress: a member larger than the library's read piece, unlike text.
std::string NoiseBytes(size_t size, unsigned seed);

}  // namespace ziptest
