/* The stand-in for Halvenor Editor II (qze.exe): it only says what it stands for. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  MessageBoxA(NULL,
              "This is a stand-in for Halvenor Editor II. The real editor is not kept in the "
              "setup program's repository.",
              "Halvenor Editor II (stand-in)", MB_OK | MB_ICONINFORMATION);
  return 0;
}
