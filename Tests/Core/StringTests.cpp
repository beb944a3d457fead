/*
 * Tests for FString and FCString. They cover case rules in comparison and search; substring, trim,
 * replace and split helpers; concatenation and path joining; UTF-8 to UTF-16 conversion, including
 * malformed input at every position; Printf formatting; C-style number parsing; and wildcard
 * matching. Most are tables of inputs and exact expected text, compared through ToUtf8 so that
 * failures print readable UTF-8. Across the file, operator== and the search helpers ignore case by
 * default, while Equals, Compare and delimiter matching are case-sensitive unless told otherwise.
 * Conversions replace invalid units with U+FFFD rather than failing.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

namespace
{
}

TEST(FStringTest, EqualityOperatorIgnoresCaseButEqualsDoesNot)
{
	const FString Lower(TEXT("hello world"));
	const FString Upper(TEXT("HELLO World"));
	// operator== ignores case, while Equals and Compare ignore case only when given
	// ESearchCase::IgnoreCase.
	EXPECT_TRUE(Lower == Upper);
	EXPECT_TRUE(Lower == TEXT("Hello WORLD"));
	EXPECT_FALSE(Lower != Upper);
	EXPECT_FALSE(Lower.Equals(Upper));
	EXPECT_TRUE(Lower.Equals(Upper, ESearchCase::IgnoreCase));
	EXPECT_NE(Lower.Compare(Upper), 0);
	EXPECT_EQ(Lower.Compare(Upper, ESearchCase::IgnoreCase), 0);
	// Ignoring case never makes strings of different lengths equal.
	EXPECT_FALSE(FString(TEXT("abc")) == FString(TEXT("abcd")));
	// Non-ASCII letters fold too.
	EXPECT_TRUE(FString(TEXT("ÉTÉ")) == FString(TEXT("été")));
	EXPECT_TRUE(FString(TEXT("ПРИВЕТ")) == FString(TEXT("привет")));
	// ß stays unchanged in upper case, since its upper-case form needs two characters. ToLower
	// folds À, É and Ω.
	EXPECT_EQ(ToUtf8(FString(TEXT("Straße ÀÉ")).ToUpper()), "STRAßE ÀÉ");
	EXPECT_EQ(ToUtf8(FString(TEXT("ÀÉ Ω")).ToLower()), "àé ω");
	// Comparison folds letters to lower case: "_" sorts before "a" even though '_' (0x5F) lies
	// above 'A' (0x41), and "a_b" sorts before "A_C" because b comes before c.
	EXPECT_TRUE(FString(TEXT("a_b")) < FString(TEXT("A_C")));
	EXPECT_TRUE(FString(TEXT("_")) < FString(TEXT("a")));
}

TEST(FStringTest, SearchDefaultsIgnoreCase)
{
	const FString S(TEXT("Path/To/FILE.txt"));
	// Find ignores case by default, and FILE starts at index 8, right after "Path/To/".
	EXPECT_EQ(S.Find(TEXT("file")), 8);
	EXPECT_EQ(S.Find(TEXT("file"), ESearchCase::CaseSensitive), INDEX_NONE);
	// Searching from the end finds the last slash at 7. With start 7, only characters before index
	// 7 are searched, so the result is 4. Searching from the start at 3 skips the t at 2 and finds
	// the T at 5.
	EXPECT_EQ(S.Find(TEXT("/"), ESearchCase::IgnoreCase, ESearchDir::FromEnd), 7);
	EXPECT_EQ(S.Find(TEXT("/"), ESearchCase::IgnoreCase, ESearchDir::FromEnd, 7), 4);
	EXPECT_EQ(S.Find(TEXT("t"), ESearchCase::IgnoreCase, ESearchDir::FromStart, 3), 5);
	// Empty search text matches nothing rather than index 0, and EndsWith with empty text is false
	// as well.
	EXPECT_EQ(S.Find(TEXT("")), INDEX_NONE);
	EXPECT_TRUE(S.Contains(TEXT("to/file")));
	EXPECT_FALSE(S.Contains(TEXT("to/file"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(S.StartsWith(TEXT("path")));
	EXPECT_FALSE(S.StartsWith(TEXT("path"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(S.EndsWith(TEXT(".TXT")));
	EXPECT_FALSE(S.EndsWith(TEXT("")));

	FString Left, Right;
	EXPECT_TRUE(S.Split(TEXT("/"), &Left, &Right, ESearchCase::IgnoreCase, ESearchDir::FromEnd));
	EXPECT_EQ(ToUtf8(Left), "Path/To");
	EXPECT_EQ(ToUtf8(Right), "FILE.txt");
	FString Self = S;
	// The left output may be the source string itself, and nullptr skips the right part.
	EXPECT_TRUE(Self.Split(TEXT("/"), &Self, nullptr));
	EXPECT_EQ(ToUtf8(Self), "Path");

	FString Prefixed(TEXT("LINK_abc"));
	// RemoveFromStart and RemoveFromEnd ignore case by default, so "link_" strips "LINK_" and "C"
	// strips the trailing "c".
	EXPECT_TRUE(Prefixed.RemoveFromStart(TEXT("link_")));
	EXPECT_EQ(ToUtf8(Prefixed), "abc");
	EXPECT_FALSE(Prefixed.RemoveFromEnd(TEXT("C"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Prefixed.RemoveFromEnd(TEXT("C")));
	EXPECT_EQ(ToUtf8(Prefixed), "ab");
}

TEST(FStringTest, Replace)
{
	struct FCase
	{
		const TCHAR* Source;
		const TCHAR* From;
		const TCHAR* To;
		ESearchCase::Type Case;
		const char* Expected;
		int32 Count;
	};
	// Matches are replaced left to right without overlap, so "aaa" with "aa" gives "xa". An empty
	// From replaces nothing, an empty To deletes each match, and a longer To grows the string.
	const FCase Cases[] = {
		{TEXT("aAaA"), TEXT("a"), TEXT("b"), ESearchCase::IgnoreCase, "bbbb", 4},
		{TEXT("aAaA"), TEXT("a"), TEXT("b"), ESearchCase::CaseSensitive, "bAbA", 2},
		{TEXT("aaa"), TEXT("aa"), TEXT("x"), ESearchCase::IgnoreCase, "xa", 1},
		{TEXT("abc"), TEXT(""), TEXT("x"), ESearchCase::IgnoreCase, "abc", 0},
		{TEXT("abc"), TEXT("b"), TEXT(""), ESearchCase::IgnoreCase, "ac", 1},
		{TEXT("a.b.c"), TEXT("."), TEXT("::"), ESearchCase::IgnoreCase, "a::b::c", 2},
		{TEXT(""), TEXT("a"), TEXT("b"), ESearchCase::IgnoreCase, "", 0},
	};
	for (const FCase& Case : Cases)
	{
		FString S(Case.Source);
		// Replace returns a new string and leaves S intact for ReplaceInline, which then edits S
		// and returns the number of replacements.
		EXPECT_EQ(ToUtf8(S.Replace(Case.From, Case.To, Case.Case)), Case.Expected);
		EXPECT_EQ(S.ReplaceInline(Case.From, Case.To, Case.Case), Case.Count);
		EXPECT_EQ(ToUtf8(S), Case.Expected);
	}
	FString Chars(TEXT("a-b-C"));
	// The default search ignores case, so 'c' also replaces 'C'.
	Chars.ReplaceCharInline('c', '!');
	EXPECT_EQ(ToUtf8(Chars), "a-b-!");
	// Each bare quote gains a backslash, while a quote already preceded by a backslash is left as
	// it is.
	EXPECT_EQ(ToUtf8(FString(TEXT("say \"hi\" \\\"x")).ReplaceQuotesWithEscapedQuotes()), "say \\\"hi\\\" \\\"x");
}

TEST(FStringTest, SubstringsAndTrimming)
{
	const FString S(TEXT("abcdef"));
	// Counts are clamped: a count past the end takes everything and a negative count takes
	// nothing. Mid(-2, 4) keeps only the part from index 0, giving two characters, and a start
	// past the end gives an empty string.
	EXPECT_EQ(ToUtf8(S.Left(2)), "ab");
	EXPECT_EQ(ToUtf8(S.Left(100)), "abcdef");
	EXPECT_EQ(ToUtf8(S.Left(-1)), "");
	EXPECT_EQ(ToUtf8(S.Right(2)), "ef");
	EXPECT_EQ(ToUtf8(S.LeftChop(2)), "abcd");
	EXPECT_EQ(ToUtf8(S.RightChop(2)), "cdef");
	EXPECT_EQ(ToUtf8(S.RightChop(10)), "");
	EXPECT_EQ(ToUtf8(S.Mid(2, 2)), "cd");
	EXPECT_EQ(ToUtf8(S.Mid(4)), "ef");
	EXPECT_EQ(ToUtf8(S.Mid(-2, 4)), "ab");
	EXPECT_EQ(ToUtf8(S.Mid(10, 2)), "");
	FString Inline = S;
	// MidInline(1, 3) keeps "bcd", and chopping more than the length leaves an empty string of
	// length 0.
	Inline.MidInline(1, 3);
	EXPECT_EQ(ToUtf8(Inline), "bcd");
	Inline.LeftChopInline(5);
	EXPECT_TRUE(Inline.IsEmpty());
	EXPECT_EQ(Inline.Len(), 0);

	// Trimming removes spaces, tabs, carriage returns and line feeds.
	EXPECT_EQ(ToUtf8(FString(TEXT(" \t x y \r\n")).TrimStartAndEnd()), "x y");
	EXPECT_EQ(ToUtf8(FString(TEXT("  x ")).TrimStart()), "x ");
	EXPECT_EQ(ToUtf8(FString(TEXT("  x ")).TrimEnd()), "  x");
	bool bRemoved = false;
	// The optional flag reports whether a pair of quotes was removed.
	EXPECT_EQ(ToUtf8(FString(TEXT("\"q\"")).TrimQuotes(&bRemoved)), "q");
	EXPECT_TRUE(bRemoved);
	EXPECT_EQ(ToUtf8(FString(TEXT("q")).TrimQuotes(&bRemoved)), "q");
	EXPECT_FALSE(bRemoved);

	FString Edit(TEXT("ac"));
	// Inserting at 1 gives "abc", and inserting at 3, the end, appends "de". RemoveAt(1, 2) then
	// removes "bc".
	Edit.InsertAt(1, TEXT('b'));
	Edit.InsertAt(3, FString(TEXT("de")));
	EXPECT_EQ(ToUtf8(Edit), "abcde");
	Edit.RemoveAt(1, 2);
	EXPECT_EQ(ToUtf8(Edit), "ade");
	EXPECT_EQ(ToUtf8(Edit.Reverse()), "eda");
	EXPECT_EQ(ToUtf8(FString::ChrN(3, 'z') + FString::Chr('!')), "zzz!");
	// Tabs expand to the next multiple of 4 columns: "a" plus three spaces reaches column 4, and
	// "bc" plus two spaces reaches column 8.
	EXPECT_EQ(ToUtf8(FString(TEXT("a\tbc\td")).ConvertTabsToSpaces(4)), "a   bc  d");
}

TEST(FStringTest, ConcatenationAndPaths)
{
	// TCHAR and char both append, and AppendChars copies only the given count, one character of
	// "ghij".
	FString S = FString(TEXT("a")) + TEXT("b") + FString(TEXT("c")) + TCHAR('d');
	S += TEXT("e");
	S += 'f';
	S.AppendChars(TEXT("ghij"), 1);
	EXPECT_EQ(ToUtf8(S), "abcdefg");
	EXPECT_EQ(ToUtf8(TEXT("x") + FString(TEXT("y"))), "xy");

	struct FCase
	{
		const TCHAR* Left;
		const TCHAR* Right;
		const char* Expected;
	};
	// The / operator leaves exactly one slash between the parts, whichever side has one, and adds
	// none when a side is empty.
	const FCase Cases[] = {
		{TEXT("a"), TEXT("b"), "a/b"},
		{TEXT("a/"), TEXT("b"), "a/b"},
		{TEXT("a"), TEXT("/b"), "a/b"},
		{TEXT("a/"), TEXT("/b"), "a/b"},
		{TEXT(""), TEXT("b"), "b"},
		{TEXT("a"), TEXT(""), "a"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ToUtf8(FString(Case.Left) / Case.Right), Case.Expected) << ToUtf8(Case.Left) << " / " << ToUtf8(Case.Right);
	}
	TArray<FString> Parts = {TEXT("x"), TEXT("y"), TEXT("z")};
	EXPECT_EQ(ToUtf8(FString::Join(Parts, TEXT(", "))), "x, y, z");
	TArray<TCHAR>& Chars = S.GetCharArray();
	// The character array also holds a terminating zero, so its size is the length plus one.
	EXPECT_EQ(Chars.Num(), S.Len() + 1);
	EXPECT_EQ(Chars.Last(), 0);

	// A string's own text appended to it, with no room left, so the storage moves while copying.
	S.Shrink();
	// After Shrink there is no spare capacity, so appending "cde" from S's own buffer forces a
	// reallocation. The source characters must be read before the old buffer is freed.
	S.Append(*S + 2, 3);
	EXPECT_EQ(ToUtf8(S), "abcdefgcde");
	S.Shrink();
	// Appending a string to itself doubles it and still keeps exactly one terminator.
	S += S;
	EXPECT_EQ(ToUtf8(S), "abcdefgcdeabcdefgcde");
	EXPECT_EQ(S.GetCharArray().Num(), S.Len() + 1);
	FString Empty;
	// Appending nothing and appending a zero character both leave the string empty, with no
	// terminator allocated, so the array stays at size 0.
	Empty.Append(TEXT("x"), 0);
	Empty.AppendChar(TEXT('\0'));
	EXPECT_EQ(Empty.GetCharArray().Num(), 0);
}

TEST(FStringTest, Utf8RoundTrip)
{
	// "héllo €" + U+1F600 (emoji, a surrogate pair in UTF-16).
	const char* Source = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80";
	// Construction from char text decodes UTF-8. é and € each become a single unit, and the emoji
	// becomes the two units D83D and DE00, giving a length of 10.
	const FString Wide(Source);
	EXPECT_EQ(Wide.Len(), 10);
	EXPECT_EQ(Wide[1], 0x00E9);
	EXPECT_EQ(Wide[6], 0x20AC);
	EXPECT_EQ(Wide[8], 0xD83D);
	EXPECT_EQ(Wide[9], 0xDE00);
	// Converting back rebuilds the original bytes exactly, and the TCHAR_TO_UTF8 and UTF8_TO_TCHAR
	// macros give the same results.
	const FTCHARToUTF8 Back(*Wide);
	EXPECT_STREQ(Back.Get(), Source);
	EXPECT_EQ(Back.Length(), (int32)strlen(Source));
	EXPECT_STREQ(TCHAR_TO_UTF8(*Wide), Source);
	EXPECT_TEXT_EQ(FString(UTF8_TO_TCHAR(Source)), Wide);
}

TEST(FStringTest, MalformedTextBecomesReplacementCharacter)
{
	// Lone surrogates on the UTF-16 side.
	const TCHAR LoneHigh[] = {'a', 0xD800, 'b', 0};
	const TCHAR LoneLow[] = {0xDC00, 0};
	const TCHAR HighAtEnd[] = {'x', 0xDBFF, 0};
	// An unpaired surrogate becomes the three-byte UTF-8 encoding of U+FFFD, whether it sits in
	// the middle, at the start, or is cut off by the end of the text.
	EXPECT_STREQ(FTCHARToUTF8(LoneHigh).Get(), "a\xEF\xBF\xBD" "b");
	EXPECT_STREQ(FTCHARToUTF8(LoneLow).Get(), "\xEF\xBF\xBD");
	EXPECT_STREQ(FTCHARToUTF8(HighAtEnd).Get(), "x\xEF\xBF\xBD");

	struct FCase
	{
		const char* Bytes;
		std::u16string Expected;
	};
	// A lead byte that can never start a sequence is replaced on its own, so \xC0\xAF gives two
	// replacements. A truncated or disallowed multi-byte form gives a single replacement, and any
	// following ASCII byte is kept.
	const FCase Cases[] = {
		{"a\x80" "b", u"a\uFFFDb"},             // stray continuation byte
		{"\xC3", u"\uFFFD"},                     // truncated at the end
		{"\xE2\x82" "A", u"\uFFFDA"},            // truncated before an ASCII byte
		{"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong lead bytes never start a sequence
		{"\xE0\x80\xAF", u"\uFFFD"},             // overlong three-byte form
		{"\xED\xA0\x80", u"\uFFFD"},             // encoded surrogate
		{"\xF4\x90\x80\x80", u"\uFFFD"},         // above U+10FFFF
		{"\xFF" "z", u"\uFFFDz"},
	};
	for (const FCase& Case : Cases)
	{
		const FString Decoded(Case.Bytes);
		// The comparison builds a std::u16string from the FString's units, which assumes TCHAR
		// units are 16 bits wide.
		EXPECT_EQ(std::u16string(*Decoded), Case.Expected) << Case.Bytes;
	}
}

// ASCII runs convert several units at a time: a multi-byte or malformed sequence at any offset of a
// longer text, in either direction, must come out exactly as it does on its own.
TEST(FStringTest, ConversionAtEveryOffsetOfAnAsciiRun)
{
	struct FCase
	{
		std::string Bytes;
		std::u16string Units;
		std::string BackBytes;
	};
	// Each row lists the bytes, the expected UTF-16 units, and the bytes produced by converting
	// those units back. Valid sequences return unchanged, and malformed ones return as the
	// encoding of U+FFFD. The zero byte passes through as an ordinary unit because lengths are
	// given explicitly.
	const FCase Cases[] = {
		{"\xC3\xA9", u"\u00E9", "\xC3\xA9"},
		{"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
		{"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
		{"\x7F", u"\x7F", "\x7F"},
		{std::string(1, '\0'), std::u16string(1, u'\0'), std::string(1, '\0')},
		{"\x80", u"\uFFFD", "\xEF\xBF\xBD"},
		{"\xE2\x82", u"\uFFFD", "\xEF\xBF\xBD"},
		{"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},
	};
	for (const FCase& Case : Cases)
	{
		// The sequence is placed at every offset from 0 to 39 within 40 ASCII bytes, so only its
		// position moves while the surrounding text stays the same length.
		for (int32 Offset = 0; Offset < 40; ++Offset)
		{
			const std::string Before(size_t(Offset), 'a');
			const std::string After(size_t(40 - Offset), 'z');
			const std::string Bytes = Before + Case.Bytes + After;
			const std::u16string Units = std::u16string(Before.begin(), Before.end()) + Case.Units + std::u16string(After.begin(), After.end());
			// The length-taking constructors are used so that an embedded zero is not taken as the
			// end of the text.
			const FString Decoded(int32(Bytes.size()), Bytes.data());
			ASSERT_EQ(std::u16string(*Decoded, size_t(Decoded.Len())), Units) << "offset " << Offset;
			const FTCHARToUTF8 Encoded(*Decoded, Decoded.Len());
			ASSERT_EQ(std::string(Encoded.Get(), size_t(Encoded.Length())), Before + Case.BackBytes + After) << "offset " << Offset;
		}
	}
	// Lone surrogates inside a longer text become U+FFFD; a pair split by the end of the text too.
	for (int32 Offset = 0; Offset < 20; ++Offset)
	{
		std::u16string Units(size_t(20), u'b');
		// Odd offsets get a high surrogate and even offsets a low one, with 'b' on both sides, so
		// none is ever paired. Offset 19 places a high surrogate at the very end.
		Units[size_t(Offset)] = char16_t(Offset % 2 ? 0xD83D : 0xDE00);
		std::string Expected(size_t(20), 'b');
		Expected.replace(size_t(Offset), 1, "\xEF\xBF\xBD");
		const FTCHARToUTF8 Encoded(Units.data(), int32(Units.size()));
		ASSERT_EQ(std::string(Encoded.Get(), size_t(Encoded.Length())), Expected) << "offset " << Offset;
	}
}

TEST(FStringTest, PrintfTable)
{
	const FString Name(TEXT("World"));
	struct FCase
	{
		FString Actual;
		const char* Expected;
	};
	// The rows check: %s accepts both a TCHAR pointer and an FString; %hs reads narrow UTF-8; %u
	// and %x show -1 as its 32-bit two's complement; width, precision, left alignment, zero
	// padding, '+' and '*' width work; %lld and %llu take 64-bit values; %c takes wide or narrow
	// characters; a bool prints as 1; and a missing argument prints as nothing.
	const FCase Cases[] = {
		{FString::Printf(TEXT("Hello %s!"), *Name), "Hello World!"},
		{FString::Printf(TEXT("Hello %s!"), Name), "Hello World!"},
		{FString::Printf(TEXT("%s|%hs"), TEXT("wide"), "n\xC3\xA4rrow"), "wide|n\xC3\xA4rrow"},
		{FString::Printf(TEXT("%d %i %u"), -42, 7, 42u), "-42 7 42"},
		{FString::Printf(TEXT("%u %x"), -1, -1), "4294967295 ffffffff"},
		{FString::Printf(TEXT("[%5.2f]"), 3.14159), "[ 3.14]"},
		{FString::Printf(TEXT("[%-8s]"), TEXT("ab")), "[ab      ]"},
		{FString::Printf(TEXT("[%8s]"), TEXT("ab")), "[      ab]"},
		{FString::Printf(TEXT("%08X"), 0xBEEFu), "0000BEEF"},
		{FString::Printf(TEXT("%lld %llu"), (int64)-9000000000, (uint64)18000000000000000000ull), "-9000000000 18000000000000000000"},
		{FString::Printf(TEXT("100%%")), "100%"},
		{FString::Printf(TEXT("%c%c"), TEXT('o'), 'k'), "ok"},
		{FString::Printf(TEXT("%+d %05d"), 5, -42), "+5 -0042"},
		{FString::Printf(TEXT("[%*d]"), 4, 7), "[   7]"},
		{FString::Printf(TEXT("%.3s"), TEXT("abcdef")), "abc"},
		{FString::Printf(TEXT("%g %e"), 0.5, 1500.0), "0.5 1.500000e+03"},
		{FString::Printf(TEXT("%f"), 1.5f), "1.500000"},
		{FString::Printf(TEXT("%d"), true), "1"},
		{FString::Printf(TEXT("%s"), TEXT("\u00e9\U0001F600")), "\xC3\xA9\xF0\x9F\x98\x80"},
		{FString::Printf(TEXT("%d %d"), 1), "1 "},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ToUtf8(Case.Actual), Case.Expected);
	}
}

TEST(FCStringTest, AtoiReadsLikeC)
{
	struct FCase
	{
		const TCHAR* Text;
		int32 Expected;
	};
	// Atoi follows C: leading whitespace and one sign are allowed, reading stops at the first
	// non-digit, and no digits gives 0. There is no hex prefix, so "0x10" reads 0. Overflow clamps
	// to MIN_int32 or MAX_int32 instead of wrapping.
	const FCase Cases[] = {
		{TEXT("42"), 42},
		{TEXT("  -17xyz"), -17},
		{TEXT("+8"), 8},
		{TEXT("\t\n 5 6"), 5},
		{TEXT("abc"), 0},
		{TEXT(""), 0},
		{TEXT("-"), 0},
		{TEXT("3.9"), 3},
		{TEXT("99999999999"), MAX_int32},
		{TEXT("-99999999999"), MIN_int32},
		{TEXT("2147483647"), MAX_int32},
		{TEXT("-2147483648"), MIN_int32},
		{TEXT("0x10"), 0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FCString::Atoi(Case.Text), Case.Expected) << ToUtf8(Case.Text);
	}
	EXPECT_EQ(FCString::Atoi64(TEXT("99999999999999999999")), MAX_int64);
	EXPECT_EQ(FCString::Atoi64(TEXT("-9000000000")), -9000000000ll);
	TCHAR* End = nullptr;
	const TCHAR* Hex = TEXT("0x1Fz");
	// In base 16, Strtoi accepts the 0x prefix and sets End to the first unread character, 'z'.
	EXPECT_EQ(FCString::Strtoi(Hex, &End, 16), 31);
	EXPECT_EQ(*End, 'z');
	// Atod reads exponents and stops at trailing text, and text that does not start with a number
	// gives 0.
	EXPECT_DOUBLE_EQ(FCString::Atod(TEXT("  -2.5e2abc")), -250.0);
	EXPECT_FLOAT_EQ(FCString::Atof(TEXT("+.5")), 0.5f);
	EXPECT_EQ(FCString::Atod(TEXT("x1")), 0.0);
}

TEST(FStringTest, IsNumericTable)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bExpected;
	};
	// IsNumeric accepts one optional sign and at most one dot with digits on either side. It
	// rejects exponents, surrounding spaces, a doubled sign, a hex prefix and empty text.
	const FCase Cases[] = {
		{TEXT("123"), true},
		{TEXT("-123"), true},
		{TEXT("+1.5"), true},
		{TEXT(".5"), true},
		{TEXT("5."), true},
		{TEXT("1.2.3"), false},
		{TEXT("1e5"), false},
		{TEXT(" 1"), false},
		{TEXT("1 "), false},
		{TEXT("--1"), false},
		{TEXT("0x10"), false},
		{TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FString(Case.Text).IsNumeric(), Case.bExpected) << ToUtf8(Case.Text);
	}
}

TEST(FStringTest, ParseIntoArray)
{
	TArray<FString> Out;
	// Empty pieces are dropped by default, so "a,,b," gives 2. Passing false keeps them, giving 4
	// pieces including the empty middle and trailing ones.
	EXPECT_EQ(FString(TEXT("a,,b,")).ParseIntoArray(Out, TEXT(",")), 2);
	EXPECT_EQ(ToUtf8(Out[0]), "a");
	EXPECT_EQ(ToUtf8(Out[1]), "b");
	EXPECT_EQ(FString(TEXT("a,,b,")).ParseIntoArray(Out, TEXT(","), false), 4);
	EXPECT_EQ(ToUtf8(Out[1]), "");
	EXPECT_EQ(ToUtf8(Out[3]), "");
	EXPECT_EQ(FString(TEXT("a::b::c")).ParseIntoArray(Out, TEXT("::")), 3);
	EXPECT_EQ(ToUtf8(Out[2]), "c");
	// Delimiters match case-sensitively.
	EXPECT_EQ(FString(TEXT("aXbxc")).ParseIntoArray(Out, TEXT("x")), 2);
	// An empty source gives no pieces by default, but a single empty piece when empty pieces are
	// kept.
	EXPECT_EQ(FString().ParseIntoArray(Out, TEXT(",")), 0);
	EXPECT_EQ(FString().ParseIntoArray(Out, TEXT(","), false), 1);

	// Lines split on \r\n, \n or \r. The blank line between two line feeds is dropped unless false
	// is passed, which yields 4 pieces including the empty third one.
	EXPECT_EQ(FString(TEXT("one\r\ntwo\n\nthree\rfour")).ParseIntoArrayLines(Out), 4);
	EXPECT_EQ(ToUtf8(Out[1]), "two");
	EXPECT_EQ(ToUtf8(Out[3]), "four");
	EXPECT_EQ(FString(TEXT("one\r\ntwo\n\nthree")).ParseIntoArrayLines(Out, false), 4);
	EXPECT_EQ(ToUtf8(Out[2]), "");
	// Whitespace and the extra ";" delimiter both split the text, giving a, b, c and d.
	EXPECT_EQ(FString(TEXT(" a\tb  c;d ")).ParseIntoArrayWS(Out, TEXT(";")), 4);
	EXPECT_EQ(ToUtf8(Out[3]), "d");
}

TEST(FStringTest, MatchesWildcard)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Pattern;
		ESearchCase::Type Case;
		bool bExpected;
	};
	// '*' matches any run of characters, including an empty one, and '?' matches exactly one
	// character. The whole text must match, so "*Play?" fails on the trailing r, and an empty
	// pattern matches no non-empty text. The last row has six stars and a final c that never
	// occurs, so it must be rejected.
	const FCase Cases[] = {
		{TEXT("BP_Player"), TEXT("BP_*"), ESearchCase::IgnoreCase, true},
		{TEXT("BP_Player"), TEXT("bp_*"), ESearchCase::IgnoreCase, true},
		{TEXT("BP_Player"), TEXT("bp_*"), ESearchCase::CaseSensitive, false},
		{TEXT("BP_Player"), TEXT("*Play?r"), ESearchCase::IgnoreCase, true},
		{TEXT("BP_Player"), TEXT("*Play?"), ESearchCase::IgnoreCase, false},
		{TEXT("abcabc"), TEXT("*bc*bc"), ESearchCase::IgnoreCase, true},
		{TEXT("abc"), TEXT("a*b*c*"), ESearchCase::IgnoreCase, true},
		{TEXT(""), TEXT("*"), ESearchCase::IgnoreCase, true},
		{TEXT(""), TEXT("?"), ESearchCase::IgnoreCase, false},
		{TEXT("x"), TEXT(""), ESearchCase::IgnoreCase, false},
		{TEXT("aaaaaaaaaaaaaaaaaaaaaaaaaaaaab"), TEXT("*a*a*a*a*a*a*c"), ESearchCase::IgnoreCase, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FString(Case.Text).MatchesWildcard(Case.Pattern, Case.Case), Case.bExpected) << ToUtf8(Case.Text) << " ~ " << ToUtf8(Case.Pattern);
	}
}

TEST(FStringTest, NumberConversions)
{
	// By default at least one fraction digit is kept, giving "1.0", and a second argument of 0
	// allows none.
	EXPECT_EQ(ToUtf8(FString::SanitizeFloat(1.0)), "1.0");
	EXPECT_EQ(ToUtf8(FString::SanitizeFloat(2.5)), "2.5");
	EXPECT_EQ(ToUtf8(FString::SanitizeFloat(-0.125)), "-0.125");
	EXPECT_EQ(ToUtf8(FString::SanitizeFloat(3.0, 0)), "3");
	EXPECT_EQ(ToUtf8(FString::FromInt(-12)), "-12");
	EXPECT_EQ(ToUtf8(LexToString(true)), "true");
	EXPECT_EQ(ToUtf8(LexToString(1.5f)), "1.500000");
	int32 Int = 0;
	// LexFromString reads the leading number and ignores the rest. LexTryParseString requires the
	// whole text to be a number and rejects values outside int32, so it accepts -2147483648 but
	// not 2147483648.
	LexFromString(Int, TEXT("12abc"));
	EXPECT_EQ(Int, 12);
	EXPECT_FALSE(LexTryParseString(Int, TEXT("12abc")));
	EXPECT_TRUE(LexTryParseString(Int, TEXT("-2147483648")));
	EXPECT_EQ(Int, MIN_int32);
	EXPECT_FALSE(LexTryParseString(Int, TEXT("2147483648")));
	bool bValue = false;
	// "Yes" is read as true, and the double parser accepts exponent form, so 1e3 gives 1000.
	LexFromString(bValue, TEXT("Yes"));
	EXPECT_TRUE(bValue);
	double Double = 0;
	EXPECT_TRUE(LexTryParseString(Double, TEXT("1e3")));
	EXPECT_EQ(Double, 1000.0);
}
