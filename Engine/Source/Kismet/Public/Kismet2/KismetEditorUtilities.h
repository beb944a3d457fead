#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"

class FCompilerResultsLog;

/** Options of CompileBlueprint. */
enum class EBlueprintCompileOptions : uint32
{
	None = 0,
	SkipGarbageCollection = 1 << 0,
	SaveIntermediateProducts = 1 << 1,
	RegenerateSkeletonOnly = 1 << 2,
	IsRegeneratingOnLoad = 1 << 3,
	SkipDefaultObjectValidation = 1 << 4,
	SkipSave = 1 << 5,
	BatchCompile = 1 << 6,
	SkipReinstancing = 1 << 7,
	SkipNewVariableDefaultsDetection = 1 << 8,
	UseDeltaSerializationDuringReinstancing = 1 << 9,
};
ENUM_CLASS_FLAGS(EBlueprintCompileOptions)

/** The validation pass of a compile (the compiler module installs its own; the built-in one checks references and links). */
using FBlueprintValidatorFunc = void (*)(UBlueprint* Blueprint, FCompilerResultsLog& Results);

class FKismetEditorUtilities
{
public:
	/**
	 * Creates a Blueprint with its default graphs (an event graph, and a construction script for
	 * actors) and compiles it once so its generated class exists.
	 */
	static UBlueprint* CreateBlueprint(UClass* ParentClass, UObject* Outer, const FName NewBPName, EBlueprintType BlueprintType,
		UClass* BlueprintClassType = UBlueprint::StaticClass(), UClass* BlueprintGeneratedClassType = UBlueprintGeneratedClass::StaticClass(), FName CallingContext = NAME_None);

	/**
	 * Rebuilds the skeleton and generated classes and the default object from the Blueprint's
	 * members, then validates it into Results (a local log when null) and sets Status.
	 */
	static void CompileBlueprint(UBlueprint* BlueprintObj, EBlueprintCompileOptions CompileFlags = EBlueprintCompileOptions::None, FCompilerResultsLog* pResults = nullptr);

	/** Installs the validation pass CompileBlueprint runs (nullptr restores the built-in one). */
	static void SetBlueprintValidator(FBlueprintValidatorFunc Validator);
	/** The built-in checks: unresolved functions and variables, links the schema refuses. */
	static void ValidateBlueprintReferences(UBlueprint* Blueprint, FCompilerResultsLog& Results);

	/** Rebuilds only the skeleton class (member signatures for editing). */
	static void RegenerateSkeletonClass(UBlueprint* Blueprint);
	/** True for Blueprints whose parent is an actor class (they get components and a construction script). */
	static bool IsActorBased(const UBlueprint* Blueprint);

	DECLARE_DELEGATE_OneParam(FOnBlueprintCreated, UBlueprint*);
	/** Called for every new Blueprint whose parent is InParentClass or a subclass of it (every one when null), before its first compile (kinds add their default graphs). */
	static void RegisterOnBlueprintCreatedCallback(void* InOwner, UClass* InParentClass, FOnBlueprintCreated Callback);
	static void UnregisterAutoBlueprintNodeCreation(void* InOwner);
};
