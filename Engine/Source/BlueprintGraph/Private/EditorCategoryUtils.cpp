/*
 * Turns pipe-separated category paths into display text, and joins a root and a sub path with one
 * pipe, leaving out whichever side comes out empty.
 */
#include "EditorCategoryUtils.h"

#include "UObject/Field.h"

FString FEditorCategoryUtils::GetCategoryDisplayString(const FString& UnsanitizedCategory)
{
	TArray<FString> Segments;
	UnsanitizedCategory.ParseIntoArray(Segments, TEXT("|"), true);
	FString Result;
	for (const FString& RawSegment : Segments)
	{
		const FString Segment = RawSegment.TrimStartAndEnd();
		if (Segment.IsEmpty())
		{
			continue;
		}
		if (!Result.IsEmpty())
		{
			Result += TEXT("|");
		}
		// A segment that already holds a space is kept as written; any other segment goes through
		// NameToDisplayString.
		Result += Segment.Contains(TEXT(" ")) ? Segment : NameToDisplayString(Segment, false);
	}
	return Result;
}

FString FEditorCategoryUtils::BuildCategoryString(const FString& RootCategory, const FString& SubCategory)
{
	const FString Root = GetCategoryDisplayString(RootCategory);
	const FString Sub = GetCategoryDisplayString(SubCategory);
	if (Root.IsEmpty())
	{
		return Sub;
	}
	return Sub.IsEmpty() ? Root : Root + TEXT("|") + Sub;
}
