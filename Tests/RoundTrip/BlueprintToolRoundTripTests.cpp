/*
 * Builds tables of structural edit requests for Blueprints, their components and Widget
 * Blueprints, and hands them to RoundTrip::RunCases. It then drives the asset tools through
 * create, duplicate, rename, move, delete and save, and checks each result after a reload. Each
 * edit case pairs a sample asset kind, a tool handler and a batch of JSON operations with an
 * optional refusal code and an optional text the saved package must hold. The asset tests share
 * three helpers: NextAssetNumber for fresh names under /Game/RoundTrip, ReadAsset to pick the read
 * tool by type, and ExpectKeptWhole to compare file text and read-backs across a reload. Two
 * materials are made once per process through function-local statics and reused by every case that
 * names them.
 */
#include "RoundTripTable.h"

#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

// Every structural edit of Blueprints, their components and Widget Blueprints, with the names and
// numbers they store, through a save and a reload.
namespace
{
	using namespace RoundTrip;

	// Member-function pointers to the module's tool handlers; every Row in this file names one of
	// these three as the tool that runs its batch.
	const FHandler Blueprint = &FSorvanixModule::HandleManageBlueprint;
	const FHandler Components = &FSorvanixModule::HandleManageComponents;
	const FHandler Widget = &FSorvanixModule::HandleEditWidget;

	// Object path of a Blueprint interface class. It is removed from the actor sample and added to
	// the character sample in the rows below.
	const TCHAR* const Interface = TEXT("/Game/Blueprints/BPI_Interactable.BPI_Interactable_C");

	// Wraps one table row into an FCase, handing the asset key and the operation text to Batch.
	// RefusedWith and Kept default to empty strings and are passed on unchanged, so most rows give
	// only a label, a kind, a handler and the operations.
	FCase Row(const std::string& Label, EAsset Kind, FHandler Handler, const TCHAR* AssetKey, const FString& Operations, const FString& RefusedWith = FString(), const FString& Kept = FString())
	{
		return {Label, Kind, Handler, Batch(AssetKey, Operations), RefusedWith, Kept};
	}

	FString ObjectPathOf(const FString& Package)
	{
		// Appends a dot and the asset name to form an object path: /Game/RoundTrip/Foo becomes
		// /Game/RoundTrip/Foo.Foo. This is the form every request in this file passes to the
		// tools.
		return Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package);
	}

	std::string Tag(const FString& Text)
	{
		// Cuts the text to its first 24 characters before converting to UTF-8, which keeps
		// generated labels short: add_variable of array<string> becomes add_variable of array<st.
		// The converted buffer is copied into the returned std::string before the conversion
		// temporary ends.
		return TCHAR_TO_UTF8(*Text.Left(24));
	}

	/** A saved material of the post-process domain, made once. */
	const FString& PostProcessMaterial()
	{
		// Function-local static, so the lambda runs on the first call only and every case naming
		// the post-process material shares one asset. The material is made by NewMaterial and
		// switched to the PostProcess domain through the material tool. A check then asserts the
		// tool did not fail before the package is saved.
		static const FString Path = []()
		{
			FString Node;
			// Node receives a node of the new material from NewMaterial; it is not used here.
			const FString Package = NewMaterial(Node);
			const FReply Reply = Call(&FSorvanixModule::HandleManageMaterial, FString::Printf(TEXT(R"({"material":"%s","domain":"PostProcess"})"), *ObjectPathOf(Package)));
			check(!MarksFailure(Reply));
			SaveIfDirty(Package);
			return ObjectPathOf(Package);
		}();
		return Path;
	}

	/** A saved surface material, made once. */
	const FString& SurfaceMaterial()
	{
		static const FString Path = []()
		{
			FString Node;
			return ObjectPathOf(NewMaterial(Node));
		}();
		return Path;
	}

	void AddBlueprintCases(std::vector<FCase>& Cases)
	{
		// Every Blueprint row edits the actor sample unless it names another kind. Each row also
		// hands the blueprint key to Batch along with its operations.
		const EAsset Actor = EAsset::ActorStructure;
		const TCHAR* Key = TEXT("blueprint");

		// Removals.
		Cases.push_back(Row("remove_variable", Actor, Blueprint, Key, TEXT(R"({"action":"remove_variable","name":"Messages"})")));
		// A refused row gives as RefusedWith the error code the reply must carry; here the
		// variable name is absent.
		Cases.push_back(Row("remove_variable missing", Actor, Blueprint, Key, TEXT(R"({"action":"remove_variable","name":"Nothing"})"), TEXT("VARIABLE_NOT_FOUND")));
		// What is removed is added first, beside a namesake that stays: the sample's own members are called by its graphs.
		Cases.push_back(Row("remove_function", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_function","name":"Gone"},{"action":"add_function","name":"Kept"},{"action":"remove_function","name":"Gone"})")));
		Cases.push_back(Row("remove_macro", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_macro","name":"Gone"},{"action":"add_macro","name":"Kept"},{"action":"remove_macro","name":"Gone"})")));
		// The function and both of its inputs are made in the same batch, so the removal of Gone
		// runs against a function whose only other input is Kept.
		Cases.push_back(Row("remove_function_param", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_function","name":"Calc","inputs":[{"name":"Gone","type":"float"},{"name":"Kept","type":"int"}]},{"action":"remove_function_param","function":"Calc","param_name":"Gone"})")));
		// Both parameters are added to PrintIfActive in this batch before one is removed, so the
		// removal touches only a parameter the batch itself created.
		Cases.push_back(Row("remove_function_param of a macro", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_function_param","function":"PrintIfActive","param_name":"Gone","type":"bool"},{"action":"add_function_param","function":"PrintIfActive","param_name":"Kept","type":"bool"},{"action":"remove_function_param","function":"PrintIfActive","param_name":"Gone"})")));
		Cases.push_back(Row("remove_event_dispatcher", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_event_dispatcher","name":"OnGone"},{"action":"add_event_dispatcher","name":"OnKept"},{"action":"remove_event_dispatcher","name":"OnGone"})")));
		// Operation texts are JSON objects joined by commas with no enclosing brackets; Printf
		// fills in the interface path.
		Cases.push_back(Row("remove_interface", Actor, Blueprint, Key, FString::Printf(TEXT(R"({"action":"remove_interface","interface_path":"%s"})"), Interface)));

		// Interfaces and the parent class.
		Cases.push_back(Row("add_interface", EAsset::CharacterStructure, Blueprint, Key, FString::Printf(TEXT(R"({"action":"add_interface","interface_path":"%s"})"), Interface)));
		// The path names no asset, so the tool must refuse with INTERFACE_NOT_FOUND.
		Cases.push_back(Row("add_interface missing", EAsset::CharacterStructure, Blueprint, Key, TEXT(R"({"action":"add_interface","interface_path":"/Game/Nothing.Nothing_C"})"), TEXT("INTERFACE_NOT_FOUND")));
		// Two parents are tried, a native class given by its /Script path and a Blueprint given by
		// its generated-class path. A /Script path that names no class follows.
		Cases.push_back(Row("set_parent_class Pawn", Actor, Blueprint, Key, TEXT(R"({"action":"set_parent_class","parent_class_path":"/Script/Engine.Pawn"})")));
		Cases.push_back(Row("set_parent_class Blueprint", Actor, Blueprint, Key, TEXT(R"({"action":"set_parent_class","parent_class_path":"/Game/Blueprints/BP_DemoDoor.BP_DemoDoor_C"})")));
		Cases.push_back(Row("set_parent_class missing", Actor, Blueprint, Key, TEXT(R"({"action":"set_parent_class","parent_class_path":"/Script/Engine.Nothing"})"), TEXT("CLASS_NOT_FOUND")));

		// Every variable property, on a variable of the sample.
		struct FPropertyValue
		{
			const TCHAR* Property;
			const TCHAR* Value;
		};
		const FPropertyValue Properties[] = {
			{TEXT("category"), TEXT("Gr\u00f6\u00dfe|Sub \\\"q\\\" \u540d")},
			{TEXT("replication"), TEXT("Replicated")},
			{TEXT("replication"), TEXT("RepNotify")},
			{TEXT("replication_condition"), TEXT("COND_OwnerOnly")},
			{TEXT("expose_on_spawn"), TEXT("true")},
			{TEXT("save_game"), TEXT("true")},
			{TEXT("blueprint_read_only"), TEXT("true")},
			{TEXT("instance_editable"), TEXT("true")},
			{TEXT("transient"), TEXT("true")},
			{TEXT("config"), TEXT("true")},
		};
		for (const FPropertyValue& Entry : Properties)
		{
			// The label is Tag of the property and value, so it is cut to 24 characters.
			Cases.push_back(Row(Tag(FString::Printf(TEXT("set_variable_property %s %s"), Entry.Property, Entry.Value)), Actor, Blueprint, Key,
				FString::Printf(TEXT(R"({"action":"set_variable_property","name":"Health","property":"%s","value":"%s"})"), Entry.Property, Entry.Value)));
		}
		// A container change breaks the sample's graphs that use the variable, so it is made on a variable of its own.
		for (const TCHAR* Container : {TEXT("array"), TEXT("set")})
		{
			// Fresh is added as a float in the same batch and then turned into an array or a set.
			Cases.push_back(Row(Tag(FString::Printf(TEXT("set_variable_property container %s"), Container)), Actor, Blueprint, Key,
				FString::Printf(TEXT(R"({"action":"add_variable","name":"Fresh","type":"float"},{"action":"set_variable_property","name":"Fresh","property":"container_type","value":"%s"})"), Container)));
		}
		// The reverse change starts from an array<string> variable and sets its container to none.
		Cases.push_back(Row("set_variable_property container none", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_variable","name":"Fresh","type":"array<string>"},{"action":"set_variable_property","name":"Fresh","property":"container_type","value":"none"})")));
		// A category of 248 copies of C, built with FString::ChrN.
		Cases.push_back(Row("set_variable_property 248-byte category", Actor, Blueprint, Key,
			FString::Printf(TEXT(R"({"action":"set_variable_property","name":"Health","property":"category","value":"%s"})"), *FString::ChrN(248, TEXT('C')))));
		// COND_Nothing is not a replication condition, so INVALID_VALUE is expected.
		Cases.push_back(Row("set_variable_property bad condition", Actor, Blueprint, Key,
			TEXT(R"({"action":"set_variable_property","name":"Health","property":"replication_condition","value":"COND_Nothing"})"), TEXT("INVALID_VALUE")));
		// The notify function a RepNotify names is a function the Blueprint gets: its name follows the function rule.
		AddNamingCases(Cases, Actor, Blueprint, Key,
			TEXT(R"({"action":"set_variable_property","name":"Health","property":"replication","value":"RepNotify","rep_notify_func":"{name}"})"), TEXT("INVALID_NAME"));
		// The same naming rows, with the notify function given while the variable is added rather
		// than afterwards.
		AddNamingCases(Cases, Actor, Blueprint, Key, TEXT(R"({"action":"add_variable","name":"Synced","type":"float","replication":"RepNotify","rep_notify_func":"{name}"})"), TEXT("INVALID_NAME"));

		// The options of the adding actions: types, defaults at their limits, flags, parameters.
		const TCHAR* const Types[] = {TEXT("int64"), TEXT("name"), TEXT("text"), TEXT("byte"), TEXT("array<string>"), TEXT("set<name>"), TEXT("map<string,int>"), TEXT("struct:Vector"), TEXT("object:Actor"), TEXT("class:Actor")};
		for (const TCHAR* Type : Types)
		{
			Cases.push_back(Row(Tag(FString::Printf(TEXT("add_variable of %s"), Type)), Actor, Blueprint, Key,
				FString::Printf(TEXT(R"({"action":"add_variable","name":"Typed","type":"%s","category":"T\u00fc","expose_on_spawn":true,"save_game":true,"blueprint_read_only":true})"), Type)));
		}
		// Every edge number is sent as a string default of a double variable named Precise, one
		// case per number.
		for (const FString& Number : EdgeNumbers())
		{
			Cases.push_back(Row("add_variable double default " + Tag(Number), Actor, Blueprint, Key,
				FString::Printf(TEXT(R"({"action":"add_variable","name":"Precise","type":"double","default_value":"%s"})"), *Number)));
		}
		// -9223372036854775808 is the smallest int64, sent as a string default.
		Cases.push_back(Row("add_variable int64 default at its limit", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_variable","name":"Big","type":"int64","default_value":"-9223372036854775808"})")));
		Cases.push_back(Row("add_variable string default text", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_variable","name":"Said","type":"string","default_value":"a \"b\", c\\d\n\t\u00e9 \u540d"})")));
		// One request sets pure, const, private access, a non-ASCII category and input name, and
		// an array output on the same function.
		Cases.push_back(Row("add_function with pins and options", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_function","name":"Compute","pure":true,"const":true,"access":"Private","category":"Ma\u00df","inputs":[{"name":"In\u00e9","type":"float"},{"name":"Count","type":"int"}],"outputs":[{"name":"Out","type":"array<string>"}]})")));
		for (const FString& Name : PlainNames())
		{
			// The output takes the input's name plus 2, so the two pins of one function never
			// share a name: an input named Foo gives an output named Foo2.
			Cases.push_back(Row("add_function input name " + Tag(Name), Actor, Blueprint, Key,
				FString::Printf(TEXT(R"({"action":"add_function","name":"Named","inputs":[{"name":"%s","type":"float"}],"outputs":[{"name":"%s","type":"int"}]})"), *JsonText(Name), *JsonText(Name + TEXT("2")))));
		}
		// The third argument leaves RefusedWith empty. Kept is the saved line for the parameter:
		// its blank stays inside quotes, and double is stored as category real with subcategory
		// double.
		Cases.push_back(Row("add_custom_event replicated with pins", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_custom_event","name":"ServerPing","replication":"Server","reliable":true,"with_validation":true,"params":[{"name":"Some Stamp","type":"double"}]})"), FString(),
			TEXT("UserDefinedPin (PinName=\"Some Stamp\",PinType=(PinCategory=\"real\",PinSubCategory=\"double\"),DesiredPinDirection=EGPD_Output)")));
		// Kept is the saved line for the object-typed parameter By, which must name the Actor
		// class by its full path.
		Cases.push_back(Row("add_event_dispatcher with pins", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_event_dispatcher","name":"OnScored","params":[{"name":"Points","type":"int"},{"name":"By","type":"object:Actor"}]})"), FString(),
			TEXT("UserDefinedPin (PinName=\"By\",PinType=(PinCategory=\"object\",PinSubCategoryObject=\"/Script/CoreUObject.Class'/Script/Engine.Actor'\"),DesiredPinDirection=EGPD_Output)")));
		// Adds an output pin to the PrintIfActive macro, with the direction key choosing output.
		Cases.push_back(Row("add_function_param output of a macro", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_function_param","function":"PrintIfActive","param_name":"Done","type":"bool","direction":"output"})")));

		// Class defaults of the kinds the sample does not hold yet.
		Cases.push_back(Row("class default of a string array", Actor, Blueprint, Key,
			TEXT(R"J({"action":"set_class_default","property":"Messages","value":"(\"a\",\"\u00e9 \\\"q\\\"\",\"\")"})J")));
		// The name variable is added in the same batch before its class default is set.
		Cases.push_back(Row("class default of a new name", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_variable","name":"Label","type":"name"},{"action":"set_class_default","property":"Label","value":"Gr\u00f6\u00dfe_\u540d"})")));
		// R"J( again, because the value ends in )". Its components 1e-07 and -2.5e-38 are small
		// magnitudes whose exponents must come back unchanged.
		Cases.push_back(Row("class default of a new vector", Actor, Blueprint, Key,
			TEXT(R"J({"action":"add_variable","name":"Spot","type":"struct:Vector"},{"action":"set_class_default","property":"Spot","value":"(X=0.123456789,Y=1e-07,Z=-2.5e-38)"})J")));
		// Member names may hold blanks and letters beyond ASCII; their values must still come back.
		Cases.push_back(Row("class default of a variable named with a blank", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_variable","name":"Two Words","type":"int"},{"action":"set_class_default","property":"Two Words","value":"7"})"), FString(),
			TEXT("\n   \"Two Words\"=7\n")));
		// Kept requires the saved text to hold the quoted name on its own line, with a = b also
		// quoted so its blanks and equals sign stay inside the value.
		Cases.push_back(Row("class default of a variable named beyond ASCII", Actor, Blueprint, Key,
			TEXT(R"({"action":"add_variable","name":"Gr\u00f6\u00dfe","type":"string"},{"action":"set_class_default","property":"Gr\u00f6\u00dfe","value":"a = b"})"), FString(),
			TEXT("\n   \"Gr\u00f6\u00dfe\"=\"a = b\"\n")));
		// No variable is added first: InitialLifeSpan is, per the label, a native property rather
		// than one the Blueprint declares.
		Cases.push_back(Row("class default of a native property", Actor, Blueprint, Key,
			TEXT(R"({"action":"set_class_default","property":"InitialLifeSpan","value":"0.123456789"})")));
	}

	void AddComponentCases(std::vector<FCase>& Cases)
	{
		// Rows naming CameraBoom, FollowCamera, BodyMesh or CharacterMovement use the character
		// sample; the rest use the actor sample.
		const EAsset Actor = EAsset::ActorStructure;
		const EAsset Character = EAsset::CharacterStructure;
		const TCHAR* Key = TEXT("blueprint");

		Cases.push_back(Row("remove_component", Actor, Components, Key, TEXT(R"({"action":"remove_component","name":"Light"})")));
		// Per the label, CameraBoom is removed together with the components beneath it.
		Cases.push_back(Row("remove_component with children", Character, Components, Key, TEXT(R"({"action":"remove_component","name":"CameraBoom"})")));
		Cases.push_back(Row("remove_component missing", Actor, Components, Key, TEXT(R"({"action":"remove_component","name":"Nothing"})"), TEXT("COMPONENT_NOT_FOUND")));
		Cases.push_back(Row("reparent_component under a sibling", Actor, Components, Key, TEXT(R"({"action":"reparent_component","name":"Light","new_parent":"Mesh"})")));
		// No new_parent is given, so FollowCamera moves to the root.
		Cases.push_back(Row("reparent_component to the root", Character, Components, Key, TEXT(R"({"action":"reparent_component","name":"FollowCamera"})")));
		// The expected REPARENT_CYCLE shows that FollowCamera lies beneath CameraBoom, so this
		// move would close a loop.
		Cases.push_back(Row("reparent_component into itself", Character, Components, Key,
			TEXT(R"({"action":"reparent_component","name":"CameraBoom","new_parent":"FollowCamera"})"), TEXT("REPARENT_CYCLE")));
		// The second add names the first as its parent, so order inside the batch matters: Arm
		// must exist before the camera is placed under it. The camera's name carries a non-ASCII
		// letter.
		Cases.push_back(Row("add_component under a parent", Actor, Components, Key,
			TEXT(R"({"action":"add_component","class":"SpringArmComponent","name":"Arm"},{"action":"add_component","class":"CameraComponent","name":"Cam\u00e9ra","parent":"Arm"})")));

		// set_component_property of every kind of value a component stores.
		struct FValueRow
		{
			const char* Label;
			EAsset Kind;
			const TCHAR* Component;
			const TCHAR* Property;
			FString Value;
		};
		// -2147483648 is the smallest int32. 1.7976931348623157e308 is the largest double,
		// 4.9e-324 is its smallest subnormal, and 3.4028234e38 is the largest float. The names
		// value, once C++ and JSON have both unescaped it, is ("Tag.One","Größe …","Quote\"d"),
		// whose third tag holds a quote.
		const FValueRow Values[] = {
			{"bool", Actor, TEXT("Light"), TEXT("bVisible"), TEXT("false")},
			{"int at its limit", Actor, TEXT("Mesh"), TEXT("TranslucencySortPriority"), TEXT("-2147483648")},
			{"enum", Actor, TEXT("Mesh"), TEXT("Mobility"), TEXT("Stationary")},
			{"colour", Actor, TEXT("Light"), TEXT("LightColor"), TEXT("(B=3,G=2,R=1,A=4)")},
			{"rotator", Actor, TEXT("Mesh"), TEXT("RelativeRotation"), TEXT("(Pitch=0.123456789,Yaw=1e-07,Roll=-180)")},
			{"location", Actor, TEXT("Mesh"), TEXT("RelativeLocation"), TEXT("(X=1.7976931348623157e308,Y=-0.1,Z=4.9e-324)")},
			{"names", Actor, TEXT("Mesh"), TEXT("ComponentTags"), TEXT("(\\\"Tag.One\\\",\\\"Gr\u00f6\u00dfe \u540d\\\",\\\"Quote\\\\\\\"d\\\")")},
			{"object", Character, TEXT("BodyMesh"), TEXT("SkeletalMeshAsset"), TEXT("/Game/Characters/SKM_Mannequin.SKM_Mannequin")},
			{"class", Character, TEXT("BodyMesh"), TEXT("AnimClass"), TEXT("/Game/Characters/ABP_Character.ABP_Character_C")},
			{"float of a camera", Character, TEXT("FollowCamera"), TEXT("FieldOfView"), TEXT("0.123456789")},
			{"struct of settings", Character, TEXT("CameraBoom"), TEXT("SocketOffset"), TEXT("(X=0.123456789,Y=1e-07,Z=3.4028234e38)")},
		};
		for (const FValueRow& Entry : Values)
		{
			// The label is the prefix plus the row's own label, not cut by Tag; each row picks its
			// own sample kind.
			Cases.push_back(Row(std::string("set_component_property ") + Entry.Label, Entry.Kind, Components, Key,
				FString::Printf(TEXT(R"({"action":"set_component_property","name":"%s","property":"%s","value":"%s"})"), Entry.Component, Entry.Property, *Entry.Value)));
		}
		// Kept expects the saved text to spell the bool as True.
		Cases.push_back(Row("set_component_property of a native component", Character, Components, Key,
			TEXT(R"({"action":"set_component_property","name":"CharacterMovement","property":"bAutoActivate","value":"true"})"), FString(), TEXT("bAutoActivate=True")));
		// A child Blueprint's change to a component of its parent Blueprint is an override of its own.
		const EAsset Child = EAsset::ChildStructure;
		// R"J( again, because the value ends in )". The child sample edits Mesh, which belongs to
		// its parent Blueprint.
		Cases.push_back(Row("set_component_property of a parent Blueprint's component", Child, Components, Key,
			TEXT(R"J({"action":"set_component_property","name":"Mesh","property":"RelativeScale3D","value":"(X=0.123456789,Y=1e-07,Z=2)"})J")));
		// Material and collision changes on the same inherited Mesh; the material is the one made
		// once by SurfaceMaterial.
		Cases.push_back(Row("set_material of a parent Blueprint's component", Child, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_material","name":"Mesh","material":"%s"})"), *SurfaceMaterial())));
		Cases.push_back(Row("set_collision of a parent Blueprint's component", Child, Components, Key,
			TEXT(R"({"action":"set_collision","name":"Mesh","collision_enabled":"NoCollision"})")));
		// The child sets a class default for Health, which it does not declare itself, so this row
		// uses the Blueprint handler rather than Components.
		Cases.push_back(Row("class default of a parent Blueprint's variable", Child, Blueprint, Key,
			TEXT(R"({"action":"set_class_default","property":"Health","value":"1e-07"})")));
		// inf is sent as a string value and must be refused, not stored.
		Cases.push_back(Row("set_component_property not finite", Actor, Components, Key,
			TEXT(R"({"action":"set_component_property","name":"Light","property":"Intensity","value":"inf"})"), TEXT("INVALID_VALUE")));

		// Materials, collision, animation and post-process blendables.
		Cases.push_back(Row("set_material", Actor, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_material","name":"Mesh","material":"%s","index":0})"), *SurfaceMaterial())));
		// The expected INVALID_VALUE shows that index 3 lies past the mesh's material slots.
		Cases.push_back(Row("set_material beyond the slots", Actor, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_material","name":"Mesh","material":"%s","index":3})"), *SurfaceMaterial()), TEXT("INVALID_VALUE")));
		// A light is not a primitive component, so set_material is refused with NOT_PRIMITIVE.
		Cases.push_back(Row("set_material on a light", Actor, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_material","name":"Light","material":"%s"})"), *SurfaceMaterial()), TEXT("NOT_PRIMITIVE")));
		Cases.push_back(Row("set_collision profile", Actor, Components, Key, TEXT(R"({"action":"set_collision","name":"Mesh","profile":"OverlapAllDynamic"})")));
		// responses maps channel names to response names inside one nested object.
		Cases.push_back(Row("set_collision channels", Actor, Components, Key,
			TEXT(R"({"action":"set_collision","name":"Mesh","collision_enabled":"QueryOnly","object_type":"WorldDynamic","responses":{"Pawn":"Overlap","Visibility":"Ignore"}})")));
		// Sometimes is no collision mode, so the whole request is refused.
		Cases.push_back(Row("set_collision nothing valid", Actor, Components, Key, TEXT(R"({"action":"set_collision","name":"Mesh","collision_enabled":"Sometimes"})"), TEXT("INVALID_VALUE")));
		Cases.push_back(Row("set_animation blueprint", Character, Components, Key,
			TEXT(R"({"action":"set_animation","name":"BodyMesh","anim_class":"/Game/Characters/ABP_Character.ABP_Character_C"})")));
		// Single-node mode with a sequence asset to play, in place of an animation Blueprint
		// class.
		Cases.push_back(Row("set_animation single asset", Character, Components, Key,
			TEXT(R"({"action":"set_animation","name":"BodyMesh","animation_mode":"AnimationSingleNode","anim_to_play":"/Game/Characters/AS_Run.AS_Run"})")));
		Cases.push_back(Row("set_animation on a camera", Character, Components, Key,
			TEXT(R"({"action":"set_animation","name":"FollowCamera","animation_mode":"AnimationSingleNode"})"), TEXT("NOT_SKELETAL_MESH")));
		// The weights 0.123456789 and 1e-07 go in as JSON numbers, not strings, unlike most values
		// in these rows.
		Cases.push_back(Row("set_post_process_material", Character, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_post_process_material","name":"FollowCamera","material":"%s","weight":0.123456789})"), *PostProcessMaterial())));
		Cases.push_back(Row("set_post_process_material weight 1e-07", Character, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_post_process_material","name":"FollowCamera","material":"%s","weight":1e-07})"), *PostProcessMaterial())));
		// The surface material lacks the post-process domain that PostProcessMaterial sets, so
		// this request must be refused.
		Cases.push_back(Row("set_post_process_material of a surface", Character, Components, Key,
			FString::Printf(TEXT(R"({"action":"set_post_process_material","name":"FollowCamera","material":"%s"})"), *SurfaceMaterial()), TEXT("NOT_POST_PROCESS_DOMAIN")));
	}

	void AddWidgetCases(std::vector<FCase>& Cases)
	{
		// Kind is the sample with a full widget tree, and Bare is the widget Blueprint used by the
		// root rows. Requests name the asset under the widget key.
		const EAsset Kind = EAsset::WidgetTree;
		const TCHAR* Key = TEXT("widget");
		const EAsset Bare = EAsset::WidgetBlueprint;

		Cases.push_back(Row("remove_widget", Kind, Widget, Key, TEXT(R"({"action":"remove_widget","name":"Frame"})")));
		// The root rows pass {node} as the widget name and use the bare sample.
		Cases.push_back(Row("remove_widget root", Bare, Widget, Key, TEXT(R"({"action":"remove_widget","name":"{node}"})")));
		Cases.push_back(Row("reparent_widget", Kind, Widget, Key, TEXT(R"({"action":"reparent_widget","name":"Label","new_parent":"Box","index":0})")));
		// Box is moved under Row, which the expected INVALID_REPARENT shows to be one of Box's own
		// descendants.
		Cases.push_back(Row("reparent_widget into its own child", Kind, Widget, Key, TEXT(R"({"action":"reparent_widget","name":"Box","new_parent":"Row"})"), TEXT("INVALID_REPARENT")));
		Cases.push_back(Row("replace_widget", Kind, Widget, Key, TEXT(R"({"action":"replace_widget","name":"Row","class":"WrapBox"})")));
		Cases.push_back(Row("replace_widget root", Bare, Widget, Key, TEXT(R"({"action":"replace_widget","name":"{node}","class":"Overlay"})")));
		// A Border takes a single child, which per the label is too small a panel for Box's
		// children, so INCOMPATIBLE_CLASS is expected.
		Cases.push_back(Row("replace_widget with a panel too small", Kind, Widget, Key, TEXT(R"({"action":"replace_widget","name":"Box","class":"Border"})"), TEXT("INCOMPATIBLE_CLASS")));

		// Slot properties of each slot kind, with numbers at their limits.
		for (const FString& Number : EdgeNumbers())
		{
			// Each edge number fills position x, size x, the second anchor and alignment x, while
			// the other canvas fields stay fixed.
			Cases.push_back(Row("canvas slot " + Tag(Number), Kind, Widget, Key,
				FString::Printf(TEXT(R"({"action":"set_slot_property","name":"Label","properties":{"position":[%s,-1],"size":[%s,2],"anchors":[0,%s,1,1],"alignment":[%s,0.5]}})"), *Number, *Number, *Number, *Number)));
			// fill takes the number only when it does not start with a minus sign, and 0
			// otherwise, while padding always takes it. A number such as -1 gives padding
			// [-1,0,1,2] and fill 0.
			Cases.push_back(Row("box slot " + Tag(Number), Kind, Widget, Key,
				FString::Printf(TEXT(R"({"action":"set_slot_property","name":"Row","properties":{"padding":[%s,0,1,2],"size_rule":"fill","fill":%s}})"), *Number, Number.StartsWith(TEXT("-")) ? TEXT("0") : *Number)));
		}
		// 2147483647 is the largest int32; it is used here as z_order and below as row and column
		// span.
		Cases.push_back(Row("canvas slot flags", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"Box","properties":{"auto_size":true,"z_order":2147483647}})")));
		Cases.push_back(Row("box slot alignment", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"Grid","properties":{"h_align":"Right","v_align":"Bottom"}})")));
		Cases.push_back(Row("horizontal box slot", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"InRow","properties":{"padding":[1,2,3,4],"size_rule":"fill","fill":2.5}})")));
		Cases.push_back(Row("grid slot at its limits", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"InGrid","properties":{"row":2147483647,"column":0,"row_span":1,"column_span":2147483647}})")));
		Cases.push_back(Row("overlay slot", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"InLayers","properties":{"padding":[0.123456789,0,0,0],"h_align":"Center"}})")));
		Cases.push_back(Row("border slot", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"InFrame","properties":{"padding":[1e-07,0,0,0],"v_align":"Top"}})")));
		// A negative row must be refused with INVALID_SLOT_PROPERTY.
		Cases.push_back(Row("grid slot negative row", Kind, Widget, Key, TEXT(R"({"action":"set_slot_property","name":"InGrid","properties":{"row":-1}})"), TEXT("INVALID_SLOT_PROPERTY")));

		// Widget properties: texts, numbers, colours, enums and flags.
		Cases.push_back(Row("widget text", Kind, Widget, Key,
			TEXT(R"({"action":"set_widget_property","name":"Label","properties":{"Text":"a \"b\", c\\d\n\t\u00e9 \u540d"}})")));
		// Each of two numbers is checked as opacity and as colour, and Kept is picked by whether
		// the number starts with 1e. 1e-07 expects RenderOpacity=1e-07 and R=1e-07. 0.123456789
		// expects the seven-digit forms RenderOpacity=0.1234567 and R=0.1234567.
		for (const FString& Number : {FString(TEXT("0.123456789")), FString(TEXT("1e-07"))})
		{
			Cases.push_back(Row("widget opacity " + Tag(Number), Kind, Widget, Key,
				FString::Printf(TEXT(R"({"action":"set_widget_property","name":"Label","properties":{"RenderOpacity":%s}})"), *Number),
				FString(), Number.StartsWith(TEXT("1e")) ? TEXT("RenderOpacity=1e-07") : TEXT("RenderOpacity=0.1234567")));
			Cases.push_back(Row("widget colour " + Tag(Number), Kind, Widget, Key,
				FString::Printf(TEXT(R"({"action":"set_widget_property","name":"InRow","properties":{"ColorAndOpacity":[%s,0.5,1,1]}})"), *Number),
				FString(), Number.StartsWith(TEXT("1e")) ? TEXT("R=1e-07") : TEXT("R=0.1234567")));
		}
		// ColorAndOpacity is set on Label, a different widget from InRow above, with the same
		// expected R=1e-07.
		Cases.push_back(Row("widget text colour 1e-07", Kind, Widget, Key,
			TEXT(R"({"action":"set_widget_property","name":"Label","properties":{"ColorAndOpacity":[1e-07,0.5,1,1]}})"), FString(), TEXT("R=1e-07")));
		Cases.push_back(Row("widget enum and flag", Kind, Widget, Key,
			TEXT(R"({"action":"set_widget_property","name":"Label","properties":{"Visibility":"Hidden","bIsEnabled":false}})")));
		// NoSuchThing names no property, so UNKNOWN_PROPERTY is expected.
		Cases.push_back(Row("widget unknown property", Kind, Widget, Key,
			TEXT(R"({"action":"set_widget_property","name":"Label","properties":{"NoSuchThing":1}})"), TEXT("UNKNOWN_PROPERTY")));
	}

	// Cases are built in a fixed order: Blueprint rows, then component rows, then widget rows.
	// Building the component rows calls SurfaceMaterial and PostProcessMaterial, so both materials
	// exist before any case runs.
	std::vector<FCase> BuildCases()
	{
		std::vector<FCase> Cases;
		AddBlueprintCases(Cases);
		AddComponentCases(Cases);
		AddWidgetCases(Cases);
		return Cases;
	}
}

TEST(BlueprintToolRoundTrip, EveryStructuralEditComesBackExactlyAfterAReloadAndEveryRefusalLeavesTheFile)
{
	RoundTrip::RunCases(BuildCases());
}

// The asset tools: a created, copied, renamed or moved asset is saved whole and loads back the same
// after a restart; the old name of a renamed one follows its redirector; a refusal leaves nothing.
namespace
{
	using namespace RoundTrip;

	// Process-wide counter shared by Create and by the duplicate and move folders. The first call
	// returns 1 and each later call one more, so no two generated names repeat within a run.
	int32 NextAssetNumber()
	{
		static int32 Counter = 0;
		return ++Counter;
	}

	/** The read tool that shows what an asset of the created kind holds. */
	FReply ReadAsset(const FString& AssetType, const FString& Package)
	{
		// Picks the read tool from the type string, checked in order: widget Blueprints, then
		// materials and material functions, then animation assets, then user-defined types.
		// Everything else goes to the Blueprint overview.
		const FString Path = ObjectPathOf(Package);
		if (AssetType == TEXT("WidgetBlueprint"))
		{
			return Call(&FSorvanixModule::HandleDescribeWidget, FString::Printf(TEXT(R"({"widget":"%s"})"), *Path));
		}
		if (AssetType == TEXT("Material") || AssetType == TEXT("MaterialFunction"))
		{
			return Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Path));
		}
		// AnimMontage starts with Anim and goes to the animation tool. AnimBlueprint is excluded
		// and falls through to the overview. AimOffsetBlendSpace does not start with Anim but
		// contains BlendSpace, so it also goes to the animation tool.
		if ((AssetType.StartsWith(TEXT("Anim")) && AssetType != TEXT("AnimBlueprint")) || AssetType.Contains(TEXT("BlendSpace")))
		{
			return Call(&FSorvanixModule::HandleManageAnimation, FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"get"}]})"), *Path));
		}
		if (AssetType.StartsWith(TEXT("UserDefined")))
		{
			// User-defined types are read back as a search for the asset's name within
			// /Game/RoundTrip.
			return Call(&FSorvanixModule::HandleSearchAssets, FString::Printf(TEXT(R"({"query":"%s","path":"/Game/RoundTrip"})"), *JsonText(FPackageName::GetLongPackageAssetName(Package))));
		}
		return Call(&FSorvanixModule::HandleBlueprintOverview, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Path));
	}

	/** The package is saved, reloads from its file to the same text (holding Kept), and reads back the same. */
	void ExpectKeptWhole(const FString& AssetType, const FString& Package, const FString& Kept = FString())
	{
		// Saves first so the file exists. The ASSERT ends this helper early when no file text is
		// found, skipping the checks that need it.
		SaveIfDirty(Package);
		const FString Saved = FileText(Package);
		ASSERT_FALSE(Saved.IsEmpty()) << "no file for " << TCHAR_TO_UTF8(*Package);
		// The read-back is taken before the reload, so it reflects the asset as the tool left it;
		// it is compared with the read taken afterwards.
		const FReply Before = ReadAsset(AssetType, Package);
		EXPECT_FALSE(MarksFailure(Before)) << TCHAR_TO_UTF8(*Before.Body);
		FString Error;
		// The resaved text must equal the first save, and the error text must be empty.
		const FString Resaved = ReloadAndResave(Package, Error);
		EXPECT_TEXT_EQ(Resaved, Saved);
		EXPECT_TEXT_EQ(Error, TEXT(""));
		// An empty Kept skips the check; otherwise Kept must appear in the resaved text, matched
		// case-sensitively.
		EXPECT_TRUE(Kept.IsEmpty() || Resaved.Contains(Kept, ESearchCase::CaseSensitive)) << "not kept: " << TCHAR_TO_UTF8(*Kept);
		const FReply After = ReadAsset(AssetType, Package);
		EXPECT_TEXT_EQ(After.Body, Before.Body);
	}

	// Aggregate with default member values, so CreateCases can list only the type and Extra,
	// adding Name, RefusedWith and Kept in that order when needed.
	struct FCreateCase
	{
		FString AssetType;
		/** The request's other keys, after the type, name and path. */
		FString Extra;
		// An empty Name lets Create generate one. A non-empty RefusedWith names the error code of
		// a case that must fail.
		FString Name = FString();
		FString RefusedWith = FString();
		/** A text the reloaded package must hold: what the request asked for. */
		FString Kept = FString();
	};

	FReply Create(const FCreateCase& Case, FString& OutPackage)
	{
		// An empty Name yields the type, then _RT, then the next counter value, such as
		// Blueprint_RT3, placed under /Game/RoundTrip.
		const FString Name = Case.Name.IsEmpty() ? FString::Printf(TEXT("%s_RT%d"), *Case.AssetType, NextAssetNumber()) : Case.Name;
		// OutPackage is set even for a refused create, so the caller can check that nothing was
		// left behind.
		OutPackage = TEXT("/Game/RoundTrip/") + Name;
		// Extra is spliced right after the path value, so it must be empty or start with a comma.
		return Call(&FSorvanixModule::HandleCreateAsset, FString::Printf(TEXT(R"({"asset_type":"%s","name":"%s","path":"/Game/RoundTrip"%s})"),
			*Case.AssetType, *JsonText(Name), *Case.Extra));
	}

	std::vector<FCreateCase> CreateCases()
	{
		// The leading comma lets it serve as Extra by itself, or joined before other keys, as for
		// the montage.
		const FString Skeleton = TEXT(R"(,"skeleton":"/Game/Characters/SK_Mannequin.SK_Mannequin")");
		std::vector<FCreateCase> Cases = {
			{TEXT("Blueprint"), TEXT(R"(,"parent_class":"Pawn")")},
			{TEXT("Blueprint"), TEXT(R"(,"blueprint_type":"interface")")},
			{TEXT("Blueprint"), TEXT(R"(,"blueprint_type":"function_library")")},
			{TEXT("Blueprint"), TEXT(R"(,"blueprint_type":"macro_library")")},
			{TEXT("WidgetBlueprint"), TEXT(R"(,"root_widget":"VerticalBox")")},
			{TEXT("WidgetBlueprint"), TEXT(R"(,"root_widget":"none")")},
			{TEXT("UserDefinedStruct"), TEXT(R"(,"fields":[{"name":"Gr\u00f6\u00dfe \u540d","type":"float","default_value":"0.123456789"},{"name":"Tiny","type":"double","default_value":"1e-07"},{"name":"Said","type":"string","default_value":"a \"b\" \u00e9"}])"),
				FString(), FString(), TEXT("DefaultValue=\"1e-07\"")},
			{TEXT("UserDefinedEnum"), TEXT(R"(,"entries":["First","Gr\u00f6\u00dfe \u540d","Quote\"d"])")},
			{TEXT("UserDefinedEnum"), TEXT(R"(,"entries":["A","B"],"is_bitflags":true)"), FString(), FString(), TEXT("Bitflags")},
			{TEXT("Material"), FString()},
			{TEXT("MaterialFunction"), FString()},
			{TEXT("AnimBlueprint"), Skeleton},
			{TEXT("AnimBlueprint"), TEXT(R"(,"template":true)")},
			{TEXT("AnimMontage"), Skeleton + TEXT(R"(,"source_animation":"/Game/Characters/AS_Run.AS_Run")")},
			{TEXT("AnimComposite"), Skeleton},
			{TEXT("BlendSpace"), Skeleton},
			{TEXT("BlendSpace1D"), Skeleton},
			{TEXT("AimOffsetBlendSpace"), Skeleton},
			{TEXT("AimOffsetBlendSpace1D"), Skeleton},
			{TEXT("AnimSequence"), Skeleton},
		};
		// Names the tool must accept: one with non-ASCII letters, and 248 copies of N.
		for (const FString& Name : {FString(TEXT("Gr\u00f6\u00dfe_\u540d\u524d")), FString::ChrN(248, TEXT('N'))})
		{
			Cases.push_back({TEXT("Blueprint"), FString(), Name});
		}
		// Names that must be refused with INVALID_ASSET_NAME: a dot, a trailing blank, a colon,
		// and 250 copies of N. Together with the accepted 248, these rows bracket the length
		// limit.
		for (const FString& Name : {FString(TEXT("Dot.Name")), FString(TEXT("Trail ")), FString(TEXT("Colon:x")), FString::ChrN(250, TEXT('N'))})
		{
			Cases.push_back({TEXT("Blueprint"), FString(), Name, TEXT("INVALID_ASSET_NAME")});
		}
		return Cases;
	}
}

TEST(AssetToolRoundTrip, EveryCreatedKindIsSavedWholeAndLoadsBackTheSame)
{
	// EnsureWorld runs before any tool call.
	EnsureWorld();
	for (const FCreateCase& Case : CreateCases())
	{
		// The trace joins the type, Extra and the name cut to 24 characters, so each failure shows
		// which case produced it.
		SCOPED_TRACE(TCHAR_TO_UTF8(*(Case.AssetType + TEXT(" ") + Case.Extra + TEXT(" ") + Case.Name.Left(24))));
		FString Package;
		const FReply Reply = Create(Case, Package);
		// A refused case must fail, carry its code, and leave neither a loaded package nor a file;
		// the loop then moves on.
		if (!Case.RefusedWith.IsEmpty())
		{
			EXPECT_TRUE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
			EXPECT_TRUE(Reply.Body.Contains(Case.RefusedWith, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.Body);
			EXPECT_FALSE(IsLoaded(Package) || FPaths::FileExists(PackageFile(Package))) << "a refusal left an asset behind";
			continue;
		}
		// The ASSERT ends the whole test at the first create that fails, since the later checks
		// need the package.
		ASSERT_FALSE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
		// A reply holding a key that ends in _error counts as a partial success and fails the
		// case.
		EXPECT_FALSE(Reply.Body.Contains(TEXT("_error\""), ESearchCase::CaseSensitive)) << "success for less: " << TCHAR_TO_UTF8(*Reply.Body);
		ExpectKeptWhole(Case.AssetType, Package, Case.Kept);
	}
}

namespace
{
	FReply Manage(const FString& Action, const FString& AssetPath, const FString& Extra = FString())
	{
		// Extra is appended after asset_path and must be empty or start with a comma; the path
		// goes through JsonText before splicing.
		return Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"%s","asset_path":"%s"%s})"), *Action, *JsonText(AssetPath), *Extra));
	}

	/** A read-back with the asset's name and folder taken out, to hold beside another asset's. */
	FString WithoutName(const FString& Body, const FString& Package)
	{
		// Replaces the asset name first, then its folder, each matched case-sensitively wherever
		// it occurs. For /Game/RoundTrip/Dup5/Copy, the text /Game/RoundTrip/Dup5/Copy.Copy
		// becomes {path}/{name}.{name}, so two assets that differ only in name and place read
		// alike.
		return Body.Replace(*FPackageName::GetLongPackageAssetName(Package), TEXT("{name}"), ESearchCase::CaseSensitive)
			.Replace(*FPackageName::GetLongPackagePath(Package), TEXT("{path}"), ESearchCase::CaseSensitive);
	}

	struct FAssetSource
	{
		FString AssetType;
		// Make is called once per iteration below, so every duplicate, rename or move starts from
		// a package its lambda has just made.
		TFunction<FString()> Make;
	};

	/** A saved asset of each kind with inner objects of its own: graphs, components, a widget tree, state machines, a montage's segments, samples. */
	TArray<FAssetSource> AssetSources()
	{
		return {
			{TEXT("Blueprint"), []() { return CopySample(TEXT("/Game/Blueprints/BP_DemoCharacter")); }},
			{TEXT("WidgetBlueprint"), []() { return MakeAsset(EAsset::WidgetTree).Package; }},
			{TEXT("AnimBlueprint"), []() { return CopySample(TEXT("/Game/Characters/ABP_Character")); }},
			{TEXT("AnimMontage"), []() { return CopySample(TEXT("/Game/Characters/AM_JumpLand")); }},
			{TEXT("BlendSpace"), []() { return CopySample(TEXT("/Game/Characters/BS_WalkRun")); }},
			{TEXT("Material"), []() { FString Node; return NewMaterial(Node); }},
		};
	}

	/** Saves the package through the tool, as a user does after a rename: the new path first, then the old. */
	void SaveThroughTool(const FString& Package)
	{
		// Saves by object path through the save action of the asset tool; a failure is reported
		// without stopping the test.
		const FReply Reply = Manage(TEXT("save"), ObjectPathOf(Package));
		EXPECT_FALSE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
	}
}

TEST(AssetToolRoundTrip, CopiesRenamesMovesAndDeletesAreKeptAndTheOldNameLeadsToTheNew)
{
	EnsureWorld();
	// Kind serves the later blocks, which all work on Blueprint samples.
	const FString Kind = TEXT("Blueprint");
	for (const FAssetSource& Source : AssetSources())
	{
		for (const FString& NewName : {FString(TEXT("Copy")), FString(TEXT("Gr\u00f6\u00dfe_\u540d\u524d")), FString::ChrN(248, TEXT('D'))})
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*(TEXT("duplicate ") + Source.AssetType + TEXT(" as ") + NewName.Left(24))));
			// The original's file text and read-back are captured before the duplicate, so the
			// test can show afterwards that the source was left unchanged.
			const FString Original = Source.Make();
			const FString OriginalText = FileText(Original);
			const FReply ReadOriginal = ReadAsset(Source.AssetType, Original);
			// Each copy goes into a folder of its own, named Dup plus the next counter value, so
			// the three names per source never collide.
			const FString Copy = TEXT("/Game/RoundTrip/Dup") + FString::FromInt(NextAssetNumber()) + TEXT("/") + NewName;
			const FReply Reply = Manage(TEXT("duplicate"), ObjectPathOf(Original), FString::Printf(TEXT(R"(,"new_name":"%s","new_path":"%s")"), *JsonText(NewName), *FPackageName::GetLongPackagePath(Copy)));
			ASSERT_FALSE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
			SaveThroughTool(Copy);
			ExpectKeptWhole(Source.AssetType, Copy);
			// The masked read-backs of the copy and the original must match.
			EXPECT_TEXT_EQ(WithoutName(ReadAsset(Source.AssetType, Copy).Body, Copy), WithoutName(ReadOriginal.Body, Original));
			EXPECT_TEXT_EQ(FileText(Original), OriginalText);
		}
		for (const bool bMove : {false, true})
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*((bMove ? TEXT("move ") : TEXT("rename ")) + Source.AssetType)));
			const FString Old = Source.Make();
			const FReply ReadOld = ReadAsset(Source.AssetType, Old);
			// A move keeps the asset name and goes into a new Moved folder; a rename keeps the
			// folder and appends _Größe to the name.
			const FString NewPackage = bMove ? TEXT("/Game/RoundTrip/Moved") + FString::FromInt(NextAssetNumber()) + TEXT("/") + FPackageName::GetLongPackageAssetName(Old)
			                                 : Old + TEXT("_Gr\u00f6\u00dfe");
			// A move sends only new_path, and a rename only new_name.
			const FString Extra = bMove ? FString::Printf(TEXT(R"(,"new_path":"%s")"), *FPackageName::GetLongPackagePath(NewPackage))
			                            : FString::Printf(TEXT(R"(,"new_name":"%s")"), *JsonText(FPackageName::GetLongPackageAssetName(NewPackage)));
			const FReply Reply = Manage(bMove ? TEXT("move") : TEXT("rename"), ObjectPathOf(Old), Extra);
			ASSERT_FALSE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
			SaveThroughTool(NewPackage);
			SaveThroughTool(Old);
			ExpectKeptWhole(Source.AssetType, NewPackage);
			// After a restart the old name still finds the asset, through the redirector saved in its place.
			FString Error;
			// The resaved text is not compared here; only the error must be empty.
			ReloadAndResave(Old, Error);
			EXPECT_TEXT_EQ(Error, TEXT(""));
			// Loading by the old object path must land on the object at the new path.
			const UObject* Followed = StaticLoadObject(UObject::StaticClass(), nullptr, *ObjectPathOf(Old));
			ASSERT_NE(Followed, nullptr);
			EXPECT_TEXT_EQ(Followed->GetPathName(), ObjectPathOf(NewPackage));
			EXPECT_TEXT_EQ(WithoutName(ReadAsset(Source.AssetType, NewPackage).Body, NewPackage), WithoutName(ReadOld.Body, Old));
		}
	}
	{
		// A rename in letter case only leaves one file under the new spelling and no redirector.
		SCOPED_TRACE("rename in letter case only");
		const FString Old = CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
		// Only the letter case changes: the folder is kept and the name is lowercased.
		const FString NewPackage = FPackageName::GetLongPackagePath(Old) + TEXT("/") + FPackageName::GetLongPackageAssetName(Old).ToLower();
		const FReply ReadOld = ReadAsset(Kind, Old);
		const FReply Reply = Manage(TEXT("rename"), ObjectPathOf(Old), FString::Printf(TEXT(R"(,"new_name":"%s")"), *FPackageName::GetLongPackageAssetName(NewPackage)));
		ASSERT_FALSE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
		SaveThroughTool(NewPackage);
		SaveThroughTool(Old);
		ExpectKeptWhole(Kind, NewPackage);
		EXPECT_TEXT_EQ(FileText(Old), TEXT(""));
		EXPECT_TEXT_EQ(WithoutName(ReadAsset(Kind, NewPackage).Body, NewPackage), WithoutName(ReadOld.Body, Old));
	}
	{
		SCOPED_TRACE("delete");
		const FString Doomed = CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
		// After the delete the file text must be empty and the read tool must report failure.
		const FReply Reply = Manage(TEXT("delete"), ObjectPathOf(Doomed));
		ASSERT_FALSE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(FileText(Doomed), TEXT(""));
		EXPECT_TRUE(MarksFailure(ReadAsset(Kind, Doomed)));
	}
	{
		SCOPED_TRACE("save of an unsaved change");
		FString Node;
		// Node from NewMaterial names the node whose DefaultValue the edit sets to 1e-07.
		const FString Material = NewMaterial(Node);
		const FString Before = FileText(Material);
		const FReply Edit = Call(&FSorvanixModule::HandleEditMaterial,
			FString::Printf(TEXT(R"({"material":"%s","operations":[{"action":"set_property","node":"%s","property":"DefaultValue","value":1e-07}]})"), *ObjectPathOf(Material), *Node));
		ASSERT_FALSE(MarksFailure(Edit)) << TCHAR_TO_UTF8(*Edit.Body);
		SaveThroughTool(Material);
		// The save must change the file text, showing the edit reached the file rather than
		// leaving the earlier text.
		EXPECT_FALSE(FileText(Material).Equals(Before, ESearchCase::CaseSensitive));
		ExpectKeptWhole(TEXT("Material"), Material);
	}
	// A fresh copy is made for each refused name. Both duplicate and rename must answer
	// INVALID_ASSET_NAME, and the source file must stay unchanged.
	for (const FString& NewName : {FString(TEXT("Dot.Name")), FString(TEXT("Trail ")), FString::ChrN(250, TEXT('N'))})
	{
		SCOPED_TRACE("refused name " + std::string(TCHAR_TO_UTF8(*NewName.Left(24))));
		const FString Source = CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
		const FString SourceText = FileText(Source);
		for (const TCHAR* Action : {TEXT("duplicate"), TEXT("rename")})
		{
			const FReply Reply = Manage(Action, ObjectPathOf(Source), FString::Printf(TEXT(R"(,"new_name":"%s")"), *JsonText(NewName)));
			EXPECT_TRUE(Reply.Body.Contains(TEXT("INVALID_ASSET_NAME"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.Body);
		}
		EXPECT_TEXT_EQ(FileText(Source), SourceText);
	}
}


