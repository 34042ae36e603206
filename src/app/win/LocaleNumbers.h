// The user's number format, read once at start-up for the numbers of the
// settings file.
#pragma once

#include <windows.h>

// The decimal separator of Locale as the settings file writes it
// (DecimalSeparatorOf in LengthPrefixedFile.h); '.' when the locale has none.
char LocaleDecimalSeparator(LCID Locale = LOCALE_USER_DEFAULT);
