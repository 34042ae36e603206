/*
 * Packs texts into fields of a four-byte length and the bytes themselves, unpacks them again, and
 * converts numbers to and from the text such fields carry. Unpacking never fails: a damaged length
 * yields what is left and empties the buffer, so a loop that takes fields until nothing remains
 * always ends. The number readers are strict instead and report bad text by returning false. Float
 * texts are written with the global DecimalSeparator.
 */
#include "app/LengthPrefixedFile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

// Read at every float conversion, so a change affects only later ones. It must not be a character
// that can stand elsewhere in a number.
char DecimalSeparator = '.';

namespace {

// A file written before the user's locale changed still reads: the two usual
// separators are taken as well as the current one.
bool IsDecimalPoint(char C) { return C == DecimalSeparator || C == '.' || C == ','; }

}  // namespace

char DecimalSeparatorOf(std::string_view LocaleText) {
  if (LocaleText.size() != 1) return '.';
  const char C = LocaleText[0];
  // Digits, signs and the exponent letter are refused because TextToFloat could not tell them from
  // the number itself.
  const bool Usable = C > ' ' && C < 0x7F && !(C >= '0' && C <= '9') && C != '-' && C != '+' && C != 'E' &&
                      C != 'e';
  return Usable ? C : '.';
}

std::string MakeLPString(std::string_view Text) {
  // A length word cannot describe more; such a text never occurs in our files.
  if (Text.size() > std::numeric_limits<uint32_t>::max()) {
    Text = Text.substr(0, std::numeric_limits<uint32_t>::max());
  }
  const auto Length = static_cast<uint32_t>(Text.size());
  std::string Field;
  Field.reserve(4 + Text.size());
  // Lowest byte first whatever the processor's order: "abc" becomes 03 00 00 00 61 62 63.
  for (int Shift = 0; Shift < 32; Shift += 8) {
    Field.push_back(static_cast<char>((Length >> Shift) & 0xFF));
  }
  Field.append(Text);
  return Field;
}

// The result points into the caller's bytes and lives only as long as they do. An empty result may
// be a real empty field or a buffer too short for a length, so callers tell the end by Buffer
// being empty.
std::string_view TakeLPString(std::string_view& Buffer) {
  if (Buffer.size() < 4) {
    Buffer = {};
    return {};
  }
  uint32_t Length = 0;
  for (int I = 0; I < 4; ++I) {
    // Without the cast through unsigned char, a byte from 80 up could be sign-extended and set all
    // the higher bits.
    Length |= static_cast<uint32_t>(static_cast<unsigned char>(Buffer[I])) << (8 * I);
  }
  std::string_view Rest = Buffer.substr(4);
  // Compared against what remains rather than forming 4 + Length, which wraps
  // where size_t has 32 bits.
  if (Length >= Rest.size()) {
    // Also the exact fit. A length of 5 with only "ab" behind it returns "ab".
    Buffer = {};
    return Rest;
  }
  Buffer = Rest.substr(Length);
  return Rest.substr(0, Length);
}

std::string TakeLPString(std::string& Buffer) {
  std::string_view View(Buffer);
  // Copied before the erase, which moves the bytes View points at.
  const std::string Field(TakeLPString(View));
  Buffer.erase(0, Buffer.size() - View.size());
  return Field;
}

// Bytes count as 0 to 255 and the sum wraps at 32 bits. Order does not matter: "ab" and "ba" both
// give 195.
uint32_t StringByteSum(std::string_view Text) {
  uint32_t Sum = 0;
  for (const char C : Text) {
    Sum += static_cast<unsigned char>(C);
  }
  return Sum;
}

std::string IntToText(int32_t Value) {
  // The longest text, -2147483648, has 11 characters. to_chars writes no terminator, hence the
  // length from Result.ptr.
  char Text[16];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  return std::string(Text, Result.ptr);
}

// Takes an optional '-' and digits, with no '+' or blanks. Value is left alone on failure.
bool TextToInt(std::string_view Text, int32_t& Value) {
  const bool Negative = !Text.empty() && Text.front() == '-';
  const std::string_view Digits = Negative ? Text.substr(1) : Text;
  if (Digits.empty()) {
    return false;
  }
  int64_t Magnitude = 0;
  for (const char C : Digits) {
    if (C < '0' || C > '9') {
      return false;
    }
    Magnitude = Magnitude * 10 + (C - '0');
    // Tested after each digit, so the 64-bit number cannot overflow. 2^31 itself passes because
    // -2147483648 is valid; the check below turns away the positive one.
    if (Magnitude > int64_t{1} << 31) {
      return false;
    }
  }
  const int64_t Result = Negative ? -Magnitude : Magnitude;
  if (Result > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  Value = static_cast<int32_t>(Result);
  return true;
}

// Fifteen digits are more than the nine a float needs to read back unchanged; 0.1f becomes
// "0.100000001490116".
std::string FloatToText(float Value) {
  if (std::isnan(Value)) {
    return "NAN";
  }
  if (std::isinf(Value)) {
    return Value < 0 ? "-INF" : "INF";
  }
  if (Value == 0) {
    return "0";  // also for -0
  }
  // The single's exact value rounded to 15 significant digits: d.dddddddddddddde±x.
  char Buffer[40];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, static_cast<double>(Value),
                                    std::chars_format::scientific, 14);
  const std::string_view Sci(Buffer, static_cast<size_t>(Result.ptr - Buffer));
  const size_t EPos = Sci.find('e');
  std::string_view Mantissa = Sci.substr(0, EPos);
  int Exponent = 0;
  // from_chars does not accept a leading '+', so the one in "e+05" is skipped.
  std::from_chars(Sci.data() + EPos + 1 + (Sci[EPos + 1] == '+' ? 1 : 0), Sci.data() + Sci.size(),
                  Exponent);

  std::string Text;
  if (Mantissa.front() == '-') {
    Text.push_back('-');
    Mantissa.remove_prefix(1);
  }
  std::string Digits;
  for (const char C : Mantissa) {
    if (C != '.') {
      Digits.push_back(C);
    }
  }
  while (Digits.size() > 1 && Digits.back() == '0') {
    Digits.pop_back();
  }

  // Exponent belongs to the first digit. 2^50 has exponent 15 and becomes "1.12589990684262E15".
  if (Exponent < -5 || Exponent >= 15) {
    Text.push_back(Digits[0]);
    if (Digits.size() > 1) {
      Text.push_back(DecimalSeparator);
      Text.append(Digits, 1);
    }
    Text.push_back('E');
    Text.append(std::to_string(Exponent));
    return Text;
  }
  if (Exponent < 0) {
    Text.push_back('0');
    Text.push_back(DecimalSeparator);
    // 0.03125 is 3.125e-2, so one zero goes between the separator and "3125".
    Text.append(static_cast<size_t>(-Exponent - 1), '0');
    Text.append(Digits);
    return Text;
  }
  const auto IntegerDigits = static_cast<size_t>(Exponent) + 1;
  // 1500 has the digits "15" and four integer places, so two zeros are added; 12.5 has "125" and
  // two places, so it is split below.
  if (Digits.size() <= IntegerDigits) {
    Text.append(Digits);
    Text.append(IntegerDigits - Digits.size(), '0');
    return Text;
  }
  Text.append(Digits, 0, IntegerDigits);
  Text.push_back(DecimalSeparator);
  Text.append(Digits, IntegerDigits);
  return Text;
}

// Value is written only on success. A number too large or too small for a float is a success too
// and becomes infinity or zero.
bool TextToFloat(std::string_view Text, float& Value) {
  if (Text == "NAN") {
    Value = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (Text == "INF" || Text == "-INF") {
    Value = Text[0] == '-' ? -std::numeric_limits<float>::infinity()
                           : std::numeric_limits<float>::infinity();
    return true;
  }
  // Rewritten into the form from_chars knows ('.' as the point, no '+').
  std::string Plain;
  size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) {
    Negative = Text[I] == '-';
    if (Negative) {
      Plain.push_back('-');
    }
    ++I;
  }
  // Counted on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
  size_t MantissaDigits = 0;
  // Decimal exponent of the first non-zero digit, to tell an overflow from an
  // underflow when from_chars reports the value out of range.
  int64_t Magnitude = 0;
  bool SeenNonZero = false;
  int64_t IntegerDigits = 0;
  int64_t LeadingFractionZeros = 0;
  for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I, ++MantissaDigits) {
    Plain.push_back(Text[I]);
    SeenNonZero = SeenNonZero || Text[I] != '0';
    // Leading zeros do not count: "0012" has two integer digits.
    IntegerDigits += SeenNonZero ? 1 : 0;
  }
  if (I < Text.size() && IsDecimalPoint(Text[I])) {
    Plain.push_back('.');
    ++I;
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I, ++MantissaDigits) {
      Plain.push_back(Text[I]);
      if (!SeenNonZero && Text[I] == '0') {
        ++LeadingFractionZeros;
      }
      SeenNonZero = SeenNonZero || Text[I] != '0';
    }
  }
  if (MantissaDigits == 0) {
    return false;
  }
  int64_t Exponent = 0;
  if (I < Text.size() && (Text[I] == 'E' || Text[I] == 'e')) {
    Plain.push_back('e');
    ++I;
    bool NegativeExponent = false;
    if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) {
      NegativeExponent = Text[I] == '-';
      if (NegativeExponent) {
        Plain.push_back('-');
      }
      ++I;
    }
    size_t ExponentDigits = 0;
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I, ++ExponentDigits) {
      Plain.push_back(Text[I]);
      // Stops growing below 1,000,000, so a long exponent cannot overflow; Plain still gets every
      // digit.
      if (Exponent < 100000) {
        Exponent = Exponent * 10 + (Text[I] - '0');
      }
    }
    if (ExponentDigits == 0) {
      return false;
    }
    if (NegativeExponent) {
      Exponent = -Exponent;
    }
  }
  if (I != Text.size()) {
    return false;
  }
  // Settled before the parse, so a zero with a huge exponent stays zero and keeps its sign.
  if (!SeenNonZero) {
    Value = Negative ? -0.0f : 0.0f;
    return true;
  }
  // "123" gives 2; "0.004" has two leading zeros and gives -3, and "0.004E50" gives 47.
  Magnitude = (IntegerDigits > 0 ? IntegerDigits - 1 : -(LeadingFractionZeros + 1)) + Exponent;

  float Parsed = 0;
  const auto Result = std::from_chars(Plain.data(), Plain.data() + Plain.size(), Parsed,
                                      std::chars_format::general);
  if (Result.ec == std::errc::result_out_of_range) {
    // from_chars leaves Parsed untouched here, so the magnitude decides: "1E39" becomes infinity,
    // "1E-50" zero.
    Parsed = Magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    Value = Negative ? -Parsed : Parsed;
    return true;
  }
  if (Result.ec != std::errc() || Result.ptr != Plain.data() + Plain.size()) {
    return false;
  }
  Value = Parsed;
  return true;
}
