/* winread: reads shortcuts and settings files through Windows' own interfaces, for the tests
 * that run it under Wine, and prints what it read as name=value lines.
 *
 *   winread folders                 the Start-menu Programs folder and the temporary folder
 *   winread lnk FILE...             each shell link, through IShellLinkA
 *   winread ini FILE SECTION KEY... each key, through GetPrivateProfileStringA
 *   winread exists PATH...          whether each path names an existing file
 *
 * Texts are printed as the ANSI interfaces give them, in the system code page, with nothing
 * translated on the way out; each value ends at a line feed. Exit code 0 when every read
 * succeeded, 1 otherwise, with the failure on standard error. */
#define COBJMACROS
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void Write(HANDLE handle, const char* text) {
  DWORD written;
  WriteFile(handle, text, (DWORD)strlen(text), &written, NULL);
}

static void Print(const char* name, const char* value) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  Write(out, name);
  Write(out, "=");
  Write(out, value);
  Write(out, "\n");
}

static int Fail(const char* what, const char* subject, HRESULT code) {
  char text[MAX_PATH + 128];
  snprintf(text, sizeof text, "winread: %s %s (0x%08lx)\n", what, subject, (unsigned long)code);
  Write(GetStdHandle(STD_ERROR_HANDLE), text);
  return 1;
}

static int Folders(void) {
  char path[MAX_PATH];
  if (!SHGetSpecialFolderPathA(NULL, path, CSIDL_PROGRAMS, FALSE)) {
    return Fail("no folder for", "CSIDL_PROGRAMS", 0);
  }
  Print("programs", path);
  if (!GetTempPathA(sizeof path, path)) {
    return Fail("no temporary folder", "", (HRESULT)GetLastError());
  }
  Print("temp", path);
  return 0;
}

static int ReadLink(IShellLinkA* link, const char* file) {
  IPersistFile* persist = NULL;
  WCHAR wide[MAX_PATH];
  char text[MAX_PATH * 2];
  int index = 0;
  HRESULT hr = IShellLinkA_QueryInterface(link, &IID_IPersistFile, (void**)&persist);
  if (FAILED(hr)) {
    return Fail("no IPersistFile for", file, hr);
  }
  if (!MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH)) {
    IPersistFile_Release(persist);
    return Fail("cannot convert", file, (HRESULT)GetLastError());
  }
  hr = IPersistFile_Load(persist, wide, STGM_READ);
  IPersistFile_Release(persist);
  if (FAILED(hr)) {
    return Fail("cannot load", file, hr);
  }
  Print("link", file);
  /* A link may carry no path; that is printed as an empty value, not a failure. */
  text[0] = '\0';
  IShellLinkA_GetPath(link, text, sizeof text, NULL, SLGP_RAWPATH);
  Print("path", text);
  text[0] = '\0';
  IShellLinkA_GetArguments(link, text, sizeof text);
  Print("arguments", text);
  text[0] = '\0';
  IShellLinkA_GetWorkingDirectory(link, text, sizeof text);
  Print("workdir", text);
  text[0] = '\0';
  IShellLinkA_GetDescription(link, text, sizeof text);
  Print("description", text);
  text[0] = '\0';
  IShellLinkA_GetIconLocation(link, text, sizeof text, &index);
  Print("icon", text);
  snprintf(text, sizeof text, "%d", index);
  Print("iconindex", text);
  return 0;
}

static int Links(int count, char** files) {
  int failed = 0, i;
  HRESULT hr = CoInitialize(NULL);
  if (FAILED(hr)) {
    return Fail("CoInitialize failed", "", hr);
  }
  for (i = 0; i < count; ++i) {
    IShellLinkA* link = NULL;
    hr = CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkA,
                          (void**)&link);
    if (FAILED(hr)) {
      failed = Fail("no shell link object for", files[i], hr);
      continue;
    }
    failed |= ReadLink(link, files[i]);
    IShellLinkA_Release(link);
  }
  CoUninitialize();
  return failed;
}

static int Settings(const char* file, const char* section, int count, char** keys) {
  char value[4096];
  int i;
  if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
    return Fail("no settings file", file, (HRESULT)GetLastError());
  }
  for (i = 0; i < count; ++i) {
    GetPrivateProfileStringA(section, keys[i], "", value, sizeof value, file);
    Print(keys[i], value);
  }
  return 0;
}

static int Exists(int count, char** paths) {
  int i;
  for (i = 0; i < count; ++i) {
    const DWORD attributes = GetFileAttributesA(paths[i]);
    Print(paths[i],
          attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? "1"
                                                                                            : "0");
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "folders") == 0) {
    return Folders();
  }
  if (argc >= 3 && strcmp(argv[1], "lnk") == 0) {
    return Links(argc - 2, argv + 2);
  }
  if (argc >= 5 && strcmp(argv[1], "ini") == 0) {
    return Settings(argv[2], argv[3], argc - 4, argv + 4);
  }
  if (argc >= 3 && strcmp(argv[1], "exists") == 0) {
    return Exists(argc - 2, argv + 2);
  }
  Write(GetStdHandle(STD_ERROR_HANDLE),
        "usage: winread folders | lnk FILE... | ini FILE SECTION KEY... | exists PATH...\n");
  return 2;
}
