#pragma once

// The spellings in which a service, a proxy or an encoder may echo a key (header-only): made here
// with plain standard C++, independent of the scrubber under test.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace SorvanTestKeySpellings
{
	/** Base64 of the bytes, by the standard alphabet or the URL one, with or without its padding. */
	inline std::string Base64(const std::string& Bytes, bool bUrl, bool bPadded)
	{
		const std::string Alphabet = bUrl ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
										  : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string Out;
		for (size_t At = 0; At < Bytes.size(); At += 3)
		{
			const size_t Count = std::min<size_t>(3, Bytes.size() - At);
			uint32_t Group = 0;
			for (size_t Index = 0; Index < 3; ++Index)
			{
				Group = (Group << 8) | (Index < Count ? static_cast<uint8_t>(Bytes[At + Index]) : 0u);
			}
			for (size_t Index = 0; Index <= 3; ++Index)
			{
				if (Index <= Count)
				{
					Out += Alphabet[(Group >> (18 - 6 * Index)) & 63];
				}
				else if (bPadded)
				{
					Out += '=';
				}
			}
		}
		return Out;
	}

	/** Each character of the text as an HTML character reference, decimal or hexadecimal. */
	inline std::string CharacterReferences(const std::string& Text, bool bHex)
	{
		std::string Out;
		for (const char Char : Text)
		{
			char Unit[12];
			std::snprintf(Unit, sizeof(Unit), bHex ? "&#X%x;" : "&#%d;", static_cast<unsigned char>(Char));
			Out += Unit;
		}
		return Out;
	}

	/** Every character percent-encoded, the hex digits upper-case on even places and lower-case on odd ones. */
	inline std::string PercentEncoded(const std::string& Text)
	{
		std::string Out;
		for (size_t Index = 0; Index < Text.size(); ++Index)
		{
			char Unit[4];
			std::snprintf(Unit, sizeof(Unit), Index % 2 ? "%%%02x" : "%%%02X", static_cast<unsigned char>(Text[Index]));
			Out += Unit;
		}
		return Out;
	}

	inline std::string UpperCase(std::string Text)
	{
		std::transform(Text.begin(), Text.end(), Text.begin(), [](char Char) { return static_cast<char>(std::toupper(static_cast<unsigned char>(Char))); });
		return Text;
	}

	/** The text with a line break after every Columns characters, as encoders wrap base64. */
	inline std::string Wrapped(const std::string& Text, size_t Columns, const std::string& LineBreak)
	{
		std::string Out;
		for (size_t At = 0; At < Text.size(); At += Columns)
		{
			Out += (At ? LineBreak : std::string()) + Text.substr(At, Columns);
		}
		return Out;
	}

	/** The UTF-16 little-endian bytes of an ASCII text. */
	inline std::string Utf16LittleEndian(const std::string& Text)
	{
		std::string Out;
		for (const char Char : Text)
		{
			Out += Char;
			Out += '\0';
		}
		return Out;
	}

	/** Each byte of the text as Format gives it (a printf format taking one unsigned byte). */
	inline std::string EachByte(const std::string& Text, const char* Format)
	{
		std::string Out;
		for (const char Char : Text)
		{
			char Unit[16];
			std::snprintf(Unit, sizeof(Unit), Format, static_cast<unsigned char>(Char));
			Out += Unit;
		}
		return Out;
	}

	/** Each byte of the text as Format gives it ("%d", "0%o"), Between them. */
	inline std::string EachByteJoined(const std::string& Text, const char* Format, const std::string& Between)
	{
		std::string Out;
		for (const char Char : Text)
		{
			char Number[8];
			std::snprintf(Number, sizeof(Number), Format, static_cast<unsigned char>(Char));
			Out += (Out.empty() ? "" : Between) + std::string(Number);
		}
		return Out;
	}

	/** The text with Mark (UTF-8) after every Every characters. */
	inline std::string InterleavedWith(const std::string& Text, size_t Every, const std::string& Mark)
	{
		std::string Out;
		for (size_t At = 0; At < Text.size(); At += Every)
		{
			Out += (At == 0 ? "" : Mark) + Text.substr(At, Every);
		}
		return Out;
	}

	/** The text with each character in Names written as its HTML named reference. */
	inline std::string NamedReferences(const std::string& Text, const std::vector<std::pair<char, std::string>>& Names)
	{
		std::string Out;
		for (const char Char : Text)
		{
			const auto Named = std::find_if(Names.begin(), Names.end(), [Char](const auto& Name) { return Name.first == Char; });
			Out += Named == Names.end() ? std::string(1, Char) : "&" + Named->second + ";";
		}
		return Out;
	}

	/**
	 * The key as services echo it, each spelling of the key alone (so that it is replaced whole): plain,
	 * its dashes percent-encoded, all of it percent-encoded in mixed case, upper-cased, in base64 with
	 * padding and in base64url without, and as decimal and hexadecimal HTML character references.
	 */
	inline std::vector<std::string> EchoedSpellings(const std::string& Key)
	{
		std::string DashesEncoded;
		for (const char Char : Key)
		{
			DashesEncoded += Char == '-' ? std::string("%2D") : std::string(1, Char);
		}
		return {Key, DashesEncoded, PercentEncoded(Key), UpperCase(Key), Base64(Key, false, true), Base64(Key, true, false),
			CharacterReferences(Key, false), CharacterReferences(Key, true)};
	}

	/** Each line of the text behind its number, as a listing of source lines shows it ("  12: line"). */
	inline std::string Numbered(const std::string& Text, int FirstLine)
	{
		std::string Out;
		int Line = FirstLine;
		size_t At = 0;
		while (At <= Text.size())
		{
			const size_t End = std::min(Text.find('\n', At), Text.size());
			char Number[16];
			std::snprintf(Number, sizeof(Number), "%4d: ", Line++);
			Out += Number + Text.substr(At, End - At) + "\n";
			At = End + 1;
		}
		return Out;
	}

	/**
	 * The spellings outside the escapes and encoders a service echoes: the key broken up by blanks
	 * and line breaks (also written as escapes), base64 wrapped with an indent or numbered lines,
	 * hex with separators, code-point and octal escapes, UTF-16 hex, and encodings of encodings.
	 */
	inline std::vector<std::pair<std::string, std::string>> BrokenUpSpellings(const std::string& Key)
	{
		const std::string Plain64 = Base64(Key, false, true);
		return {
			{"hard-wrapped at 10 columns", Wrapped(Key, 10, "\n")},
			{"hard-wrapped with an indent, CR LF", Wrapped(Key, 7, "\r\n    ")},
			{"blanks every four characters", Wrapped(Key, 4, " ")},
			{"wrapped with literal \\n escapes", Wrapped(Key, 9, "\\n")},
			{"base64 wrapped with an indent", Wrapped(Plain64, 12, "\n      ")},
			{"base64 wrapped with literal \\n escapes", Wrapped(Plain64, 16, "\\n")},
			{"base64 in numbered source lines", Numbered(Wrapped(Plain64, 12, "\n"), 7)},
			{"base64 with its '+', '/' and '=' percent-encoded", [&] { std::string Out; for (const char Char : Plain64) { Out += Char == '+' ? std::string("%2B") : Char == '/' ? std::string("%2F") : Char == '=' ? std::string("%3D") : std::string(1, Char); } return Out; }()},
			{"hex with blanks", EachByte(Key, "%02x ")},
			{"hex bytes as 0x.., list", EachByte(Key, "0x%02X, ")},
			{"hex with colons", EachByte(Key, "%02x:")},
			{"\\u{..} escapes", EachByte(Key, "\\u{%x}")},
			{"octal escapes", EachByte(Key, "\\%03o")},
			{"UTF-16 hex code units", EachByte(Key, "00%02x ")},
			{"UTF-16 little-endian hex bytes", EachByte(Key, "%02x 00 ")},
			{"base64 of base64", Base64(Plain64, false, true)},
			{"hex of base64", EachByte(Plain64, "%02x")},
			{"base64 of hex", Base64(EachByte(Key, "%02x"), false, true)},
			{"base64 of upper-case hex, wrapped", Wrapped(Base64(EachByte(Key, "%02X"), true, false), 20, "\n")},
		};
	}
}
