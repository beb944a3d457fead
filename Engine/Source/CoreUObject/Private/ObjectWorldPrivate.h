#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

DECLARE_LOG_CATEGORY_EXTERN(LogUObject, Log, All);

class UPackage;
struct FScriptContainerOps;

namespace UE::CoreUObject::Private
{
	/** What the UObject constructor reads while NewObject builds an object. */
	struct FConstructContext
	{
		UClass* Class = nullptr;
		UObject* Outer = nullptr;
		FName Name;
		EObjectFlags Flags = RF_NoFlags;
		UObject* Archetype = nullptr;
		void* Memory = nullptr;
		FObjectInitializer Initializer;
	};

	struct FObjectConstruction
	{
		static TArray<FConstructContext*>& Stack();
		static FConstructContext* Top();
		/** Memory laid out for a class: its properties size, zeroed, aligned to GetAllocationAlignment(Class). */
		static void* AllocateObjectMemory(const UClass* Class);
		static SIZE_T GetAllocationAlignment(const UClass* Class);
		/** Creates a type object (class, struct, enum, package) without going through a class default object. */
		template <typename T>
		static T* ConstructRaw(const FName& Name, UObject* Outer, EObjectFlags Flags)
		{
			FConstructContext Context;
			Context.Name = Name;
			Context.Outer = Outer;
			Context.Flags = Flags;
			Context.Class = nullptr;
			Stack().Add(&Context);
			T* Result = new T();
			Stack().Pop();
			return Result;
		}
		/** Gives an object made without a class its class (the object world's by-class index follows). */
		static void SetClass(UObject* Object, UClass* Class);
		static void SetArchetype(UObject* Object, UObject* Archetype) { Object->ArchetypePrivate = Archetype; }
		static UObject* GetStoredArchetype(const UObject* Object) { return Object->ArchetypePrivate; }
		static void SetCDO(UClass* Class, UObject* Object) { Class->ClassDefaultObject = Object; }
		/** Remembers how the object's memory was allocated and laid out, for its release by a collection. */
		static void SetAllocation(UObject* Object, uint32 Alignment, int32 LayoutVersion)
		{
			Object->AllocationAlignment = Alignment;
			Object->ClassLayoutVersion = LayoutVersion;
		}
		static uint32 GetObjectAlignment(const UObject* Object) { return Object->AllocationAlignment; }
		static int32 GetClassLayoutVersion(const UObject* Object) { return Object->ClassLayoutVersion; }
	};

	struct FObjectSlot
	{
		UObject* Object = nullptr;
		/** Unique to the object in the slot and growing with each object made: a reused slot's new object reads a new one. */
		int32 SerialNumber = 0;
	};

	/** An object's slot and serial number: it names that object alone, also once its slot was reused. */
	struct FObjectHandle
	{
		int32 Index = INDEX_NONE;
		int32 SerialNumber = 0;
	};

	/** The global object list, the name lookups and the top-level objects. Game thread only. */
	class FObjectWorld
	{
	public:
		static FObjectWorld& Get();

		void Register(UObject* Object);
		/** Moves an object to a new outer and/or name (lookups follow; garbage stays out of them). */
		void Rehash(UObject* Object, UObject* NewOuter, FName NewName);
		/** Removes the object from name lookups and its outer's inner list (it stays in the object list). */
		void Unhash(UObject* Object);
		/** Unhash for an object becoming garbage; batched between the two calls below. */
		void UnhashGarbage(UObject* Object);
		/**
		 * Between these two calls UnhashGarbage leaves objects in their outers' inner lists (lookups
		 * skip them as garbage), and the end takes them out of each list touched in one pass: a
		 * collection that releases thousands of objects of one big outer (the transient package's node
		 * menu entries) costs the list's length once instead of once per object.
		 */
		void BeginBatchedUnhash();
		void EndBatchedUnhash();
		/** Puts a garbage object back into the lookups. */
		void Rehash(UObject* Object);
		/** Takes the object out of the lookup by name. */
		void RemoveFromNameIndex(UObject* Object);

		UObject* FindInOuter(const UObject* Outer, FName Name) const;
		/**
		 * The same by the name's text, without adding a name to the name pool: a look-up of what does
		 * not exist (a free package path, say) leaves nothing behind, however often it runs.
		 */
		UObject* FindInOuter(const UObject* Outer, int32 Len, const TCHAR* Text) const;
		const TArray<UObject*>* FindByName(FName Name) const;
		const TArray<UObject*>& GetTopLevel() const { return TopLevel; }

		/** Moves an object to another class's entry of the by-class index and sets its class. */
		void ChangeClass(UObject* Object, UClass* NewClass);
		/**
		 * The object-list indexes of the objects of Class (or of it and its subclasses), in creation
		 * order, released ones left out. Garbage and flags are for the caller to check.
		 */
		void GatherIndexesOfClass(const UClass* Class, bool bIncludeDerivedClasses, TArray<int32>& OutIndexes) const;

		/**
		 * Handles in creation order (ascending serial numbers). A released object leaves its handle
		 * behind as a hole until holes are the greater part, when the list is compacted: a collection
		 * releasing thousands of objects costs no more than their number.
		 */
		struct FObjectList
		{
			TArray<FObjectHandle> Handles;
			int32 Holes = 0;
		};

		bool IsLive(const FObjectHandle& Handle) const { return Objects[Handle.Index].Object != nullptr && Objects[Handle.Index].SerialNumber == Handle.SerialNumber; }

		/**
		 * The next live object in creation order after the one a walk over every object met last
		 * (InOutSerialNumber, 0 at the start); null at the end. InOutPosition is the walk's place in
		 * the creation order, found again from the serial number when the list was compacted.
		 */
		UObject* NextInCreationOrder(int32& InOutPosition, int32& InOutSerialNumber) const;

		/**
		 * Every object's slot. A released object's slot is taken by a later one: what a session makes
		 * and lets go of costs no memory and no walk time once collected, however long it runs.
		 */
		TArray<FObjectSlot> Objects;
		TArray<int32> FreeSlots;
		int32 LastSerialNumber = 0;
		/** Every object, in creation order: the walks over all objects follow it. */
		FObjectList CreationOrder;
		TMap<const UClass*, FObjectList> ObjectsByClass;
		TArray<UClass*> Classes;
		TArray<UObject*> TopLevel;
		TMap<FName, TArray<UObject*>> NameIndex;
		/** Outers whose inner lists still hold objects a batched unhash let go of; TopLevel stands for the null outer. */
		TSet<UObject*> OutersToCompact;
		bool bTopLevelToCompact = false;
		int32 BatchedUnhashDepth = 0;
		int32 LoadingDepth = 0;
		bool bInitialized = false;

		static TArray<UObject*>& InnersOf(UObject* Object) { return Object->InnerObjects; }
		static const TArray<UObject*>& InnersOf(const UObject* Object) { return Object->InnerObjects; }
		static void SetGarbage(UObject* Object, bool bGarbage) { Object->bGarbage = bGarbage; }
		static int32 GetRootCount(const UObject* Object) { return Object->RootCount; }
		/** Takes a released object out of the object list: its slot goes to a later object, under another serial number, so weak pointers to it read null. */
		void ReleaseSlot(UObject* Object);
		static void SetNameAndOuter(UObject* Object, FName Name, UObject* Outer)
		{
			Object->NamePrivate = Name;
			Object->OuterPrivate = Outer;
		}
	};

	/** "UMyThing" -> "MyThing", "FVector" -> "Vector". */
	FString StripCppPrefix(const TCHAR* CppName);
	/** The script package for a native type, created on first use. */
	UPackage* GetOrCreateScriptPackage(const TCHAR* PackageName);
	/** Copies property values from Archetype into Object (shared properties), remapping references to Archetype's inner objects. */
	void InitPropertiesFromArchetype(UObject* Object, UObject* Archetype);
	/** Replaces every object reference in Object's properties that Map names. */
	void RemapReferences(UObject* Object, const TMap<UObject*, UObject*>& Map);
	/** Generic storage operations for arrays, sets and maps of types without C++ containers. */
	const FScriptContainerOps* GetGenericArrayOps();
	const FScriptContainerOps* GetGenericSetOps();
	const FScriptContainerOps* GetGenericMapOps();
	/** Makes the default sub-objects the catalogue declares for an object's class and its supers (while it is being constructed). */
	void CreateDeclaredSubobjects(UObject* Object);
	/** Sets a catalogue class's declared values on its new default object, and on the sub-objects it declares. */
	void ApplyDeclaredClassDefaults(UObject* DefaultObject);
	/** Sets a catalogue struct's declared field values on a freshly initialised value. */
	void ApplyDeclaredStructDefaults(const UScriptStruct* Struct, void* Value);
	/** Registers queued native types. */
	void ProcessPendingRegistrations();
	/** Registers the Core math structs and CoreUObject's own struct types. */
	void RegisterCoreStructs();
	/** Frees the buffers package saves and loads keep that no save or load used since the last call (a collection makes it). */
	void ReleaseIdlePackageBuffers();
}
