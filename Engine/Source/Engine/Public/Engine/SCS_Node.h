#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

class USimpleConstructionScript;

/** One component of a Blueprint's construction script: its class, template and variable name, and its children. */
class USCS_Node : public UObject
{
	DECLARE_CLASS(USCS_Node, UObject)
public:
	USCS_Node() = default;

	UClass* ComponentClass = nullptr;
	UObject* ComponentTemplate = nullptr;
	FName InternalVariableName;
	FGuid VariableGuid;
	FName AttachToName;
	/** The parent when it is not a node of this construction script (an inherited or native component). */
	FName ParentComponentOrVariableName;
	FName ParentComponentOwnerClassName;
	bool bIsParentComponentNative = false;
	FText CategoryName;
	TArray<TObjectPtr<USCS_Node>> ChildNodes;

	FName GetVariableName() const { return InternalVariableName; }
	/** "<Variable>_GEN_VARIABLE", numbered only when another object in Outer has that name. */
	static FName MakeTemplateName(const UObject* Outer, FName VariableName);
	void SetVariableName(FName NewName, bool bRenameTemplate = true);
	const TArray<TObjectPtr<USCS_Node>>& GetChildNodes() const { return ChildNodes; }
	void AddChildNode(USCS_Node* InNode, bool bAddToAllNodes = true);
	void RemoveChildNode(USCS_Node* InNode, bool bRemoveFromAllNodes = true);
	/** This node and all nodes below it, depth first. */
	TArray<USCS_Node*> GetAllNodes();
	USimpleConstructionScript* GetSCS() const;
	UObject* GetActualComponentTemplate(UClass* ActualBPGC = nullptr) const { (void)ActualBPGC; return ComponentTemplate; }
	bool IsChildOf(const USCS_Node* Other) const;
	virtual void PostEditUndo() override;
};
