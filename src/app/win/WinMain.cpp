// Entry point of Vorlane.exe. The program takes no command line.
#include <windows.h>

#include "app/win/VorlaneMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ProgramMain(); }
