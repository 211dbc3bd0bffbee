// One request to the extraction library UnzDll.dll. It is prepared and concluded on the
// component's own thread, where failures are shown in boxes; the library's part may run on
// another thread, which then keeps the library's messages until the request is concluded.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/unzdll/unzdll_api.h"
#include "archive/unzdll_module.h"
#include "archive/zipbuilder.h"

namespace zip {

class LibraryRequest {
 public:
  // Checks the extraction folder and the archive and loads the library; a failure is shown
  // and leaves ready() false.
  LibraryRequest(TZipBuilder& zip, const std::vector<std::string>& names);
  LibraryRequest(const LibraryRequest&) = delete;
  LibraryRequest& operator=(const LibraryRequest&) = delete;

  bool ready() const { return library_ != nullptr; }

  // The library's result. On the component's thread the messages go out at once and window
  // events are let through; on any other thread they wait for Conclude and nothing is pumped.
  // `onData`, when given, receives the members' data as the library writes it.
  int Run(bool onComponentThread, UnzDataFn onData = nullptr, void* dataContext = nullptr);

  // Back on the component's thread: passes on kept messages, shows a failure, and returns the
  // number of members written (0 after a failure).
  int Conclude(int result);

 private:
  static void OnMessage(void* context, int kind, const char* text);
  static void OnPump(void* context);
  static int OnData(void* context, const void* data, size_t size);

  TZipBuilder& zip_;
  std::string baseDir_;  // Windows path, for the failure text
  std::string archivePath_;
  std::string basePath_;
  std::string password_;
  uint32_t flags_ = 0;
  std::vector<std::string> members_;
  std::vector<const char*> memberPointers_;
  std::shared_ptr<UnzDllModule> library_;  // the component may keep it for the next request
  bool keepMessages_ = false;
  std::vector<std::pair<int, std::string>> kept_;  // kind, UTF-8 text
  UnzDataFn onData_ = nullptr;
  void* dataContext_ = nullptr;
};

}  // namespace zip
