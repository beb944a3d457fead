#include "RoundTripWorld.h"

#include "Misc/FileHelper.h"
#include "SorvanTestTempDir.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

// Saved sample packages, damaged the ways files get damaged (cut short, lines doubled or swapped,
// keys spelt in other letter case, broken pin ids, a NUL in a line, the whole text twice, an object
// of a class that no longer exists), from a fixed seed. Each mutant must load faithfully (it saves
// back to what the undamaged package saves to), load with its losses named in every reply that
// reads or edits it, or be refused with the reason; neither reading nor editing it changes the file.
namespace
{
	using RoundTrip::FReply;

	struct FSample
	{
		const TCHAR* Package;
		/** The read request that loads it; {asset} is the package name. */
		FSorvanixModule::FToolHandler Handler;
		const TCHAR* Body;
		/** An edit of its tool that saves what it changed (same handler), or none. */
		const TCHAR* Edit = nullptr;
	};

	const FSample Samples[] = {
		{TEXT("/Game/Blueprints/BP_DemoActor"), &FSorvanixModule::HandleManageBlueprint, TEXT(R"({"blueprint":"{asset}","operations":[{"action":"get_class_default"}]})"),
			TEXT(R"({"blueprint":"{asset}","operations":[{"action":"add_variable","name":"MutantEdit","type":"int"}]})")},
		{TEXT("/Game/Characters/ABP_Character"), &FSorvanixModule::HandleManageBlueprint, TEXT(R"({"blueprint":"{asset}","operations":[{"action":"get_class_default"}]})"),
			TEXT(R"({"blueprint":"{asset}","operations":[{"action":"add_variable","name":"MutantEdit","type":"int"}]})")},
		{TEXT("/Game/Characters/AM_JumpLand"), &FSorvanixModule::HandleManageAnimation, TEXT(R"({"asset":"{asset}.AM_JumpLand","operations":[{"action":"get"}]})")},
		{TEXT("/Game/Characters/BS_WalkRun"), &FSorvanixModule::HandleManageAnimation, TEXT(R"({"asset":"{asset}.BS_WalkRun","operations":[{"action":"get"}]})")},
	};

	void Unload(const FString& PackageName)
	{
		if (UPackage* Package = FindPackage(nullptr, *PackageName))
		{
			UnloadPackage(Package);
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	/** The text the loaded package saves to (to a scratch file; its own file is left alone). */
	FString SavedText(const FString& PackageName)
	{
		UPackage* Package = FindPackage(nullptr, *PackageName);
		if (Package == nullptr)
		{
			return FString();
		}
		const FString Own = Package->GetLoadedPath();
		const FString Scratch = SorvanTestTempDir::ProgramScratch() + TEXT("/Mutant.uasset");
		FSavePackageArgs Args;
		Args.SaveFlags = SAVE_KeepDirty;
		FString Text;
		if (UPackage::SavePackage(Package, Package->FindAssetInPackage(), *Scratch, Args))
		{
			FFileHelper::LoadFileToString(Text, *Scratch);
		}
		Package->SetLoadedPath(Own);
		return Text;
	}

	TArray<FString> Lines(const FString& Text)
	{
		TArray<FString> Out;
		Text.ParseIntoArray(Out, TEXT("\n"), false);
		return Out;
	}

	FString Join(const TArray<FString>& InLines)
	{
		return FString::Join(InLines, TEXT("\n"));
	}

	bool IsKeywordLine(const FString& Line)
	{
		const FString Trimmed = Line.TrimStart();
		return Trimmed.StartsWith(TEXT("Begin ")) || Trimmed.StartsWith(TEXT("End ")) || Trimmed.StartsWith(TEXT("CustomProperties ")) || Trimmed.IsEmpty();
	}

	int32 Pick(std::mt19937& Random, int32 Count)
	{
		return Count <= 1 ? 0 : int32(std::uniform_int_distribution<int32>(0, Count - 1)(Random));
	}

	/** Lines of the text whose index Predicate accepts. */
	template <typename PredicateType>
	TArray<int32> Matching(const TArray<FString>& InLines, PredicateType Predicate)
	{
		TArray<int32> Found;
		for (int32 Index = 0; Index < InLines.Num(); ++Index)
		{
			if (Predicate(Index))
			{
				Found.Add(Index);
			}
		}
		return Found;
	}

	/** Letter case turned over in the first key=value key of the line (a property, attribute or pin-record key). */
	FString RespellKey(const FString& Line, std::mt19937& Random)
	{
		TArray<int32> KeyEnds;
		for (int32 Index = 1; Index < Line.Len(); ++Index)
		{
			if (Line[Index] == TEXT('=') && FChar::IsAlnum(Line[Index - 1]))
			{
				KeyEnds.Add(Index);
			}
		}
		if (KeyEnds.Num() == 0)
		{
			return Line;
		}
		const int32 End = KeyEnds[Pick(Random, KeyEnds.Num())];
		int32 Start = End;
		while (Start > 0 && (FChar::IsAlnum(Line[Start - 1]) || Line[Start - 1] == TEXT('_')))
		{
			--Start;
		}
		FString Out = Line;
		for (int32 Index = Start; Index < End; ++Index)
		{
			const TCHAR Char = Out[Index];
			Out[Index] = FChar::IsUpper(Char) ? FChar::ToLower(Char) : FChar::ToUpper(Char);
		}
		return Out;
	}

	enum class EMutation
	{
		Truncate,
		DuplicateLine,
		SwapPropertyLines,
		RespellKey,
		BreakPinId,
		InsertNul,
		DoubleContent,
		VanishClass,
		Count
	};

	const char* MutationName(EMutation Mutation)
	{
		switch (Mutation)
		{
		case EMutation::Truncate: return "truncated";
		case EMutation::DuplicateLine: return "duplicated line";
		case EMutation::SwapPropertyLines: return "swapped property lines";
		case EMutation::RespellKey: return "respelt key";
		case EMutation::BreakPinId: return "broken pin id";
		case EMutation::InsertNul: return "NUL in a line";
		case EMutation::DoubleContent: return "content doubled";
		case EMutation::VanishClass: return "class that no longer exists";
		default: return "?";
		}
	}

	FString Mutate(const FString& Original, EMutation Mutation, std::mt19937& Random)
	{
		TArray<FString> Text = Lines(Original);
		switch (Mutation)
		{
		case EMutation::Truncate:
			return Original.Left(1 + Pick(Random, Original.Len() - 2));
		case EMutation::DuplicateLine:
		{
			const int32 Line = 1 + Pick(Random, Text.Num() - 1);
			Text.Insert(Text[Line], Line);
			return Join(Text);
		}
		case EMutation::SwapPropertyLines:
		{
			const TArray<int32> Pairs = Matching(Text, [&Text](int32 Index) { return Index + 1 < Text.Num() && !IsKeywordLine(Text[Index]) && !IsKeywordLine(Text[Index + 1]); });
			if (Pairs.Num() > 0)
			{
				const int32 Line = Pairs[Pick(Random, Pairs.Num())];
				Text.Swap(Line, Line + 1);
			}
			return Join(Text);
		}
		case EMutation::RespellKey:
		{
			const TArray<int32> Keyed = Matching(Text, [&Text](int32 Index) { return Index > 0 && Text[Index].Contains(TEXT("=")); });
			const int32 Line = Keyed[Pick(Random, Keyed.Num())];
			Text[Line] = RespellKey(Text[Line], Random);
			return Join(Text);
		}
		case EMutation::BreakPinId:
		{
			const TArray<int32> Records = Matching(Text, [&Text](int32 Index) { return Text[Index].Contains(TEXT("(PinId="), ESearchCase::CaseSensitive); });
			if (Records.Num() == 0)
			{
				return Original;
			}
			const int32 Line = Records[Pick(Random, Records.Num())];
			const int32 At = Text[Line].Find(TEXT("(PinId="), ESearchCase::CaseSensitive) + 7;
			static const TCHAR* const Replacements[] = {TEXT(""), TEXT("XYZ"), TEXT("00000000000000000000000000000000"), TEXT("0123456789ABCDEF0123456789ABCDE")};
			Text[Line] = Text[Line].Left(At) + Replacements[Pick(Random, 4)] + Text[Line].Mid(At + 32);
			return Join(Text);
		}
		case EMutation::InsertNul:
		{
			// "<NUL>" is written to the file as the NUL character.
			const int32 Line = 1 + Pick(Random, Text.Num() - 1);
			Text[Line].InsertAt(Pick(Random, Text[Line].Len() + 1), TEXT("<NUL>"));
			return Join(Text);
		}
		case EMutation::DoubleContent:
			return Original + Original;
		case EMutation::VanishClass:
		{
			const TArray<int32> Objects = Matching(Text, [&Text](int32 Index) { return Text[Index].Contains(TEXT("Begin Object Class=/Script/"), ESearchCase::CaseSensitive); });
			const int32 Line = Objects[Pick(Random, Objects.Num())];
			const int32 At = Text[Line].Find(TEXT("Class=/Script/"), ESearchCase::CaseSensitive) + 14;
			const int32 Dot = Text[Line].Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromStart, At);
			Text[Line].InsertAt(Dot + 1, TEXT("Vanished"));
			return Join(Text);
		}
		default:
			return Original;
		}
	}

	/** The reply's load_warnings, or none. */
	bool HasLoadWarnings(const FReply& Reply)
	{
		const TArray<TSharedPtr<FJsonValue>>* Warnings = nullptr;
		return Reply.Data() && Reply.Data()->TryGetArrayField(TEXT("load_warnings"), Warnings) && Warnings && Warnings->Num() > 0;
	}
}

TEST(PackageMutation, EveryMutantLoadsFaithfullyNamesItsLossOrIsRefusedWithTheReason)
{
	RoundTrip::EnsureWorld();
	std::mt19937 Random(46);
	constexpr int32 MutantsPerSample = 60;
	int32 Faithful = 0;
	int32 Declared = 0;
	int32 Refused = 0;
	for (const FSample& Sample : Samples)
	{
		const FString PackageName = Sample.Package;
		const FString File = RoundTrip::PackageFile(PackageName);
		const FString Body = FString(Sample.Body).Replace(TEXT("{asset}"), *PackageName, ESearchCase::CaseSensitive);
		FString Original;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Original, *File));
		Unload(PackageName);
		const FReply First = RoundTrip::Call(Sample.Handler, Body);
		ASSERT_FALSE(RoundTrip::MarksFailure(First)) << TCHAR_TO_UTF8(*First.Body);
		const FString Canonical = SavedText(PackageName);
		ASSERT_FALSE(Canonical.IsEmpty());
		for (int32 Index = 0; Index < MutantsPerSample; ++Index)
		{
			const EMutation Mutation = EMutation(Index % int32(EMutation::Count));
			const FString Mutant = Mutate(Original, Mutation, Random);
			SCOPED_TRACE(std::string(TCHAR_TO_UTF8(*PackageName)) + " mutant " + std::to_string(Index) + " (" + MutationName(Mutation) + ")");
			Unload(PackageName);
			const TArray<uint8> MutantBytes = RoundTrip::Utf8Bytes(Mutant);
			ASSERT_TRUE(FFileHelper::SaveArrayToFile(MutantBytes, *File));
			const FReply Reply = RoundTrip::Call(Sample.Handler, Body);
			EXPECT_TRUE(RoundTrip::FileBytes(PackageName) == MutantBytes) << "a read wrote the file";
			if (RoundTrip::MarksFailure(Reply))
			{
				// A refusal says why: never "not found" for a file that is there.
				EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("ASSET_LOAD_FAILED")) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_TRUE(Reply.ErrorMessage().Contains(TEXT("could not be loaded: "), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_FALSE(RoundTrip::IsLoaded(PackageName));
				++Refused;
			}
			else if (HasLoadWarnings(Reply))
			{
				// Said again by every later call, and an edit is kept in memory, never written over the file.
				EXPECT_TRUE(HasLoadWarnings(RoundTrip::Call(Sample.Handler, Body)));
				if (Sample.Edit)
				{
					const FReply Edited = RoundTrip::Call(Sample.Handler, FString(Sample.Edit).Replace(TEXT("{asset}"), *PackageName, ESearchCase::CaseSensitive));
					EXPECT_TRUE(HasLoadWarnings(Edited)) << TCHAR_TO_UTF8(*Edited.Body);
					EXPECT_TRUE(RoundTrip::FileBytes(PackageName) == MutantBytes) << "an edit wrote the damaged file over: " << TCHAR_TO_UTF8(*Edited.Body);
				}
				++Declared;
			}
			else
			{
				EXPECT_TEXT_EQ(SavedText(PackageName), Canonical) << "a silent change";
				++Faithful;
			}
		}
		Unload(PackageName);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Original, *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	}
	// The seed gives each outcome: a loop that only ever refused would prove little.
	EXPECT_GT(Faithful, 0);
	EXPECT_GT(Declared, 0);
	EXPECT_GT(Refused, 0);
}
