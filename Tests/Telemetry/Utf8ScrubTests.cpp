#include "Scrub/SorvanixSecretScrub.h"

#include "SorvanTestKeySpellings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
	const std::string Key = "sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx";

	TArray<uint8> Bytes(const std::string& Utf8)
	{
		return TArray<uint8>(reinterpret_cast<const uint8*>(Utf8.data()), static_cast<int32>(Utf8.size()));
	}

	std::string Utf8Of(const TArray<uint8>& Bytes)
	{
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}

	/** What the text scrub makes of the body: decoded whole, scrubbed, encoded again. */
	std::string ScrubbedAsText(const std::string& Utf8)
	{
		const FUTF8ToTCHAR Decoded(Utf8.data(), static_cast<int32>(Utf8.size()));
		const FString Scrubbed = SorvanixSecretScrub::Scrub(FString(Decoded.Length(), Decoded.Get()), {FString(UTF8_TO_TCHAR(Key.c_str()))});
		const FTCHARToUTF8 Encoded(*Scrubbed, Scrubbed.Len());
		return std::string(Encoded.Get(), Encoded.Length());
	}

	std::string ScrubbedAsBytes(const std::string& Utf8, bool* OutChanged = nullptr, int32 WindowBytes = SorvanixSecretScrub::BodyWindowBytes)
	{
		TArray<uint8> Body = Bytes(Utf8);
		const bool bChanged = SorvanixSecretScrub::ScrubUtf8(Body, {FString(UTF8_TO_TCHAR(Key.c_str()))}, WindowBytes);
		if (OutChanged)
		{
			*OutChanged = bChanged;
		}
		return Utf8Of(Body);
	}



	/** The key in fullwidth forms, as UTF-8. */
	std::string Fullwidth()
	{
		std::string Out;
		for (const char Char : Key)
		{
			const unsigned CodePoint = static_cast<unsigned char>(Char) + 0xFEE0;
			Out += static_cast<char>(0xE0 | (CodePoint >> 12));
			Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
			Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
		}
		return Out;
	}

	/** The key's pieces of Length characters, each quoted with Quote, joined by Between. */
	std::string Literals(size_t Length, const std::string& Quote, const std::string& Between)
	{
		std::string Out;
		for (size_t At = 0; At < Key.size(); At += Length)
		{
			Out += (At == 0 ? "" : Quote + Between + Quote) + Key.substr(At, Length);
		}
		return Out;
	}

	/** Every spelling the text scrub's tests read a key in, beside a few that hold none. */
	std::vector<std::pair<std::string, std::string>> Spellings()
	{
		using namespace SorvanTestKeySpellings;
		std::vector<std::pair<std::string, std::string>> All = BrokenUpSpellings(Key);
		for (const std::string& Echoed : EchoedSpellings(Key))
		{
			All.push_back({"echoed", Echoed});
		}
		const std::vector<std::pair<std::string, std::string>> More = {
			{"decimal bytes", SorvanTestKeySpellings::EachByteJoined(Key, "%d", ",")},
			{"decimal bytes, Go's byte slice", "[" + SorvanTestKeySpellings::EachByteJoined(Key, "%d", " ") + "]"},
			{"C octal bytes", "{" + SorvanTestKeySpellings::EachByteJoined(Key, "0%o", ", ") + "}"},
			{"hex bytes", "{" + SorvanTestKeySpellings::EachByteJoined(Key, "0x%02x", ", ") + "}"},
			{"a zero-width space every 8 characters", SorvanTestKeySpellings::InterleavedWith(Key, 8, "\u200B")},
			{"a zero-width space every 8 characters, JSON-escaped", SorvanTestKeySpellings::InterleavedWith(Key, 8, "\\u200b")},
			{"a soft hyphen every 8 characters", SorvanTestKeySpellings::InterleavedWith(Key, 8, "\u00AD")},
			{"fullwidth", Fullwidth()},
			{"\\x escapes", EachByte(Key, "\\x%02x")},
			{"%u escapes with the percent escaped", EachByte(Key, "%%25u%04x")},
			{"8-character literals joined by +", "\"" + Literals(8, "\"", " + ") + "\""},
			{"single characters in a list", "['" + Literals(1, "'", ",") + "']"},
			{"a piece alone", Key.substr(30, 16)},
			{"a piece split by an emoji", Key.substr(30, 8) + "\xF0\x9F\x98\x80" + Key.substr(38, 8)},
			{"a piece one short", Key.substr(30, 15)},
			{"the base64 of another text", Base64("no key in here at all, only words", false, true)},
		};
		All.insert(All.end(), More.begin(), More.end());
		return All;
	}
}

// A reply's body scrubbed as UTF-8 comes out as the text scrub makes it, byte for byte, for every
// spelling of a key and for texts without one, amid characters of one to four bytes on both sides.
TEST(Utf8ScrubTest, TheBytesComeOutAsTheTextScrubMakesThem)
{
	const std::vector<std::string> Frames = {"before: ", "\xC3\x9C" "ber \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \"", "{\"text\":\"line\\n"};
	for (const auto& [What, Spelling] : Spellings())
	{
		for (const std::string& Frame : Frames)
		{
			const std::string Body = Frame + Spelling + " :after \xE2\x80\x94 " + Frame;
			EXPECT_EQ(ScrubbedAsBytes(Body), ScrubbedAsText(Body)) << What << " in " << Frame;
		}
	}
}

// A long body is decoded and read a window at a time, never whole: read so, it comes out as read
// whole, wherever a window ends (inside a spelling, a number, an escape or a character of several
// bytes), and a key across the edge of the first window of a real long body goes whole.
TEST(Utf8ScrubTest, ABodyReadInWindowsComesOutAsReadWhole)
{
	const std::string Frame = "\xC3\x9C" "ber \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \"";
	for (const auto& [What, Spelling] : Spellings())
	{
		const std::string Body = Frame + Spelling + " :after \xE2\x80\x94 " + Frame;
		const std::string Whole = ScrubbedAsBytes(Body);
		for (const int32 Window : {1, 2, 3, 5, 16, 61})
		{
			EXPECT_EQ(ScrubbedAsBytes(Body, nullptr, Window), Whole) << What << ", windows of " << Window;
		}
	}
	std::string Filler;
	while (Filler.size() < static_cast<size_t>(SorvanixSecretScrub::BodyWindowBytes))
	{
		Filler += "Spawn waves: 1, 2, 3, 5, 8 \xE2\x80\x94 \xC3\xBC" "ber 0x1f, 0x2e; ";
	}
	const std::string Spelling = SorvanTestKeySpellings::EachByteJoined(Key, "%d", ",");
	for (const int32 Offset : {-300, -41, -7, -1, 0, 1, 9, 57})
	{
		const std::string Body = Filler.substr(0, SorvanixSecretScrub::BodyWindowBytes + Offset) + Spelling + " end";
		bool bChanged = false;
		EXPECT_EQ(ScrubbedAsBytes(Body, &bChanged), ScrubbedAsText(Body)) << "key at the window's edge " << Offset;
		EXPECT_TRUE(bChanged) << Offset;
	}
}

// A body that holds no key is left as it was made, every byte of it, and said to be unchanged.
TEST(Utf8ScrubTest, ABodyWithoutAKeyIsLeftAlone)
{
	for (const std::string& Body : {std::string("{\"success\":  true, \"data\": {\"name\": \"\xC3\x9C sk-ant\", \"n\": 1.50}}"),
			 std::string("bad \xC3 bytes \xFF\xFE and a NUL \0 here", 32), std::string("short"), std::string()})
	{
		bool bChanged = true;
		EXPECT_EQ(ScrubbedAsBytes(Body, &bChanged), Body);
		EXPECT_FALSE(bChanged);
	}
}

// Bytes that are no UTF-8 (a cut-off character, stray continuation bytes) beside a key stay as they
// were: only the key is cut, where decoding and encoding the whole body again would replace them.
TEST(Utf8ScrubTest, MalformedBytesBesideAKeyAreKept)
{
	const std::string Before = "log \xC3(\xE2\x82 \x80\xBF ";
	const std::string After = " \xF0\x9F \xFF end";
	EXPECT_EQ(ScrubbedAsBytes(Before + Key.substr(20, 20) + After), Before + "[redacted]" + After);
}

// NUL characters before, inside and after the text around a key (a binary-ish tool output, a C string
// dump) shift no place: nothing but the key is cut, and the key is cut.
TEST(Utf8ScrubTest, NulCharactersInAUtf8BodyMoveNoCut)
{
	const std::string Nul(1, '\0');
	const std::string Before = Nul + "head" + Nul + Nul + " \xC3\xA9t\xC3\xA9 " + Nul + "the key is ";
	const std::string After = Nul + " tail" + Nul + "\xF0\x9F\x98\x80" + Nul + "end";
	bool bChanged = false;
	EXPECT_EQ(ScrubbedAsBytes(Before + Key + After, &bChanged), Before + "[redacted]" + After);
	EXPECT_TRUE(bChanged);
	// NULs between the key's characters part it as any control character does: each long part goes.
	const std::string Split = Key.substr(0, 40) + Nul + Key.substr(40);
	EXPECT_EQ(ScrubbedAsBytes(Before + Split + After), ScrubbedAsText(Before + Split + After));
	EXPECT_EQ(ScrubbedAsBytes(Before + Split + After).find(Key.substr(45, 16)), std::string::npos);
}
