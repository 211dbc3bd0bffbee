// Windows' own API for the layer's Windows files. The layer's face spells Win32's names as its
// own (win::CreateDirectory, win::GetTempPath), and windows.h makes those names macros of its
// "A" and "W" functions, and its constants macros of their values. So a Windows file includes the
// face's headers first and this header after them, in a block of its own: the constants keep
// their values either way, and the names that the face defines are taken back from the macros.
// Windows' functions are then called by their "W" names.
#pragma once

#include <windows.h>

#undef CreateDirectory
#undef DeleteFile
#undef GetCurrentDirectory
#undef GetFileAttributes
#undef GetFullPathName
#undef GetModuleFileName
#undef GetPrivateProfileString
#undef GetSystemDirectory
#undef GetTempPath
#undef GetWindowsDirectory
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory
#undef SetFileAttributes
#undef WritePrivateProfileString
