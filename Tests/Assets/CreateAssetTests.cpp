/*
 * Drives the create-asset handler through the shared test world and checks the replies, the
 * created objects and the saved files. A table of FCreateCase rows runs as one parameterized test,
 * with each case named by its Label; the rows cover path scope, names, kinds, parents and skeleton
 * rules. Separate tests cover which kinds are saved, name conflicts, parents given by package,
 * montage source skeletons, structure fields and enumerations. The last test checks whether the
 * tools a material reply points at accept the new asset. Created assets stay in memory, as the
 * conflict test shows, so asset names differ across tests, and some cases rely on fixture packages
 * such as BP_Hero and SK_Rig.
 */
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "AssetTestWorld.h"
#include "Engine/UserDefinedEnum.h"
#include "Kismet2/StructureEditorUtils.h"
#include "Misc/Paths.h"
#include "SorvanTestContent.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	SorvanTestHandlers::FReply Create(const FString& Body)
	{
		return AssetTest::Call(&FSorvanixModule::HandleCreateAsset, Body);
	}

	// One row of the create_asset table; Body is sent as is, and Status must match before anything
	// else is checked.
	struct FCreateCase
	{
		// Becomes the gtest case name, so it must be unique and made only of letters, digits and
		// underscores.
		const char* Label;
		const TCHAR* Body;
		int32 Status;
		/** Error code, or for a success the expected "asset_path". */
		const TCHAR* CodeOrPath;
		/** A data key and its text (success), or a text the message holds (failure); empty to skip. */
		const TCHAR* Key;
		const TCHAR* Value;
	};

	class CreateAssetTest : public ::testing::TestWithParam<FCreateCase>
	{
	protected:
		// Builds the world once, before the first case of the suite.
		static void SetUpTestSuite() { AssetTest::EnsureWorld(); }
	};

	std::vector<FCreateCase> CreateCases()
	{
		// Paths must lie in /Game: /Engine, a missing leading slash, /GameFoo, a .. segment and an
		// empty segment all give 403, and a blank gets a message naming the forbidden characters.
		// /game and a trailing slash are accepted and come back as /Game. A missing or slashed
		// name gives 400, and kind names match regardless of case. ExistsOnDisk hits the fixture's
		// BP_Hero file. A Blueprint defaults to parent Actor, a function library takes
		// BlueprintFunctionLibrary whatever parent is given, and animation kinds need a skeleton,
		// though AnimBlueprint may take template:true instead.
		return {
			{"PathOutsideGame", TEXT(R"({"asset_type":"Blueprint","name":"BP_X","path":"/Engine/Stuff"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr, nullptr},
			{"PathWithoutLeadingSlash", TEXT(R"({"asset_type":"Blueprint","name":"BP_X","path":"Game/Stuff"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr, nullptr},
			{"SiblingRootWithTheSamePrefix", TEXT(R"({"asset_type":"Blueprint","name":"BP_X","path":"/GameFoo"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr, nullptr},
			{"ClimbingSegment", TEXT(R"({"asset_type":"Blueprint","name":"BP_X","path":"/Game/../Engine"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr, nullptr},
			{"EmptySegment", TEXT(R"({"asset_type":"Blueprint","name":"BP_X","path":"/Game/A//B"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr, nullptr},
			{"BlankInThePath", TEXT(R"({"asset_type":"Blueprint","name":"BP_X","path":"/Game/Sp ace"})"), 403, TEXT("OUT_OF_SCOPE"), TEXT("message"),
				TEXT("path '/Game/Sp ace' is not a valid folder: Package name '/Game/Sp ace' contains invalid characters (backslashes, control characters or any of \\:*?\"<>|' ,.&!~@#)")},
			{"EmptyName", TEXT(R"({"asset_type":"Blueprint","path":"/Game/Made"})"), 400, TEXT("INVALID_ASSET_NAME"), nullptr, nullptr},
			{"NameWithASlash", TEXT(R"({"asset_type":"Blueprint","name":"A/B","path":"/Game/Made"})"), 400, TEXT("INVALID_ASSET_NAME"), nullptr, nullptr},
			{"UnknownKind", TEXT(R"({"asset_type":"Texture","name":"T_X","path":"/Game/Made"})"), 400, TEXT("UNKNOWN_ASSET_TYPE"), nullptr, nullptr},
			{"WidgetKind", TEXT(R"({"asset_type":"WidgetBlueprint","name":"WBP_X","path":"/Game/Made"})"), 200, TEXT("/Game/Made/WBP_X.WBP_X"), TEXT("root_widget"), TEXT("CanvasPanel")},
			{"MaterialInLowerCase", TEXT(R"({"asset_type":"material","name":"M_Made","path":"/Game/Made"})"), 200, TEXT("/Game/Made/M_Made.M_Made"), TEXT("message"), TEXT("Created Material. Build the graph with create_material_expression + edit_material (connect to BaseColor/Roughness/Normal/\u2026), then compile_material. Use manage_material to set shading model (e.g. Unlit) or blend mode.")},
			{"MaterialFunction", TEXT(R"({"asset_type":"MaterialFunction","name":"MF_Made","path":"/Game/Made"})"), 200, TEXT("/Game/Made/MF_Made.MF_Made"), TEXT("asset_type"), TEXT("MaterialFunction")},
			{"ExistsOnDisk", TEXT(R"({"asset_type":"Blueprint","name":"BP_Hero","path":"/Game/Characters/"})"), 409, TEXT("ASSET_ALREADY_EXISTS"), TEXT("message"), TEXT("Asset already exists at '/Game/Characters/BP_Hero'")},
			{"BlueprintInLowerCaseAtTheRoot", TEXT(R"({"asset_type":"blueprint","name":"BP_RootMade","path":"/Game"})"), 200, TEXT("/Game/BP_RootMade.BP_RootMade"), TEXT("parent_class"), TEXT("Actor")},
			{"BlueprintWithTrailingSlashAndLowerCaseRoot", TEXT(R"({"asset_type":"Blueprint","name":"BP_Slash","path":"/game/Made/"})"), 200, TEXT("/Game/Made/BP_Slash.BP_Slash"), TEXT("blueprint_type"), TEXT("normal")},
			{"BlueprintOfCharacter", TEXT(R"({"asset_type":"Blueprint","name":"BP_Walker","path":"/Game/Made","parent_class":"Character"})"), 200, TEXT("/Game/Made/BP_Walker.BP_Walker"), TEXT("parent_class"), TEXT("Character")},
			{"FunctionLibraryIgnoresTheParent", TEXT(R"({"asset_type":"Blueprint","name":"BPFL_Made","path":"/Game/Made","blueprint_type":"function_library","parent_class":"Pawn"})"), 200, TEXT("/Game/Made/BPFL_Made.BPFL_Made"), TEXT("parent_class"), TEXT("BlueprintFunctionLibrary")},
			{"MacroLibrary", TEXT(R"({"asset_type":"Blueprint","name":"BPML_Made","path":"/Game/Made","blueprint_type":"macro_library"})"), 200, TEXT("/Game/Made/BPML_Made.BPML_Made"), TEXT("blueprint_type"), TEXT("macro_library")},
			{"ParentNotFound", TEXT(R"({"asset_type":"Blueprint","name":"BP_Orphan","path":"/Game/Made","parent_class":"NoSuchClass"})"), 404, TEXT("PARENT_CLASS_NOT_FOUND"), TEXT("message"), TEXT("Could not resolve parent class: 'NoSuchClass'")},
			{"AnimationNeedsASkeleton", TEXT(R"({"asset_type":"AnimMontage","name":"AM_X","path":"/Game/Made"})"), 400, TEXT("SKELETON_REQUIRED"), TEXT("suggestion"), TEXT("All animation assets bind to a skeleton")},
			{"AnimBlueprintNeedsASkeletonOrTemplate", TEXT(R"({"asset_type":"AnimBlueprint","name":"ABP_X","path":"/Game/Made"})"), 400, TEXT("SKELETON_REQUIRED"), TEXT("suggestion"), TEXT("Or set template:true for a skeleton-agnostic Anim Blueprint")},
			{"SkeletonNotFound", TEXT(R"({"asset_type":"BlendSpace","name":"BS_X","path":"/Game/Made","skeleton":"/Game/Nope/SK_Nope"})"), 404, TEXT("SKELETON_NOT_FOUND"), TEXT("message"), TEXT("Could not load skeleton: '/Game/Nope/SK_Nope'")},
			{"AnimParentThatIsNoAnimInstance", TEXT(R"({"asset_type":"AnimBlueprint","name":"ABP_Actor","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig","parent_class":"Actor"})"), 400, TEXT("PARENT_CLASS_INVALID"), nullptr, nullptr},
			{"AnimParentNotFound", TEXT(R"({"asset_type":"AnimBlueprint","name":"ABP_Lost","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig","parent_class":"NoSuchInstance"})"), 404, TEXT("PARENT_CLASS_NOT_FOUND"), nullptr, nullptr},
			{"TemplateAnimBlueprint", TEXT(R"({"asset_type":"AnimBlueprint","name":"ABP_Template","path":"/Game/Made","template":true})"), 200, TEXT("/Game/Made/ABP_Template.ABP_Template"), TEXT("message"), TEXT("Created AnimBlueprint 'ABP_Template'. Author its AnimGraph with read_blueprint/write_blueprint/insert_node and manage_state_machine (discover_tools \"blueprint_tools\").")},
			{"BoundAnimBlueprint", TEXT(R"({"asset_type":"AnimBlueprint","name":"ABP_Bound","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/ABP_Bound.ABP_Bound"), TEXT("skeleton"), TEXT("/Game/Rig/SK_Rig.SK_Rig")},
			{"SequenceInLowerCase", TEXT(R"({"asset_type":"animsequence","name":"AS_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/AS_Made.AS_Made"), TEXT("asset_type"), TEXT("animsequence")},
			{"Montage", TEXT(R"({"asset_type":"AnimMontage","name":"AM_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/AM_Made.AM_Made"), TEXT("message"), TEXT("Created AnimMontage 'AM_Made'. Edit with manage_animation: add_slot_track, add_segment, add_section, set_sync_group, add_notify.")},
			{"Composite", TEXT(R"({"asset_type":"AnimComposite","name":"AC_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/AC_Made.AC_Made"), TEXT("asset_type"), TEXT("AnimComposite")},
			{"BlendSpace", TEXT(R"({"asset_type":"BlendSpace","name":"BS_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/BS_Made.BS_Made"), TEXT("message"), TEXT("Created BlendSpace 'BS_Made'. Configure axes (set_axis) then place samples (add_sample) with manage_animation.")},
			{"BlendSpace1D", TEXT(R"({"asset_type":"BlendSpace1D","name":"BS1_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/BS1_Made.BS1_Made"), nullptr, nullptr},
			{"AimOffset", TEXT(R"({"asset_type":"AimOffsetBlendSpace","name":"AO_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/AO_Made.AO_Made"), nullptr, nullptr},
			{"AimOffset1D", TEXT(R"({"asset_type":"AimOffsetBlendSpace1D","name":"AO1_Made","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})"), 200, TEXT("/Game/Made/AO1_Made.AO1_Made"), nullptr, nullptr},
		};
	}

	TEST_P(CreateAssetTest, AnswersAsTheKindAndItsChecksSay)
	{
		const FCreateCase& Case = GetParam();
		const SorvanTestHandlers::FReply Reply = Create(Case.Body);
		// Status is asserted first, so a wrong status prints the whole body and stops the case.
		ASSERT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(*Reply.Body);
		// On failure the code must match. A "message" key compares the whole message; any other
		// key is looked for in the error's suggestions.
		if (Case.Status != 200)
		{
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.CodeOrPath);
			if (Case.Key && FString(Case.Key) == TEXT("message"))
			{
				EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Value);
			}
			else if (Case.Key)
			{
				EXPECT_TEXT_CONTAINS(SorvanTestHandlers::GetStrings(Reply.Error(), TEXT("suggestions")), FString(Case.Value));
			}
			return;
		}
		// On success, CodeOrPath is the object path package.asset, e.g. /Game/Made/WBP_X.WBP_X.
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("asset_path")), Case.CodeOrPath);
		if (Case.Key)
		{
			EXPECT_TEXT_EQ(Reply.DataText(Case.Key), Case.Value);
		}
		// The created object must be findable in memory by that path.
		EXPECT_NE(StaticFindObject(UObject::StaticClass(), nullptr, Case.CodeOrPath), nullptr);
	}

	INSTANTIATE_TEST_SUITE_P(Cases, CreateAssetTest, ::testing::ValuesIn(CreateCases()),
		[](const ::testing::TestParamInfo<FCreateCase>& Info) { return std::string(Info.param.Label); });

	// Each kind is created under /Game/Kinds as Own_<Kind>, with SK_Rig passed every time. The
	// created object's class must carry the kind's name, and only the animation kinds and
	// AnimBlueprint leave a package file on disk.
	TEST(CreateAsset, EachKindMakesItsClassAndOnlyAnimationKindsAreSaved)
	{
		const struct
		{
			const TCHAR* Kind;
			const TCHAR* Class;
			bool bSaved;
		} Cases[] = {
			{TEXT("BlendSpace1D"), TEXT("BlendSpace1D"), true},
			{TEXT("AimOffsetBlendSpace"), TEXT("AimOffsetBlendSpace"), true},
			{TEXT("AimOffsetBlendSpace1D"), TEXT("AimOffsetBlendSpace1D"), true},
			{TEXT("AnimSequence"), TEXT("AnimSequence"), true},
			{TEXT("AnimMontage"), TEXT("AnimMontage"), true},
			{TEXT("AnimBlueprint"), TEXT("AnimBlueprint"), true},
			{TEXT("Blueprint"), TEXT("Blueprint"), false},
			{TEXT("UserDefinedEnum"), TEXT("UserDefinedEnum"), false},
			{TEXT("Material"), TEXT("Material"), false},
			{TEXT("MaterialFunction"), TEXT("MaterialFunction"), false},
		};
		for (const auto& Case : Cases)
		{
			const FString Name = FString(TEXT("Own_")) + Case.Kind;
			const SorvanTestHandlers::FReply Reply = Create(FString::Printf(TEXT(R"({"asset_type":"%s","name":"%s","path":"/Game/Kinds","skeleton":"/Game/Rig/SK_Rig"})"), Case.Kind, *Name));
			ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
			const UObject* Asset = StaticFindObject(UObject::StaticClass(), nullptr, *Reply.DataText(TEXT("asset_path")));
			ASSERT_NE(Asset, nullptr) << TCHAR_TO_UTF8(Case.Kind);
			EXPECT_TEXT_EQ(Asset->GetClass()->GetName(), Case.Class);
			// PackageFile maps /Game/Kinds/Own_<Kind> to its file under the scratch project's
			// Content folder.
			EXPECT_EQ(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Kinds/") + Name)), Case.bSaved) << TCHAR_TO_UTF8(Case.Kind);
		}
		// A template AnimBlueprint reports template as true and has no skeleton field.
		const SorvanTestHandlers::FReply Template = Create(TEXT(R"({"asset_type":"AnimBlueprint","name":"ABP_Template2","path":"/Game/Made","template":true})"));
		EXPECT_TRUE(Template.Data()->GetBoolField(TEXT("template")));
		EXPECT_FALSE(Template.Data()->HasField(TEXT("skeleton")));
	}

	// BP_Twice is not saved, since Blueprints leave no file per the test above, yet a second
	// create under the same name with another kind still answers 409.
	TEST(CreateAsset, ASecondCreateOfAnUnsavedAssetIsAConflict)
	{
		ASSERT_EQ(Create(TEXT(R"({"asset_type":"Blueprint","name":"BP_Twice","path":"/Game/Made"})")).Status, 200);
		const SorvanTestHandlers::FReply Again = Create(TEXT(R"({"asset_type":"UserDefinedStruct","name":"BP_Twice","path":"/Game/Made"})"));
		EXPECT_EQ(Again.Status, 409);
		EXPECT_TEXT_EQ(Again.ErrorCode(), TEXT("ASSET_ALREADY_EXISTS"));
	}

	// A parent named by its package path resolves to the Blueprint's generated class, reported as
	// BP_Base_C. An interface Blueprint drops the given parent and reports no parent_class.
	TEST(CreateAsset, ABlueprintParentNamedByItsPackage)
	{
		ASSERT_EQ(Create(TEXT(R"({"asset_type":"Blueprint","name":"BP_Base","path":"/Game/Made"})")).Status, 200);
		const SorvanTestHandlers::FReply Child = Create(TEXT(R"({"asset_type":"Blueprint","name":"BP_Derived","path":"/Game/Made","parent_class":"/Game/Made/BP_Base"})"));
		EXPECT_TEXT_EQ(Child.DataText(TEXT("parent_class")), TEXT("BP_Base_C"));
		const SorvanTestHandlers::FReply Interface = Create(TEXT(R"({"asset_type":"Blueprint","name":"BPI_Made","path":"/Game/Made","blueprint_type":"interface","parent_class":"Pawn"})"));
		ASSERT_EQ(Interface.Status, 200);
		EXPECT_FALSE(Interface.Data()->HasField(TEXT("parent_class")));
	}

	TEST(CreateAsset, MontageSourceMustShareTheSkeleton)
	{
		// Builds a second skeleton and a sequence bound to it, to serve as the foreign source.
		USkeleton* Other = (USkeleton*)SorvanTestContent::MakeAssetInPackage(TEXT("/Game/Other/SK_Other"), USkeleton::StaticClass());
		UAnimSequence* Foreign = (UAnimSequence*)SorvanTestContent::MakeAssetInPackage(TEXT("/Game/Other/AS_Foreign"), UAnimSequence::StaticClass());
		Foreign->SetSkeleton(Other);
		ASSERT_EQ(Create(TEXT(R"({"asset_type":"AnimSequence","name":"AS_Source","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig"})")).Status, 200);

		// A montage on SK_Rig made from a sequence of SK_Other is refused with 400, and
		// FindPackage shows that no package was left behind.
		const SorvanTestHandlers::FReply Mismatch = Create(TEXT(R"({"asset_type":"AnimMontage","name":"AM_Mixed","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig","source_animation":"/Game/Other/AS_Foreign.AS_Foreign"})"));
		EXPECT_EQ(Mismatch.Status, 400);
		EXPECT_TEXT_EQ(Mismatch.ErrorCode(), TEXT("SKELETON_MISMATCH"));
		EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Made/AM_Mixed")), nullptr);

		// A source that cannot be found gives SOURCE_ANIM_NOT_FOUND.
		const SorvanTestHandlers::FReply Missing = Create(TEXT(R"({"asset_type":"AnimComposite","name":"AC_Lost","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig","source_animation":"/Game/Nope/AS_Nope"})"));
		EXPECT_TEXT_EQ(Missing.ErrorCode(), TEXT("SOURCE_ANIM_NOT_FOUND"));

		// A source created on SK_Rig matches the skeleton, so the montage succeeds.
		const SorvanTestHandlers::FReply Matched = Create(TEXT(R"({"asset_type":"AnimMontage","name":"AM_FromSource","path":"/Game/Made","skeleton":"/Game/Rig/SK_Rig","source_animation":"/Game/Made/AS_Source.AS_Source"})"));
		EXPECT_EQ(Matched.Status, 200) << TCHAR_TO_UTF8(*Matched.Body);
	}

	/** The display names of the structure's members, in order. */
	TArray<FString> MemberNames(const TCHAR* ObjectPath)
	{
		// Stays empty when no structure exists at ObjectPath.
		TArray<FString> Names;
		if (UUserDefinedStruct* Struct = FindObject<UUserDefinedStruct>(nullptr, ObjectPath))
		{
			for (const FStructVariableDescription& Member : FStructureEditorUtils::GetVarDesc(Struct))
			{
				Names.Add(Member.FriendlyName);
			}
		}
		return Names;
	}

	// Five entries are sent: two valid ones, two with bad types and one that is not an object. The
	// reply lists the four objects in order, with an empty type and an error for each refused one.
	// The non-object is dropped and not counted, so the message says 2 made and 2 refused.
	TEST(CreateAsset, StructureReportsEachFieldAndOnlyWhatWasDone)
	{
		const SorvanTestHandlers::FReply Reply = Create(TEXT(R"({"asset_type":"UserDefinedStruct","name":"S_Loadout","path":"/Game/Made","fields":[)"
															R"({"name":"Weight","type":"float","default_value":"2.5"},{"name":"Tags","type":"array<string>"},)"
															R"({"name":"Broken","type":"widget"},{"name":"Blank","type":""},"not an object"]})"));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Data, TEXT("fields"), TEXT("name")), (TArray<FString>{TEXT("Weight"), TEXT("Tags"), TEXT("Broken"), TEXT("Blank")}));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Data, TEXT("fields"), TEXT("type")), (TArray<FString>{TEXT("float"), TEXT("array<string>"), FString(), FString()}));
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Data, TEXT("fields"), TEXT("error")),
			(TArray<FString>{FString(), FString(), TEXT("Invalid type 'widget': Unrecognized type string: widget"), TEXT("Invalid type '': Type string is empty")}));
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("message")), TEXT("Created struct 'S_Loadout' with 2 fields. 2 field(s) were refused (see their errors). Compiled successfully."));
		// The structure holds the fields the reply counts and nothing else: the placeholder member is gone.
		EXPECT_TEXT_EQ(MemberNames(TEXT("/Game/Made/S_Loadout.S_Loadout")), (TArray<FString>{TEXT("Weight"), TEXT("Tags")}));

		// With no fields, the placeholder MemberVar_0 stays and the structure is not saved to
		// disk.
		const SorvanTestHandlers::FReply Bare = Create(TEXT(R"({"asset_type":"UserDefinedStruct","name":"S_Bare","path":"/Game/Made"})"));
		EXPECT_TEXT_EQ(Bare.DataText(TEXT("message")),
			TEXT("Created struct 'S_Bare' with 0 fields. It keeps the placeholder member 'MemberVar_0' (Boolean), as a structure needs one member."));
		EXPECT_TEXT_EQ(MemberNames(TEXT("/Game/Made/S_Bare.S_Bare")), (TArray<FString>{TEXT("MemberVar_0")}));
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Made/S_Bare"))));

		// Only refused fields: the placeholder stays, and the reply names it.
		const SorvanTestHandlers::FReply Refused = Create(TEXT(R"({"asset_type":"UserDefinedStruct","name":"S_Refused","path":"/Game/Made","fields":[{"name":"Broken","type":"widget"}]})"));
		EXPECT_TEXT_EQ(Refused.DataText(TEXT("message")), TEXT("Created struct 'S_Refused' with 0 fields. 1 field(s) were refused (see their errors). ")
															  TEXT("It keeps the placeholder member 'MemberVar_0' (Boolean), as a structure needs one member. Compiled successfully."));
		EXPECT_TEXT_EQ(MemberNames(TEXT("/Game/Made/S_Refused.S_Refused")), (TArray<FString>{TEXT("MemberVar_0")}));

		// A field may take the placeholder's name.
		const SorvanTestHandlers::FReply Named = Create(TEXT(R"({"asset_type":"UserDefinedStruct","name":"S_Named","path":"/Game/Made","fields":[{"name":"MemberVar_0","type":"int"}]})"));
		// The field gets no rename_error, and the structure ends up with a single member named
		// MemberVar_0.
		EXPECT_FALSE(Named.Data()->GetArrayField(TEXT("fields"))[0]->AsObject()->HasField(TEXT("rename_error"))) << TCHAR_TO_UTF8(*Named.Body);
		EXPECT_TEXT_EQ(MemberNames(TEXT("/Game/Made/S_Named.S_Named")), (TArray<FString>{TEXT("MemberVar_0")}));
		UUserDefinedStruct* NamedStruct = FindObject<UUserDefinedStruct>(nullptr, TEXT("/Game/Made/S_Named.S_Named"));
		ASSERT_NE(NamedStruct, nullptr);
		EXPECT_TEXT_EQ(FStructureEditorUtils::GetVarDesc(NamedStruct)[0].Category.ToString(), TEXT("int"));
	}

	TEST(CreateAsset, EnumerationTakesItsEntriesInOrderAndRefusesOneWithoutAName)
	{
		// An entry that could hold no name is refused, and nothing is made.
		struct FRefusal
		{
			const TCHAR* Entries;
			const TCHAR* Code;
			const TCHAR* Message;
		};
		// In both rows, entry index 1 is the faulty one: an empty string gives INVALID_NAME and a
		// number gives INVALID_FIELD.
		const FRefusal Refusals[] = {
			{TEXT(R"(["Red","","Green"])"), TEXT("INVALID_NAME"), TEXT("entries[1] is empty: every enum entry needs a name")},
			{TEXT(R"(["Red",5])"), TEXT("INVALID_FIELD"), TEXT("entries[1] must be a string")},
		};
		for (const FRefusal& Refusal : Refusals)
		{
			const SorvanTestHandlers::FReply Refused = Create(FString::Printf(TEXT(R"({"asset_type":"UserDefinedEnum","name":"E_Gap","path":"/Game/Made","entries":%s})"), Refusal.Entries));
			EXPECT_EQ(Refused.Status, 400);
			EXPECT_TEXT_EQ(Refused.ErrorCode(), Refusal.Code);
			EXPECT_TEXT_EQ(Refused.ErrorMessage(), Refusal.Message);
			// Every refusal uses the name E_Gap, so finding no E_Gap object shows that a refused
			// list creates nothing.
			EXPECT_EQ(StaticFindObject(UUserDefinedEnum::StaticClass(), nullptr, TEXT("/Game/Made/E_Gap.E_Gap")), nullptr);
		}

		// Three entries plus is_bitflags: the reply echoes both, the enum holds the entries at
		// indexes 0 to 2, and it carries Bitflags metadata.
		const SorvanTestHandlers::FReply Reply = Create(TEXT(R"({"asset_type":"UserDefinedEnum","name":"E_Color","path":"/Game/Made","entries":["Red","Green","Blue"],"is_bitflags":true})"));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Reply.Data(), TEXT("entries"), TEXT("name")), (TArray<FString>{TEXT("Red"), TEXT("Green"), TEXT("Blue")}));
		EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("is_bitflags")));
		const UUserDefinedEnum* Enum = (UUserDefinedEnum*)StaticFindObject(UUserDefinedEnum::StaticClass(), nullptr, TEXT("/Game/Made/E_Color.E_Color"));
		ASSERT_NE(Enum, nullptr);
		EXPECT_EQ(Enum->NumEnums(), 4) << "three enumerators and the generated _MAX";
		EXPECT_TEXT_EQ(Enum->GetDisplayNameTextByIndex(2).ToString(), TEXT("Blue"));
		EXPECT_TRUE(Enum->HasMetaData(TEXT("Bitflags")));

		// is_bitflags false is left out of the reply, and with no entries the message says 0
		// entries.
		const SorvanTestHandlers::FReply Plain = Create(TEXT(R"({"asset_type":"UserDefinedEnum","name":"E_Plain","path":"/Game/Made","is_bitflags":false})"));
		EXPECT_FALSE(Plain.Data()->HasField(TEXT("is_bitflags")));
		EXPECT_TEXT_EQ(Plain.DataText(TEXT("message")), TEXT("Created enum 'E_Plain' with 0 entries."));
	}
}

// The reply of a created material or material function names only tools that accept the asset.
TEST(CreateAssetReply, PointsOnlyAtToolsThatTakeTheAsset)
{
	// For each material kind, every tool named in the creation message is called with the new
	// asset's path and must not answer MATERIAL_NOT_FOUND; tools the message does not name are
	// skipped.
	AssetTest::EnsureWorld();
	struct FRoad
	{
		const TCHAR* Tool;
		FSorvanixModule::FToolHandler Handler;
		const TCHAR* Arguments;
	};
	// Each tool's handler, plus the extra arguments that follow "material" in its request body.
	const FRoad Roads[] = {
		{TEXT("create_material_expression"), &FSorvanixModule::HandleCreateMaterialExpression, TEXT(R"("node":"Multiply")")},
		{TEXT("edit_material"), &FSorvanixModule::HandleEditMaterial, TEXT(R"("operations":[{"action":"connect","from_node":"x","to_property":"BaseColor"}])")},
		{TEXT("compile_material"), &FSorvanixModule::HandleCompileMaterial, TEXT("")},
	};
	for (const TCHAR* Kind : {TEXT("Material"), TEXT("MaterialFunction")})
	{
		const SorvanTestHandlers::FReply Created = Create(FString::Printf(TEXT(R"({"asset_type":"%s","name":"Road_%s","path":"/Game/Roads"})"), Kind, Kind));
		ASSERT_EQ(Created.Status, 200) << ToUtf8(Created.Body);
		const FString Message = Created.Data()->GetStringField(TEXT("message"));
		const FString Path = Created.Data()->GetStringField(TEXT("asset_path"));
		for (const FRoad& Road : Roads)
		{
			// The tool name is matched case-sensitively against the message text.
			if (!Message.Contains(Road.Tool, ESearchCase::CaseSensitive))
			{
				continue;
			}
			SCOPED_TRACE(ToUtf8(FString(Kind) + TEXT(" ") + Road.Tool));
			// compile_material has no arguments, so no comma follows the material, e.g.
			// {"material":"/Game/Roads/Road_Material.Road_Material"}.
			const FString Separator = FString(Road.Arguments).IsEmpty() ? FString() : FString(TEXT(","));
			const SorvanTestHandlers::FReply Taken = AssetTest::Call(Road.Handler, FString::Printf(TEXT(R"({"material":"%s"%s%s})"), *Path, *Separator, Road.Arguments));
			// Only the material lookup is judged; other errors in the reply do not fail the case.
			EXPECT_FALSE(Taken.Body.Contains(TEXT("MATERIAL_NOT_FOUND"))) << ToUtf8(Taken.Body);
		}
	}
}
