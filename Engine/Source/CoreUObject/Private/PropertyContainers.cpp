/*
 * Implements the reflected struct, array, set and map value properties: their text export and
 * import, copying, comparing and object-reference visiting. Each container property reaches its
 * storage only through an FScriptContainerOps table. The generic tables built here store every
 * container as one FScriptArray of slots; a map slot is a key followed by its value at
 * ValueOffset, PairSize bytes in all. Sets and maps in generic storage are searched linearly, and
 * a table that supplies GetEntries is read through that callback instead of the raw array. Text
 * import goes through ImportList, which empties the container only after '(' is accepted, and then
 * reports keys or members that were given more than once.
 */
#include "ObjectWorldPrivate.h"
#include "UObject/GarbageCollection.h"
#include "PropertyTextUtils.h"
#include "UObject/ObjectText.h"
#include "UObject/UnrealType.h"

#include <cstring>
#include <new>

using namespace PropertyTextUtils;

namespace
{
	// Every generic buffer in this file is allocated with this alignment, and the same value must
	// be passed to the matching aligned operator delete.
	constexpr SIZE_T GenericAlignment = alignof(std::max_align_t);

	// The element a generic container stores, described by its owning property.
	struct FElementDesc
	{
		// The property of one stored slot when the owner is an array or a set; null when the owner
		// is a map.
		const FProperty* Element = nullptr;
		// Set only when the owner is a map; each slot is then a whole key and value pair, and
		// Element stays null.
		const FMapProperty* Map = nullptr;

		// Owner must be an array, set or map property. Map is the fallback branch, so any other
		// owner leaves Element null.
		explicit FElementDesc(const FProperty* Owner)
		{
			if (const FArrayProperty* Array = CastField<FArrayProperty>(Owner))
			{
				Element = Array->Inner;
			}
			else if (const FSetProperty* Set = CastField<FSetProperty>(Owner))
			{
				Element = Set->ElementProp;
			}
			else
			{
				Map = CastField<FMapProperty>(Owner);
			}
		}

		// Bytes per slot. For example, a map with a 4-byte key and an 8-aligned 8-byte value has
		// ValueOffset 8 and PairSize 16.
		int32 Size() const { return Map ? Map->PairSize : Element->ElementSize; }

		// The slot is zero-filled before the property initializers run, so the padding between key
		// and value is never left with stale bytes.
		void Init(void* Ptr) const
		{
			for (int32 Byte = 0; Byte < Size(); ++Byte)
			{
				((uint8*)Ptr)[Byte] = 0;
			}
			// Each half of a pair is initialized by its own property; the value half starts
			// ValueOffset bytes in.
			if (Map)
			{
				Map->KeyProp->InitializeValue(Ptr);
				Map->ValueProp->InitializeValue((uint8*)Ptr + Map->ValueOffset);
			}
			else
			{
				Element->InitializeValue(Ptr);
			}
		}

		// Runs the destructors only and frees nothing. The slot is left as raw bytes and must be
		// passed to Init before it is used again.
		void Destroy(void* Ptr) const
		{
			if (Map)
			{
				Map->KeyProp->DestroyValue(Ptr);
				Map->ValueProp->DestroyValue((uint8*)Ptr + Map->ValueOffset);
			}
			else
			{
				Element->DestroyValue(Ptr);
			}
		}

		// Copy assigns into a Dest that is already initialized, which is why callers Init a raw
		// slot first.
		void Copy(void* Dest, const void* Src) const
		{
			if (Map)
			{
				Map->KeyProp->CopySingleValue(Dest, Src);
				Map->ValueProp->CopySingleValue((uint8*)Dest + Map->ValueOffset, (const uint8*)Src + Map->ValueOffset);
			}
			else
			{
				Element->CopySingleValue(Dest, Src);
			}
		}

		// This is the lookup equality. For a map only the keys are compared, so two pairs with the
		// same key and different values count as equal. PortFlags is 0.
		bool KeyEquals(const void* A, const void* B) const
		{
			return Map ? Map->KeyProp->Identical(A, B, 0) : Element->Identical(A, B, 0);
		}
	};

	// The index and size are widened to SIZE_T before multiplying. Nothing is bounds-checked, so
	// callers keep Index below ArrayMax.
	uint8* ElementAt(FScriptArray* Array, const FElementDesc& Desc, int32 Index)
	{
		return (uint8*)Array->Data + (SIZE_T)Index * (SIZE_T)Desc.Size();
	}

	// Grows the capacity to at least NewMax and never shrinks it; ArrayNum is not changed.
	void Reserve(FScriptArray* Array, const FElementDesc& Desc, int32 NewMax)
	{
		if (NewMax <= Array->ArrayMax)
		{
			return;
		}
		// Capacity starts at 4 or twice the old maximum and keeps doubling. For example, ArrayMax
		// 0 with NewMax 5 gives 8, and ArrayMax 8 with NewMax 9 gives 16.
		int32 Capacity = FMath::Max(4, Array->ArrayMax * 2);
		while (Capacity < NewMax)
		{
			Capacity *= 2;
		}
		// Max(1, ...) keeps the request non-zero when the slot size is 0.
		const SIZE_T Bytes = (SIZE_T)FMath::Max(1, Capacity * Desc.Size());
		// Elements are moved with each property's own Init, Copy and Destroy rather than with a
		// byte copy.
		void* NewData = ::operator new(Bytes, std::align_val_t(GenericAlignment));
		for (int32 Index = 0; Index < Array->ArrayNum; ++Index)
		{
			uint8* Target = (uint8*)NewData + (SIZE_T)Index * (SIZE_T)Desc.Size();
			Desc.Init(Target);
			Desc.Copy(Target, ElementAt(Array, Desc, Index));
			Desc.Destroy(ElementAt(Array, Desc, Index));
		}
		// Data is null for an array that has never allocated.
		if (Array->Data)
		{
			::operator delete(Array->Data, std::align_val_t(GenericAlignment));
		}
		Array->Data = NewData;
		Array->ArrayMax = Capacity;
	}

	// Placement-constructs an empty header in the raw container storage; nothing is allocated
	// until the first growth.
	void GenericConstruct(void* Container)
	{
		new (Container) FScriptArray();
	}

	// Resizes to NewNum: growing initializes every new slot, and shrinking destroys the tail
	// slots.
	void GenericSetNum(const FProperty* Owner, void* Container, int32 NewNum)
	{
		FScriptArray* Array = (FScriptArray*)Container;
		const FElementDesc Desc(Owner);
		// The new slots [ArrayNum, NewNum) get default values after Reserve has made room for
		// them.
		if (NewNum > Array->ArrayNum)
		{
			Reserve(Array, Desc, NewNum);
			for (int32 Index = Array->ArrayNum; Index < NewNum; ++Index)
			{
				Desc.Init(ElementAt(Array, Desc, Index));
			}
		}
		else
		{
			// Shrinking keeps the capacity, so the buffer is reused if the array grows again.
			for (int32 Index = NewNum; Index < Array->ArrayNum; ++Index)
			{
				Desc.Destroy(ElementAt(Array, Desc, Index));
			}
		}
		Array->ArrayNum = FMath::Max(0, NewNum);
	}

	// The elements are destroyed first, through SetNum(0), then the buffer is freed. The header is
	// left in the same empty state that GenericConstruct produces.
	void GenericDestruct(const FProperty* Owner, void* Container)
	{
		FScriptArray* Array = (FScriptArray*)Container;
		GenericSetNum(Owner, Container, 0);
		if (Array->Data)
		{
			::operator delete(Array->Data, std::align_val_t(GenericAlignment));
		}
		Array->Data = nullptr;
		Array->ArrayMax = 0;
	}

	int32 GenericNum(const void* Container)
	{
		return ((const FScriptArray*)Container)->ArrayNum;
	}

	// Points at slot 0; null while nothing has been allocated.
	uint8* GenericGetData(void* Container)
	{
		return (uint8*)((FScriptArray*)Container)->Data;
	}

	// Opens Count default slots at Index by growing the array and then shifting the tail toward
	// the end.
	void GenericInsert(const FProperty* Owner, void* Container, int32 Index, int32 Count)
	{
		FScriptArray* Array = (FScriptArray*)Container;
		const FElementDesc Desc(Owner);
		const int32 OldNum = Array->ArrayNum;
		// Growing first means every slot up to OldNum + Count - 1 is initialized, so the Copy
		// assignments below are valid.
		GenericSetNum(Owner, Container, OldNum + Count);
		// The loop walks backwards so each source is read before it is overwritten. For example,
		// OldNum 3, Index 1, Count 2: the array grows to 5, copies slot 2 to 4 and slot 1 to 3,
		// then resets slots 1 and 2.
		for (int32 Target = OldNum + Count - 1; Target >= Index + Count; --Target)
		{
			Desc.Copy(ElementAt(Array, Desc, Target), ElementAt(Array, Desc, Target - Count));
		}
		// Slots in the gap still hold their old values, so they are destroyed and re-initialized.
		// Gap slots at or past OldNum are already fresh from SetNum, hence the Target < OldNum
		// bound.
		for (int32 Target = Index; Target < Index + Count && Target < OldNum; ++Target)
		{
			Desc.Destroy(ElementAt(Array, Desc, Target));
			Desc.Init(ElementAt(Array, Desc, Target));
		}
	}

	// Shifts the elements after the range forward by Count, then SetNum destroys the leftover
	// tail. For example, Num 5, Index 1, Count 2: slot 3 is copied to 1 and slot 4 to 2, then the
	// array shrinks to 3.
	void GenericRemove(const FProperty* Owner, void* Container, int32 Index, int32 Count)
	{
		FScriptArray* Array = (FScriptArray*)Container;
		const FElementDesc Desc(Owner);
		for (int32 Target = Index; Target + Count < Array->ArrayNum; ++Target)
		{
			Desc.Copy(ElementAt(Array, Desc, Target), ElementAt(Array, Desc, Target + Count));
		}
		GenericSetNum(Owner, Container, Array->ArrayNum - Count);
	}

	// Returns the first slot equal to Key under KeyEquals, or INDEX_NONE. For a map, Key points at
	// a key value only.
	int32 GenericFind(const FProperty* Owner, void* Container, const void* Key)
	{
		FScriptArray* Array = (FScriptArray*)Container;
		const FElementDesc Desc(Owner);
		for (int32 Index = 0; Index < Array->ArrayNum; ++Index)
		{
			if (Desc.KeyEquals(ElementAt(Array, Desc, Index), Key))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Returns false when the key is already present. In that case a map with a non-null Value has
	// its stored value overwritten, so the later value wins.
	bool GenericAdd(const FProperty* Owner, void* Container, const void* Key, const void* Value)
	{
		FScriptArray* Array = (FScriptArray*)Container;
		const FElementDesc Desc(Owner);
		const int32 Existing = GenericFind(Owner, Container, Key);
		if (Existing != INDEX_NONE)
		{
			if (Desc.Map && Value)
			{
				Desc.Map->ValueProp->CopySingleValue(ElementAt(Array, Desc, Existing) + Desc.Map->ValueOffset, Value);
			}
			return false;
		}
		// New entries are appended at the end. The slot is default-initialized by SetNum before
		// the key is copied in, so a null Value leaves the map value at its default.
		GenericSetNum(Owner, Container, Array->ArrayNum + 1);
		uint8* Slot = ElementAt(Array, Desc, Array->ArrayNum - 1);
		if (Desc.Map)
		{
			Desc.Map->KeyProp->CopySingleValue(Slot, Key);
			if (Value)
			{
				Desc.Map->ValueProp->CopySingleValue(Slot + Desc.Map->ValueOffset, Value);
			}
		}
		else
		{
			Desc.Element->CopySingleValue(Slot, Key);
		}
		return true;
	}

	// Removes the first equal entry and keeps the remaining entries in order.
	bool GenericRemoveKey(const FProperty* Owner, void* Container, const void* Key)
	{
		const int32 Index = GenericFind(Owner, Container, Key);
		if (Index == INDEX_NONE)
		{
			return false;
		}
		GenericRemove(Owner, Container, Index, 1);
		return true;
	}

	// Emptying keeps the capacity.
	void GenericEmpty(const FProperty* Owner, void* Container)
	{
		GenericSetNum(Owner, Container, 0);
	}

	// Size and Alignment describe the FScriptArray header that sits in the property's value, not
	// the element slots.
	FScriptContainerOps MakeGenericOps(bool bKeyed)
	{
		FScriptContainerOps Ops;
		Ops.Size = (int32)sizeof(FScriptArray);
		Ops.Alignment = (int32)alignof(FScriptArray);
		Ops.Construct = &GenericConstruct;
		Ops.Destruct = &GenericDestruct;
		Ops.Num = &GenericNum;
		Ops.GetData = &GenericGetData;
		Ops.SetNum = &GenericSetNum;
		Ops.Insert = &GenericInsert;
		Ops.Remove = &GenericRemove;
		// Only keyed tables get Add, RemoveKey and Empty; the array table does not set them.
		if (bKeyed)
		{
			Ops.Add = &GenericAdd;
			Ops.RemoveKey = &GenericRemoveKey;
			Ops.Empty = &GenericEmpty;
		}
		return Ops;
	}

	// Entries of a set or map in iteration order (generic storage or typed operations).
	void GetEntries(const FProperty* Owner, const FScriptContainerOps* Ops, void* Container, TArray<void*>& OutKeys, TArray<void*>* OutValues)
	{
		// A table that supplies GetEntries owns its layout, so the raw FScriptArray view below is
		// used only when it doesn't.
		if (Ops->GetEntries)
		{
			Ops->GetEntries(Container, OutKeys, OutValues);
			return;
		}
		// In generic storage, keys are slot starts in storage order. Values are collected only for
		// maps, and only when OutValues is given. All pointers point into the buffer, so any
		// growth or removal invalidates them.
		FScriptArray* Array = (FScriptArray*)Container;
		const FElementDesc Desc(Owner);
		for (int32 Index = 0; Index < Array->ArrayNum; ++Index)
		{
			uint8* Entry = ElementAt(Array, Desc, Index);
			OutKeys.Add(Entry);
			if (OutValues && Desc.Map)
			{
				OutValues->Add(Entry + Desc.Map->ValueOffset);
			}
		}
	}

	/** The entry at Index (its value, for a map, when bValue): straight from generic storage, else from the typed list. */
	uint8* EntryAt(const FProperty* Owner, const FScriptContainerOps* Ops, void* Container, int32 Index, bool bValue)
	{
		// Generic storage is indexed directly with a bounds check, which avoids building the entry
		// lists.
		if (!Ops->GetEntries)
		{
			FScriptArray* Array = (FScriptArray*)Container;
			if (Index < 0 || Index >= Array->ArrayNum)
			{
				return nullptr;
			}
			const FElementDesc Desc(Owner);
			return ElementAt(Array, Desc, Index) + (bValue && Desc.Map ? Desc.Map->ValueOffset : 0);
		}
		// With a typed table, the full lists are built on every call, so each lookup costs a full
		// pass over the container.
		TArray<void*> Keys;
		TArray<void*> Values;
		Ops->GetEntries(Container, Keys, &Values);
		const TArray<void*>& Entries = bValue ? Values : Keys;
		return Entries.IsValidIndex(Index) ? (uint8*)Entries[Index] : nullptr;
	}

	// Rounds Value up to a multiple of Alignment, e.g. AlignUp(5, 4) = 8 and AlignUp(8, 4) = 8. An
	// Alignment of 1 or less returns Value unchanged.
	int32 AlignUp(int32 Value, int32 Alignment)
	{
		return Alignment > 1 ? (Value + Alignment - 1) / Alignment * Alignment : Value;
	}

	// Joins the type and its extended text, so an inner container property that returns "TArray"
	// and "<...>" separately comes out as one type name.
	FString InnerCppType(const FProperty* Inner)
	{
		FString Extended;
		FString Type = Inner->GetCPPType(&Extended, 0);
		return Type + Extended;
	}

	// "TName<Args>", or "TName" with "<Args>" as the extended text when the caller asks for it split.
	FString ContainerCppType(const TCHAR* ContainerName, const FString& TemplateArgs, FString* ExtendedTypeText)
	{
		// Split form: the bare container name is returned, and the template arguments in angle
		// brackets go to the extended text.
		if (ExtendedTypeText)
		{
			*ExtendedTypeText = FString::Printf(TEXT("<%s>"), *TemplateArgs);
			return ContainerName;
		}
		return FString::Printf(TEXT("%s<%s>"), ContainerName, *TemplateArgs);
	}

	// An inner that has not been added yet prints as void.
	FString InnerCppTypeOrVoid(const FProperty* Inner)
	{
		return Inner ? InnerCppType(Inner) : FString(TEXT("void"));
	}

	// Container text is "(Item,Item,...)" for every container kind; only the items differ.
	void ExportList(FString& ValueStr, int32 Num, TFunctionRef<void(int32 Index)> ExportItem)
	{
		// Items are separated by "," with no spaces. Zero items give "()".
		ValueStr += TEXT("(");
		for (int32 Index = 0; Index < Num; ++Index)
		{
			if (Index > 0)
			{
				ValueStr += TEXT(",");
			}
			ExportItem(Index);
		}
		ValueStr += TEXT(")");
	}

	// Reads "(Item,Item,...)". Reset runs once the opening bracket is accepted; ImportItem reads one
	// item and returns the text after it, or null after reporting the failure.
	const TCHAR* ImportList(const FProperty* Owner, const TCHAR* Buffer, const TCHAR* KindName, bool bShowRestOnBadSeparator, FOutputDevice* ErrorText,
		TFunctionRef<void()> Reset, TFunctionRef<const TCHAR*(const TCHAR* ItemBuffer)> ImportItem)
	{
		// Leading whitespace is skipped before the opening bracket is checked.
		SkipWhitespace(Buffer);
		if (*Buffer != TEXT('('))
		{
			Fail(ErrorText, TEXT("Expected '(' to start the %s value of %s: %s"), KindName, *Owner->GetName(), Buffer);
			return nullptr;
		}
		++Buffer;
		// Reset runs only after '(' is accepted, so a bad start leaves the container untouched.
		// After that point a failure leaves the container partly filled.
		Reset();
		while (true)
		{
			SkipWhitespace(Buffer);
			// Both "()" and a trailing comma such as "(a,)" are accepted, because after ',' the
			// loop checks for ')' again.
			if (*Buffer == TEXT(')'))
			{
				return Buffer + 1;
			}
			// ImportItem receives the text with whitespace already skipped and must return the
			// position after its item.
			Buffer = ImportItem(Buffer);
			if (!Buffer)
			{
				return nullptr;
			}
			SkipWhitespace(Buffer);
			if (*Buffer == TEXT(','))
			{
				++Buffer;
			}
			else if (*Buffer != TEXT(')'))
			{
				// Array imports echo the rest of the text in the message; set and map imports do
				// not.
				if (bShowRestOnBadSeparator)
				{
					Fail(ErrorText, TEXT("Expected ',' or ')' in the %s value of %s: %s"), KindName, *Owner->GetName(), Buffer);
				}
				else
				{
					Fail(ErrorText, TEXT("Expected ',' or ')' in the %s value of %s"), KindName, *Owner->GetName());
				}
				return nullptr;
			}
		}
	}
}

namespace UE::CoreUObject::Private
{
	// A function-local static is built once on first use, and C++ guarantees that initialization
	// is thread-safe. Properties keep the returned pointer, which stays valid for the life of the
	// program.
	const FScriptContainerOps* GetGenericArrayOps()
	{
		static const FScriptContainerOps Ops = MakeGenericOps(false);
		return &Ops;
	}

	const FScriptContainerOps* GetGenericSetOps()
	{
		static const FScriptContainerOps Ops = MakeGenericOps(true);
		return &Ops;
	}

	const FScriptContainerOps* GetGenericMapOps()
	{
		// The set and map tables have the same contents but are separate objects, so their
		// pointers differ.
		static const FScriptContainerOps Ops = MakeGenericOps(true);
		return &Ops;
	}
}

using namespace UE::CoreUObject::Private;

namespace
{
	/** One member a struct text gave, with where its value's text lies. */
	struct FGivenMember
	{
		// The member that the text named.
		const FProperty* Property = nullptr;
		// The static-array index given with the member, or 0 when none was given.
		int32 Index = 0;
		// Start and end of the member's value inside the import buffer; valid only while that
		// buffer lives.
		const TCHAR* ValueBegin = nullptr;
		const TCHAR* ValueEnd = nullptr;

		// A trimmed copy of the value text, used in repeat reports.
		FString ValueText() const { return FString(int32(ValueEnd - ValueBegin), ValueBegin).TrimStartAndEnd(); }
	};

	/** Struct values give a handful of members: kept inline, without a heap allocation per value. */
	using FGivenMembers = TArray<FGivenMember, TInlineAllocator<8>>;

	/** Whether a member is given twice: a few members are compared in place, more are hashed. */
	bool AnyMemberRepeated(const FGivenMembers& Given)
	{
		// Up to 8 members are compared pairwise, which is at most 28 comparisons; more than that
		// uses a set.
		constexpr int32 FewMembers = 8;
		if (Given.Num() <= FewMembers)
		{
			for (int32 Index = 1; Index < Given.Num(); ++Index)
			{
				for (int32 Earlier = 0; Earlier < Index; ++Earlier)
				{
					if (Given[Earlier].Property == Given[Index].Property && Given[Earlier].Index == Given[Index].Index)
					{
						return true;
					}
				}
			}
			return false;
		}
		TSet<TPair<const FProperty*, int32>> Seen;
		for (const FGivenMember& Member : Given)
		{
			bool bSeen = false;
			// Add sets bSeen when the pair was already in the set, so the second occurrence
			// returns true.
			Seen.Add(TPair<const FProperty*, int32>(Member.Property, Member.Index), &bSeen);
			if (bSeen)
			{
				return true;
			}
		}
		return false;
	}

	/**
	 * Tells ErrorText each member the struct text gives more than once: the later value is the one
	 * read (as for a property line given twice), and the earlier ones are lost.
	 */
	void ReportRepeatedMembers(const FGivenMembers& Given, const TCHAR* StructName, FOutputDevice* ErrorText)
	{
		// The cheap check runs first, so the usual case with no repeats skips the reporting loops.
		if (ErrorText == nullptr || !AnyMemberRepeated(Given))
		{
			return;
		}
		// Each member is reported once, at its first occurrence, with all of its values in text
		// order.
		for (int32 First = 0; First < Given.Num(); ++First)
		{
			const FGivenMember& Member = Given[First];
			const auto IsSameMember = [&Member](const FGivenMember& Other) { return Other.Property == Member.Property && Other.Index == Member.Index; };
			bool bReportedBefore = false;
			// Skips a member that an earlier occurrence has already reported.
			for (int32 Earlier = 0; Earlier < First && !bReportedBefore; ++Earlier)
			{
				bReportedBefore = IsSameMember(Given[Earlier]);
			}
			if (bReportedBefore)
			{
				continue;
			}
			TArray<FString> Values;
			// The loop starts at First so that the first value is included in the list.
			for (int32 Later = First; Later < Given.Num(); ++Later)
			{
				if (IsSameMember(Given[Later]))
				{
					Values.Add(Given[Later].ValueText());
				}
			}
			if (Values.Num() > 1)
			{
				// Static-array members are named as Name(Index), the same form the export writes.
				const FString Key = Member.Property->ArrayDim > 1 ? FString::Printf(TEXT("%s(%d)"), *Member.Property->GetName(), Member.Index) : Member.Property->GetName();
				Fail(ErrorText, TEXT("%s"), *ObjectText::DescribeRepeatedKey(FString::Printf(TEXT("member %s of the %s value"), *Key, StructName), Values));
			}
		}
	}

	/** One key and value pair a map text gave, with where their texts lie; repeated when the map had its key already. */
	struct FGivenPair
	{
		// Start and end of the key text, from just after the pair's '(' to the end of the key.
		const TCHAR* KeyBegin = nullptr;
		const TCHAR* KeyEnd = nullptr;
		// Start and end of the value text, from just after the ',' to the end of the value.
		const TCHAR* ValueBegin = nullptr;
		const TCHAR* ValueEnd = nullptr;
		// Set when Add returned false because the map already held an equal key.
		bool bRepeated = false;

		FString KeyText() const { return FString(int32(KeyEnd - KeyBegin), KeyBegin).TrimStartAndEnd(); }
		FString ValueText() const { return FString(int32(ValueEnd - ValueBegin), ValueBegin).TrimStartAndEnd(); }
	};

	using FGivenPairs = TArray<FGivenPair>;

	/**
	 * Tells ErrorText each key the map text gives more than once: the later value is the one read,
	 * and the earlier ones are lost. Rare (a damaged file): each repeated key is read again and
	 * compared with the earlier keys as the map compares them.
	 */
	void ReportRepeatedKeys(const FMapProperty* Map, const FGivenPairs& Given, void* ScratchKey, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText)
	{
		const FProperty* const KeyProp = Map->KeyProp;
		// Max(…, 1) keeps the allocation non-zero for a zero-size key.
		const SIZE_T Size = (SIZE_T)FMath::Max(KeyProp->ElementSize, 1);
		// Earlier holds each re-read candidate key. ScratchKey is the caller's pair buffer, with
		// its key at offset 0.
		void* Earlier = ::operator new(Size, std::align_val_t(GenericAlignment));
		std::memset(Earlier, 0, Size);
		KeyProp->InitializeValue(Earlier);
		TArray<int32> FirstOf;
		// FirstOf[i] becomes the index of the first non-repeated entry with the same key, or stays
		// INDEX_NONE.
		FirstOf.Init(INDEX_NONE, Given.Num());
		for (int32 Index = 0; Index < Given.Num(); ++Index)
		{
			// Only repeated entries are looked up, and one whose key text no longer imports is
			// skipped. A null error device keeps these re-reads from reporting again.
			if (!Given[Index].bRepeated || !KeyProp->ImportText_Direct(Given[Index].KeyBegin, ScratchKey, OwnerObject, PortFlags | PPF_Delimited, nullptr))
			{
				continue;
			}
			// Only non-repeated entries can be a first occurrence, and the search stops at the
			// first match.
			for (int32 Candidate = 0; Candidate < Index && FirstOf[Index] == INDEX_NONE; ++Candidate)
			{
				if (!Given[Candidate].bRepeated && KeyProp->ImportText_Direct(Given[Candidate].KeyBegin, Earlier, OwnerObject, PortFlags | PPF_Delimited, nullptr)
					&& KeyProp->Identical(Earlier, ScratchKey, 0))
				{
					FirstOf[Index] = Candidate;
				}
			}
		}
		// Earlier is destroyed before its memory is freed.
		KeyProp->DestroyValue(Earlier);
		::operator delete(Earlier, std::align_val_t(GenericAlignment));
		// For example, keys A, B, A, A give FirstOf = [-1, -1, 0, 0], so entry 0 is reported with
		// three values: its own followed by those of entries 2 and 3.
		for (int32 First = 0; First < Given.Num(); ++First)
		{
			TArray<FString> Values;
			for (int32 Index = First + 1; Index < Given.Num(); ++Index)
			{
				if (FirstOf[Index] == First)
				{
					Values.Add(Given[Index].ValueText());
				}
			}
			if (Values.Num() > 0)
			{
				// The first occurrence's value is put in front, so the list reads in text order.
				Values.Insert(Given[First].ValueText(), 0);
				Fail(ErrorText, TEXT("%s"), *ObjectText::DescribeRepeatedKey(FString::Printf(TEXT("key %s of the %s map"), *Given[First].KeyText(), *Map->GetName()), Values));
			}
		}
	}
}

// Struct text

void UStruct::ExportStructText(FString& ValueStr, const void* Value, const void* Defaults, UObject* OwnerObject, int32 PortFlags) const
{
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (FProperty* Property = PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		// Properties that ShouldPort rejects for these flags are not written at all.
		if (!Property->ShouldPort(PortFlags))
		{
			continue;
		}
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			// When Defaults is given, only elements that differ from it are written; if every
			// element matches, the result is "()".
			if (Defaults && Property->Identical_InContainer(Value, Defaults, Index, PortFlags))
			{
				continue;
			}
			if (!bFirst)
			{
				ValueStr += TEXT(",");
			}
			bFirst = false;
			// Each item is written as Name=Value, or Name(Index)=Value for a static array, with
			// "," between items.
			AppendPropertyName(ValueStr, Property->GetName());
			if (Property->ArrayDim > 1)
			{
				ValueStr += FString::Printf(TEXT("(%d)"), Index);
			}
			ValueStr += TEXT("=");
			Property->ExportTextItem_Direct(ValueStr, Property->ContainerPtrToValuePtr<void>(Value, Index), nullptr, OwnerObject, PortFlags | PPF_Delimited);
		}
	}
	ValueStr += TEXT(")");
}

const TCHAR* UStruct::ImportStructText(const TCHAR* Buffer, void* Value, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	SkipWhitespace(Buffer);
	if (*Buffer != TEXT('('))
	{
		Fail(ErrorText, TEXT("Expected '(' to start a %s value: %s"), *GetName(), Buffer);
		return nullptr;
	}
	++Buffer;
	// Members that were read successfully are recorded here so that repeats can be reported at the
	// closing bracket.
	FGivenMembers Given;
	while (true)
	{
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT(')'))
		{
			// Repeats are reported only when the whole text closes properly.
			ReportRepeatedMembers(Given, *GetName(), ErrorText);
			return Buffer + 1;
		}
		FString FieldName;
		if (!ReadPropertyName(Buffer, FieldName))
		{
			Fail(ErrorText, TEXT("Expected a member name in the %s value: %s"), *GetName(), Buffer);
			return nullptr;
		}
		int32 Index = 0;
		// Both Name(2) and Name[2] are accepted, but the closing bracket must match the opening
		// one, so "Name(2]" fails.
		if (*Buffer == TEXT('(') || *Buffer == TEXT('['))
		{
			const TCHAR Close = *Buffer == TEXT('(') ? TEXT(')') : TEXT(']');
			++Buffer;
			FString Digits;
			while (FChar::IsDigit(*Buffer))
			{
				Digits.AppendChar(*Buffer++);
			}
			if (Digits.IsEmpty() || *Buffer != Close)
			{
				Fail(ErrorText, TEXT("Malformed index of member %s in the %s value"), *FieldName, *GetName());
				return nullptr;
			}
			++Buffer;
			// Only digits are accepted, so Index is never negative.
			Index = FCString::Atoi(*Digits);
		}
		SkipWhitespace(Buffer);
		if (*Buffer != TEXT('='))
		{
			Fail(ErrorText, TEXT("Expected '=' after %s in the %s value"), *FieldName, *GetName());
			return nullptr;
		}
		++Buffer;
		FProperty* Property = FindPropertyByName(FName(*FieldName));
		if (!Property)
		{
			// An unknown member is reported and its value is skipped, and parsing continues with
			// the next member.
			Fail(ErrorText, TEXT("Unknown member %s of %s (skipped)"), *FieldName, *GetName());
			SkipValue(Buffer);
		}
		else
		{
			// An out-of-range index aborts the whole import, unlike an unknown member.
			if (Index >= Property->ArrayDim)
			{
				Fail(ErrorText, TEXT("Index %d of member %s is out of range"), Index, *FieldName);
				return nullptr;
			}
			// A member whose value cannot be read (an object of a class this editor lacks) keeps its
			// value, and the members after it are still read.
			const TCHAR* ValueStart = Buffer;
			const TCHAR* After = Property->ImportText_Direct(Buffer, Property->ContainerPtrToValuePtr<void>(Value, Index), OwnerObject, PortFlags | PPF_Delimited, ErrorText);
			if (After)
			{
				// Only members that read successfully are recorded, so a failed read never counts
				// as a repeat.
				Given.Add({Property, Index, ValueStart, After});
				Buffer = After;
			}
			else
			{
				Fail(ErrorText, TEXT("Member %s of the %s value could not be read and is skipped"), *FieldName, *GetName());
				// A failed import returns no end position, so parsing rewinds to the value's start
				// and skips its text.
				Buffer = ValueStart;
				SkipValue(Buffer);
			}
		}
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT(','))
		{
			++Buffer;
		}
		else if (*Buffer != TEXT(')'))
		{
			Fail(ErrorText, TEXT("Expected ',' or ')' in the %s value: %s"), *GetName(), Buffer);
			return nullptr;
		}
	}
}

// FStructProperty

FStructProperty::FStructProperty(FFieldVariant InOwner, const FName& InName, UScriptStruct* InStruct)
	: FProperty(InOwner, InName)
	, Struct(InStruct)
{
	// ElementSize is the struct's size, or 0 when there is no struct.
	ElementSize = Struct ? Struct->GetStructureSize() : 0;
}

int32 FStructProperty::GetMinAlignment() const
{
	// With no struct, 1 is returned as the neutral alignment.
	return Struct ? Struct->GetMinAlignment() : 1;
}

FString FStructProperty::GetCPPType(FString*, uint32) const
{
	return Struct ? Struct->GetStructCPPName() : FString(TEXT("FStruct"));
}

// With no struct, any two values count as equal. A null B means the value is compared with a
// freshly initialized default struct.
bool FStructProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	if (!Struct)
	{
		return true;
	}
	if (B)
	{
		return Struct->CompareScriptStruct(A, B, PortFlags);
	}
	const SIZE_T Size = (SIZE_T)FMath::Max(Struct->GetStructureSize(), 1);
	// The default instance lives in a temporary aligned buffer and is destroyed before the buffer
	// is freed.
	void* Default = ::operator new(Size, std::align_val_t(GenericAlignment));
	Struct->InitializeStruct(Default);
	const bool bSame = Struct->CompareScriptStruct(A, Default, PortFlags);
	Struct->DestroyStruct(Default);
	::operator delete(Default, std::align_val_t(GenericAlignment));
	return bSame;
}

bool FStructProperty::SameType(const FProperty* Other) const
{
	// The cast is evaluated only after FProperty::SameType has returned true.
	return FProperty::SameType(Other) && ((const FStructProperty*)Other)->Struct == Struct;
}

// Value points at one struct instance. Every member that can hold references is visited at each of
// its static-array elements.
void FStructProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	if (!Struct)
	{
		return;
	}
	for (FProperty* Property = Struct->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (Property->ContainsObjectReference())
		{
			for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
			{
				Property->VisitObjectReferences(Property->ContainerPtrToValuePtr<void>(Value, Index), Visitor);
			}
		}
	}
}

// The check recurses through the members, so a reference nested at any depth makes this return
// true.
bool FStructProperty::ContainsObjectReference() const
{
	if (!Struct)
	{
		return false;
	}
	for (FProperty* Property = Struct->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (Property->ContainsObjectReference())
		{
			return true;
		}
	}
	return false;
}

void FStructProperty::InitializeValueInternal(void* Dest) const
{
	if (Struct)
	{
		// Passing ArrayDim initializes every static-array element in one call.
		Struct->InitializeStruct(Dest, ArrayDim);
	}
}

void FStructProperty::DestroyValueInternal(void* Dest) const
{
	if (Struct)
	{
		Struct->DestroyStruct(Dest, ArrayDim);
	}
}

void FStructProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	if (Struct)
	{
		Struct->CopyScriptStruct(Dest, Src, Count);
	}
}

// The defaults argument is ignored and nullptr is passed, so every member is written.
void FStructProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	if (Struct)
	{
		Struct->ExportText(ValueStr, PropertyValue, nullptr, Parent, PortFlags, ExportRootScope);
	}
}

const TCHAR* FStructProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	if (!Struct)
	{
		Fail(ErrorText, TEXT("Property %s has no struct"), *GetName());
		return nullptr;
	}
	return Struct->ImportText(Buffer, Data, OwnerObject, PortFlags, ErrorText);
}

// Source is treated as a struct property, and ElementSize is recomputed from its struct.
void FStructProperty::CopyTypeFrom(const FProperty* Source)
{
	Struct = ((const FStructProperty*)Source)->Struct;
	ElementSize = Struct ? Struct->GetStructureSize() : 0;
}

// Shared container storage

void FContainerValueProperty::SetOps(const FScriptContainerOps* InOps)
{
	// ElementSize becomes the table's header size, so static-array elements sit Ops->Size bytes
	// apart.
	Ops = InOps;
	ElementSize = Ops->Size;
}

int32 FContainerValueProperty::GetMinAlignment() const
{
	return Ops->Alignment;
}

// Each static-array element gets its own container header.
void FContainerValueProperty::InitializeValueInternal(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		Ops->Construct((uint8*)Dest + Index * ElementSize);
	}
}

void FContainerValueProperty::DestroyValueInternal(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		// The property is passed to Destruct so that the generic table can find the element
		// layout.
		Ops->Destruct(this, (uint8*)Dest + Index * ElementSize);
	}
}

// FArrayProperty

FArrayProperty::FArrayProperty(FFieldVariant InOwner, const FName& InName)
	: FContainerValueProperty(InOwner, InName, GetGenericArrayOps())
{
}

FArrayProperty::~FArrayProperty()
{
	delete Inner;
}

// Takes ownership of Property; the destructor deletes Inner.
void FArrayProperty::AddCppProperty(FProperty* Property)
{
	Inner = Property;
	Inner->SetOwnerVariant(FFieldVariant(this));
}

FString FArrayProperty::GetCPPType(FString* ExtendedTypeText, uint32) const
{
	return ContainerCppType(TEXT("TArray"), InnerCppTypeOrVoid(Inner), ExtendedTypeText);
}

// A null B means A is compared with an empty array. Otherwise the arrays must match element by
// element, in order.
bool FArrayProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	void* ArrayA = const_cast<void*>(A);
	const int32 NumA = Ops->Num(ArrayA);
	if (!B)
	{
		return NumA == 0;
	}
	void* ArrayB = const_cast<void*>(B);
	if (NumA != Ops->Num(ArrayB))
	{
		return false;
	}
	const uint8* DataA = Ops->GetData(ArrayA);
	const uint8* DataB = Ops->GetData(ArrayB);
	for (int32 Index = 0; Index < NumA; ++Index)
	{
		// The element stride is Inner->ElementSize, which is also the generic slot size for an
		// array.
		if (!Inner->Identical(DataA + Index * Inner->ElementSize, DataB + Index * Inner->ElementSize, PortFlags))
		{
			return false;
		}
	}
	return true;
}

bool FArrayProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && Inner && Inner->SameType(((const FArrayProperty*)Other)->Inner);
}

void FArrayProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	const int32 Num = Ops->Num(Value);
	uint8* Data = Ops->GetData(Value);
	for (int32 Index = 0; Index < Num; ++Index)
	{
		Inner->VisitObjectReferences(Data + Index * Inner->ElementSize, Visitor);
	}
}

bool FArrayProperty::ContainsObjectReference() const
{
	return Inner && Inner->ContainsObjectReference();
}

// Every element is handled separately. Copying an array onto itself is skipped.
void FArrayProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		void* DestArray = (uint8*)Dest + Index * ElementSize;
		void* SrcArray = (uint8*)const_cast<void*>(Src) + Index * ElementSize;
		if (DestArray == SrcArray)
		{
			continue;
		}
		const int32 Num = Ops->Num(SrcArray);
		// SetNum first makes the destination's size match, destroying surplus slots or
		// initializing new ones, so every target can then be assigned.
		Ops->SetNum(this, DestArray, Num);
		uint8* DestData = Ops->GetData(DestArray);
		const uint8* SrcData = Ops->GetData(SrcArray);
		for (int32 Element = 0; Element < Num; ++Element)
		{
			Inner->CopySingleValue(DestData + Element * Inner->ElementSize, SrcData + Element * Inner->ElementSize);
		}
	}
}

void FArrayProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	void* Array = const_cast<void*>(PropertyValue);
	const int32 Num = Ops->Num(Array);
	const uint8* Data = Ops->GetData(Array);
	// The output has the form "(a,b,c)", with each item delimited by its inner property.
	ExportList(ValueStr, Num, [&](int32 Index) { Inner->ExportTextItem_Direct(ValueStr, Data + Index * Inner->ElementSize, nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope); });
}

const TCHAR* FArrayProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	return ImportList(this, Buffer, TEXT("array"), true, ErrorText,
		[&]() { Ops->SetNum(this, Data, 0); },
		[&](const TCHAR* ItemBuffer)
		{
			// Each item appends a default slot and imports into it. The data pointer is fetched
			// after SetNum because growing can move the buffer.
			const int32 Index = Ops->Num(Data);
			Ops->SetNum(this, Data, Index + 1);
			return Inner->ImportText_Direct(ItemBuffer, Ops->GetData(Data) + Index * Inner->ElementSize, OwnerObject, PortFlags | PPF_Delimited, ErrorText);
		});
}

void FArrayProperty::CopyTypeFrom(const FProperty* Source)
{
	const FArrayProperty* Other = (const FArrayProperty*)Source;
	// The inner property is duplicated, and the ops are reset to the generic table whatever the
	// source used.
	AddCppProperty(Other->Inner->DuplicateTo(FFieldVariant(this), Other->Inner->GetFName()));
	SetOps(GetGenericArrayOps());
}

uint8* FScriptArrayHelper::GetRawPtr(int32 Index) const
{
	// The index is not bounds-checked.
	return Property->Ops->GetData(Array) + Index * Property->Inner->ElementSize;
}

int32 FScriptArrayHelper::AddValue()
{
	return AddValues(1);
}

int32 FScriptArrayHelper::AddValues(int32 Count)
{
	// Returns the index of the first new element.
	const int32 OldNum = Num();
	Property->Ops->SetNum(Property, Array, OldNum + Count);
	return OldNum;
}

void FScriptArrayHelper::InsertValues(int32 Index, int32 Count)
{
	Property->Ops->Insert(Property, Array, Index, Count);
}

void FScriptArrayHelper::RemoveValues(int32 Index, int32 Count)
{
	Property->Ops->Remove(Property, Array, Index, Count);
}

void FScriptArrayHelper::EmptyValues()
{
	Property->Ops->SetNum(Property, Array, 0);
}

void FScriptArrayHelper::Resize(int32 NewNum)
{
	Property->Ops->SetNum(Property, Array, NewNum);
}

// FSetProperty

FSetProperty::FSetProperty(FFieldVariant InOwner, const FName& InName)
	: FContainerValueProperty(InOwner, InName, GetGenericSetOps())
{
}

FSetProperty::~FSetProperty()
{
	delete ElementProp;
}

void FSetProperty::AddCppProperty(FProperty* Property)
{
	ElementProp = Property;
	ElementProp->SetOwnerVariant(FFieldVariant(this));
}

FString FSetProperty::GetCPPType(FString* ExtendedTypeText, uint32) const
{
	return ContainerCppType(TEXT("TSet"), InnerCppTypeOrVoid(ElementProp), ExtendedTypeText);
}

// The sets match when their counts are equal and every element of A has an equal element in B. The
// search is quadratic.
bool FSetProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	void* SetA = const_cast<void*>(A);
	if (!B)
	{
		return Ops->Num(SetA) == 0;
	}
	void* SetB = const_cast<void*>(B);
	if (Ops->Num(SetA) != Ops->Num(SetB))
	{
		return false;
	}
	TArray<void*> EntriesA;
	TArray<void*> EntriesB;
	GetEntries(this, Ops, SetA, EntriesA, nullptr);
	GetEntries(this, Ops, SetB, EntriesB, nullptr);
	for (void* Entry : EntriesA)
	{
		const bool bFound = EntriesB.ContainsByPredicate([this, Entry, PortFlags](void* Other) { return ElementProp->Identical(Entry, Other, PortFlags); });
		if (!bFound)
		{
			return false;
		}
	}
	return true;
}

bool FSetProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && ElementProp && ElementProp->SameType(((const FSetProperty*)Other)->ElementProp);
}

void FSetProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	TArray<void*> Entries;
	GetEntries(this, Ops, Value, Entries, nullptr);
	for (void* Entry : Entries)
	{
		ElementProp->VisitObjectReferences(Entry, Visitor);
	}
}

bool FSetProperty::ContainsObjectReference() const
{
	return ElementProp && ElementProp->ContainsObjectReference();
}

void FSetProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		void* DestSet = (uint8*)Dest + Index * ElementSize;
		void* SrcSet = (uint8*)const_cast<void*>(Src) + Index * ElementSize;
		if (DestSet == SrcSet)
		{
			continue;
		}
		// The destination is emptied and then refilled through Add, so equal elements collapse to
		// one.
		Ops->Empty(this, DestSet);
		TArray<void*> Entries;
		GetEntries(this, Ops, SrcSet, Entries, nullptr);
		for (void* Entry : Entries)
		{
			Ops->Add(this, DestSet, Entry, nullptr);
		}
	}
}

void FSetProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	TArray<void*> Entries;
	GetEntries(this, Ops, const_cast<void*>(PropertyValue), Entries, nullptr);
	ExportList(ValueStr, Entries.Num(), [&](int32 Index) { ElementProp->ExportTextItem_Direct(ValueStr, Entries[Index], nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope); });
}

const TCHAR* FSetProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	// One scratch element is reused for every item, and Add copies it into the set.
	const SIZE_T Size = (SIZE_T)FMath::Max(ElementProp->ElementSize, 1);
	void* Element = ::operator new(Size, std::align_val_t(GenericAlignment));
	for (SIZE_T Byte = 0; Byte < Size; ++Byte)
	{
		((uint8*)Element)[Byte] = 0;
	}
	ElementProp->InitializeValue(Element);
	const TCHAR* Result = ImportList(this, Buffer, TEXT("set"), false, ErrorText,
		[&]() { Ops->Empty(this, Data); },
		[&](const TCHAR* ItemBuffer)
		{
			const TCHAR* After = ElementProp->ImportText_Direct(ItemBuffer, Element, OwnerObject, PortFlags | PPF_Delimited, ErrorText);
			// A null After means the element failed and ImportList stops. A duplicate element is
			// reported, but parsing continues.
			if (After && !Ops->Add(this, Data, Element, nullptr))
			{
				// Nothing is lost, but the file is not what a save writes back: named, as a repeated key is.
				Fail(ErrorText, TEXT("the element %s of the %s set is given more than once; it is kept once"), *FString(int32(After - ItemBuffer), ItemBuffer).TrimStartAndEnd(),
					*GetName());
			}
			return After;
		});
	// The scratch element is destroyed whether or not the import succeeded.
	ElementProp->DestroyValue(Element);
	::operator delete(Element, std::align_val_t(GenericAlignment));
	return Result;
}

void FSetProperty::CopyTypeFrom(const FProperty* Source)
{
	const FSetProperty* Other = (const FSetProperty*)Source;
	AddCppProperty(Other->ElementProp->DuplicateTo(FFieldVariant(this), Other->ElementProp->GetFName()));
	SetOps(GetGenericSetOps());
}

uint8* FScriptSetHelper::GetElementPtr(int32 Index) const
{
	return EntryAt(Property, Property->Ops, Set, Index, false);
}

bool FScriptSetHelper::AddElement(const void* Element)
{
	return Property->Ops->Add(Property, Set, Element, nullptr);
}

bool FScriptSetHelper::RemoveElement(const void* Element)
{
	return Property->Ops->RemoveKey(Property, Set, Element);
}

bool FScriptSetHelper::Contains(const void* Element) const
{
	TArray<void*> Entries;
	GetEntries(Property, Property->Ops, Set, Entries, nullptr);
	// A linear search over all entries, compared with PortFlags 0.
	return Entries.ContainsByPredicate([this, Element](void* Entry) { return Property->ElementProp->Identical(Entry, Element, 0); });
}

void FScriptSetHelper::EmptyElements()
{
	Property->Ops->Empty(Property, Set);
}

// FMapProperty

FMapProperty::FMapProperty(FFieldVariant InOwner, const FName& InName)
	: FContainerValueProperty(InOwner, InName, GetGenericMapOps())
{
}

FMapProperty::~FMapProperty()
{
	delete KeyProp;
	delete ValueProp;
}

// The first call sets the key and the second sets the value; the pair layout is computed once the
// value is known.
void FMapProperty::AddCppProperty(FProperty* Property)
{
	Property->SetOwnerVariant(FFieldVariant(this));
	if (!KeyProp)
	{
		KeyProp = Property;
		return;
	}
	ValueProp = Property;
	const int32 ValueAlignment = FMath::Max(1, ValueProp->GetMinAlignment());
	// For example, a 4-byte key and an 8-byte value aligned to 8 give ValueOffset AlignUp(4, 8) =
	// 8 and PairSize AlignUp(16, 8) = 16. FElementDesc reads generic slots with this layout.
	ValueOffset = AlignUp(KeyProp->ElementSize, ValueAlignment);
	PairSize = AlignUp(ValueOffset + ValueProp->ElementSize, FMath::Max(ValueAlignment, FMath::Max(1, KeyProp->GetMinAlignment())));
}

FString FMapProperty::GetCPPType(FString* ExtendedTypeText, uint32) const
{
	return ContainerCppType(TEXT("TMap"), InnerCppTypeOrVoid(KeyProp) + TEXT(", ") + InnerCppTypeOrVoid(ValueProp), ExtendedTypeText);
}

// A null B means A is compared with an empty map.
bool FMapProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	void* MapA = const_cast<void*>(A);
	if (!B)
	{
		return Ops->Num(MapA) == 0;
	}
	void* MapB = const_cast<void*>(B);
	if (Ops->Num(MapA) != Ops->Num(MapB))
	{
		return false;
	}
	TArray<void*> KeysA;
	TArray<void*> ValuesA;
	TArray<void*> KeysB;
	TArray<void*> ValuesB;
	GetEntries(this, Ops, MapA, KeysA, &ValuesA);
	GetEntries(this, Ops, MapB, KeysB, &ValuesB);
	// For each key in A, the first equal key in B is found, and then their values must match.
	for (int32 Index = 0; Index < KeysA.Num(); ++Index)
	{
		int32 Match = INDEX_NONE;
		for (int32 Other = 0; Other < KeysB.Num(); ++Other)
		{
			if (KeyProp->Identical(KeysA[Index], KeysB[Other], PortFlags))
			{
				Match = Other;
				break;
			}
		}
		if (Match == INDEX_NONE || !ValueProp->Identical(ValuesA[Index], ValuesB[Match], PortFlags))
		{
			return false;
		}
	}
	return true;
}

bool FMapProperty::SameType(const FProperty* Other) const
{
	const FMapProperty* OtherMap = (const FMapProperty*)Other;
	return FProperty::SameType(Other) && KeyProp && ValueProp && KeyProp->SameType(OtherMap->KeyProp) && ValueProp->SameType(OtherMap->ValueProp);
}

void FMapProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	TArray<void*> Keys;
	TArray<void*> Values;
	GetEntries(this, Ops, Value, Keys, &Values);
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		ValueProp->VisitObjectReferences(Values[Index], Visitor);
	}
}

bool FMapProperty::ContainsObjectReference() const
{
	return ValueProp && ValueProp->ContainsObjectReference();
}

void FMapProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		void* DestMap = (uint8*)Dest + Index * ElementSize;
		void* SrcMap = (uint8*)const_cast<void*>(Src) + Index * ElementSize;
		if (DestMap == SrcMap)
		{
			continue;
		}
		// Keys are added in the source's order. Add overwrites the value of a key that is already
		// present.
		Ops->Empty(this, DestMap);
		TArray<void*> Keys;
		TArray<void*> Values;
		GetEntries(this, Ops, SrcMap, Keys, &Values);
		for (int32 Entry = 0; Entry < Keys.Num(); ++Entry)
		{
			Ops->Add(this, DestMap, Keys[Entry], Values[Entry]);
		}
	}
}

void FMapProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	TArray<void*> Keys;
	TArray<void*> Values;
	GetEntries(this, Ops, const_cast<void*>(PropertyValue), Keys, &Values);
	// A map exports as "((K1, V1),(K2, V2))": items are separated by "," and each pair uses ", ".
	ExportList(ValueStr, Keys.Num(), [&](int32 Index)
	{
		ValueStr += TEXT("(");
		KeyProp->ExportTextItem_Direct(ValueStr, Keys[Index], nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
		ValueStr += TEXT(", ");
		ValueProp->ExportTextItem_Direct(ValueStr, Values[Index], nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
		ValueStr += TEXT(")");
	});
}

const TCHAR* FMapProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const
{
	// One scratch pair is reused for every item, with its value at ValueOffset, matching the slot
	// layout.
	const SIZE_T Size = (SIZE_T)FMath::Max(PairSize, 1);
	void* Pair = ::operator new(Size, std::align_val_t(GenericAlignment));
	for (SIZE_T Byte = 0; Byte < Size; ++Byte)
	{
		((uint8*)Pair)[Byte] = 0;
	}
	void* Value = (uint8*)Pair + ValueOffset;
	KeyProp->InitializeValue(Pair);
	ValueProp->InitializeValue(Value);
	FGivenPairs Given;
	const TCHAR* Result = ImportList(this, Buffer, TEXT("map"), false, ErrorText,
		[&]() { Ops->Empty(this, Data); },
		[&](const TCHAR* ItemBuffer) -> const TCHAR*
		{
			if (*ItemBuffer != TEXT('('))
			{
				Fail(ErrorText, TEXT("Expected '(' to start a key and value pair of %s: %s"), *GetName(), ItemBuffer);
				return nullptr;
			}
			FGivenPair Item;
			Item.KeyBegin = ItemBuffer + 1;
			// The key is imported into the start of the pair, and its text span is kept for repeat
			// reports.
			ItemBuffer = KeyProp->ImportText_Direct(ItemBuffer + 1, Pair, OwnerObject, PortFlags | PPF_Delimited, ErrorText);
			if (!ItemBuffer)
			{
				return nullptr;
			}
			Item.KeyEnd = ItemBuffer;
			SkipWhitespace(ItemBuffer);
			if (*ItemBuffer != TEXT(','))
			{
				Fail(ErrorText, TEXT("Expected ',' between key and value of %s"), *GetName());
				return nullptr;
			}
			Item.ValueBegin = ItemBuffer + 1;
			ItemBuffer = ValueProp->ImportText_Direct(ItemBuffer + 1, Value, OwnerObject, PortFlags | PPF_Delimited, ErrorText);
			if (!ItemBuffer)
			{
				return nullptr;
			}
			Item.ValueEnd = ItemBuffer;
			SkipWhitespace(ItemBuffer);
			if (*ItemBuffer != TEXT(')'))
			{
				Fail(ErrorText, TEXT("Expected ')' after a key and value pair of %s"), *GetName());
				return nullptr;
			}
			// Add returns false when the key was already present; the generic Add has then
			// replaced the stored value, so the later value wins.
			Item.bRepeated = !Ops->Add(this, Data, Pair, Value);
			Given.Add(Item);
			return ItemBuffer + 1;
		});
	// Repeats are reported only when the whole list parsed and there is a device to report to.
	if (Result && ErrorText)
	{
		// Pair serves as the scratch key; its key half may be overwritten but is destroyed just
		// below.
		ReportRepeatedKeys(this, Given, Pair, OwnerObject, PortFlags, ErrorText);
	}
	KeyProp->DestroyValue(Pair);
	ValueProp->DestroyValue(Value);
	::operator delete(Pair, std::align_val_t(GenericAlignment));
	return Result;
}

void FMapProperty::CopyTypeFrom(const FProperty* Source)
{
	const FMapProperty* Other = (const FMapProperty*)Source;
	// Clearing both means the next two AddCppProperty calls fill the key and then the value, and
	// recompute the layout.
	KeyProp = nullptr;
	ValueProp = nullptr;
	AddCppProperty(Other->KeyProp->DuplicateTo(FFieldVariant(this), Other->KeyProp->GetFName()));
	AddCppProperty(Other->ValueProp->DuplicateTo(FFieldVariant(this), Other->ValueProp->GetFName()));
	// The ops are reset to the generic map table whatever the source used.
	SetOps(GetGenericMapOps());
}

uint8* FScriptMapHelper::GetKeyPtr(int32 Index) const
{
	return EntryAt(Property, Property->Ops, Map, Index, false);
}

uint8* FScriptMapHelper::GetValuePtr(int32 Index) const
{
	return EntryAt(Property, Property->Ops, Map, Index, true);
}

// Searches all keys linearly and returns null when Key is absent.
uint8* FScriptMapHelper::FindValueFromKey(const void* Key) const
{
	TArray<void*> Keys;
	TArray<void*> Values;
	GetEntries(Property, Property->Ops, Map, Keys, &Values);
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		if (Property->KeyProp->Identical(Keys[Index], Key, 0))
		{
			return (uint8*)Values[Index];
		}
	}
	return nullptr;
}

void FScriptMapHelper::AddPair(const void* Key, const void* Value)
{
	// An existing key has its value replaced. Add's result is not returned.
	Property->Ops->Add(Property, Map, Key, Value);
}

bool FScriptMapHelper::RemovePair(const void* Key)
{
	return Property->Ops->RemoveKey(Property, Map, Key);
}

void FScriptMapHelper::EmptyValues()
{
	Property->Ops->Empty(Property, Map);
}

void FStructProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	// Reports the struct to the collector so that it stays referenced.
	Collector.AddReferencedObject(Struct);
}

void FArrayProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	if (Inner)
	{
		Inner->AddReferencedObjects(Collector);
	}
}

void FSetProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	if (ElementProp)
	{
		ElementProp->AddReferencedObjects(Collector);
	}
}

void FMapProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	if (KeyProp)
	{
		KeyProp->AddReferencedObjects(Collector);
	}
	if (ValueProp)
	{
		ValueProp->AddReferencedObjects(Collector);
	}
}
