/*
 * Drives the component-management operations on copies of sample Blueprints and checks what each
 * action reports and what it leaves behind. Most cases send a JSON array of actions through
 * ManageComponentsOps and read the per-action result records by index. They then compare the
 * construction-script tree (Tree), a whole-Blueprint Snapshot, or the count of parent-template
 * overrides. Refusals go through ExpectFailures, which runs each action alone and requires an
 * exact error code, message and suggestion list, with no change to the snapshot or the override
 * count. GEditor->ResetTransaction clears the editor's undo history after a setup batch, so the
 * refusal rows run with an empty history.
 */
#include "StructureTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/Skeleton.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Blueprints/SorvanixComponentTemplate.h"
#include "Blueprints/SorvanixManageComponents.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace StructureTest;

namespace
{
	/** "Parent>Child" for every node of the tree, depth first; roots as ">Name". */
	FString Tree(const UBlueprint* Blueprint)
	{
		// One entry per visited node, in visiting order, so the joined text also fixes the order
		// of siblings and of roots.
		TArray<FString> Lines;
		// Held in a TFunction rather than a plain lambda so the body can call Walk on itself; it
		// captures Lines and Walk by reference.
		TFunction<void(const USCS_Node*, const FString&)> Walk = [&](const USCS_Node* Node, const FString& Parent)
		{
			// A root is called with an empty Parent, so it yields ">Root"; a child of Root yields
			// "Root>Mesh". BP_DemoActor as copied gives ">Root Root>Mesh Root>Light".
			Lines.Add(Parent + TEXT(">") + Node->GetVariableName().ToString());
			for (const USCS_Node* Child : Node->GetChildNodes())
			{
				// Pre-order, depth first: a node's whole subtree is listed before its next
				// sibling. Children therefore follow their parent directly, as in "Mesh>Lamp
				// Lamp>probe Root>Light".
				Walk(Child, Node->GetVariableName().ToString());
			}
		};
		// Only nodes reachable from a root are listed, so a node held in the script but attached
		// nowhere does not appear in the text.
		for (const USCS_Node* Root : Blueprint->SimpleConstructionScript->GetRootNodes())
		{
			Walk(Root, FString());
		}
		// Single spaces join the entries, so one EXPECT_TEXT_EQ compares the whole shape of the
		// tree.
		return FString::Join(Lines, TEXT(" "));
	}

	// Counts how many parent-Blueprint templates this Blueprint overrides. The counts are compared
	// before and after an action, never checked as absolute values.
	int32 OverrideCount(const UBlueprint* Blueprint)
	{
		// A Blueprint without an InheritableComponentHandler counts as 0, so a Blueprint that
		// never needed an override compares equal to one whose handler has no records.
		return Blueprint->InheritableComponentHandler ? Blueprint->InheritableComponentHandler->Records.Num() : 0;
	}

	// One expected refusal. Operation is the text of a single JSON action object, and the other
	// three strings must match the result record exactly.
	struct FFailureCase
	{
		const TCHAR* Operation;
		const TCHAR* Code;
		const TCHAR* Error;
		// Null means the record's suggestions must compare equal to an empty list, not that the
		// field is skipped.
		const TCHAR* Suggestion;
	};

	/** Runs each failure row alone on Blueprint and checks its record; each leaves the Blueprint unchanged. */
	template <int32 N>
	void ExpectFailures(UBlueprint* Blueprint, const FFailureCase (&Cases)[N])
	{
		// Each row runs as its own one-action batch, so a row is judged against the state left by
		// the previous row, and a refusal cannot hide behind another action in the same batch.
		for (const FFailureCase& Case : Cases)
		{
			// Taken per row, so a row that changed anything fails on that row rather than on a
			// later one.
			const FString Before = Snapshot(Blueprint);
			// Recorded because looking up a parent Blueprint's template for writing can create an
			// override. A refused write must leave the count where it was.
			const int32 Overrides = OverrideCount(Blueprint);
			// The operation is wrapped in brackets to make a one-element batch, and Result returns
			// that action's record. The operation text is streamed after each check to tell the
			// rows apart in the output.
			const TSharedPtr<FJsonObject> Record = Result(ManageComponentsOps(Blueprint, FString::Printf(TEXT("[%s]"), Case.Operation)));
			EXPECT_FALSE(Record->GetBoolField(TEXT("success"))) << ToUtf8(Case.Operation);
			EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Case.Code) << ToUtf8(Case.Operation);
			EXPECT_TEXT_EQ(Text(Record, TEXT("error")), Case.Error) << ToUtf8(Case.Operation);
			// With a Suggestion the record must hold exactly that one string; without one it must
			// hold none.
			EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Record, TEXT("suggestions")), Case.Suggestion ? TArray<FString>{Case.Suggestion} : TArray<FString>()) << ToUtf8(Case.Operation);
			EXPECT_EQ(OverrideCount(Blueprint), Overrides) << ToUtf8(Case.Operation);
			// Snapshot text catches any change to the Blueprint, including changes the record does
			// not report.
			EXPECT_TEXT_EQ(Snapshot(Blueprint), Before) << ToUtf8(Case.Operation);
		}
	}
}

// A Blueprint without a construction script is refused before anything happens.
TEST(ManageComponents, BlueprintWithoutConstructionScriptIsRefused)
{
	// BPFL_DemoLibrary has no SimpleConstructionScript, so the whole request fails with 400 and a
	// top-level error code. With an empty operations array, the refusal cannot come from any
	// action.
	const FReply Reply = ManageComponents(TEXT("{\"blueprint\": \"/Game/Blueprints/BPFL_DemoLibrary\", \"operations\": []}"));
	EXPECT_EQ(Reply.Status, 400);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("NO_SCS"));
	EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Blueprint does not have a SimpleConstructionScript (not an Actor-based Blueprint)"));
}

// The tree actions: adds under own scene nodes, removals promote children, moves to the root.
TEST(ManageComponents, TreeChanges)
{
	// BP_DemoActor holds Root with children Mesh and Light, which the next line asserts before
	// anything relies on it.
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	ASSERT_TEXT_EQ(Tree(Copy), TEXT(">Root Root>Mesh Root>Light"));
	// Traced: "ADD_COMPONENT" and parent "mesh" show that action names and parent names match in
	// any letter case. The point light gets no name, so one is made up.
	// ProjectileMovementComponent has no parent and becomes a root. Removing "TRIGGER" promotes
	// the unnamed light to Mesh. Reparenting Light without new_parent moves it to the root. Sparks
	// then goes under Light in its new place.
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[")
		TEXT("{\"action\": \"ADD_COMPONENT\", \"class\": \"BoxComponent\", \"name\": \"Trigger\", \"parent\": \"mesh\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"/Script/Engine.PointLightComponent\", \"parent\": \"Trigger\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"ProjectileMovementComponent\"},")
		TEXT("{\"action\": \"remove_component\", \"name\": \"TRIGGER\"},")
		TEXT("{\"action\": \"reparent_component\", \"name\": \"Light\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"NiagaraComponent\", \"name\": \"Sparks\", \"parent\": \"Light\"}]"));
	// The body is streamed on failure because a wrong record is easier to read there than in the
	// tree text.
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	// The action is echoed as sent, upper case included, and the class as its short name.
	EXPECT_TEXT_EQ(Text(Result(Reply, 0), TEXT("action")), TEXT("ADD_COMPONENT"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 0), TEXT("class")), TEXT("BoxComponent"));
	// The name made up for the unnamed add is read back and placed into the expected tree below,
	// so the test does not fix it.
	const FString Unnamed = Text(Result(Reply, 1), TEXT("component"));
	EXPECT_FALSE(Unnamed.IsEmpty());
	// A reparent without new_parent reports "(root)" as its target.
	EXPECT_TEXT_EQ(Text(Result(Reply, 4), TEXT("new_parent")), TEXT("(root)"));
	// Expected roots in order: Root's subtree, the movement component added third, then Light,
	// moved to the root by the fifth action. The promoted light now sits under Mesh where Trigger
	// used to be.
	EXPECT_TEXT_EQ(Tree(Copy), FString::Printf(TEXT(">Root Root>Mesh Mesh>%s >%s >Light Light>Sparks"), *Unnamed, *Text(Result(Reply, 2), TEXT("component"))));
	// The batch compiles the Blueprint after its actions, and the compile result is reported next
	// to the action records.
	EXPECT_TRUE(Reply.Data()->GetObjectField(TEXT("compilation"))->GetBoolField(TEXT("success")));
}

// A component class of a module no list names is found by its short name, as the engine finds it.
TEST(ManageComponents, ComponentClassOfAnyLoadedModuleByShortName)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	FString Error;
	// Registers HoverComponent, a SceneComponent subclass, in the package /Script/HoverTestModule.
	// No class list used by the tool names that package, so only a search over loaded classes by
	// short name can find it.
	ASSERT_TRUE(FObjectCatalogue::LoadFromString(TEXT("{\"Package\": \"/Script/HoverTestModule\", \"Classes\": [")
		TEXT("{\"Name\": \"HoverComponent\", \"Super\": \"SceneComponent\", \"Meta\": {\"BlueprintSpawnableComponent\": \"\", \"BlueprintType\": \"true\"}}]}"), &Error))
		<< ToUtf8(Error);
	// Only the short name is given; success shows the look-up reaches classes outside the packages
	// it knows by name.
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[{\"action\": \"add_component\", \"class\": \"HoverComponent\", \"name\": \"Hover\"}]"));
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Text(Result(Reply, 0), TEXT("class")), TEXT("HoverComponent"));
}

// Every failure row of the tree actions; a refused add leaves no node and a refused move detaches nothing.
TEST(ManageComponents, TreeFailureRows)
{
	// BP_DemoChildActor inherits Mesh and Light from BP_DemoActor, so those two are not nodes of
	// its own script. Several rows below rely on that.
	UBlueprint* Copy = CopySample(TEXT("BP_DemoChildActor"));
	// Setup: Pivot is an own root, Arm is its child, and Walker is a movement component that
	// cannot take scene children. Every row that needs an own node uses these.
	ASSERT_TRUE(ManageComponentsOps(Copy, TEXT("[{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Pivot\"}, ")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Arm\", \"parent\": \"Pivot\"}, ")
		TEXT("{\"action\": \"add_component\", \"class\": \"CharacterMovementComponent\", \"name\": \"Walker\"}]")).Data()->GetBoolField(TEXT("success")));
	// Clears the undo history left by the setup batch before the refusal rows run.
	GEditor->ResetTransaction(FText::GetEmpty());
	// Rows with their reasons. Mesh is inherited, so it can be neither a parent nor removed, and
	// Light cannot be reparented. A non-scene class cannot go under a scene node, and nothing can
	// go under Walker. "arm" is a descendant of Pivot, so the move is a cycle; the error keeps the
	// name as sent. Pivot under itself is refused the same way. Only the unknown class gets a
	// suggestion.
	const FFailureCase Cases[] = {
		{TEXT("{\"action\": \"add_component\"}"), TEXT("MISSING_FIELD"), TEXT("'class' field is required for add_component"), nullptr},
		{TEXT("{\"action\": \"add_component\", \"class\": \"WarpDrive\"}"), TEXT("COMPONENT_CLASS_NOT_FOUND"), TEXT("Component class not found: WarpDrive"),
			TEXT("Use short names like 'StaticMeshComponent', 'BoxCollision', 'PointLightComponent', or full path '/Script/Engine.UStaticMeshComponent'")},
		{TEXT("{\"action\": \"add_component\", \"class\": \"Actor\"}"), TEXT("NOT_A_COMPONENT_CLASS"), TEXT("Class 'Actor' is not a component class (must inherit from UActorComponent)"), nullptr},
		{TEXT("{\"action\": \"add_component\", \"class\": \"PrimitiveComponent\"}"), TEXT("ABSTRACT_COMPONENT_CLASS"), TEXT("Class 'PrimitiveComponent' is abstract; pick a concrete component class"), nullptr},
		{TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"parent\": \"Mesh\"}"), TEXT("COMPONENT_NOT_FOUND"), TEXT("Parent component not found: Mesh"), nullptr},
		{TEXT("{\"action\": \"add_component\", \"class\": \"AudioComponent\", \"parent\": \"Walker\"}"), TEXT("NOT_A_SCENE_COMPONENT"),
			TEXT("Only scene components can be attached: 'AudioComponent' cannot go under 'Walker'"), nullptr},
		{TEXT("{\"action\": \"add_component\", \"class\": \"ProjectileMovementComponent\", \"parent\": \"Pivot\"}"), TEXT("NOT_A_SCENE_COMPONENT"),
			TEXT("Only scene components can be attached: 'ProjectileMovementComponent' cannot go under 'Pivot'"), nullptr},
		{TEXT("{\"action\": \"remove_component\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_component"), nullptr},
		{TEXT("{\"action\": \"remove_component\", \"name\": \"Mesh\"}"), TEXT("COMPONENT_NOT_FOUND"), TEXT("Component not found: Mesh"), nullptr},
		{TEXT("{\"action\": \"reparent_component\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for reparent_component"), nullptr},
		{TEXT("{\"action\": \"reparent_component\", \"name\": \"Light\"}"), TEXT("COMPONENT_NOT_FOUND"), TEXT("Component not found: Light"), nullptr},
		{TEXT("{\"action\": \"reparent_component\", \"name\": \"Arm\", \"new_parent\": \"Nowhere\"}"), TEXT("COMPONENT_NOT_FOUND"), TEXT("New parent component not found: Nowhere"), nullptr},
		{TEXT("{\"action\": \"reparent_component\", \"name\": \"Pivot\", \"new_parent\": \"arm\"}"), TEXT("REPARENT_CYCLE"),
			TEXT("Cannot attach 'Pivot' under 'arm': it is the component itself or one of its descendants"), nullptr},
		{TEXT("{\"action\": \"reparent_component\", \"name\": \"Pivot\", \"new_parent\": \"Pivot\"}"), TEXT("REPARENT_CYCLE"),
			TEXT("Cannot attach 'Pivot' under 'Pivot': it is the component itself or one of its descendants"), nullptr},
		{TEXT("{\"action\": \"reparent_component\", \"name\": \"Walker\", \"new_parent\": \"Pivot\"}"), TEXT("NOT_A_SCENE_COMPONENT"),
			TEXT("Only scene components can be attached: 'Walker' cannot go under 'Pivot'"), nullptr},
	};
	// Each row also proves the tree is unchanged after the refusal, so a refused add leaves no
	// half-made node and a refused move detaches nothing.
	ExpectFailures(Copy, Cases);
}

// The template look-up: own nodes, a parent Blueprint's nodes (an override made once, on the first write) and native sub-objects.
TEST(ManageComponents, TemplateSources)
{
	// Child takes templates from its parent Blueprint; Character has its own nodes and native
	// sub-objects from its C++ parent.
	UBlueprint* Child = CopySample(TEXT("BP_DemoChildActor"));
	UBlueprint* Character = CopySample(TEXT("BP_DemoCharacter"));
	struct FCase
	{
		UBlueprint* Blueprint;
		const TCHAR* Name;
		const TCHAR* Source;
		const TCHAR* Class;
	};
	// Each row gives a name, the source expected to answer it and the template's class. "mesh"
	// resolves to a native skeletal mesh template, not to the own node BodyMesh.
	const FCase Cases[] = {
		{Child, TEXT("Light"), TEXT("inherited_blueprint"), TEXT("PointLightComponent")},
		{Child, TEXT("Mesh"), TEXT("inherited_blueprint"), TEXT("StaticMeshComponent")},
		{Character, TEXT("BodyMesh"), TEXT("scs"), TEXT("SkeletalMeshComponent")},
		{Character, TEXT("CharacterMesh0"), TEXT("native"), TEXT("SkeletalMeshComponent")},
		{Character, TEXT("mesh"), TEXT("native"), TEXT("SkeletalMeshComponent")},
		{Character, TEXT("CharacterMovement"), TEXT("native"), TEXT("CharacterMovementComponent")},
	};
	for (const FCase& Case : Cases)
	{
		// Reads must never create an override, so the count is compared around every read,
		// including those on the inherited Light and Mesh.
		const int32 Overrides = OverrideCount(Case.Blueprint);
		const TSharedPtr<FJsonObject> Record = Result(ManageComponentsOps(Case.Blueprint,
			FString::Printf(TEXT("[{\"action\": \"get_component_property\", \"name\": \"%s\"}]"), Case.Name)));
		EXPECT_TEXT_EQ(Text(Record, TEXT("template_source")), Case.Source) << ToUtf8(Case.Name);
		EXPECT_TEXT_EQ(Text(Record, TEXT("class")), Case.Class) << ToUtf8(Case.Name);
		EXPECT_EQ(OverrideCount(Case.Blueprint), Overrides) << ToUtf8(Case.Name);
	}

	// A write to a native template reports source "native" and creates no script node.
	const FReply Native = ManageComponentsOps(Character, TEXT("[{\"action\": \"set_component_property\", \"name\": \"CharacterMovement\", \"property\": \"MaxWalkSpeed\", \"value\": \"450\"}]"));
	EXPECT_TEXT_EQ(Text(Result(Native), TEXT("template_source")), TEXT("native"));
	// Reading MaxWalkSpeed through the name CharMoveComp returns the 450 written through
	// CharacterMovement, so both names reach the same template.
	EXPECT_TEXT_EQ(Text(Result(ManageComponentsOps(Character, TEXT("[{\"action\": \"get_component_property\", \"name\": \"CharMoveComp\", \"property\": \"MaxWalkSpeed\"}]"))), TEXT("value")),
		TEXT("450"));

	// The parent of BP_DemoChildActor. Its Light template is fetched to check that writes through
	// the child never land on it.
	UBlueprint* Parent = SorvanixUtils::FindBlueprint(TEXT("/Game/Blueprints/BP_DemoActor"));
	FString Source;
	UObject* ParentLight = FindComponentTemplate(Parent, TEXT("Light"), Source, false);
	// The parent snapshot is compared after the child writes, since an override must be a separate
	// object.
	const FString ParentBefore = Snapshot(Parent);
	const int32 Before = OverrideCount(Child);
	// Two writes in a row: the first creates the override and the second reuses it. The count is
	// Before + 1 after both, never Before + 2.
	for (const TCHAR* Value : {TEXT("(X=1.000000,Y=2.000000,Z=3.000000)"), TEXT("(X=4.000000,Y=5.000000,Z=6.000000)")})
	{
		const TSharedPtr<FJsonObject> Record = Result(ManageComponentsOps(Child,
			FString::Printf(TEXT("[{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"RelativeLocation\", \"value\": \"%s\"}]"), Value)));
		EXPECT_TEXT_EQ(Text(Record, TEXT("template_source")), TEXT("inherited_blueprint"));
		EXPECT_EQ(OverrideCount(Child), Before + 1);
	}
	// After the writes the child's look-up returns its override, a different object from the
	// parent's Light.
	UObject* Override = FindComponentTemplate(Child, TEXT("Light"), Source, false);
	EXPECT_NE(Override, ParentLight);
	// The read shows the second value, and the text form drops the zero decimals:
	// "(X=4.000000,...)" reads back as "(X=4,Y=5,Z=6)".
	EXPECT_TEXT_EQ(Text(Result(ManageComponentsOps(Child, TEXT("[{\"action\": \"get_component_property\", \"name\": \"Light\", \"property\": \"RelativeLocation\"}]"))), TEXT("value")),
		TEXT("(X=4,Y=5,Z=6)"));
	EXPECT_TEXT_EQ(Snapshot(Parent), ParentBefore);
}

// Without a class of its own a Blueprint finds no native template: the native parent's shared defaults are never handed out for writing.
TEST(ManageComponents, NoNativeTemplateWithoutTheBlueprintsOwnClass)
{
	UBlueprint* Character = CopySample(TEXT("BP_DemoCharacter"));
	// GeneratedClass is saved and then cleared, so the look-up runs on a Blueprint without a class
	// of its own.
	UClass* Generated = Character->GeneratedClass;
	Character->GeneratedClass = nullptr;
	// Pre-set to a non-empty value to prove the look-up clears Source itself on failure rather
	// than leaving it alone.
	FString Source = TEXT("stale");
	UObject* Template = FindComponentTemplate(Character, TEXT("CharacterMesh0"), Source, true);
	// Restored before any check, so a failing expectation still leaves the copy with its class.
	Character->GeneratedClass = Generated;
	EXPECT_EQ(Template, nullptr);
	EXPECT_TEXT_EQ(Source, TEXT(""));
}

// Property writes and reads on templates, with every refusal; a refused write takes back the override its look-up made.
TEST(ManageComponents, PropertyWritesAndReads)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoChildActor"));
	// Crate is an own node of the child Blueprint. It is read back with the lowercase name
	// "crate", and finally read with no property, which lists the template's modified values.
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_component\", \"class\": \"StaticMeshComponent\", \"name\": \"Crate\"},")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"Crate\", \"property\": \"RelativeLocation\", \"value\": \"(X=10.000000,Y=0.000000,Z=50.000000)\"},")
		TEXT("{\"action\": \"get_component_property\", \"name\": \"crate\", \"property\": \"RelativeLocation\"},")
		TEXT("{\"action\": \"get_component_property\", \"name\": \"Crate\"}]"));
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	// Crate is a node of this script, so its source is "scs", unlike the inherited Light and Mesh.
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("template_source")), TEXT("scs"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("type")), TEXT("FVector"));
	// The vector written with six decimals reads back in short form, "(X=10,Y=0,Z=50)".
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("value")), TEXT("(X=10,Y=0,Z=50)"));
	TArray<FString> Modified;
	for (const TSharedPtr<FJsonValue>& Entry : Result(Reply, 3)->GetArrayField(TEXT("modified_properties")))
	{
		Modified.Add(Entry->AsObject()->GetStringField(TEXT("property")) + TEXT("=") + Entry->AsObject()->GetStringField(TEXT("value")));
	}
	// Only RelativeLocation differs from the class defaults, so the listing holds exactly that one
	// entry.
	EXPECT_TEXT_EQ(Modified, TArray<FString>{TEXT("RelativeLocation=(X=10,Y=0,Z=50)")});
	// A static mesh template gets no animation block; AnimationRows shows it on skeletal meshes.
	EXPECT_FALSE(Result(Reply, 3)->HasField(TEXT("animation")));
	// Clears the undo history before the refusal rows.
	GEditor->ResetTransaction(FText::GetEmpty());

	const TCHAR* const NotFound = TEXT("Component not found: Ghost (searched this Blueprint's components, parent Blueprint components, and native C++ components)");
	// Light and Mesh are inherited, so rows on them go through an override look-up; the override
	// count check in ExpectFailures shows a refused write takes that override back. Indexed names
	// are refused only when the base property exists: OverrideMaterials[1] points to set_material
	// with index 1, while NoSuchProp[0] is simply not found. "overridematerials" in any case is
	// sent to set_material with index 0.
	const FFailureCase Cases[] = {
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Crate\"}"), TEXT("MISSING_FIELD"), TEXT("'name' and 'property' fields are required for set_component_property"), nullptr},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Ghost\", \"property\": \"bVisible\"}"), TEXT("COMPONENT_NOT_FOUND"), NotFound, nullptr},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Mesh\", \"property\": \"OverrideMaterials[1]\"}"), TEXT("ARRAY_INDEX_UNSUPPORTED"),
			TEXT("Reflection can't target one element of 'OverrideMaterials' \u2014 indexed property access is not supported"),
			TEXT("Use the set_material action for material slots: {\"action\":\"set_material\",\"name\":\"Mesh\",\"material\":\"/Game/...\",\"index\":1}")},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Mesh\", \"property\": \"ComponentTags[0]\"}"), TEXT("ARRAY_INDEX_UNSUPPORTED"),
			TEXT("Reflection can't target one element of 'ComponentTags' \u2014 indexed property access is not supported"),
			TEXT("Set the whole array instead: property='ComponentTags', value='(elem0,elem1,...)' in UE text format")},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"NoSuchProp[0]\"}"), TEXT("PROPERTY_NOT_FOUND"),
			TEXT("Property 'NoSuchProp[0]' not found on component 'Light' (class: PointLightComponent)"), nullptr},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Crate\", \"property\": \"overridematerials\"}"), TEXT("USE_SET_MATERIAL"),
			TEXT("OverrideMaterials can't be set via generic reflection"),
			TEXT("Use the set_material action once per slot: {\"action\":\"set_material\",\"name\":\"Crate\",\"material\":\"/Game/...\",\"index\":0}")},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"AttachParent\", \"value\": \"None\"}"), TEXT("PROPERTY_NOT_EDITABLE"),
			TEXT("Property 'AttachParent' of component 'Light' is not editable (read-only, transient, deprecated or an instanced component reference)"), nullptr},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"Intensity\", \"value\": \"inf\"}"), TEXT("INVALID_VALUE"),
			TEXT("Property 'Intensity': 'value' must be a finite number (got 'inf')"), nullptr},
		{TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"bVisible\", \"value\": \"sometimes\"}"), TEXT("INVALID_VALUE"),
			TEXT("Failed to parse value 'sometimes' for property 'bVisible'"), nullptr},
		{TEXT("{\"action\": \"get_component_property\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for get_component_property"), nullptr},
		{TEXT("{\"action\": \"get_component_property\", \"name\": \"Crate\", \"property\": \"Nope\"}"), TEXT("PROPERTY_NOT_FOUND"),
			TEXT("Property 'Nope' not found on component 'Crate' (class: StaticMeshComponent)"),
			TEXT("Use the C++ property name (e.g. StaticMesh, OverrideMaterials, RelativeLocation, bVisible). get_component_property without 'property' lists the template's modified values.")},
	};
	// Crate's earlier write stays as it was, since every row must leave the snapshot unchanged.
	ExpectFailures(Copy, Cases);
}

// Material slots grow one past the end at most; post-process blendables keep one entry per material.
TEST(ManageComponents, MaterialsAndBlendables)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	// Two materials with different domains: M_Skin for the mesh slots and the refused blendable,
	// M_Glow for the post-process rows.
	MakeMaterial(TEXT("M_Skin"), MD_Surface);
	MakeMaterial(TEXT("M_Glow"), MD_PostProcess);
	// Traced: index -3 is stored as 0; index 1.9 becomes 1; a path without an object name gains
	// ".M_Skin". After these two writes there are 2 slots, so index 5 is refused, and 2 (one past
	// the end) is the largest allowed. M_Glow added twice keeps one blendable, now with weight
	// 0.8. The remove of M_Skin reports removed, and one blendable remains.
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[")
		TEXT("{\"action\": \"set_material\", \"name\": \"BodyMesh\", \"material\": \"/Game/StructureTests/Materials/M_Skin\", \"index\": -3},")
		TEXT("{\"action\": \"set_material\", \"name\": \"BodyMesh\", \"material\": \"/Game/StructureTests/Materials/M_Skin.M_Skin\", \"index\": 1.9},")
		TEXT("{\"action\": \"set_material\", \"name\": \"BodyMesh\", \"material\": \"/Game/StructureTests/Materials/M_Skin\", \"index\": 5},")
		TEXT("{\"action\": \"set_post_process_material\", \"name\": \"FollowCamera\", \"material\": \"/Game/StructureTests/Materials/M_Glow\", \"weight\": 0.5},")
		TEXT("{\"action\": \"set_post_process_material\", \"name\": \"FollowCamera\", \"material\": \"/Game/StructureTests/Materials/M_Glow\", \"weight\": 0.8},")
		TEXT("{\"action\": \"get_component_property\", \"name\": \"FollowCamera\", \"property\": \"PostProcessSettings\"},")
		TEXT("{\"action\": \"set_post_process_material\", \"name\": \"FollowCamera\", \"material\": \"/Game/StructureTests/Materials/M_Skin\", \"remove\": true},")
		TEXT("{\"action\": \"get_component_property\", \"name\": \"BodyMesh\", \"property\": \"OverrideMaterials\"}]"));
	const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
	// Eight records for eight actions: the refused index 5 gets a record of its own and the
	// actions after it still run.
	ASSERT_EQ(Records.Num(), 8) << ToUtf8(Reply.Body);
	EXPECT_EQ(Records[0]->GetIntegerField(TEXT("index")), 0);
	EXPECT_TEXT_EQ(Text(Records[0], TEXT("material")), TEXT("/Game/StructureTests/Materials/M_Skin.M_Skin"));
	EXPECT_EQ(Records[1]->GetIntegerField(TEXT("index")), 1);
	EXPECT_TEXT_EQ(Text(Records[2], TEXT("error_code")), TEXT("INVALID_VALUE"));
	// The message gives the slot count and the largest index allowed, which is the count itself.
	EXPECT_TEXT_EQ(Text(Records[2], TEXT("error")), TEXT("Material index 5 is out of range for 'BodyMesh': it has 2 material slot(s), so the index may be at most 2"));
	EXPECT_TEXT_EQ(Text(Records[3], TEXT("settings_property")), TEXT("PostProcessSettings"));
	EXPECT_EQ(Records[3]->GetNumberField(TEXT("weight")), 0.5);
	// The second add of the same material replaces the entry's weight instead of appending, so the
	// count stays at 1.
	EXPECT_EQ(Records[4]->GetIntegerField(TEXT("blendable_count")), 1);
	// The post-process settings text shows the single blendable now carries weight 0.8.
	EXPECT_TEXT_CONTAINS(Text(Records[5], TEXT("value")), TEXT("WeightedBlendables=(Array=((Weight=0.8,Object=\"/Script/Engine.Material'/Game/StructureTests/Materials/M_Glow.M_Glow'\")"));
	EXPECT_TRUE(Records[6]->GetBoolField(TEXT("removed")));
	// M_Glow is still present after the remove, so the count stays 1. The remove of a surface
	// material is not refused, unlike the add of one in the last row below.
	EXPECT_EQ(Records[6]->GetIntegerField(TEXT("blendable_count")), 1);
	EXPECT_TEXT_EQ(Text(Records[7], TEXT("value")),
		TEXT("(\"/Script/Engine.Material'/Game/StructureTests/Materials/M_Skin.M_Skin'\",\"/Script/Engine.Material'/Game/StructureTests/Materials/M_Skin.M_Skin'\")"));
	// Clears the undo history before the refusal rows.
	GEditor->ResetTransaction(FText::GetEmpty());

	// CameraBoom is not primitive, so it has no material slots. BodyMesh has no post-process
	// settings. A material that fails to load gets a path suggestion for set_material only. A
	// blendable must use the post-process domain, so the surface material is refused with a hint
	// to change its domain.
	const FFailureCase Cases[] = {
		{TEXT("{\"action\": \"set_material\", \"name\": \"BodyMesh\"}"), TEXT("MISSING_FIELD"), TEXT("'name' and 'material' are required for set_material"), nullptr},
		{TEXT("{\"action\": \"set_material\", \"name\": \"Ghost\", \"material\": \"/Game/StructureTests/Materials/M_Skin\"}"), TEXT("COMPONENT_NOT_FOUND"), TEXT("Component not found: Ghost"), nullptr},
		{TEXT("{\"action\": \"set_material\", \"name\": \"CameraBoom\", \"material\": \"/Game/StructureTests/Materials/M_Skin\"}"), TEXT("NOT_PRIMITIVE"),
			TEXT("Materials only apply to primitive components, not 'CameraBoom'"), nullptr},
		{TEXT("{\"action\": \"set_material\", \"name\": \"BodyMesh\", \"material\": \"/Game/Nope/M_None\"}"), TEXT("INVALID_VALUE"), TEXT("Could not load material '/Game/Nope/M_None'"),
			TEXT("Use a full asset path, e.g. /Game/Materials/M_Foo or /Engine/EngineMaterials/DefaultMaterial")},
		{TEXT("{\"action\": \"set_post_process_material\", \"name\": \"FollowCamera\"}"), TEXT("MISSING_FIELD"), TEXT("'name' and 'material' are required for set_post_process_material"), nullptr},
		{TEXT("{\"action\": \"set_post_process_material\", \"name\": \"BodyMesh\", \"material\": \"/Game/StructureTests/Materials/M_Glow\"}"), TEXT("NO_POST_PROCESS_SETTINGS"),
			TEXT("Component 'BodyMesh' (SkeletalMeshComponent) has no PostProcessSettings \u2014 use a PostProcessComponent, CameraComponent, or SceneCaptureComponent2D"), nullptr},
		{TEXT("{\"action\": \"set_post_process_material\", \"name\": \"FollowCamera\", \"material\": \"/Game/Nope/M_None\"}"), TEXT("INVALID_VALUE"), TEXT("Could not load material '/Game/Nope/M_None'"), nullptr},
		{TEXT("{\"action\": \"set_post_process_material\", \"name\": \"FollowCamera\", \"material\": \"/Game/StructureTests/Materials/M_Skin\"}"), TEXT("NOT_POST_PROCESS_DOMAIN"),
			TEXT("'/Game/StructureTests/Materials/M_Skin' has domain MD_Surface \u2014 a blendable must use the PostProcess material domain or it silently does nothing"),
			TEXT("Set the domain first: manage_material with domain='PostProcess'")},
	};
	ExpectFailures(Copy, Cases);
}

// Collision texts in every accepted form, the applied list, the refusals and their warnings.
TEST(ManageComponents, CollisionRows)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	struct FCase
	{
		const TCHAR* Keys;
		const TCHAR* Applied;
		const TCHAR* Warning;
		const TCHAR* BodyPart;
	};
	// Each row is a set of collision keys. Applied lists what took effect, using each key as sent;
	// Warning is the exact text of the skipped values, each ending in "; ". A profile followed by
	// object_type or responses switches the profile name to "Custom". Enum prefixes such as
	// "ECollisionEnabled::" and "ECR_" are accepted, letter case is ignored, and a non-string
	// response value is skipped with a warning.
	const FCase Cases[] = {
		{TEXT("\"profile\": \"BlockAll\", \"object_type\": \"pawn\", \"responses\": {\"Visibility\": \"Ignore\"}"), TEXT("profile=BlockAll, object_type, Visibility=Ignore"), nullptr,
			TEXT("ObjectType=ECC_Pawn,CollisionProfileName=\"Custom\"")},
		{TEXT("\"collision_enabled\": \"QueryOnly\", \"object_type\": \"Rocket\""), TEXT("collision_enabled"), TEXT("bad object_type 'Rocket'; "), TEXT("CollisionEnabled=QueryOnly")},
		{TEXT("\"collision_enabled\": \"ECollisionEnabled::NoCollision\", \"object_type\": \"ECC_WorldDynamic\""), TEXT("collision_enabled, object_type"), nullptr,
			TEXT("CollisionEnabled=NoCollision,ObjectType=ECC_WorldDynamic")},
		{TEXT("\"collision_enabled\": \"nocollision\", \"responses\": {\"ECC_Camera\": \"ECR_Overlap\", \"Sky\": \"Block\", \"Pawn\": 3}"), TEXT("collision_enabled, ECC_Camera=ECR_Overlap"),
			TEXT("bad response Sky=Block; bad response Pawn=3; "), TEXT("Camera=ECR_Overlap")},
		{TEXT("\"object_type\": \"PAWN\", \"responses\": {\"pawn\": \"overlap\"}"), TEXT("object_type, pawn=overlap"), nullptr, TEXT("Pawn=ECR_Overlap")},
	};
	for (const FCase& Case : Cases)
	{
		// The same Mesh template takes every row in turn, so each row starts from the settings the
		// previous one left.
		const TSharedPtr<FJsonObject> Record = Result(ManageComponentsOps(Copy, FString::Printf(TEXT("[{\"action\": \"set_collision\", \"name\": \"Mesh\", %s}, ")
			TEXT("{\"action\": \"get_component_property\", \"name\": \"Mesh\", \"property\": \"BodyInstance\"}]"), Case.Keys)));
		EXPECT_TRUE(Record->GetBoolField(TEXT("success"))) << ToUtf8(Case.Keys);
		EXPECT_TEXT_EQ(Text(Record, TEXT("applied")), Case.Applied) << ToUtf8(Case.Keys);
		// A row without a warning must report an empty one, so a stray warning also fails.
		EXPECT_TEXT_EQ(Text(Record, TEXT("warning")), Case.Warning ? Case.Warning : TEXT("")) << ToUtf8(Case.Keys);
	}
	// A profile alone resets what the earlier rows set: OverlapAll brings QueryOnly, WorldStatic
	// and its own profile name.
	const FReply Body = ManageComponentsOps(Copy, TEXT("[{\"action\": \"set_collision\", \"name\": \"Mesh\", \"profile\": \"OverlapAll\"}, ")
		TEXT("{\"action\": \"get_component_property\", \"name\": \"Mesh\", \"property\": \"BodyInstance\"}]"));
	EXPECT_TEXT_CONTAINS(Text(Result(Body, 1), TEXT("value")), TEXT("CollisionEnabled=QueryOnly,ObjectType=ECC_WorldStatic,CollisionProfileName=\"OverlapAll\""));
	// Clears the undo history before the refusal rows.
	GEditor->ResetTransaction(FText::GetEmpty());

	// Root is a scene node but not a primitive. A set_collision without any of the four keys is
	// refused. When every given key is bad, the warnings become the error text, unlike the second
	// row above, where a good key let the action succeed.
	const FFailureCase Failures[] = {
		{TEXT("{\"action\": \"set_collision\"}"), TEXT("MISSING_FIELD"), TEXT("'name' is required for set_collision"), nullptr},
		{TEXT("{\"action\": \"set_collision\", \"name\": \"Ghost\", \"profile\": \"BlockAll\"}"), TEXT("COMPONENT_NOT_FOUND"), TEXT("Component not found: Ghost"), nullptr},
		{TEXT("{\"action\": \"set_collision\", \"name\": \"Root\", \"profile\": \"BlockAll\"}"), TEXT("NOT_PRIMITIVE"),
			TEXT("Collision only applies to primitive components (mesh/shape), not 'Root'"), nullptr},
		{TEXT("{\"action\": \"set_collision\", \"name\": \"Mesh\"}"), TEXT("INVALID_VALUE"), TEXT("set_collision needs at least one of: profile, collision_enabled, object_type, responses"), nullptr},
		{TEXT("{\"action\": \"set_collision\", \"name\": \"Mesh\", \"collision_enabled\": \"Sometimes\", \"object_type\": \"Rocket\"}"), TEXT("INVALID_VALUE"),
			TEXT("bad collision_enabled 'Sometimes'; bad object_type 'Rocket'; "), nullptr},
	};
	ExpectFailures(Copy, Failures);
}

// The animation set-up of skeletal mesh templates: reads, writes, the skeleton rule and the mode each write leaves.
TEST(ManageComponents, AnimationRows)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	// Path without object name; the records report the asset as
	// "/Game/Characters/ABP_Character.ABP_Character" and its class as ABP_Character_C.
	const TCHAR* const Abp = TEXT("/Game/Characters/ABP_Character");
	// Traced: the mesh asset is set first so the skeleton check has a skeleton to compare with.
	// The ABP is assigned, then anim_class "None" is sent, then anim_to_play switches the mode to
	// single node. The ABP is then set on the native Mesh, which has no mesh asset, and the last
	// action reads BodyMesh back with a lowercase name.
	const FReply Reply = ManageComponentsOps(Copy, FString::Printf(TEXT("[")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"BodyMesh\", \"property\": \"SkeletalMeshAsset\", \"value\": \"/Game/Characters/SKM_Mannequin.SKM_Mannequin\"},")
		TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_class\": \"%s\"},")
		TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_class\": \"None\"},")
		TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_to_play\": \"/Game/Characters/AS_Idle.AS_Idle\"},")
		TEXT("{\"action\": \"set_animation\", \"name\": \"Mesh\", \"anim_class\": \"%s\", \"anim_to_play\": \"/Game/Characters/AS_Idle.AS_Idle\"},")
		TEXT("{\"action\": \"get_animation\", \"name\": \"bodymesh\"}]"), Abp, Abp));
	const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
	ASSERT_EQ(Records.Num(), 6) << ToUtf8(Reply.Body);
	const TSharedPtr<FJsonObject> First = Records[1]->GetObjectField(TEXT("animation"));
	EXPECT_TEXT_EQ(Text(First, TEXT("animation_mode")), TEXT("AnimationBlueprint"));
	EXPECT_TEXT_EQ(Text(First, TEXT("anim_class")), TEXT("/Game/Characters/ABP_Character.ABP_Character"));
	EXPECT_TEXT_EQ(Text(First, TEXT("anim_class_raw")), TEXT("ABP_Character_C"));
	EXPECT_TEXT_EQ(Text(First, TEXT("skeletal_mesh")), TEXT("/Game/Characters/SKM_Mannequin.SKM_Mannequin"));
	EXPECT_TEXT_EQ(Text(First, TEXT("skeleton")), TEXT("/Game/Characters/SK_Mannequin.SK_Mannequin"));
	// The skeletons match, so the first assignment carries no warnings field at all.
	EXPECT_FALSE(Records[1]->HasField(TEXT("warnings")));
	// After anim_class "None" the mode is still AnimationBlueprint.
	EXPECT_TEXT_EQ(Text(Records[2]->GetObjectField(TEXT("animation")), TEXT("animation_mode")), TEXT("AnimationBlueprint"));
	const TSharedPtr<FJsonObject> Single = Records[5]->GetObjectField(TEXT("animation"));
	// Writing anim_to_play left single-node mode and cleared the class, as the final read shows.
	EXPECT_TEXT_EQ(Text(Single, TEXT("animation_mode")), TEXT("AnimationSingleNode"));
	EXPECT_TEXT_EQ(Text(Single, TEXT("anim_class")), TEXT(""));
	EXPECT_TEXT_EQ(Text(Single, TEXT("anim_to_play")), TEXT("/Game/Characters/AS_Idle.AS_Idle"));
	EXPECT_TEXT_EQ(Text(Records[4], TEXT("template_source")), TEXT("native"));
	EXPECT_TEXT_EQ(Text(Records[4]->GetObjectField(TEXT("animation")), TEXT("animation_mode")), TEXT("AnimationBlueprint"));
	// Without a mesh asset the skeleton cannot be compared, so the write still succeeds but
	// carries this single warning.
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Records[4], TEXT("warnings")), TArray<FString>{TEXT("Component 'Mesh' has no SkeletalMesh set, so skeleton compatibility ")
		TEXT("could not be verified. The animation assignment was applied anyway; set the mesh to confirm it matches.")});
	// The native template written as "Mesh" reads back through "CharacterMesh0" with the same
	// class, so both names reach one template.
	const TSharedPtr<FJsonObject> Native = Result(ManageComponentsOps(Copy, TEXT("[{\"action\": \"get_animation\", \"name\": \"CharacterMesh0\"}]")));
	EXPECT_TEXT_EQ(Text(Native->GetObjectField(TEXT("animation")), TEXT("anim_class")), TEXT("/Game/Characters/ABP_Character.ABP_Character"));

	// A second skeleton and an ABP built for it, compiled so it has a class, give the skeleton
	// mismatch row something to refuse.
	USkeleton* Other = NewObject<USkeleton>(CreatePackage(TEXT("/Game/StructureTests/SK_Other")), FName(TEXT("SK_Other")), RF_Public | RF_Standalone);
	UAnimBlueprint* OtherAbp = FAnimBlueprintEditorUtils::CreateAnimBlueprint(CreatePackage(TEXT("/Game/StructureTests/ABP_Other")), FName(TEXT("ABP_Other")), Other);
	FKismetEditorUtilities::CompileBlueprint(OtherAbp);
	// Clears the undo history created by building these assets, before the refusal rows.
	GEditor->ResetTransaction(FText::GetEmpty());
	const TCHAR* const NotFound = TEXT("Component not found: Ghost (searched this Blueprint's components, parent Blueprint components, and native C++ components)");
	// An engine class that is not an Animation Blueprint cannot resolve. ABP_Other targets
	// SK_Other while BodyMesh now uses SK_Mannequin. animation_mode must be one of the three names
	// listed in the error, even when anim_class alone would be valid. An empty anim_class still
	// reaches the component look-up and the skeletal mesh check.
	const FFailureCase Cases[] = {
		{TEXT("{\"action\": \"get_animation\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for get_animation"), nullptr},
		{TEXT("{\"action\": \"get_animation\", \"name\": \"Ghost\"}"), TEXT("COMPONENT_NOT_FOUND"), NotFound, nullptr},
		{TEXT("{\"action\": \"get_animation\", \"name\": \"CameraBoom\"}"), TEXT("NOT_SKELETAL_MESH"),
			TEXT("Component 'CameraBoom' is a SpringArmComponent, not a SkeletalMeshComponent \u2014 it has no animation configuration"), nullptr},
		{TEXT("{\"action\": \"set_animation\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for set_animation"), nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"Ghost\", \"anim_class\": \"\"}"), TEXT("COMPONENT_NOT_FOUND"), NotFound, nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"FollowCamera\", \"anim_class\": \"\"}"), TEXT("NOT_SKELETAL_MESH"),
			TEXT("Component 'FollowCamera' is a CameraComponent, not a SkeletalMeshComponent \u2014 it has no animation configuration to set"), nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\"}"), TEXT("MISSING_FIELD"), TEXT("set_animation needs at least one of: anim_class, animation_mode, anim_to_play"), nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_class\": \"/Script/Engine.Actor\"}"), TEXT("ANIM_CLASS_NOT_FOUND"),
			TEXT("Could not resolve anim_class '/Script/Engine.Actor' to an Animation Blueprint (pass an ABP asset path like /Game/.../ABP_Hero)"), nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_class\": \"/Game/StructureTests/ABP_Other\"}"), TEXT("SKELETON_MISMATCH"),
			TEXT("Skeleton mismatch: Animation Blueprint '/Game/StructureTests/ABP_Other' targets skeleton 'SK_Other' but component 'BodyMesh' uses skeleton 'SK_Mannequin'. ")
			TEXT("Pick an Animation Blueprint built for the compatible skeleton."), nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_to_play\": \"/Game/Nope/AS_None\"}"), TEXT("ANIM_ASSET_NOT_FOUND"), TEXT("Could not load anim_to_play asset '/Game/Nope/AS_None'"), nullptr},
		{TEXT("{\"action\": \"set_animation\", \"name\": \"BodyMesh\", \"anim_class\": \"/Game/Characters/ABP_Character\", \"animation_mode\": \"Walking\"}"), TEXT("INVALID_VALUE"),
			TEXT("Unknown animation_mode 'Walking' (expected AnimationBlueprint, AnimationSingleNode, or AnimationCustomMode)"), nullptr},
	};
	ExpectFailures(Copy, Cases);
}

// Undo of one component batch restores the tree, templates, overrides and class defaults; redo re-applies them.
TEST(ManageComponents, UndoRestoresTheWholeBatch)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoChildActor"));
	MakeMaterial(TEXT("M_Undo"), MD_Surface);
	// Taken before the batch; after one undo the Blueprint must match this text exactly.
	const FString Before = Snapshot(Copy);
	// A single batch touches an own node, its collision, inherited templates and a move. Its
	// records are not checked here; only the undo depth and snapshots are.
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_component\", \"class\": \"SphereComponent\", \"name\": \"Sensor\"},")
		TEXT("{\"action\": \"set_collision\", \"name\": \"Sensor\", \"profile\": \"Trigger\"},")
		TEXT("{\"action\": \"set_material\", \"name\": \"Light\", \"material\": \"/Game/StructureTests/Materials/M_Undo\"},")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"Light\", \"property\": \"Intensity\", \"value\": \"42.0\"},")
		TEXT("{\"action\": \"set_material\", \"name\": \"Mesh\", \"material\": \"/Game/StructureTests/Materials/M_Undo\"},")
		TEXT("{\"action\": \"reparent_component\", \"name\": \"Sensor\", \"new_parent\": \"DefaultSceneRoot\"}]"));
	const FString After = Snapshot(Copy);
	ASSERT_TEXT_NE(After, Before);
	// The whole batch, whatever each action did, must be a single undo step.
	ASSERT_EQ(GetUndoDepth(), 1) << ToUtf8(Reply.Body);
	ASSERT_TRUE(Undo());
	EXPECT_TEXT_EQ(Snapshot(Copy), Before);
	ASSERT_TRUE(Redo());
	// Redo must rebuild the same state the batch produced, not just a similar one.
	EXPECT_TEXT_EQ(Snapshot(Copy), After);
}

// The construction script keeps an index of its nodes' names between adds: a removal, a rename and an
// undo in the middle of the adds must leave the next name exactly as a walk of the nodes would.
TEST(ManageComponents, NamesFreedOrTakenBetweenAddsAreSeenByTheNext)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoChildActor"));
	USimpleConstructionScript* Script = Copy->SimpleConstructionScript;
	// Traced: Probe, then Arm under it, then the removal of "probe" frees the name in any case, so
	// "PROBE" is taken as sent. Two unnamed scene adds get "Scene" and then "Scene1", the second
	// seeing the first.
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Probe\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Arm\", \"parent\": \"Probe\"},")
		TEXT("{\"action\": \"remove_component\", \"name\": \"probe\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"PROBE\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\"}]"));
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("component")), TEXT("PROBE"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 4), TEXT("component")), TEXT("Scene"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 5), TEXT("component")), TEXT("Scene1"));

	// A rename the tool does not make: the old name is free again in any letter case, the new one taken.
	USCS_Node* Probe = Script->FindSCSNode(FName(TEXT("PROBE")));
	// Found by the exact name, since the add kept "PROBE" as given.
	ASSERT_NE(Probe, nullptr);
	// Renamed directly on the node, outside the tool, so the script's name index has to notice the
	// change by itself.
	Probe->SetVariableName(FName(TEXT("Sonde")));
	// The old name is free again, also in lower case.
	EXPECT_TEXT_EQ(Script->GenerateNewComponentName(nullptr, FName(TEXT("probe"))).ToString(), TEXT("probe"));
	// The new name is taken in any letter case, so a numeric suffix is added: "SONDE" becomes
	// "SONDE1".
	EXPECT_TEXT_EQ(Script->GenerateNewComponentName(nullptr, FName(TEXT("SONDE"))).ToString(), TEXT("SONDE1"));
	// Arm survived its parent's removal, so "arm" is still taken.
	EXPECT_TEXT_EQ(Script->GenerateNewComponentName(nullptr, FName(TEXT("arm"))).ToString(), TEXT("arm1"));

	// Undo takes the batch's nodes away, so their names are free to the next add.
	ASSERT_TRUE(Undo());
	// The undo removed the batch's nodes, Arm among them, so "Arm" comes back unchanged.
	EXPECT_TEXT_EQ(Script->GenerateNewComponentName(nullptr, FName(TEXT("Arm"))).ToString(), TEXT("Arm"));
	// The undone "Scene" is free again, and "arm" is taken as sent because Arm no longer exists.
	const FReply Again = ManageComponentsOps(Copy, TEXT("[{\"action\": \"add_component\", \"class\": \"SceneComponent\"}, ")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"arm\"}]"));
	ASSERT_TRUE(Again.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Again.Body);
	EXPECT_TEXT_EQ(Text(Result(Again, 0), TEXT("component")), TEXT("Scene"));
	EXPECT_TEXT_EQ(Text(Result(Again, 1), TEXT("component")), TEXT("arm"));
}

// A batch finds its components by name in any letter case after its own adds, moves, removals and
// property writes, as a walk of the nodes would; a name the batch freed finds nothing.
TEST(ManageComponents, LookUpsByNameFollowTheBatch)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	// Traced: Probe goes under Root (matched as "ROOT"), and Arm under it. Arm moves to the root,
	// and Lamp goes under Arm. Lamp gets Intensity 7, and Probe is removed. Finger under "Probe"
	// then fails because that name is gone. Lamp moves under Mesh, a new "probe" goes under Lamp,
	// and Lamp is read back through "LAMP".
	const FReply Reply = ManageComponentsOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Probe\", \"parent\": \"ROOT\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Arm\", \"parent\": \"probe\"},")
		TEXT("{\"action\": \"reparent_component\", \"name\": \"arm\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"PointLightComponent\", \"name\": \"Lamp\", \"parent\": \"ARM\"},")
		TEXT("{\"action\": \"set_component_property\", \"name\": \"lamp\", \"property\": \"Intensity\", \"value\": \"7.0\"},")
		TEXT("{\"action\": \"remove_component\", \"name\": \"PROBE\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"Finger\", \"parent\": \"Probe\"},")
		TEXT("{\"action\": \"reparent_component\", \"name\": \"Lamp\", \"new_parent\": \"mesh\"},")
		TEXT("{\"action\": \"add_component\", \"class\": \"SceneComponent\", \"name\": \"probe\", \"parent\": \"lamp\"},")
		TEXT("{\"action\": \"get_component_property\", \"name\": \"LAMP\", \"property\": \"Intensity\"}]"));
	TArray<FString> Outcomes;
	// Every record is reduced to "ok" or "code: message", so one comparison covers all ten
	// outcomes in order.
	for (const TSharedPtr<FJsonObject>& Record : SorvanTestHandlers::ResultRecords(Reply))
	{
		Outcomes.Add(Record->GetBoolField(TEXT("success")) ? FString(TEXT("ok")) : Text(Record, TEXT("error_code")) + TEXT(": ") + Text(Record, TEXT("error")));
	}
	EXPECT_TEXT_EQ(Outcomes, TArray<FString>({TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"),
		TEXT("COMPONENT_NOT_FOUND: Parent component not found: Probe"), TEXT("ok"), TEXT("ok"), TEXT("ok")}));
	// Arm is an empty root after Lamp left it, and the new probe sits under Lamp inside Mesh.
	EXPECT_TEXT_EQ(Tree(Copy), TEXT(">Root Root>Mesh Mesh>Lamp Lamp>probe Root>Light >Arm"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 9), TEXT("template_source")), TEXT("scs"));
	// The write made through "lamp" before the moves is read back through "LAMP" after them,
	// shortened to "7".
	EXPECT_TEXT_EQ(Text(Result(Reply, 9), TEXT("value")), TEXT("7"));
}

// Two nodes of one name (a file may hold them): a look-up finds the first in the script's order,
// also when a node joining the tree comes before the one found so far.
TEST(ManageComponents, AnAddedNodeOfATakenNameIsFoundInTheScriptsOrder)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	USimpleConstructionScript* Script = Copy->SimpleConstructionScript;
	UClass* SceneClass = SorvanixComponentActions::FindEngineClass(TEXT("/Script/Engine.SceneComponent"));
	// Created in the script but attached to no parent.
	USCS_Node* Orphan = Script->CreateNode(SceneClass, FName(TEXT("Twin")));
	// Listed without a parent or a root, as a file may list it; the index is dropped as a load drops it.
	Script->AllNodes.Add(Orphan);
	Script->InvalidateNodeIndex();
	// The rebuilt index finds the orphan by a lowercase name.
	ASSERT_EQ(FindSCSNodeByName(Script, TEXT("twin")), Orphan);
	USCS_Node* Listed = Script->CreateNode(SceneClass, FName(TEXT("Other")));
	// Renamed to TWIN after creation, so two nodes now share the name in different letter case.
	Listed->SetVariableName(FName(TEXT("TWIN")), false);
	// Attached under Root, so the script's order now places this node before the orphan.
	Script->FindSCSNode(FName(TEXT("Root")))->AddChildNode(Listed, true);
	EXPECT_EQ(FindSCSNodeByName(Script, TEXT("Twin")), Listed);
	// The script's own FindSCSNode, asked in lower case, returns the same node as the helper, so
	// the two look-ups agree.
	EXPECT_EQ(Script->FindSCSNode(FName(TEXT("twin"))), Listed);
	EXPECT_EQ(FindSCSNodeByName(Script, TEXT("")), nullptr);
	// An unknown name finds nothing; so does an empty name, checked on the line above.
	EXPECT_EQ(FindSCSNodeByName(Script, TEXT("Ghost")), nullptr);
}
