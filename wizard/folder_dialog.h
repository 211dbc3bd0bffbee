// The browse edit's folder dialog: the folders of the Windows namespace as a Windows program
// sees them, as the shell's own folder dialog shows them. Drives are the prefix's (C: is its
// drive_c), folders go by their Windows names in the code page, hidden ones stay out, and the
// user may pick a folder or type one that does not exist yet; what comes back is a Windows path.
// It makes no folder: a new one is made by the installation.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace folders {

// The drives of the prefix, "A:" to "Z:", each that leads to a folder.
std::vector<std::string> Drives();
// The names of the folders in `folder` (a Windows path), sorted as the shell sorts them: folders
// with the hidden or system attribute, names that begin with a dot (hidden under Wine) and names
// that the code page cannot spell stay out.
std::vector<std::string> SubFolders(const std::string& folder);
// The folder that the user means by the text typed in the dialog, with `selected` the folder
// selected in its tree: a full path as it stands ("D:\Apps"), or a name or path relative to the
// selected folder ("New", "Apps\New", "\Apps" on its drive), folded to its full Windows form.
// Nothing for a text that names no folder that Windows could make: no drive of the prefix, a
// character that Windows refuses in a name, a network path, or too long.
std::optional<std::string> ChosenFolder(const std::string& typed, const std::string& selected);

}  // namespace folders

class TFolderDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens at `start`, the browse edit's text: the deepest folder of it that exists is selected
  // and the text, in full, stands in the folder field.
  explicit TFolderDialog(const std::string& start, QWidget* parent = nullptr);

  // The folder that OK chooses, a full Windows path in the system code page; empty while the
  // field names none, when OK is disabled.
  std::string Folder() const;

  QTreeWidget* Tree() const { return tree_; }
  QLineEdit* FolderEdit() const { return edit_; }
  QPushButton* OkButton() const;

 private:
  // Fills a folder's item with its sub-folders, once, when it is first opened.
  void Populate(QTreeWidgetItem* item);
  // Opens the tree down to the deepest existing folder of a full path and selects it.
  void SelectDeepest(const std::string& path);
  std::string SelectedFolder() const;
  void CheckFolder();

  QTreeWidget* tree_;
  QLineEdit* edit_;
  QDialogButtonBox* buttons_;
};
