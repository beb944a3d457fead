#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"

/** A Blueprint of a user widget (its widget tree comes with the widget work). */
class UWidgetBlueprint : public UBlueprint
{
	DECLARE_CLASS(UWidgetBlueprint, UBlueprint)
public:
	UWidgetBlueprint() = default;
	virtual UClass* GetBlueprintClassType() const override;
};

/** The class a Widget Blueprint compiles into. */
class UWidgetBlueprintGeneratedClass : public UBlueprintGeneratedClass
{
	DECLARE_CLASS(UWidgetBlueprintGeneratedClass, UBlueprintGeneratedClass)
public:
	UWidgetBlueprintGeneratedClass() = default;
};
