#include "tests/engine/engine_fixture.h"

#include "kit/zip_maker.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "product/product.h"

namespace fs = std::filesystem;

void EngineTest::UseProgramIn(const fs::path& folder, bool withArchive) {
  testenv::WriteFile(folder / product::SetupProgram, "program");
  if (withArchive) {
    ziptest::MakeZip(folder / product::Archive, {{"member.cry", "payload"}});
  }
  win::SetModulePath(folder / product::SetupProgram);
}

engine::Session& EngineTest::Open(engine::Start expected) {
  session.reset();
  session = std::make_unique<engine::Session>();
  EXPECT_EQ(session->Open(), expected);
  return *session;
}

fs::path EngineTest::Host(const std::string& path) const {
  return *win::ToHost(path);
}
