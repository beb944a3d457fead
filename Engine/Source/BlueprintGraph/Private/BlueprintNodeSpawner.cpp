/*
 * Spawners that place graph nodes of one class, and that build the menu entry for that placement
 * from a throwaway template node. Create stores the node class and an optional customize delegate.
 * Invoke, GetTemplateNode and PrimeDefaultUiSpec all go through SpawnNode, which treats the shared
 * template graph specially: its nodes are transient, are never added to the graph, and only get
 * default pins. PrimeDefaultUiSpec fills DefaultMenuSignature once, on first call. GetTemplateNode
 * keeps one template node cached until it stops being valid.
 */
#include "BlueprintNodeSpawner.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphSchema_K2.h"
#include "K2Node.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/GarbageCollection.h"

IMPLEMENT_CLASS(UBlueprintNodeSpawner, TEXT("/Script/BlueprintGraph"), CLASS_None)

void UBlueprintNodeSpawner::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

namespace BlueprintNodeSpawnerPrivate
{
	/** Menus are primed from nodes that live in a graph nobody edits (never saved, never listed). */
	UEdGraph* GetTemplateGraph()
	{
		// One graph shared by every spawner, made on first use and remade if it has been
		// destroyed. AddToRoot stops the garbage collector from freeing it while this static
		// pointer refers to it, and its K2 schema is what template nodes see.
		static UEdGraph* TemplateGraph = nullptr;
		if (TemplateGraph == nullptr || !IsValid(TemplateGraph))
		{
			TemplateGraph = NewObject<UEdGraph>(GetTransientPackage(), UEdGraph::StaticClass(), MakeUniqueObjectName(GetTransientPackage(), UEdGraph::StaticClass(), FName(TEXT("SpawnerTemplateGraph"))), RF_Transient);
			TemplateGraph->Schema = UEdGraphSchema_K2::StaticClass();
			TemplateGraph->AddToRoot();
		}
		return TemplateGraph;
	}
}

void UBlueprintNodeSpawner::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	// NodeClass and CachedTemplateNode are reported so that neither is collected while the spawner
	// lives.
	UBlueprintNodeSpawner* This = (UBlueprintNodeSpawner*)InThis;
	UClass* Placed = This->NodeClass.Get();
	Collector.AddReferencedObject(Placed, This);
	Collector.AddReferencedObject(This->CachedTemplateNode, This);
	Super::AddReferencedObjects(InThis, Collector);
}

UBlueprintNodeSpawner* UBlueprintNodeSpawner::Create(TSubclassOf<UEdGraphNode> InNodeClass, UObject* Outer, FCustomizeNodeDelegate PostSpawnDelegate)
{
	UBlueprintNodeSpawner* Spawner = NewObject<UBlueprintNodeSpawner>(Outer ? Outer : (UObject*)GetTransientPackage(), UBlueprintNodeSpawner::StaticClass(), NAME_None, RF_Transient);
	Spawner->NodeClass = InNodeClass;
	Spawner->CustomizeNodeDelegate = MoveTemp(PostSpawnDelegate);
	return Spawner;
}

UEdGraphNode* UBlueprintNodeSpawner::SpawnNode(UClass* InNodeClass, UEdGraph* ParentGraph, const FVector2D Location, const FCustomizeNodeDelegate& Customize) const
{
	// Returns null for a missing graph, or for a class that is not a concrete UEdGraphNode
	// subclass.
	if (ParentGraph == nullptr || InNodeClass == nullptr || !InNodeClass->IsChildOf(UEdGraphNode::StaticClass()) || InNodeClass->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	// Template-graph nodes are transient and never added to the graph. Nodes for real graphs are
	// transactional so undo tracks them, and the graph is marked modified before the node is
	// created.
	const bool bIsTemplateNode = ParentGraph == BlueprintNodeSpawnerPrivate::GetTemplateGraph();
	if (!bIsTemplateNode)
	{
		ParentGraph->Modify();
	}
	UEdGraphNode* NewNode = NewObject<UEdGraphNode>(ParentGraph, InNodeClass, NAME_None, bIsTemplateNode ? RF_Transient : RF_Transactional);
	// Positions are rounded to whole units, so (10.6, -3.4) becomes (11, -3).
	NewNode->NodePosX = FMath::RoundToInt(Location.X);
	NewNode->NodePosY = FMath::RoundToInt(Location.Y);
	// The callback runs before any pins exist and before placement, so what it sets shapes the
	// pins made afterwards.
	if (Customize)
	{
		Customize(NewNode, bIsTemplateNode);
	}
	if (bIsTemplateNode)
	{
		NewNode->AllocateDefaultPins();
		return NewNode;
	}
	ParentGraph->AddNode(NewNode, true, false);
	NewNode->CreateNewGuid();
	NewNode->PostPlacedNewNode();
	// PostPlacedNewNode may already have built pins. Default pins are made only when it left none,
	// so they are never allocated twice.
	if (NewNode->Pins.Num() == 0)
	{
		NewNode->AllocateDefaultPins();
	}
	return NewNode;
}

UEdGraphNode* UBlueprintNodeSpawner::Invoke(UEdGraph* ParentGraph, const FBindingSet& Bindings, const FVector2D Location) const
{
	(void)Bindings;
	return SpawnNode(NodeClass.Get(), ParentGraph, Location, CustomizeNodeDelegate);
}

void UBlueprintNodeSpawner::FillSignatureFromTemplate(FBlueprintActionUiSpec& Spec) const
{
	// Nothing is spawned once name, tooltip and category are all set; keywords alone never cause a
	// template.
	if (!Spec.MenuName.IsEmpty() && !Spec.Tooltip.IsEmpty() && !Spec.Category.IsEmpty())
	{
		return;
	}
	UEdGraphNode* Template = SpawnNode(NodeClass.Get(), BlueprintNodeSpawnerPrivate::GetTemplateGraph(), FVector2D(0.0, 0.0), CustomizeNodeDelegate);
	if (Template == nullptr)
	{
		return;
	}
	if (Spec.MenuName.IsEmpty())
	{
		Spec.MenuName = Template->GetNodeTitle(ENodeTitleType::MenuTitle);
	}
	if (Spec.Tooltip.IsEmpty())
	{
		Spec.Tooltip = Template->GetTooltipText();
	}
	if (UK2Node* K2Template = Cast<UK2Node>(Template))
	{
		if (Spec.Category.IsEmpty())
		{
			Spec.Category = K2Template->GetMenuCategory();
		}
		if (Spec.Keywords.IsEmpty())
		{
			Spec.Keywords = K2Template->GetKeywords();
		}
	}
	// Template nodes are never used again: keep them out of name look-ups.
	Template->MarkAsGarbage();
}

UEdGraphNode* UBlueprintNodeSpawner::GetTemplateNode(UEdGraph* TargetGraph) const
{
	(void)TargetGraph;
	// Built on the first call and rebuilt whenever the cached node is no longer valid. The graph
	// argument is not used.
	if (CachedTemplateNode == nullptr || !IsValid(CachedTemplateNode))
	{
		CachedTemplateNode = SpawnNode(NodeClass.Get(), BlueprintNodeSpawnerPrivate::GetTemplateGraph(), FVector2D(0.0, 0.0), CustomizeNodeDelegate);
	}
	return CachedTemplateNode;
}

const FBlueprintActionUiSpec& UBlueprintNodeSpawner::PrimeDefaultUiSpec(UEdGraph* TargetGraph) const
{
	(void)TargetGraph;
	if (!bUiSpecPrimed)
	{
		// The flag is set before filling, so filling runs at most once even if it leaves fields
		// empty. The const_cast lets this const query write the cached spec.
		bUiSpecPrimed = true;
		FillSignatureFromTemplate(const_cast<UBlueprintNodeSpawner*>(this)->DefaultMenuSignature);
	}
	return DefaultMenuSignature;
}

FString UBlueprintNodeSpawner::GetSignatureText() const
{
	UClass* Class = NodeClass.Get();
	// Class name and menu name are joined by a bar: class MyNode with menu name Do It gives
	// "MyNode|Do It", and no class gives "None|" followed by the menu name.
	return FString::Printf(TEXT("%s|%s"), Class ? *Class->GetName() : TEXT("None"), *DefaultMenuSignature.MenuName.ToString());
}
