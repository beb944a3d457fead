#include "UObject/GarbageCollection.h"

#include "HAL/CriticalSection.h"
#include "HAL/UnrealMemory.h"
#include "Misc/ScopeLock.h"
#include "Misc/GameThread.h"
#include "ObjectWorldPrivate.h"
#include "UObject/GCObject.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <new>

using namespace UE::CoreUObject::Private;

namespace
{
	bool GIsCollecting = false;

	/** The native holders alive now. They may be made on any thread; collections run on the game thread. */
	struct FGCObjectList
	{
		FCriticalSection Lock;
		TArray<FGCObject*> Holders;

		static FGCObjectList& Get()
		{
			static FGCObjectList List;
			return List;
		}
	};

	/**
	 * Marks everything reachable from the roots: an object keeps its class, its outer, its archetype,
	 * what its reflected properties name and what its class's AddReferencedObjects reports.
	 */
	class FReachability final : public FReferenceCollector
	{
	public:
		explicit FReachability(int32 ObjectCount)
		{
			Reached.SetNumZeroed(ObjectCount);
		}

		virtual void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject, const FProperty* ReferencingProperty) override
		{
			(void)ReferencingObject;
			(void)ReferencingProperty;
			Mark(Object);
		}

		void MarkRoots(EObjectFlags KeepFlags)
		{
			const FObjectWorld& World = FObjectWorld::Get();
			for (const FObjectSlot& Slot : World.Objects)
			{
				if (Slot.Object && IsRoot(Slot.Object, KeepFlags))
				{
					Mark(Slot.Object);
				}
			}
			FGCObjectList& List = FGCObjectList::Get();
			FScopeLock Guard(&List.Lock);
			for (FGCObject* Holder : List.Holders)
			{
				Holder->AddReferencedObjects(*this);
			}
		}

		void Propagate()
		{
			while (Pending.Num() > 0)
			{
				UObject* Object = Pending.Pop(false);
				ReportReferencesOf(Object);
			}
		}

		bool IsReached(int32 Index) const { return Reached[Index] != 0; }

	private:
		static bool IsRoot(const UObject* Object, EObjectFlags KeepFlags)
		{
			if (FObjectWorld::GetRootCount(Object) > 0 || Object->HasAnyFlags(RF_MarkAsNative))
			{
				return true;
			}
			return Object->HasAnyFlags(KeepFlags) && !Object->IsGarbage();
		}

		void Mark(UObject* Object)
		{
			if (!Object)
			{
				return;
			}
			const int32 Index = Object->GetInternalIndex();
			if (Index < 0 || Index >= Reached.Num() || Reached[Index])
			{
				return;
			}
			Reached[Index] = 1;
			Pending.Add(Object);
		}

		void ReportReferencesOf(UObject* Object)
		{
			UClass* Class = Object->GetClass();
			Mark(Class);
			Mark(Object->GetOuter());
			Mark(FObjectConstruction::GetStoredArchetype(Object));
			// Values laid out by an older version of the class cannot be read with today's properties.
			if (Class && FObjectConstruction::GetClassLayoutVersion(Object) == Class->GetLayoutVersion())
			{
				const auto MarkReference = [this](UObject*& Reference) { Mark(Reference); };
				for (const FProperty* Property : ReferencePropertiesOf(Class))
				{
					for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
					{
						Property->VisitObjectReferences(Property->ContainerPtrToValuePtr<void>(Object, Index), MarkReference);
					}
				}
			}
			for (UClass* Owner = Class; Owner; Owner = Owner->GetSuperClass())
			{
				if (Owner->ClassAddReferencedObjects)
				{
					Owner->ClassAddReferencedObjects(Object, *this);
					break;
				}
			}
		}

		/**
		 * The class's properties that can hold object references, found once per class and collection:
		 * most of an object's properties hold none, and asking each of them again for every object
		 * made the walk over all properties most of a collection's pause.
		 */
		const TArray<const FProperty*>& ReferencePropertiesOf(UClass* Class)
		{
			if (const TArray<const FProperty*>* Known = ReferenceProperties.Find(Class))
			{
				return *Known;
			}
			TArray<const FProperty*> Found;
			for (const FProperty* Property = Class->PropertyLink; Property; Property = Property->PropertyLinkNext)
			{
				if (Property->ContainsObjectReference())
				{
					Found.Add(Property);
				}
			}
			return ReferenceProperties.Add(Class, MoveTemp(Found));
		}

		TArray<uint8> Reached;
		TArray<UObject*> Pending;
		TMap<const UClass*, TArray<const FProperty*>> ReferenceProperties;
	};

	/** Types go last, so that objects are released while the properties that lay out their values exist. */
	bool IsType(const UObject* Object)
	{
		return Object->IsA(UStruct::StaticClass()) || Object->IsA(UEnum::StaticClass());
	}

	/** Releases one object: the values its C++ part does not own, then the C++ part, then the memory. */
	void ReleaseObject(UObject* Object)
	{
		UClass* Class = Object->GetClass();
		if (Class && FObjectConstruction::GetClassLayoutVersion(Object) == Class->GetLayoutVersion())
		{
			Class->DestroyStruct(Object);
		}
		const uint32 Alignment = FObjectConstruction::GetObjectAlignment(Object);
		FObjectWorld::Get().ReleaseSlot(Object);
		Object->~UObject();
		if (Alignment != 0)
		{
			::operator delete((void*)Object, std::align_val_t(Alignment));
		}
	}

	/** Everything not reached, in object-list order: objects first, types after them. */
	TArray<UObject*> CollectUnreachable(const FReachability& Reachability)
	{
		TArray<UObject*> Objects;
		TArray<UObject*> Types;
		const FObjectWorld& World = FObjectWorld::Get();
		for (int32 Index = 0; Index < World.Objects.Num(); ++Index)
		{
			UObject* Object = World.Objects[Index].Object;
			if (Object && !Reachability.IsReached(Index))
			{
				(IsType(Object) ? Types : Objects).Add(Object);
			}
		}
		Objects.Append(Types);
		return Objects;
	}

	/** The object and everything inside it, each once. */
	void GatherWithInners(UObject* Object, TSet<UObject*>& Seen, TArray<UObject*>& OutObjects)
	{
		bool bAlreadySeen = false;
		Seen.Add(Object, &bAlreadySeen);
		if (bAlreadySeen)
		{
			return;
		}
		OutObjects.Add(Object);
		for (UObject* Inner : FObjectWorld::InnersOf(Object))
		{
			GatherWithInners(Inner, Seen, OutObjects);
		}
	}

	void Purge(const TArray<UObject*>& Unreachable)
	{
		// Every object is told first, while all of them still exist; only then is any memory released.
		FObjectWorld& World = FObjectWorld::Get();
		World.BeginBatchedUnhash();
		for (UObject* Object : Unreachable)
		{
			Object->MarkAsGarbage();
		}
		World.EndBatchedUnhash();
		for (UObject* Object : Unreachable)
		{
			Object->FinishDestroy();
		}
		for (UObject* Object : Unreachable)
		{
			ReleaseObject(Object);
		}
	}
}

void FReferenceCollector::AddPropertyReferences(const UStruct* Struct, void* Container, const UObject* ReferencingObject)
{
	if (!Struct || !Container)
	{
		return;
	}
	for (FProperty* Property = Struct->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (!Property->ContainsObjectReference())
		{
			continue;
		}
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			Property->VisitObjectReferences(Property->ContainerPtrToValuePtr<void>(Container, Index),
				[this, ReferencingObject, Property](UObject*& Reference) { HandleObjectReference(Reference, ReferencingObject, Property); });
		}
	}
}

FGCObject::FGCObject()
{
	FGCObjectList& List = FGCObjectList::Get();
	FScopeLock Guard(&List.Lock);
	List.Holders.Add(this);
}

FGCObject::FGCObject(const FGCObject&)
	: FGCObject()
{
}

FGCObject::~FGCObject()
{
	FGCObjectList& List = FGCObjectList::Get();
	FScopeLock Guard(&List.Lock);
	List.Holders.RemoveSingleSwap(this);
}

void ReleaseRetiredObjects(const TArray<UObject*>& Objects)
{
	check(IsInGameThread());
	check(!GIsCollecting);
	TSet<UObject*> Seen;
	TArray<UObject*> Gathered;
	for (UObject* Object : Objects)
	{
		if (Object && Object->IsValidLowLevel())
		{
			GatherWithInners(Object, Seen, Gathered);
		}
	}
	TArray<UObject*> Released;
	TArray<UObject*> Types;
	for (UObject* Object : Gathered)
	{
		(IsType(Object) ? Types : Released).Add(Object);
	}
	Released.Append(Types);
	Purge(Released);
}

void CollectGarbage(EObjectFlags KeepFlags, bool bPerformFullPurge)
{
	check(IsInGameThread());
	if (GIsCollecting)
	{
		return;
	}
	GIsCollecting = true;
	FCoreUObjectDelegates::GetPreGarbageCollectDelegate().Broadcast();

	FReachability Reachability(FObjectWorld::Get().Objects.Num());
	Reachability.MarkRoots(KeepFlags);
	Reachability.Propagate();
	const TArray<UObject*> Unreachable = CollectUnreachable(Reachability);
	Purge(Unreachable);

	GIsCollecting = false;
	FCoreUObjectDelegates::GetPostGarbageCollect().Broadcast();
	if (bPerformFullPurge)
	{
		// What the purge freed would otherwise stay with the allocator, scattered, for good.
		FMemory::Trim();
	}
	UE_LOG(LogUObject, Verbose, TEXT("Garbage collection released %d objects"), Unreachable.Num());
}
