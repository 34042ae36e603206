// Entry point of Vorlane.exe. The program takes no command line.
#include <windows.h>

#include "app/LengthPrefixedFile.h"
#include "app/win/LocaleNumbers.h"
#include "app/win/ProgramProviders.h"
#include "app/win/VorlaneMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before anything reads or writes "settings.ini".
  DecimalSeparator = LocaleDecimalSeparator();
  InstallProgramProviders();
  return ProgramMain();
}
