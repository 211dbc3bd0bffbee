// The benchmark's product and distribution folders, made the way a vendor makes a release:
// a copy of the product description whose "back05.avi" is replaced by random bytes of a chosen
// size, its payloads made by mkdist, and distribution folders holding setup.exe, UnzDll.dll and
// an install archive that mkdist encrypted one way or the other.
#pragma once

#include <cstddef>
#include <filesystem>

namespace bench {

// Copies the product description into `product`, with a "back05.avi" of `mib` MiB of random
// bytes, and makes its ten payload files in `payloads`.
void MakeProduct(const std::filesystem::path& product, const std::filesystem::path& payloads,
                 std::size_t mib);

// Lays out a distribution folder from the payloads of MakeProduct.
void MakeDistribution(const std::filesystem::path& product, const std::filesystem::path& payloads,
                      const std::filesystem::path& folder, bool traditional);

}  // namespace bench
