/*
 * Pins down the byte layout of length-prefixed strings and the text forms of numbers. A field is a
 * four-byte little-endian length followed by its bytes; taking one removes it from the front of
 * the buffer, so consecutive takes read a file in order. The number tests share the global
 * DecimalSeparator, which SeparatorGuard changes for one scope, so that a test does not pass its
 * separator on to the next.
 */
#include "app/LengthPrefixedFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

// Restores the separator a test changed.
class SeparatorGuard {
 public:
  // Saved is filled before the body overwrites the global. The destructor runs also when a failed
  // ASSERT leaves the test early.
  explicit SeparatorGuard(char Separator) : Saved(DecimalSeparator) { DecimalSeparator = Separator; }
  ~SeparatorGuard() { DecimalSeparator = Saved; }

 private:
  char Saved;
};

TEST(LengthPrefixedFile, SmallestVersionOneFileLayout) {
  const std::string Version = MakeLPString("1.0");
  // The literal is split because the escape \x00 would otherwise swallow the digit 1; the s suffix
  // keeps the zero bytes.
  EXPECT_EQ(Version, "\x03\x00\x00\x00" "1.0"s);
  // The length word counts too: 3 for it, then 49 + 46 + 48 for the characters of 1.0, makes 146.
  EXPECT_EQ(StringByteSum(Version), 146u);
  const std::string File = MakeLPString(std::to_string(StringByteSum(Version))) + Version;
  EXPECT_EQ(File, "\x03\x00\x00\x00" "146" "\x03\x00\x00\x00" "1.0"s);
  // Two fields of 4 + 3 bytes each.
  EXPECT_EQ(File.size(), 14u);

  std::string Buffer = File;
  EXPECT_EQ(TakeLPString(Buffer), "146");
  EXPECT_EQ(TakeLPString(Buffer), "1.0");
  EXPECT_TRUE(Buffer.empty());
}

TEST(LengthPrefixedFile, EmptyFieldConsumesItsLengthWordOnly) {
  EXPECT_EQ(MakeLPString(""), "\0\0\0\0"s);
  std::string Buffer = "\0\0\0\0" "\x01\x00\x00\x00" "x"s;
  EXPECT_EQ(TakeLPString(Buffer), "");
  // Nine bytes less the empty field's four leave the second field whole.
  EXPECT_EQ(Buffer.size(), 5u);
  EXPECT_EQ(TakeLPString(Buffer), "x");
  EXPECT_TRUE(Buffer.empty());
}

TEST(LengthPrefixedFile, LengthWordIsLittleEndian) {
  // 0x010203 is 66051 characters; its bytes all differ, so a swapped order would show.
  const std::string Long(0x010203, 'a');
  const std::string Field = MakeLPString(Long);
  EXPECT_EQ(Field.substr(0, 4), "\x03\x02\x01\x00"s);
  std::string Buffer = Field + "tail";
  EXPECT_EQ(TakeLPString(Buffer), Long);
  // Bytes after the field must stay for the next take.
  EXPECT_EQ(Buffer, "tail");
}

// Each case: the buffer, the field it yields; the buffer always ends empty.
struct TShortCase {
  const char* Name;
  std::string Buffer;
  std::string Field;
};

class TakeLPStringShort : public testing::TestWithParam<TShortCase> {};

TEST_P(TakeLPStringShort, YieldsWhatRemainsAndEmptiesTheBuffer) {
  std::string Buffer = GetParam().Buffer;
  EXPECT_EQ(TakeLPString(Buffer), GetParam().Field);
  EXPECT_TRUE(Buffer.empty());

  // The string_view form must give the same results; the view points into the parameter, which
  // outlives the test body.
  std::string_view View = GetParam().Buffer;
  EXPECT_EQ(TakeLPString(View), GetParam().Field);
  EXPECT_TRUE(View.empty());
}

// With fewer than four bytes there is no length word, so the field is empty and the bytes are
// dropped. A length beyond the end yields what is there: 10 claimed with 3 present gives abc. In
// 32 bits 0xFFFFFFFF + 4 is 3, less than the 5 bytes present, so a check by that sum would take
// the length as fitting.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeLPStringShort,
    testing::Values(TShortCase{"Empty", "", ""}, TShortCase{"ThreeBytes", "\x05\x00\x00"s, ""},
                    TShortCase{"ClaimsMore", "\x0A\x00\x00\x00" "abc"s, "abc"},
                    // 4 + n wraps to 0xFFFFFFF4... where size_t has 32 bits.
                    TShortCase{"NearTwoToThe32", "\xF0\xFF\xFF\xFF" "abc"s, "abc"},
                    TShortCase{"MaxLength", "\xFF\xFF\xFF\xFF" "z"s, "z"},
                    TShortCase{"ExactFit", "\x02\x00\x00\x00" "ab"s, "ab"}),
    [](const testing::TestParamInfo<TShortCase>& Info) { return Info.param.Name; });

TEST(LengthPrefixedFile, ByteSumTakesBytesUnsignedAndWraps) {
  EXPECT_EQ(StringByteSum(""), 0u);
  // 255 + 1; with signed characters 0xFF would count as -1 and the sum would be 0.
  EXPECT_EQ(StringByteSum("\xFF\x01"s), 256u);
  // 2^24 bytes of 0xFF, then 2^24 + 1 more: the sum passes 2^32 and wraps.
  const std::string Big((1u << 24) + 2, '\xFF');
  EXPECT_EQ(StringByteSum(Big), static_cast<uint32_t>(uint64_t{0xFF} * ((1u << 24) + 2)));
}

TEST(NumberText, Integers) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-1), "-1");
  // The minimum has no positive counterpart in 32 bits, so writing it by negating first would
  // overflow.
  EXPECT_EQ(IntToText(std::numeric_limits<int32_t>::min()), "-2147483648");

  struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } const Cases[] = {{"8", true, 8},           {"-1", true, -1},
                     {"007", true, 7},         {"2147483647", true, 2147483647},
                     {"-2147483648", true, std::numeric_limits<int32_t>::min()},
                     {"2147483648", false, 0}, {"-2147483649", false, 0},
                     {"99999999999999999999", false, 0},
                     {"", false, 0},           {"-", false, 0},
                     {"+5", false, 0},         {" 5", false, 0},
                     {"5 ", false, 0},         {"0x10", false, 0},
                     {"1.0", false, 0}};
  for (const auto& Case : Cases) {
    // A value no case expects: a refused text must leave the output as it was. The cases include
    // the first number beyond each end of the range.
    int32_t Value = 12345;
    EXPECT_EQ(TextToInt(Case.Text, Value), Case.Ok) << Case.Text;
    EXPECT_EQ(Value, Case.Ok ? Case.Value : 12345) << Case.Text;
  }
}

// The digits are those of the stored single, hence 0.501960813999176 where 128/255 in double
// precision would begin 0.50196078. The single nearest 0.00001 lies just below it and is written
// with an exponent, while 0.00002 is not. 1e15f still has 15 digits before the point; 1e16f has 17
// and takes the exponent form. Negative zero loses its sign.
TEST(NumberText, FloatsWrittenAsFifteenDigitsOfTheSingle) {
  struct {
    float Value;
    const char* Text;
  } const Cases[] = {{1.0f, "1"},
                     {0.0f, "0"},
                     {-0.0f, "0"},
                     {0.5f, "0.5"},
                     {128.0f / 255.0f, "0.501960813999176"},
                     {192.0f / 255.0f, "0.752941191196442"},
                     {0.1f, "0.100000001490116"},
                     {-1000.0f, "-1000"},
                     {1000.25f, "1000.25"},
                     {0.00001f, "9.99999974737875E-6"},
                     {0.00002f, "0.0000199999994947575"},
                     {0.000001f, "9.99999997475243E-7"},
                     {1e15f, "999999986991104"},
                     {1e16f, "1.00000002725642E16"},
                     {16777216.0f, "16777216"}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(FloatToText(Case.Value), Case.Text);
  }
  EXPECT_EQ(FloatToText(std::numeric_limits<float>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToText(-std::numeric_limits<float>::infinity()), "-INF");
}

// The point replaces a text that is empty or longer than one character, and a character that could
// be part of a number: with 5 as separator, 1.2 would be written 152. The space, 0xA0 and the zero
// character are refused as well.
TEST(NumberText, LocaleSeparatorIsTakenOnlyWhenItCannotBeMisread) {
  const std::pair<std::string, char> Cases[] = {
      {",", ','}, {".", '.'}, {"/", '/'}, {"'", '\''}, {"", '.'},  {",,", '.'}, {"5", '.'},
      {"-", '.'}, {"+", '.'}, {"E", '.'}, {"e", '.'},   {" ", '.'}, {"\xA0", '.'}, {std::string(1, '\0'), '.'}};
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(DecimalSeparatorOf(Text), Expected) << Text;
}

TEST(NumberText, FloatsRoundTripUnderEitherSeparator) {
  for (const char Separator : {'.', ','}) {
    const SeparatorGuard Guard(Separator);
    for (const float Value : {0.0f, 1.0f, 0.5f, 128.0f / 255.0f, 192.0f / 255.0f, -1000.0f,
                              0.1f, 1e-7f, 3.4e38f, 1e-38f}) {
      // Not among the tested values, so a parse that reports success without writing is noticed.
      float Read = -99;
      ASSERT_TRUE(TextToFloat(FloatToText(Value), Read)) << FloatToText(Value);
      // Exact equality can be asked for, because 15 significant digits are more than the nine that
      // identify a single.
      EXPECT_EQ(Read, Value) << FloatToText(Value);
    }
  }
  const SeparatorGuard Guard(',');
  EXPECT_EQ(FloatToText(0.5f), "0,5");
}

// A file written before the user's locale changed must still read.
TEST(NumberText, FloatParsingTakesTheCurrentSeparatorAndBothUsualOnes) {
  float Value = 7;
  for (const char Separator : {',', '.', '/'}) {
    const SeparatorGuard Guard(Separator);
    const std::string Own = std::string("0") + Separator + "25";
    for (const std::string& Text : {Own, std::string("0.25"), std::string("0,25")}) {
      // Set anew for each text, so the 0.25 of the parse before cannot pass for this one's result.
      Value = 7;
      EXPECT_TRUE(TextToFloat(Text, Value)) << Separator << " " << Text;
      // 0.25 is exact in binary, so no tolerance is needed.
      EXPECT_EQ(Value, 0.25f) << Separator << " " << Text;
    }
  }
  {
    const SeparatorGuard Guard('/');
    // One separator at most, also when the second is of another kind.
    EXPECT_FALSE(TextToFloat("0/5/", Value));
    EXPECT_FALSE(TextToFloat("0.5/", Value));
  }
  // The block above has ended and with it the slash as separator, so 1/5 is refused here. Grouped
  // thousands, hexadecimal, outer spaces and a missing digit or exponent are refused too, as are
  // nan and INFINITY, whereas the test below accepts NAN and -INF.
  for (const char* Bad : {"", "-", ".", ",", "e5", "1e", "1e+", "1.5.", "1,5,", "1.5,", " 1", "1 ", "nan", "0x1p3",
                          "1,000.5", "1/5", "INFINITY"}) {
    EXPECT_FALSE(TextToFloat(Bad, Value)) << Bad;
  }
  // A leading plus is taken here, unlike in TextToInt, and digits on one side of the separator are
  // enough.
  for (const auto& [Text, Expected] : {std::pair{"+2", 2.0f}, {".5", 0.5f}, {"5.", 5.0f},
                                       {"1.5E-3", 0.0015f}, {"2e2", 200.0f}}) {
    ASSERT_TRUE(TextToFloat(Text, Value)) << Text;
    EXPECT_EQ(Value, Expected) << Text;
  }
}

// Out of range is no failure: the parse succeeds with an infinity of the right sign or with zero.
// The largest single is about 3.4E38, so 1E39 and the 42-digit number overflow.
TEST(NumberText, FloatsBeyondTheSingleRange) {
  float Value = 0;
  ASSERT_TRUE(TextToFloat("1E39", Value));
  EXPECT_TRUE(std::isinf(Value) && Value > 0);
  ASSERT_TRUE(TextToFloat("-123456789012345678901234567890123456789012", Value));
  EXPECT_TRUE(std::isinf(Value) && Value < 0);
  // The exponent itself does not fit in 32 bits; it must still lead to zero and not wrap into
  // another power.
  ASSERT_TRUE(TextToFloat("1E-99999999999", Value));
  EXPECT_EQ(Value, 0.0f);
  // The same underflow without an exponent: the value is below the smallest single, about 1.4E-45.
  ASSERT_TRUE(TextToFloat("0.0000000000000000000000000000000000000000000000001", Value));
  EXPECT_EQ(Value, 0.0f);
  ASSERT_TRUE(TextToFloat("NAN", Value));
  EXPECT_TRUE(std::isnan(Value));
  ASSERT_TRUE(TextToFloat("-INF", Value));
  EXPECT_TRUE(std::isinf(Value) && Value < 0);
}

}  // namespace
