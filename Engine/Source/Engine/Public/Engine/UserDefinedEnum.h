#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

/**
 * An enumeration made in the editor (an asset). Its enumerators are "<Enum>::NewEnumerator<N>"
 * with values 0, 1, ... in order; what users see and edit are their display names.
 */
class UUserDefinedEnum : public UEnum
{
	DECLARE_CLASS(UUserDefinedEnum, UEnum)
public:
	UUserDefinedEnum() = default;

	/** Enumerator name to display name. */
	TMap<FName, FText> DisplayNameMap;
	FText EnumDescription;
	/** The number the next new enumerator's name takes. */
	int32 UniqueNameIndex = 0;

	/** "<Enum>::NewEnumerator<UniqueNameIndex>". */
	FString GenerateNewEnumeratorName();
	/** Puts the display names into the enumerators' metadata, where the rest of the editor reads them. */
	void UpdateDisplayNameMetaData();

	virtual void ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form) override;
	/** An enumerator's record is kept aside: the list is built once, from all of them, when the text is read (PostLoad, PostDuplicate). */
	virtual void ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn) override;
	virtual void PostLoad() override;
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
	virtual void PostDuplicate(bool bDuplicateForPIE) override;

private:
	/** One enumerator record as the text gives it. */
	struct FEnumeratorRecord
	{
		FString Name;
		FString Value;
	};

	/** Builds the enumerator list from the records read since the last build; what it could not keep as given goes to RecordProblems. */
	void BuildFromRecords();

	TArray<FEnumeratorRecord> PendingRecords;
	/** What the last build from a package's records changed or dropped, told when the load reports its losses. */
	TArray<FString> RecordProblems;
};
