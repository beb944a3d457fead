#pragma once

#include "CoreMinimal.h"
#include "SorvanixStructureBatch.h"

class UBlueprint;
class UClass;
class UEdGraph;
class FProperty;

/**
 * The member actions of the Blueprint-structure tool: variables (here), functions, macros,
 * parameters, custom events and event dispatchers (SorvanixBlueprintMembers.cpp), interfaces,
 * the parent class and class defaults (SorvanixBlueprintClass.cpp).
 */
namespace SorvanixBlueprintActions
{
	bool AddVariable(SorvanixStructure::FOperation& Operation);
	bool RemoveVariable(SorvanixStructure::FOperation& Operation);
	bool SetVariableProperty(SorvanixStructure::FOperation& Operation);

	bool AddFunction(SorvanixStructure::FOperation& Operation);
	bool RemoveFunction(SorvanixStructure::FOperation& Operation);
	bool AddMacro(SorvanixStructure::FOperation& Operation);
	bool RemoveMacro(SorvanixStructure::FOperation& Operation);
	bool AddCustomEvent(SorvanixStructure::FOperation& Operation);
	bool AddFunctionParam(SorvanixStructure::FOperation& Operation);
	bool RemoveFunctionParam(SorvanixStructure::FOperation& Operation);
	bool AddEventDispatcher(SorvanixStructure::FOperation& Operation);
	bool RemoveEventDispatcher(SorvanixStructure::FOperation& Operation);

	bool AddInterface(SorvanixStructure::FOperation& Operation);
	bool RemoveInterface(SorvanixStructure::FOperation& Operation);
	bool SetParentClass(SorvanixStructure::FOperation& Operation);
	bool SetClassDefault(SorvanixStructure::FOperation& Operation);
	bool GetClassDefault(SorvanixStructure::FOperation& Operation);

	/** Writable through the tools: editable, not read-only, transient, deprecated or an instanced component reference. */
	bool IsEditableProperty(const FProperty* Property);
	/** A value text for a numeric or struct property that spells NaN or infinity. */
	bool IsNonFiniteValueText(const FProperty* Property, const FString& Value);

	/** The function graph of that name (letter case ignored), or null. */
	UEdGraph* FindFunctionGraph(const UBlueprint* Blueprint, const FString& Name);
	/** A new user function graph with its entry node, registered with the Blueprint; null when it cannot be made. */
	UEdGraph* CreateUserFunctionGraph(UBlueprint* Blueprint, const FString& Name);
}

/**
 * Makes sure the function graph FunctionName ("OnRep_<Variable>" when empty) exists and binds it as
 * the variable's notify function. The graph it made, or null when one was there already or none
 * could be made.
 */
UEdGraph* CreateRepNotifyFunction(UBlueprint* Blueprint, const FString& VariableName, const FString& FunctionName);

/** The loaded or loadable interface class an address names (class path, "_C" path, Blueprint interface package or object path), or null. */
UClass* ResolveInterfaceClass(const FString& Address);
/** "/Game/A/B" becomes "/Game/A/B.B"; every other text comes back unchanged. */
FString MakeObjectPathFromPackagePath(const FString& Path);
/** The class an address names: a path, a bare engine class name, a Blueprint, or a "_C" path; null when none. */
UClass* ResolveClassByPath(const FString& Address);
