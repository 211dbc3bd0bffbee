// The two controls that Qt has no ready counterpart for: the folder-browse edit and the
// radio group; and the style that shows Alt's letters as Windows does.
#pragma once

#include <QGroupBox>
#include <QProxyStyle>
#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QRadioButton;
class QToolButton;
class TFolderDialog;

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

  // Opens the folder dialog at the folder of the text, modal to the window; a folder chosen
  // there replaces the text. Returns at once, with the dialog open.
  TFolderDialog* Browse();

 private:
  QLineEdit* edit_;
  QToolButton* button_;
};

// A captioned group of mutually exclusive choices, one stop for Tab as on Windows: Tab comes
// to the selected item, the arrow keys move the selection.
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

// Underlines the letters that Alt presses with a caption only once the user has pressed Alt in
// the window, as Windows does, so that a caption reads as it always has until then. One for
// each window: a dialog opened later makes its own.
class TKeyboardCueStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // Applies itself to `window` and every control that it holds now.
  explicit TKeyboardCueStyle(QWidget* window);

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  bool shown_ = false;
};
