// The running job's rule for what a replaced or deleted entry becomes: the same on every system,
// and built into the extraction library with the new-file primitive that asks it.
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

}  // namespace win
