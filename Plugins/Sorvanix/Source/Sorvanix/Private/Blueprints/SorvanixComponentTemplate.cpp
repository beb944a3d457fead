#include "Blueprints/SorvanixComponentTemplate.h"

#include "Engine/Blueprint.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	USCS_Node* FindScsNode(const UBlueprint* Blueprint, const FString& Name)
	{
		return Blueprint ? FindSCSNodeByName(Blueprint->SimpleConstructionScript, Name) : nullptr;
	}
}

USCS_Node* FindSCSNodeByName(const USimpleConstructionScript* Script, const FString& Name)
{
	return Script == nullptr || Name.IsEmpty() ? nullptr : Script->FindSCSNode(FName(*Name));
}

UClass* SorvanixComponents::GetActorComponentClass()
{
	return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, TEXT("/Script/Engine.ActorComponent"));
}

UObject* FindComponentTemplate(UBlueprint* Blueprint, const FString& Name, FString& OutSource, bool bCreateOverride)
{
	OutSource.Empty();
	if (Blueprint == nullptr)
	{
		return nullptr;
	}
	if (USCS_Node* Own = FindScsNode(Blueprint, Name))
	{
		OutSource = TEXT("scs");
		return Own->ComponentTemplate;
	}

	for (UClass* Class = Blueprint->ParentClass; Class && Class->IsA<UBlueprintGeneratedClass>(); Class = Class->GetSuperClass())
	{
		USCS_Node* Inherited = FindScsNode(UBlueprint::GetBlueprintFromClass(Class), Name);
		if (Inherited == nullptr)
		{
			continue;
		}
		const FComponentKey Key(Inherited);
		UInheritableComponentHandler* Handler = Blueprint->GetInheritableComponentHandler(bCreateOverride);
		if (UObject* Override = Handler ? Handler->GetOverridenComponentTemplate(Key) : nullptr)
		{
			OutSource = TEXT("inherited_blueprint");
			return Override;
		}
		if (bCreateOverride && Handler == nullptr)
		{
			return nullptr;
		}
		UObject* Created = nullptr;
		if (bCreateOverride)
		{
			// The handler's change belongs to the caller's transaction, so undo removes the new override.
			Handler->Modify();
			Created = Handler->CreateOverridenComponentTemplate(Key);
		}
		OutSource = TEXT("inherited_blueprint");
		return Created ? Created : Inherited->ComponentTemplate;
	}

	// Only the Blueprint's own class: a write must never reach the native parent's shared default object.
	UClass* Class = Blueprint->GeneratedClass;
	UObject* Defaults = Class ? Class->GetDefaultObject() : nullptr;
	if (Defaults == nullptr)
	{
		return nullptr;
	}
	if (UObject* Subobject = Defaults->GetDefaultSubobjectByName(FName(*Name)))
	{
		OutSource = TEXT("native");
		return Subobject;
	}
	// Through the class's index of names (letter case ignored), not a walk of every variable: a class
	// holds one property of a name, its own or inherited.
	UClass* ComponentClass = SorvanixComponents::GetActorComponentClass();
	const FObjectProperty* Property = CastField<FObjectProperty>(Class->FindPropertyByName(FName(*Name)));
	UObject* Value = Property ? Property->GetObjectPropertyValue_InContainer(Defaults) : nullptr;
	if (Value && ComponentClass && Value->IsA(ComponentClass))
	{
		OutSource = TEXT("native");
		return Value;
	}
	return nullptr;
}
