// The distribution carries the Qt plugins that it needs in runtime/plugins beside the program;
// the libraries there are found through the program's run path, but Qt looks for plugins only
// where it was installed. That folder becomes Qt's only plugin folder, before any application
// object exists, so that the command line's icon reading finds it too, and so that a machine's
// own Qt plugins, built for another Qt, are never mixed in. A program without that folder
// beside it (a test's copy) keeps Qt's own plugins.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <filesystem>
#include <system_error>

#include "product/product.h"

inline void UseBundledPlugins() {
  std::error_code ec;
  // The real file, as the loader's $ORIGIN is: the prefix's drive links may lead to it.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path plugins = program.parent_path() / product::RuntimeFolder / "plugins";
  if (!ec && std::filesystem::is_directory(plugins, ec)) {
    QCoreApplication::setLibraryPaths({QFile::decodeName(plugins.c_str())});
  }
}
