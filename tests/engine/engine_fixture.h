// The engine driven as the front ends drive it: a session opened in a prefix of the test's own,
// its jobs shown through a recording view.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/session.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_env.h"

class EngineTest : public testenv::PrefixTest {
 protected:
  // The running program is <folder>/setup.exe; an archive there is any readable ZIP archive,
  // which is all that the start checks ask of it.
  void UseProgramIn(const std::filesystem::path& folder, bool withArchive = true);
  // Opens a fresh session from the running program's folder; its start must end as expected.
  engine::Session& Open(engine::Start expected = engine::Start::Ready);

  std::filesystem::path Host(const std::string& path) const;

  std::unique_ptr<engine::Session> session;
  RecordingView view;
};
