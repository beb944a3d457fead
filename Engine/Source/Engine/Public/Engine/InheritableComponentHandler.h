#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class USCS_Node;

/** Names a component of a parent Blueprint: the class that owns its construction script, its variable name and GUID. */
struct FComponentKey
{
	DECLARE_STRUCT(FComponentKey)

	FComponentKey() = default;
	explicit FComponentKey(const USCS_Node* SCSNode);

	UClass* OwnerClass = nullptr;
	FName SCSVariableName;
	FGuid AssociatedGuid;

	bool IsValid() const { return OwnerClass != nullptr && !SCSVariableName.IsNone(); }
	bool IsSCSKey() const { return IsValid(); }
	bool Match(const FComponentKey& Other) const;
	FName GetSCSVariableName() const { return SCSVariableName; }
	UClass* GetComponentOwner() const { return OwnerClass; }
	FGuid GetAssociatedGuid() const { return AssociatedGuid; }
	USCS_Node* FindSCSNode() const;
	bool operator==(const FComponentKey& Other) const { return Match(Other); }
};

struct FComponentOverrideRecord
{
	DECLARE_STRUCT(FComponentOverrideRecord)

	UClass* ComponentClass = nullptr;
	UObject* ComponentTemplate = nullptr;
	FComponentKey ComponentKey;
};

/** A child Blueprint's overrides of components its parents add. */
class UInheritableComponentHandler : public UObject
{
	DECLARE_CLASS(UInheritableComponentHandler, UObject)
public:
	UInheritableComponentHandler() = default;

	TArray<FComponentOverrideRecord> Records;

	/** The existing override or a new one: a copy of the parent's template owned by this handler. */
	UObject* CreateOverridenComponentTemplate(const FComponentKey& Key);
	UObject* GetOverridenComponentTemplate(const FComponentKey& Key) const;
	void RemoveOverridenComponentTemplate(const FComponentKey& Key);
	bool IsEmpty() const { return Records.Num() == 0; }
	const FComponentOverrideRecord* FindRecord(const FComponentKey& Key) const;
};
