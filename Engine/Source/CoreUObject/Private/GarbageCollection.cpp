#include "UObject/GarbageCollection.h"

#include "HAL/CriticalSection.h"
#include "HAL/UnrealMemory.h"
#include "Misc/ScopeLock.h"
#include "Misc/GameThread.h"
#include "ObjectWorldPrivate.h"
#include "UObject/GCObject.h"
#include "UObject/ObjectMemory.h"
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
	 * What an object keeps: its class, its outer, its archetype, what its reflected properties name
	 * and what its class's AddReferencedObjects reports, each handed to the walker's Mark.
	 */
	template <typename WalkerType>
	class TReferenceWalker : public FReferenceCollector
	{
	public:
		virtual void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject, const FProperty* ReferencingProperty) override
		{
			(void)ReferencingObject;
			(void)ReferencingProperty;
			Walker().Mark(Object);
		}

	protected:
		void ReportReferencesOf(UObject* Object)
		{
			UClass* Class = Object->GetClass();
			Walker().Mark(Class);
			Walker().Mark(Object->GetOuter());
			Walker().Mark(FObjectConstruction::GetStoredArchetype(Object));
			// Values laid out by an older version of the class cannot be read with today's properties.
			if (Class && FObjectConstruction::GetClassLayoutVersion(Object) == Class->GetLayoutVersion())
			{
				const auto MarkReference = [this](UObject*& Reference) { Walker().Mark(Reference); };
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

	private:
		WalkerType& Walker() { return *static_cast<WalkerType*>(this); }

		/**
		 * The class's properties that can hold object references, found once per class and walk:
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

		TMap<const UClass*, TArray<const FProperty*>> ReferenceProperties;
	};

	/** Marks everything reachable from the roots. */
	class FReachability final : public TReferenceWalker<FReachability>
	{
	public:
		explicit FReachability(int32 ObjectCount)
		{
			Reached.SetNumZeroed(ObjectCount);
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
			MarkHeld();
		}

		/**
		 * Marks every object outside Candidates, what is rooted among them, and what native holders
		 * report: walked from there, a candidate is reached only when something kept holds it.
		 */
		void MarkAllBut(const TSet<UObject*>& Candidates)
		{
			for (const FObjectSlot& Slot : FObjectWorld::Get().Objects)
			{
				if (Slot.Object && (!Candidates.Contains(Slot.Object) || IsRoot(Slot.Object, RF_NoFlags)))
				{
					Mark(Slot.Object);
				}
			}
			MarkHeld();
		}

		void Propagate()
		{
			while (Pending.Num() > 0)
			{
				UObject* Object = Pending.Pop(false);
				if (Object != Excluded)
				{
					ReportReferencesOf(Object);
				}
			}
		}

		bool IsReached(int32 Index) const { return Reached[Index] != 0; }

		/** The object is marked when reached, but what it refers to is not followed. */
		void SetExcluded(const UObject* Object) { Excluded = Object; }
		/** Objects marked from now on are also added to Out (none when null). */
		void SetNewlyReached(TArray<UObject*>* Out) { NewlyReached = Out; }

	private:
		friend class TReferenceWalker<FReachability>;

		void MarkHeld()
		{
			FGCObjectList& List = FGCObjectList::Get();
			FScopeLock Guard(&List.Lock);
			for (FGCObject* Holder : List.Holders)
			{
				Holder->AddReferencedObjects(*this);
			}
		}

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
			if (NewlyReached)
			{
				NewlyReached->Add(Object);
			}
		}

		TArray<uint8> Reached;
		TArray<UObject*> Pending;
		const UObject* Excluded = nullptr;
		TArray<UObject*>* NewlyReached = nullptr;
	};

	/**
	 * The garbage some references reach, through garbage alone: a walk as long as what it finds, for
	 * the editor has let go of garbage and only holders such as the undo history still keep it.
	 */
	class FGarbageReach final : public TReferenceWalker<FGarbageReach>
	{
	public:
		SIZE_T WalkAndCountBytes()
		{
			SIZE_T Bytes = 0;
			while (Pending.Num() > 0)
			{
				UObject* Object = Pending.Pop(false);
				Bytes += ObjectMemory::GetObjectBytes(Object);
				ReportReferencesOf(Object);
			}
			return Bytes;
		}

	private:
		friend class TReferenceWalker<FGarbageReach>;

		void Mark(UObject* Object)
		{
			if (!Object || !Object->IsGarbage())
			{
				return;
			}
			bool bAlreadyFound = false;
			Found.Add(Object, &bAlreadyFound);
			if (!bAlreadyFound)
			{
				Pending.Add(Object);
			}
		}

		TSet<UObject*> Found;
		TArray<UObject*> Pending;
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

	/** The objects in their order, types moved after the others. */
	TArray<UObject*> TypesLast(const TArray<UObject*>& Objects)
	{
		TArray<UObject*> Ordered;
		TArray<UObject*> Types;
		Ordered.Reserve(Objects.Num());
		for (UObject* Object : Objects)
		{
			(IsType(Object) ? Types : Ordered).Add(Object);
		}
		Ordered.Append(Types);
		return Ordered;
	}

	/** Everything not reached, in creation order: objects first, types after them. */
	TArray<UObject*> CollectUnreachable(const FReachability& Reachability)
	{
		TArray<UObject*> Objects;
		const FObjectWorld& World = FObjectWorld::Get();
		for (const FObjectHandle& Handle : World.CreationOrder.Handles)
		{
			if (World.IsLive(Handle) && !Reachability.IsReached(Handle.Index))
			{
				Objects.Add(World.Objects[Handle.Index].Object);
			}
		}
		return TypesLast(Objects);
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

	/**
	 * The objects a purge is releasing. A release that starts while a purge runs (from an object's
	 * BeginDestroy, FinishDestroy or destructor) adds its objects here instead of freeing them: the
	 * outer purge still holds its objects in its lists and tells each of them in turn, so nothing
	 * may be freed before the outermost purge has told everything it holds.
	 */
	struct FPurgeBatch
	{
		TArray<UObject*> Objects;
		/** Objects, as a set; filled only once a release runs inside the purge. */
		TSet<UObject*> Members;
		int32 Depth = 0;

		void Add(const TArray<UObject*>& More)
		{
			if (Depth > 0 && Members.Num() == 0)
			{
				Members.Append(Objects);
			}
			for (UObject* Object : More)
			{
				bool bAlreadyIn = false;
				if (Depth > 0)
				{
					Members.Add(Object, &bAlreadyIn);
				}
				if (!bAlreadyIn)
				{
					Objects.Add(Object);
				}
			}
		}
	};

	FPurgeBatch GPurge;

	/**
	 * Frees Objects[First, Last): types after the others, so that objects are released while the
	 * properties that lay out their values exist (a release inside the purge may have added objects
	 * after types).
	 */
	void ReleaseRange(const TArray<UObject*>& Objects, int32 First, int32 Last)
	{
		TArray<UObject*> Types;
		for (int32 Index = First; Index < Last; ++Index)
		{
			if (IsType(Objects[Index]))
			{
				Types.Add(Objects[Index]);
			}
			else
			{
				ReleaseObject(Objects[Index]);
			}
		}
		for (UObject* Type : Types)
		{
			ReleaseObject(Type);
		}
	}

	/**
	 * What the telling of Objects[First, ...) did to the batch's own objects: an object it revived
	 * (ClearGarbage) leaves the lookups again, since it is released with the rest, and an object it
	 * renamed into or created in an object of the batch joins the batch, as an inner goes with its
	 * outer. Without this the lookups and the survivors' outers would point at freed memory. True
	 * when objects joined: they are to be told before anything is freed.
	 */
	bool TakeInWhatTheTellingLeft(int32 First)
	{
		for (int32 Index = First; Index < GPurge.Objects.Num(); ++Index)
		{
			UObject* Object = GPurge.Objects[Index];
			if (!Object->IsGarbage())
			{
				FObjectWorld::Get().Unhash(Object);
				FObjectWorld::SetGarbage(Object, true);
			}
		}
		// Every object of the batch is garbage now: a live inner of one came from outside the batch.
		TSet<UObject*> Seen;
		TArray<UObject*> Joining;
		for (int32 Index = First; Index < GPurge.Objects.Num(); ++Index)
		{
			for (UObject* Inner : TArray<UObject*>(FObjectWorld::InnersOf(GPurge.Objects[Index])))
			{
				if (!Inner->IsGarbage())
				{
					GatherWithInners(Inner, Seen, Joining);
				}
			}
		}
		if (Joining.Num() == 0)
		{
			return false;
		}
		GPurge.Add(Joining);
		return true;
	}

	/** Whether the telling of Objects[First, ...) revived one of them or left a live object inside one. */
	bool TellingLeftLiveObjects(int32 First)
	{
		for (int32 Index = First; Index < GPurge.Objects.Num(); ++Index)
		{
			UObject* Object = GPurge.Objects[Index];
			if (!Object->IsGarbage() || FObjectWorld::InnersOf(Object).ContainsByPredicate([](const UObject* Inner) { return !Inner->IsGarbage(); }))
			{
				return true;
			}
		}
		return false;
	}

	/**
	 * Takes out of the batch what the telling of Objects[First, ...) made kept: an object it revived,
	 * or made inside one of the batch, and stored in a live object; a rooted object it moved into one
	 * of the batch; and what those keep, their outers above all. Freeing them would leave the live
	 * object or the root pointing at freed memory. A telling that revived nothing and left nothing
	 * live inside the batch kept nothing; only then is everything reachable walked again.
	 */
	void KeepWhatTheTellingHeld(int32 First)
	{
		if (!TellingLeftLiveObjects(First))
		{
			return;
		}
		// The batch and everything now inside it: what would go unless something kept holds it.
		TSet<UObject*> Candidates;
		TArray<UObject*> Gathered;
		for (int32 Index = First; Index < GPurge.Objects.Num(); ++Index)
		{
			GatherWithInners(GPurge.Objects[Index], Candidates, Gathered);
		}
		FReachability Reachability(FObjectWorld::Get().Objects.Num());
		Reachability.MarkAllBut(Candidates);
		Reachability.Propagate();
		const auto IsKept = [&Reachability](const UObject* Object) { return Reachability.IsReached(Object->GetInternalIndex()); };
		for (int32 Index = GPurge.Objects.Num() - 1; Index >= First; --Index)
		{
			if (IsKept(GPurge.Objects[Index]))
			{
				GPurge.Members.Remove(GPurge.Objects[Index]);
				GPurge.Objects.RemoveAt(Index);
			}
		}
	}

	void Purge(const TArray<UObject*>& Objects)
	{
		GPurge.Add(Objects);
		if (GPurge.Depth > 0)
		{
			return;
		}
		++GPurge.Depth;
		// Every object is told first, while all of them still exist; only then is any memory released.
		// Objects a release inside the purge adds are told and freed with the rest.
		FObjectWorld& World = FObjectWorld::Get();
		int32 Marked = 0;
		int32 Finished = 0;
		int32 Released = 0;
		while (Released < GPurge.Objects.Num())
		{
			while (Finished < GPurge.Objects.Num())
			{
				World.BeginBatchedUnhash();
				for (; Marked < GPurge.Objects.Num(); ++Marked)
				{
					GPurge.Objects[Marked]->MarkAsGarbage();
				}
				World.EndBatchedUnhash();
				for (; Finished < Marked; ++Finished)
				{
					GPurge.Objects[Finished]->FinishDestroy();
				}
			}
			KeepWhatTheTellingHeld(Released);
			Marked = Finished = GPurge.Objects.Num();
			if (TakeInWhatTheTellingLeft(Released))
			{
				continue;
			}
			const int32 Last = GPurge.Objects.Num();
			ReleaseRange(GPurge.Objects, Released, Last);
			Released = Last;
		}
		GPurge.Objects.Empty();
		GPurge.Members.Empty();
		--GPurge.Depth;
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
	// A collection's marking must not lose objects under it; its purge takes further releases in.
	check(!GIsCollecting || GPurge.Depth > 0);
	TSet<UObject*> Seen;
	TArray<UObject*> Gathered;
	for (UObject* Object : Objects)
	{
		if (Object && Object->IsValidLowLevel())
		{
			GatherWithInners(Object, Seen, Gathered);
		}
	}
	Purge(TypesLast(Gathered));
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
	ReleaseIdlePackageBuffers();

	GIsCollecting = false;
	FCoreUObjectDelegates::GetPostGarbageCollect().Broadcast();
	if (bPerformFullPurge)
	{
		// What the purge freed would otherwise stay with the allocator, scattered, for good.
		FMemory::Trim();
	}
	UE_LOG(LogUObject, Verbose, TEXT("Garbage collection released %d objects"), Unreachable.Num());
}

TArray<TArray<UObject*>> ObjectMemory::FindObjectsKeptOnlyBy(const UObject* Holder, int32 GroupCount, TFunctionRef<void(int32, FReferenceCollector&)> ReportGroup)
{
	check(IsInGameThread());
	check(!GIsCollecting);
	FReachability Reachability(FObjectWorld::Get().Objects.Num());
	Reachability.SetExcluded(Holder);
	Reachability.MarkRoots(GARBAGE_COLLECTION_KEEPFLAGS);
	Reachability.Propagate();
	TArray<TArray<UObject*>> Groups;
	Groups.SetNum(GroupCount);
	for (int32 Group = 0; Group < GroupCount; ++Group)
	{
		Reachability.SetNewlyReached(&Groups[Group]);
		ReportGroup(Group, Reachability);
		Reachability.Propagate();
	}
	Reachability.SetNewlyReached(nullptr);
	return Groups;
}

SIZE_T ObjectMemory::GetGarbageBytesReachedBy(TFunctionRef<void(FReferenceCollector&)> ReportReferences)
{
	check(IsInGameThread());
	FGarbageReach Reach;
	ReportReferences(Reach);
	return Reach.WalkAndCountBytes();
}
