/*
 * Asks Windows for the locale's separator text; a failed call returns 0, which becomes an empty
 * text.
 */
#include "app/win/LocaleNumbers.h"

#include <string_view>

#include "app/LengthPrefixedFile.h"

char LocaleDecimalSeparator(LCID Locale) {
  char Text[8]{};
  const int Length = GetLocaleInfoA(Locale, LOCALE_SDECIMAL, Text, sizeof Text);
  // The length counts the terminating zero.
  return DecimalSeparatorOf(std::string_view(Text, Length > 0 ? static_cast<size_t>(Length - 1) : 0));
}
