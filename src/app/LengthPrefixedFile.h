// The container format of "settings.ini" and "IconPos.ini": a bare sequence
// of fields, each a 32-bit little-endian byte count followed by that many
// bytes. Field 0 is the decimal byte sum of everything after it, field 1 the
// version text. Also the text form of the numbers stored in such fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The 4 length bytes of Text followed by its bytes.
std::string MakeLPString(std::string_view Text);

// Removes the first field from the front of Buffer and returns its bytes.
// A length word that claims more than remains yields what remains; a buffer
// shorter than a length word yields an empty field. Either way Buffer ends
// empty and nothing beyond it is read.
std::string TakeLPString(std::string& Buffer);
std::string_view TakeLPString(std::string_view& Buffer);

// 32-bit wrapping sum of the byte values 0..255 of Text.
uint32_t StringByteSum(std::string_view Text);

// The locale's decimal separator; '.' until the platform start-up sets it.
extern char DecimalSeparator;
// The separator to use for the locale's decimal separator text: that text
// when it is one character that cannot be read as part of a number
// otherwise, else '.'.
char DecimalSeparatorOf(std::string_view LocaleText);

// Plain decimal text: "0", "8", "-1".
std::string IntToText(int32_t Value);
// Accepts only an optional '-' followed by decimal digits whose value fits in
// 32 bits signed; no blanks, no '+', no hexadecimal.
bool TextToInt(std::string_view Text, int32_t& Value);

// A single written with up to 15 significant digits of its exact value,
// trailing zeros dropped, fixed notation except below 0.00001 or with more
// than 15 digits before the point, with DecimalSeparator:
// 1 -> "1", 0.5 -> "0.5", 128/255f -> "0.501960813999176",
// 1e-6f -> "9.99999997475243E-7".
std::string FloatToText(float Value);
// Parses [-+]digits[<point>digits][E[-+]digits] (at least one mantissa
// digit), where the point is DecimalSeparator, '.' or ',', or "NAN", "INF",
// "-INF" as FloatToText writes them. A value beyond the single's range
// becomes an infinity, one below it zero.
bool TextToFloat(std::string_view Text, float& Value);
