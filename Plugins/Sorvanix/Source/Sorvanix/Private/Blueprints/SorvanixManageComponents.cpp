/*
 * Runs the component tool's edits of an Actor Blueprint's construction-script tree: adding,
 * removing and reparenting component nodes. It also holds helpers that the other component action
 * files use: looking up engine classes, calling engine functions by reflection, and undoing
 * template overrides. HandleManageComponents passes the action table to the structure batch, which
 * runs each operation against one Blueprint. Every attach is checked against the scene component
 * class before any node is moved.
 */
#include "SorvanixManageComponents.h"

#include "Dom/JsonObject.h"
#include "Engine/Blueprint.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Blueprints/SorvanixComponentTemplate.h"
#include "Shell/SorvanixMemberNames.h"
#include "Shell/SorvanixModule.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using SorvanixStructure::FOperation;

namespace
{
	// Only found, never loaded: while this class is not in memory, IsSceneComponentClass is false
	// for every class, so every attach is refused.
	const TCHAR* const SceneComponentPath = TEXT("/Script/Engine.SceneComponent");

	const TArray<SorvanixStructure::FAction>& GetComponentActions()
	{
		using namespace SorvanixComponentActions;
		// Only add and remove change a member name, and both tell the batch's index of names.
		static const TArray<SorvanixStructure::FAction> Actions = {
			{TEXT("add_component"), &AddComponent, false, true},
			{TEXT("remove_component"), &RemoveComponent, false, true},
			{TEXT("set_component_property"), &SetComponentProperty, false, true},
			{TEXT("get_component_property"), &GetComponentProperty, true},
			{TEXT("get_animation"), &GetAnimation, true},
			{TEXT("set_animation"), &SetAnimation, false, true},
			{TEXT("reparent_component"), &ReparentComponent, false, true},
			{TEXT("set_collision"), &SetCollision, false, true},
			{TEXT("set_material"), &SetMaterial, false, true},
			{TEXT("set_post_process_material"), &SetPostProcessMaterial, false, true},
		};
		return Actions;
	}

	bool IsSceneComponentClass(const UClass* Class)
	{
		const UClass* Scene = SorvanixComponentActions::FindEngineClass(SceneComponentPath);
		return Class && Scene && Class->IsChildOf(Scene);
	}

	bool FailNotSceneComponent(FOperation& Operation, const FString& Child, const FString& Parent)
	{
		return Operation.Fail(TEXT("NOT_A_SCENE_COMPONENT"),
			FString::Printf(TEXT("Only scene components can be attached: '%s' cannot go under '%s'"), *Child, *Parent));
	}
}

namespace SorvanixComponentActions
{
	UClass* FindEngineClass(const TCHAR* Path)
	{
		// StaticFindObject only finds objects already in memory, so a class of a module that is
		// not loaded gives null rather than being loaded here.
		return Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, Path));
	}

	bool IsOfEngineClass(const UObject* Object, const TCHAR* Path)
	{
		const UClass* Class = FindEngineClass(Path);
		return Object && Class && Object->IsA(Class);
	}

	FString MakeSearchedNotFoundMessage(const FString& Name)
	{
		return FString::Printf(TEXT("Component not found: %s (searched this Blueprint's components, parent Blueprint components, and native C++ components)"), *Name);
	}

	bool CallFunction(UObject* Object, const TCHAR* FunctionName, FParmsFunc Fill, FParmsFunc Read)
	{
		// A null Object, or a name its class does not have, returns false before any parameter
		// block is built.
		UFunction* Function = Object ? Object->FindFunction(FName(FunctionName)) : nullptr;
		if (Function == nullptr)
		{
			return false;
		}
		TArray<uint8> Parms;
		// At least one byte, so the block has storage even for a function with no parameters
		// (ParmsSize 0).
		Parms.SetNumZeroed(FMath::Max((int32)Function->ParmsSize, 1));
		// Each parameter is constructed in place before Fill and destroyed after Read, so strings,
		// arrays and structs in the block are set up and freed properly around the call.
		for (FProperty* Param = Function->PropertyLink; Param; Param = Param->PropertyLinkNext)
		{
			Param->InitializeValue_InContainer(Parms.GetData());
		}
		Fill(*Function, Parms.GetData());
		Object->ProcessEvent(Function, Parms.GetData());
		Read(*Function, Parms.GetData());
		for (FProperty* Param = Function->PropertyLink; Param; Param = Param->PropertyLinkNext)
		{
			Param->DestroyValue_InContainer(Parms.GetData());
		}
		return true;
	}

	void SetParamText(const UFunction& Function, uint8* Parms, const TCHAR* Name, const FString& Text)
	{
		if (const FProperty* Param = Function.FindPropertyByName(FName(Name)))
		{
			// A name the function lacks writes nothing, and the import's result is not checked, so
			// text that does not parse leaves the parameter as it was initialised.
			Param->ImportText_InContainer(*Text, Parms, nullptr, 0);
		}
	}

	FTemplateLookup::FTemplateLookup(UBlueprint* InBlueprint, const FString& Name, bool bCreateOverride)
		: Blueprint(InBlueprint)
		, RecordsBefore(InBlueprint->InheritableComponentHandler ? InBlueprint->InheritableComponentHandler->Records.Num() : 0)
	{
		Template = FindComponentTemplate(Blueprint, Name, Source, bCreateOverride);
	}

	void FTemplateLookup::DiscardCreatedOverride()
	{
		UInheritableComponentHandler* Handler = Blueprint->InheritableComponentHandler;
		// Example: three records before and four now means this look-up made the last one, so its
		// key is removed; three and three removes nothing.
		if (Handler && Handler->Records.Num() > RecordsBefore)
		{
			Handler->RemoveOverridenComponentTemplate(Handler->Records.Last().ComponentKey);
		}
	}

	bool AddComponent(FOperation& Operation)
	{
		const FString ClassText = Operation.GetString(TEXT("class"));
		if (ClassText.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'class' field is required for add_component"));
		}
		UClass* Class = ResolveComponentClass(ClassText);
		if (Class == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_CLASS_NOT_FOUND"), FString::Printf(TEXT("Component class not found: %s"), *ClassText),
				{TEXT("Use short names like 'StaticMeshComponent', 'BoxCollision', 'PointLightComponent', or full path '/Script/Engine.UStaticMeshComponent'")});
		}
		const UClass* ComponentBase = FindEngineClass(TEXT("/Script/Engine.ActorComponent"));
		if (ComponentBase == nullptr || !Class->IsChildOf(ComponentBase))
		{
			return Operation.Fail(TEXT("NOT_A_COMPONENT_CLASS"), FString::Printf(TEXT("Class '%s' is not a component class (must inherit from UActorComponent)"), *ClassText));
		}
		// An abstract class cannot be instantiated, so no node is made for it.
		if (Class->HasAnyClassFlags(CLASS_Abstract))
		{
			return Operation.Fail(TEXT("ABSTRACT_COMPONENT_CLASS"), FString::Printf(TEXT("Class '%s' is abstract; pick a concrete component class"), *ClassText));
		}
		USimpleConstructionScript* Script = Operation.Blueprint->SimpleConstructionScript;
		const FString ParentText = Operation.GetString(TEXT("parent"));
		// An empty parent means the new node goes in as a root of the construction script.
		USCS_Node* Parent = ParentText.IsEmpty() ? nullptr : FindSCSNodeByName(Script, ParentText);
		if (!ParentText.IsEmpty() && Parent == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("Parent component not found: %s"), *ParentText));
		}
		// Both sides must be scene components, because only scene components have a transform to
		// attach under.
		if (Parent && (!IsSceneComponentClass(Class) || !IsSceneComponentClass(Parent->ComponentClass)))
		{
			return FailNotSceneComponent(Operation, ClassText, ParentText);
		}
		const FString Name = Operation.GetString(TEXT("name"));
		// With no name given, the name checks are skipped and the engine picks the name.
		if (!Name.IsEmpty() && !Operation.CheckNewMemberName(Name))
		{
			return false;
		}
		// A well-formed name is still refused when another member of the Blueprint already holds
		// it; the refusal names that member.
		if (const TOptional<SorvanixMemberNames::FMember> Holder = Operation.FindMemberHolder(Name))
		{
			return Operation.Fail(TEXT("INVALID_NAME"), SorvanixMemberNames::MakeRefusal(Name, Holder.GetValue()));
		}
		// A name taken in the Blueprint would be numbered by the engine: refused, not changed in silence.
		if (const FName Settled = Script->GenerateNewComponentName(Class, FName(*Name)); !Name.IsEmpty() && !Settled.ToString().Equals(Name, ESearchCase::CaseSensitive))
		{
			return Operation.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid name '%s': it is taken in this Blueprint, and the engine would name the component '%s'"), *Name, *Settled.ToString()));
		}
		USCS_Node* Node = Script->CreateNode(Class, Name.IsEmpty() ? FName(NAME_None) : FName(*Name));
		if (Node == nullptr)
		{
			return Operation.Fail(TEXT("CREATE_FAILED"), FString::Printf(TEXT("Failed to create SCS node for class '%s'"), *ClassText));
		}
		if (Parent)
		{
			// True also registers the new node in the script's list of all nodes.
			Parent->AddChildNode(Node, true);
		}
		else
		{
			Script->AddNode(Node);
		}
		// The name is read back from the node, so the index and the record hold the engine's
		// chosen name when none was asked for.
		Operation.NoteNewMember(TEXT("component"), Node->GetVariableName().ToString(), Node);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Node->GetVariableName().ToString());
		Operation.Record.SetStringField(TEXT("class"), Class->GetName());
		return true;
	}

	bool RemoveComponent(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_component"));
		}
		USimpleConstructionScript* Script = Operation.Blueprint->SimpleConstructionScript;
		USCS_Node* Node = FindSCSNodeByName(Script, Name);
		if (Node == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("Component not found: %s"), *Name));
		}
		// Noted while the node is still in the script.
		Operation.NoteRemovedMember(Node->GetVariableName().ToString(), Node);
		// The node's children move up in its place rather than being removed with it.
		Script->RemoveNodeAndPromoteChildren(Node);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		return true;
	}

	bool ReparentComponent(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for reparent_component"));
		}
		USimpleConstructionScript* Script = Operation.Blueprint->SimpleConstructionScript;
		USCS_Node* Node = FindSCSNodeByName(Script, Name);
		if (Node == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("Component not found: %s"), *Name));
		}
		// The new parent is checked before the node is detached, so a refused move changes nothing.
		const FString NewParentText = Operation.GetString(TEXT("new_parent"));
		USCS_Node* NewParent = NewParentText.IsEmpty() ? nullptr : FindSCSNodeByName(Script, NewParentText);
		if (!NewParentText.IsEmpty() && NewParent == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("New parent component not found: %s"), *NewParentText));
		}
		if (NewParent && (!IsSceneComponentClass(Node->ComponentClass) || !IsSceneComponentClass(NewParent->ComponentClass)))
		{
			return FailNotSceneComponent(Operation, Name, NewParentText);
		}
		// Example: with A holding B, moving A under B would hang A's subtree from itself, so it is
		// refused.
		if (NewParent && (NewParent == Node || NewParent->IsChildOf(Node)))
		{
			return Operation.Fail(TEXT("REPARENT_CYCLE"),
				FString::Printf(TEXT("Cannot attach '%s' under '%s': it is the component itself or one of its descendants"), *Name, *NewParentText));
		}
		// A node with no parent node is a root, so it is taken off the script's root list instead.
		if (USCS_Node* OldParent = Script->FindParentNode(Node))
		{
			// False keeps the node in the script's list of all nodes, since it is only moving.
			OldParent->RemoveChildNode(Node, false);
		}
		else
		{
			Script->RemoveNode(Node, false);
		}
		if (NewParent)
		{
			NewParent->AddChildNode(Node, false);
		}
		else
		{
			Script->AddNode(Node);
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		// An empty new parent means the node became a root, reported as "(root)".
		Operation.Record.SetStringField(TEXT("new_parent"), NewParentText.IsEmpty() ? FString(TEXT("(root)")) : NewParentText);
		return true;
	}
}

UClass* ResolveComponentClass(const FString& Name)
{
	// Example: "StaticMeshComponent" is tried as "/Script/Engine.UStaticMeshComponent" and then as
	// "/Script/Engine.StaticMeshComponent". Engine and the listed modules are searched in that
	// order, so the first match wins.
	TArray<FString> Paths = {FString::Printf(TEXT("/Script/Engine.U%s"), *Name), FString::Printf(TEXT("/Script/Engine.%s"), *Name)};
	for (const TCHAR* Module : {TEXT("UMG"), TEXT("Niagara"), TEXT("Paper2D"), TEXT("AIModule")})
	{
		Paths.Add(FString::Printf(TEXT("/Script/%s.U%s"), Module, *Name));
		Paths.Add(FString::Printf(TEXT("/Script/%s.%s"), Module, *Name));
	}
	// A text with a slash is also tried exactly as given, after the module guesses.
	if (Name.Contains(TEXT("/")))
	{
		Paths.Add(Name);
	}
	for (const FString& Path : Paths)
	{
		if (UClass* Class = Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Path)))
		{
			return Class;
		}
	}
	// The modules above only decide between classes of one name; like the engine, a loaded class of
	// any other module is found by its short name too.
	if (!Name.Contains(TEXT("/")) && FCString::Strlen(*Name) == Name.Len())
	{
		return (UClass*)StaticFindFirstObject(UClass::StaticClass(), *Name, EFindFirstObjectOptions::NativeFirst);
	}
	return nullptr;
}

bool FSorvanixModule::HandleManageComponents(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixStructure::FStructureTool Tool;
	Tool.TransactionTitle = NSLOCTEXT("Sorvanix", "ManageComponents", "Sorvan: Manage Components");
	Tool.Actions = &GetComponentActions();
	// A Blueprint without a construction script is refused before any operation runs.
	Tool.bRequireConstructionScript = true;
	// HandleRequest sends the reply on every path, so the request counts as handled here.
	SorvanixStructure::HandleRequest(Tool, Request, OnComplete);
	return true;
}
