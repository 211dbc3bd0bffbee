// The distribution carries the Qt plugins that it needs in runtime/plugins beside the program;
// the libraries there are found through the program's run path, but Qt looks for plugins only
// where it was installed. That folder becomes Qt's only plugin folder, before any application
// object exists, so that the command line's icon reading finds it too, and so that a machine's
// own Qt plugins, built for another Qt, are never mixed in. A program without that folder
// beside it (a test's copy) keeps Qt's own plugins.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "product/product.h"

inline void UseBundledPlugins() {
  std::error_code ec;
  // The real file, as the loader's $ORIGIN is: the prefix's drive links may lead to it.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path plugins = program.parent_path() / product::RuntimeFolder / "plugins";
  if (ec || !std::filesystem::is_directory(plugins, ec)) {
    return;
  }
  // A platform plugin from a folder that the environment names would be loaded before anything
  // else could be checked.
  ::unsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
  // Qt keeps the paths that it would have used beside the ones set here, and when the
  // application object starts it adds whatever it finds then that was not among them: the
  // program's own folder above all, where anyone who can drop a file beside setup.exe could
  // place a plugin. Known beforehand through QT_PLUGIN_PATH, that folder is one of the paths
  // that this call replaces, and stays out.
  ::setenv("QT_PLUGIN_PATH", program.parent_path().c_str(), 1);
  QCoreApplication::setLibraryPaths({QFile::decodeName(plugins.c_str())});
  ::unsetenv("QT_PLUGIN_PATH");
}
