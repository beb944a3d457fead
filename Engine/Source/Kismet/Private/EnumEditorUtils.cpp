/*
 * Edits a user-defined enum's enumerators, their display names, the enum's description and its
 * bitflags marking. Add, remove and move share one path: ListEnumerators reads the current
 * enumerators without the trailing generated _MAX, the caller changes that list and any
 * DisplayNameMap entry, and Store writes the list back, rebuilds the display-name metadata and
 * dirties the package. Each edit calls Modify before it changes anything. Display names are
 * trimmed before use, and a name is rejected when it is empty or matches another enumerator's
 * display name ignoring case.
 */
#include "Kismet2/EnumEditorUtils.h"

#include "Engine/UserDefinedEnum.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** The enumerators without the generated _MAX, renumbered 0, 1, ... in their order. */
	TArray<TPair<FName, int64>> ListEnumerators(const UUserDefinedEnum* Enum)
	{
		TArray<TPair<FName, int64>> Entries;
		// The generated _MAX is excluded, so NumEnums of 4 with an existing max gives entries 0 to
		// 2.
		const int32 Count = Enum->NumEnums() - (Enum->ContainsExistingMax() ? 1 : 0);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Entries.Add(TPair<FName, int64>(Enum->GetNameByIndex(Index), Index));
		}
		return Entries;
	}

	void Store(UUserDefinedEnum* Enum, TArray<TPair<FName, int64>>& Entries)
	{
		for (int32 Index = 0; Index < Entries.Num(); ++Index)
		{
			// Values are reset to positions, so removing B from A=0, B=1, C=2 leaves C with the
			// value 1.
			Entries[Index].Value = Index;
		}
		// The old _MAX goes: SetEnums adds one with the new count.
		Enum->SetEnums(Entries, UEnum::ECppForm::Namespaced, true);
		// The metadata is rebuilt from DisplayNameMap, so callers must update that map before
		// calling Store.
		Enum->UpdateDisplayNameMetaData();
		Enum->MarkPackageDirty();
	}

	int32 EnumeratorCount(const UUserDefinedEnum* Enum)
	{
		return Enum->NumEnums() - (Enum->ContainsExistingMax() ? 1 : 0);
	}
}

UEnum* FEnumEditorUtils::CreateUserDefinedEnum(UObject* InParent, FName EnumName, EObjectFlags Flags)
{
	UUserDefinedEnum* Enum = NewObject<UUserDefinedEnum>(InParent, EnumName, Flags);
	if (Enum)
	{
		TArray<TPair<FName, int64>> Empty;
		// A new enum starts with no user enumerators, and the generated _MAX is its only entry.
		Enum->SetEnums(Empty, UEnum::ECppForm::Namespaced, true);
		Enum->SetMetaData(TEXT("BlueprintType"), TEXT("true"));
	}
	return Enum;
}

void FEnumEditorUtils::AddNewEnumeratorForUserDefinedEnum(UUserDefinedEnum* Enum)
{
	if (Enum == nullptr)
	{
		return;
	}
	Enum->Modify();
	TArray<TPair<FName, int64>> Entries = ListEnumerators(Enum);
	const FString Name = Enum->GenerateNewEnumeratorName();
	Entries.Add(TPair<FName, int64>(FName(*Name), Entries.Num()));
	// RightChop drops the enum name's length plus two characters from the front of the generated
	// name, so for an enum named Colors the first eight characters are dropped.
	Enum->DisplayNameMap.Add(FName(*Name), FText::FromString(Name.RightChop(Enum->GetName().Len() + 2)));
	Store(Enum, Entries);
}

void FEnumEditorUtils::RemoveEnumeratorFromUserDefinedEnum(UUserDefinedEnum* Enum, int32 EnumeratorIndex)
{
	if (Enum == nullptr || EnumeratorIndex < 0 || EnumeratorIndex >= EnumeratorCount(Enum))
	{
		return;
	}
	Enum->Modify();
	TArray<TPair<FName, int64>> Entries = ListEnumerators(Enum);
	// The display name is removed while the index still refers to this enumerator, before the
	// entry is taken out of the list.
	Enum->DisplayNameMap.Remove(Entries[EnumeratorIndex].Key);
	Entries.RemoveAt(EnumeratorIndex);
	Store(Enum, Entries);
}

void FEnumEditorUtils::MoveEnumeratorInUserDefinedEnum(UUserDefinedEnum* Enum, int32 EnumeratorIndex, bool bDirectionUp)
{
	// Both the source and the target must be in range, so moving the first enumerator up or the
	// last one down changes nothing.
	const int32 Target = EnumeratorIndex + (bDirectionUp ? -1 : 1);
	if (Enum == nullptr || EnumeratorIndex < 0 || EnumeratorIndex >= EnumeratorCount(Enum) || Target < 0 || Target >= EnumeratorCount(Enum))
	{
		return;
	}
	Enum->Modify();
	TArray<TPair<FName, int64>> Entries = ListEnumerators(Enum);
	Entries.Swap(EnumeratorIndex, Target);
	Store(Enum, Entries);
}

FText FEnumEditorUtils::GetEnumeratorDisplayName(const UUserDefinedEnum* Enum, int32 EnumeratorIndex)
{
	if (Enum == nullptr || EnumeratorIndex < 0 || EnumeratorIndex >= EnumeratorCount(Enum))
	{
		return FText::GetEmpty();
	}
	const FText* DisplayName = Enum->DisplayNameMap.Find(Enum->GetNameByIndex(EnumeratorIndex));
	// When no display name is mapped, the enumerator's own name string is shown instead.
	return DisplayName ? *DisplayName : FText::FromString(Enum->GetNameStringByIndex(EnumeratorIndex));
}

bool FEnumEditorUtils::IsEnumeratorDisplayNameValid(const UUserDefinedEnum* Enum, int32 EnumeratorIndex, FText NewDisplayName)
{
	const FString Text = NewDisplayName.ToString().TrimStartAndEnd();
	if (Enum == nullptr || Text.IsEmpty() || EnumeratorIndex < 0 || EnumeratorIndex >= EnumeratorCount(Enum))
	{
		return false;
	}
	for (int32 Index = 0; Index < EnumeratorCount(Enum); ++Index)
	{
		// The enumerator being renamed is skipped, so entering its current display name again is
		// valid.
		if (Index != EnumeratorIndex && GetEnumeratorDisplayName(Enum, Index).ToString().Equals(Text, ESearchCase::IgnoreCase))
		{
			return false;
		}
	}
	return true;
}

bool FEnumEditorUtils::SetEnumeratorDisplayName(UUserDefinedEnum* Enum, int32 EnumeratorIndex, FText NewDisplayName)
{
	if (!IsEnumeratorDisplayNameValid(Enum, EnumeratorIndex, NewDisplayName))
	{
		return false;
	}
	Enum->Modify();
	// The trimmed text is stored, which is the same text that passed validation.
	Enum->DisplayNameMap.Add(Enum->GetNameByIndex(EnumeratorIndex), FText::FromString(NewDisplayName.ToString().TrimStartAndEnd()));
	Enum->UpdateDisplayNameMetaData();
	Enum->MarkPackageDirty();
	return true;
}

void FEnumEditorUtils::SetEnumDescription(UUserDefinedEnum* Enum, FText Description)
{
	if (Enum)
	{
		Enum->Modify();
		Enum->EnumDescription = Description;
		Enum->MarkPackageDirty();
	}
}

void FEnumEditorUtils::SetEnumeratorBitflagsTypeState(UUserDefinedEnum* Enum, bool bBitflagsType)
{
	if (Enum == nullptr)
	{
		return;
	}
	Enum->Modify();
	if (bBitflagsType)
	{
		// Bitflags is marked by the presence of the key alone, with an empty value.
		Enum->SetMetaData(TEXT("Bitflags"), TEXT(""));
	}
	else
	{
		Enum->RemoveMetaData(TEXT("Bitflags"));
	}
}
