#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FFeedbackContext;
class FOutputDevice;
class UWorld;
struct FPropertyChangedEvent;
class FClassRegistrar;
class FReferenceCollector;
struct FResourceSizeEx;

namespace UE::CoreUObject::Private
{
	struct FObjectConstruction;
	class FObjectWorld;

	/** Placement-constructs a C++ class on memory prepared by the object allocator. */
	template <typename T>
	void ConstructInPlace(const FObjectInitializer& Initializer);
}

/** A name and value the asset registry keeps for an asset, searchable without loading it. */
struct FAssetRegistryTag
{
	enum ETagType
	{
		TT_Hidden,
		TT_Alphabetical,
		TT_Numerical,
		TT_Dimensional,
		TT_Chronological,
	};

	FName Name;
	FString Value;
	ETagType Type = TT_Alphabetical;

	FAssetRegistryTag() = default;
	FAssetRegistryTag(FName InName, const FString& InValue, ETagType InType)
		: Name(InName)
		, Value(InValue)
		, Type(InType)
	{
	}
};

/**
 * How an object's custom records are written: in full, every field (the engine's clipboard text),
 * or compact, only the fields that differ from what a record read from text starts with (package
 * files, undo records). Readers take both.
 */
enum class ECustomRecordForm : uint8
{
	Full,
	Compact,
};

/**
 * The base of every reflected object. Objects have a name unique within their outer, live in the
 * global object list from creation until a garbage collection finds them unreachable, and carry
 * their state in reflected properties. Create them with NewObject; never with new or on the stack.
 */
class UObject
{
public:
	using ThisClass = UObject;
	static UClass* StaticClass();
	static const TCHAR* StaticClassName() { return TEXT("UObject"); }
	static void StaticRegisterFields(FClassRegistrar& Registrar);
	static void __DefaultConstructor(const FObjectInitializer& Initializer);
	/**
	 * Reports the objects this object holds outside its reflected properties. A class that holds
	 * such references declares its own (same signature) and calls Super's.
	 */
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	UObject();
	explicit UObject(const FObjectInitializer& Initializer);
	virtual ~UObject();

	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	// Identity

	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	UClass* GetClass() const { return ClassPrivate; }
	UObject* GetOuter() const { return OuterPrivate; }
	/** The package at the end of the outer chain (the object itself when it is a package). */
	UPackage* GetPackage() const;
	UPackage* GetOutermost() const { return GetPackage(); }
	/** The top-most object below the package. */
	UObject* GetOutermostObject() const;
	UObject* GetTypedOuter(const UClass* Target) const;
	template <typename T>
	T* GetTypedOuter() const
	{
		return (T*)GetTypedOuter(T::StaticClass());
	}
	/** True when SomeOuter is on this object's outer chain. */
	bool IsIn(const UObject* SomeOuter) const;
	bool IsInPackage(const UPackage* SomePackage) const;
	/** "/Game/A/B.B:Sub.Inner"; with StopOuter, the path below it. */
	FString GetPathName(const UObject* StopOuter = nullptr) const;
	void GetPathName(const UObject* StopOuter, FString& ResultString) const;
	/** "Class /Game/A/B.B". */
	FString GetFullName(const UObject* StopOuter = nullptr) const;
	/** Index in the global object list, stable while the object lives; a later object takes it once this one is released. */
	uint32 GetUniqueID() const { return (uint32)InternalIndex; }
	int32 GetInternalIndex() const { return InternalIndex; }

	// Flags

	EObjectFlags GetFlags() const { return ObjectFlags; }
	void SetFlags(EObjectFlags NewFlags) { ObjectFlags |= NewFlags; }
	void ClearFlags(EObjectFlags NewFlags) { ObjectFlags &= ~NewFlags; }
	bool HasAnyFlags(EObjectFlags FlagsToCheck) const { return (ObjectFlags & FlagsToCheck) != RF_NoFlags; }
	bool HasAllFlags(EObjectFlags FlagsToCheck) const { return (ObjectFlags & FlagsToCheck) == FlagsToCheck; }
	/** Class default objects and archetypes. */
	bool IsTemplate(EObjectFlags TemplateTypes = (EObjectFlags)(RF_ArchetypeObject | RF_ClassDefaultObject)) const;
	bool IsAsset() const;
	bool IsDefaultSubobject() const { return HasAnyFlags(RF_DefaultSubObject); }

	// Life

	/** Marks the object destroyed: it stays in memory (raw pointers to it stay safe) but is no longer found or valid. */
	void MarkAsGarbage();
	void ClearGarbage();
	bool IsGarbage() const { return bGarbage; }
	void AddToRoot();
	void RemoveFromRoot();
	bool IsRooted() const { return RootCount > 0; }
	/** Sanity check of a pointer that might be stale. */
	bool IsValidLowLevel() const;
	bool IsValidLowLevelFast(bool bRecursive = true) const;

	// Class

	bool IsA(const UClass* SomeBase) const;
	template <typename OtherClassType>
	bool IsA() const
	{
		return IsA(OtherClassType::StaticClass());
	}
	/** The object this one takes its default values from: the template it was made from, its class default object or the matching sub-object of its outer's archetype. */
	UObject* GetArchetype() const;
	bool IsBasedOnArchetype(const UObject* SomeObject) const;
	UFunction* FindFunction(FName InName) const;
	UFunction* FindFunctionChecked(FName InName) const;
	/** Calls a reflected function with its parameter block (native functions with a thunk only). */
	virtual void ProcessEvent(UFunction* Function, void* Parms);
	virtual UWorld* GetWorld() const { return nullptr; }

	// Sub-objects

	/** Creates a sub-object inside a constructor; it becomes a default sub-object of the class default object and of every instance. */
	template <class TReturnType>
	TReturnType* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false)
	{
		return static_cast<TReturnType*>(CreateDefaultSubobject(SubobjectName, TReturnType::StaticClass(), TReturnType::StaticClass(), true, bTransient));
	}
	UObject* CreateDefaultSubobject(FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault, bool bIsRequired, bool bIsTransient);
	UObject* GetDefaultSubobjectByName(FName ToFind) const;
	void GetDefaultSubobjects(TArray<UObject*>& OutDefaultSubobjects) const;
	/** Objects whose outer is this one, in creation order (garbage excluded). */
	void GetInnerObjects(TArray<UObject*>& OutInners) const;

	// Editing

	/** Changes name and/or outer. With REN_Test only checks. Returns false when the name is taken. */
	virtual bool Rename(const TCHAR* NewName = nullptr, UObject* NewOuter = nullptr, ERenameFlags Flags = REN_None);
	/** Records the object in the open transaction (when transactional) and marks its package dirty. */
	virtual bool Modify(bool bAlwaysMarkDirty = true);
	bool MarkPackageDirty() const;
	virtual bool CanModify() const;
	virtual void PreEditChange(FProperty* PropertyAboutToChange);
	virtual void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent);
	void PostEditChange();
	virtual void PostEditUndo();
	/**
	 * Called by a transaction right before it copies this object's reflected values, both when
	 * it first records the object and when undo or redo takes the present state. Objects that mirror
	 * unreflected state into reflected values bring them up to date here, so that work is only done
	 * when something is recorded.
	 */
	virtual void PreSaveToTransactionBuffer() {}
	/**
	 * Called by a transaction right after it copied this object's reflected values: what
	 * PreSaveToTransactionBuffer mirrored lives on in the record, so the object can let it go.
	 */
	virtual void PostSaveToTransactionBuffer() {}
	virtual void PostEditImport();
	virtual void PostRename(UObject* OldOuter, const FName OldName);
	virtual void PostDuplicate(bool bDuplicateForPIE);

	// Construction and loading

	virtual void PostInitProperties();
	virtual void PostLoad();
	/**
	 * A package load: every object its text made has had its PostLoad (outers before their inner
	 * objects). What the object's text named and nothing resolved (a node's link to no pin, a node
	 * its graph's list lost) is settled now; each loss is told to Warn.
	 */
	virtual void PostLoadPackageText(FOutputDevice* Warn);
	/** The tags the registry records for this asset (saved with its package): by default each property marked AssetRegistrySearchable, as text. */
	virtual void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const;
	/** Called once the object is no longer used (marked garbage). */
	virtual void BeginDestroy();
	/**
	 * Called by a garbage collection right before the object's memory is released, while every
	 * other object of the same collection still exists: the last chance to detach from them.
	 */
	virtual void FinishDestroy();

	// Text form

	/**
	 * Writes object-specific records ("CustomProperties ...") into the object's text form. A
	 * compact record leaves out the fields that hold what a record read from text starts with.
	 */
	virtual void ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form);
	/** Reads one custom record back (the text after "CustomProperties "). */
	virtual void ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn);

	/** The detailed description used in messages. */
	virtual FString GetDetailedInfo() const;

	/**
	 * Adds to CumulativeResourceSize what the object holds outside its reflected values (its native
	 * members); nothing by default. What the memory kept by an undo history is counted with.
	 */
	virtual void GetResourceSizeEx(FResourceSizeEx& CumulativeResourceSize);

private:
	friend struct UE::CoreUObject::Private::FObjectConstruction;
	friend class UE::CoreUObject::Private::FObjectWorld;
	friend class UClass;

	void InitFromConstruction();

	EObjectFlags ObjectFlags = RF_NoFlags;
	int32 InternalIndex = INDEX_NONE;
	UClass* ClassPrivate = nullptr;
	FName NamePrivate;
	UObject* OuterPrivate = nullptr;
	UObject* ArchetypePrivate = nullptr;
	TArray<UObject*> InnerObjects;
	int32 RootCount = 0;
	bool bGarbage = false;
	/** Set by the object allocator: the alignment the memory was allocated with (0 for objects made otherwise). */
	uint32 AllocationAlignment = 0;
	/** The class layout the reflected values were laid out with (see UStruct::GetLayoutVersion). */
	int32 ClassLayoutVersion = 0;
};

/** True when the pointer is set and the object is not destroyed. */
bool IsValid(const UObject* Test);
inline bool IsValidChecked(const UObject* Test)
{
	check(Test);
	return IsValid(Test);
}

/** What a constructor under NewObject may ask about the object being made. */
class FObjectInitializer
{
public:
	FObjectInitializer() = default;
	FObjectInitializer(UObject* InObj, UObject* InArchetype)
		: Obj(InObj)
		, ObjectArchetype(InArchetype)
	{
	}

	UObject* GetObj() const { return Obj; }
	UObject* GetArchetype() const { return ObjectArchetype; }
	UClass* GetClass() const;
	template <class TReturnType>
	TReturnType* CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient = false) const
	{
		return Outer->CreateDefaultSubobject<TReturnType>(SubobjectName, bTransient);
	}
	/** The initializer of the object whose constructor is running, or nullptr. */
	static FObjectInitializer& Get();

private:
	UObject* Obj = nullptr;
	UObject* ObjectArchetype = nullptr;
};

namespace UE::CoreUObject::Private
{
	template <typename T>
	void ConstructInPlace(const FObjectInitializer& Initializer)
	{
		if constexpr (std::is_constructible_v<T, const FObjectInitializer&>)
		{
			new ((void*)Initializer.GetObj()) T(Initializer);
		}
		else
		{
			new ((void*)Initializer.GetObj()) T();
		}
	}
}
