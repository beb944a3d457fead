#include "RoundTripTable.h"
#include "RoundTripWorld.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
	using RoundTrip::FReply;

	FReply ManageBlueprint(const FString& Package, const FString& Operations)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Package, *Operations));
	}

	/** The value get_class_default reads for the property. */
	FString ClassDefault(const FString& Package, const TCHAR* Property)
	{
		const FReply Reply = ManageBlueprint(Package, FString::Printf(TEXT(R"({"action":"get_class_default","property":"%s"})"), Property));
		return SorvanTestHandlers::TextOf(SorvanTestHandlers::ResultRecord(Reply), TEXT("value"));
	}

	void Unload(const FString& Package)
	{
		if (UPackage* Loaded = FindPackage(nullptr, *Package))
		{
			UnloadPackage(Loaded);
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	/** Unloads the package and writes Text as its file, as a hand edit or a damaged copy would leave it. */
	void ReplaceFile(const FString& Package, const FString& Text)
	{
		Unload(Package);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *RoundTrip::PackageFile(Package), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	}

	/** The lines of the first "Begin Object ... Name="<Name>"" block, its End Object line included. */
	FString ObjectBlock(const FString& Text, const FString& Name)
	{
		const int32 NameAt = Text.Find(FString::Printf(TEXT("Name=\"%s\""), *Name), ESearchCase::CaseSensitive);
		const int32 Start = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromEnd, NameAt) + 1;
		const int32 End = Text.Find(TEXT("End Object\n"), ESearchCase::CaseSensitive, ESearchDir::FromStart, NameAt) + 11;
		return Text.Mid(Start, End - Start);
	}

	/** The links of the Blueprint's event graphs, each side counted. */
	int32 CountLinks(const FString& Package)
	{
		const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), *Package, *FPackageName::GetLongPackageAssetName(Package)));
		int32 Links = 0;
		for (const UEdGraph* Graph : Blueprint ? Blueprint->UbergraphPages : TArray<TObjectPtr<UEdGraph>>())
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				for (const UEdGraphPin* Pin : Node ? Node->Pins : TArray<UEdGraphPin*>())
				{
					Links += Pin->LinkedTo.Num();
				}
			}
		}
		return Links;
	}

	/** Whether every link of the Blueprint's event graphs is held by both of its pins. */
	bool AllLinksTwoSided(const FString& Package)
	{
		const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), *Package, *FPackageName::GetLongPackageAssetName(Package)));
		for (const UEdGraph* Graph : Blueprint ? Blueprint->UbergraphPages : TArray<TObjectPtr<UEdGraph>>())
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				for (UEdGraphPin* Pin : Node ? Node->Pins : TArray<UEdGraphPin*>())
				{
					for (const UEdGraphPin* Other : Pin->LinkedTo)
					{
						if (!Other->LinkedTo.Contains(Pin))
						{
							return false;
						}
					}
				}
			}
		}
		return Blueprint != nullptr;
	}

	int32 EventGraphNodeCount(const FString& Package)
	{
		const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), *Package, *FPackageName::GetLongPackageAssetName(Package)));
		return Blueprint && Blueprint->UbergraphPages.Num() > 0 ? Blueprint->UbergraphPages[0]->Nodes.Num() : -1;
	}

	/** The nodes the Blueprint's event graph holds (no cleared entries) and the nodes the file nests in it. */
	TPair<int32, int32> EventGraphNodesListedAndNested(const FString& Package)
	{
		const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), *Package, *FPackageName::GetLongPackageAssetName(Package)));
		if (Blueprint == nullptr || Blueprint->UbergraphPages.Num() == 0)
		{
			return {-1, -1};
		}
		const UEdGraph* Graph = Blueprint->UbergraphPages[0];
		TArray<UObject*> Nested;
		GetObjectsWithOuter(Graph, Nested, false);
		return {Graph->Nodes.FilterByPredicate([](const UEdGraphNode* Node) { return Node != nullptr; }).Num(),
			Nested.FilterByPredicate([](const UObject* Object) { return Object->IsA(UEdGraphNode::StaticClass()); }).Num()};
	}

	TArray<FString> LoadWarnings(const FReply& Reply)
	{
		return SorvanTestHandlers::GetStrings(Reply.Data(), TEXT("load_warnings"));
	}
}

// Floats keep six decimals on the clipboard, as the engine shows them, and every bit in a package.
TEST(PackageText, NumbersKeepTheEngineFormOnTheClipboardAndEveryBitInPackages)
{
	RoundTrip::EnsureWorld();
	FString Node;
	const FString Package = RoundTrip::NewMaterial(Node);
	UMaterialExpressionScalarParameter* Scalar = FindObject<UMaterialExpressionScalarParameter>(nullptr,
		*FString::Printf(TEXT("%s.%s:%s"), *Package, *FPackageName::GetLongPackageAssetName(Package), *Node));
	ASSERT_NE(Scalar, nullptr);
	struct FCase
	{
		float Value;
		const TCHAR* Clipboard;
	};
	const FCase Cases[] = {
		{0.5f, TEXT("DefaultValue=0.500000")},
		{1e-7f, TEXT("DefaultValue=0.000000")},
		{0.123456789f, TEXT("DefaultValue=0.123457")},
		{3.4028235e38f, TEXT("DefaultValue=340282346638528859811704183484516925440.000000")},
		{1.4e-45f, TEXT("DefaultValue=0.000000")},
		{-2.5e-38f, TEXT("DefaultValue=-0.000000")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Clipboard));
		Scalar->DefaultValue = Case.Value;
		FString Clipboard;
		ObjectText::ExportProperties(Scalar, Clipboard);
		EXPECT_TRUE(Clipboard.Contains(Case.Clipboard, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Clipboard);
		FObjectTextExportOptions Exact;
		Exact.bRoundTripNumbers = true;
		FString Kept;
		ObjectText::ExportProperties(Scalar, Kept, Exact);
		Scalar->DefaultValue = 42.0f;
		TArray<FString> Lines;
		Kept.ParseIntoArrayLines(Lines);
		ASSERT_TRUE(ObjectText::ImportPropertyLines(Scalar, Lines, FObjectTextImportOptions()));
		EXPECT_EQ(std::memcmp(&Scalar->DefaultValue, &Case.Value, sizeof(float)), 0) << TCHAR_TO_UTF8(*Kept);
	}
}

// Class defaults of a Blueprint variable keep a false or zero, and an edited value outlives a
// reload and the compile after it; a variable added in the same batch takes its default at once.
TEST(ClassDefaults, EditedDefaultsSurviveAReloadAndTheCompileAfterIt)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FReply Set = ManageBlueprint(Package, TEXT(R"({"action":"set_class_default","property":"bIsActive","value":"false"},
		{"action":"set_class_default","property":"Health","value":"42.5"},
		{"action":"add_variable","name":"Warmup","type":"float","default_value":"3"},
		{"action":"set_class_default","property":"Warmup","value":"0"})"));
	ASSERT_FALSE(RoundTrip::MarksFailure(Set)) << TCHAR_TO_UTF8(*Set.Body);
	const FString Health = ClassDefault(Package, TEXT("Health"));
	EXPECT_TRUE(Health.StartsWith(TEXT("42.5"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Health);
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("bIsActive")), TEXT("False"));
	const FString Warmup = ClassDefault(Package, TEXT("Warmup"));
	EXPECT_TRUE(Warmup.StartsWith(TEXT("0"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warmup);

	Unload(Package);
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("bIsActive")), TEXT("False"));
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("Health")), Health);
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("Warmup")), Warmup);
	const FReply Compiled = RoundTrip::Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Package));
	ASSERT_FALSE(RoundTrip::MarksFailure(Compiled)) << TCHAR_TO_UTF8(*Compiled.Body);
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("bIsActive")), TEXT("False"));
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("Health")), Health);
	EXPECT_TEXT_EQ(ClassDefault(Package, TEXT("Warmup")), Warmup);
}

// A node block written twice loads whole: the second copy under a fresh name, as the engine
// loads it, in the graph the file nests it in, and the reply says so; every link of the graph is
// still there. The copy's links, which no other record names back, are named and not kept.
TEST(PackageLoad, ADuplicatedNodeNameLoadsWholeAndTheReplySaysItWasRenamed)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const int32 NodesBefore = EventGraphNodeCount(Package);
	const int32 LinksBefore = CountLinks(Package);
	ASSERT_GT(LinksBefore, 0);
	const FString Original = RoundTrip::FileText(Package);
	const FString Block = ObjectBlock(Original, TEXT("K2Node_CallFunction_8"));
	ASSERT_TRUE(Block.Contains(TEXT("Begin Object")));
	ReplaceFile(Package, Original.Replace(*Block, *(Block + Block), ESearchCase::CaseSensitive));

	const FReply Reply = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
	ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
	const TArray<FString> Warnings = LoadWarnings(Reply);
	ASSERT_GE(Warnings.Num(), 1) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TRUE(Warnings[0].Contains(TEXT("Two objects named K2Node_CallFunction_8"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
	for (int32 Index = 1; Index < Warnings.Num(); ++Index)
	{
		EXPECT_TRUE(Warnings[Index].Contains(TEXT("is not named back by that pin's record; the link is not kept"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[Index]);
	}
	EXPECT_EQ(EventGraphNodeCount(Package), NodesBefore + 1);
	EXPECT_EQ(CountLinks(Package), LinksBefore);
	EXPECT_TRUE(AllLinksTwoSided(Package));
}

// A malformed Begin Object line: the reply names the reason, the file stays as it is, and an edit
// that would save the part read is refused the same way.
TEST(PackageLoad, AnUnreadablePackageIsRefusedWithTheReasonAndNeverOverwritten)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FString Original = RoundTrip::FileText(Package);
	struct FCase
	{
		const char* Label;
		FString Text;
		const TCHAR* Reason;
	};
	const FCase Cases[] = {
		{"Begin Object without a name", Original.Replace(TEXT("Name=\"K2Node_CallFunction_8\""), TEXT("Name="), ESearchCase::CaseSensitive), TEXT("Begin Object without Name")},
		{"cut short", Original.Left(Original.Len() / 2), TEXT("cut short")},
		{"a value that cannot be read", Original.Replace(TEXT("NodePosX=1000"), TEXT("NodePosX=1000x"), ESearchCase::CaseSensitive), TEXT("NodePosX")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Label);
		ReplaceFile(Package, Case.Text);
		for (const TCHAR* Operations : {TEXT(R"({"action":"get_class_default"})"), TEXT(R"({"action":"add_variable","name":"Extra","type":"int"})")})
		{
			const FReply Reply = ManageBlueprint(Package, Operations);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("ASSET_LOAD_FAILED"));
			EXPECT_TRUE(Reply.ErrorMessage().Contains(Case.Reason, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.ErrorMessage());
			EXPECT_TEXT_EQ(RoundTrip::FileText(Package), Case.Text);
			EXPECT_FALSE(RoundTrip::IsLoaded(Package));
		}
	}
	ReplaceFile(Package, Original);
}

// A pin record whose id cannot be read keeps its pin, with a fresh id, and every link of it; each
// reply that reads the Blueprint says so, not only the one that loaded it.
TEST(PackageLoad, AMalformedPinIdGetsAFreshIdAndKeepsItsLinks)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const int32 LinksBefore = CountLinks(Package);
	const FString Original = RoundTrip::FileText(Package);
	// The "then" pin of BeginPlay, linked to the branch: only its own record loses the id.
	const FString Record = TEXT("(PinId=69EC68AF0A06C9EED559304E04378311,");
	ASSERT_TRUE(Original.Contains(Record, ESearchCase::CaseSensitive));
	for (const TCHAR* Broken : {TEXT("(PinId=NOT-A-GUID,"), TEXT("(PinId=00000000000000000000000000000000,"), TEXT("(PinId=,")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Broken));
		ReplaceFile(Package, Original.Replace(*Record, Broken, ESearchCase::CaseSensitive));
		for (int32 Call = 0; Call < 2; ++Call)
		{
			const FReply Reply = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
			ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
			const TArray<FString> Warnings = LoadWarnings(Reply);
			ASSERT_EQ(Warnings.Num(), 1) << TCHAR_TO_UTF8(*Reply.Body);
			EXPECT_TRUE(Warnings[0].Contains(TEXT("pin then had no valid PinId and was given a fresh one"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
		}
		EXPECT_EQ(CountLinks(Package), LinksBefore);
		EXPECT_TRUE(AllLinksTwoSided(Package));
	}
	ReplaceFile(Package, Original);
}

// Two nodes of one name (a bad merge): both load, the second under a fresh name, and the reply
// names both; the graph has as many nodes as the file.
TEST(PackageLoad, TwoNodesOfOneNameBothLoad)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const int32 NodesBefore = EventGraphNodeCount(Package);
	ASSERT_EQ(NodesBefore, 11);
	const int32 LinksBefore = CountLinks(Package);
	const FString Original = RoundTrip::FileText(Package);
	ReplaceFile(Package, Original.Replace(TEXT("K2Node_CallFunction_10"), TEXT("K2Node_CallFunction_8"), ESearchCase::CaseSensitive));

	const FReply Reply = RoundTrip::Call(&FSorvanixModule::HandleDescribeGraph, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"})"), *Package));
	ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
	const TArray<FString> Warnings = LoadWarnings(Reply);
	ASSERT_EQ(Warnings.Num(), 1) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TRUE(Warnings[0].Contains(TEXT("Two objects named K2Node_CallFunction_8"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
	EXPECT_TRUE(Warnings[0].Contains(TEXT("the second is loaded as K2Node_CallFunction_"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
	EXPECT_EQ(EventGraphNodeCount(Package), NodesBefore);
	EXPECT_EQ(CountLinks(Package), LinksBefore);
	ReplaceFile(Package, Original);
}

namespace
{
	using FToolHandler = FSorvanixModule::FToolHandler;

	struct FRequest
	{
		FToolHandler Handler = nullptr;
		/** {asset}: the asset's object path. */
		const TCHAR* Body = nullptr;
	};

	/** A package damaged the way a bad merge, a crashed tool or a hand edit leaves it, and what its loads must name. */
	struct FDamage
	{
		const char* Label;
		std::function<FString()> MakePackage;
		std::function<FString(const FString&)> Damage;
		/** A text the load warnings must hold. */
		const TCHAR* Named;
		std::vector<FRequest> Reads;
		/** An edit whose tool saves what it changed; none when the asset's tools do not save. */
		FRequest Edit = FRequest();
	};

	const TCHAR* const GetDefault = TEXT(R"({"blueprint":"{asset}","operations":[{"action":"get_class_default","property":"Health"}]})");
	const TCHAR* const AddVariable = TEXT(R"({"blueprint":"{asset}","operations":[{"action":"add_variable","name":"AfterDamage","type":"int"}]})");
	const TCHAR* const DescribeEvents = TEXT(R"({"blueprint":"{asset}","graph":"EventGraph"})");
	/** The link of BeginPlay's "then" to the branch, as the event's record names it. */
	const TCHAR* const ExecLink = TEXT("LinkedTo=(K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B116,)");
	/** The start of the record of Print String's "InString" pin in the event graph. */
	const TCHAR* const InStringRecord = TEXT("(PinId=075865C406A74C45CD6450DFB6F4C077,PinName=\"InString\",");

	FString Replaced(const FString& Text, const TCHAR* From, const TCHAR* To)
	{
		EXPECT_TRUE(Text.Contains(From, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(From);
		return Text.Replace(From, To, ESearchCase::CaseSensitive);
	}

	/** The text without the entry of the graph list Key (on the Blueprint's own line) that names Graph, as a list edited by hand or merged badly leaves it. */
	FString WithoutListEntry(const FString& Text, const TCHAR* Key, const TCHAR* Graph)
	{
		const int32 ListAt = Text.Find(FString::Printf(TEXT("\n   %s=("), Key), ESearchCase::CaseSensitive);
		const int32 EntryEnd = Text.Find(FString::Printf(TEXT(":%s'\""), Graph), ESearchCase::CaseSensitive, ESearchDir::FromStart, ListAt);
		const int32 LineEnd = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromStart, ListAt + 1);
		EXPECT_TRUE(ListAt != INDEX_NONE && EntryEnd != INDEX_NONE && EntryEnd < LineEnd) << TCHAR_TO_UTF8(Key) << " " << TCHAR_TO_UTF8(Graph);
		int32 Begin = Text.Find(TEXT("\"/Script/Engine.EdGraph'"), ESearchCase::CaseSensitive, ESearchDir::FromEnd, EntryEnd);
		int32 End = EntryEnd + FCString::Strlen(Graph) + 3;
		if (Text[Begin - 1] == TEXT(','))
		{
			--Begin;
		}
		else if (Text[End] == TEXT(','))
		{
			++End;
		}
		return Text.Left(Begin) + Text.Mid(End);
	}

	FString ObjectPath(const FString& Package)
	{
		return Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package);
	}

	FReply CallOn(const FRequest& Request, const FString& Package)
	{
		return RoundTrip::Call(Request.Handler, FString(Request.Body).Replace(TEXT("{asset}"), *ObjectPath(Package), ESearchCase::CaseSensitive));
	}

	bool AllHold(const TArray<FString>& Texts, const TCHAR* Part)
	{
		return Texts.Num() > 0 && Texts.ContainsByPredicate([Part](const FString& Text) { return Text.Contains(Part, ESearchCase::CaseSensitive); });
	}

	std::vector<FDamage> Damages()
	{
		const auto Sample = [](const TCHAR* Path) { return [Path]() { return RoundTrip::CopySample(Path); }; };
		const auto Swap = [](const TCHAR* From, const TCHAR* To) { return [From, To](const FString& Text) { return Replaced(Text, From, To); }; };
		const FToolHandler Manage = &FSorvanixModule::HandleManageBlueprint;
		const FToolHandler Describe = &FSorvanixModule::HandleDescribeGraph;
		const FToolHandler Export = &FSorvanixModule::HandleExportT3D;
		const FToolHandler Animation = &FSorvanixModule::HandleManageAnimation;
		const std::vector<FRequest> BlueprintReads = {{Describe, DescribeEvents}, {Export, DescribeEvents}, {Manage, GetDefault}};
		// Reads that do not compile: a Blueprint whose loss breaks its compile.
		const std::vector<FRequest> GraphReads = {{Describe, DescribeEvents}, {Export, DescribeEvents}};
		const TCHAR* const Actor = TEXT("/Game/Blueprints/BP_DemoActor");
		return {
			{"a node of a class that no longer exists", Sample(Actor),
				Swap(TEXT("Class=/Script/BlueprintGraph.K2Node_CustomEvent Name="), TEXT("Class=/Script/BlueprintGraph.K2Node_Vanished Name=")),
				TEXT("Unknown class /Script/BlueprintGraph.K2Node_Vanished"), BlueprintReads, {Manage, AddVariable}},
			{"a graph of a class that no longer exists", Sample(Actor),
				Swap(TEXT("Class=/Script/Engine.EdGraph Name=\"GetPrompt\""), TEXT("Class=/Script/Engine.VanishedGraph Name=\"GetPrompt\"")),
				TEXT("Unknown class /Script/Engine.VanishedGraph"), BlueprintReads, {Manage, AddVariable}},
			{"a component of a class that no longer exists", Sample(Actor),
				Swap(TEXT("Class=/Script/Engine.PointLightComponent Name="), TEXT("Class=/Script/Engine.VanishedLightComponent Name=")),
				TEXT("Unknown class /Script/Engine.VanishedLightComponent"), BlueprintReads, {Manage, AddVariable}},
			{"a pin record with a malformed PinId", Sample(Actor), Swap(TEXT("(PinId=69EC68AF0A06C9EED559304E04378311,"), TEXT("(PinId=69EC68AF0A06,")),
				TEXT("had no valid PinId"), BlueprintReads, {Manage, AddVariable}},
			{"a NUL inside a line", Sample(Actor),
				Swap(TEXT("(PinId=C5E447DDD189DAAEB3E7168C30147D97,"), TEXT("(PinId=C5E447DDD189DAAEB3E7168C30147D97,<NUL>")),
				TEXT("holds a NUL character"), BlueprintReads, {Manage, AddVariable}},
			{"the file's content doubled", Sample(Actor), [](const FString& Text) { return Text + Text; }, TEXT("Two objects named"), BlueprintReads,
				{Manage, AddVariable}},
			{"two nodes of one name", Sample(Actor), Swap(TEXT("K2Node_CallFunction_10"), TEXT("K2Node_CallFunction_8")), TEXT("Two objects named K2Node_CallFunction_8"),
				BlueprintReads, {Manage, AddVariable}},
			{"a child whose parent Blueprint is missing", Sample(TEXT("/Game/Blueprints/BP_DemoChildActor")),
				Swap(TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor_C"), TEXT("/Game/Blueprints/BP_Vanished.BP_Vanished_C")), TEXT("BP_Vanished"),
				{{&FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"{asset}"})")}}, {Manage, AddVariable}},
			{"a widget of a class that no longer exists", []() { return RoundTrip::NewWidgetBlueprint(); },
				Swap(TEXT("Class=/Script/UMG.CanvasPanel "), TEXT("Class=/Script/UMG.VanishedPanel ")), TEXT("Unknown class /Script/UMG.VanishedPanel"),
				{{&FSorvanixModule::HandleDescribeWidget, TEXT(R"({"widget":"{asset}"})")}}, {Manage, AddVariable}},
			{"a material parameter of a class that no longer exists", []() { FString Node; return RoundTrip::NewMaterial(Node); },
				Swap(TEXT("Class=/Script/Engine.MaterialExpressionScalarParameter "), TEXT("Class=/Script/Engine.MaterialExpressionVanished ")),
				TEXT("Unknown class /Script/Engine.MaterialExpressionVanished"), {{&FSorvanixModule::HandleDescribeMaterial, TEXT(R"({"material":"{asset}"})")}}},
			{"a blend space sample whose animation is missing", Sample(TEXT("/Game/Characters/BS_WalkRun")),
				Swap(TEXT("/Game/Characters/AS_Walk.AS_Walk"), TEXT("/Game/Characters/AS_Vanished.AS_Vanished")), TEXT("AS_Vanished"),
				{{Animation, TEXT(R"({"asset":"{asset}","operations":[{"action":"get"}]})")}},
				{Animation, TEXT(R"({"asset":"{asset}","operations":[{"action":"set_axis","axis":"x","name":"Pace"}]})")}},
			// Links whose entry names no pin: the wire would vanish, and the next save would drop it for good.
			{"a link entry whose PinId is not hex", Sample(Actor), Swap(ExecLink, TEXT("LinkedTo=(K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B11Z,)")),
				TEXT("names no pin (its PinId is not a GUID)"), BlueprintReads, {Manage, AddVariable}},
			{"a link entry whose PinId no pin has", Sample(Actor), Swap(ExecLink, TEXT("LinkedTo=(K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B117,)")),
				TEXT("names no pin of the graph"), BlueprintReads, {Manage, AddVariable}},
			{"a link entry whose PinId has 31 digits", Sample(Actor), Swap(ExecLink, TEXT("LinkedTo=(K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B11,)")),
				TEXT("names no pin (its PinId is not a GUID)"), BlueprintReads, {Manage, AddVariable}},
			{"a link entry naming a node the graph lacks", Sample(Actor), Swap(ExecLink, TEXT("LinkedTo=(K2Node_Vanished_5 8795CF9277DC167317E6D63C6A59B117,)")),
				TEXT("its link to K2Node_Vanished_5 8795CF9277DC167317E6D63C6A59B117 names no pin of the graph"), BlueprintReads, {Manage, AddVariable}},
			{"a link entry without its blank", Sample(Actor), Swap(ExecLink, TEXT("LinkedTo=(K2Node_IfThenElse_58795CF9277DC167317E6D63C6A59B116,)")),
				TEXT("names no pin (it has no blank between the node name and the PinId)"), BlueprintReads, {Manage, AddVariable}},
			{"an empty link entry", Sample(Actor), Swap(ExecLink, TEXT("LinkedTo=(,)")), TEXT("names no pin (it is empty)"), BlueprintReads, {Manage, AddVariable}},
			{"both ends of a link damaged", Sample(Actor),
				[](const FString& Text)
				{
					return Replaced(Replaced(Text, ExecLink, TEXT("LinkedTo=(K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B11Z,)")),
						TEXT("LinkedTo=(K2Node_Event_28 69EC68AF0A06C9EED559304E04378311,)"), TEXT("LinkedTo=(K2Node_Event_28 69EC68AF0A06C9EED559304E0437831Z,)"));
				},
				TEXT("LinkedTo entry \"K2Node_Event_28 69EC68AF0A06C9EED559304E0437831Z\" names no pin"), BlueprintReads, {Manage, AddVariable}},
			// A key written twice: only the last value is read.
			{"a graph's key given twice", Sample(Actor), Swap(TEXT("      bAllowDeletion=False\n"), TEXT("      bAllowDeletion=False\n      bAllowDeletion=True\n")),
				TEXT("bAllowDeletion is given twice: the later value True is kept, False is not"), BlueprintReads, {Manage, AddVariable}},
			{"a pin's DefaultValue given twice", Sample(Actor), Swap(InStringRecord, TEXT("(PinId=075865C406A74C45CD6450DFB6F4C077,PinName=\"InString\",DefaultValue=\"Lost\",")),
				TEXT("pin InString: DefaultValue is given twice: the later value \"Hello\" is kept, \"Lost\" is not"), BlueprintReads, {Manage, AddVariable}},
			{"a widget graph's key given twice", []() { return RoundTrip::NewWidgetBlueprint(); },
				Swap(TEXT("bAllowDeletion=False\n"), TEXT("bAllowDeletion=False\n      bAllowDeletion=True\n")), TEXT("bAllowDeletion is given twice"),
				{{&FSorvanixModule::HandleDescribeWidget, TEXT(R"({"widget":"{asset}"})")}}, {Manage, AddVariable}},
			{"a material parameter's name given twice", []() { return RoundTrip::NewParameterMaterial(); },
				Swap(TEXT("ParameterName=\"Rough\"\n"), TEXT("ParameterName=\"Gloss\"\n         ParameterName=\"Rough\"\n")),
				TEXT("ParameterName is given twice: the later value \"Rough\" is kept, \"Gloss\" is not"), {{&FSorvanixModule::HandleDescribeMaterial, TEXT(R"({"material":"{asset}"})")}}},
			// Text the loader reads past: it would not be in the next save.
			{"a top-level block of another kind", Sample(Actor), Swap(TEXT("End AssetRegistryTags\n"), TEXT("End AssetRegistryTags\nBegin Thumbnail Name=\"BP_DemoActor\"\n   Size=64\nEnd Thumbnail\n")),
				TEXT("lines 11-13: a block \"Begin Thumbnail Name=\"BP_DemoActor\"\" is not objects; it is not kept"), BlueprintReads, {Manage, AddVariable}},
			{"a comment line", Sample(Actor), Swap(TEXT("      bAllowDeletion=False\n"), TEXT("      bAllowDeletion=False\n; merged by hand\n")),
				TEXT("line 45: the comment \"; merged by hand\" is not kept"), BlueprintReads, {Manage, AddVariable}},
			{"text after the package's end", Sample(Actor), [](const FString& Text) { return Text + TEXT("<<<<<<< merged\n"); },
				TEXT("15 bytes after its \"End Package\" line are not read (\"<<<<<<< merged\")"), BlueprintReads, {Manage, AddVariable}},
			{"a key no pin record has", Sample(Actor), Swap(InStringRecord, TEXT("(PinId=075865C406A74C45CD6450DFB6F4C077,PinName=\"InString\",bLegacyFlag=True,")),
				TEXT("pin InString: bLegacyFlag=True is no field of a pin record; it is not kept"), BlueprintReads, {Manage, AddVariable}},
			{"a pin flag that is not True or False", Sample(Actor), Swap(TEXT("PinType.bIsConst=True,DefaultValue=\"Hello\""), TEXT("PinType.bIsConst=Maybe,DefaultValue=\"Hello\"")),
				TEXT("pin InString: PinType.bIsConst=Maybe is not True or False; it is read as False"), BlueprintReads, {Manage, AddVariable}},
			{"a pin direction that is no direction", Sample(Actor), Swap(TEXT("(PinId=C57217082E54D8E524DFDE2E9619820E,PinName=\"then\",Direction=\"EGPD_Output\""),
				TEXT("(PinId=C57217082E54D8E524DFDE2E9619820E,PinName=\"then\",Direction=\"EGPD_Sideways\"")),
				TEXT("pin then: Direction=\"EGPD_Sideways\" is not EGPD_Input or EGPD_Output; it is read as EGPD_Input"), BlueprintReads, {Manage, AddVariable}},
			// A graph no list of the Blueprint names, whose nodes do not say which list it belongs in.
			{"an empty graph no list names", Sample(Actor),
				Swap(TEXT("   End Object\n   ParentClass="), TEXT("   End Object\n   Begin Object Class=/Script/Engine.EdGraph Name=\"Stray\" Flags=\"Transactional\"\n   End Object\n   ParentClass=")),
				TEXT("graph Stray is in none of the Blueprint's graph lists, and its nodes do not say which it belongs in; it is not kept"), BlueprintReads, {Manage, AddVariable}},
			// An object written twice: the second block neither replaces nor joins the first in silence.
			{"a class's defaults written twice", Sample(Actor),
				[](const FString& Text)
				{
					// The defaults' "Begin Object" line again, with a value of its own.
					const int32 At = Text.Find(TEXT("Name=\"Default__"), ESearchCase::CaseSensitive);
					const int32 LineBegin = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromEnd, At) + 1;
					const FString Again = Text.Mid(LineBegin, Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromStart, At) + 1 - LineBegin) + TEXT("   Health=50.000000\nEnd Object\n");
					return Replaced(Text, TEXT("   Light=None\nEnd Object\n"), *(TEXT("   Light=None\nEnd Object\n") + Again));
				},
				TEXT("Health is given twice: the later value 50.000000 is kept, 100.000000 is not"), BlueprintReads, {Manage, AddVariable}},
			{"an object opened again without a Class", Sample(Actor),
				Swap(TEXT("   End Object\n   ParentClass="), TEXT("   End Object\n   Begin Object Name=\"EventGraph\"\n      bAllowRenaming=False\n   End Object\n   ParentClass=")),
				TEXT(":EventGraph gives no Class; its lines are read into the first block of that name"), BlueprintReads, {Manage, AddVariable}},
			// Object references of pin records that no object answers: each is read as None.
			{"a pin's type naming a class the editor lacks", Sample(Actor),
				Swap(TEXT("PinType.PinSubCategoryObject=\"/Script/CoreUObject.Class'/Script/Engine.KismetMathLibrary'\""),
					TEXT("PinType.PinSubCategoryObject=\"/Script/CoreUObject.Class'/Game/Vanished/BPFL_Gone.BPFL_Gone_C'\"")),
				TEXT("pin self: PinType.PinSubCategoryObject=\"/Script/CoreUObject.Class'/Game/Vanished/BPFL_Gone.BPFL_Gone_C'\" names no object this editor has; it is read as None"),
				GraphReads, {Manage, AddVariable}},
			{"a record no node holds", Sample(Actor),
				Swap(TEXT("NodeGuid=BF37EB5F9F146050E0FCD9BA1AC79CDD\n"), TEXT("NodeGuid=BF37EB5F9F146050E0FCD9BA1AC79CDD\n         CustomProperties Breakpoint (Enabled=True)\n")),
				TEXT(":EventGraph.K2Node_Event_28: the record \"CustomProperties Breakpoint (Enabled=True)\" is no record this object holds; it is not kept"), BlueprintReads, {Manage, AddVariable}},
			{"a record no graph holds", Sample(Actor), Swap(TEXT("      bAllowDeletion=False\n"), TEXT("      bAllowDeletion=False\n      CustomProperties Pin (PinId=1C358E497A886AD4AEE68514D9E1B6FE,PinName=\"Stray\",)\n")),
				TEXT(":UserConstructionScript: the record \"CustomProperties Pin (PinId=1C358E497A886AD4AEE68514D9E1B6FE,PinName=\"Stray\",)\" is no record this object holds"),
				BlueprintReads, {Manage, AddVariable}},
			{"a user-defined pin's type the editor lacks", Sample(Actor),
				Swap(TEXT("UserDefinedPin (PinName=\"Prompt\",PinType=(PinCategory=\"text\")"),
					TEXT("UserDefinedPin (PinName=\"Prompt\",PinType=(PinCategory=\"struct\",PinSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\")")),
				TEXT("user-defined pin Prompt: PinType=(PinCategory=\"struct\",PinSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\") cannot be read whole"),
				GraphReads, {Manage, AddVariable}},
			{"a user-defined pin record that cannot be read", Sample(Actor),
				Swap(TEXT("UserDefinedPin (PinName=\"Prompt\",PinType=(PinCategory=\"text\"),DesiredPinDirection=EGPD_Input)"), TEXT("UserDefinedPin PinName=\"Prompt\"")),
				TEXT("the user-defined pin record \"PinName=\"Prompt\"\" cannot be read; the pin is not kept"), GraphReads, {Manage, AddVariable}},
			{"a pin's value type the editor lacks", Sample(Actor),
				Swap(InStringRecord, TEXT("(PinId=075865C406A74C45CD6450DFB6F4C077,PinName=\"InString\",PinType.PinValueType=(TerminalCategory=\"struct\",")
					TEXT("TerminalSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\"),")),
				TEXT("pin InString: PinType.PinValueType.TerminalSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\" names no object this editor has"),
				BlueprintReads, {Manage, AddVariable}},
		};
	}
}

// A package whose load dropped or changed something: every reply that reads or edits it names the
// loss, an edit is kept in memory but never saved over the file (the reply says so and why), and
// only a save asked for by name writes it, naming what the file loses; what it wrote loads whole.
TEST(PackageLoad, ALossyLoadIsNamedInEveryReplyAndNeverSavedOverInSilence)
{
	for (const FDamage& Case : Damages())
	{
		SCOPED_TRACE(Case.Label);
		const FString Package = Case.MakePackage();
		const TArray<uint8> Damaged = RoundTrip::Utf8Bytes(Case.Damage(RoundTrip::FileText(Package)));
		Unload(Package);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Damaged, *RoundTrip::PackageFile(Package)));

		for (int32 Round = 0; Round < 2; ++Round)
		{
			for (const FRequest& Read : Case.Reads)
			{
				const FReply Reply = CallOn(Read, Package);
				ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_TRUE(AllHold(LoadWarnings(Reply), Case.Named)) << "round " << Round << ": " << TCHAR_TO_UTF8(*Reply.Body);
			}
		}
		if (Case.Edit.Handler)
		{
			// The edit itself succeeds (a child without its parent does not compile, which its reply says too).
			const FReply Edited = CallOn(Case.Edit, Package);
			EXPECT_EQ(Edited.Status, 200);
			EXPECT_TRUE(SorvanTestHandlers::ResultRecord(Edited).IsValid() && SorvanTestHandlers::ResultRecord(Edited)->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Edited.Body);
			bool bSaved = true;
			ASSERT_TRUE(Edited.Data().IsValid() && Edited.Data()->TryGetBoolField(TEXT("saved"), bSaved)) << TCHAR_TO_UTF8(*Edited.Body);
			EXPECT_FALSE(bSaved);
			EXPECT_TRUE(Edited.DataText(TEXT("save_error")).Contains(Case.Named, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Edited.Body);
			EXPECT_TRUE(AllHold(LoadWarnings(Edited), Case.Named)) << TCHAR_TO_UTF8(*Edited.Body);
		}
		EXPECT_TRUE(RoundTrip::FileBytes(Package) == Damaged) << "the damaged file was written over";

		const FReply Saved = RoundTrip::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *ObjectPath(Package)));
		ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_TRUE(AllHold(SorvanTestHandlers::GetStrings(Saved.Data(), TEXT("saved_without")), Case.Named)) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_FALSE(RoundTrip::FileBytes(Package) == Damaged);
		Unload(Package);
		const FReply Reloaded = CallOn(Case.Reads[0], Package);
		ASSERT_FALSE(RoundTrip::MarksFailure(Reloaded)) << TCHAR_TO_UTF8(*Reloaded.Body);
		EXPECT_EQ(LoadWarnings(Reloaded).Num(), 0) << TCHAR_TO_UTF8(*Reloaded.Body);
	}
}

// A pin's default object the editor lacks is no loss: the pin keeps the path and the file keeps the
// line, so reads name nothing, an edit saves, and the compile does not miss a default it never reads
// (a static call's hidden self).
TEST(PackageLoad, APinsMissingDefaultObjectIsKeptByItsPath)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FString Vanished = TEXT("DefaultObject=\"/Script/Engine.Default__VanishedLibrary\"");
	const FString Damaged = Replaced(RoundTrip::FileText(Package), TEXT("DefaultObject=\"/Script/Engine.Default__KismetMathLibrary\""), *Vanished);
	ASSERT_TRUE(Damaged.Contains(Vanished));
	ReplaceFile(Package, Damaged);
	const FReply Edited = CallOn({&FSorvanixModule::HandleManageBlueprint, AddVariable}, Package);
	ASSERT_FALSE(RoundTrip::MarksFailure(Edited)) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_EQ(LoadWarnings(Edited).Num(), 0) << TCHAR_TO_UTF8(*Edited.Body);
	// The edit's save wrote the file, the kept path with it.
	EXPECT_TRUE(RoundTrip::FileText(Package).Contains(TEXT("AfterDamage"))) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_TRUE(RoundTrip::FileText(Package).Contains(Vanished));
	Unload(Package);
	const FReply Reloaded = CallOn({&FSorvanixModule::HandleManageBlueprint, GetDefault}, Package);
	ASSERT_FALSE(RoundTrip::MarksFailure(Reloaded)) << TCHAR_TO_UTF8(*Reloaded.Body);
	EXPECT_EQ(LoadWarnings(Reloaded).Num(), 0) << TCHAR_TO_UTF8(*Reloaded.Body);
	const FReply Saved = RoundTrip::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *ObjectPath(Package)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
	EXPECT_TRUE(RoundTrip::FileText(Package).Contains(Vanished));
}

// A node renamed in the file to the name of another loads under a fresh name, named; it stays in
// the graph the file nests it in, and the links other nodes' records give it under its old name
// are kept by their PinIds (unique in a file). A link entry whose node name alone is stale is
// kept the same way, and nothing is lost to name.
TEST(PackageLoad, ANodeRenamedInTheFileStaysInItsGraphWithEveryLink)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const TPair<int32, int32> NodesBefore = EventGraphNodesListedAndNested(Package);
	ASSERT_EQ(NodesBefore.Key, 11);
	const int32 LinksBefore = CountLinks(Package);
	const FString Original = RoundTrip::FileText(Package);
	struct FCase
	{
		const char* Label;
		const TCHAR* From;
		const TCHAR* To;
		/** What the reply names; none when nothing is lost. */
		const TCHAR* Named;
	};
	const FCase Cases[] = {
		{"a node renamed to another's name", TEXT("Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_10\""),
			TEXT("Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CustomEvent_0\""), TEXT("Two objects named K2Node_CustomEvent_0")},
		{"a link entry naming a node by a stale name", TEXT("LinkedTo=(K2Node_IfThenElse_5 8795CF9277DC167317E6D63C6A59B116,)"),
			TEXT("LinkedTo=(K2Node_Branch_5 8795CF9277DC167317E6D63C6A59B116,)"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Label);
		ReplaceFile(Package, Replaced(Original, Case.From, Case.To));
		const FReply Reply = RoundTrip::Call(&FSorvanixModule::HandleDescribeGraph, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"})"), *Package));
		ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
		if (Case.Named)
		{
			EXPECT_TRUE(AllHold(LoadWarnings(Reply), Case.Named)) << TCHAR_TO_UTF8(*Reply.Body);
		}
		else
		{
			EXPECT_EQ(LoadWarnings(Reply).Num(), 0) << TCHAR_TO_UTF8(*Reply.Body);
		}
		EXPECT_EQ(EventGraphNodesListedAndNested(Package), NodesBefore);
		EXPECT_EQ(CountLinks(Package), LinksBefore);
		EXPECT_TRUE(AllLinksTwoSided(Package));
	}
	ReplaceFile(Package, Original);
}

// A graph no list of its Blueprint names (a list edited by hand or merged badly) goes back to the
// list its own nodes say: a function entry, a macro's tunnels, an event graph's events, an entry of
// an interface's function. Nothing is
// lost, so nothing is named, and the graph is still there after a save and a reload.
TEST(PackageLoad, AGraphNoListNamesGoesBackToTheListItsNodesSay)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FString Original = RoundTrip::FileText(Package);
	struct FCase
	{
		const TCHAR* List;
		const TCHAR* Graph;
		/** The list it goes back to; none for the first interface's graphs. */
		TArray<TObjectPtr<UEdGraph>> UBlueprint::*Expected;
	};
	const FCase Cases[] = {
		{TEXT("FunctionGraphs"), TEXT("ApplyDamage"), &UBlueprint::FunctionGraphs},
		{TEXT("MacroGraphs"), TEXT("PrintIfActive"), &UBlueprint::MacroGraphs},
		{TEXT("UbergraphPages"), TEXT("EventGraph"), &UBlueprint::UbergraphPages},
		{TEXT("ImplementedInterfaces"), TEXT("GetPrompt"), nullptr},
	};
	const auto ListHolds = [&Package](TArray<TObjectPtr<UEdGraph>> UBlueprint::*List, const TCHAR* Graph)
	{
		const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *ObjectPath(Package));
		const TArray<TObjectPtr<UEdGraph>>* Graphs = !Blueprint ? nullptr : List ? &(Blueprint->*List) : Blueprint->ImplementedInterfaces.Num() > 0 ? &Blueprint->ImplementedInterfaces[0].Graphs : nullptr;
		return Graphs && Graphs->ContainsByPredicate([Graph](const UEdGraph* Listed) { return Listed && Listed->GetName() == Graph; });
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Graph));
		ReplaceFile(Package, WithoutListEntry(Original, Case.List, Case.Graph));
		const FReply Reply = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
		ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_EQ(LoadWarnings(Reply).Num(), 0) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TRUE(ListHolds(Case.Expected, Case.Graph));
		const FReply Saved = RoundTrip::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *ObjectPath(Package)));
		ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
		Unload(Package);
		const FReply Reloaded = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
		EXPECT_FALSE(RoundTrip::MarksFailure(Reloaded)) << TCHAR_TO_UTF8(*Reloaded.Body);
		EXPECT_EQ(LoadWarnings(Reloaded).Num(), 0) << TCHAR_TO_UTF8(*Reloaded.Body);
		EXPECT_TRUE(ListHolds(Case.Expected, Case.Graph));
	}
	ReplaceFile(Package, Original);
}

// A package that loses thousands of things: every reply lists the first 50 and says how many more,
// the edit's save error too, and the save asked for by name; the edit is still not saved over it.
TEST(PackageLoad, EveryReplyListsTheFirstFiftyLossesAndHowManyMore)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	FString Comments;
	for (int32 Index = 0; Index < 120; ++Index)
	{
		Comments += FString::Printf(TEXT("; note %d\n"), Index);
	}
	ReplaceFile(Package, Replaced(RoundTrip::FileText(Package), TEXT("End AssetRegistryTags\n"), *(TEXT("End AssetRegistryTags\n") + Comments)));
	const TArray<uint8> Damaged = RoundTrip::FileBytes(Package);
	const FReply Read = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
	const TArray<FString> Warnings = LoadWarnings(Read);
	ASSERT_EQ(Warnings.Num(), 51) << TCHAR_TO_UTF8(*Read.Body);
	EXPECT_TEXT_CONTAINS(Warnings[0], TEXT("line 11: the comment \"; note 0\" is not kept"));
	EXPECT_TEXT_CONTAINS(Warnings[49], TEXT("line 60: the comment \"; note 49\" is not kept"));
	EXPECT_TEXT_EQ(Warnings[50], TEXT("... 70 more not listed"));
	const FReply Edited = ManageBlueprint(Package, TEXT(R"({"action":"add_variable","name":"AfterLosses","type":"int"})"));
	EXPECT_EQ(LoadWarnings(Edited).Num(), 51) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_TEXT_CONTAINS(Edited.DataText(TEXT("save_error")), TEXT("; ... 70 more not listed"));
	EXPECT_TRUE(RoundTrip::FileBytes(Package) == Damaged);
	const FReply Saved = RoundTrip::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *ObjectPath(Package)));
	const TArray<FString> Without = SorvanTestHandlers::GetStrings(Saved.Data(), TEXT("saved_without"));
	ASSERT_EQ(Without.Num(), 51) << TCHAR_TO_UTF8(*Saved.Body);
	EXPECT_TEXT_EQ(Without[50], TEXT("... 70 more not listed"));
}

// A lossy asset renamed keeps naming its loss at its new path, where an edit is not saved either.
TEST(PackageLoad, ARenamedLossyAssetStillNamesItsLoss)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	ReplaceFile(Package, Replaced(RoundTrip::FileText(Package), TEXT("Class=/Script/BlueprintGraph.K2Node_CustomEvent Name="), TEXT("Class=/Script/BlueprintGraph.K2Node_Vanished Name=")));
	const TCHAR* const Loss = TEXT("Unknown class /Script/BlueprintGraph.K2Node_Vanished");
	ASSERT_TRUE(AllHold(LoadWarnings(ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"))), Loss));
	const FString NewName = FPackageName::GetLongPackageAssetName(Package) + TEXT("_Moved");
	const FReply Renamed = RoundTrip::Call(&FSorvanixModule::HandleManageAsset,
		FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s","new_name":"%s"})"), *ObjectPath(Package), *NewName));
	ASSERT_FALSE(RoundTrip::MarksFailure(Renamed)) << TCHAR_TO_UTF8(*Renamed.Body);
	const FString Moved = FPackageName::GetLongPackagePath(Package) + TEXT("/") + NewName;
	const FReply Edited = ManageBlueprint(Moved, TEXT(R"({"action":"add_variable","name":"AfterRename","type":"int"})"));
	EXPECT_TRUE(AllHold(LoadWarnings(Edited), Loss)) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_TRUE(Edited.DataText(TEXT("save_error")).Contains(Loss, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_TEXT_EQ(RoundTrip::FileText(Moved), TEXT(""));
}

namespace
{
	/** The pin of that name on a node of the Blueprint's event graph, or null. */
	UEdGraphPin* FindEventGraphPin(const FString& Package, const TCHAR* PinName)
	{
		const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s.%s"), *Package, *FPackageName::GetLongPackageAssetName(Package)));
		for (const UEdGraphNode* Node : Blueprint && Blueprint->UbergraphPages.Num() > 0 ? Blueprint->UbergraphPages[0]->Nodes : TArray<TObjectPtr<UEdGraphNode>>())
		{
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->PinName.ToString().Equals(PinName, ESearchCase::CaseSensitive))
				{
					return Pin;
				}
			}
		}
		return nullptr;
	}

	int32 Occurrences(const FString& Text, const TCHAR* Part)
	{
		int32 Count = 0;
		for (int32 At = Text.Find(Part, ESearchCase::CaseSensitive); At != INDEX_NONE; At = Text.Find(Part, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
		{
			++Count;
		}
		return Count;
	}

	/**
	 * Two Print String nodes as another engine's editor writes them: the first has pins this
	 * engine's Print String lacks (a plugin's parameters): one with a value, one linked to the
	 * second node, one with neither.
	 */
	const TCHAR* const ForeignPinsText = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"ForeignPrint\"\n"
		"   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\n"
		"   NodePosX=1400\n"
		"   NodeGuid=GUID_FOREIGN\n"
		"   CustomProperties Pin (PinId=LINK_EXEC,PinName=\"execute\",PinType.PinCategory=\"exec\")\n"
		"   CustomProperties Pin (PinId=LINK_THEN,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n"
		"   CustomProperties Pin (PinId=LINK_VALUE,PinName=\"PluginChannel\",PinType.PinCategory=\"string\",DefaultValue=\"Overlay\",AutogeneratedDefaultValue=\"Main\")\n"
		"   CustomProperties Pin (PinId=LINK_UNUSED,PinName=\"PluginUnused\",PinType.PinCategory=\"string\",DefaultValue=\"Main\",AutogeneratedDefaultValue=\"Main\")\n"
		"   CustomProperties Pin (PinId=LINK_RESULT,PinName=\"PluginResult\",Direction=\"EGPD_Output\",PinType.PinCategory=\"string\",LinkedTo=(ForeignSecond LINK_SECONDIN,))\n"
		"End Object\n"
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"ForeignSecond\"\n"
		"   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\n"
		"   NodePosX=1700\n"
		"   NodeGuid=GUID_SECOND\n"
		"   CustomProperties Pin (PinId=LINK_SECONDIN,PinName=\"InString\",PinType.PinCategory=\"string\",LinkedTo=(ForeignPrint LINK_RESULT,))\n"
		"End Object\n");
}

// A pasted node's pins that this engine's node lacks are kept as orphans when they are in use
// (linked, or holding a value other than their default), through a save and a reload, as the
// engine keeps them when it rebuilds a node; a compile names each once.
TEST(OrphanedPins, APinTheNodeLacksKeepsItsValueAndLinksAndCompileNamesItOnce)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FReply Injected = RoundTrip::Call(&FSorvanixModule::HandleInjectT3D,
		FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Package, *RoundTrip::JsonText(ForeignPinsText)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Injected)) << TCHAR_TO_UTF8(*Injected.Body);
	for (int32 Round = 0; Round < 2; ++Round)
	{
		SCOPED_TRACE(Round == 0 ? "pasted" : "reloaded");
		const UEdGraphPin* Valued = FindEventGraphPin(Package, TEXT("PluginChannel"));
		ASSERT_NE(Valued, nullptr);
		EXPECT_TRUE(Valued->bOrphanedPin);
		EXPECT_TEXT_EQ(Valued->DefaultValue, TEXT("Overlay"));
		const UEdGraphPin* Linked = FindEventGraphPin(Package, TEXT("PluginResult"));
		ASSERT_NE(Linked, nullptr);
		EXPECT_TRUE(Linked->bOrphanedPin);
		ASSERT_EQ(Linked->LinkedTo.Num(), 1);
		EXPECT_TEXT_EQ(Linked->LinkedTo[0]->PinName.ToString(), TEXT("InString"));
		EXPECT_EQ(FindEventGraphPin(Package, TEXT("PluginUnused")), nullptr);

		const FReply Compiled = RoundTrip::Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Package));
		EXPECT_EQ(Occurrences(Compiled.Body, TEXT("'PluginChannel'")), 1) << TCHAR_TO_UTF8(*Compiled.Body);
		EXPECT_EQ(Occurrences(Compiled.Body, TEXT("'PluginResult'")), 1) << TCHAR_TO_UTF8(*Compiled.Body);
		EXPECT_FALSE(Compiled.Body.Contains(TEXT("orphaned pin"))) << TCHAR_TO_UTF8(*Compiled.Body);
		RoundTrip::SaveIfDirty(Package);
		Unload(Package);
		ASSERT_FALSE(RoundTrip::MarksFailure(ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"))));
	}
}

// A paste that names a macro's pins as an older editor did ("exec" and "then" on IncrementFloat,
// whose exec pins are blanks) does not end silently on orphaned pins: the reply names each pin the
// node lacks, and the compile names it too.
TEST(OrphanedPins, AMacroPinThePasteNamesButTheMacroLacksIsNamedInTheReply)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const TCHAR* const Text = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CustomEvent Name=\"OldEvent\"\n"
		"   CustomFunctionName=\"OldStep\"\n"
		"   NodeGuid=GUID_OLDEVENT\n"
		"   CustomProperties Pin (PinId=LINK_EVTHEN,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",LinkedTo=(OldStep LINK_STEPIN,))\n"
		"End Object\n"
		"Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"OldStep\"\n"
		"   MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:IncrementFloat'\",GraphBlueprint=\"/Script/Engine.Blueprint'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros'\")\n"
		"   NodePosX=300\n"
		"   NodeGuid=GUID_OLDSTEP\n"
		"   CustomProperties Pin (PinId=LINK_STEPIN,PinName=\"exec\",PinType.PinCategory=\"exec\",LinkedTo=(OldEvent LINK_EVTHEN,))\n"
		"   CustomProperties Pin (PinId=LINK_STEPOUT,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n"
		"End Object\n");
	const FReply Injected = RoundTrip::Call(&FSorvanixModule::HandleInjectT3D,
		FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Package, *RoundTrip::JsonText(Text)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Injected)) << TCHAR_TO_UTF8(*Injected.Body);
	const FString Warnings = FString::Join(SorvanTestHandlers::GetStrings(Injected.Data(), TEXT("import_warnings")), TEXT("\n"));
	EXPECT_TEXT_CONTAINS(Warnings, TEXT("WARNING: Node 'OldStep' (IncrementFloat) has no input pin 'exec': the text's links and value for it are kept on an orphaned pin"));
	// The unlinked "then" held nothing: it is not kept, so there is nothing to name.
	EXPECT_EQ(Occurrences(Warnings, TEXT("pin 'then'")), 0) << TCHAR_TO_UTF8(*Warnings);
	const FReply Compiled = RoundTrip::Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Package));
	EXPECT_EQ(Occurrences(Compiled.Body, TEXT("'exec'")), 1) << TCHAR_TO_UTF8(*Compiled.Body);
}

// A Widget Blueprint cannot take a parent class that holds it: every instance would hold itself.
TEST(WidgetClasses, AParentClassThatHoldsTheBlueprintIsACircularReference)
{
	const FString Inner = RoundTrip::NewWidgetBlueprint();
	const FString Outer = RoundTrip::NewWidgetBlueprint();
	const FString InnerName = FPackageName::GetLongPackageAssetName(Inner);
	const FReply Placed = RoundTrip::Call(&FSorvanixModule::HandleEditWidget,
		FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"add_widget","class":"%s","name":"Held","parent":"%s"}]})"), *Outer, *InnerName, *RoundTrip::RootWidgetName(Outer)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Placed)) << TCHAR_TO_UTF8(*Placed.Body);
	const FString Before = RoundTrip::FileText(Inner);
	const FReply Reply = ManageBlueprint(Inner, FString::Printf(TEXT(R"({"action":"set_parent_class","parent_class_path":"%s.%s_C"})"),
		*Outer, *FPackageName::GetLongPackageAssetName(Outer)));
	const TSharedPtr<FJsonObject> Record = SorvanTestHandlers::ResultRecord(Reply);
	EXPECT_TEXT_EQ(SorvanTestHandlers::TextOf(Record, TEXT("error_code")), TEXT("CIRCULAR_REFERENCE")) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_EQ(RoundTrip::FileText(Inner), Before);
}

// An edit that fails after loading another asset leaves that asset loaded and usable.
TEST(FailedEdits, AFailedOperationLeavesNoHalfLoadedAssetBehind)
{
	const FString SequencePackage = RoundTrip::CopySample(TEXT("/Game/Characters/AS_Walk"));
	Unload(SequencePackage);
	const FString Sequence = SequencePackage + TEXT(".") + FPackageName::GetLongPackageAssetName(SequencePackage);
	const FString MontagePackage = RoundTrip::NewMontage();
	const FString Montage = MontagePackage + TEXT(".") + FPackageName::GetLongPackageAssetName(MontagePackage);
	const FReply Failed = RoundTrip::Call(&FSorvanixModule::HandleManageAnimation,
		FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"add_segment","animation":"%s","play_rate":1e39}]})"), *Montage, *Sequence));
	EXPECT_TRUE(RoundTrip::MarksFailure(Failed)) << TCHAR_TO_UTF8(*Failed.Body);
	const FReply Read = RoundTrip::Call(&FSorvanixModule::HandleManageAnimation, FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"get"}]})"), *Sequence));
	EXPECT_FALSE(RoundTrip::MarksFailure(Read)) << TCHAR_TO_UTF8(*Read.Body);
	const FReply Added = RoundTrip::Call(&FSorvanixModule::HandleManageAnimation,
		FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"add_segment","animation":"%s"}]})"), *Montage, *Sequence));
	EXPECT_FALSE(RoundTrip::MarksFailure(Added)) << TCHAR_TO_UTF8(*Added.Body);
}

// A NUL anywhere in a request is refused with its key named, before any tool runs.
TEST(RequestTexts, ANulIsRefusedWithItsKeyNamed)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FString Before = RoundTrip::FileText(Package);
	const FReply Reply = RoundTrip::Call(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[
		{"action":"set_pin_default","node":"K2Node_CallFunction_8","pin":"InString","value":"a\u0000b"}]})"), *Package));
	EXPECT_EQ(Reply.Status, 400);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("INVALID_VALUE"));
	EXPECT_TRUE(Reply.ErrorMessage().StartsWith(TEXT("'operations[0].value' must not contain the NUL character"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.ErrorMessage());
	EXPECT_TEXT_EQ(RoundTrip::FileText(Package), Before);
}
