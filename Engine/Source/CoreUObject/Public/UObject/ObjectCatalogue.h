#pragma once

#include "CoreMinimal.h"

class UField;
class UStruct;
class FProperty;
class FFieldVariant;

/**
 * The engine classes, structs, enums and functions that are declared as data: one JSON file per
 * script package under Engine/Content/Catalogue. Classes get CLASS_Native (they stand for engine
 * C++ classes) and generic storage for their properties. Types already registered from C++ are
 * kept; the catalogue only adds the functions they lack.
 *
 * File form:
 *     { "Package": "/Script/Engine",
 *       "Enums":   [ { "Name": "ECollisionEnabled", "Form": "Namespaced", "Values": ["NoCollision", ...], "Meta": {...} } ],
 *       "Structs": [ { "Name": "HitResult", "Properties": [ ... ] } ],
 *       "Classes": [ { "Name": "Actor", "Super": "Object", "Flags": "Abstract", "Meta": {...}, "Interfaces": [...],
 *                      "Properties": [ { "Name": "Tags", "Type": "array<name>", "Specifiers": "EditAnywhere, BlueprintReadWrite", "Category": "Actor", "ToolTip": "..." } ],
 *                      "Functions":  [ { "Name": "K2_SetActorLocation", "Specifiers": "BlueprintCallable", "Category": "Transformation",
 *                                         "Meta": { "DisplayName": "SetActorLocation" },
 *                                         "Params": [ "NewLocation struct:Vector", "bSweep bool = false", "out SweepHitResult struct:HitResult", "return bool" ] } ] } ] }
 *
 * What the engine's C++ constructors set is declared too, so default objects carry the engine's values:
 *     "Defaults":   { "RelativeScale3D": "(X=1.000000,Y=1.000000,Z=1.000000)", "bVisible": "True" }   (classes and structs, property text)
 *     "Subobjects": [ { "Name": "CollisionCylinder", "Class": "CapsuleComponent", "Properties": ["CapsuleComponent", "RootComponent"],
 *                       "AttachTo": "<sibling sub-object>", "Defaults": { "CapsuleRadius": "34.0" } } ]
 * Every object of the class (and of its subclasses, Blueprint ones too) gets the sub-objects; values
 * go onto the declaring class's default object and reach the rest through their archetypes.
 */
class UObject;

class FObjectCatalogue
{
public:
	/** The C++ body of a catalogue function: the object and the parameter block. */
	using FNativeFunction = void (*)(UObject* Context, void* Parms);
	/**
	 * Gives the catalogue function ClassPath.FunctionName ("/Script/Engine.PrimitiveComponent",
	 * "SetCollisionEnabled") its body, now or when the catalogue declares it.
	 */
	static void RegisterNativeFunction(const TCHAR* ClassPath, const TCHAR* FunctionName, FNativeFunction Function);

	/** Loads every file of the default catalogue folder (Engine/Content/Catalogue), once. */
	static bool LoadDefault(FString* OutError = nullptr);
	/** Loads the .json files of a folder (in name order). */
	static bool LoadDirectory(const FString& Directory, FString* OutError = nullptr);
	static bool LoadFile(const FString& Filename, FString* OutError = nullptr);
	static bool LoadFromString(const FString& JsonText, FString* OutError = nullptr);
	/** The folder LoadDefault reads. */
	static FString GetDefaultDirectory();

	/**
	 * Makes a property from its type text: bool, byte, int, int64, uint32, float, double, string, name,
	 * text, byte:<Enum>, enum:<Enum>, object:<Class>, class:<Class>, softobject:<Class>,
	 * softclass:<Class>, interface:<Class>, struct:<Struct>, delegate, mcdelegate, array<T>, set<T>,
	 * map<K,V>. Type names are paths or short names of loaded types.
	 */
	static FProperty* CreatePropertyFromType(FFieldVariant Owner, const FName& Name, const FString& TypeText, FString* OutError = nullptr);
	/** Applies UPROPERTY-style specifier words to a property ("EditAnywhere, BlueprintReadOnly, Category=Stats"). */
	static bool ApplyPropertySpecifiers(FProperty* Property, const FString& Specifiers, FString* OutError = nullptr);
	/**
	 * UFUNCTION-style words to function flags ("BlueprintCallable, BlueprintPure, Static"); a const
	 * callable is pure unless the words say "BlueprintPure=false".
	 */
	static bool ParseFunctionSpecifiers(const FString& Specifiers, uint32& InOutFunctionFlags, TMap<FString, FString>& OutMeta, FString* OutError = nullptr);
};
