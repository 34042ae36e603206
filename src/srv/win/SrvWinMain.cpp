/*
 * Runs the helper on the main thread; ServerMain's result becomes the exit code.
 */
#include <windows.h>

#include "srv/win/ServerMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ServerMain(); }
