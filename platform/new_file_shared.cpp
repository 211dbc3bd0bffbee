// What of NewFile and of the running job's rule for replaced or deleted entries is the same on
// every system; built into the extraction library with the new-file primitive that asks it.
#include <cerrno>
#include <utility>

#include "platform/host_file.h"

namespace win {

namespace fs = std::filesystem;

namespace {

DisposalRule& CurrentDisposalRule() {
  static DisposalRule rule;
  return rule;
}

}  // namespace

Disposal DisposalFor(const fs::path& entry) {
  const DisposalRule& rule = CurrentDisposalRule();
  return rule ? rule(entry) : Disposal::Delete;
}

ScopedDisposalRule::ScopedDisposalRule(DisposalRule rule)
    : previous_(std::exchange(CurrentDisposalRule(), std::move(rule))) {}

ScopedDisposalRule::~ScopedDisposalRule() {
  CurrentDisposalRule() = std::move(previous_);
}

bool NewFile::Close() {
  Finish();
  return file_.Close();
}

void NewFile::Finish() {
  if (file_ && !flushed_) {
    detail::FinishNewFile(file_.get(), temp_);
    flushed_ = true;
  }
}

bool NewFile::Commit(const fs::path& target, Replace rule, Disposal disposal) {
  if (!ok() || committed_) {
    errno = EINVAL;
    return false;
  }
  Finish();
  committed_ = detail::PlaceNewFile(temp_, target, rule, disposal);
  return committed_;
}

}  // namespace win
