#pragma once

#include "CoreMinimal.h"

class UObject;
class UScriptStruct;

/** The small text forms shared by pin records, node records and the clipboard text. */
namespace EdGraphText
{
	/** The script struct of FGuid, for registering GUID members of node and graph structs. */
	UScriptStruct* GuidStruct();
	/** Quoted string with backslash escapes, as pin records and struct texts write them. */
	FString QuoteString(const FString& Value);
	/** Appends Value quoted as QuoteString writes it; no temporary string. */
	void AppendQuotedString(FString& Out, const FString& Value);
	/** Reads a quoted string at Buffer (which must point at the opening quote); returns the position after the closing quote or nullptr. */
	const TCHAR* ReadQuotedString(const TCHAR* Buffer, FString& OutValue);
	/** NSLOCTEXT("ns", "key", "source") for localizable texts, INVTEXT("source") for the rest. */
	FString ExportTextValue(const FText& Text);
	/** Reads NSLOCTEXT(...), INVTEXT(...), LOCTEXT(...) or a quoted string; returns the position after it or nullptr. */
	const TCHAR* ImportTextValue(const TCHAR* Buffer, FText& OutText);
	/** "/Script/CoreUObject.Class'/Script/Engine.Actor'" for an object, "None" for none. */
	FString ExportObjectPath(const UObject* Object);
	/** Appends what ExportObjectPath gives. */
	void AppendObjectPath(FString& Out, const UObject* Object);
	/** Finds (or loads) the object named by "Class'Path'", "Path" or "None". */
	UObject* ResolveObjectPath(const FString& Text);
	/** The text of a quoted value without quotes and escapes; other values unchanged. */
	FString Unquote(const FString& Value);
	/** Splits "Key=Value,Key=Value" (the inside of a parenthesised record), honouring quotes and nested parentheses. */
	bool SplitFields(const FString& Inner, TArray<TPair<FString, FString>>& OutFields);
}
