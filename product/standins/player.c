/* The stand-in for Halvenor Player II (installed as qzr2.exe): it reads the player's settings
 * file qzr2.ini from its own folder, as the player does, and shows the fourteen settings that
 * the setup program writes.
 *
 *   qzr2.exe              shows the settings in a message box
 *   qzr2.exe /dump FILE   writes them to FILE as key=value lines and ends
 *
 * Values are read and written as the bytes that GetPrivateProfileStringA gives, in the
 * system code page. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static const char* const kKeys[] = {
    "CDROMVideo", "Audio video_path", "CDROMBack",        "VServer Name", "VServer Port",
    "Install",    "Font name",        "Background color", "Border color", "Color 1",
    "Color 2",    "Font width",       "Font height",      "Transparent",
};
#define KEY_COUNT (sizeof kKeys / sizeof kKeys[0])
#define VALUE_SIZE 1024

/* The settings file beside the program: its own path up to the last backslash. */
static int SettingsPath(char* path, DWORD size) {
  DWORD n = GetModuleFileNameA(NULL, path, size);
  char* slash;
  if (n == 0 || n >= size) {
    return 0;
  }
  slash = strrchr(path, '\\');
  if (!slash || (size_t)(slash - path) + sizeof "\\qzr2.ini" > size) {
    return 0;
  }
  strcpy(slash, "\\qzr2.ini");
  return 1;
}

/* All fourteen lines, "key=value" and CRLF each, in one allocated text. */
static char* Settings(const char* iniPath, const char* separator) {
  size_t capacity = KEY_COUNT * (VALUE_SIZE + 64), used = 0, i;
  char* text = malloc(capacity);
  if (!text) {
    return NULL;
  }
  for (i = 0; i < KEY_COUNT; ++i) {
    char value[VALUE_SIZE];
    GetPrivateProfileStringA("Options", kKeys[i], "", value, sizeof value, iniPath);
    used +=
        (size_t)snprintf(text + used, capacity - used, "%s%s%s\r\n", kKeys[i], separator, value);
  }
  return text;
}

static int Dump(const char* iniPath, const char* target) {
  char* text = Settings(iniPath, "=");
  DWORD written = 0;
  HANDLE file;
  int ok;
  if (!text) {
    return 1;
  }
  file = CreateFileA(target, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    free(text);
    return 1;
  }
  ok = WriteFile(file, text, (DWORD)strlen(text), &written, NULL) && written == strlen(text);
  ok = CloseHandle(file) && ok;
  free(text);
  return ok ? 0 : 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  char iniPath[MAX_PATH + 16];
  char* text;
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  if (!SettingsPath(iniPath, sizeof iniPath)) {
    return 1;
  }
  if (__argc == 3 && lstrcmpiA(__argv[1], "/dump") == 0) {
    return Dump(iniPath, __argv[2]);
  }
  text = Settings(iniPath, " = ");
  if (!text) {
    return 1;
  }
  MessageBoxA(NULL, text, "Halvenor Player II (stand-in)", MB_OK | MB_ICONINFORMATION);
  free(text);
  return 0;
}
