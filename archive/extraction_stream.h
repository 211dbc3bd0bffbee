// An Extract whose members' data the caller reads while the library is still writing them, so
// that what is done with a member (deciphering it) overlaps taking it out of the archive. The
// library runs on a thread of its own and passes the data through a small bounded buffer; the
// files are written exactly as Extract writes them, and whatever Extract shows or reports (its
// failure box, OnMessage, ExtractedCount) happens on the caller's thread, in Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "archive/zipbuilder.h"

namespace zip {

// Read's answer to an extraction that failed or wrote nothing; Finish tells the rest.
class ExtractionFailed : public std::runtime_error {
 public:
  ExtractionFailed() : std::runtime_error("the extraction failed") {}
};

class ExtractionStream {
 public:
  // Takes FSpecArgs and starts the request. A failure before the library runs (a missing
  // folder or archive, an unloadable library) is shown here, as Extract shows it.
  explicit ExtractionStream(TZipBuilder& zip);
  ~ExtractionStream();  // Finish, unless done
  ExtractionStream(const ExtractionStream&) = delete;
  ExtractionStream& operator=(const ExtractionStream&) = delete;

  // Waits until there is data or the request has ended. False when it ended having written
  // nothing, so that there is nothing to read.
  bool Started();

  // Up to `size` bytes of the members' data in order, as soon as there are any; window events
  // are let through meanwhile, as Extract lets them. 0 only at the end of a request that wrote
  // its members; ExtractionFailed when it failed or wrote nothing.
  std::size_t Read(std::uint8_t* buffer, std::size_t size);

  // Waits for the request to end (data not read is let go), shows its failure as Extract
  // would, and sets and returns the component's ExtractedCount.
  int Finish();

 private:
  class Pipe;

  TZipBuilder& zip_;
  std::unique_ptr<Pipe> pipe_;
  bool ownsBusy_ = false;  // false when another extraction was running
  bool finished_ = false;
};

}  // namespace zip
