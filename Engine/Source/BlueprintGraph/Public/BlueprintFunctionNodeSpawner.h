#pragma once

#include "CoreMinimal.h"
#include "BlueprintNodeSpawner.h"

class UFunction;

/** Places a call of one Blueprint-callable function (a K2Node_CallFunction or a subclass). */
class UBlueprintFunctionNodeSpawner : public UBlueprintNodeSpawner
{
	DECLARE_CLASS(UBlueprintFunctionNodeSpawner, UBlueprintNodeSpawner)
public:
	UBlueprintFunctionNodeSpawner() = default;
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	/** Menu name from the function's DisplayName (else its name) in friendly words, category and keywords from its metadata. */
	static UBlueprintFunctionNodeSpawner* Create(const UFunction* Function, UObject* Outer = nullptr);
	static UBlueprintFunctionNodeSpawner* Create(TSubclassOf<UEdGraphNode> NodeClass, const UFunction* Function, UObject* Outer = nullptr);

	const UFunction* GetFunction() const { return Function; }

	virtual const FBlueprintActionUiSpec& PrimeDefaultUiSpec(UEdGraph* TargetGraph = nullptr) const override;
	virtual UEdGraphNode* Invoke(UEdGraph* ParentGraph, const FBindingSet& Bindings, const FVector2D Location) const override;
	virtual FString GetSignatureText() const override;

	/** The text the menu shows for a function: DisplayName metadata or the name, as friendly words. */
	static FString GetFunctionMenuName(const UFunction* Function);

private:
	const UFunction* Function = nullptr;
};
