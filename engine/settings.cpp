// WriteDefaultSettings: the player's default settings in "qzr2.ini" beside the installed files.
// The file is not emptied first, so a reinstallation keeps the user's other keys; a refused
// write raises the accessor's error, which the installation lets through.
#include <string>

#include "engine/installation.h"
#include "platform/inifile.h"
#include "product/product.h"
#include "protect/product_defaults.h"

namespace engine {

void Installation::WriteDefaultSettings() {
  const std::string& destination = destination_;
  win::TIniFile ini(destination + "\\" + product::SettingsFile);
  ini.WriteString("Options", "CDROMVideo", destination + "\\back05.avi");
  ini.WriteString("Options", "Audio video_path", destination + "\\back05.avi");
  ini.WriteInteger("Options", "CDROMBack", 3);
  ini.WriteString("Options", "VServer Name", DefaultVServerName);
  ini.WriteString("Options", "VServer Port", "3030");
  ini.WriteString("Options", "Install", destination + "\\");
  ini.WriteString("Options", "Font name", "Arial");
  ini.WriteInteger("Options", "Background color", 0);
  ini.WriteInteger("Options", "Border color", 0);
  ini.WriteInteger("Options", "Color 1", 0xFFFFFF);
  ini.WriteInteger("Options", "Color 2", 0x0000FF);
  ini.WriteInteger("Options", "Font width", 19);
  ini.WriteInteger("Options", "Font height", 47);
  ini.WriteBool("Options", "Transparent", true);
}

}  // namespace engine
