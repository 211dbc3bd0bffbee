// A full disk while the container is written: the error box names the file and its drive.
#include <gtest/gtest.h>

#include "tests/hostile/small_drive.h"
#include "tests/support/wizard_driver.h"

namespace {

using hostile::SmallDrive;
using testenv::Install;

TEST_F(SmallDrive, TheDecipheringLayersWriteErrorNamesTheFile) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(destination());
  FillLeaving(0);

  Install("D:\\Halvenor");

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].id, win::MsgId::Error);
  EXPECT_NE(boxes.boxes[0].text.find("D:\\Halvenor\\xxx.tmp"), std::string::npos)
      << boxes.boxes[0].text;
}

}  // namespace
