#pragma once

#include "CoreMinimal.h"
#include "InputCoreStructs.h"
#include "UObject/Object.h"

/** A key bound to a named action ("Jump" on the space bar), with the modifier keys it needs. */
struct FInputActionKeyMapping
{
	FName ActionName;
	FKey Key;
	bool bShift = false;
	bool bCtrl = false;
	bool bAlt = false;
	bool bCmd = false;
};

/** A key feeding a named axis ("MoveForward" from W at 1.0, from S at -1.0). */
struct FInputAxisKeyMapping
{
	FName AxisName;
	float Scale = 1.0f;
	FKey Key;
};

/**
 * The project's input settings: the action and axis mappings its DefaultInput.ini declares in
 * the [/Script/Engine.InputSettings] section ("+ActionMappings=(ActionName=...,Key=...)",
 * "+AxisMappings=(AxisName=...,Scale=...,Key=...)"). The default object holds them.
 */
class UInputSettings : public UObject
{
	DECLARE_CLASS(UInputSettings, UObject)
public:
	UInputSettings() = default;

	TArray<FInputActionKeyMapping> ActionMappings;
	TArray<FInputAxisKeyMapping> AxisMappings;

	/** The default object, which holds the project's mappings. */
	static UInputSettings* GetInputSettings();

	/** The distinct action names, in the order the mappings first name them. */
	void GetActionNames(TArray<FName>& OutActionNames) const;
	/** The distinct axis names, in the order the mappings first name them. */
	void GetAxisNames(TArray<FName>& OutAxisNames) const;

	/** Replaces the mappings with those of the project's Config/DefaultInput.ini (none when it has no such file). */
	void LoadConfig();
	/** Replaces the mappings with those of an ini text; lines outside the input settings section are ignored. */
	void LoadFromIniText(const FString& IniText);
};
