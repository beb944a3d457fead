/*
 * Keeps every live UObject in a world of slots and indexes and builds the object core on it:
 * identity, paths, archetypes, garbage marking, renaming, transactions, construction, lookup,
 * iteration and duplication. FObjectWorld holds a slot per object with a growing serial number,
 * creation-order and per-class handle lists that keep released handles as holes until they
 * outnumber live ones, each outer's InnerObjects (or TopLevel) and a name index.
 * StaticConstructObject_Internal picks a name and archetype, pushes an FConstructContext that the
 * UObject constructor reads to set its identity and Register itself, then initializes properties.
 * Path lookups resolve each step with FindInOuter, and walks over a class or an outer copy their
 * lists first so callbacks may create or release objects.
 */
#include "UObject/Object.h"

#include "Misc/FeedbackContext.h"
#include "Misc/ITransaction.h"
#include "Misc/PackageName.h"
#include "ObjectWorldPrivate.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"

#include <new>

DEFINE_LOG_CATEGORY(LogUObject);

// When set, the undo buffer receives objects that Modify saves and objects that construction
// creates; GIsTransacting true suppresses both.
ITransaction* GUndo = nullptr;
bool GIsTransacting = false;

namespace UE::CoreUObject::Private
{
	/** Live objects the walks over every object, over a class's objects and over an outer's objects met; game thread only. */
	uint64 GObjectsVisitedByWalks = 0;

	// A function-local static, so it exists on first use; RunClassConstructor pushes one context
	// per object under construction, so the innermost one, such as a subobject made in its owner's
	// constructor, is on top.
	TArray<FConstructContext*>& FObjectConstruction::Stack()
	{
		static TArray<FConstructContext*> Contexts;
		return Contexts;
	}

	FConstructContext* FObjectConstruction::Top()
	{
		TArray<FConstructContext*>& Contexts = Stack();
		// Null outside any construction; callers that need a context check for it.
		return Contexts.Num() > 0 ? Contexts.Last() : nullptr;
	}

	SIZE_T FObjectConstruction::GetAllocationAlignment(const UClass* Class)
	{
		// Never below the alignment of std::max_align_t: a class asking for 4 gets
		// alignof(std::max_align_t) instead.
		return (SIZE_T)FMath::Max(Class->GetMinAlignment(), (int32)alignof(std::max_align_t));
	}

	void* FObjectConstruction::AllocateObjectMemory(const UClass* Class)
	{
		// At least sizeof(UObject), so the base fields fit even if a class reports a smaller
		// properties size; the block is zeroed byte by byte so every field the constructors leave
		// alone starts at zero.
		const int32 Size = FMath::Max(Class->GetPropertiesSize(), (int32)sizeof(UObject));
		const SIZE_T Alignment = GetAllocationAlignment(Class);
		void* Memory = ::operator new((SIZE_T)Size, std::align_val_t(Alignment));
		for (int32 Index = 0; Index < Size; ++Index)
		{
			((uint8*)Memory)[Index] = 0;
		}
		return Memory;
	}

	void FObjectConstruction::SetClass(UObject* Object, UClass* Class)
	{
		// Goes through ChangeClass so the per-class handle lists follow the object to its new
		// class.
		FObjectWorld::Get().ChangeClass(Object, Class);
	}

	FObjectWorld& FObjectWorld::Get()
	{
		// Never destroyed, as the engine leaves its object array standing at exit: objects still alive
		// then stay reachable, so a leak checker reports only memory that no object holds.
		static FObjectWorld& World = *new FObjectWorld();
		return World;
	}

	namespace
	{
		/** Counts a released object's handle as a hole in List, and compacts the list once holes are the greater part; true when it did. */
		bool NoteHole(FObjectWorld& World, FObjectWorld::FObjectList& List)
		{
			// Example: with 10 handles the 5th hole gives 10 <= 10 and is kept; the 6th gives 12 >
			// 10, so dead handles are removed and the count restarts, every remaining handle being
			// live.
			if (++List.Holes * 2 <= List.Handles.Num())
			{
				return false;
			}
			List.Handles.RemoveAll([&World](const FObjectHandle& Held) { return !World.IsLive(Held); });
			List.Holes = 0;
			return true;
		}
	}

	void FObjectWorld::Register(UObject* Object)
	{
		// The serial is pre-incremented, so each registration gets a higher number than all
		// earlier ones; a reused slot index therefore yields a handle unlike any old handle to the
		// slot's previous object.
		const FObjectSlot Slot{Object, ++LastSerialNumber};
		if (FreeSlots.Num() > 0)
		{
			// Pop(false) takes the most recently freed index without shrinking the array.
			Object->InternalIndex = FreeSlots.Pop(false);
			Objects[Object->InternalIndex] = Slot;
		}
		else
		{
			Object->InternalIndex = Objects.Add(Slot);
		}
		// Serial numbers only grow, so appending keeps both lists in creation order.
		const FObjectHandle Handle{Object->InternalIndex, Slot.SerialNumber};
		CreationOrder.Handles.Add(Handle);
		ObjectsByClass.FindOrAdd(Object->ClassPrivate).Handles.Add(Handle);
		Rehash(Object);
	}

	void FObjectWorld::ReleaseSlot(UObject* Object)
	{
		const int32 Index = Object->InternalIndex;
		// Acts only while the slot still holds this object, so a second release or an unregistered
		// object just gets INDEX_NONE; the handles stay in both lists as holes for NoteHole to
		// count.
		if (Index >= 0 && Index < Objects.Num() && Objects[Index].Object == Object)
		{
			Objects[Index].Object = nullptr;
			FreeSlots.Add(Index);
			NoteHole(*this, CreationOrder);
			if (FObjectList* Entry = ObjectsByClass.Find(Object->ClassPrivate))
			{
				// The entry goes only after NoteHole has compacted it and found no live handle
				// left.
				if (NoteHole(*this, *Entry) && Entry->Handles.Num() == 0)
				{
					// A released class's address may be reused by a new class: it starts with no entry.
					ObjectsByClass.Remove(Object->ClassPrivate);
				}
			}
		}
		Object->InternalIndex = INDEX_NONE;
	}

	void FObjectWorld::ChangeClass(UObject* Object, UClass* NewClass)
	{
		const int32 Index = Object->InternalIndex;
		// Same-class calls and objects without a slot of their own only get the pointer set; the
		// handle lists change only for registered objects.
		if (Object->ClassPrivate == NewClass || Index < 0 || Index >= Objects.Num() || Objects[Index].Object != Object)
		{
			Object->ClassPrivate = NewClass;
			return;
		}
		const FObjectHandle Handle{Index, Objects[Index].SerialNumber};
		// Matching index and serial together keeps a handle to an earlier occupant of the same
		// slot from being taken for this object.
		const auto IsThisObject = [&Handle](const FObjectHandle& Held) { return Held.Index == Handle.Index && Held.SerialNumber == Handle.SerialNumber; };
		if (FObjectList* Old = ObjectsByClass.Find(Object->ClassPrivate))
		{
			Old->Handles.RemoveAll(IsThisObject);
			if (Old->Handles.Num() == 0)
			{
				// The old class's entry is dropped once empty, as ReleaseSlot does.
				ObjectsByClass.Remove(Object->ClassPrivate);
			}
		}
		Object->ClassPrivate = NewClass;
		TArray<FObjectHandle>& Handles = ObjectsByClass.FindOrAdd(NewClass).Handles;
		// Walks back from the end to keep serial order: e.g. serials [3, 8, 12] and this object's
		// 5 stop at position 1, giving [3, 5, 8, 12]; a recent object needs few steps.
		int32 Position = Handles.Num();
		while (Position > 0 && Handles[Position - 1].SerialNumber > Handle.SerialNumber)
		{
			--Position;
		}
		Handles.Insert(Handle, Position);
	}

	void FObjectWorld::GatherIndexesOfClass(const UClass* Class, bool bIncludeDerivedClasses, TArray<int32>& OutIndexes) const
	{
		TArray<FObjectHandle> Live;
		const auto AppendLive = [this, &Live](const FObjectList& List)
		{
			for (const FObjectHandle& Handle : List.Handles)
			{
				if (IsLive(Handle))
				{
					++GObjectsVisitedByWalks;
					Live.Add(Handle);
				}
			}
		};
		// Counts only the subclass lists merged in the last branch; the first two branches each
		// read one list already in serial order.
		int32 Lists = 0;
		if (bIncludeDerivedClasses && Class == UObject::StaticClass())
		{
			// UObject with its subclasses means every object, which the creation-order list
			// already holds.
			AppendLive(CreationOrder);
		}
		else if (!bIncludeDerivedClasses)
		{
			if (const FObjectList* Entry = ObjectsByClass.Find(Class))
			{
				AppendLive(*Entry);
			}
		}
		else
		{
			// A class's parent can change (a Blueprint reparented), so the subclasses are asked for now.
			for (const TPair<const UClass*, FObjectList>& Pair : ObjectsByClass)
			{
				if (Pair.Key && Pair.Key->IsChildOf(Class))
				{
					AppendLive(Pair.Value);
					++Lists;
				}
			}
		}
		if (Lists > 1)
		{
			// Each list is in serial order, so sorting is needed only when two or more were
			// merged; the output then lists objects in creation order.
			Live.Sort([](const FObjectHandle& A, const FObjectHandle& B) { return A.SerialNumber < B.SerialNumber; });
		}
		// Appends to OutIndexes without clearing it.
		OutIndexes.Reserve(OutIndexes.Num() + Live.Num());
		for (const FObjectHandle& Handle : Live)
		{
			OutIndexes.Add(Handle.Index);
		}
	}

	UObject* FObjectWorld::NextInCreationOrder(int32& InOutPosition, int32& InOutSerialNumber) const
	{
		const TArray<FObjectHandle>& Handles = CreationOrder.Handles;
		// The walk's state is the position after the last handle passed and that handle's serial.
		// If the handle before the position no longer has that serial, the list was compacted, and
		// a binary search finds the first higher serial: serials [2, 9, 14] with last 5 give
		// position 1, at 9.
		if (InOutPosition > Handles.Num() || (InOutPosition > 0 && Handles[InOutPosition - 1].SerialNumber != InOutSerialNumber))
		{
			// Compacted since the walk's last step: it goes on after the last object it passed.
			int32 Low = 0;
			int32 High = Handles.Num();
			while (Low < High)
			{
				const int32 Middle = Low + (High - Low) / 2;
				if (Handles[Middle].SerialNumber <= InOutSerialNumber)
				{
					Low = Middle + 1;
				}
				else
				{
					High = Middle;
				}
			}
			InOutPosition = Low;
		}
		while (InOutPosition < Handles.Num())
		{
			const FObjectHandle& Handle = Handles[InOutPosition++];
			// The serial advances over dead handles too, so a resumed walk does not revisit them.
			InOutSerialNumber = Handle.SerialNumber;
			if (IsLive(Handle))
			{
				++GObjectsVisitedByWalks;
				return Objects[Handle.Index].Object;
			}
		}
		return nullptr;
	}

	void FObjectWorld::Rehash(UObject* Object)
	{
		// Appending keeps InnerObjects, TopLevel and each name's list in the order objects were
		// hashed, which FindInOuter's two search paths rely on to give the same first match.
		if (Object->OuterPrivate)
		{
			Object->OuterPrivate->InnerObjects.Add(Object);
		}
		else
		{
			TopLevel.Add(Object);
		}
		NameIndex.FindOrAdd(Object->NamePrivate).Add(Object);
	}

	namespace
	{
		/**
		 * Takes Object out of a list kept in creation order, looking from its end: the objects released
		 * most often are recent ones (the node menu entries a compile replaced, nodes just deleted) in
		 * lists that can hold hundreds of thousands (the transient package's), so each costs a step
		 * per younger object rather than one per object of the list.
		 */
		void RemoveNewestFirst(TArray<UObject*>& List, UObject* Object)
		{
			const int32 Index = List.FindLast(Object);
			if (Index != INDEX_NONE)
			{
				List.RemoveAt(Index);
			}
		}
	}

	void FObjectWorld::Unhash(UObject* Object)
	{
		// Finds the lists through the current outer and name, so it must run before either
		// changes.
		RemoveNewestFirst(Object->OuterPrivate ? Object->OuterPrivate->InnerObjects : TopLevel, Object);
		RemoveFromNameIndex(Object);
	}

	void FObjectWorld::UnhashGarbage(UObject* Object)
	{
		// Outside a batch the object leaves its outer's list at once. Inside one, only the outer
		// is noted and its list swept for garbage in EndBatchedUnhash, one pass per outer instead
		// of one search per object; until then the object stays listed, which is why FindInOuter's
		// scan and GetInnerObjects skip garbage.
		if (BatchedUnhashDepth == 0)
		{
			Unhash(Object);
			return;
		}
		if (Object->OuterPrivate)
		{
			OutersToCompact.Add(Object->OuterPrivate);
		}
		else
		{
			bTopLevelToCompact = true;
		}
		RemoveFromNameIndex(Object);
	}

	void FObjectWorld::RemoveFromNameIndex(UObject* Object)
	{
		if (TArray<UObject*>* Named = NameIndex.Find(Object->NamePrivate))
		{
			RemoveNewestFirst(*Named, Object);
			// An emptied name's entry is removed, so FindByName returns null for a name no object
			// holds.
			if (Named->Num() == 0)
			{
				NameIndex.Remove(Object->NamePrivate);
			}
		}
	}

	void FObjectWorld::Rehash(UObject* Object, UObject* NewOuter, FName NewName)
	{
		// Unhash runs first, while OuterPrivate and NamePrivate still name the lists the object is
		// in.
		Unhash(Object);
		Object->OuterPrivate = NewOuter;
		Object->NamePrivate = NewName;
		// Garbage moves without entering its new outer's list or the name index: a collection frees it
		// without looking there, and ClearGarbage puts a revived object back under its new name.
		if (!Object->bGarbage)
		{
			Rehash(Object);
		}
	}

	void FObjectWorld::BeginBatchedUnhash()
	{
		++BatchedUnhashDepth;
	}

	void FObjectWorld::EndBatchedUnhash()
	{
		check(BatchedUnhashDepth > 0);
		// Batches nest; only the end of the outermost one compacts.
		if (--BatchedUnhashDepth > 0)
		{
			return;
		}
		// Only garbage leaves: an object that was unhashed and brought back in between is live again.
		auto IsGarbage = [](const UObject* Object) { return Object->bGarbage; };
		for (UObject* Outer : OutersToCompact)
		{
			Outer->InnerObjects.RemoveAll(IsGarbage);
		}
		OutersToCompact.Reset();
		if (bTopLevelToCompact)
		{
			TopLevel.RemoveAll(IsGarbage);
			bTopLevelToCompact = false;
		}
	}

	UObject* FObjectWorld::FindInOuter(const UObject* Outer, FName Name) const
	{
		const TArray<UObject*>& Candidates = Outer ? Outer->InnerObjects : TopLevel;
		// A long list (a big graph's nodes, a script package's types) is searched through the objects
		// of that name instead. Both lists keep the order objects were hashed in, so the first match is the same.
		constexpr int32 ShortList = 32;
		// Example: an outer with 500 inners, searched for a name three objects hold, checks those
		// three for the outer. A list of 32 or fewer, or a name held by at least as many objects
		// as the list, is scanned directly. A name absent from the index names no live object, as
		// both unhash paths remove objects from it.
		if (Candidates.Num() > ShortList)
		{
			const TArray<UObject*>* Named = NameIndex.Find(Name);
			if (Named == nullptr)
			{
				return nullptr;
			}
			if (Named->Num() < Candidates.Num())
			{
				for (UObject* Candidate : *Named)
				{
					// No garbage test is needed here: garbage leaves the name index as soon as it
					// is unhashed.
					if (Candidate->OuterPrivate == Outer)
					{
						return Candidate;
					}
				}
				return nullptr;
			}
		}
		for (UObject* Candidate : Candidates)
		{
			if (Candidate->NamePrivate == Name && !Candidate->bGarbage)
			{
				return Candidate;
			}
		}
		return nullptr;
	}

	UObject* FObjectWorld::FindInOuter(const UObject* Outer, int32 Len, const TCHAR* Text) const
	{
		// A name the pool does not know names no object.
		const FName Known(Len, Text, FNAME_Find);
		return Known.IsNone() ? nullptr : FindInOuter(Outer, Known);
	}

	const TArray<UObject*>* FObjectWorld::FindByName(FName Name) const
	{
		return NameIndex.Find(Name);
	}

	FString StripCppPrefix(const TCHAR* CppName)
	{
		FString Name(CppName);
		// Drops one leading U, A or F only when an upper-case letter follows: UObject gives Object
		// and AActor gives Actor, while Apple stays as it is.
		if (Name.Len() > 1 && (Name[0] == TEXT('U') || Name[0] == TEXT('A') || Name[0] == TEXT('F')) && FChar::IsUpper(Name[1]))
		{
			Name.RightChopInline(1);
		}
		return Name;
	}

	namespace
	{
		void CollectArchetypeInners(UObject* Archetype, UObject* Object, TMap<UObject*, UObject*>& OutMap)
		{
			TArray<UObject*> ArchetypeInners;
			Archetype->GetInnerObjects(ArchetypeInners);
			for (UObject* Inner : ArchetypeInners)
			{
				// Pairs each archetype inner with the object's own inner of the same name, so
				// references copied from the archetype can be pointed at the object's subobjects.
				UObject* Namesake = FObjectWorld::Get().FindInOuter(Object, Inner->GetFName());
				if (Namesake && Namesake != Inner)
				{
					OutMap.Add(Inner, Namesake);
				}
			}
		}
	}

	void RemapReferences(UObject* Object, const TMap<UObject*, UObject*>& Map)
	{
		// An empty map skips the walk over every reference property.
		if (Map.Num() == 0)
		{
			return;
		}
		ForEachObjectReference(Object, [&Map](UObject*& Reference) {
			if (UObject* const* Replacement = Map.Find(Reference))
			{
				Reference = *Replacement;
			}
		});
	}

	void InitPropertiesFromArchetype(UObject* Object, UObject* Archetype)
	{
		if (!Archetype || Archetype == Object)
		{
			return;
		}
		for (FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			UStruct* Owner = Property->GetOwnerStruct();
			// Copies only properties declared in a struct that the archetype's class also derives
			// from: a parent-class archetype supplies the inherited properties, while those the
			// subclass adds keep their initialized values.
			if (Owner && Archetype->GetClass()->IsChildOf(Owner))
			{
				Property->CopyCompleteValue_InContainer(Object, Archetype);
			}
		}
		TMap<UObject*, UObject*> Map;
		// The copy left references to the archetype's inners in the object; these are now pointed
		// at the object's same-named inners.
		CollectArchetypeInners(Archetype, Object, Map);
		RemapReferences(Object, Map);
	}
}

using namespace UE::CoreUObject::Private;

// UObject

UObject::UObject()
{
	InitFromConstruction();
}

UObject::UObject(const FObjectInitializer& Initializer)
{
	(void)Initializer;
	InitFromConstruction();
}

void UObject::InitFromConstruction()
{
	// Every identity field comes from the innermost FConstructContext, so constructing a UObject
	// outside RunClassConstructor fails this check.
	FConstructContext* Context = FObjectConstruction::Top();
	checkf(Context != nullptr, TEXT("Objects are made with NewObject"));
	ClassPrivate = Context->Class;
	NamePrivate = Context->Name;
	OuterPrivate = Context->Outer;
	ObjectFlags = Context->Flags;
	ArchetypePrivate = Context->Archetype;
	// Registering in the base constructor gives the object its index and its place in its outer's
	// list before any derived constructor body runs.
	FObjectWorld::Get().Register(this);
}

UObject::~UObject() = default;

void UObject::__DefaultConstructor(const FObjectInitializer& Initializer)
{
	ConstructInPlace<UObject>(Initializer);
}

void UObject::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

UClass* UObject::StaticClass()
{
	// Built on the first call and cached; a null SuperClassFn makes UObject the root, and
	// CLASS_Abstract lets only its class default object be constructed (see CanConstructObject).
	static UClass* Registered = nullptr;
	if (Registered == nullptr)
	{
		FNativeClassParams Params;
		Params.CppName = TEXT("UObject");
		Params.PackageName = TEXT("/Script/CoreUObject");
		Params.ClassFlags = CLASS_Abstract;
		Params.Size = (int32)sizeof(UObject);
		Params.Alignment = (int32)alignof(UObject);
		Params.Constructor = &UObject::__DefaultConstructor;
		Params.RegisterFields = &UObject::StaticRegisterFields;
		Params.SuperClassFn = nullptr;
		RegisterNativeClass(Registered, Params);
	}
	return Registered;
}
static FPendingClassRegistration GPendingRegistration_UObject(&UObject::StaticClass);

UPackage* UObject::GetPackage() const
{
	// Follows outers to the top; the result is null when that top object is not a package.
	const UObject* Top = this;
	while (Top->OuterPrivate)
	{
		Top = Top->OuterPrivate;
	}
	return Top->IsA(UPackage::StaticClass()) ? (UPackage*)Top : nullptr;
}

UObject* UObject::GetOutermostObject() const
{
	UObject* Top = const_cast<UObject*>(this);
	// Stops at the object just below the package: for /Game/A.A:Sub it returns A, and with no
	// package above it returns the topmost object.
	while (Top->OuterPrivate && !Top->OuterPrivate->IsA(UPackage::StaticClass()))
	{
		Top = Top->OuterPrivate;
	}
	return Top;
}

UObject* UObject::GetTypedOuter(const UClass* Target) const
{
	// Starts at the outer, so this object never matches itself; IsIn below does the same.
	for (UObject* Next = OuterPrivate; Next; Next = Next->OuterPrivate)
	{
		if (Next->IsA(Target))
		{
			return Next;
		}
	}
	return nullptr;
}

bool UObject::IsIn(const UObject* SomeOuter) const
{
	for (UObject* Next = OuterPrivate; Next; Next = Next->OuterPrivate)
	{
		if (Next == SomeOuter)
		{
			return true;
		}
	}
	return false;
}

bool UObject::IsInPackage(const UPackage* SomePackage) const
{
	// A package is not reported as inside itself, and a null package matches nothing.
	return SomePackage && GetPackage() == SomePackage && (const UObject*)SomePackage != this;
}

void UObject::GetPathName(const UObject* StopOuter, FString& ResultString) const
{
	// Example: package /Game/A holding asset A holding Sub holding Inner gives
	// /Game/A.A:Sub.Inner; ':' follows an outer that is not a package but sits directly in one.
	// This object being StopOuter gives None.
	if (this == StopOuter)
	{
		ResultString += TEXT("None");
		return;
	}
	UObject* Outer = OuterPrivate;
	if (Outer && Outer != StopOuter)
	{
		Outer->GetPathName(StopOuter, ResultString);
		UObject* OuterOuter = Outer->OuterPrivate;
		const bool bOuterIsTopLevelAsset = !Outer->IsA(UPackage::StaticClass()) && OuterOuter && OuterOuter->IsA(UPackage::StaticClass());
		ResultString.AppendChar(bOuterIsTopLevelAsset ? TEXT(':') : TEXT('.'));
	}
	NamePrivate.AppendString(ResultString);
}

FString UObject::GetPathName(const UObject* StopOuter) const
{
	FString Result;
	GetPathName(StopOuter, Result);
	return Result;
}

FString UObject::GetFullName(const UObject* StopOuter) const
{
	// The class name, a space, then the path; a null class prints None.
	return (ClassPrivate ? ClassPrivate->GetName() : FString(TEXT("None"))) + TEXT(" ") + GetPathName(StopOuter);
}

bool UObject::IsTemplate(EObjectFlags TemplateTypes) const
{
	// Tests this object and every outer, so anything inside a class default object or archetype
	// counts when those flags are asked for.
	for (const UObject* Test = this; Test; Test = Test->OuterPrivate)
	{
		if (Test->HasAnyFlags(TemplateTypes))
		{
			return true;
		}
	}
	return false;
}

bool UObject::IsAsset() const
{
	// A class is never an asset of its own: a generated class belongs to the Blueprint that made it.
	return !IsA(UClass::StaticClass()) && HasAnyFlags(RF_Public) && !HasAnyFlags(RF_ClassDefaultObject | RF_Transient) && OuterPrivate && OuterPrivate->IsA(UPackage::StaticClass()) && OuterPrivate != (UObject*)GetTransientPackage();
}

void UObject::MarkAsGarbage()
{
	if (bGarbage)
	{
		return;
	}
	// The inners leave this object's list with it (each would otherwise search the list for itself).
	TArray<UObject*> Inners = MoveTemp(InnerObjects);
	// BeginDestroy runs before the object is unhashed or flagged; the inner list was already moved
	// out, so this object has none afterwards.
	BeginDestroy();
	FObjectWorld::Get().UnhashGarbage(this);
	bGarbage = true;
	for (UObject* Inner : Inners)
	{
		Inner->MarkAsGarbage();
	}
	// Broadcast after the recursion, so listeners hear of this object only once all its inners are
	// marked and announced.
	FCoreUObjectDelegates::GetOnObjectDestroyed().Broadcast(this);
}

void UObject::ClearGarbage()
{
	if (!bGarbage)
	{
		return;
	}
	bGarbage = false;
	// Rehashed only when no live object holds its outer and name, so a replacement made while it
	// was garbage keeps the name and the revived object stays out of the lists.
	if (FObjectWorld::Get().FindInOuter(OuterPrivate, NamePrivate) == nullptr)
	{
		FObjectWorld::Get().Rehash(this);
	}
	// Iterates a copy: each revived inner's Rehash appends to this object's InnerObjects.
	for (UObject* Inner : TArray<UObject*>(InnerObjects))
	{
		Inner->ClearGarbage();
	}
}

void UObject::AddToRoot()
{
	++RootCount;
}

void UObject::RemoveFromRoot()
{
	// Roots are counted: each AddToRoot needs its own RemoveFromRoot, and extra removals stop at
	// zero.
	if (RootCount > 0)
	{
		--RootCount;
	}
}

bool UObject::IsValidLowLevel() const
{
	const FObjectWorld& World = FObjectWorld::Get();
	// True only while the slot at InternalIndex still holds this object; ReleaseSlot sets
	// INDEX_NONE, and a reused slot holds another object.
	return InternalIndex >= 0 && InternalIndex < World.Objects.Num() && World.Objects[InternalIndex].Object == this && ClassPrivate != nullptr;
}

bool UObject::IsValidLowLevelFast(bool bRecursive) const
{
	(void)bRecursive;
	return IsValidLowLevel();
}

bool UObject::IsA(const UClass* SomeBase) const
{
	return ClassPrivate && ClassPrivate->IsChildOf(SomeBase);
}

UObject* UObject::GetArchetype() const
{
	// Order: an explicit archetype that is not garbage; for a class default object, the
	// superclass's default object (null at the root); for a default subobject, the same-named
	// object of the same class inside its outer's archetype; otherwise the class default object.
	if (ArchetypePrivate && !ArchetypePrivate->IsGarbage())
	{
		return ArchetypePrivate;
	}
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		UClass* Super = ClassPrivate ? ClassPrivate->GetSuperClass() : nullptr;
		return Super ? Super->GetDefaultObject() : nullptr;
	}
	if (HasAnyFlags(RF_DefaultSubObject) && OuterPrivate)
	{
		if (UObject* OuterArchetype = OuterPrivate->GetArchetype())
		{
			UObject* Namesake = FObjectWorld::Get().FindInOuter(OuterArchetype, NamePrivate);
			if (Namesake && Namesake != this && Namesake->GetClass() == ClassPrivate)
			{
				return Namesake;
			}
		}
	}
	return ClassPrivate ? ClassPrivate->GetDefaultObject() : nullptr;
}

bool UObject::IsBasedOnArchetype(const UObject* SomeObject) const
{
	for (UObject* Template = GetArchetype(); Template; Template = Template->GetArchetype())
	{
		if (Template == SomeObject)
		{
			return true;
		}
	}
	return false;
}

UFunction* UObject::FindFunction(FName InName) const
{
	return ClassPrivate ? ClassPrivate->FindFunctionByName(InName) : nullptr;
}

UFunction* UObject::FindFunctionChecked(FName InName) const
{
	UFunction* Result = FindFunction(InName);
	check(Result);
	return Result;
}

void UObject::ProcessEvent(UFunction* Function, void* Parms)
{
	if (Function)
	{
		Function->Invoke(this, Parms);
	}
}

UObject* UObject::CreateDefaultSubobject(FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault, bool bIsRequired, bool bIsTransient)
{
	(void)ReturnType;
	(void)bIsRequired;
	UClass* ClassToCreate = ClassToCreateByDefault;
	// A null or abstract class logs an error and creates nothing.
	if (!ClassToCreate || ClassToCreate->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogUObject, Error, TEXT("Cannot create default sub-object %s of abstract class"), *SubobjectFName.ToString());
		return nullptr;
	}
	// The owner's propagating flags pass down, and a subobject of a class default object or
	// archetype is itself an archetype, so GetArchetype can resolve an instance's same-named
	// subobject to it.
	EObjectFlags SubFlags = (EObjectFlags)((ObjectFlags & RF_PropagateToSubObjects) | RF_DefaultSubObject);
	if (HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject))
	{
		SubFlags |= RF_ArchetypeObject;
	}
	if (bIsTransient)
	{
		SubFlags |= RF_Transient;
	}
	FStaticConstructObjectParameters Params(ClassToCreate);
	Params.Outer = this;
	Params.Name = SubobjectFName;
	Params.SetFlags = SubFlags;
	return StaticConstructObject_Internal(Params);
}

UObject* UObject::GetDefaultSubobjectByName(FName ToFind) const
{
	UObject* Found = FObjectWorld::Get().FindInOuter(this, ToFind);
	// Only an inner marked RF_DefaultSubObject counts; any other inner of that name gives null.
	return Found && Found->HasAnyFlags(RF_DefaultSubObject) ? Found : nullptr;
}

void UObject::GetDefaultSubobjects(TArray<UObject*>& OutDefaultSubobjects) const
{
	// Clears the output first, unlike the GetObjects functions, which append.
	OutDefaultSubobjects.Reset();
	for (UObject* Inner : InnerObjects)
	{
		if (Inner->HasAnyFlags(RF_DefaultSubObject) && !Inner->IsGarbage())
		{
			OutDefaultSubobjects.Add(Inner);
		}
	}
}

void UObject::GetInnerObjects(TArray<UObject*>& OutInners) const
{
	OutInners = InnerObjects;
	// UnhashGarbage leaves garbage in its outer's list while a batch is open, so copies taken then
	// drop it.
	if (FObjectWorld::Get().BatchedUnhashDepth > 0)
	{
		OutInners.RemoveAll([](const UObject* Inner) { return Inner->IsGarbage(); });
	}
}

bool UObject::Rename(const TCHAR* InName, UObject* NewOuter, ERenameFlags Flags)
{
	UObject* TargetOuter = NewOuter ? NewOuter : OuterPrivate;
	// Refuses a move under this object or any of its own inners, which would make the outer chain
	// a loop.
	for (UObject* Check = TargetOuter; Check; Check = Check->OuterPrivate)
	{
		if (Check == this)
		{
			return false;
		}
	}
	// A null name asks MakeUniqueObjectName for a ClassName_N in the target outer; a name that is
	// None is refused.
	FName NewName = InName ? FName(InName) : MakeUniqueObjectName(TargetOuter, ClassPrivate);
	if (NewName.IsNone())
	{
		return false;
	}
	// A package without an outer needs a valid long package name or must at least begin with /.
	if (IsA(UPackage::StaticClass()) && TargetOuter == nullptr && !FPackageName::IsValidLongPackageName(NewName.ToString(), true) && !NewName.ToString().StartsWith(TEXT("/")))
	{
		return false;
	}
	UObject* Existing = FObjectWorld::Get().FindInOuter(TargetOuter, NewName);
	if (Existing && Existing != this)
	{
		return false;
	}
	// REN_Test returns once every check has passed, changing nothing.
	if ((Flags & REN_Test) != 0)
	{
		return true;
	}
	if ((Flags & REN_NonTransactional) == 0)
	{
		// Modify runs before the change so the transaction holds the old outer and name.
		Modify(false);
	}
	UObject* OldOuter = OuterPrivate;
	const FName OldName = NamePrivate;
	if ((Flags & REN_DoNotDirty) == 0)
	{
		// Dirtying before and after the move marks both the old and the new package, since
		// GetPackage follows the current outers.
		MarkPackageDirty();
	}
	FObjectWorld::Get().Rehash(this, TargetOuter, NewName);
	if ((Flags & REN_DoNotDirty) == 0)
	{
		MarkPackageDirty();
	}
	// PostRename and the broadcast get the old outer and name; the object already carries the new
	// ones.
	PostRename(OldOuter, OldName);
	FCoreUObjectDelegates::GetOnObjectRenamed().Broadcast(this, OldOuter, OldName);
	return true;
}

bool UObject::Modify(bool bAlwaysMarkDirty)
{
	bool bSavedToTransactionBuffer = false;
	if (CanModify())
	{
		// Garbage does nothing here; otherwise the object is saved only when an undo buffer is
		// set, no transaction is being applied and it is transactional, and the return value says
		// whether that happened.
		if (GUndo && !GIsTransacting && HasAnyFlags(RF_Transactional))
		{
			GUndo->SaveObject(this);
			bSavedToTransactionBuffer = true;
		}
		if (bAlwaysMarkDirty)
		{
			MarkPackageDirty();
		}
		// Asked first so that a Modify nobody listens to writes nothing shared.
		if (FCoreUObjectDelegates::OnObjectModified.IsBound())
		{
			FCoreUObjectDelegates::OnObjectModified.Broadcast(this);
		}
	}
	return bSavedToTransactionBuffer;
}

bool UObject::CanModify() const
{
	return !bGarbage;
}

bool UObject::MarkPackageDirty() const
{
	UPackage* Package = GetPackage();
	// Nothing is dirtied for objects outside a package, during loading, in the transient package
	// or any transient package, or in packages flagged PKG_CompiledIn; false then.
	if (!Package || IsLoading() || Package == GetTransientPackage() || Package->HasAnyFlags(RF_Transient) || Package->HasAnyPackageFlags(PKG_CompiledIn))
	{
		return false;
	}
	const bool bWasDirty = Package->IsDirty();
	Package->SetDirtyFlag(true);
	// The event gets the previous state, so listeners can tell a first dirtying from a repeat.
	UPackage::PackageMarkedDirtyEvent.Broadcast(Package, bWasDirty);
	return true;
}

void UObject::PreEditChange(FProperty* PropertyAboutToChange)
{
	(void)PropertyAboutToChange;
	Modify();
}

void UObject::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	FCoreUObjectDelegates::GetOnObjectPropertyChanged().Broadcast(this, PropertyChangedEvent);
}

void UObject::PostEditChange()
{
	FPropertyChangedEvent Event(nullptr);
	PostEditChangeProperty(Event);
}

void UObject::PostEditUndo()
{
	PostEditChange();
}

void UObject::PostEditImport()
{
}

void UObject::PostRename(UObject* OldOuter, const FName OldName)
{
	(void)OldOuter;
	(void)OldName;
}

void UObject::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	// Each searchable property becomes an alphabetical tag holding its exported text under the
	// property's name.
	for (FProperty* Property = GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (Property->HasAnyPropertyFlags(CPF_AssetRegistrySearchable))
		{
			FString Value;
			Property->ExportTextItem_Direct(Value, Property->ContainerPtrToValuePtr<void>(this), nullptr, const_cast<UObject*>(this), PPF_None);
			OutTags.Add(FAssetRegistryTag(Property->GetFName(), Value, FAssetRegistryTag::TT_Alphabetical));
		}
	}
}

void UObject::PostDuplicate(bool bDuplicateForPIE)
{
	(void)bDuplicateForPIE;
}

void UObject::PostInitProperties()
{
}

void UObject::PostLoad()
{
}

void UObject::PostLoadPackageText(FOutputDevice* Warn)
{
	(void)Warn;
}

void UObject::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	(void)InThis;
	(void)Collector;
}

void UObject::FinishDestroy()
{
}

void UObject::BeginDestroy()
{
}

void UObject::ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form)
{
	(void)Out;
	(void)Indent;
	(void)Form;
}

void UObject::ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn)
{
	// A record of a kind this object does not hold (a hand edit, a record of another version): whoever reads the text names it.
	if (Warn)
	{
		// The record is trimmed and cut to 80 characters with ... added, e.g. a 100-character
		// record shows its first 80; a null Warn drops it silently.
		const FString Record = FString(SourceText).TrimStartAndEnd();
		Warn->Logf(ELogVerbosity::Warning, TEXT("%s: the record \"CustomProperties %s%s\" is no record this object holds; it is not kept"), *GetPathName(), *Record.Left(80),
			Record.Len() > 80 ? TEXT("...") : TEXT(""));
	}
}

FString UObject::GetDetailedInfo() const
{
	return GetFullName();
}

void UObject::GetResourceSizeEx(FResourceSizeEx& CumulativeResourceSize)
{
	(void)CumulativeResourceSize;
}

bool IsValid(const UObject* Test)
{
	return Test != nullptr && !Test->IsGarbage();
}

UClass* FObjectInitializer::GetClass() const
{
	return Obj ? Obj->GetClass() : nullptr;
}

FObjectInitializer& FObjectInitializer::Get()
{
	// Valid only inside a constructor run by RunClassConstructor; returns the innermost
	// construction's initializer.
	FConstructContext* Context = FObjectConstruction::Top();
	checkf(Context != nullptr, TEXT("FObjectInitializer::Get called outside a constructor"));
	return Context->Initializer;
}

// Construction

FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName)
{
	// The base is BaseName without its number, else the class name, else Object.
	FString Base = BaseName.IsNone() ? (Class ? Class->GetName() : FString(TEXT("Object"))) : BaseName.GetPlainNameString();
	UClass* MutableClass = const_cast<UClass*>(Class);
	int32 LocalCounter = 0;
	// With a class, the counter is its ClassUnique, kept across calls and outers and advanced on
	// every try: ClassUnique 3 with Foo_3 taken here returns Foo_4 and leaves 5. Without a class
	// each call starts at 0.
	int32& Counter = MutableClass ? MutableClass->ClassUnique : LocalCounter;
	while (true)
	{
		const FName Candidate(*FString::Printf(TEXT("%s_%d"), *Base, Counter++));
		if (FObjectWorld::Get().FindInOuter(Outer, Candidate) == nullptr)
		{
			return Candidate;
		}
	}
}

namespace
{
	/** Whether an object of Class may be made in Outer; says why not in the log. */
	bool CanConstructObject(const UClass* Class, const UObject* Outer, bool bIsCDO)
	{
		if (Class->HasAnyClassFlags(CLASS_Abstract) && !bIsCDO)
		{
			UE_LOG(LogUObject, Error, TEXT("Cannot create an object of abstract class %s"), *Class->GetName());
			return false;
		}
		// ClassWithin is enforced only when an outer exists and this is not a class default
		// object.
		if (Class->ClassWithin && Outer && !bIsCDO && !Outer->IsA(Class->ClassWithin))
		{
			UE_LOG(LogUObject, Error, TEXT("Objects of class %s must be inside a %s"), *Class->GetName(), *Class->ClassWithin->GetName());
			return false;
		}
		if (!Class->ClassConstructor)
		{
			UE_LOG(LogUObject, Error, TEXT("Class %s has no constructor (not bound)"), *Class->GetName());
			return false;
		}
		return true;
	}

	void ReplaceExistingObject(UObject* Outer, FName Name)
	{
		// The old object is first moved into the transient package under a generated name, with no
		// redirector, transaction or dirtying, which frees the name for the new object; it is then
		// marked garbage.
		if (UObject* Existing = FObjectWorld::Get().FindInOuter(Outer, Name))
		{
			// Replaced: the old object leaves the world (pointers to it stay safe).
			UE_LOG(LogUObject, Verbose, TEXT("Replacing %s"), *Existing->GetPathName());
			Existing->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
			Existing->MarkAsGarbage();
		}
	}

	/** Where a new object's default values come from when no template is given. */
	UObject* FindDefaultArchetype(UClass* Class, UObject* Outer, FName Name, bool bIsCDO)
	{
		if (bIsCDO)
		{
			UClass* Super = Class->GetSuperClass();
			// A class default object takes its superclass's defaults when its class is not native,
			// has properties beyond its native part or was compiled from a Blueprint; a purely
			// native one gets none.
			const bool bNeedsSuperDefaults = !Class->HasAnyClassFlags(CLASS_Native) || Class->GetPropertiesSize() > Class->GetNativeDataSize() || Class->HasAnyClassFlags(CLASS_CompiledFromBlueprint);
			return (Super && bNeedsSuperDefaults) ? Super->GetDefaultObject() : nullptr;
		}
		UObject* Archetype = nullptr;
		FConstructContext* OuterContext = FObjectConstruction::Top();
		// When the outer is the object whose constructor is running now, this is a subobject made
		// in that constructor, and its archetype is the same-named object of the same class in the
		// outer's stored archetype.
		if (OuterContext && OuterContext->Memory == (void*)Outer)
		{
			UObject* OuterArchetype = FObjectConstruction::GetStoredArchetype(Outer);
			if (OuterArchetype)
			{
				UObject* Namesake = FObjectWorld::Get().FindInOuter(OuterArchetype, Name);
				if (Namesake && Namesake->GetClass() == Class)
				{
					Archetype = Namesake;
				}
			}
		}
		const bool bPureNative = Class->HasAnyClassFlags(CLASS_Native) && !Class->HasAnyClassFlags(CLASS_CompiledFromBlueprint) && Class->GetPropertiesSize() <= Class->GetNativeDataSize();
		// Otherwise the class default object, except for purely native classes.
		if (!Archetype && !bPureNative)
		{
			Archetype = Class->GetDefaultObject();
		}
		return Archetype;
	}

	/** Runs the class constructor and the declared subobjects on fresh memory. */
	UObject* RunClassConstructor(UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags, UObject* Archetype)
	{
		void* Memory = FObjectConstruction::AllocateObjectMemory(Class);
		FConstructContext Context;
		Context.Class = Class;
		Context.Outer = Outer;
		Context.Name = Name;
		Context.Flags = Flags;
		Context.Archetype = Archetype;
		Context.Memory = Memory;
		Context.Initializer = FObjectInitializer((UObject*)Memory, Archetype);
		// Pushed before the class constructor so UObject's constructor finds it, kept while
		// CreateDeclaredSubobjects runs, and popped before returning, as the context lives on this
		// stack frame.
		FObjectConstruction::Stack().Add(&Context);
		Class->ClassConstructor(Context.Initializer);
		CreateDeclaredSubobjects((UObject*)Memory);
		FObjectConstruction::Stack().Pop();
		UObject* Object = (UObject*)Memory;
		// Records the alignment and the class layout version on the object; ForEachObjectReference
		// compares that version with the class's current one.
		FObjectConstruction::SetAllocation(Object, (uint32)FObjectConstruction::GetAllocationAlignment(Class), Class->GetLayoutVersion());
		return Object;
	}

	/** Gives the properties the constructor does not set their values: zero, the archetype's, the declared defaults. */
	void InitializeProperties(UObject* Object, UClass* Class, UObject* Archetype, bool bIsCDO)
	{
		// Properties that are not native members are initialized first, then the archetype's
		// values are copied, then a class default object gets its declared defaults;
		// PostInitProperties sees the finished values.
		for (FProperty* Property = Class->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (!Property->IsNativeMember())
			{
				Property->InitializeValue_InContainer(Object);
			}
		}
		if (Archetype)
		{
			InitPropertiesFromArchetype(Object, Archetype);
		}
		if (bIsCDO)
		{
			ApplyDeclaredClassDefaults(Object);
		}
		Object->PostInitProperties();
	}
}

UObject* StaticConstructObject_Internal(const FStaticConstructObjectParameters& Params)
{
	UClass* Class = const_cast<UClass*>(Params.Class);
	check(Class);
	UObject* Outer = Params.Outer;
	const bool bIsPackage = Class->IsChildOf(UPackage::StaticClass());
	// Only packages may lack an outer; anything else goes into the transient package.
	if (!Outer && !bIsPackage)
	{
		Outer = GetTransientPackage();
	}
	const bool bIsCDO = (Params.SetFlags & RF_ClassDefaultObject) != RF_NoFlags;
	if (!CanConstructObject(Class, Outer, bIsCDO))
	{
		return nullptr;
	}

	// The name is settled and any object holding it replaced before construction, so the new
	// object registers under a free name.
	FName Name = Params.Name.IsNone() ? MakeUniqueObjectName(Outer, Class) : Params.Name;
	ReplaceExistingObject(Outer, Name);
	UObject* Archetype = Params.Template ? Params.Template : FindDefaultArchetype(Class, Outer, Name, bIsCDO);
	UObject* Object = RunClassConstructor(Class, Outer, Name, Params.SetFlags, Archetype);
	InitializeProperties(Object, Class, Archetype, bIsCDO);
	// Objects a package load makes were there before the edit: undoing or cancelling it keeps them.
	if (GUndo && !GIsTransacting && Object->HasAnyFlags(RF_Transactional) && FObjectWorld::Get().LoadingDepth == 0)
	{
		GUndo->ObjectCreated(Object);
	}
	FCoreUObjectDelegates::GetOnObjectCreated().Broadcast(Object);
	return Object;
}

// Finding

namespace
{
	bool ClassMatches(const UObject* Object, const UClass* Class, bool bExactClass)
	{
		// A null class matches any object.
		if (!Class)
		{
			return true;
		}
		return bExactClass ? Object->GetClass() == Class : Object->IsA(Class);
	}
}

UObject* StaticFindObjectFast(UClass* Class, UObject* InOuter, FName InName, bool bExactClass)
{
	UObject* Found = FObjectWorld::Get().FindInOuter(InOuter, InName);
	return Found && ClassMatches(Found, Class, bExactClass) ? Found : nullptr;
}

UObject* StaticFindObjectFastSafe(UClass* Class, UObject* InOuter, FName InName, bool bExactClass)
{
	return StaticFindObjectFast(Class, InOuter, InName, bExactClass);
}

UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool bExactClass)
{
	if (!Name || !*Name)
	{
		return nullptr;
	}
	// The path is walked where it lies: loading a package resolves tens of thousands of them.
	const TCHAR* Begin = Name;
	const TCHAR* End = Name + FCString::Strlen(Name);
	// Whitespace is trimmed at both ends, and None in any case means no object.
	while (End > Begin && FChar::IsWhitespace(End[-1]))
	{
		--End;
	}
	while (Begin < End && FChar::IsWhitespace(*Begin))
	{
		++Begin;
	}
	if (End - Begin == 4 && FCString::Strnicmp(Begin, TEXT("None"), 4) == 0)
	{
		return nullptr;
	}
	const auto NextSeparator = [End](const TCHAR* From)
	{
		while (From < End && *From != TEXT('.') && *From != TEXT(':'))
		{
			++From;
		}
		return From;
	};
	FObjectWorld& World = FObjectWorld::Get();
	UObject* Current = InOuter;
	const TCHAR* Cursor = Begin;
	if (!InOuter)
	{
		// "/Game/A/B.B:Sub.Inner": the package, then the object names below it.
		const TCHAR* const PackageEnd = NextSeparator(Begin);
		Current = World.FindInOuter(nullptr, int32(PackageEnd - Begin), Begin);
		if (!Current)
		{
			return nullptr;
		}
		// A bare package name returns the package itself.
		if (PackageEnd == End)
		{
			return ClassMatches(Current, Class, bExactClass) ? Current : nullptr;
		}
		Cursor = PackageEnd + 1;
	}
	for (;;)
	{
		const TCHAR* const PartEnd = NextSeparator(Cursor);
		// An empty part, as in A..B or after a trailing separator, finds nothing; '.' and ':' are
		// treated alike, each part resolved with FindInOuter under the object found before it.
		if (PartEnd == Cursor)
		{
			return nullptr;
		}
		Current = World.FindInOuter(Current, int32(PartEnd - Cursor), Cursor);
		if (!Current)
		{
			return nullptr;
		}
		if (PartEnd == End)
		{
			break;
		}
		Cursor = PartEnd + 1;
	}
	return ClassMatches(Current, Class, bExactClass) ? Current : nullptr;
}

UObject* FindObjectWithOuter(const UObject* Outer, const UClass* ClassToLookFor, FName NameToLookFor)
{
	// Returns the first live inner that passes both tests; a null class or a None name matches
	// anything.
	const TArray<UObject*>& Inners = FObjectWorld::InnersOf(Outer);
	for (UObject* Inner : Inners)
	{
		if (!Inner->IsGarbage() && (!ClassToLookFor || Inner->IsA(ClassToLookFor)) && (NameToLookFor.IsNone() || Inner->GetFName() == NameToLookFor))
		{
			return Inner;
		}
	}
	return nullptr;
}

UObject* StaticFindFirstObject(UClass* Class, const TCHAR* Name, EFindFirstObjectOptions Options, ELogVerbosity::Type AmbiguousMessageVerbosity, const TCHAR* InCurrentOperation)
{
	(void)AmbiguousMessageVerbosity;
	(void)InCurrentOperation;
	if (!Name || !*Name)
	{
		return nullptr;
	}
	const bool bExact = EnumHasAnyFlags(Options, EFindFirstObjectOptions::ExactClass);
	FString Text(Name);
	// A name containing / or . is a path for StaticFindObject; otherwise the name index lists the
	// live objects of that name in the order they were hashed.
	if (Text.Contains(TEXT("/")) || Text.Contains(TEXT(".")))
	{
		return StaticFindObject(Class, nullptr, Name, bExact);
	}
	const FName Known(Name, FNAME_Find);
	const TArray<UObject*>* Named = Known.IsNone() ? nullptr : FObjectWorld::Get().FindByName(Known);
	if (!Named)
	{
		return nullptr;
	}
	UObject* First = nullptr;
	for (UObject* Candidate : *Named)
	{
		if (!ClassMatches(Candidate, Class, bExact))
		{
			continue;
		}
		// With NativeFirst, the first native class or object in a compiled-in package returns at
		// once and the first match of any kind is kept as fallback; without it the first match
		// returns.
		if (EnumHasAnyFlags(Options, EFindFirstObjectOptions::NativeFirst))
		{
			const UPackage* Package = Candidate->GetPackage();
			const bool bNative = (Candidate->IsA(UClass::StaticClass()) && ((UClass*)Candidate)->HasAnyClassFlags(CLASS_Native)) || (Package && Package->HasAnyPackageFlags(PKG_CompiledIn));
			if (bNative)
			{
				return Candidate;
			}
		}
		if (!First)
		{
			First = Candidate;
			if (!EnumHasAnyFlags(Options, EFindFirstObjectOptions::NativeFirst))
			{
				return First;
			}
		}
	}
	return First;
}

void ForEachObjectOfClass(const UClass* ClassToLookFor, TFunctionRef<void(UObject*)> Operation, bool bIncludeDerivedClasses, EObjectFlags ExcludeFlags)
{
	FObjectWorld& World = FObjectWorld::Get();
	// The objects of the class as they are now: ones the operation makes are not visited.
	TArray<int32> Indexes;
	World.GatherIndexesOfClass(ClassToLookFor, bIncludeDerivedClasses, Indexes);
	for (const int32 Index : Indexes)
	{
		// Each object is re-checked when visited: an earlier Operation call may have released it,
		// marked it garbage or changed its class, leaving the slot empty or different.
		UObject* Object = World.Objects[Index].Object;
		if (Object && !Object->IsGarbage() && !Object->HasAnyFlags(ExcludeFlags) && (bIncludeDerivedClasses ? Object->IsA(ClassToLookFor) : Object->GetClass() == ClassToLookFor))
		{
			Operation(Object);
		}
	}
}

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses, EObjectFlags ExcludeFlags)
{
	ForEachObjectOfClass(ClassToLookFor, [&Results](UObject* Object) { Results.Add(Object); }, bIncludeDerivedClasses, ExcludeFlags);
}

void ForEachObjectWithOuter(const UObject* Outer, TFunctionRef<void(UObject*)> Operation, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	if (!Outer)
	{
		return;
	}
	// A copy, so the operation may add or remove inners of Outer; the visit counter takes every
	// copied inner, garbage included.
	const TArray<UObject*> Inners = FObjectWorld::InnersOf(Outer);
	UE::CoreUObject::Private::GObjectsVisitedByWalks += Inners.Num();
	for (UObject* Inner : Inners)
	{
		if (Inner->IsGarbage())
		{
			continue;
		}
		if (!Inner->HasAnyFlags(ExclusionFlags))
		{
			Operation(Inner);
		}
		// Descends depth first into each live inner, including those the exclusion flags kept from
		// the operation.
		if (bIncludeNestedObjects)
		{
			ForEachObjectWithOuter(Inner, Operation, true, ExclusionFlags);
		}
	}
}

void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	ForEachObjectWithOuter(Outer, [&Results](UObject* Object) { Results.Add(Object); }, bIncludeNestedObjects, ExclusionFlags);
}

void GetObjectsWithPackage(const UPackage* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	GetObjectsWithOuter(Outer, Results, bIncludeNestedObjects, ExclusionFlags);
}

namespace
{
	/** ForEachObjectWithOuter that stops once Operation returns false; false then. */
	bool ForEachObjectWithOuterWhile(const UObject* Outer, TFunctionRef<bool(UObject*)> Operation, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
	{
		const TArray<UObject*> Inners = FObjectWorld::InnersOf(Outer);
		for (UObject* Inner : Inners)
		{
			++UE::CoreUObject::Private::GObjectsVisitedByWalks;
			if (Inner->IsGarbage())
			{
				continue;
			}
			// Stops at the first false from Operation or from a nested walk and passes false up.
			if ((!Inner->HasAnyFlags(ExclusionFlags) && !Operation(Inner)) || (bIncludeNestedObjects && !ForEachObjectWithOuterWhile(Inner, Operation, true, ExclusionFlags)))
			{
				return false;
			}
		}
		return true;
	}
}

void ForEachObjectWithPackage(const UPackage* Outer, TFunctionRef<bool(UObject*)> Operation, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	if (Outer)
	{
		ForEachObjectWithOuterWhile(Outer, Operation, bIncludeNestedObjects, ExclusionFlags);
	}
}

void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive)
{
	for (UClass* Class : FObjectWorld::Get().Classes)
	{
		// Skips the class itself and garbage classes; without bRecursive only direct children
		// count. Results are appended.
		if (Class == ClassToLookFor || Class->IsGarbage())
		{
			continue;
		}
		if (bRecursive ? Class->IsChildOf(ClassToLookFor) : Class->GetSuperClass() == ClassToLookFor)
		{
			Results.Add(Class);
		}
	}
}

void ForEachObjectReference(UObject* Object, TFunctionRef<void(UObject*& Reference)> Visitor)
{
	// Values laid out by an older version of the class cannot be read with today's properties.
	if (!Object || !Object->GetClass() || FObjectConstruction::GetClassLayoutVersion(Object) != Object->GetClass()->GetLayoutVersion())
	{
		return;
	}
	for (FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (!Property->ContainsObjectReference())
		{
			continue;
		}
		// Each element of a static array is visited separately at its own offset.
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			Property->VisitObjectReferences(Property->ContainerPtrToValuePtr<void>(Object, Index), Visitor);
		}
	}
}

void CopyPropertiesForUnrelatedObjects(UObject* Source, UObject* Destination)
{
	if (!Source || !Destination)
	{
		return;
	}
	for (FProperty* Property = Destination->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		FProperty* SourceProperty = Source->GetClass()->FindPropertyByName(Property->GetFName());
		// Matched by name, type and static array size: an int Count copies to an int Count, a
		// float Count is skipped. The destination's properties drive the loop, so source-only
		// properties are ignored.
		if (SourceProperty && SourceProperty->SameType(Property) && SourceProperty->ArrayDim == Property->ArrayDim)
		{
			for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
			{
				Property->CopySingleValue(Property->ContainerPtrToValuePtr<void>(Destination, Index), SourceProperty->ContainerPtrToValuePtr<void>(Source, Index));
			}
		}
	}
	TMap<UObject*, UObject*> Map;
	TArray<UObject*> SourceInners;
	Source->GetInnerObjects(SourceInners);
	for (UObject* Inner : SourceInners)
	{
		// References to the source's inners are then pointed at the destination's same-named
		// inners.
		if (UObject* Namesake = FObjectWorld::Get().FindInOuter(Destination, Inner->GetFName()))
		{
			Map.Add(Inner, Namesake);
		}
	}
	RemapReferences(Destination, Map);
}

namespace
{
	/**
	 * Native state (a node's pins and their links) travels into the copy as it travels to the
	 * clipboard and to packages: as the object's custom records, read back by the copy.
	 */
	void CopyCustomRecords(UObject* Source, UObject* Copy)
	{
		FString Custom;
		Source->ExportCustomProperties(Custom, 0, ECustomRecordForm::Compact);
		TArray<FString> Records;
		Custom.ParseIntoArrayLines(Records, true);
		for (FString& Record : Records)
		{
			Record.TrimStartInline();
			// Only lines starting with CustomProperties after leading spaces reach the copy, with
			// that word removed.
			if (Record.RemoveFromStart(TEXT("CustomProperties "), ESearchCase::CaseSensitive))
			{
				Copy->ImportCustomProperties(*Record, nullptr);
			}
		}
	}

	UObject* DuplicateRecursive(const UObject* Source, UObject* DestOuter, FName DestName, UClass* DestClass, TMap<UObject*, UObject*>& Map)
	{
		UObject* Existing = FObjectWorld::Get().FindInOuter(DestOuter, DestName);
		UObject* Copy = nullptr;
		// A default subobject the copy's constructor already made under this name and class is
		// reused rather than replaced by a fresh object.
		if (Existing && Existing->HasAnyFlags(RF_DefaultSubObject) && Existing->GetClass() == Source->GetClass())
		{
			Copy = Existing;
		}
		else
		{
			FStaticConstructObjectParameters Params(DestClass ? DestClass : Source->GetClass());
			Params.Outer = DestOuter;
			Params.Name = DestName;
			// The copy keeps the source's flags except the class default, archetype and root-set
			// marks.
			Params.SetFlags = (EObjectFlags)(Source->GetFlags() & ~(RF_ClassDefaultObject | RF_ArchetypeObject | RF_MarkAsRootSet));
			Copy = StaticConstructObject_Internal(Params);
		}
		if (!Copy)
		{
			return nullptr;
		}
		// Recorded before the inners are copied, so the map holds every source-to-copy pair once
		// the recursion ends.
		Map.Add(const_cast<UObject*>(Source), Copy);
		TArray<UObject*> Inners;
		Source->GetInnerObjects(Inners);
		// Inners are copied before the properties, so CopyPropertiesForUnrelatedObjects finds the
		// copy's inners to remap to; transient inners are not copied.
		for (UObject* Inner : Inners)
		{
			if (!Inner->HasAnyFlags(RF_Transient | RF_DuplicateTransient))
			{
				DuplicateRecursive(Inner, Copy, Inner->GetFName(), nullptr, Map);
			}
		}
		CopyPropertiesForUnrelatedObjects(const_cast<UObject*>(Source), Copy);
		CopyCustomRecords(const_cast<UObject*>(Source), Copy);
		return Copy;
	}
}

UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, const FName DestName, EObjectFlags FlagMask, UClass* DestClass)
{
	(void)FlagMask;
	if (!SourceObject)
	{
		return nullptr;
	}
	if (!DestOuter)
	{
		DestOuter = GetTransientPackage();
	}
	// Without a name the source's name is the base: a source Graph becomes Graph_N, with N from
	// the class counter.
	const FName Name = DestName.IsNone() ? MakeUniqueObjectName(DestOuter, SourceObject->GetClass(), SourceObject->GetFName()) : DestName;
	TMap<UObject*, UObject*> Map;
	UObject* Result = DuplicateRecursive(SourceObject, DestOuter, Name, DestClass, Map);
	// Every copy is remapped with the whole map, so references between any two copied objects
	// point at copies; PostDuplicate runs only after all remapping.
	for (const TPair<UObject*, UObject*>& Pair : Map)
	{
		RemapReferences(Pair.Value, Map);
	}
	for (const TPair<UObject*, UObject*>& Pair : Map)
	{
		Pair.Value->PostDuplicate(false);
	}
	return Result;
}

bool IsLoading()
{
	// LoadingDepth counts nested package loads; zero means none is running.
	return FObjectWorld::Get().LoadingDepth > 0;
}

TMulticastDelegate<void(UPackage*)>& FCoreUObjectDelegates::GetPackageDirtyStateChanged()
{
	return UPackage::PackageDirtyStateChangedEvent;
}

TMulticastDelegate<void(UObject*)>& FCoreUObjectDelegates::GetOnObjectCreated()
{
	// Each of these delegates is a function-local static, created on first request.
	static TMulticastDelegate<void(UObject*)> Delegate;
	return Delegate;
}

TMulticastDelegate<void(UObject*, UObject*, FName)>& FCoreUObjectDelegates::GetOnObjectRenamed()
{
	static TMulticastDelegate<void(UObject*, UObject*, FName)> Delegate;
	return Delegate;
}

TMulticastDelegate<void(UObject*)>& FCoreUObjectDelegates::GetOnObjectDestroyed()
{
	static TMulticastDelegate<void(UObject*)> Delegate;
	return Delegate;
}

TMulticastDelegate<void(UPackage*)>& FCoreUObjectDelegates::GetOnPackageLoaded()
{
	static TMulticastDelegate<void(UPackage*)> Delegate;
	return Delegate;
}

TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)>& FCoreUObjectDelegates::GetOnObjectPropertyChanged()
{
	static TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)> Delegate;
	return Delegate;
}

TMulticastDelegate<void()>& FCoreUObjectDelegates::GetPreGarbageCollectDelegate()
{
	static TMulticastDelegate<void()> Delegate;
	return Delegate;
}

// A static member rather than a function-local static; Modify tests IsBound before broadcasting.
TMulticastDelegate<void(UObject*)> FCoreUObjectDelegates::OnObjectModified;

TMulticastDelegate<void()>& FCoreUObjectDelegates::GetPostGarbageCollect()
{
	static TMulticastDelegate<void()> Delegate;
	return Delegate;
}

namespace UE::CoreUObject::Private
{
	uint64 GetObjectsVisitedByWalks()
	{
		return GObjectsVisitedByWalks;
	}

	int32 GetObjectArrayNum()
	{
		return FObjectWorld::Get().Objects.Num();
	}

	int32 GetLiveObjectCount()
	{
		const FObjectWorld& World = FObjectWorld::Get();
		// Slots minus freed slots: 10 slots with 3 freed gives 7 live objects.
		return World.Objects.Num() - World.FreeSlots.Num();
	}

	UObject* GetObjectAtIndex(int32 Index)
	{
		// A released slot gives null; Index must be below GetObjectArrayNum.
		return FObjectWorld::Get().Objects[Index].Object;
	}

	UObject* NextObjectInCreationOrder(int32& InOutPosition, int32& InOutSerialNumber)
	{
		return FObjectWorld::Get().NextInCreationOrder(InOutPosition, InOutSerialNumber);
	}

	void GetObjectIndexesOfClass(const UClass* Class, bool bIncludeDerivedClasses, TArray<int32>& OutIndexes)
	{
		FObjectWorld::Get().GatherIndexesOfClass(Class, bIncludeDerivedClasses, OutIndexes);
	}
}

// Feedback

FFeedbackContext* GWarn = nullptr;

void FFeedbackContext::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	(void)Category;
	Lines.Add(FString(V));
	// The mask drops flag bits from Verbosity; every line goes to Lines, Error or Fatal lines also
	// to Errors, Warning lines to Warnings.
	const ELogVerbosity::Type Level = (ELogVerbosity::Type)(Verbosity & ELogVerbosity::VerbosityMask);
	if (Level == ELogVerbosity::Error || Level == ELogVerbosity::Fatal)
	{
		Errors.Add(FString(V));
	}
	else if (Level == ELogVerbosity::Warning)
	{
		Warnings.Add(FString(V));
	}
}

namespace
{
	// Sends import reasons to the log when the caller gave no device.
	class FLogWarningDevice : public FOutputDevice
	{
	public:
		virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			(void)Verbosity;
			(void)Category;
			UE_LOG(LogUObject, Warning, TEXT("%s"), V);
		}
	};
}

FOutputDevice* GetImportWarningDevice()
{
	// GWarn when set, else a static device writing each line as a LogUObject warning.
	if (GWarn)
	{
		return GWarn;
	}
	static FLogWarningDevice Device;
	return &Device;
}
