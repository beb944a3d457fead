#include "ReadingTestWorld.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "SorvanixTruncation.h"

#include <gtest/gtest.h>

using namespace ReadingTest;

namespace
{
	const TCHAR* const Actor = TEXT("/Game/Blueprints/BP_DemoActor");

	FReply Export(FSorvanixModule& Module, const FString& Extra)
	{
		return Call(Module, &FSorvanixModule::HandleExportT3D, FString::Printf(TEXT(R"({"blueprint":"%s"%s})"), Actor, *Extra));
	}

	/** Node blocks only: a page's closing marker is not one. */
	int32 CountBlocks(const FString& T3D)
	{
		int32 Count = 0;
		for (const FString& Block : FSorvanixTruncation::SplitT3DIntoNodeBlocks(T3D))
		{
			Count += Block.TrimStart().StartsWith(TEXT("Begin Object"), ESearchCase::CaseSensitive) ? 1 : 0;
		}
		return Count;
	}

	bool HasBlock(const FString& T3D, const TCHAR* Name)
	{
		return T3D.Contains(FString::Printf(TEXT("Name=\"%s\""), Name), ESearchCase::CaseSensitive);
	}
}

TEST(BlueprintReadingExport, WholeGraphListsEveryNodeAndStripsByDefault)
{
	FSorvanixModule Module;
	const FReply Stripped = Export(Module, TEXT(""));
	ASSERT_EQ(Stripped.Status, 200) << ToUtf8(Stripped.Body);
	const TSharedPtr<FJsonObject> Data = Stripped.Data();
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("graph")), TEXT("EventGraph"));
	EXPECT_EQ(Data->GetIntegerField(TEXT("node_count")), 11);
	const TArray<TSharedPtr<FJsonValue>> Nodes = Data->GetArrayField(TEXT("nodes"));
	ASSERT_EQ(Nodes.Num(), 11);
	EXPECT_EQ(CountBlocks(Data->GetStringField(TEXT("t3d"))), 11);
	const TSharedPtr<FJsonObject> Branch = Nodes[2]->AsObject();
	EXPECT_TEXT_EQ(Branch->GetStringField(TEXT("name")), TEXT("K2Node_IfThenElse_5"));
	EXPECT_TEXT_EQ(Branch->GetStringField(TEXT("class")), TEXT("K2Node_IfThenElse"));
	EXPECT_TEXT_EQ(Branch->GetStringField(TEXT("title")), TEXT("Branch"));
	EXPECT_TRUE(Branch->HasTypedField<EJson::Number>(TEXT("x")) && Branch->HasTypedField<EJson::Number>(TEXT("y")));
	for (const TCHAR* Key : {TEXT("total_nodes"), TEXT("offset"), TEXT("limit"), TEXT("returned_nodes")})
	{
		EXPECT_FALSE(Data->HasField(Key)) << ToUtf8(Key);
	}

	const FString Raw = Export(Module, TEXT(R"(,"strip":false)")).Data()->GetStringField(TEXT("t3d"));
	EXPECT_LT(Data->GetStringField(TEXT("t3d")).Len(), Raw.Len());
	EXPECT_TRUE(Raw.Contains(TEXT("PinType.bIsWeakPointer=False"), ESearchCase::CaseSensitive));
}

TEST(BlueprintReadingExport, ChosenNodesAndTheirNeighbours)
{
	struct FSelectCase
	{
		const TCHAR* Extra;
		TArray<const TCHAR*> Expected;
	};
	const FSelectCase Cases[] = {
		{TEXT(R"(,"nodes":["k2node_ifthenelse_5"])"), {TEXT("K2Node_IfThenElse_5")}},
		// Event, getter and loop are wired to the branch; the getter feeds one pin only, the loop comes once.
		{TEXT(R"(,"nodes":["K2Node_IfThenElse_5"],"include_linked":true)"),
			{TEXT("K2Node_IfThenElse_5"), TEXT("K2Node_Event_28"), TEXT("K2Node_VariableGet_7"), TEXT("K2Node_MacroInstance_1")}},
		{TEXT(R"(,"nodes":["Nope","AlsoNope"],"include_linked":true)"), {}},
		{TEXT(R"(,"nodes":"K2Node_IfThenElse_5")"), {}},
	};
	FSorvanixModule Module;
	for (const FSelectCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Extra));
		const TSharedPtr<FJsonObject> Data = Export(Module, Case.Extra).Data();
		ASSERT_TRUE(Data.IsValid());
		const FString T3D = Data->GetStringField(TEXT("t3d"));
		EXPECT_EQ(Data->GetArrayField(TEXT("nodes")).Num(), 11);
		if (FString(Case.Extra).Contains(TEXT("\"nodes\":\"")))
		{
			// Not an array: the whole graph.
			EXPECT_EQ(CountBlocks(T3D), 11);
			continue;
		}
		EXPECT_EQ(CountBlocks(T3D), Case.Expected.Num());
		for (const TCHAR* Name : Case.Expected)
		{
			EXPECT_TRUE(HasBlock(T3D, Name)) << ToUtf8(Name);
		}
		if (Case.Expected.IsEmpty())
		{
			EXPECT_TRUE(T3D.IsEmpty());
		}
	}
}

TEST(BlueprintReadingExport, PagingIsClampedAndOnlyWhenAsked)
{
	struct FPageCase
	{
		const TCHAR* Extra;
		bool bPaged;
		int32 Offset;
		int32 Limit;
		int32 Returned;
	};
	const FPageCase Cases[] = {
		{TEXT(R"(,"offset":-3)"), false, 0, 0, 11},
		{TEXT(R"(,"offset":0)"), true, 0, 50, 11},
		{TEXT(R"(,"offset":10,"limit":0)"), true, 10, 50, 1},
		{TEXT(R"(,"offset":-3,"limit":5)"), true, 0, 5, 5},
		{TEXT(R"(,"offset":4.9,"limit":3.7)"), true, 4, 3, 3},
		{TEXT(R"(,"offset":1e300,"limit":1e300)"), true, MAX_int32, MAX_int32, 0},
		{TEXT(R"(,"offset":9,"limit":-1e300)"), true, 9, 50, 2},
		{TEXT(R"(,"offset":"x","limit":null)"), false, 0, 0, 11},
	};
	FSorvanixModule Module;
	for (const FPageCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Extra));
		const TSharedPtr<FJsonObject> Data = Export(Module, Case.Extra).Data();
		ASSERT_TRUE(Data.IsValid());
		const FString T3D = Data->GetStringField(TEXT("t3d"));
		EXPECT_EQ(CountBlocks(T3D), Case.Returned);
		ASSERT_EQ(Data->HasField(TEXT("total_nodes")), Case.bPaged);
		if (!Case.bPaged)
		{
			continue;
		}
		EXPECT_EQ(Data->GetIntegerField(TEXT("total_nodes")), 11);
		EXPECT_EQ(Data->GetIntegerField(TEXT("offset")), Case.Offset);
		EXPECT_EQ(Data->GetIntegerField(TEXT("limit")), Case.Limit);
		EXPECT_EQ(Data->GetIntegerField(TEXT("returned_nodes")), Case.Returned);
	}
	// A page that ends early says where the next one starts.
	const FString FirstPage = Export(Module, TEXT(R"(,"offset":0,"limit":4)")).Data()->GetStringField(TEXT("t3d"));
	EXPECT_TRUE(FirstPage.EndsWith(TEXT("\n[showing nodes 0-3 of 11, use offset=4 to see more]\n"), ESearchCase::CaseSensitive));
}
