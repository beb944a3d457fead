#pragma once

#include "CoreMinimal.h"

/** How menu categories read: declared as "Utilities|FlowControl", shown as "Utilities|Flow Control". */
class FEditorCategoryUtils
{
public:
	/** Each "|"-separated segment in display form; segments that already hold blanks stay as written. */
	static FString GetCategoryDisplayString(const FString& UnsanitizedCategory);
	/** Root|Sub, each in display form, leaving out an empty side. */
	static FString BuildCategoryString(const FString& RootCategory, const FString& SubCategory);
};
