// Tool results held to size: caps by tool, handler envelopes shortened along their seams and still
// valid JSON, tool errors only cut, and no cut that splits a surrogate pair.

#include "AgentRunTestSupport.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Agent/SorvanixAgentRun.h"

#include <gtest/gtest.h>

namespace
{
	// Builds {"mode": Mode}, the tool input CapFor reads the read mode from.
	TSharedPtr<FJsonObject> Input(const TCHAR* Mode)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("mode"), Mode);
		return Object;
	}

	/** A success envelope with one long text in "data", written the way a handler writes it. */
	FString Envelope(const TCHAR* Field, const FString& Text)
	{
		// The fixed "blueprint" field sits beside the long one, so the tests can check that fields
		// other than the shortened one come through unchanged.
		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("blueprint"), TEXT("/Game/Blueprints/BP_DemoActor"));
		Data->SetStringField(Field, Text);
		TSharedPtr<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetBoolField(TEXT("success"), true);
		Root->SetObjectField(TEXT("data"), Data);
		FString Out;
		FJsonSerializer::Serialize(Root.ToSharedRef(), TJsonWriterFactory<TCHAR>::Create(&Out));
		return Out;
	}

	FString NodeBlocks(int32 Count)
	{
		FString T3D;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Each block is a separate Begin Object to End Object unit, with NodePosX growing by
			// 100 per index, so Count sets the size in whole blocks.
			T3D += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"Node_%d\"\n")
								   TEXT("   NodePosX=%d\n   CustomProperties Pin (PinName=\"execute\")\nEnd Object\n"),
				Index, Index * 100);
		}
		return T3D;
	}

	FString Description(int32 Chains)
	{
		FString Text = TEXT("## EventGraph\n\n### Execution Flow\n\n");
		for (int32 Index = 0; Index < Chains; ++Index)
		{
			// Chains numbered lines, each followed by a blank line, under the Execution Flow
			// heading and before a short Nodes section.
			Text += FString::Printf(TEXT("%d. Event BeginPlay -> Print String \"chain %d\" -> Delay -> Print String\n\n"), Index, Index);
		}
		return Text + TEXT("### Nodes\n\n- Print String\n");
	}
}

TEST(ResultCap, CapsFollowTheToolAndTheReadMode)
{
	struct FCase
	{
		const TCHAR* Tool;
		const TCHAR* Mode;
		int32 Cap;
	};
	const FCase Cases[] = {
		{ TEXT("read_blueprint"), TEXT("t3d"), 30000 },
		{ TEXT("Read_Blueprint"), TEXT("T3D"), 30000 },
		{ TEXT("read_blueprint"), TEXT("overview"), 20000 },
		{ TEXT("read_blueprint"), TEXT("describe"), 15000 },
		{ TEXT("read_blueprint"), nullptr, 15000 },
		{ TEXT("write_blueprint"), nullptr, 15000 },
		{ TEXT("edit_blueprint"), nullptr, 10000 },
		{ TEXT("COMPILE_BLUEPRINT"), nullptr, 5000 },
		{ TEXT("discover_tools"), nullptr, 5000 },
		{ TEXT("manage_components"), nullptr, 10000 },
		{ TEXT("search_assets"), nullptr, 777 },
	};
	for (const FCase& Case : Cases)
	{
		// Tool and mode match regardless of case (Read_Blueprint with T3D gives 30000);
		// read_blueprint without input caps like describe, and an unlisted tool gets the passed
		// default of 777.
		EXPECT_EQ(SorvanixToolResultCap::CapFor(Case.Tool, Case.Mode ? Input(Case.Mode) : nullptr, 777), Case.Cap) << ToUtf8(Case.Tool);
	}
}

TEST(ResultCap, PlainTextAndToolErrorsAreCutWithANote)
{
	const FString Plain = FString::ChrN(100, TEXT('x'));
	EXPECT_TEXT_EQ(SorvanixToolResultCap::Apply(Plain, 100), Plain);
	const FString Cut = SorvanixToolResultCap::Apply(Plain, 50);
	// 50 kept characters plus the 16-character "\n... [truncated]" note make 66.
	EXPECT_EQ(Cut.Len(), 66);
	EXPECT_TRUE(Cut.EndsWith(TEXT("\n... [truncated]")));

	// An error is cut as text, even when it wraps what looks like a T3D envelope.
	const FString Error = TEXT("<tool_use_error>") + Envelope(TEXT("t3d"), NodeBlocks(40)) + TEXT("</tool_use_error>");
	const FString CutError = SorvanixToolResultCap::Apply(Error, 1000);
	// An error is never reshaped as JSON: its first 1000 characters are kept as they were, then
	// the 16-character note, 1016 in all.
	EXPECT_EQ(CutError.Len(), 1016);
	EXPECT_TEXT_EQ(CutError.Left(1000), Error.Left(1000));
}

TEST(ResultCap, EnvelopeTextsAreShortenedAlongTheirSeamsAndStayJson)
{
	struct FCase
	{
		const TCHAR* Field;
		FString Text;
		const TCHAR* Marker;
	};
	const FCase Cases[] = {
		{ TEXT("t3d"), NodeBlocks(60), TEXT("more nodes]") },
		{ TEXT("readback_t3d"), NodeBlocks(60), TEXT("more nodes]") },
		{ TEXT("description"), Description(80), TEXT("more execution chains]") },
	};
	for (const FCase& Case : Cases)
	{
		const FString Result = Envelope(Case.Field, Case.Text);
		// A third of the envelope forces the inner text to shrink, and the result must still parse
		// and fit the cap.
		const int32 Cap = Result.Len() / 3;
		const FString Capped = SorvanixToolResultCap::Apply(Result, Cap);
		SCOPED_TRACE(ToUtf8(Case.Field));
		EXPECT_LE(Capped.Len(), Cap);
		const TSharedPtr<FJsonObject> Parsed = ParseObject(Capped);
		ASSERT_TRUE(Parsed.IsValid()) << ToUtf8(Capped.Right(200));
		const FString Kept = Parsed->GetObjectField(TEXT("data"))->GetStringField(Case.Field);
		EXPECT_TRUE(Kept.Contains(Case.Marker)) << ToUtf8(Kept.Right(200));
		EXPECT_TEXT_EQ(Parsed->GetObjectField(TEXT("data"))->GetStringField(TEXT("blueprint")), TEXT("/Game/Blueprints/BP_DemoActor"));
		// Written again in the handler's own layout.
		EXPECT_TEXT_EQ(Capped.Left(16), Result.Left(16));
	}
}

TEST(ResultCap, AnEnvelopeThatCannotShrinkEnoughIsCut)
{
	// One node block is always kept whole, so only the cut brings this under the cap.
	const FString Result = Envelope(TEXT("t3d"), TEXT("Begin Object Name=\"Huge\"\n") + FString::ChrN(5000, TEXT('p')) + TEXT("\nEnd Object\n"));
	const FString Capped = SorvanixToolResultCap::Apply(Result, 1000);
	// The one kept block already exceeds 1000, so the plain cut applies: 1000 characters plus the
	// 16-character note.
	EXPECT_EQ(Capped.Len(), 1016);
	EXPECT_TRUE(Capped.EndsWith(TEXT("\n... [truncated]")));
}

TEST(ResultCap, NoCutSplitsASurrogatePair)
{
	// A high then a low surrogate: one character spread over two UTF-16 units.
	const FString Smile = FString() + TCHAR(0xD83D) + TCHAR(0xDE00);
	const FString Text = FString::ChrN(49, TEXT('a')) + Smile + FString::ChrN(50, TEXT('b'));
	// A cut at 50 would fall between the pair's halves at indices 49 and 50, so it backs off to 49
	// and drops the whole pair.
	const FString Capped = SorvanixToolResultCap::Apply(Text, 50);
	EXPECT_TEXT_EQ(Capped, FString::ChrN(49, TEXT('a')) + TEXT("\n... [truncated]"));

	const FString Error = TEXT("<tool_use_error>") + FString::ChrN(4983, TEXT('e')) + Smile + FString::ChrN(2000, TEXT('e'));
	const FString CutError = SorvanixToolResultCap::CutError(Error);
	// The 16-character tag plus 4983 characters put the high surrogate at index 4999; a 5000-unit
	// error cut backs off to 4999, then adds the 39-character "\n... [error
	// truncated]</tool_use_error>".
	EXPECT_EQ(CutError.Len(), 4999 + 39);
	EXPECT_TRUE(CutError.EndsWith(TEXT("\n... [error truncated]</tool_use_error>")));
}

TEST(ResultCap, ErrorsOverFiveThousandAreCutForTheModel)
{
	struct FCase
	{
		int32 Length;
		int32 Cap;
		int32 Expected;
	};
	// A 7000-character compile error is cut to its cap first; the error cut then drops that note.
	const FCase Cases[] = { { 6000, 10000, 5039 }, { 7000, 5000, 5039 }, { 4000, 10000, 4000 } };
	for (const FCase& Case : Cases)
	{
		const FString Error = TEXT("<tool_use_error>") + FString::ChrN(Case.Length - 16, TEXT('e'));
		const FString ForModel = SorvanixToolResultCap::CutError(SorvanixToolResultCap::Apply(Error, Case.Cap));
		EXPECT_EQ(ForModel.Len(), Case.Expected) << Case.Length;
		EXPECT_FALSE(ForModel.Contains(TEXT("[truncated]")));
	}
	// The tag sits inside a success envelope's string rather than at the start, so CutError leaves
	// this text of over 6000 characters whole.
	const FString Quoting = TEXT("{\"success\":true,\"data\":{\"log\":\"<tool_use_error>") + FString::ChrN(6000, TEXT('l')) + TEXT("\"}}");
	EXPECT_TEXT_EQ(SorvanixToolResultCap::CutError(Quoting), Quoting);
}
