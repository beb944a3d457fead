/*
 * Keeps one Blueprint class's own copies of component templates that it inherits from a parent's
 * construction script. FComponentKey names a construction-script node by its generated class,
 * variable name and guid. UInheritableComponentHandler holds a flat array of records, each pairing
 * such a key with a template object it owns. Every lookup scans that array and takes the first
 * record whose key matches. Create duplicates the parent node's template into the handler and
 * records it. Remove marks the template as garbage and drops its record.
 */
#include "Engine/InheritableComponentHandler.h"

#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "EngineStructs.h"
#include "UObject/UObjectGlobals.h"

// AssociatedGuid goes through AddGuidProperty because FGuid's script struct lives in CoreUObject
// rather than in this module.
IMPLEMENT_STRUCT(FComponentKey, TEXT("/Script/Engine"))
void FComponentKey::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("OwnerClass"), &FComponentKey::OwnerClass);
	R.Property(TEXT("SCSVariableName"), &FComponentKey::SCSVariableName);
	UE::Engine::Private::AddGuidProperty(R, TEXT("AssociatedGuid"), &FComponentKey::AssociatedGuid);
}

FComponentKey::FComponentKey(const USCS_Node* SCSNode)
{
	// A null node returns at once and leaves every member as its default constructor set it.
	if (SCSNode == nullptr)
	{
		return;
	}
	SCSVariableName = SCSNode->GetVariableName();
	AssociatedGuid = SCSNode->VariableGuid;
	// OwnerClass stays unset when the node has no construction script or that script has no
	// Blueprint, so the key then matches only keys whose class is also unset.
	if (USimpleConstructionScript* SCS = SCSNode->GetSCS())
	{
		if (UBlueprint* Blueprint = SCS->GetBlueprint())
		{
			OwnerClass = Blueprint->GeneratedClass;
		}
	}
}

// The classes must be equal. The guids decide only when both are valid; otherwise the variable
// names decide. For example, with the same class, a valid guid on one side and an invalid guid on
// the other, the keys match when the names are equal.
bool FComponentKey::Match(const FComponentKey& Other) const
{
	if (OwnerClass != Other.OwnerClass)
	{
		return false;
	}
	if (AssociatedGuid.IsValid() && Other.AssociatedGuid.IsValid())
	{
		return AssociatedGuid == Other.AssociatedGuid;
	}
	return SCSVariableName == Other.SCSVariableName;
}

USCS_Node* FComponentKey::FindSCSNode() const
{
	UBlueprint* Blueprint = UBlueprint::GetBlueprintFromClass(OwnerClass);
	if (Blueprint == nullptr || Blueprint->SimpleConstructionScript == nullptr)
	{
		return nullptr;
	}
	// The guid is searched first, so a node that was renamed after the key was made is still
	// found. The name is the fallback for keys without a usable guid.
	if (USCS_Node* Node = Blueprint->SimpleConstructionScript->FindSCSNodeByGuid(AssociatedGuid))
	{
		return Node;
	}
	return Blueprint->SimpleConstructionScript->FindSCSNode(SCSVariableName);
}

IMPLEMENT_STRUCT(FComponentOverrideRecord, TEXT("/Script/Engine"))
void FComponentOverrideRecord::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ComponentClass"), &FComponentOverrideRecord::ComponentClass);
	R.Property(TEXT("ComponentTemplate"), &FComponentOverrideRecord::ComponentTemplate);
	R.Property(TEXT("ComponentKey"), &FComponentOverrideRecord::ComponentKey);
}

IMPLEMENT_CLASS(UInheritableComponentHandler, TEXT("/Script/Engine"), CLASS_None)
void UInheritableComponentHandler::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Records"), &UInheritableComponentHandler::Records);
}

const FComponentOverrideRecord* UInheritableComponentHandler::FindRecord(const FComponentKey& Key) const
{
	// The first matching record wins, so the order of Records decides the result if several keys
	// match.
	for (const FComponentOverrideRecord& Record : Records)
	{
		if (Record.ComponentKey.Match(Key))
		{
			return &Record;
		}
	}
	return nullptr;
}

UObject* UInheritableComponentHandler::GetOverridenComponentTemplate(const FComponentKey& Key) const
{
	const FComponentOverrideRecord* Record = FindRecord(Key);
	return Record ? Record->ComponentTemplate : nullptr;
}

UObject* UInheritableComponentHandler::CreateOverridenComponentTemplate(const FComponentKey& Key)
{
	// An existing override is returned unchanged, so repeated calls never add a second record for
	// the same key.
	if (UObject* Existing = GetOverridenComponentTemplate(Key))
	{
		return Existing;
	}
	USCS_Node* SCSNode = Key.FindSCSNode();
	UObject* ParentTemplate = SCSNode ? SCSNode->ComponentTemplate : nullptr;
	// Returns null, and adds nothing, when the node cannot be found or the node has no template to
	// copy.
	if (ParentTemplate == nullptr)
	{
		return nullptr;
	}
	// Modify is called before anything changes, so an undo transaction captures the handler as it
	// was before the record is added.
	Modify();
	const FName Name = USCS_Node::MakeTemplateName(this, Key.SCSVariableName);
	UObject* Override = StaticDuplicateObject(ParentTemplate, this, Name);
	if (Override == nullptr)
	{
		return nullptr;
	}
	// These flags mark the copy as an archetype that is public, transactional and inheritable.
	Override->SetFlags(RF_ArchetypeObject | RF_Public | RF_InheritableComponentTemplate | RF_Transactional);
	FComponentOverrideRecord Record;
	Record.ComponentClass = ParentTemplate->GetClass();
	Record.ComponentTemplate = Override;
	Record.ComponentKey = Key;
	Records.Add(Record);
	return Override;
}

void UInheritableComponentHandler::RemoveOverridenComponentTemplate(const FComponentKey& Key)
{
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		// Only the first matching record is removed, and Modify is called only when a record
		// actually goes away.
		if (Records[Index].ComponentKey.Match(Key))
		{
			Modify();
			if (Records[Index].ComponentTemplate)
			{
				Records[Index].ComponentTemplate->MarkAsGarbage();
			}
			Records.RemoveAt(Index);
			return;
		}
	}
}
