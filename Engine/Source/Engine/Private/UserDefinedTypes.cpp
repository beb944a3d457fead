/*
 * Gives user-defined enumerations and structures their registered fields and their load-time
 * behaviour. An enumeration is written to package text as one record per enumerator, plus an
 * optional Bitflags record. ImportCustomProperties only queues those records; BuildFromRecords
 * turns them into enumerators on PostLoad or PostDuplicate, and the problems it finds wait in
 * RecordProblems until PostLoadPackageText logs them. A structure's PostLoad drops repeated member
 * declarations, clears member types that would make the structure hold itself, and then runs the
 * compile function given to SetCompileOnLoad. InitializeStruct fills each new value from the
 * members' default texts.
 */
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"

#include "EngineStructs.h"
#include "Misc/FeedbackContext.h"
#include "Templates/Casts.h"
#include "UObject/ObjectText.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using namespace UE::Engine::Private;

// Enumerations

IMPLEMENT_CLASS(UUserDefinedEnum, TEXT("/Script/Engine"), CLASS_None)
void UUserDefinedEnum::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DisplayNameMap"), &UUserDefinedEnum::DisplayNameMap);
	R.Property(TEXT("EnumDescription"), &UUserDefinedEnum::EnumDescription);
	R.Property(TEXT("UniqueNameIndex"), &UUserDefinedEnum::UniqueNameIndex);
}

FString UUserDefinedEnum::GenerateNewEnumeratorName()
{
	// The counter goes up after each call, so an enumeration named E gives E::NewEnumerator0, then
	// E::NewEnumerator1.
	return FString::Printf(TEXT("%s::NewEnumerator%d"), *GetName(), UniqueNameIndex++);
}

void UUserDefinedEnum::UpdateDisplayNameMetaData()
{
	// Only enumerators that have an entry in DisplayNameMap get DisplayName metadata; nothing is
	// removed from the others.
	for (int32 Index = 0; Index < NumEnums(); ++Index)
	{
		if (const FText* DisplayName = DisplayNameMap.Find(GetNameByIndex(Index)))
		{
			SetMetaData(TEXT("DisplayName"), *DisplayName->ToString(), Index);
		}
	}
}

// The enumerators are not properties: packages keep them as one record each, and the bit-flags
// mark (metadata, which packages keep nowhere else) as a record of its own.
void UUserDefinedEnum::ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form)
{
	// Every field of an enumerator's record is written in either form.
	(void)Form;
	// Each record line starts with Indent spaces; an Indent of 2 gives lines beginning "
	// CustomProperties".
	const FString Pad = FString::ChrN((int32)Indent, TEXT(' '));
	// Bitflags is written before the enumerators, and only as a bare mark: its metadata value is
	// not written.
	if (HasMetaData(TEXT("Bitflags")))
	{
		Out += FString::Printf(TEXT("%sCustomProperties Bitflags\n"), *Pad);
	}
	for (int32 Index = 0; Index < NumEnums(); ++Index)
	{
		// The last entry is left out when ContainsExistingMax holds, so only the entries before it
		// become records.
		if (Index == NumEnums() - 1 && ContainsExistingMax())
		{
			break;
		}
		// An enumerator named E::A with value 2 is written as CustomProperties Enumerator
		// Name="E::A" Value=2, after the padding.
		Out += FString::Printf(TEXT("%sCustomProperties Enumerator Name=\"%s\" Value=%lld\n"), *Pad, *GetNameByIndex(Index).ToString(), (long long)GetValueByIndex(Index));
	}
}

void UUserDefinedEnum::ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn)
{
	const FString Line(SourceText);
	// Trailing white space is ignored, but the mark must match in letter case and have nothing
	// before it.
	if (Line.TrimEnd().Equals(TEXT("Bitflags"), ESearchCase::CaseSensitive))
	{
		// The mark is stored as empty metadata; export tests only HasMetaData, so the stored value
		// never matters.
		SetMetaData(TEXT("Bitflags"), TEXT(""));
		return;
	}
	FString Name;
	FString Value;
	// A record must start with "Enumerator " and carry both a Name and a Value attribute; anything
	// else is unknown.
	if (!Line.StartsWith(TEXT("Enumerator ")) || !ObjectText::ParseAttribute(Line, TEXT("Name"), Name) || !ObjectText::ParseAttribute(Line, TEXT("Value"), Value))
	{
		// Warn may be null, and then an unknown record is dropped without a message.
		if (Warn)
		{
			Warn->Logf(ELogVerbosity::Warning, TEXT("%s: unknown record %s"), *GetName(), SourceText);
		}
		return;
	}
	// Records are only queued here; the enumerators stay as they are until BuildFromRecords builds
	// every queued record at once.
	PendingRecords.Add({Name, Value});
}

namespace
{
	/** The whole text as a signed decimal number; false when it is anything else (empty, a word, a fraction, out of range). */
	bool ParseEnumeratorValue(const FString& Text, int64& OutValue)
	{
		// Only a leading minus is allowed; a plus sign, blanks or a decimal point fail the digit
		// test below.
		const FString Digits = Text.StartsWith(TEXT("-")) ? Text.RightChop(1) : Text;
		// With at most 18 digits, every accepted number lies within ±999,999,999,999,999,999 and
		// fits in int64; a 19-digit value is refused even when it would fit.
		if (Digits.IsEmpty() || Digits.Len() > 18)
		{
			return false;
		}
		for (const TCHAR Character : Digits)
		{
			if (!FChar::IsDigit(Character))
			{
				return false;
			}
		}
		// Atoi64 reads the whole text, so the minus sign is kept: "-12" gives -12.
		OutValue = FCString::Atoi64(*Text);
		return true;
	}
}

void UUserDefinedEnum::BuildFromRecords()
{
	// With no queued records the enumerators are left as they are, so a call after the queue has
	// been emptied does nothing.
	if (PendingRecords.Num() == 0)
	{
		return;
	}
	TArray<TPair<FName, int64>> Entries;
	Entries.Reserve(NumEnums() + PendingRecords.Num());
	// Existing enumerators come first, in their order, without the trailing entry that
	// ContainsExistingMax reports.
	for (int32 Index = 0; Index < NumEnums() - (ContainsExistingMax() ? 1 : 0); ++Index)
	{
		Entries.Add(TPair<FName, int64>(GetNameByIndex(Index), GetValueByIndex(Index)));
	}
	TMap<FName, int32> Declared;
	TSet<int64> Used;
	for (const TPair<FName, int64>& Entry : Entries)
	{
		// Declared maps each name to its index in Entries, which lets a duplicate report show the
		// kept value.
		Declared.Add(Entry.Key, Declared.Num());
		Used.Add(Entry.Value);
	}
	// A value that cannot be read takes the first value no enumerator has, which is its own when only it was damaged.
	TArray<TPair<int32, const FEnumeratorRecord*>> Unread;
	for (const FEnumeratorRecord& Record : PendingRecords)
	{
		const FName Name(*Record.Name);
		// A name seen before, whether an existing enumerator or an earlier record, keeps its first
		// value; the later record is only reported.
		if (const int32* Earlier = Declared.Find(Name))
		{
			RecordProblems.Add(FString::Printf(TEXT("%s: the enumerator %s is declared twice: the first (Value=%lld) is kept, the later (Value=%s) is not"), *GetPathName(), *Record.Name,
				(long long)Entries[*Earlier].Value, *Record.Value));
			continue;
		}
		int64 Value = 0;
		// An unreadable value keeps its place in the order with a temporary 0 and gets its value
		// after all readable values are known, so it cannot take a value that a later record
		// declares.
		if (!ParseEnumeratorValue(Record.Value, Value))
		{
			Unread.Add({Entries.Num(), &Record});
		}
		else
		{
			Used.Add(Value);
		}
		Declared.Add(Name, Entries.Num());
		Entries.Add(TPair<FName, int64>(Name, Value));
	}
	// With readable values 0, 1 and 3 and two unreadable records, the first gets 2 and the second
	// 4, in record order.
	int64 Free = 0;
	for (const TPair<int32, const FEnumeratorRecord*>& Entry : Unread)
	{
		while (Used.Contains(Free))
		{
			++Free;
		}
		Entries[Entry.Key].Value = Free;
		// Marking the chosen value as used keeps two unreadable records from sharing it.
		Used.Add(Free);
		const FEnumeratorRecord& Record = *Entry.Value;
		RecordProblems.Add(FString::Printf(TEXT("%s: the enumerator %s has Value=%s, which is no whole number; it takes the value %lld"), *GetPathName(), *Record.Name, *Record.Value,
			(long long)Free));
	}
	PendingRecords.Empty();
	// The existing enumerators and the new ones replace the enumeration's list in one call, in
	// namespaced form.
	SetEnums(Entries, ECppForm::Namespaced, true);
}

void UUserDefinedEnum::PostLoad()
{
	Super::PostLoad();
	BuildFromRecords();
	// An enumeration left with no entries still goes through SetEnums once, with an empty list.
	if (NumEnums() == 0)
	{
		TArray<TPair<FName, int64>> Empty;
		SetEnums(Empty, ECppForm::Namespaced, true);
	}
	// Display names are applied after BuildFromRecords, so enumerators added from records get
	// theirs too.
	UpdateDisplayNameMetaData();
}

void UUserDefinedEnum::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	// Problems found while building records in PostLoad are logged here and then cleared, so each
	// one is reported once.
	for (const FString& Problem : RecordProblems)
	{
		Warn->Logf(ELogVerbosity::Warning, TEXT("%s"), *Problem);
	}
	RecordProblems.Empty();
}

void UUserDefinedEnum::PostDuplicate(bool bDuplicateForPIE)
{
	Super::PostDuplicate(bDuplicateForPIE);
	// A duplicate builds its queued records the same way a load does, but its problems are
	// discarded instead of reported.
	BuildFromRecords();
	RecordProblems.Empty();
	UpdateDisplayNameMetaData();
}

// Structures

IMPLEMENT_ENUM(EUserDefinedStructureStatus, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("UDSS_UpToDate"), 0}, {TEXT("UDSS_Dirty"), 1}, {TEXT("UDSS_Error"), 2}, {TEXT("UDSS_Duplicate"), 3}})

IMPLEMENT_STRUCT(FStructVariableDescription, TEXT("/Script/Engine"))
void FStructVariableDescription::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("VarName"), &FStructVariableDescription::VarName);
	AddGuidProperty(R, TEXT("VarGuid"), &FStructVariableDescription::VarGuid);
	R.Property(TEXT("FriendlyName"), &FStructVariableDescription::FriendlyName);
	R.Property(TEXT("DefaultValue"), &FStructVariableDescription::DefaultValue);
	R.Property(TEXT("Category"), &FStructVariableDescription::Category);
	R.Property(TEXT("SubCategory"), &FStructVariableDescription::SubCategory);
	R.Property(TEXT("SubCategoryObject"), &FStructVariableDescription::SubCategoryObject);
	R.Property(TEXT("PinValueType"), &FStructVariableDescription::PinValueType);
	R.Property(TEXT("ContainerType"), &FStructVariableDescription::ContainerType);
	R.Property(TEXT("ToolTip"), &FStructVariableDescription::ToolTip);
	R.Property(TEXT("bDontEditOnInstance"), &FStructVariableDescription::bDontEditOnInstance);
}

// Only the five stored fields are copied; the other fields of the returned pin type keep their
// defaults.
FEdGraphPinType FStructVariableDescription::ToPinType() const
{
	FEdGraphPinType Type;
	Type.PinCategory = Category;
	Type.PinSubCategory = SubCategory;
	Type.PinSubCategoryObject = SubCategoryObject;
	Type.PinValueType = PinValueType;
	Type.ContainerType = ContainerType;
	return Type;
}

// This is the inverse of ToPinType: a round trip keeps the same five fields, and any other field
// of Type is ignored.
void FStructVariableDescription::SetPinType(const FEdGraphPinType& Type)
{
	Category = Type.PinCategory;
	SubCategory = Type.PinSubCategory;
	SubCategoryObject = Type.PinSubCategoryObject;
	PinValueType = Type.PinValueType;
	ContainerType = Type.ContainerType;
}

IMPLEMENT_CLASS(UUserDefinedStructEditorData, TEXT("/Script/UnrealEd"), CLASS_None)
void UUserDefinedStructEditorData::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("VariablesDescriptions"), &UUserDefinedStructEditorData::VariablesDescriptions);
	R.Property(TEXT("UniqueNameId"), &UUserDefinedStructEditorData::UniqueNameId);
	R.Property(TEXT("ToolTip"), &UUserDefinedStructEditorData::ToolTip);
}

namespace
{
	// GCompileStruct stays null until SetCompileOnLoad sets it; while it is null, PostLoad
	// compiles nothing.
	UUserDefinedStruct::FCompileFunc GCompileStruct = nullptr;
}

IMPLEMENT_CLASS(UUserDefinedStruct, TEXT("/Script/Engine"), CLASS_None)
void UUserDefinedStruct::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("EditorData"), &UUserDefinedStruct::EditorData);
	R.Property(TEXT("Status"), &UUserDefinedStruct::Status, CPF_Transient);
	AddGuidProperty(R, TEXT("Guid"), &UUserDefinedStruct::Guid);
}

void UUserDefinedStruct::SetCompileOnLoad(FCompileFunc Func)
{
	GCompileStruct = Func;
}

namespace
{
	/** The structure a member holds by value (not in a container), or null. */
	UUserDefinedStruct* HeldStructure(const FStructVariableDescription& Description)
	{
		// Only a by-value struct member links two structures in the loop search. Arrays, sets and
		// maps of a structure do not, and a SubCategoryObject that is not a UUserDefinedStruct
		// gives null.
		return Description.Category == FName(TEXT("struct")) && Description.ContainerType == EPinContainerType::None ? Cast<UUserDefinedStruct>(Description.SubCategoryObject) : nullptr;
	}

	void AddHeldStructures(const UObject* Structure, TArray<const UObject*>& Out)
	{
		// Out gets one entry per member, null for each member that holds no structure by value.
		if (const UUserDefinedStructEditorData* Data = static_cast<const UUserDefinedStruct*>(Structure)->EditorData)
		{
			for (const FStructVariableDescription& Description : Data->VariablesDescriptions)
			{
				Out.Add(HeldStructure(Description));
			}
		}
	}
}

void UUserDefinedStruct::CheckMemberDeclarations()
{
	// Without editor data there are no member declarations to check.
	if (EditorData == nullptr)
	{
		return;
	}
	TArray<FStructVariableDescription>& Members = EditorData->VariablesDescriptions;
	// Built from each declaration, two members of one name are one property that the values of both fill: the later is not kept.
	TMap<FName, int32> ByName;
	TMap<FString, int32> ByFriendlyName;
	for (int32 Index = 0; Index < Members.Num(); ++Index)
	{
		const FStructVariableDescription& Member = Members[Index];
		if (const int32* First = ByName.Find(Member.VarName))
		{
			LoadProblems.Add(FString::Printf(TEXT("%s: the member %s is declared twice: the first (%s) is kept, the later (%s) is not"), *GetPathName(), *Member.VarName.ToString(),
				*Members[*First].Category.ToString(), *Member.Category.ToString()));
			// With members declared A, B, A, the third is removed and reported; Index steps back
			// so the member that moves into its slot is checked next.
			Members.RemoveAt(Index--);
			continue;
		}
		ByName.Add(Member.VarName, Index);
		// The tools refuse a second member whose name differs only in case; a file may still bring one.
		if (const int32* Namesake = ByFriendlyName.Find(Member.FriendlyName))
		{
			LoadProblems.Add(FString::Printf(TEXT("%s: the members %s and %s share one name, letter case aside; the tools refuse a second member of one name"), *GetPathName(),
				*Members[*Namesake].FriendlyName, *Member.FriendlyName));
		}
		// Add replaces the earlier entry, so a third namesake is reported against the second.
		ByFriendlyName.Add(Member.FriendlyName, Index);
	}
}

FString UserDefinedTypes::WhyDefaultDoesNotRead(const FProperty& Property, const FString& Text)
{
	// The buffer is aligned to at least max_align_t and is never zero bytes, so a property of size
	// 0 still gets an address.
	const SIZE_T Alignment = (SIZE_T)FMath::Max(Property.GetMinAlignment(), (int32)alignof(std::max_align_t));
	void* Value = ::operator new((SIZE_T)FMath::Max(Property.GetSize(), 1), std::align_val_t(Alignment));
	// The trial read works on a value constructed by InitializeValue and destroyed before the
	// buffer is freed.
	Property.InitializeValue(Value);
	FFeedbackContext Told;
	// A read fails when ImportText_Direct returns null; warnings raised during a read that
	// otherwise succeeds also count as a failure.
	const bool bRead = Property.ImportText_Direct(*Text, Value, nullptr, PPF_None, &Told) != nullptr;
	Property.DestroyValue(Value);
	::operator delete(Value, std::align_val_t(Alignment));
	if (bRead && Told.Warnings.Num() == 0)
	{
		return FString();
	}
	// Warnings are joined with "; ", so warnings A and B give "A; B"; a failed read with no
	// warning gives "no value of its type". The result is empty only for a clean read.
	return Told.Warnings.Num() > 0 ? FString::Join(Told.Warnings, TEXT("; ")) : FString(TEXT("no value of its type"));
}

void UUserDefinedStruct::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	for (const FString& Problem : LoadProblems)
	{
		Warn->Logf(ELogVerbosity::Warning, TEXT("%s"), *Problem);
	}
	LoadProblems.Empty();
	// A member's default is text the file keeps as written, which every new value reads: one that
	// does not read whole is named with the load (a note, as the file loses nothing), never read in silence.
	const TArray<FStructVariableDescription> NoMembers;
	// NoMembers lets the loop run over nothing when EditorData is null.
	for (const FStructVariableDescription& Description : EditorData ? EditorData->VariablesDescriptions : NoMembers)
	{
		// An empty default, or a member with no property of its name, is not checked.
		const FProperty* Property = Description.DefaultValue.IsEmpty() ? nullptr : FindPropertyByName(Description.VarName);
		const FString Why = Property ? UserDefinedTypes::WhyDefaultDoesNotRead(*Property, Description.DefaultValue) : FString();
		if (!Why.IsEmpty())
		{
			Warn->Logf(ELogVerbosity::Display, TEXT("%s: the default value \"%s\" of the member %s does not read whole (%s); new values of the structure do not take it as written"),
				*GetPathName(), *Description.DefaultValue, *Description.FriendlyName, *Why);
		}
	}
}

void UUserDefinedStruct::PostLoad()
{
	Super::PostLoad();
	// Repeated members are removed first, so the loop search and the compile see each member name
	// once.
	CheckMemberDeclarations();
	// A member that holds, at any depth, a value of this structure would make it hold itself without
	// end: a file that closes such a loop loses the member's type. The structures of the loop were
	// built while this one was still empty, so they are built again after it.
	TArray<const UObject*> Rebuild;
	TArray<FStructVariableDescription> NoMembers;
	for (FStructVariableDescription& Description : EditorData ? EditorData->VariablesDescriptions : NoMembers)
	{
		TArray<const UObject*> Loop;
		// FindPath starts from this member's held structure and follows AddHeldStructures; a true
		// result means a path leads back to this structure.
		if (ReferenceLoops::FindPath(HeldStructure(Description), this, &AddHeldStructures, Loop))
		{
			// With this structure at the front, the loop below queues the entries from index 1 up
			// to the one before last: for a Loop of four entries, indices 2 and 1, in that order.
			Loop.Insert(this, 0);
			ReferenceLoops::ReportClearedAtLoad(this, *FString::Printf(TEXT("member %s's structure"), *Description.FriendlyName), Description.SubCategoryObject, Loop);
			// Clearing SubCategoryObject breaks the loop at this member; the member's other fields
			// stay as they are.
			Description.SubCategoryObject = nullptr;
			for (int32 Index = Loop.Num() - 2; Index > 0; --Index)
			{
				// AddUnique keeps a structure that lies on several loops from being compiled more
				// than once.
				Rebuild.AddUnique(Loop[Index]);
			}
		}
	}
	// This structure compiles before the queued ones, so they are rebuilt against its new layout.
	// Without a compile function, nothing compiles and Rebuild is dropped.
	if (GCompileStruct)
	{
		GCompileStruct(this);
		for (const UObject* Structure : Rebuild)
		{
			GCompileStruct(const_cast<UUserDefinedStruct*>(static_cast<const UUserDefinedStruct*>(Structure)));
		}
	}
}

void UUserDefinedStruct::InitializeStruct(void* Dest, int32 ArrayDim) const
{
	Super::InitializeStruct(Dest, ArrayDim);
	if (EditorData == nullptr)
	{
		return;
	}
	for (int32 Element = 0; Element < ArrayDim; ++Element)
	{
		// Elements lie GetStructureSize() bytes apart, so element 2 starts at Dest plus twice that
		// size.
		void* Value = (uint8*)Dest + Element * GetStructureSize();
		for (const FStructVariableDescription& Description : EditorData->VariablesDescriptions)
		{
			const FProperty* Property = Description.DefaultValue.IsEmpty() ? nullptr : FindPropertyByName(Description.VarName);
			if (Property)
			{
				// Each default is imported into the element's own member; members with empty
				// defaults keep the values Super::InitializeStruct gave them.
				Property->ImportText_InContainer(*Description.DefaultValue, Value, nullptr, PPF_None);
			}
		}
	}
}

void UUserDefinedStruct::RetireMembersForRebuild()
{
	// Retires the child properties and sets the size to 0, leaving the structure with no members
	// until it is rebuilt.
	RetireChildProperties();
	SetPropertiesSize(0);
}
