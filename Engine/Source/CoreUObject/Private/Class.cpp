/*
 * Provides the reflection types: fields carrying name-keyed metadata, structs that lay their
 * properties out after their super's and chain them into one list, script structs with optional
 * C++ ops, enums held as ordered name/value pairs, functions, and classes with default objects,
 * function maps and interfaces. Native registration constructs each type raw, moves it into its
 * script package, lets the registrar add fields, then binds and links it. Link assigns offsets and
 * builds the PropertyLink chain that initialisation, destruction, copying and comparison walk. A
 * class purge frees object values, retires the properties, and a core ticker deletes them once no
 * subclass or retained reader remains. Registration queues, the default-object guard and the
 * release list are function-local statics.
 */
#include "UObject/Class.h"

#include "Containers/Ticker.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDevice.h"
#include "Misc/PackageName.h"
#include "ObjectWorldPrivate.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/ObjectMemory.h"
#include "UObject/Package.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"

using namespace UE::CoreUObject::Private;

// Each core reflection type is implemented into the /Script/CoreUObject package with its class
// flags; UField and UInterface are marked abstract, and UInterface is also an interface.
IMPLEMENT_CLASS(UField, TEXT("/Script/CoreUObject"), CLASS_Abstract)
IMPLEMENT_CLASS(UStruct, TEXT("/Script/CoreUObject"), CLASS_None)
IMPLEMENT_CLASS(UScriptStruct, TEXT("/Script/CoreUObject"), CLASS_None)
IMPLEMENT_CLASS(UEnum, TEXT("/Script/CoreUObject"), CLASS_None)
IMPLEMENT_CLASS(UFunction, TEXT("/Script/CoreUObject"), CLASS_None)
IMPLEMENT_CLASS(UClass, TEXT("/Script/CoreUObject"), CLASS_None)
IMPLEMENT_CLASS(UInterface, TEXT("/Script/CoreUObject"), CLASS_Interface | CLASS_Abstract)

void UField::StaticRegisterFields(FClassRegistrar&) {}
// None of the core reflection types declare fields through the registrar, so their field
// registration does nothing.
void UStruct::StaticRegisterFields(FClassRegistrar&) {}
void UScriptStruct::StaticRegisterFields(FClassRegistrar&) {}
void UEnum::StaticRegisterFields(FClassRegistrar&) {}
void UFunction::StaticRegisterFields(FClassRegistrar&) {}
void UClass::StaticRegisterFields(FClassRegistrar&) {}
void UInterface::StaticRegisterFields(FClassRegistrar&) {}

namespace
{
	// One static empty string, so GetMetaData can return a reference for a missing key; it lives
	// until program exit, so callers may keep that reference.
	const FString& EmptyString()
	{
		static const FString Empty;
		return Empty;
	}

	// Rounds Value up to a multiple of Alignment; an Alignment of 0 or 1 leaves it unchanged.
	// Example: Value 13, Alignment 8 gives (13 + 7) / 8 * 8 = 16, and Value 16 stays 16.
	int32 AlignUp(int32 Value, int32 Alignment)
	{
		return Alignment > 1 ? (Value + Alignment - 1) / Alignment * Alignment : Value;
	}

	// Function-local static, so registrations queued from static constructors find the array built
	// on first use, whatever order the translation units are initialised in.
	TArray<UClass* (*)()>& PendingRegistrations()
	{
		static TArray<UClass* (*)()> Pending;
		return Pending;
	}

	// Classes whose default object is under construction; GetDefaultObject reads it to return null
	// instead of recursing into the same class.
	TArray<const UClass*>& ClassesMakingDefaults()
	{
		static TArray<const UClass*> Classes;
		return Classes;
	}

	/**
	 * Frees the values of the objects the class lays out as it is now. A purge retires the
	 * properties that reach them, so once the class is linked again nothing could free them; the
	 * objects are left marked as laid out by no version, so no later read or release touches them.
	 */
	void ReleaseValuesOfPurgedLayout(UClass* Class)
	{
		// The version is read before anything is released, so only objects laid out by the current
		// link are freed; objects still marked with an older version are skipped.
		const int32 Version = Class->GetLayoutVersion();
		FObjectWorld& World = FObjectWorld::Get();
		TArray<int32> Indexes;
		// The loop re-checks the exact class, so objects whose class only derives from Class are
		// skipped whatever the gather returns.
		World.GatherIndexesOfClass(Class, false, Indexes);
		for (const int32 Index : Indexes)
		{
			UObject* Object = World.Objects[Index].Object;
			// Slots can hold a null object, which is skipped.
			if (Object && Object->GetClass() == Class && FObjectConstruction::GetClassLayoutVersion(Object) == Version)
			{
				Class->DestroyStruct(Object);
				// The alignment is kept and the version set to INDEX_NONE, so a later purge's
				// version check passes over this object and its values are not destroyed a second
				// time.
				FObjectConstruction::SetAllocation(Object, FObjectConstruction::GetObjectAlignment(Object), INDEX_NONE);
			}
		}
	}
}

namespace
{
	/**
	 * Rebuilt classes whose retired properties wait for the next tick, and the properties something
	 * outside their struct still reads. A tick runs between requests, so no handler is reading a
	 * retired property on its stack then.
	 */
	struct FRetiredPropertyRelease
	{
		// Reader count per retired property: RetainProperty raises it, ReleaseRetainedProperty
		// lowers it and removes the entry at zero. Any property with an entry is left alive by
		// ReleaseRetiredProperties.
		TMap<const FProperty*, int32> Retained;
		// Held weakly so waiting here does not keep a class reachable; AddUnique means scheduling
		// the same class again adds no second entry.
		TArray<FWeakObjectPtr> Classes;
		// The ticker is added once and its callback returns true, so it stays registered and runs
		// on every tick from then on.
		bool bTickerAdded = false;

		static FRetiredPropertyRelease& Get()
		{
			// Allocated with new and never deleted, so the instance is not torn down with the
			// other statics; the ticker callback reaches it through Get() rather than a captured
			// pointer.
			static FRetiredPropertyRelease& Release = *new FRetiredPropertyRelease();
			return Release;
		}

		void Schedule(UClass* Class)
		{
			Classes.AddUnique(FWeakObjectPtr(Class));
			if (!bTickerAdded)
			{
				bTickerAdded = true;
				// A delay of 0 makes the callback run on every core tick; returning true keeps it
				// registered.
				FTSTicker::GetCoreTicker().AddTicker(TEXT("RetiredProperties"), 0.0f, [](float)
					{
						Get().ReleaseWhatNothingReads();
						return true;
					});
			}
		}

		/** Whether another class is laid out on top of this one: its layout links the retired properties. */
		static bool HasSubclass(const UClass* Class)
		{
			FObjectWorld& World = FObjectWorld::Get();
			TArray<int32> Indexes;
			// Every class object is scanned and only direct subclasses count, so each waiting
			// class costs a pass over all classes on each tick.
			World.GatherIndexesOfClass(UClass::StaticClass(), true, Indexes);
			for (const int32 Index : Indexes)
			{
				// Garbage subclasses count: their objects are released through their layout.
				const UClass* Other = static_cast<const UClass*>(World.Objects[Index].Object);
				// Slots can hold null, which is skipped.
				if (Other && Other->GetSuperStruct() == Class)
				{
					return true;
				}
			}
			return false;
		}

		void ReleaseWhatNothingReads()
		{
			// Built afresh each tick: classes that still have a subclass or a retained property go
			// back into it, the rest drop out.
			TArray<FWeakObjectPtr> Waiting;
			for (const FWeakObjectPtr& Weak : Classes)
			{
				// A class that is unreachable but not yet freed is still processed, so its
				// properties go before the collector frees it; an entry whose class is gone or is
				// not a class is dropped, since ~UStruct deletes the retired properties of a class
				// it frees.
				UObject* Object = Weak.GetEvenIfUnreachable();
				UClass* Class = Object && Object->IsA(UClass::StaticClass()) ? static_cast<UClass*>(Object) : nullptr;
				if (Class == nullptr)
				{
					continue;
				}
				// Short-circuit: while a subclass exists nothing of this class is deleted;
				// otherwise unretained properties are deleted now, and the class keeps waiting if
				// any retained ones are left.
				if (HasSubclass(Class) || !Class->ReleaseRetiredProperties(Retained))
				{
					Waiting.Add(Weak);
				}
			}
			// Replaces the list, so classes fully released are no longer visited.
			Classes = MoveTemp(Waiting);
		}
	};
}

void UStruct::RetainProperty(const FProperty* Property)
{
	// FindOrAdd starts a new entry at 0, so the first retain leaves a count of 1.
	++FRetiredPropertyRelease::Get().Retained.FindOrAdd(Property);
}

void UStruct::ReleaseRetainedProperty(const FProperty* Property)
{
	TMap<const FProperty*, int32>& Retained = FRetiredPropertyRelease::Get().Retained;
	// A property that was never retained is ignored. Example: two retains give 2; the first
	// release leaves 1, the second reaches 0 and removes the entry, so the next tick can delete
	// the property.
	if (int32* Count = Retained.Find(Property); Count && --*Count <= 0)
	{
		Retained.Remove(Property);
	}
}

bool UStruct::ReleaseRetiredProperties(const TMap<const FProperty*, int32>& Retained)
{
	// Retained properties are kept in their original order; the result is true only when every
	// retired property was deleted.
	TArray<FProperty*> Kept;
	for (FProperty* Retired : RetiredProperties)
	{
		if (Retained.Contains(Retired))
		{
			Kept.Add(Retired);
		}
		else
		{
			// Deleted at once: the caller only gets here when no subclass's layout still links
			// this property.
			delete Retired;
		}
	}
	RetiredProperties = MoveTemp(Kept);
	return RetiredProperties.Num() == 0;
}

// UField

UClass* UField::GetOwnerClass() const
{
	// The walk starts at this object, so a class asking for its owner class gets itself.
	for (UObject* Object = const_cast<UField*>(this); Object; Object = Object->GetOuter())
	{
		if (Object->IsA(UClass::StaticClass()))
		{
			return (UClass*)Object;
		}
	}
	return nullptr;
}

UStruct* UField::GetOwnerStruct() const
{
	// As with GetOwnerClass the walk includes this object, so a struct or function returns itself.
	for (UObject* Object = const_cast<UField*>(this); Object; Object = Object->GetOuter())
	{
		if (Object->IsA(UStruct::StaticClass()))
		{
			return (UStruct*)Object;
		}
	}
	return nullptr;
}

bool UField::HasMetaData(const TCHAR* Key) const
{
	// FName's constructor defaults to FNAME_Add, so looking up an unknown key enters it in the
	// name table.
	return MetaDataMap.Contains(FName(Key));
}

bool UField::HasMetaData(const FName& Key) const
{
	return MetaDataMap.Contains(Key);
}

const FString& UField::GetMetaData(const TCHAR* Key) const
{
	return GetMetaData(FName(Key));
}

const FString& UField::GetMetaData(const FName& Key) const
{
	const FString* Found = MetaDataMap.Find(Key);
	// A missing key returns the shared static empty string, never a temporary, so the returned
	// reference stays valid.
	return Found ? *Found : EmptyString();
}

const FString* UField::FindMetaData(const TCHAR* Key) const
{
	return MetaDataMap.Find(FName(Key));
}

const FString* UField::FindMetaData(const FName& Key) const
{
	return MetaDataMap.Find(Key);
}

bool UField::GetBoolMetaData(const TCHAR* Key) const
{
	const FString* Found = FindMetaData(Key);
	// True when the key is present and is "true" in any case, or is present with an empty value as
	// a bare flag. Example: "True" and "" give true, "1" or a missing key give false.
	return Found && (Found->Equals(TEXT("true"), ESearchCase::IgnoreCase) || Found->IsEmpty());
}

void UField::SetMetaData(const TCHAR* Key, const TCHAR* Value)
{
	// TMap Add replaces the value of an existing key, so setting a key twice keeps only the last
	// value.
	MetaDataMap.Add(FName(Key), FString(Value));
}

void UField::SetMetaData(const FName& Key, const FString& Value)
{
	MetaDataMap.Add(Key, Value);
}

void UField::RemoveMetaData(const TCHAR* Key)
{
	MetaDataMap.Remove(FName(Key));
}

FText UField::GetDisplayNameText() const
{
	if (const FString* DisplayName = FindMetaData(TEXT("DisplayName")))
	{
		return FText::FromString(*DisplayName);
	}
	// Without a DisplayName entry, the field's name is turned into a display string, with false
	// passed as the bool-name flag.
	return FText::FromString(NameToDisplayString(GetName(), false));
}

FText UField::GetToolTipText(bool bShortTooltip) const
{
	// The short tooltip is used only when asked for and present; otherwise the ToolTip entry, then
	// the name's display form.
	if (bShortTooltip)
	{
		if (const FString* Short = FindMetaData(TEXT("ShortTooltip")))
		{
			return FText::FromString(*Short);
		}
	}
	if (const FString* ToolTip = FindMetaData(TEXT("ToolTip")))
	{
		return FText::FromString(*ToolTip);
	}
	return FText::FromString(NameToDisplayString(GetName(), false));
}

// UStruct

// A struct owns its properties, the retired ones included: a collection releases types only after every
// object laid out with them, so nothing can still read them here.
UStruct::~UStruct()
{
	// Next is read before the delete, since the field's memory cannot be read once it is freed.
	for (FField* Field = ChildProperties; Field;)
	{
		FField* Next = Field->Next;
		delete Field;
		Field = Next;
	}
	// Retired properties still waiting for the ticker are deleted here when their class is freed
	// first.
	for (FProperty* Retired : RetiredProperties)
	{
		delete Retired;
	}
}

void UStruct::GetResourceSizeEx(FResourceSizeEx& CumulativeResourceSize)
{
	Super::GetResourceSizeEx(CumulativeResourceSize);
	// An estimate: each child field and retired property counts as one heap block of
	// sizeof(FProperty), plus the retired array's allocation. Example: 3 children and 2 retired
	// properties count as 5 blocks.
	SIZE_T Fields = (SIZE_T)RetiredProperties.Num();
	for (const FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		++Fields;
	}
	CumulativeResourceSize.AddDedicatedSystemMemoryBytes(Fields * ObjectMemory::HeapBlockBytes(sizeof(FProperty)) + ObjectMemory::HeapBlockBytes((SIZE_T)RetiredProperties.GetAllocatedSize()));
}

void UStruct::SetSuperStruct(UStruct* NewSuperStruct)
{
	// Every walk up the chain (IsChildOf, look-ups of properties and functions, default objects)
	// ends because no struct is its own ancestor: a super that derives from this one is refused.
	if (NewSuperStruct && NewSuperStruct->IsChildOf(this))
	{
		// IsChildOf counts a struct as its own child, so naming a struct as its own super is
		// refused the same way.
		UE_LOG(LogUObject, Error, TEXT("%s cannot derive from %s, which derives from it; it keeps %s as its super"), *GetName(), *NewSuperStruct->GetName(),
			SuperStruct ? *SuperStruct->GetName() : TEXT("None"));
		return;
	}
	// Null is accepted and leaves the struct with no super.
	SuperStruct = NewSuperStruct;
}

void UStruct::SetCppLayout(int32 InNativeDataSize, int32 InAlignment)
{
	// The flag stops Link from replacing NativeDataSize with the super's and stops PurgeClass from
	// resetting the size and alignment; MinAlignment only ever grows.
	bHasCppLayout = true;
	NativeDataSize = InNativeDataSize;
	PropertiesSize = InNativeDataSize;
	MinAlignment = FMath::Max(MinAlignment, InAlignment);
}

bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	// A null base is never an ancestor.
	if (!SomeBase)
	{
		return false;
	}
	// The walk starts at this struct, so a struct is a child of itself.
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		if (Struct == SomeBase)
		{
			return true;
		}
	}
	return false;
}

void UStruct::AddCppProperty(FProperty* Property)
{
	Property->SetOwnerVariant(FFieldVariant(this));
	Property->Next = nullptr;
	// The first property starts both the chain and the tail pointer.
	if (!ChildProperties)
	{
		ChildProperties = Property;
		LastChildProperty = Property;
		return;
	}
	// LastChildProperty normally has no Next, so the loop is a fallback for fields appended
	// without updating it.
	FField* Last = LastChildProperty ? LastChildProperty : ChildProperties;
	while (Last->Next)
	{
		Last = Last->Next;
	}
	Last->Next = Property;
	LastChildProperty = Property;
	// The name index is updated only once built; the first property with a given name keeps the
	// entry, the same one a walk of the list would find.
	if (bOwnPropertyNamesBuilt && !OwnPropertyNames.Contains(Property->GetFName()))
	{
		OwnPropertyNames.Add(Property->GetFName(), Property);
	}
}

// Properties are moved to RetiredProperties instead of deleted, because subclass layouts or
// outside readers may still reach them; clearing the chain, tail, link and name index makes the
// next Link start empty.
void UStruct::RetireChildProperties()
{
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		if (FProperty* Property = CastField<FProperty>(Field))
		{
			RetiredProperties.Add(Property);
		}
	}
	ChildProperties = nullptr;
	LastChildProperty = nullptr;
	// With PropertyLink cleared, initialising or destroying values walks nothing, not even the
	// super's properties, until the struct is linked again.
	PropertyLink = nullptr;
	ForgetPropertyNames();
}

void UStruct::ForgetPropertyNames() const
{
	// Called from const methods, so the index and its flag are members the const methods may
	// change.
	OwnPropertyNames.Empty();
	bOwnPropertyNamesBuilt = false;
}

FProperty* UStruct::FindOwnPropertyByName(FName InName) const
{
	// The index is built and read only on the game thread; any other thread always walks the list.
	const bool bGameThread = IsInGameThread();
	if (bOwnPropertyNamesBuilt && bGameThread)
	{
		FProperty* const* Found = OwnPropertyNames.Find(InName);
		return Found ? *Found : nullptr;
	}
	// A few properties are found as fast by walking them; a long list is indexed once, on the game thread.
	constexpr int32 ShortList = 16;
	int32 Walked = 0;
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		// Example: with 20 properties on the game thread, the 17th step builds the index and
		// recurses once, and the recursion answers from the index. Off the game thread all 20 are
		// walked.
		if (++Walked > ShortList && bGameThread)
		{
			BuildOwnPropertyNames();
			return FindOwnPropertyByName(InName);
		}
		if (Field->GetFName() == InName)
		{
			// A matching field that is not a property ends the search with null.
			return CastField<FProperty>(Field);
		}
	}
	return nullptr;
}

void UStruct::BuildOwnPropertyNames() const
{
	OwnPropertyNames.Reset();
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		// The first field with a name wins, as in a walk; a field that is not a property is stored
		// as null, so both paths give the same answer.
		if (!OwnPropertyNames.Contains(Field->GetFName()))
		{
			OwnPropertyNames.Add(Field->GetFName(), CastField<FProperty>(Field));
		}
	}
	bOwnPropertyNamesBuilt = true;
}

FProperty* UStruct::FindPropertyByName(FName InName) const
{
	// Own properties are searched before the super's, so a subclass property hides a super
	// property of the same name.
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		if (FProperty* Property = Struct->FindOwnPropertyByName(InName))
		{
			return Property;
		}
	}
	return nullptr;
}

void UStruct::StaticLink(bool bRelinkExistingProperties)
{
	Link(bRelinkExistingProperties);
}

void UStruct::Link(bool bRelinkExistingProperties)
{
	(void)bRelinkExistingProperties;
	// Bumped on every link; ReleaseValuesOfPurgedLayout compares it with each object's recorded
	// version to find objects laid out by this link.
	++LayoutVersion;
	if (!bHasCppLayout)
	{
		// Without a C++ layout the native part is whatever the super's native part is.
		NativeDataSize = SuperStruct ? SuperStruct->NativeDataSize : 0;
	}
	int32 Offset = SuperStruct ? SuperStruct->PropertiesSize : 0;
	MinAlignment = FMath::Max(MinAlignment, SuperStruct ? SuperStruct->MinAlignment : 1);
	// Own properties start after the super's properties, or after the native part if that is
	// larger. Example: super PropertiesSize 24 and NativeDataSize 16 start at 24.
	Offset = FMath::Max(Offset, NativeDataSize);
	FProperty* First = nullptr;
	FProperty* Previous = nullptr;
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		FProperty* Property = CastField<FProperty>(Field);
		if (!Property)
		{
			continue;
		}
		// Native members keep the offsets given at registration; only the others are placed here.
		if (!Property->IsNativeMember())
		{
			const int32 Alignment = FMath::Max(1, Property->GetMinAlignment());
			// Example: Offset 13 and a 4-byte property with alignment 8 put it at 16, leaving
			// Offset at 20.
			Offset = AlignUp(Offset, Alignment);
			Property->SetOffset_Internal(Offset);
			Offset += Property->GetSize();
			MinAlignment = FMath::Max(MinAlignment, Alignment);
		}
		// Every property, native or not, enters the link chain in declaration order.
		if (Previous)
		{
			Previous->PropertyLinkNext = Property;
		}
		else
		{
			First = Property;
		}
		Previous = Property;
	}
	FProperty* SuperLink = SuperStruct ? SuperStruct->PropertyLink : nullptr;
	if (Previous)
	{
		// Own properties come first and then the super's chain, so one walk of PropertyLink covers
		// the whole hierarchy; the super must already be linked, or its chain and size here are
		// stale.
		Previous->PropertyLinkNext = SuperLink;
		PropertyLink = First;
	}
	else
	{
		PropertyLink = SuperLink;
	}
	// Example: Offset 20, NativeDataSize 16 and MinAlignment 8 give a PropertiesSize of 24.
	PropertiesSize = AlignUp(FMath::Max(Offset, NativeDataSize), MinAlignment);
}

int32 UStruct::GetStructureSize() const
{
	// SetCppLayout stores the native size unaligned, so the size is aligned again here. Example:
	// native size 12 with alignment 8 gives 16.
	return AlignUp(PropertiesSize, MinAlignment);
}

void UStruct::InitializeStruct(void* Dest, int32 ArrayDim) const
{
	// Elements of an array are GetStructureSize apart, so each element keeps the struct's
	// alignment.
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = (uint8*)Dest + Index * Stride;
		for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			// Native members are left to the C++ constructor; only placed properties are
			// initialised here.
			if (!Property->IsNativeMember())
			{
				Property->InitializeValue_InContainer(Element);
			}
		}
	}
}

void UStruct::DestroyStruct(void* Dest, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = (uint8*)Dest + Index * Stride;
		for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			// Native members are left to the C++ destructor.
			if (!Property->IsNativeMember())
			{
				Property->DestroyValue_InContainer(Element);
			}
		}
	}
}

void UStruct::GetProperties(TArray<FProperty*>& OutProperties) const
{
	// Appends without clearing, and includes the super's properties and native members in link
	// order.
	for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		OutProperties.Add(Property);
	}
}

// UScriptStruct

UScriptStruct::~UScriptStruct() = default;

void UScriptStruct::SetCppStructOps(ICppStructOps* Ops)
{
	CppStructOps = Ops;
	// A null ops pointer leaves the layout and flags as they were.
	if (Ops)
	{
		SetCppLayout(Ops->GetSize(), Ops->GetAlignment());
		StructFlags |= STRUCT_Native;
		if (Ops->HasIdentical())
		{
			StructFlags |= STRUCT_IdenticalNative;
		}
	}
}

void UScriptStruct::InitializeStruct(void* Dest, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = (uint8*)Dest + Index * Stride;
		if (CppStructOps)
		{
			CppStructOps->Construct(Element);
		}
		else
		{
			// Without ops the whole element is zeroed before the generic step.
			for (int32 Byte = 0; Byte < Stride; ++Byte)
			{
				Element[Byte] = 0;
			}
		}
		// C++ construction comes first, then the placed properties, then the declared defaults, so
		// defaults overwrite whatever the earlier steps wrote.
		UStruct::InitializeStruct(Element, 1);
		ApplyDeclaredStructDefaults(this, Element);
	}
}

void UScriptStruct::DestroyStruct(void* Dest, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = (uint8*)Dest + Index * Stride;
		// The reverse of initialisation: placed properties are destroyed before the C++ destructor
		// runs.
		UStruct::DestroyStruct(Element, 1);
		if (CppStructOps)
		{
			CppStructOps->Destruct(Element);
		}
	}
}

void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* DestElement = (uint8*)Dest + Index * Stride;
		const uint8* SrcElement = (const uint8*)Src + Index * Stride;
		if (CppStructOps)
		{
			// Ops copy the native part, so the loop copies only placed properties; without ops
			// every property, native members included, is copied one by one.
			CppStructOps->Copy(DestElement, SrcElement);
		}
		for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (!CppStructOps || !Property->IsNativeMember())
			{
				Property->CopyCompleteValue_InContainer(DestElement, SrcElement);
			}
		}
	}
}

bool UScriptStruct::CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const
{
	// With an identity check and no linked properties, the C++ comparison alone decides.
	if (CppStructOps && CppStructOps->HasIdentical() && !PropertyLink)
	{
		return CppStructOps->Identical(A, B);
	}
	if (CppStructOps && CppStructOps->HasIdentical())
	{
		bool bGenericSame = true;
		for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (!Property->IsNativeMember())
			{
				// Once a difference is found the inner loops stop early and the result is false
				// without calling the C++ comparison.
				for (int32 Index = 0; Index < Property->ArrayDim && bGenericSame; ++Index)
				{
					bGenericSame = Property->Identical_InContainer(A, B, Index, PortFlags);
				}
			}
		}
		return bGenericSame && CppStructOps->Identical(A, B);
	}
	// Without an identity check, every property, native members included, is compared element by
	// element, and the first difference returns false.
	for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			if (!Property->Identical_InContainer(A, B, Index, PortFlags))
			{
				return false;
			}
		}
	}
	return true;
}

void UScriptStruct::ExportText(FString& ValueStr, const void* Value, const void* Defaults, UObject* OwnerObject, int32 PortFlags, UObject* ExportRootScope) const
{
	(void)ExportRootScope;
	// An export hook replaces the generic text export entirely.
	if (TextHooks.Export)
	{
		TextHooks.Export(ValueStr, Value, PortFlags);
		return;
	}
	ExportStructText(ValueStr, Value, Defaults, OwnerObject, PortFlags);
}

const TCHAR* UScriptStruct::ImportText(const TCHAR* Buffer, void* Value, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText, const FString& StructName) const
{
	(void)StructName;
	if (TextHooks.Import)
	{
		const TCHAR* Result = TextHooks.Import(Buffer, Value, PortFlags, ErrorText);
		// A null result means the text did not parse; a warning with the struct's name is logged
		// when an error device is given.
		if (!Result && ErrorText)
		{
			ErrorText->Logf(ELogVerbosity::Warning, TEXT("Invalid %s value: %s"), *GetName(), Buffer);
		}
		return Result;
	}
	return ImportStructText(Buffer, Value, OwnerObject, PortFlags, ErrorText);
}

FString UScriptStruct::GetStructCPPName() const
{
	// The C++ name is always the struct name with an F prefix.
	return FString(TEXT("F")) + GetName();
}

// UEnum

bool UEnum::SetEnums(TArray<TPair<FName, int64>>& InNames, ECppForm InCppForm, bool bAddMaxKeyIfMissing)
{
	Names = InNames;
	CppForm = InCppForm;
	// A max entry is added only when asked and the last name does not end in _MAX. Its value is
	// the largest value plus one, never below 0. Example: values 0, 1, 5 give 6; a single value of
	// -3 gives 0. For an enum named EColor it is EColor_MAX, or EColor::EColor_MAX when not
	// Regular.
	if (bAddMaxKeyIfMissing && !ContainsExistingMax())
	{
		int64 MaxValue = 0;
		for (const TPair<FName, int64>& Entry : Names)
		{
			MaxValue = FMath::Max(MaxValue, Entry.Value + 1);
		}
		const FString Prefix = CppForm == ECppForm::Regular ? FString() : GetName() + TEXT("::");
		Names.Add(TPair<FName, int64>(FName(*(Prefix + GetName() + TEXT("_MAX"))), MaxValue));
	}
	return true;
}

bool UEnum::ContainsExistingMax() const
{
	// Only the last entry is checked.
	return Names.Num() > 0 && Names.Last().Key.ToString().EndsWith(TEXT("_MAX"));
}

FString UEnum::GenerateEnumPrefix() const
{
	return CppForm == ECppForm::Regular ? FString() : GetName();
}

FName UEnum::GetNameByIndex(int32 Index) const
{
	// An invalid index yields the default FName, which IsNone.
	return Names.IsValidIndex(Index) ? Names[Index].Key : FName();
}

FName UEnum::GetNameByValue(int64 InValue) const
{
	return GetNameByIndex(GetIndexByValue(InValue));
}

FString UEnum::GetNameStringByIndex(int32 Index) const
{
	if (!Names.IsValidIndex(Index))
	{
		return FString();
	}
	FString Full = Names[Index].Key.ToString();
	const int32 Separator = Full.Find(TEXT("::"), ESearchCase::CaseSensitive);
	// Everything through the first "::" is dropped. Example: "EColor::Red" gives "Red"; a name
	// without "::" is returned whole.
	return Separator == INDEX_NONE ? Full : Full.RightChop(Separator + 2);
}

FString UEnum::GetNameStringByValue(int64 InValue) const
{
	return GetNameStringByIndex(GetIndexByValue(InValue));
}

int64 UEnum::GetValueByIndex(int32 Index) const
{
	// An invalid index yields -1, which cannot be told apart from an entry whose value is -1.
	return Names.IsValidIndex(Index) ? Names[Index].Value : (int64)INDEX_NONE;
}

int32 UEnum::GetIndexByNameString(const FString& SearchString) const
{
	const FString Search = SearchString.TrimStartAndEnd();
	const int32 Separator = Search.Find(TEXT("::"), ESearchCase::CaseSensitive);
	// Short points past the first "::" of the trimmed search text, or at its start.
	const TCHAR* const Short = *Search + (Separator == INDEX_NONE ? 0 : Separator + 2);
	const int32 ShortLength = Search.Len() - int32(Short - *Search);
	// One text serves every enumerator's name: an enum property read looks its value up by name.
	FString Full;
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		// Fills one reused string, so the loop allocates no new buffer per entry.
		Names[Index].Key.ToString(Full);
		if (Full.Equals(Search, ESearchCase::IgnoreCase))
		{
			return Index;
		}
		const int32 NameSeparator = Full.Find(TEXT("::"), ESearchCase::CaseSensitive);
		const TCHAR* const NameShort = *Full + (NameSeparator == INDEX_NONE ? 0 : NameSeparator + 2);
		// Lengths are compared first, so a search for "Re" does not match "Red". Example: "Red"
		// and "EOther::Red" both match "EColor::Red" because their parts after "::" match without
		// case.
		if (Full.Len() - int32(NameShort - *Full) == ShortLength && FCString::Strnicmp(NameShort, Short, ShortLength) == 0)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

int32 UEnum::GetIndexByName(FName InName) const
{
	return GetIndexByNameString(InName.ToString());
}

int64 UEnum::GetValueByName(FName InName) const
{
	return GetValueByIndex(GetIndexByName(InName));
}

int64 UEnum::GetValueByNameString(const FString& SearchString) const
{
	return GetValueByIndex(GetIndexByNameString(SearchString));
}

int32 UEnum::GetIndexByValue(int64 InValue) const
{
	// Returns the first entry holding the value, so duplicate values always map to the lowest
	// index.
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Names[Index].Value == InValue)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

bool UEnum::IsValidEnumValue(int64 InValue) const
{
	return GetIndexByValue(InValue) != INDEX_NONE;
}

int64 UEnum::GetMaxEnumValue() const
{
	// Starts at 0, so an enum whose values are all negative reports 0; an added _MAX entry takes
	// part.
	int64 MaxValue = 0;
	for (const TPair<FName, int64>& Entry : Names)
	{
		MaxValue = FMath::Max(MaxValue, Entry.Value);
	}
	return MaxValue;
}

FText UEnum::GetDisplayNameTextByIndex(int32 Index) const
{
	// Entry metadata is stored under "Name.Key"; with INDEX_NONE this reads the enum's own
	// DisplayName, and if that is empty the fallback is an empty string.
	const FString DisplayName = GetMetaData(TEXT("DisplayName"), Index);
	return FText::FromString(DisplayName.IsEmpty() ? GetNameStringByIndex(Index) : DisplayName);
}

FText UEnum::GetDisplayNameTextByValue(int64 InValue) const
{
	return GetDisplayNameTextByIndex(GetIndexByValue(InValue));
}

FText UEnum::GetToolTipTextByIndex(int32 Index) const
{
	return FText::FromString(GetMetaData(TEXT("ToolTip"), Index));
}

FString UEnum::GetMetaData(const TCHAR* Key, int32 NameIndex) const
{
	if (NameIndex == INDEX_NONE)
	{
		return UField::GetMetaData(Key);
	}
	// Example: index of "EColor::Red" with key DisplayName reads the key "Red.DisplayName".
	return UField::GetMetaData(FName(*(GetNameStringByIndex(NameIndex) + TEXT(".") + Key)));
}

bool UEnum::HasMetaData(const TCHAR* Key, int32 NameIndex) const
{
	if (NameIndex == INDEX_NONE)
	{
		return UField::HasMetaData(Key);
	}
	return UField::HasMetaData(FName(*(GetNameStringByIndex(NameIndex) + TEXT(".") + Key)));
}

void UEnum::SetMetaData(const TCHAR* Key, const TCHAR* InValue, int32 NameIndex)
{
	if (NameIndex == INDEX_NONE)
	{
		UField::SetMetaData(Key, InValue);
		return;
	}
	UField::SetMetaData(FName(*(GetNameStringByIndex(NameIndex) + TEXT(".") + Key)), FString(InValue));
}

// UFunction

UClass* UFunction::GetOuterUClass() const
{
	UObject* Outer = GetOuter();
	// Only the direct outer is checked; a function nested deeper yields null.
	return Outer && Outer->IsA(UClass::StaticClass()) ? (UClass*)Outer : nullptr;
}

FProperty* UFunction::GetReturnProperty() const
{
	// Walks own declared fields, not PropertyLink, so only this function's parameters are
	// searched, and the first return parameter wins.
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		FProperty* Property = CastField<FProperty>(Field);
		if (Property && Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			return Property;
		}
	}
	return nullptr;
}

bool UFunction::IsSignatureCompatibleWith(const UFunction* OtherFunction) const
{
	if (!OtherFunction)
	{
		return false;
	}
	const FField* A = ChildProperties;
	const FField* B = OtherFunction->ChildProperties;
	while (A && B)
	{
		const FProperty* PropA = CastField<FProperty>(A);
		const FProperty* PropB = CastField<FProperty>(B);
		// Parameters are paired in declaration order; each pair must be properties of the same
		// type with the same parameter flags.
		if (!PropA || !PropB || !PropA->SameType(PropB) || (PropA->PropertyFlags & CPF_ParmFlags) != (PropB->PropertyFlags & CPF_ParmFlags))
		{
			return false;
		}
		A = A->Next;
		B = B->Next;
	}
	// True only when both lists end together, so an extra parameter on either side fails.
	return A == nullptr && B == nullptr;
}

void UFunction::StaticLink(bool bRelinkExistingProperties)
{
	// Linking comes first so parameter offsets exist before the return offset is read.
	Link(bRelinkExistingProperties);
	NumParms = 0;
	// MAX_uint16 marks a function without a return value.
	ReturnValueOffset = MAX_uint16;
	bool bHasOut = false;
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		FProperty* Property = CastField<FProperty>(Field);
		if (!Property || !Property->HasAnyPropertyFlags(CPF_Parm))
		{
			continue;
		}
		++NumParms;
		if (Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			ReturnValueOffset = (uint16)Property->GetOffset_ForUFunction();
		}
		else if (Property->HasAnyPropertyFlags(CPF_OutParm))
		{
			bHasOut = true;
		}
	}
	// The size of the linked parameter block, truncated to 16 bits.
	ParmsSize = (uint16)GetPropertiesSize();
	if (bHasOut)
	{
		FunctionFlags |= FUNC_HasOutParms;
	}
}

void UFunction::Invoke(UObject* Obj, void* Parms) const
{
	// Without a native pointer the call does nothing.
	if (Func)
	{
		Func(Obj, Parms);
	}
}

// UClass

UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	// An existing default, a call that may not create one, or a garbage class all return the
	// current pointer, which may be null.
	if (ClassDefaultObject || !bCreateIfNeeded || IsGarbage())
	{
		return ClassDefaultObject;
	}
	TArray<const UClass*>& Making = ClassesMakingDefaults();
	// A request re-entering while this class's default is being built returns null instead of
	// recursing.
	if (Making.Contains(this))
	{
		return nullptr;
	}
	if (UClass* Super = GetSuperClass())
	{
		// The super's default is built first, so this class's default can find its super's as
		// archetype.
		Super->GetDefaultObject();
	}
	Making.Add(this);
	FStaticConstructObjectParameters Params(this);
	Params.Outer = GetOuter();
	Params.Name = GetDefaultObjectName();
	Params.SetFlags = (EObjectFlags)(RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject);
	UObject* Result = StaticConstructObject_Internal(Params);
	// Removed whether or not construction succeeded; a null result leaves ClassDefaultObject null,
	// so a later call tries again.
	Making.RemoveSingle(this);
	ClassDefaultObject = Result;
	return Result;
}

FName UClass::GetDefaultObjectName() const
{
	// Example: a class named Foo gives Default__Foo.
	return FName(*(FString(TEXT("Default__")) + GetName()));
}

void UClass::DiscardDefaultObject()
{
	if (ClassDefaultObject)
	{
		// The pointer is cleared before the rename, so nothing reached during it gets the old
		// default; moving it to the transient package frees its name for a new one.
		UObject* Old = ClassDefaultObject;
		ClassDefaultObject = nullptr;
		Old->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
		Old->MarkAsGarbage();
	}
}

bool UClass::ImplementsInterface(const UClass* SomeInterface) const
{
	if (!SomeInterface)
	{
		return false;
	}
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		for (const FImplementedInterface& Implemented : Class->Interfaces)
		{
			if (Implemented.Class && Implemented.Class->IsChildOf(SomeInterface))
			{
				return true;
			}
		}
	}
	return false;
}

void UClass::AddInterface(UClass* InterfaceClass, bool bImplementedByK2)
{
	// A look-up goes on from a class to its interfaces: one that is this class, or reaches it, would never end.
	TArray<const UObject*> Loop;
	// The search follows supers and interfaces from InterfaceClass back to this class; a path
	// found means adding it would create a cycle.
	if (ReferenceLoops::FindPath(InterfaceClass, this, &ReferenceLoops::AddSuperAndInterfaces, Loop))
	{
		UE_LOG(LogUObject, Error, TEXT("%s cannot implement %s, which is it or leads back to it"), *GetName(), *InterfaceClass->GetName());
		return;
	}
	// Adding the same interface twice keeps a single entry.
	for (const FImplementedInterface& Existing : Interfaces)
	{
		if (Existing.Class == InterfaceClass)
		{
			return;
		}
	}
	Interfaces.Add(FImplementedInterface(InterfaceClass, 0, bImplementedByK2));
}

UFunction* UClass::FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper) const
{
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		// Per class, its own map is searched before its interfaces, so a class function hides an
		// interface function of the same name, and a class is checked before its super.
		if (UFunction* const* Found = Class->FuncMap.Find(InName))
		{
			return *Found;
		}
		for (const FImplementedInterface& Implemented : Class->Interfaces)
		{
			if (Implemented.Class)
			{
				if (UFunction* FromInterface = Implemented.Class->FindFunctionByName(InName, IncludeSuper))
				{
					return FromInterface;
				}
			}
		}
		// ExcludeSuper stops after the first class and its interfaces; the interfaces are still
		// searched with the same flag.
		if (IncludeSuper == EIncludeSuperFlag::ExcludeSuper)
		{
			break;
		}
	}
	return nullptr;
}

void UClass::AddFunction(UFunction* Function)
{
	// FunctionSet rejects duplicates; a second function with the same name replaces the map entry
	// while both stay in Functions.
	if (!Function || FunctionSet.Contains(Function))
	{
		return;
	}
	Functions.Add(Function);
	FunctionSet.Add(Function);
	FuncMap.Add(Function->GetFName(), Function);
}

void UClass::RemoveFunction(UFunction* Function)
{
	Functions.RemoveSingle(Function);
	FunctionSet.Remove(Function);
	// Every name mapped to the function is removed, including names added by
	// AddFunctionToFunctionMap.
	RemoveFunctionFromFunctionMap(Function);
}

void UClass::AddFunctionToFunctionMap(UFunction* Function, FName FuncName)
{
	// The name used as key can differ from the function's own name, so one function can be mapped
	// under several names.
	FuncMap.Add(FuncName, Function);
	bool bAlreadyIn = false;
	// The set reports whether the function was already present, so Functions gets each function
	// once however many names map to it.
	FunctionSet.Add(Function, &bAlreadyIn);
	if (!bAlreadyIn)
	{
		Functions.Add(Function);
	}
}

void UClass::RemoveFunctionFromFunctionMap(UFunction* Function)
{
	// Keys are collected first and removed afterwards, so the map is not changed while it is
	// iterated.
	TArray<FName> Keys;
	for (const TPair<FName, UFunction*>& Pair : FuncMap)
	{
		if (Pair.Value == Function)
		{
			Keys.Add(Pair.Key);
		}
	}
	for (const FName& Key : Keys)
	{
		FuncMap.Remove(Key);
	}
}

void UClass::Bind()
{
	UClass* Super = GetSuperClass();
	if (!ClassConstructor && Super)
	{
		// The super is bound first, so a constructor it inherits from further up is already filled
		// in.
		Super->Bind();
		ClassConstructor = Super->ClassConstructor;
	}
	if (!ClassAddReferencedObjects && Super)
	{
		ClassAddReferencedObjects = Super->ClassAddReferencedObjects;
	}
	if (!ClassWithin)
	{
		ClassWithin = Super ? Super->ClassWithin : nullptr;
	}
	if (ClassConfigName.IsNone() && Super)
	{
		ClassConfigName = Super->ClassConfigName;
	}
	if (Super)
	{
		// Cast flags accumulate down the chain, so a class carries every cast flag of its
		// ancestors.
		ClassCastFlags |= Super->ClassCastFlags;
	}
}

void UClass::StaticLink(bool bRelinkExistingProperties)
{
	UStruct::StaticLink(bRelinkExistingProperties);
}

void UClass::SetSuperStruct(UStruct* NewSuperStruct)
{
	UStruct::SetSuperStruct(NewSuperStruct);
}

void UClass::PurgeClass(bool bRecompilingOnLoad)
{
	(void)bRecompilingOnLoad;
	// Order matters: values are freed while the properties are still linked; retiring them first
	// would leave PropertyLink null and the values unreleased.
	DiscardDefaultObject();
	ReleaseValuesOfPurgedLayout(this);
	RetireChildProperties();
	if (RetiredProperties.Num() > 0)
	{
		// Scheduled only when something was retired.
		FRetiredPropertyRelease::Get().Schedule(this);
	}
	// Iterates a copy of the list; each function is moved into the transient package and marked
	// garbage before the lists and map are emptied.
	for (UFunction* Function : TArray<UFunction*>(Functions))
	{
		Function->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
		Function->MarkAsGarbage();
	}
	Functions.Empty();
	FunctionSet.Empty();
	FuncMap.Empty();
	Interfaces.Empty();
	// Classes with a C++ layout keep their native size and alignment.
	if (!bHasCppLayout)
	{
		PropertiesSize = 0;
		MinAlignment = 1;
	}
}

const TCHAR* UClass::GetPrefixCPP() const
{
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		// A class named Actor whose outer is /Script/Engine, or any class derived from it, gets
		// the A prefix; every other class gets U.
		if (Class->GetFName() == FName(TEXT("Actor")) && Class->GetOuter() && Class->GetOuter()->GetFName() == FName(TEXT("/Script/Engine")))
		{
			return TEXT("A");
		}
	}
	return HasAnyClassFlags(CLASS_Interface) ? TEXT("U") : TEXT("U");
}

FString UClass::GetNameCPP() const
{
	return FString(GetPrefixCPP()) + GetName();
}

UObject* UClass::TryFindTypeSlowObject(const FString& InPathNameOrShortName)
{
	// Text with a slash or dot is looked up as a path; a bare name finds the first match, native
	// types preferred.
	if (InPathNameOrShortName.Contains(TEXT("/")) || InPathNameOrShortName.Contains(TEXT(".")))
	{
		return StaticFindObject(UField::StaticClass(), nullptr, *InPathNameOrShortName);
	}
	return StaticFindFirstObject(UField::StaticClass(), *InPathNameOrShortName, EFindFirstObjectOptions::NativeFirst);
}

// Registrars

FPropertyRegistration& FPropertyRegistration::Meta(const TCHAR* Key, const TCHAR* Value)
{
	Property->SetMetaData(Key, Value);
	return *this;
}

FPropertyRegistration& FPropertyRegistration::Flags(EPropertyFlags InFlags)
{
	Property->SetPropertyFlags(InFlags);
	return *this;
}

FPropertyRegistration& FPropertyRegistration::Specifiers(const TCHAR* InSpecifiers)
{
	FString Error;
	// A failure is logged and the registration chain goes on with the property as it is.
	if (!FObjectCatalogue::ApplyPropertySpecifiers(Property, FString(InSpecifiers), &Error))
	{
		UE_LOG(LogUObject, Error, TEXT("Property %s: %s"), *Property->GetName(), *Error);
	}
	return *this;
}

FFunctionRegistration& FFunctionRegistration::AddParam(FProperty* Property, EPropertyFlags ExtraFlags)
{
	// Each parameter is flagged CPF_Parm plus the extras and the function is relinked after every
	// addition, so offsets, NumParms and ParmsSize are current after each call.
	Property->SetPropertyFlags(CPF_Parm | ExtraFlags);
	Function->AddCppProperty(Property);
	Function->StaticLink(true);
	return *this;
}

FFunctionRegistration& FFunctionRegistration::ParamOfType(const TCHAR* Name, const TCHAR* TypeText, EPropertyFlags ExtraFlags)
{
	FString Error;
	FProperty* Property = FObjectCatalogue::CreatePropertyFromType(Function, FName(Name), FString(TypeText), &Error);
	// A type that cannot be created is logged and skipped; the chain continues without that
	// parameter.
	if (!Property)
	{
		UE_LOG(LogUObject, Error, TEXT("Function %s parameter %s: %s"), *Function->GetName(), Name, *Error);
		return *this;
	}
	return AddParam(Property, ExtraFlags);
}

FFunctionRegistration& FFunctionRegistration::Meta(const TCHAR* Key, const TCHAR* Value)
{
	Function->SetMetaData(Key, Value);
	return *this;
}

FFunctionRegistration& FFunctionRegistration::Native(FNativeFuncPtr InFunc)
{
	Function->SetNativeFunc(InFunc);
	return *this;
}

FPropertyRegistration FStructRegistrar::AddProperty(FProperty* Property, int32 Offset, EPropertyFlags Flags)
{
	// The offset comes from the C++ member; marking it native makes Link keep that offset and
	// makes generic initialisation and destruction skip it.
	Property->SetOffset_Internal(Offset);
	Property->SetNativeMember(true);
	Property->SetPropertyFlags(Flags);
	Struct->AddCppProperty(Property);
	return FPropertyRegistration(Property);
}

void FStructRegistrar::Meta(const TCHAR* Key, const TCHAR* Value)
{
	Struct->SetMetaData(Key, Value);
}

void FClassRegistrar::ClassFlags(EClassFlags Flags)
{
	GetClass()->ClassFlags |= Flags;
}

void FClassRegistrar::Within(UClass* WithinClass)
{
	GetClass()->ClassWithin = WithinClass;
}

void FClassRegistrar::ConfigName(const TCHAR* ConfigName)
{
	GetClass()->ClassConfigName = FName(ConfigName);
}

void FClassRegistrar::Interface(UClass* InterfaceClass)
{
	GetClass()->AddInterface(InterfaceClass, false);
}

FFunctionRegistration FClassRegistrar::Function(const TCHAR* Name, EFunctionFlags Flags)
{
	// The function's outer is the class; a function declared without any access specifier is made
	// public.
	UFunction* Function = NewObject<UFunction>(GetClass(), FName(Name), RF_Public | RF_MarkAsNative);
	Function->FunctionFlags = Flags | FUNC_Native;
	if ((Flags & FUNC_AccessSpecifiers) == FUNC_None)
	{
		Function->FunctionFlags |= FUNC_Public;
	}
	// Linked once with no parameters, so NumParms and ParmsSize hold valid values even if no
	// parameter is ever added.
	Function->StaticLink(true);
	GetClass()->AddFunction(Function);
	return FFunctionRegistration(Function);
}

// Native type registration

namespace UE::CoreUObject::Private
{
	UPackage* GetOrCreateScriptPackage(const TCHAR* PackageName)
	{
		// Looked up and made without the package class: whichever type registers first, the package
		// class may itself be half registered further up this call chain, and NewObject would then
		// not know the object is a package and put it inside the transient package.
		const FName Name(PackageName);
		// Found among top-level objects by name; PKG_CompiledIn is set on every call, whether the
		// package was found or just made.
		UPackage* Package = (UPackage*)FObjectWorld::Get().FindInOuter(nullptr, Name);
		if (!Package)
		{
			Package = FObjectConstruction::ConstructRaw<UPackage>(Name, nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
			// The class is set after raw construction, since the package class may still be
			// registering.
			FObjectConstruction::SetClass(Package, UPackage::StaticClass());
		}
		Package->SetPackageFlags(PKG_CompiledIn);
		return Package;
	}

	/** Classes whose fields are being registered right now (registration recurses through field types). */
	TSet<UClass*>& ClassesBeingRegistered()
	{
		static TSet<UClass*> Classes;
		return Classes;
	}

	/** Classes linked while an ancestor still lacked its fields (a cycle through field types): linked again once it has them. */
	TArray<UClass*>& ClassesLinkedEarly()
	{
		static TArray<UClass*> Classes;
		return Classes;
	}

	bool HasAncestorBeingRegistered(const UClass* Class)
	{
		// Only ancestors are checked, not the class itself.
		for (const UClass* Super = Class->GetSuperClass(); Super; Super = Super->GetSuperClass())
		{
			if (ClassesBeingRegistered().Contains(const_cast<UClass*>(Super)))
			{
				return true;
			}
		}
		return false;
	}

	/** Relinks the subclasses of Finished that were linked before it had its fields, so their property chains hold its properties. */
	void RelinkClassesLinkedEarly(UClass* Finished)
	{
		TArray<UClass*>& Early = ClassesLinkedEarly();
		// The index advances only when nothing is removed. A class is relinked each time one of
		// its ancestors finishes and stays listed until no ancestor is still registering.
		for (int32 Index = 0; Index < Early.Num();)
		{
			UClass* Class = Early[Index];
			if (Class->IsChildOf(Finished))
			{
				Class->StaticLink(true);
			}
			if (!HasAncestorBeingRegistered(Class))
			{
				Early.RemoveAt(Index);
				continue;
			}
			++Index;
		}
	}

	void RegisterNativeClass(UClass*& OutClass, const FNativeClassParams& Params)
	{
		// The object name drops the C++ prefix of the given name.
		const FName Name(*StripCppPrefix(Params.CppName));
		UClass* NewClass = FObjectConstruction::ConstructRaw<UClass>(Name, nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
		OutClass = NewClass;
		NewClass->ClassFlags = Params.ClassFlags | CLASS_Native | CLASS_Constructed | CLASS_Intrinsic;
		NewClass->ClassConstructor = Params.Constructor;
		NewClass->ClassAddReferencedObjects = Params.AddReferencedObjects;
		NewClass->SetCppLayout(Params.Size, Params.Alignment);
		// Marked as registering before the super is resolved and fields are added, since either
		// step can register other classes that descend from this one.
		ClassesBeingRegistered().Add(NewClass);
		// The class pointer is set only now, since UClass itself may be partway through
		// registration higher up this call chain.
		FObjectConstruction::SetClass(NewClass, UClass::StaticClass());
		UClass* Super = Params.SuperClassFn ? Params.SuperClassFn() : nullptr;
		NewClass->SetSuperStruct(Super);
		UPackage* Package = GetOrCreateScriptPackage(Params.PackageName);
		// Rehash moves the raw object into its script package under its name.
		FObjectWorld::Get().Rehash(NewClass, Package, Name);
		if (Params.WithinClassFn)
		{
			NewClass->ClassWithin = Params.WithinClassFn();
		}
		if (Params.RegisterFields)
		{
			FClassRegistrar Registrar(NewClass);
			Params.RegisterFields(Registrar);
		}
		// Binding comes before linking, so inherited constructor, reference callback, within
		// class, config name and cast flags are in place.
		NewClass->Bind();
		NewClass->StaticLink(true);
		ClassesBeingRegistered().Remove(NewClass);
		// An ancestor still registering lacks its properties, so this link is provisional and is
		// redone when that ancestor finishes.
		if (HasAncestorBeingRegistered(NewClass))
		{
			ClassesLinkedEarly().Add(NewClass);
		}
		// Classes linked early that descend from this one are linked again now that it has its
		// properties.
		RelinkClassesLinkedEarly(NewClass);
		// The class joins the world's class list only after linking.
		FObjectWorld::Get().Classes.Add(NewClass);
	}

	UScriptStruct* CreateNativeStruct(const TCHAR* CppName, const TCHAR* PackageName, ICppStructOps* Ops)
	{
		const FName Name(*StripCppPrefix(CppName));
		UScriptStruct* Struct = FObjectConstruction::ConstructRaw<UScriptStruct>(Name, nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
		FObjectConstruction::SetClass(Struct, UScriptStruct::StaticClass());
		UPackage* Package = GetOrCreateScriptPackage(PackageName);
		FObjectWorld::Get().Rehash(Struct, Package, Name);
		// Setting the ops sets the C++ layout before FinishNativeStruct links the struct.
		Struct->SetCppStructOps(Ops);
		return Struct;
	}

	void FinishNativeStruct(UScriptStruct* Struct)
	{
		// Called after the struct's properties are added, so the link places them.
		Struct->StaticLink(true);
	}

	UEnum* RegisterNativeEnum(const TCHAR* CppName, const TCHAR* PackageName, UEnum::ECppForm CppForm, std::initializer_list<TPair<const TCHAR*, int64>> Entries)
	{
		const FName Name(CppName);
		UEnum* Enum = FObjectConstruction::ConstructRaw<UEnum>(Name, nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
		FObjectConstruction::SetClass(Enum, UEnum::StaticClass());
		UPackage* Package = GetOrCreateScriptPackage(PackageName);
		FObjectWorld::Get().Rehash(Enum, Package, Name);
		// Example: for a non-Regular enum EColor, an entry Red becomes EColor::Red; a Regular enum
		// keeps Red.
		const FString Prefix = CppForm == UEnum::ECppForm::Regular ? FString() : FString(CppName) + TEXT("::");
		TArray<TPair<FName, int64>> Names;
		for (const TPair<const TCHAR*, int64>& Entry : Entries)
		{
			Names.Add(TPair<FName, int64>(FName(*(Prefix + Entry.Key)), Entry.Value));
		}
		// Passing true adds a _MAX entry unless the last name already ends in _MAX.
		Enum->SetEnums(Names, CppForm, true);
		Enum->CppType = FString(CppName);
		return Enum;
	}

	FPendingClassRegistration::FPendingClassRegistration(UClass* (*InRegister)())
	{
		// Only queues the registration; it runs at the next ProcessPendingRegistrations.
		PendingRegistrations().Add(InRegister);
	}

	void ProcessPendingRegistrations()
	{
		while (PendingRegistrations().Num() > 0)
		{
			// The queue is copied and emptied before running, since a registration can queue more;
			// the outer loop repeats until no batch is left.
			TArray<UClass* (*)()> Pending = PendingRegistrations();
			PendingRegistrations().Empty();
			for (UClass* (*Register)() : Pending)
			{
				Register();
			}
		}
	}
}

void ProcessNewlyLoadedNativeClasses()
{
	// Runs registrations queued by native code loaded after startup.
	ProcessPendingRegistrations();
}

void InitCoreUObject()
{
	FObjectWorld& World = FObjectWorld::Get();
	// Pending registrations run on every call, even after initialisation, so types queued since
	// the last call are registered.
	ProcessPendingRegistrations();
	if (World.bInitialized)
	{
		return;
	}
	World.bInitialized = true;
	// UObject, UClass and UPackage are forced to register first, then the core structs, then
	// anything those steps queued.
	UObject::StaticClass();
	UClass::StaticClass();
	UPackage::StaticClass();
	RegisterCoreStructs();
	ProcessPendingRegistrations();
	// The transient package exists before the catalogue is loaded.
	GetTransientPackage();
	FPackageName::RegisterDefaultMountPoints();
	FString Error;
	// bInitialized is already set, so a failed catalogue load is logged and not retried by a later
	// call.
	if (!FObjectCatalogue::LoadDefault(&Error))
	{
		UE_LOG(LogUObject, Error, TEXT("Class catalogue: %s"), *Error);
	}
}

// References a collection follows from types

void UStruct::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UStruct* This = (UStruct*)InThis;
	// The super is reported, so a struct keeps its ancestors alive.
	Collector.AddReferencedObject(This->SuperStruct, This);
	for (FField* Field = This->ChildProperties; Field; Field = Field->Next)
	{
		Field->AddReferencedObjects(Collector);
	}
	// Retired properties still report what they reference, so those objects stay alive until the
	// properties are deleted.
	for (FProperty* Retired : This->RetiredProperties)
	{
		Retired->AddReferencedObjects(Collector);
	}
	UField::AddReferencedObjects(InThis, Collector);
}

void UClass::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UClass* This = (UClass*)InThis;
	// The default object, generator, within class, functions and interface classes are all held by
	// the class.
	Collector.AddReferencedObject(This->ClassDefaultObject, This);
	Collector.AddReferencedObject(This->ClassGeneratedBy, This);
	Collector.AddReferencedObject(This->ClassWithin, This);
	Collector.AddReferencedObjects(This->Functions, This);
	for (FImplementedInterface& Interface : This->Interfaces)
	{
		Collector.AddReferencedObject(Interface.Class, This);
	}
	// The struct part then reports the super, properties and retired properties.
	UStruct::AddReferencedObjects(InThis, Collector);
}
