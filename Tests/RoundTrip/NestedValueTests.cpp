#include "RoundTripWorld.h"

#include "Components/Widget.h"
#include "Engine/MemberReference.h"
#include "InputCoreStructs.h"
#include "Misc/FeedbackContext.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
	using RoundTrip::FReply;

	FString ObjectPath(const FString& Package)
	{
		return Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package);
	}

	void Unload(const FString& Package)
	{
		if (UPackage* Loaded = FindPackage(nullptr, *Package))
		{
			UnloadPackage(Loaded);
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	FString Replaced(const FString& Text, const TCHAR* From, const TCHAR* To)
	{
		EXPECT_TRUE(Text.Contains(From, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(From);
		return Text.Replace(From, To, ESearchCase::CaseSensitive);
	}

	/** Unloads the package and writes its file damaged by Damage, as a bad merge leaves it; the damaged bytes. */
	TArray<uint8> Damage(const FString& Package, const std::function<FString(const FString&)>& Damaged)
	{
		const FString Text = Damaged(RoundTrip::FileText(Package));
		Unload(Package);
		const TArray<uint8> Bytes = RoundTrip::Utf8Bytes(Text);
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *RoundTrip::PackageFile(Package)));
		return Bytes;
	}

	FReply ManageAsset(const TCHAR* Action, const FString& Package, const FString& Extra = FString())
	{
		return RoundTrip::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"%s","asset_path":"%s"%s})"), Action, *ObjectPath(Package), *Extra));
	}

	TArray<FString> Strings(const FReply& Reply, const TCHAR* Key)
	{
		return SorvanTestHandlers::GetStrings(Reply.Data(), Key);
	}

	bool AnyHolds(const TArray<FString>& Texts, const TCHAR* Part)
	{
		return Texts.ContainsByPredicate([Part](const FString& Text) { return Text.Contains(Part, ESearchCase::CaseSensitive); });
	}

	/** Places a text block named Name on the canvas of the widget Blueprint Package, and saves it. */
	void PlaceTextBlock(const FString& Package, const TCHAR* Name, bool bIsVariable)
	{
		const FReply Placed = RoundTrip::Call(&FSorvanixModule::HandleEditWidget,
			FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"add_widget","class":"TextBlock","name":"%s","parent":"%s","is_variable":%s}]})"), *Package, Name,
				*RoundTrip::RootWidgetName(Package), bIsVariable ? TEXT("true") : TEXT("false")));
		EXPECT_FALSE(RoundTrip::MarksFailure(Placed)) << TCHAR_TO_UTF8(*Placed.Body);
		RoundTrip::SaveIfDirty(Package);
	}

	/** A saved Widget Blueprint whose canvas holds a text block "Label" (a canvas slot, a variable); its package name. */
	FString WidgetWithChild()
	{
		const FString Package = RoundTrip::NewWidgetBlueprint();
		PlaceTextBlock(Package, TEXT("Label"), true);
		return Package;
	}

	/** WidgetWithChild with a second text block "Other", no variable, beside "Label"; its package name. */
	FString WidgetWithTwoChildren()
	{
		const FString Package = WidgetWithChild();
		PlaceTextBlock(Package, TEXT("Other"), false);
		return Package;
	}

	/** WidgetWithTwoChildren whose Blueprint also has a float variable "Score"; its package name. */
	FString WidgetWithTwoChildrenAndVariable()
	{
		const FString Package = WidgetWithTwoChildren();
		const FReply Added = RoundTrip::Call(&FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"add_variable","name":"Score","type":"float"}]})"), *Package));
		EXPECT_FALSE(RoundTrip::MarksFailure(Added)) << TCHAR_TO_UTF8(*Added.Body);
		RoundTrip::SaveIfDirty(Package);
		return Package;
	}

	/** A saved material instance whose scalar parameter "Rough" is overridden with 0.5; its package name. */
	FString InstanceWithOverride()
	{
		const FString Package = RoundTrip::NewMaterialInstance();
		const FReply Set = RoundTrip::Call(&FSorvanixModule::HandleSetMaterialInstanceParameter,
			FString::Printf(TEXT(R"({"instance":"%s","parameters":[{"type":"scalar","name":"Rough","value":0.5}]})"), *Package));
		EXPECT_FALSE(RoundTrip::MarksFailure(Set)) << TCHAR_TO_UTF8(*Set.Body);
		RoundTrip::SaveIfDirty(Package);
		return Package;
	}

	/** A package and the damage its file gets; Named: what the load must name. */
	struct FDamageRow
	{
		const char* Label;
		std::function<FString()> MakePackage;
		std::function<FString(const FString&)> Damage;
		const TCHAR* Named;
	};

	/** The text with Line added as the first line of the object whose "Begin Object" line holds Header. */
	std::function<FString(const FString&)> LineIn(const TCHAR* Header, const TCHAR* Line)
	{
		return [Header, Line](const FString& Text)
		{
			const int32 BlockAt = Text.Find(Header, ESearchCase::CaseSensitive);
			const int32 LineEnd = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromStart, BlockAt);
			EXPECT_TRUE(BlockAt != INDEX_NONE && LineEnd != INDEX_NONE) << TCHAR_TO_UTF8(Header);
			return Text.Left(LineEnd + 1) + TEXT("            ") + Line + TEXT("\n") + Text.Mid(LineEnd + 1);
		};
	}

	std::function<FString()> Sample(const TCHAR* Path)
	{
		return [Path]() { return RoundTrip::CopySample(Path); };
	}

	std::function<FString(const FString&)> Swap(const TCHAR* From, const TCHAR* To)
	{
		return [From, To](const FString& Text) { return Replaced(Text, From, To); };
	}
}

// A key given twice inside one value (a struct's member, a map's key), a value that does not read
// and a declaration given twice lose something, in every asset kind: the load names what was kept
// and what was not, the package is never written in silence, a copy of it is no more lossy-free
// than it is, and a save by name (of it or of its copy) lists the loss in "saved_without".
TEST(NestedValues, WhatALoadCannotKeepInsideAValueIsNamedAndCarriedToCopies)
{
	const std::vector<FDamageRow> Rows = {
		{"a struct member given twice in a class default", Sample(TEXT("/Game/Blueprints/BP_DemoChildActor")),
			Swap(TEXT("Loadout=(Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B=30,"),
				TEXT("Loadout=(Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B=30,Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B=45,")),
			TEXT("member Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B of the S_DemoLoadout value is given twice: the later value 45 is kept, 30 is not")},
		{"a map key given twice in an enumeration's display names", Sample(TEXT("/Game/Blueprints/E_DemoTeam")),
			Swap(TEXT("(\"E_DemoTeam::NewEnumerator1\", INVTEXT(\"Blue\"))"), TEXT("(\"E_DemoTeam::NewEnumerator1\", INVTEXT(\"Blue\")),(\"E_DemoTeam::NewEnumerator0\", INVTEXT(\"Green\"))")),
			TEXT("key \"E_DemoTeam::NewEnumerator0\" of the DisplayNameMap map is given twice: the later value INVTEXT(\"Green\") is kept, INVTEXT(\"Red\") is not")},
		{"an enumerator whose Value is no number", Sample(TEXT("/Game/Blueprints/E_DemoTeam")), Swap(TEXT("NewEnumerator1\" Value=1"), TEXT("NewEnumerator1\" Value=one")),
			TEXT("the enumerator E_DemoTeam::NewEnumerator1 has Value=one, which is no whole number; it takes the value 1")},
		{"an enumerator declared twice", Sample(TEXT("/Game/Blueprints/E_DemoTeam")),
			Swap(TEXT("NewEnumerator1\" Value=1\n"), TEXT("NewEnumerator1\" Value=1\n   CustomProperties Enumerator Name=\"E_DemoTeam::NewEnumerator0\" Value=2\n")),
			TEXT("the enumerator E_DemoTeam::NewEnumerator0 is declared twice: the first (Value=0) is kept, the later (Value=2) is not")},
		{"a structure member declared twice", Sample(TEXT("/Game/Blueprints/S_DemoLoadout")),
			Swap(TEXT("(VarName=\"Weapon_1_6B9A1D10D9594CB4EF0F99F3AC4668B9\""), TEXT("(VarName=\"Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B\"")),
			TEXT("the member Rounds_0_096C7ED5A2DB2F44224C7F49C6DDBD0B is declared twice: the first (int) is kept, the later (name) is not")},
		{"a montage section's name given twice", Sample(TEXT("/Game/Characters/AM_JumpLand")),
			Swap(TEXT(",SectionName=\"Default\",NextSectionName=\"Land\""), TEXT(",SectionName=\"Default\",SectionName=\"Intro\",NextSectionName=\"Land\"")),
			TEXT("member SectionName of the CompositeSection value is given twice: the later value \"Intro\" is kept, \"Default\" is not")},
		{"a record a class default does not hold", Sample(TEXT("/Game/Blueprints/BP_DemoActor")), Swap(TEXT("   Messages=()\n"), TEXT("   Messages=()\n   CustomProperties Vanished (Level=3)\n")),
			TEXT("the record \"CustomProperties Vanished (Level=3)\" is no record this object holds; it is not kept")},
		{"a material instance's parameter value given twice", &InstanceWithOverride, Swap(TEXT(",ParameterValue="), TEXT(",ParameterValue=0.25,ParameterValue=")),
			TEXT("member ParameterValue of the ScalarParameterValue value is given twice: the later value")},
		{"a widget slot's offset given twice", &WidgetWithChild, LineIn(TEXT("Class=/Script/UMG.CanvasPanelSlot Name="), TEXT("LayoutData=(Offsets=(Left=7,Left=12))")),
			TEXT("member Left of the Margin value is given twice: the later value 12 is kept, 7 is not")},
		{"a member given twice inside a text block's Slate colour", &WidgetWithChild,
			LineIn(TEXT("Class=/Script/UMG.TextBlock Name=\"Label\""), TEXT("ColorAndOpacity=(SpecifiedColor=(R=1,R=0.5,G=0,B=0,A=1),ColorUseRule=UseColor_Specified)")),
			TEXT("member R of the LinearColor value is given twice: the later value 0.5 is kept, 1 is not")},
		{"a member given twice inside a node's function reference", Sample(TEXT("/Game/Blueprints/BP_DemoActor")),
			Swap(TEXT("FunctionReference=(MemberName=\"ApplyDamage\",bSelfContext=True)"), TEXT("FunctionReference=(MemberName=\"Vanished\",MemberName=\"ApplyDamage\",bSelfContext=True)")),
			TEXT("member MemberName of the MemberReference value is given twice: the later value \"ApplyDamage\" is kept, \"Vanished\" is not")},
		{"two widgets whose names differ in letter case", &WidgetWithTwoChildren, Swap(TEXT("Other"), TEXT("label")),
			TEXT("Two objects named label in ")},
		{"a widget variable's GUID given twice", &WidgetWithChild, Swap(TEXT("WidgetVariableNameToGuidMap=(("), TEXT("WidgetVariableNameToGuidMap=((\"Label\", 00000000000000000000000000000001),(")),
			TEXT("of the WidgetVariableNameToGuidMap map is given twice: the later value")},
	};
	for (const FDamageRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		const FString Package = Row.MakePackage();
		const TArray<uint8> Damaged = Damage(Package, Row.Damage);

		const FString CopyName = FPackageName::GetLongPackageAssetName(Package) + TEXT("_Copy");
		const FReply Copied = ManageAsset(TEXT("duplicate"), Package, FString::Printf(TEXT(R"(,"new_name":"%s")"), *CopyName));
		ASSERT_FALSE(RoundTrip::MarksFailure(Copied)) << TCHAR_TO_UTF8(*Copied.Body);
		EXPECT_TRUE(AnyHolds(Strings(Copied, TEXT("load_warnings")), Row.Named)) << TCHAR_TO_UTF8(*Copied.Body);

		const FString Copy = FPackageName::GetLongPackagePath(Package) + TEXT("/") + CopyName;
		const FReply CopySaved = ManageAsset(TEXT("save"), Copy);
		ASSERT_FALSE(RoundTrip::MarksFailure(CopySaved)) << TCHAR_TO_UTF8(*CopySaved.Body);
		EXPECT_TRUE(AnyHolds(Strings(CopySaved, TEXT("saved_without")), Row.Named)) << TCHAR_TO_UTF8(*CopySaved.Body);
		EXPECT_TRUE(RoundTrip::FileBytes(Package) == Damaged) << "the damaged file was written over";

		const FReply Saved = ManageAsset(TEXT("save"), Package);
		ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_TRUE(AnyHolds(Strings(Saved, TEXT("saved_without")), Row.Named)) << TCHAR_TO_UTF8(*Saved.Body);
		Unload(Package);
		const FReply Reloaded = ManageAsset(TEXT("duplicate"), Package, FString::Printf(TEXT(R"(,"new_name":"%sAgain")"), *CopyName));
		ASSERT_FALSE(RoundTrip::MarksFailure(Reloaded)) << TCHAR_TO_UTF8(*Reloaded.Body);
		EXPECT_EQ(Strings(Reloaded, TEXT("load_warnings")).Num(), 0) << TCHAR_TO_UTF8(*Reloaded.Body);
	}
}

// A struct with a text form of its own reads the values inside it through the struct reader, which
// tells the caller's device what it cannot keep: a member given twice, a number that does not read.
TEST(NestedValues, AStructWithItsOwnTextFormTellsWhatItsInnerReadLoses)
{
	struct FRow
	{
		const char* Label;
		UScriptStruct* Struct;
		const TCHAR* Text;
		const TCHAR* Told;
	};
	const FRow Rows[] = {
		{"a Slate colour", TBaseStructure<FSlateColor>::Get(), TEXT("(SpecifiedColor=(R=1,R=0.5,G=0,B=0,A=1),ColorUseRule=UseColor_Specified)"),
			TEXT("member R of the LinearColor value is given twice: the later value 0.5 is kept, 1 is not")},
		{"a Slate colour written as a linear colour", TBaseStructure<FSlateColor>::Get(), TEXT("(R=1,G=0,G=0.25,B=0,A=1)"),
			TEXT("member G of the LinearColor value is given twice: the later value 0.25 is kept, 0 is not")},
		{"a Slate colour whose red is no number", TBaseStructure<FSlateColor>::Get(), TEXT("(SpecifiedColor=(R=red,G=0,B=0,A=1))"),
			TEXT("Member R of the LinearColor value could not be read and is skipped")},
		{"a member reference", FMemberReference::StaticStruct(), TEXT("(MemberName=\"ApplyDamage\",MemberName=\"ApplyHeal\")"),
			TEXT("member MemberName of the MemberReference value is given twice: the later value \"ApplyHeal\" is kept, \"ApplyDamage\" is not")},
		{"a key in its struct form", TBaseStructure<FKey>::Get(), TEXT("(KeyName=\"SpaceBar\",KeyName=\"Enter\")"),
			TEXT("member KeyName of the Key value is given twice: the later value \"Enter\" is kept, \"SpaceBar\" is not")},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		TArray<uint8> Memory;
		Memory.SetNumZeroed(Row.Struct->GetStructureSize());
		Row.Struct->InitializeStruct(Memory.GetData());
		FFeedbackContext Told;
		EXPECT_NE(Row.Struct->ImportText(Row.Text, Memory.GetData(), nullptr, PPF_None, &Told), nullptr);
		Row.Struct->DestroyStruct(Memory.GetData());
		EXPECT_TRUE(AnyHolds(Told.Warnings, Row.Told)) << TCHAR_TO_UTF8(*FString::Join(Told.GetLines(), TEXT("\n")));
	}
}

// Names a file brings that the tools would refuse side by side, and a variable's or a structure
// member's default that does not read, lose nothing: the load names them, and a save by name writes
// them all with nothing listed as lost.
TEST(NestedValues, WhatTheToolsRefuseButALoadKeepsIsNamed)
{
	const std::vector<FDamageRow> Rows = {
		{"a scalar and a vector parameter of one name", &RoundTrip::NewParameterMaterial, Swap(TEXT("ParameterName=\"Tint\""), TEXT("ParameterName=\"Rough\"")),
			TEXT("the scalar parameter Rough and the vector parameter Rough share one name; the tools refuse to make such a pair")},
		{"two parameters whose names differ in letter case", &RoundTrip::NewParameterMaterial, Swap(TEXT("ParameterName=\"Albedo\""), TEXT("ParameterName=\"rough\"")),
			TEXT("the scalar parameter Rough and the texture parameter rough share one name, letter case aside")},
		{"two overrides of one parameter", &InstanceWithOverride, Swap(TEXT("ScalarParameterValues=((ParameterInfo=(Name=\"Rough\",Association=GlobalParameter,Index=-1),"),
			TEXT("ScalarParameterValues=((ParameterInfo=(Name=\"Rough\",Association=GlobalParameter,Index=-1),ParameterValue=0.75),(ParameterInfo=(Name=\"Rough\",Association=GlobalParameter,Index=-1),")),
			TEXT("the scalar parameter Rough is overridden 2 times; the first override is the one used")},
		{"two montage slot tracks of one name", Sample(TEXT("/Game/Characters/AM_JumpLand")),
			Swap(TEXT("SlotAnimTracks=((SlotName=\"DefaultSlot\","), TEXT("SlotAnimTracks=((SlotName=\"defaultslot\",AnimTrack=()),(SlotName=\"DefaultSlot\",")),
			TEXT("two slot tracks share the name defaultslot (written defaultslot and DefaultSlot)")},
		{"a widget and a variable of one name", &WidgetWithTwoChildrenAndVariable, Swap(TEXT("Score"), TEXT("other")),
			TEXT("the variable other and the widget Other share one name, letter case aside; the tools refuse to make such a pair")},
		{"a structure member's default that is no number", Sample(TEXT("/Game/Blueprints/S_DemoLoadout")), Swap(TEXT("DefaultValue=\"30\""), TEXT("DefaultValue=\"thirty\"")),
			TEXT("the default value \"thirty\" of the member Rounds does not read whole (")},
		{"a variable's default that is no number", Sample(TEXT("/Game/Blueprints/BP_DemoActor")), Swap(TEXT("DefaultValue=\"100.000000\""), TEXT("DefaultValue=\"a hundred\"")),
			TEXT("the default value \"a hundred\" of the variable Health does not read whole (")},
		{"two montage sections of one name", Sample(TEXT("/Game/Characters/AM_JumpLand")), Swap(TEXT("SectionName=\"Land\",NextSectionName=\"None\""), TEXT("SectionName=\"default\",NextSectionName=\"None\"")),
			TEXT("two sections share the name Default")},
		{"two states whose names differ in letter case", Sample(TEXT("/Game/Characters/ABP_Character")),
			[](const FString& Text) { return Replaced(Replaced(Text, TEXT("AnimStateNode_1.WalkRun"), TEXT("AnimStateNode_1.idle")), TEXT("Name=\"WalkRun\""), TEXT("Name=\"idle\"")); },
			TEXT("the states Idle and idle share one name, letter case aside")},
	};
	for (const FDamageRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		const FString Package = Row.MakePackage();
		Damage(Package, Row.Damage);
		const FString CopyName = FPackageName::GetLongPackageAssetName(Package) + TEXT("_Copy");
		const FReply Read = ManageAsset(TEXT("duplicate"), Package, FString::Printf(TEXT(R"(,"new_name":"%s")"), *CopyName));
		ASSERT_FALSE(RoundTrip::MarksFailure(Read)) << TCHAR_TO_UTF8(*Read.Body);
		EXPECT_TRUE(AnyHolds(Strings(Read, TEXT("load_warnings")), Row.Named)) << TCHAR_TO_UTF8(*Read.Body);
		const FReply Saved = ManageAsset(TEXT("save"), Package);
		ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_FALSE(Saved.Data().IsValid() && Saved.Data()->HasField(TEXT("saved_without"))) << TCHAR_TO_UTF8(*Saved.Body);
		Unload(Package);
		const FReply Reloaded = ManageAsset(TEXT("duplicate"), Package, FString::Printf(TEXT(R"(,"new_name":"%sAgain")"), *CopyName));
		ASSERT_FALSE(RoundTrip::MarksFailure(Reloaded)) << TCHAR_TO_UTF8(*Reloaded.Body);
		EXPECT_TRUE(AnyHolds(Strings(Reloaded, TEXT("load_warnings")), Row.Named)) << TCHAR_TO_UTF8(*Reloaded.Body);
	}
}

// An expression the file nests in a material but lists nowhere goes back to the material's list,
// where the tools see it and a save keeps it; nothing is lost.
TEST(NestedValues, AnExpressionMissingFromItsListGoesBack)
{
	const FString Package = RoundTrip::NewParameterMaterial();
	Damage(Package, [](const FString& Text)
		{
			const int32 Entry = Text.Find(TEXT(",\"/Script/Engine.MaterialExpressionMultiply'"), ESearchCase::CaseSensitive);
			const int32 End = Text.Find(TEXT("'\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Entry + 2);
			EXPECT_TRUE(Entry != INDEX_NONE && End != INDEX_NONE);
			return Text.Left(Entry) + Text.Mid(End + 2);
		});
	const FReply Read = RoundTrip::Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *ObjectPath(Package)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Read)) << TCHAR_TO_UTF8(*Read.Body);
	EXPECT_TEXT_CONTAINS(Read.Body, TEXT("MultiplyNode"));
	EXPECT_EQ(Strings(Read, TEXT("load_warnings")).Num(), 0) << TCHAR_TO_UTF8(*Read.Body);
	const FReply Saved = ManageAsset(TEXT("save"), Package);
	ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
	EXPECT_TEXT_CONTAINS(RoundTrip::FileText(Package), TEXT("MaterialExpressionMultiply'/Game/"));
}

// What a read shows of a constant writes back as the same value: its title is the shortest text
// of its float, not six decimals.
TEST(NestedValues, AConstantsTitleIsItsValueExactly)
{
	FString Node;
	const FString Package = RoundTrip::NewMaterial(Node);
	const FReply Created = RoundTrip::Call(&FSorvanixModule::HandleCreateMaterialExpression, FString::Printf(TEXT(R"({"material":"%s","node":"Constant"})"), *ObjectPath(Package)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Created)) << TCHAR_TO_UTF8(*Created.Body);
	const FReply Set = RoundTrip::Call(&FSorvanixModule::HandleEditMaterial,
		FString::Printf(TEXT(R"({"material":"%s","operations":[{"action":"set_property","node":"%s","property":"R","value":1e-07}]})"), *ObjectPath(Package),
			*Created.DataText(TEXT("id"))));
	ASSERT_FALSE(RoundTrip::MarksFailure(Set)) << TCHAR_TO_UTF8(*Set.Body);
	const FReply Read = RoundTrip::Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *ObjectPath(Package)));
	EXPECT_TEXT_CONTAINS(Read.Body, TEXT("\"title\": \"1e-07\""));
}

namespace
{
	/** A saved instance of the material Parent; its package name. */
	FString InstanceOf(const FString& Parent, const TCHAR* Name)
	{
		const FReply Made = RoundTrip::Call(&FSorvanixModule::HandleCreateMaterialInstance,
			FString::Printf(TEXT(R"({"name":"%s","path":"/Game/RoundTrip","parent":"%s"})"), Name, *ObjectPath(Parent)));
		EXPECT_FALSE(RoundTrip::MarksFailure(Made)) << TCHAR_TO_UTF8(*Made.Body);
		const FString Package = FString(TEXT("/Game/RoundTrip/")) + Name;
		RoundTrip::SaveIfDirty(Package);
		return Package;
	}

	/** The file with a comment line after its header: the load drops the comment, and names it. */
	FString WithComment(const FString& Text)
	{
		const int32 HeaderEnd = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive);
		return Text.Left(HeaderEnd + 1) + TEXT("; merged by hand\n") + Text.Mid(HeaderEnd + 1);
	}

	const TCHAR* const CommentLoss = TEXT("the comment \"; merged by hand\" is not kept");

	FReply DescribeMaterial(const FString& Package)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT(R"({"material":"%s"})"), *ObjectPath(Package)));
	}
}

// A rename or a move fixes up a referencer whose load lost something; saving the asset where it
// went writes the rest but leaves that referencer's file as it is, and names it with why; a save of
// it by name writes it, listing what it lost.
TEST(LossySaves, ARenameOrMoveSavesNoLossyReferencerItWasNotAskedTo)
{
	struct FRow
	{
		const TCHAR* Action;
		/** The request's destination and the package the asset lands in, given its package. */
		std::function<TPair<FString, FString>(const FString&)> Destination;
	};
	const FRow Rows[] = {
		{TEXT("rename"), [](const FString& Package)
			{
				const FString NewName = FPackageName::GetLongPackageAssetName(Package) + TEXT("_Renamed");
				return TPair<FString, FString>(FString::Printf(TEXT(R"(,"new_name":"%s")"), *NewName), FPackageName::GetLongPackagePath(Package) + TEXT("/") + NewName);
			}},
		{TEXT("move"), [](const FString& Package)
			{
				return TPair<FString, FString>(TEXT(R"(,"new_path":"/Game/RoundTripMoved")"), TEXT("/Game/RoundTripMoved/") + FPackageName::GetLongPackageAssetName(Package));
			}},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Action));
		const FString Parent = RoundTrip::NewParameterMaterial();
		const FString Instance = InstanceOf(Parent, *(FString(TEXT("MI_LossyReferencerOf")) + Row.Action));
		const TArray<uint8> Damaged = Damage(Instance, &WithComment);
		const FReply Read = DescribeMaterial(Instance);
		ASSERT_TRUE(AnyHolds(Strings(Read, TEXT("load_warnings")), CommentLoss)) << TCHAR_TO_UTF8(*Read.Body);

		const TPair<FString, FString> Destination = Row.Destination(Parent);
		const FReply Moved = ManageAsset(Row.Action, Parent, Destination.Key);
		ASSERT_FALSE(RoundTrip::MarksFailure(Moved)) << TCHAR_TO_UTF8(*Moved.Body);
		EXPECT_TRUE(AnyHolds(Strings(Moved, TEXT("packages_to_save")), *Instance)) << TCHAR_TO_UTF8(*Moved.Body);

		const FReply Saved = ManageAsset(TEXT("save"), Destination.Value);
		ASSERT_FALSE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_FALSE(AnyHolds(Strings(Saved, TEXT("also_saved")), *Instance)) << TCHAR_TO_UTF8(*Saved.Body);
		const TArray<FString> NotSaved = Strings(Saved, TEXT("not_saved"));
		ASSERT_EQ(NotSaved.Num(), 1) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_TEXT_CONTAINS(NotSaved[0], *(Instance + TEXT(" is not saved: its load lost part of it (")));
		EXPECT_TEXT_CONTAINS(NotSaved[0], CommentLoss);
		EXPECT_TRUE(RoundTrip::FileBytes(Instance) == Damaged) << "the lossy referencer was written over";
		EXPECT_TEXT_NE(RoundTrip::FileText(Destination.Value), TEXT(""));

		const FReply SavedByName = ManageAsset(TEXT("save"), Instance);
		ASSERT_FALSE(RoundTrip::MarksFailure(SavedByName)) << TCHAR_TO_UTF8(*SavedByName.Body);
		EXPECT_TRUE(AnyHolds(Strings(SavedByName, TEXT("saved_without")), CommentLoss)) << TCHAR_TO_UTF8(*SavedByName.Body);
		EXPECT_FALSE(RoundTrip::FileBytes(Instance) == Damaged);
	}
}

// A save that would first have to write a lossy package with no file yet (a renamed lossy parent)
// is refused, naming that package: only a save of it by name writes it.
TEST(LossySaves, ASaveNeverWritesALossyDependencyFirst)
{
	const FString Parent = RoundTrip::NewParameterMaterial();
	const TArray<uint8> Damaged = Damage(Parent, &WithComment);
	ASSERT_TRUE(AnyHolds(Strings(DescribeMaterial(Parent), TEXT("load_warnings")), CommentLoss));
	const FString NewName = FPackageName::GetLongPackageAssetName(Parent) + TEXT("_Moved");
	const FString Moved = FPackageName::GetLongPackagePath(Parent) + TEXT("/") + NewName;
	ASSERT_FALSE(RoundTrip::MarksFailure(ManageAsset(TEXT("rename"), Parent, FString::Printf(TEXT(R"(,"new_name":"%s")"), *NewName))));

	const FReply Made = RoundTrip::Call(&FSorvanixModule::HandleCreateMaterialInstance,
		FString::Printf(TEXT(R"({"name":"MI_OfLossyParent","path":"/Game/RoundTrip","parent":"%s"})"), *ObjectPath(Moved)));
	ASSERT_FALSE(RoundTrip::MarksFailure(Made)) << TCHAR_TO_UTF8(*Made.Body);
	const FReply Saved = ManageAsset(TEXT("save"), TEXT("/Game/RoundTrip/MI_OfLossyParent"));
	EXPECT_TRUE(RoundTrip::MarksFailure(Saved)) << TCHAR_TO_UTF8(*Saved.Body);
	EXPECT_TEXT_CONTAINS(Saved.Body, *FString::Printf(TEXT("whose load lost part of it (%s"), *RoundTrip::PackageFile(Parent)));
	EXPECT_TEXT_CONTAINS(Saved.Body, *FString::Printf(TEXT("save %s by name first"), *Moved));
	EXPECT_TEXT_EQ(RoundTrip::FileText(Moved), TEXT(""));
	EXPECT_TRUE(RoundTrip::FileBytes(Parent) == Damaged);
}
