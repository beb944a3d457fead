#include "gtest/gtest.h"

#include "Misc/CString.h"
#include "SorvanixT3D.h"
#include "SorvanixTruncation.h"
#include "T3DTestUtils.h"

#include <random>

// The stripping runs as one pass per record; the step-by-step version it replaced is kept here,
// unchanged, as the reference it must match byte for byte on any text.
namespace StripReference
{
	namespace ReferenceText
	{
		// Every scanner below toggles its quote state through this check, so they all agree on
		// where quoted text starts and ends.
		static bool IsUnescapedQuote(const FString& Text, int32 Index)
		{
			if (Text[Index] != TEXT('"'))
			{
				return false;
			}
			// An odd run of backslashes in front escapes the quote; an even run only escapes itself.
			int32 Backslashes = 0;
			for (int32 I = Index - 1; I >= 0 && Text[I] == TEXT('\\'); --I)
			{
				++Backslashes;
			}
			return (Backslashes % 2) == 0;
		}

		// Case-insensitive search for Needle at or after StartIndex, accepting only a match that
		// begins outside quotes. A match inside quotes is skipped and the search goes on.
		static int32 FindOutsideQuotes(const FString& Text, const FString& Needle, int32 StartIndex = 0)
		{
			const int32 NeedleLen = Needle.Len();
			// Cheap rejection first: most searched keys are absent from most records.
			const int32 First = Text.Find(Needle, ESearchCase::IgnoreCase, ESearchDir::FromStart, StartIndex);
			if (First == INDEX_NONE)
			{
				return INDEX_NONE;
			}
			bool bInQuote = false;
			const TCHAR* Data = *Text;
			// The scan starts at 0, not at StartIndex, because a quote opened earlier still covers
			// later text. Positions before First are only used to track quotes, since Find found
			// no match there.
			for (int32 I = 0; I + NeedleLen <= Text.Len(); ++I)
			{
				if (!bInQuote && I >= First && FCString::Strnicmp(Data + I, *Needle, NeedleLen) == 0)
				{
					return I;
				}
				if (IsUnescapedQuote(Text, I))
				{
					bInQuote = !bInQuote;
				}
			}
			return INDEX_NONE;
		}

		// Copies Text into Out, replacing each non-overlapping, case-insensitive match of From
		// that starts outside quotes with To. It returns the number of replacements and overwrites
		// Text only if that number is above 0.
		static int32 ReplaceOutsideQuotes(FString& Text, const FString& From, const FString& To)
		{
			const int32 FromLen = From.Len();
			// An empty From would match at every position, so it returns 0 at once. The Find here
			// serves only as a quick rejection.
			if (FromLen == 0 || Text.Find(From) == INDEX_NONE)
			{
				return 0;
			}
			FString Out;
			Out.Reserve(Text.Len());
			const TCHAR* Data = *Text;
			const int32 Length = Text.Len();
			bool bInQuote = false;
			int32 Count = 0;
			int32 I = 0;
			while (I < Length)
			{
				if (!bInQuote && I + FromLen <= Length && FCString::Strnicmp(Data + I, *From, FromLen) == 0)
				{
					// The quote state after the replaced text is that of the original text.
					for (int32 K = I; K < I + FromLen; ++K)
					{
						if (IsUnescapedQuote(Text, K))
						{
							bInQuote = !bInQuote;
						}
					}
					Out += To;
					I += FromLen;
					++Count;
					continue;
				}
				if (IsUnescapedQuote(Text, I))
				{
					bInQuote = !bInQuote;
				}
				Out.AppendChar(Data[I]);
				++I;
			}
			if (Count > 0)
			{
				Text = MoveTemp(Out);
			}
			return Count;
		}

		// Reads the value starting at Start and sets OutEnd to the index right after it. A quoted
		// value returns its inner text with OutEnd just past the closing quote; an unclosed quote
		// gives empty text with OutEnd at the end. For example, with Start on the quote of
		// "then",X, it returns then and OutEnd points at the comma.
		static FString ReadValueAt(const FString& Text, int32 Start, int32& OutEnd)
		{
			const int32 Length = Text.Len();
			// Start at or past the end: empty value, with OutEnd set to Length.
			if (Start >= Length)
			{
				OutEnd = Length;
				return FString();
			}
			if (Text[Start] == TEXT('"'))
			{
				for (int32 I = Start + 1; I < Length; ++I)
				{
					if (IsUnescapedQuote(Text, I))
					{
						OutEnd = I + 1;
						return Text.Mid(Start + 1, I - Start - 1);
					}
				}
				OutEnd = Length;
				return FString();
			}
			// A bare token, or a value with parentheses of its own (a list, a localized text): it ends at
			// the first separator on its own level, so nested commas and quoted parts stay inside.
			int32 Depth = 0;
			bool bInQuote = false;
			int32 I = Start;
			for (; I < Length; ++I)
			{
				const TCHAR C = Text[I];
				if (IsUnescapedQuote(Text, I))
				{
					bInQuote = !bInQuote;
				}
				else if (!bInQuote)
				{
					if (C == TEXT('('))
					{
						++Depth;
					}
					else if (C == TEXT(')'))
					{
						// A ')' at depth 0 closes the surrounding record, so the value ends before
						// it.
						if (Depth == 0)
						{
							break;
						}
						--Depth;
					}
					else if (C == TEXT(',') && Depth == 0)
					{
						break;
					}
				}
			}
			// OutEnd points at the separator itself, so each caller decides whether the separator
			// is removed.
			OutEnd = I;
			return Text.Mid(Start, I - Start);
		}
	}

	namespace ReferenceRecord
	{
		// Finds the field after a comma, else after "("; returns the position of that separator.
		static int32 FindField(const FString& PinRecord, const TCHAR* Key, bool& bOutAfterComma)
		{
			bOutAfterComma = true;
			int32 Pos = ReferenceText::FindOutsideQuotes(PinRecord, FString(TEXT(",")) + Key);
			if (Pos == INDEX_NONE)
			{
				bOutAfterComma = false;
				Pos = ReferenceText::FindOutsideQuotes(PinRecord, FString(TEXT("(")) + Key);
			}
			return Pos;
		}

		static FString ReadField(const FString& PinRecord, const TCHAR* Key)
		{
			bool bAfterComma = true;
			const int32 Pos = FindField(PinRecord, Key, bAfterComma);
			if (Pos == INDEX_NONE)
			{
				return FString();
			}
			int32 End = 0;
			// The value starts after the one-character separator and the key.
			return ReferenceText::ReadValueAt(PinRecord, Pos + 1 + FCString::Strlen(Key), End);
		}

		// Removes the first field found for Key together with one comma. The deletion is a
		// quote-aware replace of that exact text, so every identical copy outside quotes in the
		// record is deleted too.
		static void RemoveField(FString& PinRecord, const TCHAR* Key)
		{
			bool bAfterComma = true;
			const int32 Pos = FindField(PinRecord, Key, bAfterComma);
			if (Pos == INDEX_NONE)
			{
				return;
			}
			int32 End = 0;
			ReferenceText::ReadValueAt(PinRecord, Pos + 1 + FCString::Strlen(Key), End);
			FString Removed;
			if (bAfterComma)
			{
				// For example, removing B= from (A=1,B=2) deletes ",B=2" and leaves (A=1).
				Removed = PinRecord.Mid(Pos, End - Pos);
			}
			else
			{
				// First field: the "(" stays, the comma that joined it to the next field goes.
				if (End < PinRecord.Len() && PinRecord[End] == TEXT(','))
				{
					++End;
				}
				Removed = PinRecord.Mid(Pos + 1, End - Pos - 1);
			}
			ReferenceText::ReplaceOutsideQuotes(PinRecord, Removed, FString());
		}
	}

	namespace ReferenceDetail
	{
		/** One pin-field text that only states a default, with the comma forms it is deleted in. */
		struct FDefaultFieldText
		{
			FString WithLeadingComma;
			FString WithTrailingComma;
			FString Bare;
		};

		// The list is built once, on first use. Each default text is deleted in three forms, the
		// leading-comma form first, so a removal takes a neighbouring comma with it when there is
		// one.
		static const TArray<FDefaultFieldText>& GetDefaultFieldTexts()
		{
			static const TArray<FDefaultFieldText> Texts = []()
			{
				const TCHAR* const Bare[] = {
					TEXT("PinType.bIsReference=False"),
					TEXT("PinType.bIsConst=False"),
					TEXT("PinType.bIsWeakPointer=False"),
					TEXT("PinType.bIsUObjectWrapper=False"),
					TEXT("PinType.bSerializeAsSinglePrecisionFloat=False"),
					TEXT("PinType.ContainerType=None"),
					TEXT("PinType.PinSubCategory=\"\""),
					TEXT("PinType.PinValueType=()"),
					TEXT("PinType.PinSubCategoryObject=None"),
					TEXT("PinType.PinSubCategoryMemberReference=()"),
					TEXT("bNotConnectable=False"),
					TEXT("bDefaultValueIsReadOnly=False"),
					TEXT("bDefaultValueIsIgnored=False"),
					TEXT("bAdvancedView=False"),
					TEXT("bOrphanedPin=False"),
					TEXT("bOverridePinName=False"),
					TEXT("bHidden=False"),
					TEXT("PersistentGuid=00000000000000000000000000000000"),
					TEXT("DefaultObject=None"),
				};
				TArray<FDefaultFieldText> Result;
				for (const TCHAR* Text : Bare)
				{
					Result.Add({FString(TEXT(",")) + Text, FString(Text) + TEXT(","), FString(Text)});
				}
				return Result;
			}();
			return Texts;
		}

		static const FString& GetDisabledNodeComment()
		{
			static const FString Text(TEXT("This node is disabled and will not be called."));
			return Text;
		}

		static bool HasKeyOutsideQuotes(const FString& Line, const TCHAR* Key)
		{
			return ReferenceText::FindOutsideQuotes(Line, FString(Key)) != INDEX_NONE;
		}

		static void CompactPinRecord(FString& PinRecord)
		{
			using namespace ReferenceRecord;
			RemoveField(PinRecord, TEXT("PinToolTip="));
			RemoveField(PinRecord, TEXT("PinFriendlyName="));

			const FString DefaultValue = ReadField(PinRecord, TEXT("DefaultValue="));
			if (!DefaultValue.IsEmpty() && DefaultValue.Equals(ReadField(PinRecord, TEXT("AutogeneratedDefaultValue=")), ESearchCase::IgnoreCase))
			{
				RemoveField(PinRecord, TEXT("AutogeneratedDefaultValue="));
			}

			const FString Empty;
			for (const FDefaultFieldText& Text : GetDefaultFieldTexts())
			{
				ReferenceText::ReplaceOutsideQuotes(PinRecord, Text.WithLeadingComma, Empty);
				ReferenceText::ReplaceOutsideQuotes(PinRecord, Text.WithTrailingComma, Empty);
				ReferenceText::ReplaceOutsideQuotes(PinRecord, Text.Bare, Empty);
			}

			static const FString DoubleComma(TEXT(",,"));
			static const FString Comma(TEXT(","));
			static const FString DoubleBlank(TEXT("  "));
			static const FString Blank(TEXT(" "));
			static const FString CommaClose(TEXT(",)"));
			static const FString Close(TEXT(")"));
			static const FString OpenBlank(TEXT("( "));
			static const FString Open(TEXT("("));
			// Repeats until no ",," is left outside quotes, because one pass turns ",,," into ",,"
			// and only a second pass gives ",".
			while (ReferenceText::ReplaceOutsideQuotes(PinRecord, DoubleComma, Comma) > 0)
			{
			}
			while (ReferenceText::ReplaceOutsideQuotes(PinRecord, DoubleBlank, Blank) > 0)
			{
			}
			// Runs once each: a comma before ')' and a blank after '(' are removed, and the
			// replacements are not repeated.
			ReferenceText::ReplaceOutsideQuotes(PinRecord, CommaClose, Close);
			ReferenceText::ReplaceOutsideQuotes(PinRecord, OpenBlank, Open);
		}
	}

	// Handles each non-empty line on its own. Every output line ends in '\n'; pin records are not
	// indented and every other kept line gets three spaces.
	FString ReferenceStripT3D(const FString& T3D)
	{
		FString Result;
		Result.Reserve(T3D.Len() / 3);

		TArray<FString> Lines;
		// Empty lines are culled; \r\n, \n and \r all end a line, which the mixed-ending test
		// relies on.
		T3D.ParseIntoArrayLines(Lines, true);
		for (FString& Line : Lines)
		{
			Line.TrimStartAndEndInline();
			if (Line.IsEmpty())
			{
				continue;
			}

			// Find ignores case here, so exportpath= is cut too, along with everything after it on
			// the line.
			const int32 ExportPathPos = Line.Find(TEXT("ExportPath="));
			if (ExportPathPos != INDEX_NONE)
			{
				Line.LeftInline(ExportPathPos);
				Line.TrimEndInline();
			}

			if (Line.StartsWith(TEXT("bCommentBubblePinned=")) || Line.StartsWith(TEXT("bCommentBubbleVisible=")))
			{
				continue;
			}
			// A NodeComment line is dropped only if it contains the disabled-node text.
			if (Line.StartsWith(TEXT("NodeComment=")) && Line.Contains(ReferenceDetail::GetDisabledNodeComment()))
			{
				continue;
			}
			if (Line.StartsWith(TEXT("CustomProperties Pin")))
			{
				// A hidden pin is dropped whole, before any compaction.
				if (ReferenceDetail::HasKeyOutsideQuotes(Line, TEXT("bHidden=True")))
				{
					continue;
				}
				if (ReferenceDetail::HasKeyOutsideQuotes(Line, TEXT("bAdvancedView=True")) && !ReferenceDetail::HasKeyOutsideQuotes(Line, TEXT("LinkedTo=")))
				{
					const FString DefaultValue = ReferenceRecord::ReadField(Line, TEXT("DefaultValue="));
					const FString AutoDefault = ReferenceRecord::ReadField(Line, TEXT("AutogeneratedDefaultValue="));
					if (DefaultValue.Equals(AutoDefault, ESearchCase::IgnoreCase))
					{
						continue;
					}
				}
				ReferenceDetail::CompactPinRecord(Line);
				Result += Line;
				Result.AppendChar(TEXT('\n'));
				continue;
			}
			if (Line.StartsWith(TEXT("AdvancedPinDisplay=")))
			{
				continue;
			}
			Result += TEXT("   ");
			Result += Line;
			Result.AppendChar(TEXT('\n'));
		}
		return Result;
	}
}

namespace
{
	/** Pieces pin records are built from: real fields, removable defaults and texts that trap a careless scanner. */
	const char* const FieldPieces[] = {
		"PinId=0123456789ABCDEF0123456789ABCDEF",
		"PinName=\"InString\"",
		"PinToolTip=\"In String\\nString\\n\\nThe string to log out\"",
		"PinToolTip=\"a, \\\"quoted\\\" bHidden=False,,  x\"",
		"PinFriendlyName=NSLOCTEXT(\"K2Node\", \"Target\", \"Target\")",
		"PinFriendlyName=\"Self\"",
		"Direction=\"EGPD_Output\"",
		"PinType.PinCategory=\"string\"",
		"PinType.PinSubCategory=\"\"",
		"PinType.PinSubCategoryObject=None",
		"PinType.PinSubCategoryObject=/Script/CoreUObject.Class'/Script/Engine.Actor'",
		"PinType.PinSubCategoryMemberReference=()",
		"PinType.PinSubCategoryMemberReference=(MemberParent=None,MemberName=\"X\")",
		"PinType.PinValueType=()",
		"PinType.PinValueType=(TerminalCategory=\"\",bTerminalIsConst=False,)",
		"PinType.ContainerType=None",
		"PinType.ContainerType=Array",
		"PinType.bIsReference=False",
		"PinType.bIsReference=True",
		"PinType.bIsConst=False",
		"PinType.bIsWeakPointer=False",
		"PinType.bIsUObjectWrapper=False",
		"PinType.bSerializeAsSinglePrecisionFloat=False",
		"DefaultValue=\"Hello\"",
		"DefaultValue=\"\"",
		"DefaultValue=0.000000",
		"AutogeneratedDefaultValue=\"Hello\"",
		"AutogeneratedDefaultValue=\"hello\"",
		"AutogeneratedDefaultValue=0.000000",
		"DefaultObject=None",
		"DefaultObject=/Game/Thing.Thing",
		"LinkedTo=(K2Node_CallFunction_1 11AA22BB33CC44DD55EE66FF77008811,K2Node_Event_0 0F0E,)",
		"PersistentGuid=00000000000000000000000000000000",
		"PersistentGuid=0000000000000000000000000000000A",
		"bHidden=False",
		"bHidden=True",
		"bNotConnectable=False",
		"bDefaultValueIsReadOnly=False",
		"bDefaultValueIsIgnored=False",
		"bAdvancedView=False",
		"bAdvancedView=True",
		"bOrphanedPin=False",
		"bOverridePinName=False",
		"BHIDDEN=FALSE",
		"bHidden=FalseAndMore",
		"XbHidden=False",
		"Note=(bHidden=False,DefaultValue=1)",
		"Quoted=\"DefaultObject=None,PinToolTip=\\\"x\\\"\"",
		"Path=C:\\Dir\\",
		"",
		" ",
		"  Spaced  =  ( a ,  b ) ",
	};

	/** Small damage applied now and then, so unbalanced and odd texts are compared too. */
	const char* const Splinters[] = {"\"", "\\", "(", ")", ",", ",,", "  ", "( ", ",)", "\\\""};

	// Builds one pin line from 0 to 13 random pieces. One header in eight has extra blanks, one
	// piece in twelve gets a splinter, the last piece gets a comma half the time, one record in
	// twenty lacks ')', and one in fifteen has trailing text.
	FString MakeRecord(std::mt19937& Random)
	{
		std::string Text = (Random() % 8 == 0) ? "CustomProperties Pin  ( " : "CustomProperties Pin (";
		const int32 Count = int32(Random() % 14);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Text += FieldPieces[Random() % UE_ARRAY_COUNT(FieldPieces)];
			if (Random() % 12 == 0)
			{
				Text += Splinters[Random() % UE_ARRAY_COUNT(Splinters)];
			}
			if (Index + 1 < Count || Random() % 2 == 0)
			{
				Text += ",";
			}
		}
		if (Random() % 20 != 0)
		{
			Text += ")";
		}
		if (Random() % 15 == 0)
		{
			Text += Random() % 2 == 0 ? " (bHidden=False)" : " tail";
		}
		// Builds the FString from the byte count and the data; all pieces are ASCII.
		return FString(int32(Text.size()), Text.data());
	}
}

TEST(T3DStripEquivalence, FixtureMatchesStepByStepVersion)
{
	const FString Export = T3DTest::LoadFixture(TEXT("PrintStringExport.t3d"));
	ASSERT_FALSE(Export.IsEmpty());
	// A real export must strip exactly the same way in both versions.
	EXPECT_EQ(T3DTest::ToStd(SorvanixT3D::StripT3D(Export)), T3DTest::ToStd(StripReference::ReferenceStripT3D(Export)));
}

// Thousands of generated records, plain and damaged, each compared on its own so a failure names it.
TEST(T3DStripEquivalence, GeneratedRecordsMatchStepByStepVersion)
{
	// A fixed seed makes the sequence of records the same on every run, so a reported record can
	// be reproduced.
	std::mt19937 Random(20261212u);
	int32 Mismatches = 0;
	// Stops after five mismatches so a broken change does not flood the output.
	for (int32 Round = 0; Round < 20000 && Mismatches < 5; ++Round)
	{
		const FString Record = MakeRecord(Random);
		const std::string Actual = T3DTest::ToStd(SorvanixT3D::StripT3D(Record));
		const std::string Expected = T3DTest::ToStd(StripReference::ReferenceStripT3D(Record));
		if (Actual != Expected)
		{
			++Mismatches;
			// Both outputs already end in a newline, so none is added between actual and expected.
			ADD_FAILURE() << "record: " << T3DTest::ToStd(Record) << "\nactual:   " << Actual << "expected: " << Expected;
		}
	}
}

// 3000 lines are stripped as one text, so the line splitting and the handling of non-pin lines are
// compared as well.
TEST(T3DStripEquivalence, MixedLinesMatchStepByStepVersion)
{
	std::mt19937 Random(7u);
	const char* const OtherLines[] = {
		"Begin Object Class=/Script/BlueprintGraph.K2Node_IfThenElse Name=\"K2Node_IfThenElse_3\" exportpath=\"/Game/X\"",
		"  ExportPath=\"/Game/Only\"  ",
		"   NodeComment=\"This node is disabled and will not be called.\"",
		"bCommentBubblePinned=True",
		"AdvancedPinDisplay=Shown",
		"End Object",
		"\t",
	};
	FString Text;
	for (int32 Index = 0; Index < 3000; ++Index)
	{
		if (Random() % 3 == 0)
		{
			Text += FString(OtherLines[Random() % UE_ARRAY_COUNT(OtherLines)]);
		}
		else
		{
			Text += MakeRecord(Random);
		}
		// Line endings mix \r\n, \n and \r.
		Text += Random() % 4 == 0 ? TEXT("\r\n") : (Random() % 2 == 0 ? TEXT("\n") : TEXT("\r"));
	}
	EXPECT_EQ(T3DTest::ToStd(SorvanixT3D::StripT3D(Text)), T3DTest::ToStd(StripReference::ReferenceStripT3D(Text)));
}

// A page of stripped text is made by stripping only the blocks it shows, which holds only while
// every block strips to exactly one block and nothing but text after the last block strips away.
TEST(T3DStripEquivalence, EachBlockStripsToOneBlock)
{
	// The texts include an unclosed block, nested and lower-case blocks, text between and after
	// blocks, an End Object before the first Begin Object, and ExportPath on an End Object line.
	const FString Texts[] = {
		T3DTest::LoadFixture(TEXT("PrintStringExport.t3d")),
		TEXT("Begin Object Name=\"A\" ExportPath=\"/Game/A\"\r\n  bCommentBubblePinned=False\r\nEnd Object\r\n"
			"stray line between blocks\n"
			"  begin object Name=\"B\"\n    Begin Object Name=\"Inner\"\n    End Object\n  CustomProperties Pin (bHidden=True)\n  end object\n"
			"bCommentBubblePinned=True\nCustomProperties Pin (PinId=1,bHidden=True)\n  ExportPath=\"/Game/Tail\"\n"),
		TEXT("Begin Object Name=\"Open\"\n  NodePosX=1\nCustomProperties Pin (PinId=2,bHidden=False,)\n"),
		TEXT("Begin Object Name=\"C\"\nEnd Object\nNodeComment=\"kept after the last block\"\n"),
		TEXT("End Object\nBegin Object Name=\"D\"\nEnd Object ExportPath=\"/Game/D\"\n\t\n"),
	};
	for (const FString& Text : Texts)
	{
		SCOPED_TRACE(T3DTest::ToStd(Text));
		// Both the raw and the stripped text are cut into node blocks with the truncation
		// splitter.
		const TArray<FString> RawBlocks = FSorvanixTruncation::SplitT3DIntoNodeBlocks(Text);
		const TArray<FString> StrippedBlocks = FSorvanixTruncation::SplitT3DIntoNodeBlocks(SorvanixT3D::StripT3D(Text));
		ASSERT_FALSE(RawBlocks.IsEmpty());
		TArray<FString> Expected;
		for (int32 Index = 0; Index < RawBlocks.Num(); ++Index)
		{
			const FString Stripped = SorvanixT3D::StripT3D(RawBlocks[Index]);
			// Every block except the last is expected even when it strips to nothing; the last is
			// expected only if more than whitespace survives.
			if (Index + 1 < RawBlocks.Num() || !Stripped.TrimStartAndEnd().IsEmpty())
			{
				Expected.Add(Stripped);
			}
		}
		// Block counts must match before the blocks are compared one by one.
		ASSERT_EQ(StrippedBlocks.Num(), Expected.Num());
		for (int32 Index = 0; Index < Expected.Num(); ++Index)
		{
			EXPECT_EQ(T3DTest::ToStd(StrippedBlocks[Index]), T3DTest::ToStd(Expected[Index])) << "block " << Index;
		}
	}
}
