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
	virtual void ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn) override;
	virtual void PostLoad() override;
};
