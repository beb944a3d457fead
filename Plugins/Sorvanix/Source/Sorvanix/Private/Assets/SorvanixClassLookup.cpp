/*
 * Turns the class names a caller writes into UClass objects, and describes reflected properties as
 * pin-type text. ResolveClassByName tries, in order, an exact loaded script path, the bare name
 * under a fixed list of script modules, a load of the name as written, a project Blueprint's
 * generated class, and last a search by short name across loaded classes. PinTypeToString asks
 * ScalarOrReferenceText first and ContainerOrDelegateText second, and container elements recurse
 * back through PinTypeToString.
 */
#include "SorvanixClassLookup.h"

#include "Engine/Blueprint.h"
#include "SorvanixAssetCommon.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	/** Modules searched for a bare name, in order; the empty prefix last tries the name as a full path. */
	const TArray<FString>& GetClassPrefixes()
	{
		// The first module that holds the name wins, so "Character" resolves to
		// /Script/Engine.Character before any later module is tried.
		static const TArray<FString> Prefixes = {
			TEXT("/Script/Engine."),
			TEXT("/Script/CoreUObject."),
			TEXT("/Script/UMG."),
			TEXT("/Script/AIModule."),
			TEXT("/Script/NavigationSystem."),
			TEXT("/Script/PhysicsCore."),
			TEXT("/Script/GameplayAbilities."),
			TEXT("/Script/EnhancedInput."),
			TEXT("/Script/Niagara."),
			FString(),
		};
		return Prefixes;
	}

	UClass* FindLoadedClass(const FString& Path)
	{
		// Finds only classes already in memory; nothing is loaded from disk here.
		return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, *Path);
	}

	UClass* ResolveProjectBlueprintClass(const FString& Name)
	{
		// A name ending in _C is taken as a generated class's object path and loaded directly,
		// e.g. "/Game/BP_X.BP_X_C".
		if (Name.EndsWith(TEXT("_C")))
		{
			return StaticLoadClass(UObject::StaticClass(), nullptr, *Name);
		}
		// Otherwise the name is taken as the Blueprint asset and its generated class is returned.
		// When that fails, the same text with _C appended is tried as a class.
		UObject* Loaded = SorvanixAssetPaths::LoadAssetByPath(UBlueprint::StaticClass(), Name);
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Loaded); Blueprint && Blueprint->GeneratedClass)
		{
			return Blueprint->GeneratedClass;
		}
		return StaticLoadClass(UObject::StaticClass(), nullptr, *(Name + TEXT("_C")));
	}

	/** Short object name of a class, struct or enum, "%s" filled into Form; the bare Word when there is none. */
	FString NamedForm(const TCHAR* Word, const UObject* Type)
	{
		// For example, Word "class" with the Actor class gives "class:Actor"; a null Type gives
		// just "class".
		return Type ? FString::Printf(TEXT("%s:%s"), Word, *Type->GetName()) : FString(Word);
	}

	/** Scalars and named references; empty when the property is none of these kinds. */
	FString ScalarOrReferenceText(const FProperty* Property)
	{
		// An enum held in a byte property is an FByteProperty, so it reads "byte" because this
		// test comes before the enum test.
		if (Property->IsA<FBoolProperty>()) return TEXT("bool");
		if (Property->IsA<FByteProperty>()) return TEXT("byte");
		if (Property->IsA<FIntProperty>()) return TEXT("int");
		if (Property->IsA<FInt64Property>()) return TEXT("int64");
		if (Property->IsA<FFloatProperty>()) return TEXT("float");
		if (Property->IsA<FDoubleProperty>()) return TEXT("double");
		if (Property->IsA<FStrProperty>()) return TEXT("string");
		if (Property->IsA<FNameProperty>()) return TEXT("name");
		if (Property->IsA<FTextProperty>()) return TEXT("text");
		// A class reference is also an object reference, and a soft class a soft object: the narrower kinds first.
		if (const FClassProperty* Class = CastField<FClassProperty>(Property)) return NamedForm(TEXT("class"), Class->MetaClass);
		if (const FObjectProperty* Object = CastField<FObjectProperty>(Property)) return NamedForm(TEXT("object"), Object->PropertyClass);
		if (const FSoftObjectProperty* Soft = CastField<FSoftObjectProperty>(Property)) return NamedForm(TEXT("softobject"), Soft->PropertyClass);
		if (const FStructProperty* Struct = CastField<FStructProperty>(Property)) return NamedForm(TEXT("struct"), Struct->Struct);
		if (const FEnumProperty* Enum = CastField<FEnumProperty>(Property)) return NamedForm(TEXT("enum"), Enum->GetEnum());
		return FString();
	}

	FString ContainerOrDelegateText(const FProperty* Property)
	{
		// Element types go back through PinTypeToString, so nesting works: an array of Actor class
		// references gives "array<class:Actor>".
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property)) return FString::Printf(TEXT("array<%s>"), *PinTypeToString(Array->Inner));
		if (const FSetProperty* Set = CastField<FSetProperty>(Property)) return FString::Printf(TEXT("set<%s>"), *PinTypeToString(Set->ElementProp));
		if (const FMapProperty* Map = CastField<FMapProperty>(Property)) return FString::Printf(TEXT("map<%s, %s>"), *PinTypeToString(Map->KeyProp), *PinTypeToString(Map->ValueProp));
		if (Property->IsA<FDelegateProperty>()) return TEXT("delegate");
		if (Property->IsA<FMulticastDelegateProperty>()) return TEXT("multicast_delegate");
		if (const FInterfaceProperty* Interface = CastField<FInterfaceProperty>(Property)) return NamedForm(TEXT("interface"), Interface->InterfaceClass);
		return FString();
	}
}

UClass* ResolveClassByName(const FString& Name)
{
	// A script path is first looked up as given. If it is not loaded, the empty entry of the
	// prefix loop retries it, and the load step below may bring it in.
	if (Name.StartsWith(TEXT("/Script/")))
	{
		if (UClass* Found = FindLoadedClass(Name))
		{
			return Found;
		}
	}
	for (const FString& Prefix : GetClassPrefixes())
	{
		if (UClass* Found = FindLoadedClass(Prefix + Name))
		{
			return Found;
		}
	}
	// Loads the name as written, which covers object paths of classes not yet in memory.
	if (UClass* Loaded = StaticLoadClass(UObject::StaticClass(), nullptr, *Name))
	{
		return Loaded;
	}
	// Only project paths are tried as Blueprint assets.
	if (Name.StartsWith(TEXT("/Game/")))
	{
		if (UClass* Found = ResolveProjectBlueprintClass(Name))
		{
			return Found;
		}
	}
	// Last resort: searches by short name among all loaded classes, preferring native ones, with
	// no log on a miss; the result is null when nothing matches.
	return (UClass*)StaticFindFirstObject(UClass::StaticClass(), *Name, EFindFirstObjectOptions::NativeFirst, ELogVerbosity::NoLogging);
}

FString PinTypeToString(const FProperty* Property)
{
	if (!Property)
	{
		return TEXT("unknown");
	}
	FString Text = ScalarOrReferenceText(Property);
	if (Text.IsEmpty())
	{
		Text = ContainerOrDelegateText(Property);
	}
	return Text.IsEmpty() ? FString(TEXT("unknown")) : Text;
}

bool IsOutputParameter(const FProperty* Parameter)
{
	// The return value and out parameters without the reference flag are outputs. A parameter
	// flagged both out and reference counts as input, as does any other parameter.
	return Parameter->HasAnyPropertyFlags(CPF_ReturnParm) || (Parameter->HasAnyPropertyFlags(CPF_OutParm) && !Parameter->HasAnyPropertyFlags(CPF_ReferenceParm));
}
