// Every text that the wizard shows, once for every view: the captions of the form's controls as
// the form words them, the Welcome and Licence pages, the names that screen readers give the
// controls whose captions say nothing, and the letters that Alt presses. The page logic
// (wizard.h) changes some of them as the user goes on; the rest stand as they are here.
#pragma once

#include <string>
#include <string_view>

#include "product/product.h"

namespace pages::text {

// The application's title: the caption of every message box and of the taskbar button.
inline constexpr char ApplicationTitle[] = "QZR2 Setup";

// The window's caption, before and after the job is chosen.
inline constexpr char FormCaption[] = "Halvenor Player Setup";
inline constexpr auto InstallingCaption = product::detail::Join("Installing ", product::Name);
inline constexpr auto UninstallingCaption = product::detail::Join("Uninstalling ", product::Name);

// The header.
inline constexpr auto Version = product::detail::Join("version ", product::Version);  // Label2
inline constexpr const char* Date = product::Date;                                    // Label22

// The buttons.
inline constexpr char Next[] = "Next >>";
inline constexpr char Install[] = "Install";
inline constexpr char Uninstall[] = "Uninstall";
inline constexpr char Exit[] = "Exit";
inline constexpr char Close[] = "Close";

// The pages, in their order.
// Welcome: the lines of Memo1.
inline constexpr auto Welcome = product::detail::Join(
    "\n Welcome to ", product::Name, " setup program.\n With it you can install ", product::Name,
    " on this computer, or uninstall it.\n Please go to the next pages follow the instructions.");
// Choice: the radio group WhatDo and its items (Install, Uninstall).
inline constexpr char WhatDo[] = "What now";
// The title of each page of the install path, and of the uninstall path.
inline constexpr char InstallTitle[] = "Install program...";
inline constexpr char UninstallTitle[] = "Uninstall program...";
// Licence agreement: Label4 over Memo2.
inline constexpr char LicenceLabel[] = "License agreement";
extern const char LicenceAgreement[];
// Destination: Label6 over DPath.
inline constexpr char DestinationLabel[] = "Destination directory:";
// Ready: Label8, Label9 over dd, Label10 to Label12.
inline constexpr char Ready[] = "Setup is ready for installation.";
inline constexpr char ReadyDestination[] = "Destination directory is:";
inline constexpr char Previous1[] = "If you have already previous vesion you can";
inline constexpr char Previous2[] = "uninstall it or not.";
inline constexpr char Previous3[] = "QZR II not used any resources form previous version.";
// Installing: L_I1 and L_I2 while the job runs, L_I2 when it is done.
inline constexpr char Copying[] = "Coping files...";
inline constexpr char PleaseWaitInstalling[] = "PLEASE WAIT";
inline constexpr char Installed[] = "OK, close the setup.";
// Confirm removal: Label15, Label16.
inline constexpr char LastChance1[] = "The last chance to cancel,";
inline constexpr char LastChance2[] = "just push 'Exit' button.";
// Removing: L_I3 while the job runs, and when it failed.
inline constexpr char PleaseWaitRemoving[] = "Please wait.";
inline constexpr char RemovalFailed[] = "Uninstall error.";

// What a screen reader calls the controls that show no caption of their own.
inline constexpr const char* BannerName = product::Name;                             // Image1
inline constexpr auto EmblemName = product::detail::Join(product::Name, " emblem");  // Image2
inline constexpr char WelcomeName[] = "Welcome";                                     // Memo1
inline constexpr char ProgressName[] = "Progress";                                   // PB
inline constexpr char BrowseName[] = "Browse for folder";  // DPath's browse button

// The caption as a control shows it with its Alt key: "&" before the letter that Alt presses
// with it (both Windows and Qt read that mark), and every "&" of the text itself doubled. The
// letters are chosen so that no two controls shown together share one; a caption without a
// letter of its own comes back with its "&"s doubled only.
std::string Mnemonic(std::string_view caption);

}  // namespace pages::text
