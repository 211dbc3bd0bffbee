// Kept out of the build (the suite takes only the *.cpp files beside its CMakeLists.txt) until
// the deciphering layer names the file in its write errors, as it already does in its open
// errors. A full disk now shows only "FileSink: error writing file", which does not tell the
// user which file, or on which drive. Move this file up into tests/hostile/ to run it.
#include <gtest/gtest.h>

#include "tests/hostile/small_drive.h"

namespace {

using hostile::SmallDrive;

TEST_F(SmallDrive, TheDecipheringLayersWriteErrorNamesTheFile) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(destination());
  FillLeaving(0);

  Install("D:\\Halvenor");

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, win::MsgKind::Error);
  EXPECT_NE(boxes.boxes[0].text.find("D:\\Halvenor\\xxx.tmp"), std::string::npos)
      << boxes.boxes[0].text;
}

}  // namespace
