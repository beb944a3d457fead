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
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					Links += Pin->LinkedTo.Num();
				}
			}
		}
		return Links;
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
// loads it, and the reply says so; every link of the graph is still there.
TEST(PackageLoad, ADuplicatedNodeNameLoadsWholeAndTheReplySaysItWasRenamed)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const int32 LinksBefore = CountLinks(Package);
	ASSERT_GT(LinksBefore, 0);
	const FString Original = RoundTrip::FileText(Package);
	const FString Block = ObjectBlock(Original, TEXT("K2Node_CallFunction_8"));
	ASSERT_TRUE(Block.Contains(TEXT("Begin Object")));
	ReplaceFile(Package, Original.Replace(*Block, *(Block + Block), ESearchCase::CaseSensitive));

	const FReply Reply = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
	ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
	const TArray<FString> Warnings = LoadWarnings(Reply);
	ASSERT_EQ(Warnings.Num(), 1) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TRUE(Warnings[0].Contains(TEXT("Two objects named K2Node_CallFunction_8"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
	// Every link the graph had is there, and the copy's links besides.
	EXPECT_GE(CountLinks(Package), LinksBefore);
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

// A pin record whose id cannot be read is dropped, and the reply of the call that loaded it says so.
TEST(PackageLoad, ADroppedPinRecordIsAWarningInTheReply)
{
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FString Original = RoundTrip::FileText(Package);
	const int32 At = Original.Find(TEXT("(PinId="), ESearchCase::CaseSensitive) + 7;
	ReplaceFile(Package, Original.Left(At) + TEXT("NOT-A-GUID") + Original.Mid(At + 32));
	const FReply Reply = ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"));
	ASSERT_FALSE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
	const TArray<FString> Warnings = LoadWarnings(Reply);
	ASSERT_EQ(Warnings.Num(), 1) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TRUE(Warnings[0].Contains(TEXT("a pin record was dropped"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
	// The warning belongs to the call that loaded the package, not to the next one.
	EXPECT_EQ(LoadWarnings(ManageBlueprint(Package, TEXT(R"({"action":"get_class_default","property":"Health"})"))).Num(), 0);
	ReplaceFile(Package, Original);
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
