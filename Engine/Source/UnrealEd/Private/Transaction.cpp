#include "Editor/Transactor.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <new>

namespace
{
	/** Bytes a value holds beyond its inline size (string and container storage), counted through its type. */
	SIZE_T HeapBytesOf(const FProperty* Property, const void* Value)
	{
		if (const FStrProperty* Str = CastField<FStrProperty>(Property))
		{
			return (SIZE_T)((const FString*)Value)->GetAllocatedSize();
		}
		if (const FTextProperty* Text = CastField<FTextProperty>(Property))
		{
			return (SIZE_T)((const FText*)Value)->ToString().Len() * sizeof(TCHAR);
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			FScriptArrayHelper Helper(Array, Value);
			const int32 Num = Helper.Num();
			SIZE_T Bytes = (SIZE_T)Num * (SIZE_T)Array->Inner->GetSize();
			for (int32 Index = 0; Index < Num; ++Index)
			{
				Bytes += HeapBytesOf(Array->Inner, Helper.GetRawPtr(Index));
			}
			return Bytes;
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			FScriptSetHelper Helper(Set, Value);
			SIZE_T Bytes = 0;
			for (int32 Index = 0; Index < Helper.Num(); ++Index)
			{
				Bytes += (SIZE_T)Set->ElementProp->GetSize() + HeapBytesOf(Set->ElementProp, Helper.GetElementPtr(Index));
			}
			return Bytes;
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			FScriptMapHelper Helper(Map, Value);
			SIZE_T Bytes = 0;
			for (int32 Index = 0; Index < Helper.Num(); ++Index)
			{
				Bytes += (SIZE_T)(Map->KeyProp->GetSize() + Map->ValueProp->GetSize());
				Bytes += HeapBytesOf(Map->KeyProp, Helper.GetKeyPtr(Index)) + HeapBytesOf(Map->ValueProp, Helper.GetValuePtr(Index));
			}
			return Bytes;
		}
		if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
		{
			SIZE_T Bytes = 0;
			for (const FProperty* Member = Struct->Struct ? Struct->Struct->PropertyLink : nullptr; Member; Member = Member->PropertyLinkNext)
			{
				for (int32 Index = 0; Index < Member->ArrayDim; ++Index)
				{
					Bytes += HeapBytesOf(Member, Member->ContainerPtrToValuePtr<void>(Value, Index));
				}
			}
			return Bytes;
		}
		return 0;
	}

	/** A copy of one property's complete value (all ArrayDim elements), owned. */
	class FPropertyValueCopy
	{
	public:
		FPropertyValueCopy(const FProperty* InProperty, const UObject* Object)
			: Property(InProperty)
		{
			Alignment = (SIZE_T)FMath::Max(Property->GetMinAlignment(), (int32)alignof(std::max_align_t));
			Memory = (uint8*)::operator new((SIZE_T)FMath::Max(Property->GetSize(), 1), std::align_val_t(Alignment));
			for (int32 Index = 0; Index < Property->GetSize(); ++Index)
			{
				Memory[Index] = 0;
			}
			Property->InitializeValue(Memory);
			Property->CopyCompleteValue(Memory, Property->ContainerPtrToValuePtr<void>(Object));
			// A rebuild of the class retires the property; the copy still needs it to restore and free the value.
			UStruct::RetainProperty(Property);
		}
		~FPropertyValueCopy()
		{
			if (Memory)
			{
				Property->DestroyValue(Memory);
				::operator delete(Memory, std::align_val_t(Alignment));
				UStruct::ReleaseRetainedProperty(Property);
			}
		}
		FPropertyValueCopy(FPropertyValueCopy&& Other)
			: Property(Other.Property)
			, Memory(Other.Memory)
			, Alignment(Other.Alignment)
		{
			Other.Memory = nullptr;
		}
		FPropertyValueCopy(const FPropertyValueCopy&) = delete;
		FPropertyValueCopy& operator=(const FPropertyValueCopy&) = delete;
		FPropertyValueCopy& operator=(FPropertyValueCopy&&) = delete;

		/** Writes the value back; a class rebuilt since the copy is matched by property name and type. */
		void Restore(UObject* Object) const
		{
			FProperty* Target = Object->GetClass()->FindPropertyByName(Property->GetFName());
			if (!Target)
			{
				return;
			}
			if (Target != Property && (!Target->SameType(Property) || Target->GetSize() != Property->GetSize()))
			{
				return;
			}
			Target->CopyCompleteValue(Target->ContainerPtrToValuePtr<void>(Object), Memory);
		}

		/** Bytes the copy occupies, its strings and containers included. */
		SIZE_T GetDataSize() const
		{
			SIZE_T Bytes = (SIZE_T)Property->GetSize();
			for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
			{
				Bytes += HeapBytesOf(Property, Memory + Index * Property->GetElementSize());
			}
			return Bytes;
		}

		/** The objects the copied value names, and the type that lays it out. */
		void AddReferencedObjects(FReferenceCollector& Collector) const
		{
			UObject* Owner = Property->GetOwnerUObject();
			Collector.AddReferencedObject(Owner);
			const_cast<FProperty*>(Property)->AddReferencedObjects(Collector);
			if (!Property->ContainsObjectReference())
			{
				return;
			}
			for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
			{
				Property->VisitObjectReferences(Memory + Index * Property->GetElementSize(), [&Collector](UObject*& Reference) { Collector.AddReferencedObject(Reference); });
			}
		}

	private:
		const FProperty* Property;
		uint8* Memory = nullptr;
		SIZE_T Alignment = 1;
	};

	bool ShouldRecord(const FProperty* Property)
	{
		return !Property->HasAnyPropertyFlags(CPF_Transient | CPF_NonTransactional);
	}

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
		TArray<FPropertyValueCopy> Values;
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
				for (FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
				{
					if (ShouldRecord(Property))
					{
						State.Values.Emplace(Property, Object);
					}
				}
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
		Bytes += sizeof(FObjectRecord) + (SIZE_T)Entry->State.Inners.Num() * sizeof(UObject*);
		for (const FPropertyValueCopy& Value : Entry->State.Values)
		{
			Bytes += sizeof(FPropertyValueCopy) + Value.GetDataSize();
		}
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
		for (const FPropertyValueCopy& Value : Entry->State.Values)
		{
			Value.AddReferencedObjects(Collector);
		}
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
		for (const FPropertyValueCopy& Value : Entry.State.Values)
		{
			Value.Restore(Entry.Object);
		}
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
