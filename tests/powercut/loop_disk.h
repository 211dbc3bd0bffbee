// A small ext4 disk of a test's own: an image file mounted through a loop device, whose power the
// test can cut (tests/support/power_cut.h) and which it then mounts again, as a machine that
// starts after a power cut mounts its disk.
//
// The image keeps one loop device from its first mount to its end, so that the file system comes
// back under the device number it had, as a disk does when its machine starts again; each disk
// takes a free device of its own, so tests that run side by side never share one. Everything is
// mounted in a mount namespace of the test process's own, so that its mounts are no one else's
// to see and go with the process, however it ends; the loop device goes with the disk, and one
// that a killed test left is let go by the next test that makes an image folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace powercut {

// Why this process cannot mount a disk of its own (not root, no mount namespace), or empty when
// it can. The first call moves the process into its own mount namespace.
std::string WhyNoLoopMounts();

// A folder for disk images in memory (/dev/shm, else the temporary folder), removed with what it
// holds; folders of earlier test processes that died before removing theirs are removed too,
// with the loop devices that still hold their images.
class ImageFolder {
 public:
  ImageFolder();
  ~ImageFolder();
  ImageFolder(const ImageFolder&) = delete;
  ImageFolder& operator=(const ImageFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class LoopDisk {
 public:
  LoopDisk(std::filesystem::path image, std::filesystem::path mountPoint);
  // Unmounts the disk if it is mounted, and lets its loop device go.
  ~LoopDisk();
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  // Makes an empty ext4 file system of `bytes` in the image. Throws std::runtime_error, with what
  // the tool said, when it cannot, as the functions below do.
  void Format(std::uintmax_t bytes);
  void Mount();
  void Unmount();
  // Puts everything that the disk holds in memory on the disk.
  void Sync();
  // The power goes: from here the mount answers every call with an error, until it is unmounted
  // and mounted again.
  void CutPower();
  // The unmounted disk as it is, kept in `copy`, and put back from there.
  void SaveTo(const std::filesystem::path& copy) const;
  void RestoreFrom(const std::filesystem::path& copy);
  // The unmounted disk comes back under another device number, as a disk may when its machine
  // starts again (another loop device here; device mapper, USB and btrfs numbers at boot).
  void ChangeDevice();

  const std::filesystem::path& mountPoint() const { return mountPoint_; }
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path image_;
  std::filesystem::path mountPoint_;
  std::string device_;  // the loop device, once attached
  bool mounted_ = false;
};

}  // namespace powercut
