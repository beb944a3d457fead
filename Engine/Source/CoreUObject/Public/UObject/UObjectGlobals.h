#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

class UPackage;
class FOutputDevice;
class FArchive;

/** Registers the C++ classes linked in so far, the default mount points, and loads the class catalogue (once). */
void InitCoreUObject();
/** Registers C++ classes whose registration was queued since the last call. */
void ProcessNewlyLoadedNativeClasses();

/** Parameters of StaticConstructObject_Internal. */
struct FStaticConstructObjectParameters
{
	explicit FStaticConstructObjectParameters(const UClass* InClass)
		: Class(InClass)
	{
	}
	const UClass* Class;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags SetFlags = RF_NoFlags;
	/** The object to take default values from instead of the class default object. */
	UObject* Template = nullptr;
	bool bCopyTransientsFromClassDefaults = false;
};

UObject* StaticConstructObject_Internal(const FStaticConstructObjectParameters& Params);

/**
 * Releases every object that cannot be reached from the root set (rooted objects, objects with
 * any of KeepFlags that are not garbage, native types), from FGCObject holders, or from what those
 * reference. Game thread only, at a safe point: no raw pointer to a released object may be used
 * afterwards; weak pointers to it read null.
 */
void CollectGarbage(EObjectFlags KeepFlags, bool bPerformFullPurge = true);

/**
 * Releases objects, and the objects inside them, that their owner has retired and nothing else
 * can reference any more (a cache's replaced entries), the way a collection releases unreachable
 * ones, without walking the object world. Game thread only, at a safe point, never during a
 * collection; the caller vouches that no object, holder or raw pointer still uses them.
 */
void ReleaseRetiredObjects(const TArray<UObject*>& Objects);

/** The package "/Engine/Transient": objects in it are never saved. */
UPackage* GetTransientPackage();

template <class T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr, bool bCopyTransientsFromClassDefaults = false)
{
	if (Class == nullptr)
	{
		Class = T::StaticClass();
	}
	checkf(Class->IsChildOf(T::StaticClass()), TEXT("NewObject called with a class not derived from the requested type"));
	FStaticConstructObjectParameters Params(Class);
	Params.Outer = Outer;
	Params.Name = Name;
	Params.SetFlags = Flags;
	Params.Template = Template;
	Params.bCopyTransientsFromClassDefaults = bCopyTransientsFromClassDefaults;
	return (T*)StaticConstructObject_Internal(Params);
}

template <class T>
T* NewObject(UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr, bool bCopyTransientsFromClassDefaults = false)
{
	return NewObject<T>(Outer, T::StaticClass(), Name, Flags, Template, bCopyTransientsFromClassDefaults);
}

template <class T>
T* NewObject(UObject* Outer = (UObject*)GetTransientPackage())
{
	return NewObject<T>(Outer, T::StaticClass(), NAME_None, RF_NoFlags, nullptr, false);
}

/** A name "<Base>_N" not used in Outer (Base defaults to the class name). */
FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName = NAME_None);

/**
 * Finds a loaded object (nothing is loaded). Outer null: Name is a full path
 * ("/Game/A/B.B:Sub", "/Script/Engine.Actor") or a package name. bExactClass refuses subclasses.
 */
UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool bExactClass = false);
UObject* StaticFindObjectFast(UClass* Class, UObject* InOuter, FName InName, bool bExactClass = false);
UObject* StaticFindObjectFastSafe(UClass* Class, UObject* InOuter, FName InName, bool bExactClass = false);

template <class T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool bExactClass = false)
{
	return (T*)StaticFindObject(T::StaticClass(), Outer, Name, bExactClass);
}

template <class T>
T* FindObject(UObject* Outer, const FString& Name, bool bExactClass = false)
{
	return FindObject<T>(Outer, *Name, bExactClass);
}

template <class T>
T* FindObjectFast(UObject* Outer, FName Name, bool bExactClass = false)
{
	return (T*)StaticFindObjectFast(T::StaticClass(), Outer, Name, bExactClass);
}

template <class T>
T* FindObjectChecked(UObject* Outer, const TCHAR* Name, bool bExactClass = false)
{
	T* Result = FindObject<T>(Outer, Name, bExactClass);
	check(Result);
	return Result;
}

UObject* FindObjectWithOuter(const UObject* Outer, const UClass* ClassToLookFor = nullptr, FName NameToLookFor = NAME_None);

enum class EFindFirstObjectOptions : uint8
{
	None = 0,
	ExactClass = 1 << 1,
	/** Among several matches, a native one (a C++ or catalogue class, or an object in a /Script/ package) wins. */
	NativeFirst = 1 << 2,
	EnsureIfAmbiguous = 1 << 3,
};
ENUM_CLASS_FLAGS(EFindFirstObjectOptions)

/** The first loaded object with that short name (or path) and class. */
UObject* StaticFindFirstObject(UClass* Class, const TCHAR* Name, EFindFirstObjectOptions Options = EFindFirstObjectOptions::None, ELogVerbosity::Type AmbiguousMessageVerbosity = ELogVerbosity::NoLogging, const TCHAR* InCurrentOperation = nullptr);

template <class T>
T* FindFirstObject(const TCHAR* Name, EFindFirstObjectOptions Options = EFindFirstObjectOptions::None, ELogVerbosity::Type AmbiguousMessageVerbosity = ELogVerbosity::NoLogging, const TCHAR* InCurrentOperation = nullptr)
{
	return (T*)StaticFindFirstObject(T::StaticClass(), Name, Options, AmbiguousMessageVerbosity, InCurrentOperation);
}

template <class T>
T* FindFirstObjectSafe(const TCHAR* Name, EFindFirstObjectOptions Options = EFindFirstObjectOptions::None)
{
	return FindFirstObject<T>(Name, Options);
}

/**
 * Finds or loads an object by path ("/Game/A/B.B", "Class'/Game/A/B.B'"). Loads the package from
 * its file when the object is not in memory. Returns nullptr for a bad path, a missing object or
 * an object that is not of Class.
 */
UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, void* Sandbox = nullptr, bool bAllowObjectReconciliation = true, const void* InstancingContext = nullptr);
/** Loads a class derived from BaseClass; any other object (or class) gives nullptr. */
UClass* StaticLoadClass(UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, void* Sandbox = nullptr);

template <class T>
T* LoadObject(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, void* Sandbox = nullptr)
{
	return (T*)StaticLoadObject(T::StaticClass(), Outer, Name, Filename, LoadFlags, Sandbox);
}

template <class T>
UClass* LoadClass(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, void* Sandbox = nullptr)
{
	return StaticLoadClass(T::StaticClass(), Outer, Name, Filename, LoadFlags, Sandbox);
}

/** Finds the package or creates it (empty, not dirty). Returns nullptr for an invalid name. */
UPackage* CreatePackage(const TCHAR* PackageName);
UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName);
/**
 * Why what lies at a package's path cannot be loaded, in the loader's words ("cannot read <file>:
 * not a regular file", "<file>: the file is empty", "<file>: not a package file"); empty when nothing
 * is there or it holds a package's text. Reads the file, makes nothing.
 */
FString GetPackageFileProblem(const FString& LongPackageName);
/**
 * The first folder between the project's folder and a package file (a full path) that is a link, or
 * empty. The project's packages are read and written only through its own folders: a link there
 * could take a save, or a rename aside, out of the project, where nothing would find it again.
 */
FString GetPackageFolderLink(const FString& Filename);
/** Loads a package from its file (or returns it when already loaded). */
UPackage* LoadPackage(UPackage* InOuter, const TCHAR* InLongPackageNameOrFilename, uint32 LoadFlags = LOAD_None, FArchive* InReaderOverride = nullptr, const void* InstancingContext = nullptr);

/**
 * Takes a package and everything in it out of the object world: its objects are marked garbage,
 * stop being found by name, and a later load reads the file again. Pointers to them stay safe.
 */
void UnloadPackage(UPackage* Package);

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses = true, EObjectFlags ExcludeFlags = RF_ClassDefaultObject);
void ForEachObjectOfClass(const UClass* ClassToLookFor, TFunctionRef<void(UObject*)> Operation, bool bIncludeDerivedClasses = true, EObjectFlags ExcludeFlags = RF_ClassDefaultObject);
void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects = true, EObjectFlags ExclusionFlags = RF_NoFlags);
void ForEachObjectWithOuter(const UObject* Outer, TFunctionRef<void(UObject*)> Operation, bool bIncludeNestedObjects = true, EObjectFlags ExclusionFlags = RF_NoFlags);
void GetObjectsWithPackage(const UPackage* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects = true, EObjectFlags ExclusionFlags = RF_NoFlags);
/** Classes derived from ClassToLookFor (not itself), in registration order. */
void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive = true);

/** Calls Visitor for every object reference held in Object's properties (nested in containers and structs). */
void ForEachObjectReference(UObject* Object, TFunctionRef<void(UObject*& Reference)> Visitor);
/** Copies every property value Source and Destination share; references to Source's own sub-objects go to Destination's namesakes. */
void CopyPropertiesForUnrelatedObjects(UObject* Source, UObject* Destination);
/** A copy of Source (with its inner objects) under Outer. */
UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, const FName DestName = NAME_None, EObjectFlags FlagMask = RF_AllFlags, UClass* DestClass = nullptr);

template <class T>
T* DuplicateObject(const T* SourceObject, UObject* Outer, const FName Name = NAME_None)
{
	return (T*)StaticDuplicateObject(SourceObject, Outer, Name);
}

/** True while a package file is being read (PostLoad and imports do not dirty packages then). */
bool IsLoading();

/** The object world's events. */
struct FCoreUObjectDelegates
{
	/** A package became dirty or clean. */
	static TMulticastDelegate<void(UPackage*)>& GetPackageDirtyStateChanged();
	/** Any object was created (after its properties were initialised). */
	static TMulticastDelegate<void(UObject*)>& GetOnObjectCreated();
	/** An object was renamed (object, old outer, old name). */
	static TMulticastDelegate<void(UObject*, UObject*, FName)>& GetOnObjectRenamed();
	/** An object was marked garbage. */
	static TMulticastDelegate<void(UObject*)>& GetOnObjectDestroyed();
	/** A package finished loading. */
	static TMulticastDelegate<void(UPackage*)>& GetOnPackageLoaded();
	/** PostEditChangeProperty ran on an object. */
	static TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)>& GetOnObjectPropertyChanged();
	/** A garbage collection is about to mark what is reachable. */
	static TMulticastDelegate<void()>& GetPreGarbageCollectDelegate();
	/** A garbage collection has released what it found unreachable. */
	static TMulticastDelegate<void()>& GetPostGarbageCollect();
	/** An object's Modify() ran, before the change it announces. */
	static TMulticastDelegate<void(UObject*)> OnObjectModified;
};

/** The warning device used when a text import is given none: the reasons are logged. */
FOutputDevice* GetImportWarningDevice();
