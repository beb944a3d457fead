#pragma once

#include "CoreMinimal.h"

/** One reflected declaration of a header: its macro line, comment and the declaration it annotates. */
struct FHeaderDecl
{
	/** Line of the macro, from 1. */
	int32 LineNumber = 0;
	/** The block comment just above the macro, lines as in the file; empty when there is none. */
	FString DocComment;
	FString Macro;
	FString Declaration;
	/** "class", "struct", "enum", "function", "property" or "delegate". */
	FString Kind;
};

/**
 * The outline of a header by fixed textual rules (no parsing of the language): the reflection
 * macros and the declarations they annotate, with their comments and line numbers.
 */
namespace SorvanixHeaderOutline
{
	/** Appends the declarations of Lines in line order; a non-empty Query keeps those whose comment, macro or declaration hold it (any case). */
	void ExtractHeaderOutline(const TArray<FString>& Lines, TArray<FHeaderDecl>& OutDecls, const FString& Query);
	/** The outline text: file name and line count, the first type, then properties, functions, delegates and enums. */
	FString FormatHeaderOutline(const TArray<FHeaderDecl>& Decls, const FString& FilePath, int32 LineCount, const FString& Query);

	/** The block comment above line MacroIndex (blank lines between allowed); empty when the line above is no "*" "/" end. */
	FString FindDocComment(const TArray<FString>& Lines, int32 MacroIndex);
	/** The trimmed lines of the statement starting at Start joined with blanks, cut before a body's "{"; at most MaxLines lines. */
	FString CollectStatement(const TArray<FString>& Lines, int32 Start, int32 MaxLines);
}
