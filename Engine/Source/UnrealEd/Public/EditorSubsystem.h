#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** A service that lives as long as the editor engine (found with GEditor->GetEditorSubsystem<T>()). */
class UEditorSubsystem : public UObject
{
	DECLARE_CLASS(UEditorSubsystem, UObject)
public:
	UEditorSubsystem() = default;

	virtual void Initialize() {}
	virtual void Deinitialize() {}
};
