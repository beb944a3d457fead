#include "UObject/ObjectMemory.h"

#include "ObjectWorldPrivate.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

using namespace UE::CoreUObject::Private;

namespace
{
	/** Whether a value of the type can hold bytes beyond its inline size: a string, a text, a container, or a struct with one. */
	bool CanHoldHeap(const FProperty* Property)
	{
		if (CastField<FStrProperty>(Property) || CastField<FTextProperty>(Property) || CastField<FArrayProperty>(Property) || CastField<FSetProperty>(Property)
			|| CastField<FMapProperty>(Property))
		{
			return true;
		}
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		for (const FProperty* Member = Struct && Struct->Struct ? Struct->Struct->PropertyLink : nullptr; Member; Member = Member->PropertyLinkNext)
		{
			if (CanHoldHeap(Member))
			{
				return true;
			}
		}
		return false;
	}

	SIZE_T ArrayHeapBytes(const FArrayProperty* Array, const void* Value)
	{
		FScriptArrayHelper Helper(Array, Value);
		const int32 Num = Helper.Num();
		SIZE_T Bytes = ObjectMemory::HeapBlockBytes((SIZE_T)Num * (SIZE_T)Array->Inner->GetSize());
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Bytes += ObjectMemory::GetValueHeapBytes(Array->Inner, Helper.GetRawPtr(Index));
		}
		return Bytes;
	}

	SIZE_T SetHeapBytes(const FSetProperty* Set, const void* Value)
	{
		FScriptSetHelper Helper(Set, Value);
		SIZE_T Bytes = ObjectMemory::HeapBlockBytes((SIZE_T)Helper.Num() * (SIZE_T)Set->ElementProp->GetSize());
		// A typed set finds an element by its position through a list of all of them: only
		// elements that may hold more are visited (a set of 10,000 names would cost 10,000 lists).
		const bool bVisitElements = CanHoldHeap(Set->ElementProp);
		for (int32 Index = 0; bVisitElements && Index < Helper.Num(); ++Index)
		{
			Bytes += ObjectMemory::GetValueHeapBytes(Set->ElementProp, Helper.GetElementPtr(Index));
		}
		return Bytes;
	}

	SIZE_T MapHeapBytes(const FMapProperty* Map, const void* Value)
	{
		FScriptMapHelper Helper(Map, Value);
		SIZE_T Bytes = ObjectMemory::HeapBlockBytes((SIZE_T)Helper.Num() * (SIZE_T)(Map->KeyProp->GetSize() + Map->ValueProp->GetSize()));
		// As for a set: a map of names to guids (a widget Blueprint's variables) holds nothing more.
		const bool bVisitEntries = CanHoldHeap(Map->KeyProp) || CanHoldHeap(Map->ValueProp);
		for (int32 Index = 0; bVisitEntries && Index < Helper.Num(); ++Index)
		{
			Bytes += ObjectMemory::GetValueHeapBytes(Map->KeyProp, Helper.GetKeyPtr(Index)) + ObjectMemory::GetValueHeapBytes(Map->ValueProp, Helper.GetValuePtr(Index));
		}
		return Bytes;
	}

	/** What the values of Struct's properties inside Container hold beyond their inline sizes. */
	SIZE_T MembersHeapBytes(const UStruct* Struct, const void* Container)
	{
		SIZE_T Bytes = 0;
		for (const FProperty* Member = Struct ? Struct->PropertyLink : nullptr; Member; Member = Member->PropertyLinkNext)
		{
			for (int32 Index = 0; Index < Member->ArrayDim; ++Index)
			{
				Bytes += ObjectMemory::GetValueHeapBytes(Member, Member->ContainerPtrToValuePtr<void>(Container, Index));
			}
		}
		return Bytes;
	}
}

namespace ObjectMemory
{
	SIZE_T HeapBlockBytes(SIZE_T Requested)
	{
		constexpr SIZE_T Header = sizeof(SIZE_T);
		constexpr SIZE_T Granule = 16;
		constexpr SIZE_T Smallest = 32;
		return Requested == 0 ? 0 : FMath::Max(Smallest, (Requested + Header + Granule - 1) & ~(Granule - 1));
	}

	SIZE_T GetValueHeapBytes(const FProperty* Property, const void* Value)
	{
		if (CastField<FStrProperty>(Property))
		{
			return HeapBlockBytes((SIZE_T)((const FString*)Value)->GetAllocatedSize());
		}
		if (CastField<FTextProperty>(Property))
		{
			return HeapBlockBytes((SIZE_T)((const FText*)Value)->ToString().Len() * sizeof(TCHAR));
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return ArrayHeapBytes(Array, Value);
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return SetHeapBytes(Set, Value);
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return MapHeapBytes(Map, Value);
		}
		if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
		{
			return MembersHeapBytes(Struct->Struct, Value);
		}
		return 0;
	}

	SIZE_T GetObjectBytes(const UObject* Object)
	{
		const UClass* Class = Object->GetClass();
		SIZE_T Bytes = HeapBlockBytes(Class ? FMath::Max((SIZE_T)Class->GetPropertiesSize(), sizeof(UObject)) : sizeof(UObject));
		Bytes += HeapBlockBytes((SIZE_T)FObjectWorld::InnersOf(Object).GetAllocatedSize());
		// Values laid out by an older version of the class cannot be read with today's properties.
		if (Class && FObjectConstruction::GetClassLayoutVersion(Object) == Class->GetLayoutVersion())
		{
			Bytes += MembersHeapBytes(Class, Object);
		}
		FResourceSizeEx Native(EResourceSizeMode::Exclusive);
		const_cast<UObject*>(Object)->GetResourceSizeEx(Native);
		return Bytes + Native.GetTotalMemoryBytes();
	}
}
