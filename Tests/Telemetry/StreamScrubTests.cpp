#include "Scrub/SorvanixSecretFragments.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Agent/SorvanixSessionStorage.h"

#include "SorvanTestKeySpellings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	const std::string Key = "sk-ant-api03-Zq9_x1~~?>?>Lw8Rt2Vb6Nc4";

	FString Text(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	/** The texts released, joined. */
	FString Joined(const TArray<FSorvanixStreamScrub::FRelease>& Released)
	{
		FString Page;
		for (const FSorvanixStreamScrub::FRelease& Piece : Released)
		{
			Page += Piece.Text;
		}
		return Page;
	}

	/** Pushes a piece of the answer's one block; the texts released, joined. */
	FString Push(FSorvanixStreamScrub& Stream, const FString& Piece)
	{
		return Joined(Stream.Push(0, Piece));
	}

	FString Flush(FSorvanixStreamScrub& Stream)
	{
		return Joined(Stream.Flush());
	}

	/** What a page that appends every released piece shows once the block has ended. */
	FString Shown(const TArray<FString>& Pieces)
	{
		FSorvanixStreamScrub Stream({Text(Key)});
		FString Page;
		for (const FString& Piece : Pieces)
		{
			Page += Push(Stream, Piece);
		}
		return Page + Flush(Stream);
	}

	/** Texts that each hold one spelling of the key, and what the page must show of them. */
	std::vector<std::pair<std::string, std::string>> AnswersQuotingTheKey()
	{
		std::vector<std::pair<std::string, std::string>> Answers;
		for (const std::string& Spelling : SorvanTestKeySpellings::EchoedSpellings(Key))
		{
			Answers.push_back({"Your key is " + Spelling + ", keep it safe.", "Your key is [redacted], keep it safe."});
		}
		// The JSON escape a model writes in a code block, with the key's dash escaped.
		std::string Escaped;
		for (const char Char : Key)
		{
			Escaped += Char == '-' ? std::string("\\u002d") : std::string(1, Char);
		}
		Answers.push_back({"{\"key\": \"" + Escaped + "\"}", "{\"key\": \"[redacted]\"}"});
		return Answers;
	}
}

// A model's answer that quotes the key reaches the page in pieces that may split any spelling of it
// anywhere: the page shows none of it, and everything else whole and in order, whether the answer
// comes in two pieces or three.
TEST(StreamScrubTest, AKeySplitAcrossPiecesNeverShows)
{
	for (const auto& [Answer, Expected] : AnswersQuotingTheKey())
	{
		const FString Whole = Text(Answer);
		for (int32 Cut = 0; Cut <= Whole.Len(); ++Cut)
		{
			EXPECT_TEXT_EQ(Shown({Whole.Left(Cut), Whole.Mid(Cut)}), Text(Expected)) << Answer << " cut at " << Cut;
		}
		// Three pieces: every first cut, with second cuts near and far from it.
		for (int32 First = 0; First <= Whole.Len(); ++First)
		{
			for (const int32 Gap : {1, 2, 3, 7, 16, Whole.Len() / 2})
			{
				const int32 Second = FMath::Min(First + Gap, Whole.Len());
				EXPECT_TEXT_EQ(Shown({Whole.Left(First), Whole.Mid(First, Second - First), Whole.Mid(Second)}), Text(Expected))
					<< Answer << " cut at " << First << " and " << Second;
			}
		}
	}
}

// A key inside a longer base64 text (a "Basic" header of user and key) at each place of a group of
// three: wherever the pieces are cut, the page shows what the whole text scrubbed shows, the
// characters that carry a few of the key's bits included.
TEST(StreamScrubTest, AKeyInsideLongerBase64IsCutAsTheWholeTextWouldBe)
{
	for (const std::string User : {"u:", "us:", "use:"})
	{
		const FString Whole = Text("Authorization: Basic " + SorvanTestKeySpellings::Base64(User + Key + ":x", false, true) + " sent.");
		const FString Expected = SorvanixSecretScrub::Scrub(Whole, {Text(Key)});
		ASSERT_TEXT_CONTAINS(Expected, FString(TEXT("[redacted]")));
		for (int32 Cut = 0; Cut <= Whole.Len(); ++Cut)
		{
			EXPECT_TEXT_EQ(Shown({Whole.Left(Cut), Whole.Mid(Cut)}), Expected) << User << " cut at " << Cut;
		}
	}
}

namespace
{
	/** UTF-8 of a code point outside the basic plane (four bytes). */
	std::string Utf8Of(uint32_t CodePoint)
	{
		return {char(0xF0 | (CodePoint >> 18)), char(0x80 | ((CodePoint >> 12) & 0x3F)), char(0x80 | ((CodePoint >> 6) & 0x3F)), char(0x80 | (CodePoint & 0x3F))};
	}

	/** The key in mathematical bold letters and digits (a reader reads them as the plain ones), its other characters kept. */
	std::string MathematicalBold(const std::string& Text)
	{
		std::string Out;
		for (const char Char : Text)
		{
			Out += Char >= 'a' && Char <= 'z' ? Utf8Of(0x1D41A + (Char - 'a'))
				: Char >= 'A' && Char <= 'Z' ? Utf8Of(0x1D400 + (Char - 'A'))
				: Char >= '0' && Char <= '9' ? Utf8Of(0x1D7CE + (Char - '0'))
											 : std::string(1, Char);
		}
		return Out;
	}

	/** The text in a listing's numbered lines of Columns characters ("  1\t..."). */
	std::string NumberedLines(const std::string& Text, size_t Columns)
	{
		std::string Out;
		for (size_t At = 0; At < Text.size(); At += Columns)
		{
			Out += (At ? "\n  " : "  ") + std::to_string(At / Columns + 1) + "\t" + Text.substr(At, Columns);
		}
		return Out;
	}
}

// A key written as a list of its bytes, in a listing's numbered lines or in letters outside the basic
// plane, streamed in two pieces cut at every place and in pieces of every length up to 17: the page
// shows what the whole text scrubbed shows. A piece may end inside what the next one finishes: a
// number ("0" of "0163", "11" of "115"), a prefix ("0" of "0x73"), a line's number, a character's
// first half.
TEST(StreamScrubTest, AKeyWrittenAsNumbersLinesOrCharacterPairsStreamsAsTheWholeText)
{
	using SorvanTestKeySpellings::EachByte;
	// Its base64 holds "50" (digits, as a listing's line number has) before the rest of it.
	const std::string Base64 = SorvanTestKeySpellings::Base64(Key, false, true);
	const std::string LineNumberShaped = Base64.substr(6, 2) + "\t" + Base64.substr(8);
	// Its first character's bits and the key's first bits share the second character.
	const std::string Wrapped64 = SorvanTestKeySpellings::Base64("x" + Key, false, true);
	const struct
	{
		const char* What;
		std::string Answer;
		bool bHoldsTheKey;
	} Cases[] = {
		{"C octal bytes", "char k[] = {" + EachByte(Key, "0%o, ") + "};", true},
		{"decimal bytes", "key = [" + EachByte(Key, "%d,") + "];", true},
		{"Go's printed byte slice", "got [" + EachByte(Key, "%d ") + "]", true},
		{"hex bytes", "{" + EachByte(Key, "0x%02x, ") + "}", true},
		{"a listing's numbered lines", NumberedLines(Key, 8) + "\n  4\tend", true},
		{"mathematical bold letters", "<" + MathematicalBold(Key) + ">", true},
		{"an escaped tab, then the key's end as escapes", "sk\\t" + EachByte(Key.substr(6), "\\u%04x") + " end", true},
		{"hex bytes, then hex references without their semicolons",
			"= " + EachByte(Key.substr(0, 7), "%02x ") + EachByte(Key.substr(7), "&#x%02x ") + "end", true},
		{"base64 with a tab after digits, mid-line", "x " + LineNumberShaped + " end", true},
		{"base64 with a tab after digits, as a numbered line", "a line\n" + LineNumberShaped + " end", true},
		{"the key twice, parted by a quote", Key + "\"" + Key, true},
		{"the key over numbered lines, then escaped, parted by a quote",
			NumberedLines(Key, 8) + "\"" + SorvanTestKeySpellings::PercentEncoded(Key), true},
		{"hex bytes, then hex references", "= " + EachByte(Key.substr(0, 7), "%02x ") + EachByte(Key.substr(7), "&#x%02x; ") + "end", true},
		{"a long number running into the key's octal bytes", "x;0123456789" + EachByte(Key, "%03o") + " end", true},
		{"a long number running into the key's UTF-16 escapes", "n = 42103144" + EachByte(Key, "\\u%04x").substr(2) + " end", true},
		{"base64 wrapped right after the character that carries the key's first bits", "data: " + Wrapped64.substr(0, 2) + "\r\n" + Wrapped64.substr(2) + " end", true},
	};
	for (const auto& Case : Cases)
	{
		const FString Whole = Text(Case.Answer);
		const FString Expected = SorvanixSecretScrub::Scrub(Whole, {Text(Key)});
		EXPECT_EQ(Expected.Contains(TEXT("[redacted]")), Case.bHoldsTheKey) << Case.What << ": " << TCHAR_TO_UTF8(*Expected);
		for (int32 Cut = 0; Cut <= Whole.Len(); ++Cut)
		{
			EXPECT_TEXT_EQ(Shown({Whole.Left(Cut), Whole.Mid(Cut)}), Expected) << Case.What << ", cut at " << Cut;
		}
		for (int32 Piece = 1; Piece <= 17; ++Piece)
		{
			TArray<FString> Pieces;
			for (int32 At = 0; At < Whole.Len(); At += Piece)
			{
				Pieces.Add(Whole.Mid(At, Piece));
			}
			EXPECT_TEXT_EQ(Shown(Pieces), Expected) << Case.What << ", pieces of " << Piece;
		}
	}
}

// Two runs of a key's octal bytes, each a byte short of a piece, parted by a number too long to be a
// byte whose halves are each a byte of the key: a piece that ends inside that number must not leave
// the rest of it to be read alone, as a byte that makes the run after it a piece.
TEST(StreamScrubTest, ANumberTooLongToBeAByteIsNeverReadInHalves)
{
	const FString LongKey = TEXT("sk-ant-api03-Zq9x1AbCdEfGh7");
	const FString Whole = TEXT("st 0141, 0160, 0151, 060, 063, 055, 0132, 0161, 071, 0170, 061, 0101, 0142, 0103, 0144, 01050160, ")
		TEXT("0151, 060, 063, 055, 0132, 0161, 071, 0170, 061, 0101, 0142, 0103, 0144, 0105, 0146, YW50LWF");
	ASSERT_TEXT_EQ(SorvanixSecretScrub::Scrub(Whole, {LongKey}), Whole);
	for (int32 Piece = 1; Piece <= 17; ++Piece)
	{
		FSorvanixStreamScrub Stream({LongKey});
		FString Page;
		for (int32 At = 0; At < Whole.Len(); At += Piece)
		{
			Page += Push(Stream, Whole.Mid(At, Piece));
		}
		EXPECT_TEXT_EQ(Page + Flush(Stream), Whole) << "pieces of " << Piece;
	}
}

// The base64 of a key after another byte begins with characters that carry that byte's bits, the last
// of them some of the key's: where it ends a piece ("+" here, which no other reading holds), it is held
// until the next piece shows whether the key's base64 follows.
TEST(StreamScrubTest, ABase64CharacterThatMayCarryAKeysFirstBitsIsHeldAtAPiecesEnd)
{
	const std::string Key = "sk-ant-api03-Zq9x1AbCdEfGh7Lw8Rt2Vb6N";
	const FString LongKey = Text(Key);
	// The base64 of the key with its first letter lost to the bytes 03 E3, less its first character.
	const FString Whole = Text(SorvanTestKeySpellings::Base64("\x03\xE3" + Key.substr(1), false, true).substr(1) + " end");
	ASSERT_EQ(Whole[0], TEXT('+'));
	const FString Expected = SorvanixSecretScrub::Scrub(Whole, {LongKey});
	ASSERT_TEXT_EQ(Expected, TEXT("[redacted] end"));
	FSorvanixStreamScrub Stream({LongKey});
	FString Page = Push(Stream, Whole.Left(1));
	Page += Push(Stream, Whole.Mid(1));
	EXPECT_TEXT_EQ(Page + Flush(Stream), Expected);
}

// A short key is cut only where it stands whole, which the characters on either side decide: a key
// written plainly or escaped, beside what joins it or not (a letter, an escaped letter, a blank, a
// line of base64 as long as a picture's), is cut as the whole text cuts it wherever a piece ends. Its
// base64 is another text, and stays.
TEST(StreamScrubTest, AShortKeyIsCutAsTheWholeTextCutsItWhereverAPieceEnds)
{
	using SorvanTestKeySpellings::Base64;
	const std::string Payload(SorvanixSecretFragments::ShortestPayload, 'Q');
	for (const std::string ShortKey : {"sk-1234", "proxy-key-12345"})
	{
		const std::string Escaped = SorvanTestKeySpellings::EachByte(ShortKey, "\\u%04x");
		const struct
		{
			std::string Text;
			bool bCut;
		} Rows[] = {
			{"data: " + ShortKey + " end", true},
			{"data: " + Escaped + "\\n end", true},
			{"data: " + ShortKey + "x end", false},
			{"data: x" + ShortKey + " end", false},
			{"data: " + ShortKey + "\\u0041 end", false},
			{"data: " + Payload + "/" + ShortKey + "+" + Payload, false},
			{"data: " + Base64(ShortKey, false, true) + " end", false},
		};
		for (const auto& Row : Rows)
		{
			const FString Whole = Text(Row.Text);
			const FString Expected = SorvanixSecretScrub::Scrub(Whole, {Text(ShortKey)});
			ASSERT_EQ(Expected.Contains(TEXT("[redacted]")), Row.bCut) << Row.Text;
			for (int32 Cut = 0; Cut <= Whole.Len(); ++Cut)
			{
				FSorvanixStreamScrub Stream({Text(ShortKey)});
				FString Page = Push(Stream, Whole.Left(Cut));
				Page += Push(Stream, Whole.Mid(Cut));
				EXPECT_TEXT_EQ(Page + Flush(Stream), Expected) << Row.Text << " cut at " << Cut;
			}
		}
	}
}

// One piece a character: the tail held back is never longer than what may still become the key, so
// the rest of the answer shows as it comes.
TEST(StreamScrubTest, OnlyWhatMayStillBecomeAKeyIsHeldBack)
{
	for (const auto& [Answer, Expected] : AnswersQuotingTheKey())
	{
		FSorvanixStreamScrub Stream({Text(Key)});
		FString Page;
		const FString Whole = Text(Answer);
		for (int32 Index = 0; Index < Whole.Len(); ++Index)
		{
			Page += Push(Stream, Whole.Mid(Index, 1));
		}
		EXPECT_TEXT_EQ(Page + Flush(Stream), Text(Expected)) << Answer;
	}

	FSorvanixStreamScrub Stream({Text(Key)});
	EXPECT_TEXT_EQ(Push(Stream, TEXT("Use the key sk-an")), FString(TEXT("Use the key ")));
	EXPECT_TRUE(Stream.IsHolding());
	// The next piece shows the text was no key after all: all of it is released at once.
	EXPECT_TEXT_EQ(Push(Stream, TEXT("t-other.")), FString(TEXT("sk-ant-other.")));
	EXPECT_FALSE(Stream.IsHolding());
	// An escape cut short at the piece's end waits for the next piece (and so may the characters
	// before it, which with what follows may still become a piece of a key's encoding).
	const FString Percent = Push(Stream, TEXT("a 100%"));
	EXPECT_FALSE(Percent.Contains(TEXT("%"))) << TCHAR_TO_UTF8(*Percent);
	const FString Reference = Push(Stream, TEXT(" sure &#"));
	EXPECT_FALSE(Reference.Contains(TEXT("&"))) << TCHAR_TO_UTF8(*Reference);
	const FString Rest = Push(Stream, TEXT("38; done."));
	EXPECT_TEXT_EQ(Percent + Reference + Rest + Flush(Stream), FString(TEXT("a 100% sure &#38; done.")));
}

// Text that merely begins like the key (too little of it to be a piece) is released unchanged when
// its block ends; a withdrawn answer's held tail is never shown.
TEST(StreamScrubTest, AKeysBeginningIsReleasedUnchangedAtTheBlocksEnd)
{
	const FString Prefix = Text(Key.substr(0, 15));
	const FString Endings[] = {Prefix, TEXT("ends with sk-ant-api"), TEXT("ends with \\u00"), TEXT("ends with %2"), TEXT("ends with &#x7")};
	for (const FString& Ending : Endings)
	{
		FSorvanixStreamScrub Stream({Text(Key)});
		const FString Released = Push(Stream, Ending);
		EXPECT_TRUE(Stream.IsHolding()) << TCHAR_TO_UTF8(*Ending);
		EXPECT_TEXT_EQ(Released + Flush(Stream), Ending);
		EXPECT_FALSE(Stream.IsHolding());
	}

	FSorvanixStreamScrub Stream({Text(Key)});
	Push(Stream, TEXT("withdrawn sk-ant"));
	Stream.Reset();
	EXPECT_TEXT_EQ(Push(Stream, TEXT("fresh.")), FString(TEXT("fresh.")));
	EXPECT_TEXT_EQ(Flush(Stream), FString());
}

// A key remembered after the stream began (saved while the answer streams) is held back from then on.
TEST(StreamScrubTest, RememberedKeysAreScrubbedToo)
{
	FSorvanixStreamScrub Stream;
	FString Page = Push(Stream, TEXT("before "));
	SorvanixSecretScrub::RememberSecret(TEXT("mm-streamed-remembered-5521"));
	Page += Push(Stream, TEXT("key mm-streamed-rem"));
	EXPECT_FALSE(Page.Contains(TEXT("mm-streamed"))) << TCHAR_TO_UTF8(*Page);
	Page += Push(Stream, TEXT("embered-5521 end."));
	EXPECT_TEXT_EQ(Page + Flush(Stream), FString(TEXT("before key [redacted] end.")));
}

// An answer streams reasoning, then text, then more text: a key split between the blocks (cut
// anywhere) shows in none of them. Each block's pieces come out in its own block, its end after the
// last of them, and what is no key is shown whole in its block.
TEST(StreamScrubTest, AKeySplitBetweenBlocksNeverShows)
{
	const FString Whole = Text(Key);
	for (int32 Cut = 1; Cut < Whole.Len(); ++Cut)
	{
		for (const int32 Piece : {1, 3, 64})
		{
			FSorvanixStreamScrub Stream({Whole});
			TArray<FSorvanixStreamScrub::FRelease> Released;
			const auto Stream3 = [&](int32 Block, const FString& Text)
			{
				for (int32 At = 0; At < Text.Len(); At += Piece)
				{
					Released.Append(Stream.Push(Block, Text.Mid(At, Piece)));
				}
				Released.Append(Stream.EndBlock(Block));
			};
			Stream3(0, TEXT("I think: ") + Whole.Left(Cut));
			Stream3(1, Whole.Mid(Cut) + TEXT(" is it."));
			Stream3(2, TEXT(" Done."));
			Released.Append(Stream.Flush());

			FString Blocks[3];
			TArray<int32> Ends;
			for (const FSorvanixStreamScrub::FRelease& Item : Released)
			{
				if (Item.bBlockEnd)
				{
					Ends.Add(Item.Block);
					continue;
				}
				EXPECT_FALSE(Ends.Contains(Item.Block)) << "text after its block's end, cut " << Cut;
				Blocks[Item.Block] += Item.Text;
			}
			EXPECT_TEXT_EQ(Blocks[0], FString(TEXT("I think: [redacted]"))) << Cut << "/" << Piece;
			EXPECT_TEXT_EQ(Blocks[1], FString(TEXT(" is it."))) << Cut << "/" << Piece;
			EXPECT_TEXT_EQ(Blocks[2], FString(TEXT(" Done."))) << Cut << "/" << Piece;
			EXPECT_EQ(Ends, TArray<int32>({0, 1, 2}));
		}
	}
}

// The head of a long text, for a log line: every spelling of the key and every cut through it gives
// the head of the whole text scrubbed (a spelling that runs over the cut is taken out whole), and
// the scrubber reads the head and what may still become a key, not the megabyte after it.
TEST(StreamScrubTest, AHeadIsTheWholeTextScrubbedCutAndCostsTheHead)
{
	const FString Tail(TEXT(" and then ") + FString::ChrN(1000 * 1000, TEXT('z')));
	for (const auto& [Answer, Expected] : AnswersQuotingTheKey())
	{
		const FString Whole = Text(Answer) + Tail;
		const FString Scrubbed = SorvanixSecretScrub::Scrub(Whole, {Text(Key)});
		for (int32 Chars = 1; Chars <= Text(Answer).Len() + 2; ++Chars)
		{
			const int64 ReadBefore = SorvanixSecretScrub::CharactersReadForTesting();
			EXPECT_TEXT_EQ(SorvanixSecretScrub::ScrubHead(Whole, Chars, {Text(Key)}), Scrubbed.Left(Chars)) << Answer << " cut at " << Chars;
			EXPECT_LT(SorvanixSecretScrub::CharactersReadForTesting() - ReadBefore, 64 * 1024) << Answer << " cut at " << Chars;
		}
	}
	// A text no longer than the head is scrubbed whole.
	EXPECT_TEXT_EQ(SorvanixSecretScrub::ScrubHead(Text("key " + Key), 1000, {Text(Key)}), FString(TEXT("key [redacted]")));
}

// The end of a long text, for a crash report's log: a cut through a spelling of the key takes the
// rest of it out, "[redacted]" where the end begins; any other cut gives the end of the whole text
// scrubbed. The scrubber reads the end and the reach of a spelling before it, not the megabyte before.
TEST(StreamScrubTest, ATailIsTheWholeTextScrubbedFromTheCutAndCostsTheTail)
{
	const FString Head(FString::ChrN(1000 * 1000, TEXT('z')) + TEXT(" and then "));
	const FString Mark = TEXT("[redacted]");
	for (const auto& [Answer, Expected] : AnswersQuotingTheKey())
	{
		const FString Quoted = Text(Answer);
		const FString Scrubbed = Text(Expected);
		const int32 SpellingStart = Scrubbed.Find(Mark);
		const FString After = Scrubbed.Mid(SpellingStart + Mark.Len());
		const int32 SpellingEnd = Quoted.Len() - After.Len();
		for (int32 Chars = 1; Chars <= Quoted.Len(); ++Chars)
		{
			const int32 Cut = Quoted.Len() - Chars;
			const FString Wanted = Cut >= SpellingEnd ? After.Right(Chars) : Cut > SpellingStart ? (Mark + After).Right(Chars) : Scrubbed.Mid(Cut);
			const int64 ReadBefore = SorvanixSecretScrub::CharactersReadForTesting();
			EXPECT_TEXT_EQ(SorvanixSecretScrub::ScrubTail(Head + Quoted, Chars, {Text(Key)}), Wanted) << Answer << " cut " << Chars << " from the end";
			EXPECT_LT(SorvanixSecretScrub::CharactersReadForTesting() - ReadBefore, 128 * 1024) << Answer << " cut " << Chars << " from the end";
		}
	}
	// A text no longer than the end kept is scrubbed whole.
	EXPECT_TEXT_EQ(SorvanixSecretScrub::ScrubTail(Text("key " + Key), 1000, {Text(Key)}), FString(TEXT("key [redacted]")));
}

// A conversation entry whose content its maker scrubbed (a stopped answer, as the page was shown it)
// is written without reading that content again, while every other field is scrubbed; a secret
// remembered after the content was scrubbed is taken out of it on its way to the file.
TEST(StreamScrubTest, AnEntryContentItsMakerScrubbedIsNotReadAgainUnlessASecretCameSince)
{
	const FString Long = FString::ChrN(1000 * 1000, TEXT('a'));
	const FString Earlier = Text("sk-earlier-key-5a1f0c93e7");
	SorvanixSecretScrub::RememberSecret(Earlier);
	const SorvanixSecretScrub::FScrubMark Mark = SorvanixSecretScrub::MarkNow();
	const FString Content = SorvanixSecretScrub::Scrub(Long + Earlier);
	const auto MakeEntry = [&Earlier](const FString& ContentText)
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), ContentText);
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("type"), TEXT("assistant_message"));
		Entry->SetStringField(TEXT("note"), TEXT("key ") + Earlier);
		Entry->SetArrayField(TEXT("content"), {MakeShared<FJsonValueObject>(Block)});
		return Entry;
	};
	const auto Serialize = [](const TSharedPtr<FJsonObject>& Entry, SorvanixSecretScrub::FScrubMark ContentScrubbed, int64& OutRead)
	{
		const int64 ReadBefore = SorvanixSecretScrub::CharactersReadForTesting();
		const FString Line = SorvanixSessionStorage::SerializeEntry(Entry, ContentScrubbed);
		OutRead = SorvanixSecretScrub::CharactersReadForTesting() - ReadBefore;
		return Line;
	};

	int64 Read = 0;
	FString Line = Serialize(MakeEntry(Content), Mark, Read);
	EXPECT_LT(Read, 1000) << "characters scrubbed again";
	EXPECT_TRUE(Line.Contains(TEXT("\"note\":\"key [redacted]\""), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Line.Left(200));
	EXPECT_TRUE(Line.Contains(Long + TEXT("[redacted]"), ESearchCase::CaseSensitive));
	EXPECT_FALSE(Line.Contains(Earlier, ESearchCase::CaseSensitive));
	// Without a mark, or with one a newer secret made old, the content is scrubbed with the rest.
	Line = Serialize(MakeEntry(Long + Earlier), SorvanixSecretScrub::FScrubMark(), Read);
	EXPECT_GE(Read, Long.Len());
	EXPECT_FALSE(Line.Contains(Earlier, ESearchCase::CaseSensitive));
	const FString Later = Text("sk-later-key-9b2e4d61c8");
	SorvanixSecretScrub::RememberSecret(Later);
	Line = Serialize(MakeEntry(Content + Later), Mark, Read);
	EXPECT_FALSE(Line.Contains(Later, ESearchCase::CaseSensitive));
	EXPECT_FALSE(SorvanixSecretScrub::IsCurrent(Mark));
}

// An answer that runs into a long stretch of blanks (with a key's beginning before it, or nothing)
// streamed piece by piece: the blanks are let go as they come rather than held to the end, what is
// held never grows past a bound, no piece is read again and again, and the page shows exactly the
// whole answer scrubbed, a key after the blanks taken out too.
TEST(StreamScrubTest, ABlankRunIsNotHeldAndReadOnce)
{
	const FString Long = TEXT("sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx");
	const struct
	{
		const char* What;
		FString Before;
		FString Blank;
		FString After;
	} Cases[] = {
		{"spaces after a word", TEXT("Here it is:"), TEXT(" "), FString()},
		{"spaces after a key's first characters", TEXT("the key sk-ant-api03-Zq9_x1Lw"), TEXT(" "), TEXT("8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8")},
		{"line breaks after base64", TEXT("c2stYW50LWFwaTAzLVpxOV94MUx3"), TEXT("\n"), TEXT("and then ") + Long},
		{"tabs after a hex byte list", TEXT("0x73, 0x6b, 0x2d,"), TEXT("\t"), TEXT(" ") + Long},
	};
	const int32 Bound = 1024;
	for (const auto& Case : Cases)
	{
		for (const int32 Blanks : {100000, 200000})
		{
			const FString Answer = Case.Before + FString::ChrN(Blanks, Case.Blank[0]) + Case.After;
			FSorvanixStreamScrub Stream({Long});
			FString Page;
			int32 MostHeld = 0;
			const int64 ReadBefore = SorvanixSecretScrub::CharactersReadForTesting();
			for (int32 At = 0; At < Answer.Len(); At += 100)
			{
				Page += Push(Stream, Answer.Mid(At, 100));
				MostHeld = FMath::Max(MostHeld, Stream.NumHeldCharacters());
			}
			Page += Flush(Stream);
			const int64 Read = SorvanixSecretScrub::CharactersReadForTesting() - ReadBefore;
			EXPECT_LE(MostHeld, Bound) << Case.What << ", " << Blanks;
			EXPECT_LE(Read, 4 * int64(Answer.Len())) << Case.What << ", " << Blanks;
			EXPECT_TEXT_EQ(Page, SorvanixSecretScrub::Scrub(Answer, {Long})) << Case.What << ", " << Blanks;
		}
	}
}
