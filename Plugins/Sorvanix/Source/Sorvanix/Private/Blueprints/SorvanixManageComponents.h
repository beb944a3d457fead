#pragma once

#include "CoreMinimal.h"
#include "SorvanixStructureBatch.h"

class FJsonObject;
class UBlueprint;
class UClass;
class UFunction;
class UAnimBlueprint;
class UMaterialInterface;
class UScriptStruct;
class UObject;

/**
 * The actions of the component tool: the tree (SorvanixManageComponents.cpp), properties and
 * materials (SorvanixComponentProperties.cpp), collision and animation (SorvanixComponentSetup.cpp).
 */
namespace SorvanixComponentActions
{
	bool AddComponent(SorvanixStructure::FOperation& Operation);
	bool RemoveComponent(SorvanixStructure::FOperation& Operation);
	bool ReparentComponent(SorvanixStructure::FOperation& Operation);
	bool SetComponentProperty(SorvanixStructure::FOperation& Operation);
	bool GetComponentProperty(SorvanixStructure::FOperation& Operation);
	bool SetMaterial(SorvanixStructure::FOperation& Operation);
	bool SetPostProcessMaterial(SorvanixStructure::FOperation& Operation);
	bool SetCollision(SorvanixStructure::FOperation& Operation);
	bool GetAnimation(SorvanixStructure::FOperation& Operation);
	bool SetAnimation(SorvanixStructure::FOperation& Operation);

	/** The engine class at a script path ("/Script/Engine.SceneComponent"), or null while it is not loaded. */
	UClass* FindEngineClass(const TCHAR* Path);
	/** Object is of the engine class at Path or a subclass. */
	bool IsOfEngineClass(const UObject* Object, const TCHAR* Path);

	/**
	 * Calls the engine function FunctionName on Object with a zeroed parameter block that Fill
	 * completes and Read reads back after the call; false when the object has no such function.
	 */
	using FParmsFunc = TFunctionRef<void(const UFunction& Function, uint8* Parms)>;
	bool CallFunction(UObject* Object, const TCHAR* FunctionName, FParmsFunc Fill, FParmsFunc Read);
	/** Writes a parameter of a function call (by its property text form). */
	void SetParamText(const UFunction& Function, uint8* Parms, const TCHAR* Name, const FString& Text);

	/**
	 * One template look-up of a write: remembers whether it created an inherited override, so a
	 * write that then fails can take that override away again.
	 */
	struct FTemplateLookup
	{
		UObject* Template = nullptr;
		FString Source;

		FTemplateLookup(UBlueprint* Blueprint, const FString& Name, bool bCreateOverride);
		/** Removes the override this look-up created, if any. */
		void DiscardCreatedOverride();

	private:
		UBlueprint* Blueprint = nullptr;
		int32 RecordsBefore = 0;
	};

	/** "Component not found: <Name> (searched ...)", the message of the look-ups that search every template source. */
	FString MakeSearchedNotFoundMessage(const FString& Name);

	/** Fills the animation object of a skinned mesh component template; false when it is none. */
	bool SkeletalMeshAnimationToJson(UObject* Component, TSharedPtr<FJsonObject>& Out);
}

/** The material or material instance at an object path, or at a package path completed with its asset name; null when none loads. */
UMaterialInterface* LoadMaterialInterface(const FString& Path);
/** The component's first post-process settings value (own properties first), its property name and struct; null when it has none. */
void* FindPostProcessSettingsProperty(UObject* Component, FString& OutPropertyName, const UScriptStruct** OutStruct = nullptr);

/** Collision texts (letter case ignored, optional "ECC_", "ECollisionEnabled::", "ECR_" prefixes) to engine values; false leaves Out alone. */
bool ParseCollisionChannel(const FString& Text, uint8& Out);
bool ParseCollisionEnabled(const FString& Text, uint8& Out);
bool ParseCollisionResponse(const FString& Text, uint8& Out);
/** AnimationBlueprint 0, AnimationSingleNode 1, AnimationCustomMode 2 (letter case ignored). */
bool ParseAnimationMode(const FString& Text, int32& Out);
/** Writes the component's one-byte "AnimationMode" property; nothing else is re-initialised. */
void SetAnimationModeProperty(UObject* Component, uint8 Mode);
/** The anim instance class a text names (an Animation Blueprint path, or a class); OutBlueprint its Animation Blueprint when known. */
UClass* ResolveAnimClass(const FString& Text, UAnimBlueprint*& OutBlueprint);

/** The loaded component class a short name or a full path names, or null. */
UClass* ResolveComponentClass(const FString& Name);
