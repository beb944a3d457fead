// Page calls reach the bridge only in the shape its table gives: name, argument count and JSON types.
#include "Chat/SorvanixBridge.h"

#include "Misc/GameThread.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	// One page call: the function name, its arguments as JSON value texts, whether Invoke should
	// run it, and the JSON result text expected when it runs.
	struct FCallCase
	{
		const TCHAR* Name;
		TArray<FString> Args;
		bool bRuns;
		const TCHAR* Result;
	};

	// Only calls that need no module: refusals happen before anything runs.
	const FCallCase CallCases[] = {
		{TEXT("nosuchfunction"), {}, false, TEXT("")},
		{TEXT("readimagebase64"), {}, false, TEXT("")},
		{TEXT("readimagebase64"), {TEXT("\"a\""), TEXT("\"b\"")}, false, TEXT("")},
		{TEXT("readimagebase64"), {TEXT("7")}, false, TEXT("")},
		{TEXT("readimagebase64"), {TEXT("null")}, false, TEXT("")},
		{TEXT("readimagebase64"), {TEXT("\"unterminated")}, false, TEXT("")},
		{TEXT("movequeued"), {TEXT("\"id\""), TEXT("1.5")}, false, TEXT("")},
		{TEXT("sendmessage"), {TEXT("\"text\""), TEXT("\"true\"")}, false, TEXT("")},
		{TEXT("readimagebase64"), {TEXT("\"../shot\"")}, true, TEXT("\"\"")},
		{TEXT("ReadImageBase64"), {TEXT("\"C:shot\"")}, true, TEXT("\"\"")},
		{TEXT("readimagebase64"), {TEXT("\"dir/shot\"")}, true, TEXT("\"\"")},
		{TEXT("getclipboardimage"), {}, true, TEXT("\"\"")},
		{TEXT("getcodexenvwarning"), {}, true, TEXT("\"\"")},
	};
}

// Each case goes through Invoke on one bridge in the transient package; a refused case must leave
// an error message, and a case that runs must set Result to the expected text, which here is an
// empty JSON string for each case that runs.
TEST(ChatBridge, RefusesCallsThatDoNotMatchTheTableAndRunsThoseThatDo)
{
	USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
	for (const FCallCase& Case : CallCases)
	{
		// Starts as "unset" so a call that runs but never writes Result fails the comparison.
		FString Result = TEXT("unset");
		FString Error;
		EXPECT_EQ(Bridge->Invoke(Case.Name, Case.Args, Result, Error), Case.bRuns) << TCHAR_TO_UTF8(Case.Name) << " " << TCHAR_TO_UTF8(*Error);
		if (Case.bRuns)
		{
			EXPECT_TEXT_EQ(Result, FString(Case.Result));
		}
		else
		{
			EXPECT_FALSE(Error.IsEmpty()) << TCHAR_TO_UTF8(Case.Name);
		}
	}
}

TEST(ChatBridge, ListsEveryPageFunctionOnceInLowerCase)
{
	const TArray<FString> Names = USorvanixBridge::GetFunctionNames();
	// The exact count fixes the table size, so adding or removing a page function must change this
	// number.
	EXPECT_EQ(Names.Num(), 75);
	TSet<FString> Seen;
	for (const FString& Name : Names)
	{
		// The compare is case-sensitive, so any capital letter in a listed name fails; the
		// "ReadImageBase64" case above still runs through Invoke.
		EXPECT_TRUE(Name.Equals(Name.ToLower(), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Name);
		EXPECT_FALSE(Seen.Contains(Name)) << TCHAR_TO_UTF8(*Name);
		Seen.Add(Name);
	}
}

// The page learns that a restart was refused for unsaved work: the call answers false and nothing exits.
TEST(ChatBridge, ARestartRefusedForUnsavedWorkAnswersFalse)
{
	USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
	// A fresh package marked dirty gives the editor unsaved work, which the restart call must see.
	UPackage* Unsaved = CreatePackage(TEXT("/Game/BridgeRestartProbe"));
	Unsaved->SetDirtyFlag(true);
	FString Result;
	FString Error;
	EXPECT_TRUE(Bridge->Invoke(TEXT("restarteditor"), {}, Result, Error)) << TCHAR_TO_UTF8(*Error);
	// Cleared right after the call so the dirty package does not reach later tests.
	Unsaved->SetDirtyFlag(false);
	EXPECT_TEXT_EQ(Result, FString(TEXT("false")));
	// Invoke itself succeeds; the refusal shows only as the "false" result and as no engine exit
	// being requested.
	EXPECT_FALSE(IsEngineExitRequested());
}
