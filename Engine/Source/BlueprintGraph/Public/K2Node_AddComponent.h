#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node_CallFunction.h"

/**
 * Add <Component>: calls the actor's AddComponent with the node's template, a component of
 * TemplateType the Blueprint keeps under the name on the hidden "TemplateName" pin. The result is
 * typed by TemplateType. Actor-based Blueprints only.
 */
class UK2Node_AddComponent : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_AddComponent, UK2Node_CallFunction)
public:
	UK2Node_AddComponent() = default;

	static const FName TemplateNamePinName;

	TResolvableObjectPtr<UClass> TemplateType;
	FString TemplateBlueprint;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
};
