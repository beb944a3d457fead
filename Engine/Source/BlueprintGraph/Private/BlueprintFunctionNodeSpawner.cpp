/*
 * Creates spawners that place call nodes for one UFunction and fill their menu entry straight from
 * that function's metadata. Create(function) chooses the node class from the metadata and hands on
 * to Create(class, function). That overload makes a transient spawner, stores the class and the
 * function, and fills DefaultMenuSignature at once, so PrimeDefaultUiSpec only returns it. Invoke
 * spawns through the base SpawnNode and binds each new call node to the stored function before any
 * customize delegate runs.
 */
#include "BlueprintFunctionNodeSpawner.h"

#include "EdGraph/EdGraph.h"
#include "EditorCategoryUtils.h"
#include "K2Node_CallArrayFunction.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CallMaterialParameterCollectionFunction.h"
#include "UObject/Class.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/GarbageCollection.h"

IMPLEMENT_CLASS(UBlueprintFunctionNodeSpawner, TEXT("/Script/BlueprintGraph"), CLASS_None)

void UBlueprintFunctionNodeSpawner::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

// Null gives an empty string. A non-empty DisplayName metadata value wins over the function's own
// name, and text without a space is then spaced out by NameToDisplayString.
FString UBlueprintFunctionNodeSpawner::GetFunctionMenuName(const UFunction* InFunction)
{
	if (InFunction == nullptr)
	{
		return FString();
	}
	const FString* DisplayName = InFunction->FindMetaData(TEXT("DisplayName"));
	const FString Name = (DisplayName && !DisplayName->IsEmpty()) ? *DisplayName : InFunction->GetName();
	// A display name that is already words ("integer + integer") is shown as written.
	return Name.Contains(TEXT(" ")) ? Name : NameToDisplayString(Name, false);
}

void UBlueprintFunctionNodeSpawner::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UBlueprintFunctionNodeSpawner* This = (UBlueprintFunctionNodeSpawner*)InThis;
	Collector.AddReferencedObject(This->Function, This);
	Super::AddReferencedObjects(InThis, Collector);
}

UBlueprintFunctionNodeSpawner* UBlueprintFunctionNodeSpawner::Create(const UFunction* InFunction, UObject* Outer)
{
	// A function that reads or writes a parameter collection gets the node that knows collections, and
	// one with wildcard array parameters the array call node, as the engine places them.
	const bool bCollectionFunction = InFunction && InFunction->HasMetaData(TEXT("MaterialParameterCollectionFunction"));
	// Collection metadata is tested first, so a function tagged for both gets the collection node.
	// With neither tag, or a null function, the plain call node class is chosen.
	const bool bArrayFunction = InFunction && InFunction->HasMetaData(TEXT("ArrayParm"));
	UClass* NodeClass = bCollectionFunction ? UK2Node_CallMaterialParameterCollectionFunction::StaticClass()
		: bArrayFunction ? UK2Node_CallArrayFunction::StaticClass() : UK2Node_CallFunction::StaticClass();
	return Create(NodeClass, InFunction, Outer);
}

UBlueprintFunctionNodeSpawner* UBlueprintFunctionNodeSpawner::Create(TSubclassOf<UEdGraphNode> InNodeClass, const UFunction* InFunction, UObject* Outer)
{
	// A null function yields no spawner at all, so every spawner made here starts with a function.
	if (InFunction == nullptr)
	{
		return nullptr;
	}
	// Without an Outer the spawner goes into the transient package, and RF_Transient keeps it out
	// of saved data.
	UBlueprintFunctionNodeSpawner* Spawner = NewObject<UBlueprintFunctionNodeSpawner>(Outer ? Outer : (UObject*)GetTransientPackage(), UBlueprintFunctionNodeSpawner::StaticClass(), NAME_None, RF_Transient);
	Spawner->NodeClass = InNodeClass;
	Spawner->Function = InFunction;

	// The spec is complete here, which is why this class's PrimeDefaultUiSpec never spawns a
	// template node.
	FBlueprintActionUiSpec& Spec = Spawner->DefaultMenuSignature;
	Spec.MenuName = FText::FromString(GetFunctionMenuName(InFunction));
	Spec.Category = FText::FromString(FEditorCategoryUtils::GetCategoryDisplayString(InFunction->GetMetaData(TEXT("Category"))));
	Spec.Tooltip = FText::FromString(InFunction->GetMetaData(TEXT("ToolTip")));
	Spec.Keywords = FText::FromString(InFunction->GetMetaData(TEXT("Keywords")));
	return Spawner;
}

const FBlueprintActionUiSpec& UBlueprintFunctionNodeSpawner::PrimeDefaultUiSpec(UEdGraph* TargetGraph) const
{
	// Everything the menu shows comes from the function's metadata, filled at creation.
	(void)TargetGraph;
	bUiSpecPrimed = true;
	return DefaultMenuSignature;
}

// Returns null when no function is stored. The lambda holds the customize delegate by reference,
// which is used only while SpawnNode runs, since SpawnNode calls the lambda before returning.
UEdGraphNode* UBlueprintFunctionNodeSpawner::Invoke(UEdGraph* ParentGraph, const FBindingSet& Bindings, const FVector2D Location) const
{
	(void)Bindings;
	const UFunction* TargetFunction = Function;
	if (TargetFunction == nullptr)
	{
		return nullptr;
	}
	const FCustomizeNodeDelegate& Extra = CustomizeNodeDelegate;
	return SpawnNode(NodeClass.Get(), ParentGraph, Location, [TargetFunction, &Extra](UEdGraphNode* NewNode, bool bIsTemplateNode)
		{
			// Only call-function nodes are bound. Another node class passed to Create receives
			// just the customize delegate.
			if (UK2Node_CallFunction* CallNode = Cast<UK2Node_CallFunction>(NewNode))
			{
				CallNode->SetFromFunction(TargetFunction);
			}
			if (Extra)
			{
				Extra(NewNode, bIsTemplateNode);
			}
		});
}

// The function's path name identifies the spawner. With no function it falls back to the base text
// of class and menu name.
FString UBlueprintFunctionNodeSpawner::GetSignatureText() const
{
	return Function ? Function->GetPathName() : UBlueprintNodeSpawner::GetSignatureText();
}
