#include "Editor/Transactor.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectMemory.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <cstring>
#include <new>

namespace
{
	/** What the transaction's own lists take per record: its slot in the record list and its entry in the index of records. */
	constexpr SIZE_T RecordListBytes = sizeof(void*) + sizeof(TPair<const UObject*, int32>) + 2 * sizeof(int32);

	bool ShouldRecord(const FProperty* Property)
	{
		return !Property->HasAnyPropertyFlags(CPF_Transient | CPF_NonTransactional);
	}

	/**
	 * Owned copies of an object's recorded property values (all ArrayDim elements of each), laid out
	 * in one block: a record of a node holds a few dozen small values, and a block each cost the
	 * allocator far more than the values and was left scattered over the heap when the undo history
	 * let the record go.
	 */
	class FRecordedValues
	{
	public:
		FRecordedValues() = default;
		explicit FRecordedValues(const UObject* Object)
		{
			int32 Offset = 0;
			for (const FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
			{
				if (ShouldRecord(Property))
				{
					const int32 PropertyAlignment = FMath::Max(Property->GetMinAlignment(), 1);
					Offset = (Offset + PropertyAlignment - 1) / PropertyAlignment * PropertyAlignment;
					Entries.Add({Property, Offset});
					Offset += Property->GetSize();
					Alignment = FMath::Max(Alignment, (SIZE_T)PropertyAlignment);
				}
			}
			Size = (SIZE_T)FMath::Max(Offset, 1);
			Memory = (uint8*)::operator new(Size, std::align_val_t(Alignment));
			std::memset(Memory, 0, Size);
			for (const FEntry& Entry : Entries)
			{
				Entry.Property->InitializeValue(Memory + Entry.Offset);
				Entry.Property->CopyCompleteValue(Memory + Entry.Offset, Entry.Property->ContainerPtrToValuePtr<void>(Object));
				// A rebuild of the class retires the property; the copy still needs it to restore and free the value.
				UStruct::RetainProperty(Entry.Property);
			}
		}
		~FRecordedValues()
		{
			Release();
		}
		FRecordedValues(FRecordedValues&& Other)
			: Entries(MoveTemp(Other.Entries))
			, Memory(Other.Memory)
			, Size(Other.Size)
			, Alignment(Other.Alignment)
		{
			Other.Memory = nullptr;
		}
		FRecordedValues& operator=(FRecordedValues&& Other)
		{
			if (this != &Other)
			{
				Release();
				Entries = MoveTemp(Other.Entries);
				Memory = Other.Memory;
				Size = Other.Size;
				Alignment = Other.Alignment;
				Other.Memory = nullptr;
			}
			return *this;
		}
		FRecordedValues(const FRecordedValues&) = delete;
		FRecordedValues& operator=(const FRecordedValues&) = delete;

		/** Writes the values back; a class rebuilt since the copy is matched by property name and type. */
		void Restore(UObject* Object) const
		{
			for (const FEntry& Entry : Entries)
			{
				FProperty* Target = Object->GetClass()->FindPropertyByName(Entry.Property->GetFName());
				if (!Target || (Target != Entry.Property && (!Target->SameType(Entry.Property) || Target->GetSize() != Entry.Property->GetSize())))
				{
					continue;
				}
				Target->CopyCompleteValue(Target->ContainerPtrToValuePtr<void>(Object), Memory + Entry.Offset);
			}
		}

		/** Bytes the copies occupy: the block, the list of what it holds and the values' strings and containers. */
		SIZE_T GetDataSize() const
		{
			SIZE_T Bytes = ObjectMemory::HeapBlockBytes(Memory ? Size : 0) + ObjectMemory::HeapBlockBytes((SIZE_T)Entries.GetAllocatedSize());
			for (const FEntry& Entry : Entries)
			{
				for (int32 Index = 0; Index < Entry.Property->ArrayDim; ++Index)
				{
					Bytes += ObjectMemory::GetValueHeapBytes(Entry.Property, Memory + Entry.Offset + Index * Entry.Property->GetElementSize());
				}
			}
			return Bytes;
		}

		/** The objects the copied values name, and the types that lay them out. */
		void AddReferencedObjects(FReferenceCollector& Collector) const
		{
			for (const FEntry& Entry : Entries)
			{
				UObject* Owner = Entry.Property->GetOwnerUObject();
				Collector.AddReferencedObject(Owner);
				const_cast<FProperty*>(Entry.Property)->AddReferencedObjects(Collector);
				if (!Entry.Property->ContainsObjectReference())
				{
					continue;
				}
				for (int32 Index = 0; Index < Entry.Property->ArrayDim; ++Index)
				{
					Entry.Property->VisitObjectReferences(Memory + Entry.Offset + Index * Entry.Property->GetElementSize(),
						[&Collector](UObject*& Reference) { Collector.AddReferencedObject(Reference); });
				}
			}
		}

	private:
		void Release()
		{
			if (Memory == nullptr)
			{
				return;
			}
			for (const FEntry& Entry : Entries)
			{
				Entry.Property->DestroyValue(Memory + Entry.Offset);
				UStruct::ReleaseRetainedProperty(Entry.Property);
			}
			::operator delete(Memory, std::align_val_t(Alignment));
			Memory = nullptr;
		}

		struct FEntry
		{
			const FProperty* Property;
			int32 Offset;
		};
		TArray<FEntry> Entries;
		uint8* Memory = nullptr;
		SIZE_T Size = 0;
		SIZE_T Alignment = alignof(std::max_align_t);
	};


	constexpr ERenameFlags RestoreRenameFlags = REN_NonTransactional | REN_DoNotDirty | REN_DontCreateRedirectors | REN_ForceNoResetLoaders;

	int32 OuterDepth(const UObject* Object)
	{
		int32 Depth = 0;
		for (const UObject* Outer = Object; Outer; Outer = Outer->GetOuter())
		{
			++Depth;
		}
		return Depth;
	}

	/** Sets or clears the editor's "applying a transaction" state for a scope. */
	struct FTransactingScope
	{
		FTransactingScope()
			: bPrevious(GIsTransacting)
		{
			GIsTransacting = true;
		}
		~FTransactingScope() { GIsTransacting = bPrevious; }
		bool bPrevious;
	};
}

/** The state of one object at one moment: existence, place and reflected values. */
struct FTransaction::FObjectRecord
{
	struct FState
	{
		bool bAlive = false;
		UObject* Outer = nullptr;
		FName Name;
		FRecordedValues Values;
		/** The object's inner objects in order (their order is part of what a text export shows). */
		TArray<UObject*> Inners;

		static FState Capture(UObject* Object, bool bAlive)
		{
			FState State;
			State.bAlive = bAlive;
			State.Outer = Object->GetOuter();
			State.Name = Object->GetFName();
			if (bAlive)
			{
				Object->PreSaveToTransactionBuffer();
				State.Values = FRecordedValues(Object);
				Object->PostSaveToTransactionBuffer();
				Object->GetInnerObjects(State.Inners);
			}
			return State;
		}
	};

	UObject* Object = nullptr;
	FState State;
};

FTransaction::FTransaction(const TCHAR* InContext, const FText& InTitle, UObject* InPrimaryObject)
	: Id(FGuid::NewGuid())
	, Context(InContext ? InContext : TEXT(""))
	, Title(InTitle)
	, PrimaryObject(InPrimaryObject)
{
}

FTransaction::~FTransaction() = default;

FTransactionContext FTransaction::GetContext() const
{
	FTransactionContext Result;
	Result.TransactionId = Id;
	Result.Context = Context;
	Result.Title = Title;
	Result.PrimaryObject = PrimaryObject;
	return Result;
}

int32 FTransaction::GetRecordCount() const
{
	return Records.Num();
}

SIZE_T FTransaction::GetDataSize() const
{
	if (bDataSizeKnown)
	{
		return CachedDataSize;
	}
	SIZE_T Bytes = 0;
	for (const TUniquePtr<FObjectRecord>& Entry : Records)
	{
		Bytes += RecordListBytes + ObjectMemory::HeapBlockBytes(sizeof(FObjectRecord)) + ObjectMemory::HeapBlockBytes((SIZE_T)Entry->State.Inners.GetAllocatedSize()) + Entry->State.Values.GetDataSize();
	}
	CachedDataSize = Bytes;
	bDataSizeKnown = true;
	return Bytes;
}

void FTransaction::GetTransactionObjects(TArray<UObject*>& OutObjects) const
{
	for (const TUniquePtr<FObjectRecord>& Entry : Records)
	{
		OutObjects.Add(Entry->Object);
	}
}

bool FTransaction::ContainsObject(const UObject* Object) const
{
	return RecordIndex.Contains(Object);
}

void FTransaction::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObject(PrimaryObject);
	for (const TUniquePtr<FObjectRecord>& Entry : Records)
	{
		Collector.AddReferencedObject(Entry->Object);
		Collector.AddReferencedObject(Entry->State.Outer);
		Collector.AddReferencedObjects(Entry->State.Inners);
		Entry->State.Values.AddReferencedObjects(Collector);
	}
}

void FTransaction::Record(UObject* Object, bool bExistedBefore)
{
	TUniquePtr<FObjectRecord> Entry = MakeUnique<FObjectRecord>();
	Entry->Object = Object;
	Entry->State = FObjectRecord::FState::Capture(Object, bExistedBefore);
	RecordIndex.Add(Object, Records.Num());
	Records.Add(MoveTemp(Entry));
	bDataSizeKnown = false;
}

void FTransaction::SaveObject(UObject* Object)
{
	// Only the object itself: the objects inside it (graph nodes and the like) are recorded by their own Modify().
	if (Object && !RecordIndex.Contains(Object))
	{
		Record(Object, true);
	}
}

void FTransaction::ObjectCreated(UObject* Object)
{
	if (Object && !RecordIndex.Contains(Object))
	{
		Record(Object, false);
	}
}

void FTransaction::ObjectDestroyed(UObject* Object)
{
	if (Object && !RecordIndex.Contains(Object))
	{
		Record(Object, true);
	}
}

void FTransaction::SnapshotObject(UObject* Object)
{
	// The after-state is taken when the transaction is applied; nothing to refresh here.
	(void)Object;
}

TArray<int32> FTransaction::RestorePlaces(const TArray<int32>& Order, TArray<UObject*>& OutRevived)
{
	TArray<int32> Placement;
	for (const int32 Index : Order)
	{
		if (Records[Index]->State.bAlive)
		{
			Placement.Add(Index);
		}
	}
	Placement.StableSort([this](int32 A, int32 B) { return OuterDepth(Records[A]->State.Outer) < OuterDepth(Records[B]->State.Outer); });
	for (const int32 Index : Placement)
	{
		const FObjectRecord& Entry = *Records[Index];
		UObject* Object = Entry.Object;
		const FObjectRecord::FState& Target = Entry.State;
		const bool bWasGarbage = Object->IsGarbage();
		if (Object->GetOuter() != Target.Outer || Object->GetFName() != Target.Name || bWasGarbage)
		{
			UObject* Occupant = StaticFindObjectFast(UObject::StaticClass(), Target.Outer, Target.Name);
			if (Occupant && Occupant != Object)
			{
				// Another recorded object holds the name for now; it is moved back by its own record.
				Occupant->Rename(*MakeUniqueObjectName(Occupant->GetOuter(), Occupant->GetClass()).ToString(), nullptr, RestoreRenameFlags);
			}
			if (Object->GetOuter() != Target.Outer || Object->GetFName() != Target.Name)
			{
				Object->Rename(*Target.Name.ToString(), Target.Outer, RestoreRenameFlags);
			}
		}
		if (bWasGarbage)
		{
			Object->ClearGarbage();
			OutRevived.Add(Object);
		}
	}
	return Placement;
}

void FTransaction::RestoreInnerOrder(const TArray<int32>& Placement) const
{
	for (const int32 Index : Placement)
	{
		const FObjectRecord& Entry = *Records[Index];
		TArray<UObject*> Wanted;
		for (UObject* Inner : Entry.State.Inners)
		{
			if (!Inner->IsGarbage() && Inner->GetOuter() == Entry.Object)
			{
				Wanted.Add(Inner);
			}
		}
		TArray<UObject*> Current;
		Entry.Object->GetInnerObjects(Current);
		Current.RemoveAll([&Wanted](UObject* Inner) { return !Wanted.Contains(Inner); });
		if (Current != Wanted)
		{
			for (UObject* Inner : Wanted)
			{
				Inner->Rename(*Inner->GetName(), Entry.Object, RestoreRenameFlags);
			}
		}
	}

}

void FTransaction::Apply(bool bUndo)
{
	FTransactingScope Transacting;
	const int32 Num = Records.Num();
	TArray<int32> Order;
	Order.Reserve(Num);
	for (int32 Step = 0; Step < Num; ++Step)
	{
		Order.Add(bUndo ? Num - 1 - Step : Step);
	}

	// The present state becomes what the next application restores.
	TArray<FObjectRecord::FState> Present;
	Present.Reserve(Num);
	for (int32 Index = 0; Index < Num; ++Index)
	{
		UObject* Object = Records[Index]->Object;
		Present.Add(FObjectRecord::FState::Capture(Object, !Object->IsGarbage()));
	}

	// Objects that did not exist go first, so the names they hold are free again.
	TArray<UObject*> Revived;
	for (const int32 Index : Order)
	{
		const FObjectRecord& Entry = *Records[Index];
		if (!Entry.State.bAlive && !Entry.Object->IsGarbage())
		{
			Entry.Object->MarkAsGarbage();
		}
	}

	// Then every object that must exist returns to its outer and name, outers before inners.
	const TArray<int32> Placement = RestorePlaces(Order, Revived);

	// Values.
	for (const int32 Index : Placement)
	{
		const FObjectRecord& Entry = *Records[Index];
		Entry.State.Values.Restore(Entry.Object);
	}

	RestoreInnerOrder(Placement);

	for (int32 Index = 0; Index < Num; ++Index)
	{
		Records[Index]->State = MoveTemp(Present[Index]);
	}
	bDataSizeKnown = false;

	for (const int32 Index : Placement)
	{
		UObject* Object = Records[Index]->Object;
		Object->MarkPackageDirty();
		Object->PostEditUndo();
	}
	for (UObject* Object : Revived)
	{
		if (Object->IsAsset())
		{
			FAssetRegistryModule::AssetCreated(Object);
		}
	}
}
