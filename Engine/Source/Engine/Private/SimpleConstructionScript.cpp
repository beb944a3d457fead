/*
 * Keeps a Blueprint's component tree: USCS_Node objects form trees through ChildNodes, and the
 * script holds them in RootNodes plus a flat AllNodes list. Name lookups go through NodeIndex, a
 * lazily built cache that holds every reachable node plus the first node of each variable name.
 * Each mutator must either extend that cache (IndexAddedTree) or drop it (InvalidateNodeIndex), or
 * FindSCSNode and GenerateNewComponentName answer from stale data. ValidateSceneRootNodes keeps a
 * DefaultSceneRootNode in RootNodes only while no other scene root exists. CreateNode builds a
 * node and its template without listing it, so AddNode or AddChildNode must follow.
 */
#include "Engine/SimpleConstructionScript.h"

#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "EngineStructs.h"
#include "Templates/Casts.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(USCS_Node, TEXT("/Script/Engine"), CLASS_None)
void USCS_Node::StaticRegisterFields(FClassRegistrar& R)
{
	// Each registration binds a reflected name to a member pointer; VariableGuid goes through a
	// dedicated helper.
	R.Property(TEXT("ComponentClass"), &USCS_Node::ComponentClass);
	R.Property(TEXT("ComponentTemplate"), &USCS_Node::ComponentTemplate);
	R.Property(TEXT("InternalVariableName"), &USCS_Node::InternalVariableName);
	UE::Engine::Private::AddGuidProperty(R, TEXT("VariableGuid"), &USCS_Node::VariableGuid);
	R.Property(TEXT("AttachToName"), &USCS_Node::AttachToName);
	R.Property(TEXT("ParentComponentOrVariableName"), &USCS_Node::ParentComponentOrVariableName);
	R.Property(TEXT("ParentComponentOwnerClassName"), &USCS_Node::ParentComponentOwnerClassName);
	R.Property(TEXT("bIsParentComponentNative"), &USCS_Node::bIsParentComponentNative);
	R.Property(TEXT("CategoryName"), &USCS_Node::CategoryName);
	R.Property(TEXT("ChildNodes"), &USCS_Node::ChildNodes);
}

USimpleConstructionScript* USCS_Node::GetSCS() const
{
	return Cast<USimpleConstructionScript>(GetOuter());
}

void USCS_Node::SetVariableName(FName NewName, bool bRenameTemplate)
{
	InternalVariableName = NewName;
	if (USimpleConstructionScript* SCS = GetSCS())
	{
		// The name is a key in the cached ByName map, so that map is stale once the name changes.
		SCS->InvalidateNodeIndex();
	}
	if (bRenameTemplate && ComponentTemplate)
	{
		// The template follows the variable name, and no redirector is left behind under the old
		// name.
		ComponentTemplate->Rename(*MakeTemplateName(ComponentTemplate->GetOuter(), NewName).ToString(), nullptr, REN_DontCreateRedirectors);
	}
}

FName USCS_Node::MakeTemplateName(const UObject* Outer, FName VariableName)
{
	// Example: "Mesh" becomes "Mesh_GEN_VARIABLE"; if an object of that name already lives in
	// Outer, MakeUniqueObjectName derives a free variant of it.
	const FName Exact(*(VariableName.ToString() + TEXT("_GEN_VARIABLE")));
	return StaticFindObjectFast(nullptr, const_cast<UObject*>(Outer), Exact) ? MakeUniqueObjectName(const_cast<UObject*>(Outer), nullptr, Exact) : Exact;
}

void USCS_Node::AddChildNode(USCS_Node* InNode, bool bAddToAllNodes)
{
	// Null or already-present children are ignored before Modify, so nothing is recorded for undo.
	if (InNode == nullptr || ChildNodes.Contains(InNode))
	{
		return;
	}
	Modify();
	ChildNodes.Add(InNode);
	// A child joined through the tree drops any name-based attachment.
	InNode->AttachToName = NAME_None;
	if (bAddToAllNodes)
	{
		if (USimpleConstructionScript* SCS = GetSCS())
		{
			SCS->Modify();
			for (USCS_Node* Added : InNode->GetAllNodes())
			{
				// While the index is current, a node it lacks cannot be in AllNodes, so the linear
				// Contains scan runs only for indexed nodes.
				if (!SCS->IsIndexedNode(Added) || !SCS->AllNodes.Contains(Added))
				{
					SCS->AllNodes.Add(Added);
				}
			}
			// The cache is extended rather than rebuilt, and the early return skips the
			// invalidation below.
			SCS->IndexAddedTree(InNode);
			return;
		}
	}
	// A tree joining a node that may lie outside the script's lists: the index cannot tell.
	if (USimpleConstructionScript* SCS = GetSCS())
	{
		SCS->InvalidateNodeIndex();
	}
}

void USCS_Node::RemoveChildNode(USCS_Node* InNode, bool bRemoveFromAllNodes)
{
	// Remove returns the count taken out, so 0 means InNode was not a child and nothing changes.
	if (InNode == nullptr || ChildNodes.Remove(InNode) == 0)
	{
		return;
	}
	Modify();
	if (USimpleConstructionScript* SCS = GetSCS())
	{
		SCS->InvalidateNodeIndex();
	}
	if (bRemoveFromAllNodes)
	{
		if (USimpleConstructionScript* SCS = GetSCS())
		{
			SCS->Modify();
			// Only InNode leaves AllNodes; its descendants stay listed.
			SCS->AllNodes.Remove(InNode);
		}
	}
}

// Preorder walk with the node itself first: A with children B (child C) and D yields A, B, C, D.
// Null children are skipped.
TArray<USCS_Node*> USCS_Node::GetAllNodes()
{
	TArray<USCS_Node*> Result;
	Result.Add(this);
	for (USCS_Node* Child : ChildNodes)
	{
		if (Child)
		{
			Result.Append(Child->GetAllNodes());
		}
	}
	return Result;
}

// A descendant test: it is true when this node appears anywhere below Other, at any depth.
bool USCS_Node::IsChildOf(const USCS_Node* Other) const
{
	if (Other == nullptr)
	{
		return false;
	}
	for (USCS_Node* Child : Other->ChildNodes)
	{
		if (Child == this || IsChildOf(Child))
		{
			return true;
		}
	}
	return false;
}

void USCS_Node::PostEditUndo()
{
	Super::PostEditUndo();
	if (USimpleConstructionScript* SCS = GetSCS())
	{
		SCS->InvalidateNodeIndex();
		// An undo may restore older lists and names, so the cache is dropped before the classes
		// are refreshed.
		UBlueprint::RefreshClassesAfterUndo(SCS->GetBlueprint());
	}
}

IMPLEMENT_CLASS(USimpleConstructionScript, TEXT("/Script/Engine"), CLASS_None)
void USimpleConstructionScript::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("RootNodes"), &USimpleConstructionScript::RootNodes);
	R.Property(TEXT("AllNodes"), &USimpleConstructionScript::AllNodes);
	R.Property(TEXT("DefaultSceneRootNode"), &USimpleConstructionScript::DefaultSceneRootNode);
}

UBlueprint* USimpleConstructionScript::GetBlueprint() const
{
	// The outer is either the Blueprint itself or a class from which the Blueprint is recovered.
	if (UBlueprint* Blueprint = Cast<UBlueprint>(GetOuter()))
	{
		return Blueprint;
	}
	if (UClass* Class = Cast<UClass>(GetOuter()))
	{
		return UBlueprint::GetBlueprintFromClass(Class);
	}
	return nullptr;
}

void USimpleConstructionScript::PostEditUndo()
{
	Super::PostEditUndo();
	InvalidateNodeIndex();
	UBlueprint::RefreshClassesAfterUndo(GetBlueprint());
}

void USimpleConstructionScript::PostLoad()
{
	Super::PostLoad();
	// Loaded data never went through the mutators, so any cache is discarded.
	InvalidateNodeIndex();
}

void USimpleConstructionScript::InvalidateNodeIndex() const
{
	// The method is const because the index is only a cache; the next GetNodeIndex rebuilds it.
	NodeIndex.Reset();
}

const USimpleConstructionScript::FNodeIndex& USimpleConstructionScript::GetNodeIndex() const
{
	if (!NodeIndex.IsSet())
	{
		FNodeIndex& Index = NodeIndex.Emplace();
		// Order follows GetAllNodes, so when two nodes share a name the one met first in the root
		// trees (then AllNodes) is kept.
		for (USCS_Node* Node : GetAllNodes())
		{
			Index.Nodes.Add(Node);
			if (!Index.ByName.Contains(Node->InternalVariableName))
			{
				Index.ByName.Add(Node->InternalVariableName, Node);
			}
		}
	}
	return NodeIndex.GetValue();
}

void USimpleConstructionScript::IndexAddedTree(USCS_Node* Node)
{
	// With no cache there is nothing to extend; the next lookup builds it from the lists.
	if (NodeIndex.IsSet())
	{
		for (USCS_Node* Added : Node->GetAllNodes())
		{
			USCS_Node* const* Holder = NodeIndex->ByName.Find(Added->InternalVariableName);
			// The same name already held by another node means first-wins order would have to be
			// recomputed.
			if (Holder && *Holder != Added)
			{
				// Which of two nodes of one name comes first in the lists is for a new index to say.
				InvalidateNodeIndex();
				return;
			}
			NodeIndex->Nodes.Add(Added);
			NodeIndex->ByName.Add(Added->InternalVariableName, Added);
		}
	}
}

bool USimpleConstructionScript::IsIndexedNode(const USCS_Node* Node) const
{
	return GetNodeIndex().Nodes.Contains(Node);
}

namespace
{
	const TCHAR* const DefaultSceneRootName = TEXT("DefaultSceneRoot");

	UClass* SceneComponentClass()
	{
		// The class is looked up by path on every call and is null when it is not loaded.
		return UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.SceneComponent"));
	}

	bool IsSceneComponent(const UObject* Template)
	{
		UClass* SceneClass = SceneComponentClass();
		return Template && SceneClass && Template->IsA(SceneClass);
	}

	/** The root component the parent class's default object has (a Character's capsule). */
	UObject* FindNativeRootTemplate(const UClass* ParentClass)
	{
		const UObject* Defaults = ParentClass ? ParentClass->GetDefaultObject() : nullptr;
		const FObjectPropertyBase* Property = Defaults ? CastField<FObjectPropertyBase>(ParentClass->FindPropertyByName(FName(TEXT("RootComponent")))) : nullptr;
		return Property ? Property->GetObjectPropertyValue_InContainer(Defaults) : nullptr;
	}
}

UObject* USimpleConstructionScript::GetSceneRootComponentTemplate(bool bShouldUseDefaultRoot, USCS_Node** OutSCSNode) const
{
	if (OutSCSNode)
	{
		*OutSCSNode = nullptr;
	}
	const UBlueprint* Blueprint = GetBlueprint();
	// A root component on the parent class's default object takes precedence over every SCS node,
	// and OutSCSNode stays null in that case.
	if (UObject* Native = Blueprint ? FindNativeRootTemplate(Blueprint->ParentClass) : nullptr)
	{
		return Native;
	}
	for (USCS_Node* Node : RootNodes)
	{
		// The first root node that qualifies wins: it has no parent name, its template is a scene
		// component, and it is not the default root unless bShouldUseDefaultRoot is set.
		if (Node && (bShouldUseDefaultRoot || Node != DefaultSceneRootNode) && Node->ParentComponentOrVariableName.IsNone() && IsSceneComponent(Node->ComponentTemplate))
		{
			if (OutSCSNode)
			{
				*OutSCSNode = Node;
			}
			return Node->ComponentTemplate;
		}
	}
	// A parent Blueprint's root (its default root too) is this one's.
	for (const UClass* Parent = Blueprint ? Blueprint->ParentClass : nullptr; Parent; Parent = Parent->GetSuperClass())
	{
		// Each ancestor class with a Blueprint is asked in turn, and passing true lets that
		// ancestor's default root count.
		const UBlueprint* ParentBlueprint = UBlueprint::GetBlueprintFromClass(Parent);
		if (ParentBlueprint && ParentBlueprint->SimpleConstructionScript)
		{
			if (UObject* Inherited = ParentBlueprint->SimpleConstructionScript->GetSceneRootComponentTemplate(true))
			{
				return Inherited;
			}
		}
	}
	return nullptr;
}

void USimpleConstructionScript::ValidateSceneRootNodes()
{
	const UBlueprint* Blueprint = GetBlueprint();
	// Macro libraries get no scene root at all.
	if (Blueprint == nullptr || Blueprint->BlueprintType == BPTYPE_MacroLibrary)
	{
		return;
	}
	if (DefaultSceneRootNode == nullptr)
	{
		UClass* SceneClass = SceneComponentClass();
		if (SceneClass == nullptr)
		{
			return;
		}
		// It is created on first need, and GenerateNewComponentName may suffix the name if
		// "DefaultSceneRoot" is taken. It is not listed here.
		DefaultSceneRootNode = CreateNode(SceneClass, FName(DefaultSceneRootName));
	}
	const UObject* RootTemplate = GetSceneRootComponentTemplate();
	// A node the index does not hold is no root; the lists are searched only when it is one.
	const bool bDefaultRootListed = IsIndexedNode(DefaultSceneRootNode) && RootNodes.Contains(DefaultSceneRootNode);
	// There is no root at all and the default is not listed, so it becomes a root and is indexed.
	if (RootTemplate == nullptr && !bDefaultRootListed)
	{
		Modify();
		RootNodes.Add(DefaultSceneRootNode);
		AllNodes.AddUnique(DefaultSceneRootNode);
		IndexAddedTree(DefaultSceneRootNode);
	}
	else if (RootTemplate != nullptr && RootTemplate != DefaultSceneRootNode->ComponentTemplate && bDefaultRootListed)
	{
		// Another root exists while the default is listed, so the default is taken out. The tree
		// changes, so the cache goes.
		InvalidateNodeIndex();
		// The default root's children move under the root that replaces it.
		USCS_Node* NewRoot = nullptr;
		// This finds the replacing node with the default excluded; it is null when the root is
		// native or inherited.
		GetSceneRootComponentTemplate(false, &NewRoot);
		// The loop walks a copy because RemoveChildNode edits ChildNodes.
		for (USCS_Node* Child : TArray<TObjectPtr<USCS_Node>>(DefaultSceneRootNode->ChildNodes))
		{
			DefaultSceneRootNode->RemoveChildNode(Child, false);
			if (NewRoot)
			{
				NewRoot->AddChildNode(Child, false);
			}
			else
			{
				Modify();
				// With no SCS node to adopt them, the children become roots.
				RootNodes.Add(Child);
			}
		}
		Modify();
		RootNodes.Remove(DefaultSceneRootNode);
		AllNodes.Remove(DefaultSceneRootNode);
	}
}

FName USimpleConstructionScript::GenerateNewComponentName(const UClass* ComponentClass, FName DesiredName) const
{
	FString Base = DesiredName.IsNone() ? (ComponentClass ? ComponentClass->GetName() : FString(TEXT("Component"))) : DesiredName.ToString();
	// Example: class StaticMeshComponent with no desired name gives "StaticMesh"; a bare
	// "Component" is kept as it is.
	if (DesiredName.IsNone() && Base.EndsWith(TEXT("Component")) && Base.Len() > 9)
	{
		Base = Base.LeftChop(9);
	}
	FString Candidate = Base;
	int32 Counter = 0;
	const TMap<FName, USCS_Node*>& Taken = GetNodeIndex().ByName;
	// Example: if "StaticMesh" and "StaticMesh1" are taken, the result is "StaticMesh2". A desired
	// name gets suffixed the same way.
	while (Taken.Contains(FName(*Candidate)))
	{
		++Counter;
		Candidate = FString::Printf(TEXT("%s%d"), *Base, Counter);
	}
	return FName(*Candidate);
}

USCS_Node* USimpleConstructionScript::CreateNode(UClass* NewComponentClass, FName NewComponentVariableName)
{
	const FName VariableName = GenerateNewComponentName(NewComponentClass, NewComponentVariableName);
	// The object name is made unique separately from the variable name.
	USCS_Node* Node = NewObject<USCS_Node>(this, MakeUniqueObjectName(this, USCS_Node::StaticClass(), FName(TEXT("SCS_Node"))), RF_Transactional);
	Node->ComponentClass = NewComponentClass;
	Node->InternalVariableName = VariableName;
	Node->VariableGuid = FGuid::NewGuid();
	if (NewComponentClass)
	{
		// As in the engine, the template lives in the generated class (rebuilt in place, so it keeps it).
		UBlueprint* Blueprint = GetBlueprint();
		// The template's outer is the generated class when it exists, else the Blueprint, else
		// this script.
		UObject* TemplateOuter = Blueprint && Blueprint->GeneratedClass ? (UObject*)Blueprint->GeneratedClass : (Blueprint ? (UObject*)Blueprint : (UObject*)this);
		const FName TemplateName = USCS_Node::MakeTemplateName(TemplateOuter, VariableName);
		Node->ComponentTemplate = NewObject<UObject>(TemplateOuter, NewComponentClass, TemplateName, RF_ArchetypeObject | RF_Public | RF_Transactional);
	}
	return Node;
}

void USimpleConstructionScript::AddNode(USCS_Node* Node)
{
	// A root already listed is ignored; the index is checked first so the RootNodes scan runs only
	// when needed.
	if (Node == nullptr || (IsIndexedNode(Node) && RootNodes.Contains(Node)))
	{
		return;
	}
	Modify();
	RootNodes.Add(Node);
	for (USCS_Node* Added : Node->GetAllNodes())
	{
		if (!IsIndexedNode(Added) || !AllNodes.Contains(Added))
		{
			AllNodes.Add(Added);
		}
	}
	IndexAddedTree(Node);
	// A new root can displace the default root. Adding the default root itself skips validation.
	if (Node != DefaultSceneRootNode)
	{
		ValidateSceneRootNodes();
	}
}

void USimpleConstructionScript::RemoveNode(USCS_Node* Node, bool bValidateSceneRootNodes)
{
	if (Node == nullptr)
	{
		return;
	}
	Modify();
	// Removal can drop names, so the cache is rebuilt on the next lookup.
	InvalidateNodeIndex();
	if (RootNodes.Remove(Node) == 0)
	{
		// A node that is not a root is detached from the node whose ChildNodes hold it.
		if (USCS_Node* Parent = FindParentNode(Node))
		{
			Parent->Modify();
			Parent->ChildNodes.Remove(Node);
		}
	}
	// The whole subtree leaves AllNodes.
	for (USCS_Node* Removed : Node->GetAllNodes())
	{
		AllNodes.Remove(Removed);
	}
	if (bValidateSceneRootNodes && Node != DefaultSceneRootNode)
	{
		ValidateSceneRootNodes();
	}
}

void USimpleConstructionScript::RemoveNodeAndPromoteChildren(USCS_Node* Node)
{
	if (Node == nullptr)
	{
		return;
	}
	Modify();
	Node->Modify();
	InvalidateNodeIndex();
	USCS_Node* Parent = FindParentNode(Node);
	// The children are copied before the node's list is cleared.
	TArray<TObjectPtr<USCS_Node>> Children = Node->ChildNodes;
	Node->ChildNodes.Reset();
	if (Parent)
	{
		// Under a parent every child takes the removed node's place, in order.
		Parent->Modify();
		const int32 Index = Parent->ChildNodes.Find(Node);
		Parent->ChildNodes.RemoveAt(Index);
		// Example: parent [X, N, Y] with N's children [a, b] becomes [X, a, b, Y].
		Parent->ChildNodes.Insert(Children, Index);
	}
	else
	{
		// A root has one successor: its first child, which takes the other children along.
		USCS_Node* Promoted = Children.Num() > 0 ? Children[0].Get() : nullptr;
		if (Promoted)
		{
			// Example: root N with children [a, b, c] makes a the root, with b and c appended
			// after a's own children.
			for (int32 Index = 1; Index < Children.Num(); ++Index)
			{
				Promoted->Modify();
				Promoted->ChildNodes.Add(Children[Index]);
			}
		}
		const int32 Index = RootNodes.Find(Node);
		// A node that is neither a root nor a child is only removed from AllNodes below.
		if (Index != INDEX_NONE)
		{
			if (Promoted)
			{
				RootNodes[Index] = Promoted;
			}
			else
			{
				RootNodes.RemoveAt(Index);
			}
		}
	}
	// Only the node leaves AllNodes; its children stay listed and stay reachable through their new
	// place.
	AllNodes.Remove(Node);
}

const TArray<USCS_Node*> USimpleConstructionScript::GetAllNodes() const
{
	// A set beside the list keeps this linear: it runs for every look-up of a node by name.
	TArray<USCS_Node*> Result;
	TSet<USCS_Node*> Seen;
	const auto AddOnce = [&Result, &Seen](USCS_Node* Node)
	{
		bool bAlreadyIn = false;
		Seen.Add(Node, &bAlreadyIn);
		if (!bAlreadyIn)
		{
			Result.Add(Node);
		}
	};
	// The result holds the root trees in preorder, then the AllNodes entries not reached from a
	// root, with no duplicates.
	for (USCS_Node* Root : RootNodes)
	{
		if (Root)
		{
			for (USCS_Node* Node : Root->GetAllNodes())
			{
				AddOnce(Node);
			}
		}
	}
	for (USCS_Node* Node : AllNodes)
	{
		if (Node)
		{
			AddOnce(Node);
		}
	}
	return Result;
}

USCS_Node* USimpleConstructionScript::FindParentNode(USCS_Node* InNode) const
{
	// Returns the first node, in GetAllNodes order, whose ChildNodes contain InNode.
	for (USCS_Node* Node : GetAllNodes())
	{
		if (Node->ChildNodes.Contains(InNode))
		{
			return Node;
		}
	}
	return nullptr;
}

USCS_Node* USimpleConstructionScript::FindSCSNode(const FName InName) const
{
	// Every new component's name and every component named in a request is looked up here.
	USCS_Node* const* Found = GetNodeIndex().ByName.Find(InName);
	// Returns the first node of that name in GetAllNodes order, or null when there is none.
	return Found ? *Found : nullptr;
}

USCS_Node* USimpleConstructionScript::FindSCSNodeByGuid(const FGuid& Guid) const
{
	for (USCS_Node* Node : GetAllNodes())
	{
		if (Node->VariableGuid == Guid)
		{
			return Node;
		}
	}
	return nullptr;
}

void USimpleConstructionScript::BreakNodeLoops()
{
	// Breaking loops changes what is reachable, so the cache is dropped.
	InvalidateNodeIndex();
	TArray<UObject*> Roots;
	for (USCS_Node* Node : RootNodes)
	{
		Roots.Add(Node);
	}
	// AllNodes entries are passed as roots too, so loops that no root reaches are covered as well.
	for (USCS_Node* Node : AllNodes)
	{
		Roots.Add(Node);
	}
	ReferenceLoops::BreakTreeLoops(Roots, TEXT("child node"), [](UObject* Object, TArray<ReferenceLoops::FTreeReference>& Out) {
		USCS_Node* Node = static_cast<USCS_Node*>(Object);
		for (USCS_Node* Child : Node->ChildNodes)
		{
			// Each parent-child edge is reported together with a callback that removes that single
			// entry from the parent's ChildNodes.
			Out.Add({Node, Child, [Node, Child]() { Node->ChildNodes.RemoveSingle(Child); }});
		}
	});
}
