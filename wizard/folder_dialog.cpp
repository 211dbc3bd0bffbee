#include "wizard/folder_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/search.h"
#include "platform/types.h"
#include "wizard/widgets.h"

namespace {

QString FromAnsi(const std::string& ansi) {
  return QString::fromStdString(win::AnsiToUtf8(ansi));
}

// "C:\" for "C:\", "C:\a\" for "C:\a": a prefix for a name within.
std::string WithSeparator(const std::string& folder) {
  return folder.ends_with('\\') ? folder : folder + "\\";
}

}  // namespace

namespace folders {

std::vector<std::string> Drives() {
  std::vector<std::string> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (win::DriveRoot(letter)) {
      drives.push_back(std::string{letter, ':'});
    }
  }
  return drives;
}

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  win::FileSearch search(WithSeparator(folder) + "*", win::FILE_ATTRIBUTE_DIRECTORY);
  for (win::TSearchRec found; search.Next(found);) {
    if ((found.Attr & win::FILE_ATTRIBUTE_DIRECTORY) != 0 && !found.Name.starts_with('.') &&
        found.Name.find('?') == std::string::npos) {
      names.push_back(found.Name);
    }
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return FromAnsi(a).compare(FromAnsi(b), Qt::CaseInsensitive) < 0;
  });
  return names;
}

std::optional<std::string> ChosenFolder(const std::string& typed, const std::string& selected) {
  std::string path;
  const bool hasDrive =
      typed.size() >= 2 && typed[1] == ':' && std::isalpha(static_cast<unsigned char>(typed[0]));
  if (typed.starts_with("\\\\") || typed.starts_with("//")) {
    return std::nullopt;
  }
  if (hasDrive) {
    // "D:" and "D:Apps" are taken from the drive's root.
    path = typed.substr(0, 2) + "\\" + typed.substr(2);
  } else if (selected.empty()) {
    return std::nullopt;
  } else if (typed.starts_with('\\') || typed.starts_with('/')) {
    path = selected.substr(0, 2) + typed;
  } else {
    path = WithSeparator(selected) + typed;
  }
  for (std::size_t at = 2; at < path.size(); at += win::CharLength(path, at)) {
    const auto c = static_cast<unsigned char>(path[at]);
    if (c < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos) {
      return std::nullopt;
    }
  }
  std::string full = win::GetFullPathName(path);
  if (full.empty() || !win::DriveRoot(full[0]) || !win::ToHost(full)) {
    return std::nullopt;
  }
  return full;
}

}  // namespace folders

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QTreeWidgetItem* MakeItem(const QString& text, const std::string& path, const QIcon& icon) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kPathRole, QByteArray::fromStdString(path));
  item->setData(0, kFilledRole, false);
  item->setIcon(0, icon);
  // Whether a folder holds others is found when it is opened.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

std::string PathOf(const QTreeWidgetItem* item) {
  return item->data(0, kPathRole).toByteArray().toStdString();
}

}  // namespace

TFolderDialog::TFolderDialog(const std::string& start, QWidget* parent)
    : QDialog(parent),
      tree_(new QTreeWidget(this)),
      edit_(new QLineEdit(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle("Browse for Folder");
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel("Select a folder, or type the name of a new one.", this);
  layout->addWidget(prompt);
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName("Folders");
  tree_->setRootIsDecorated(true);
  layout->addWidget(tree_, 1);
  auto* field = new QHBoxLayout;
  auto* label = new QLabel("&Folder:", this);
  label->setBuddy(edit_);
  edit_->setAccessibleName("Folder");
  field->addWidget(label);
  field->addWidget(edit_, 1);
  layout->addLayout(field);
  layout->addWidget(buttons_);
  resize(340, 380);

  const QIcon drive = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const std::string& letter : folders::Drives()) {
    tree_->addTopLevelItem(MakeItem(FromAnsi(letter), letter + "\\", drive));
  }
  connect(tree_, &QTreeWidget::itemExpanded, this, &TFolderDialog::Populate);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(edit_, &QLineEdit::textChanged, this, &TFolderDialog::CheckFolder);

  // The start is the field's own text; choosing in the tree replaces it.
  const std::optional<std::string> full = folders::ChosenFolder(start, "C:\\");
  SelectDeepest(full ? *full : "C:\\");
  edit_->setText(full ? FromAnsi(*full) : FromAnsi(SelectedFolder()));
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (current) {
      edit_->setText(FromAnsi(PathOf(current)));
    }
  });
  CheckFolder();
  edit_->setFocus();
  new TKeyboardCueStyle(this);
}

QPushButton* TFolderDialog::OkButton() const {
  return buttons_->button(QDialogButtonBox::Ok);
}

void TFolderDialog::Populate(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) {
    return;
  }
  item->setData(0, kFilledRole, true);
  const std::string folder = PathOf(item);
  const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
  for (const std::string& name : folders::SubFolders(folder)) {
    item->addChild(MakeItem(FromAnsi(name), WithSeparator(folder) + name, icon));
  }
  if (item->childCount() == 0) {
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
}

void TFolderDialog::SelectDeepest(const std::string& path) {
  QTreeWidgetItem* deepest = nullptr;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    if (PathOf(tree_->topLevelItem(i)).compare(0, 2, path, 0, 2) == 0) {
      deepest = tree_->topLevelItem(i);
    }
  }
  if (deepest == nullptr) {
    if (tree_->topLevelItemCount() > 0) {
      tree_->setCurrentItem(tree_->topLevelItem(0));
    }
    return;
  }
  // Each further name of the path, as long as a folder of that name is there.
  std::size_t at = 3;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    const QString name = FromAnsi(path.substr(at, end - at));
    Populate(deepest);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < deepest->childCount() && next == nullptr; ++i) {
      if (deepest->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0) {
        next = deepest->child(i);
      }
    }
    if (next == nullptr) {
      break;
    }
    deepest->setExpanded(true);
    deepest = next;
    at = end + 1;
  }
  tree_->setCurrentItem(deepest);
  tree_->scrollToItem(deepest);
}

std::string TFolderDialog::SelectedFolder() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  return item ? PathOf(item) : std::string();
}

void TFolderDialog::CheckFolder() {
  OkButton()->setEnabled(!Folder().empty());
}

std::string TFolderDialog::Folder() const {
  return folders::ChosenFolder(win::Utf8ToAnsi(edit_->text().toStdString()), SelectedFolder())
      .value_or("");
}
