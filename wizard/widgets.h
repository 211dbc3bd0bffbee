// The two controls that Qt has no ready counterpart for: the folder-browse edit and the
// radio group.
#pragma once

#include <QGroupBox>
#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QRadioButton;
class QToolButton;

// An edit field with a browse button that opens the folder dialog. The text is the folder as
// the user typed it, or the Windows path of the folder chosen in the dialog.
class TBrowseEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TBrowseEdit(QWidget* parent = nullptr);

  // The text in the system code page.
  std::string Text() const;
  void SetText(const std::string& text);

  QLineEdit* Edit() const { return edit_; }
  QToolButton* BrowseButton() const { return button_; }

  // Opens the folder dialog; a chosen folder replaces the text.
  void Browse();

 private:
  QLineEdit* edit_;
  QToolButton* button_;
};

// A captioned group of mutually exclusive choices.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* Item(int index) const { return buttons_.at(static_cast<size_t>(index)); }

 private:
  std::vector<QRadioButton*> buttons_;
};
