// What the wizard's window shows at a moment: the page, the window's caption, and every control
// whose caption, visibility or state changes as the user goes on. The page logic (wizard.h)
// keeps it; a view (view.h) makes its window look like it. The controls that never change show
// what texts.h gives them.
#pragma once

#include <string>

namespace pages {

// The pages, numbered as the form's panels: Panel1 is the Welcome page, Panel8 the Removing one.
enum class Page {
  Welcome = 1,
  Choice,
  Licence,
  Destination,
  Ready,
  Installing,
  ConfirmRemoval,
  Removing,
};

// The items of the radio group WhatDo, in their order.
enum class Job { Install, Uninstall };

// A button or label: its caption as the form words it (a view adds the mnemonic mark, texts.h),
// whether it is there, and whether it takes input.
struct Control {
  std::string caption;
  bool visible = true;
  bool enabled = true;
  bool operator==(const Control&) const = default;
};

// The progress bar.
struct Bar {
  bool visible = true;
  int maximum = 100;
  int position = 0;
  bool operator==(const Bar&) const = default;
};

// Controls keep the names that the form gives them.
struct Screen {
  std::string caption;  // the window's
  Page page = Page::Welcome;
  Job WhatDo = Job::Install;  // the item selected
  std::string dd;             // the Ready page's destination, in the system code page
  Control Button1;            // "Next >>", and the job's button on the last page of each path
  Control Button2;            // "Exit"
  Control L_I1;               // the Installing page's labels
  Control L_I2;
  Control L_I3;  // the Removing page's label
  Bar PB;
  bool operator==(const Screen&) const = default;
};

}  // namespace pages
