#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"

class UObject;
class FOutputDevice;

/**
 * The object text form shared by package files, the clipboard and undo snapshots:
 *
 *     Begin Object Class=/Script/Engine.Blueprint Name="BP_Hero" ExportPath="/Script/Engine.Blueprint'/Game/BP_Hero.BP_Hero'"
 *        Begin Object Class=/Script/Engine.EdGraph Name="EventGraph" ...
 *           ...
 *        End Object
 *        ParentClass="/Script/CoreUObject.Class'/Script/Engine.Actor'"
 *        CustomProperties ...
 *     End Object
 *
 * Inner objects come first, then one line per property that differs from the archetype, then the
 * object's custom records.
 */
/**
 * Takes the text written so far at the end of each object's block: a package of many megabytes is
 * converted and kept piece by piece instead of as one wide text. The block is complete, so the
 * sink may take the text away (leave Text empty) or leave it to grow.
 */
class IObjectTextSink
{
public:
	virtual ~IObjectTextSink() = default;
	virtual void ObjectWritten(FString& Text) = 0;
};

struct FObjectTextExportOptions
{
	const TCHAR* LineTerminator = TEXT("\r\n");
	/** Spaces per nesting level. */
	int32 IndentWidth = 3;
	int32 PortFlags = PPF_None;
	/** Write inner objects (not transient ones). */
	bool bIncludeInnerObjects = true;
	/** Write the object flags that packages keep (Flags="Public|Standalone"). */
	bool bWriteObjectFlags = false;
	/** Write ExportPath="..." on each Begin Object line. */
	bool bWriteExportPath = true;
	/** Leave out objects and properties marked transient. */
	bool bSkipTransient = true;
	/** Told after each object's "End Object" line; none by default (the text stays whole). */
	IObjectTextSink* Sink = nullptr;
	/**
	 * Floating-point values with as many digits as reading them back needs to give the same bits
	 * (package files, the defaults a compile carries over); off, they keep the engine's six
	 * decimals, as the clipboard shows them.
	 */
	bool bRoundTripNumbers = false;
	/** The form of the objects' custom records (a graph node's pins): whole for the clipboard, as the engine writes them. */
	ECustomRecordForm CustomRecordForm = ECustomRecordForm::Full;
};

struct FObjectTextImportOptions
{
	int32 PortFlags = PPF_None;
	/** Objects whose name is taken in the outer get a fresh unique name (paste); otherwise the existing object is reused when its class matches (load). */
	bool bMakeUniqueNames = false;
	/** Apply the saved object flags. */
	bool bApplyObjectFlags = false;
	/** Extra flags for every created object. */
	EObjectFlags ExtraFlags = RF_NoFlags;
	/** Call PostEditImport on each imported object (paste) instead of PostLoad (load). */
	bool bCallPostEditImport = true;
	/**
	 * Where property import problems go (also counted as failures unless bLenient), and what the text
	 * holds that no object keeps: comment lines, blocks of other kinds, a key given twice.
	 */
	FOutputDevice* Warn = nullptr;
	/** The line of its file the text begins on, for the line numbers of messages. */
	int32 FirstLineNumber = 1;
	/** Property lines that fail to import are reported but do not fail the import. */
	bool bLenient = true;
	/**
	 * Package loading: an object whose class cannot be found is left out, with its inner objects,
	 * and logged as a warning naming it, and a reference to an object or class that cannot be found
	 * reads as None with a warning (to Warn); the rest still imports. Otherwise either fails the import.
	 */
	bool bSkipUnknownClasses = false;
};

namespace ObjectText
{
	/**
	 * The deepest nesting of "Begin Object" blocks a text may have, far beyond any the engine
	 * writes: deeper text is refused ("Line N: objects nested deeper than 1000 levels").
	 */
	constexpr int32 MaxObjectNesting = 1000;

	/** Appends the text of Object (and its inner objects) at nesting level Indent. */
	void ExportObject(const UObject* Object, FString& Out, const FObjectTextExportOptions& Options = FObjectTextExportOptions(), int32 Indent = 0);
	/** The property lines of Object that differ from its archetype, without Begin/End lines. */
	void ExportProperties(const UObject* Object, FString& Out, const FObjectTextExportOptions& Options = FObjectTextExportOptions(), int32 Indent = 0);

	/**
	 * Creates the objects of Text under Outer (top-level Begin Object blocks), then imports their
	 * properties, so references between them resolve in any order. Returns false with a reason
	 * when the text's structure is broken or a class is unknown (unless bSkipUnknownClasses);
	 * nothing is created then.
	 */
	bool ImportObjects(const FString& Text, UObject* Outer, const FObjectTextImportOptions& Options, TArray<UObject*>* OutTopLevelObjects = nullptr, FString* OutError = nullptr, TMap<FString, UObject*>* OutNameMap = nullptr);
	/** ImportObjects of UTF-8 text, read line by line without converting the whole text first (a package file). */
	bool ImportObjectsFromUtf8(const ANSICHAR* Text, int32 Count, UObject* Outer, const FObjectTextImportOptions& Options, FString* OutError = nullptr);

	/**
	 * Imports the first Begin Object block of Text into Target and its inner objects of the same
	 * names and classes, creating nothing. Values that no longer fit (a removed property) are
	 * skipped. Package loading reads class defaults this way once their class is built.
	 */
	bool ImportIntoExisting(const FString& Text, UObject* Target, const FObjectTextImportOptions& Options = FObjectTextImportOptions());

	/** Imports "Name=Value" lines into an existing object (what ImportObjects does per object). */
	bool ImportPropertyLines(UObject* Object, const TArray<FString>& Lines, const FObjectTextImportOptions& Options, FString* OutError = nullptr);

	/** Writes "Name=Value" for one property line into Object (Name(Index)= for fixed arrays and array elements). */
	bool ImportPropertyLine(UObject* Object, const FString& Line, int32 PortFlags, FOutputDevice* Warn, FString* OutError = nullptr);

	/**
	 * What a record that gives Key once with each of Values (in order; the last one is read) loses:
	 * "Key is given twice: the later value B is kept, A is not".
	 */
	FString DescribeRepeatedKey(const FString& Key, const TArray<FString>& Values);

	/** Parses Key=Value or Key="Value" from a Begin Object line; a quoted value is taken as written, up to the next quote (no escapes). */
	bool ParseAttribute(const FString& Line, const TCHAR* Key, FString& OutValue);
}
