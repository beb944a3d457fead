/*
 * Builds a text outline of an Unreal header from its lines, listing reflected types, properties,
 * functions and delegate declarations with their doc comments and one-based line numbers.
 * ExtractHeaderOutline visits every line, and ReadDeclAt recognises a line that opens with UCLASS,
 * USTRUCT, UENUM, UFUNCTION, UPROPERTY or a DECLARE_ macro naming a delegate. An optional query
 * keeps only declarations whose comment, macro or declaration contain it, ignoring case.
 * FormatHeaderOutline prints a heading and then sections for properties, functions, delegates and
 * enums. Parsing is line based: CollectStatement joins at most a given number of lines and counts
 * braces without understanding strings or comments.
 */
#include "SorvanixHeaderOutline.h"

#include "Misc/Paths.h"

namespace
{
	// Net count of "{" minus "}", so "{ }" gives 0 and "{" gives 1; braces in strings or comments
	// count too.
	int32 BraceBalance(const FString& Line)
	{
		int32 Balance = 0;
		for (const TCHAR Char : Line)
		{
			Balance += Char == TEXT('{') ? 1 : (Char == TEXT('}') ? -1 : 0);
		}
		return Balance;
	}

	bool StartsWithAny(const FString& Text, std::initializer_list<const TCHAR*> Prefixes)
	{
		for (const TCHAR* Prefix : Prefixes)
		{
			if (Text.StartsWith(Prefix))
			{
				return true;
			}
		}
		return false;
	}

	/** The line that names the type after its macro, trimmed and without a final "{"; empty when the file ends first. */
	FString FindTypeLine(const TArray<FString>& Lines, int32 MacroIndex)
	{
		// Continuation lines that begin with another type macro are skipped; the first line naming
		// a class, struct or enum is taken, as is any line not starting with such a macro. For
		// example, "class UMyThing : public UObject {" gives "class UMyThing : public UObject".
		for (int32 Index = MacroIndex + 1; Index < Lines.Num(); ++Index)
		{
			FString Trimmed = Lines[Index].TrimStartAndEnd();
			const bool bNamesType = Trimmed.Contains(TEXT("class ")) || Trimmed.Contains(TEXT("struct ")) || Trimmed.Contains(TEXT("enum "));
			if (bNamesType || !StartsWithAny(Trimmed, {TEXT("UCLASS"), TEXT("USTRUCT"), TEXT("UENUM")}))
			{
				if (Trimmed.EndsWith(TEXT("{")))
				{
					Trimmed.LeftChopInline(1);
					Trimmed.TrimEndInline();
				}
				return Trimmed;
			}
		}
		return FString();
	}

	/** A member macro (possibly over several lines) and the declaration that follows its first line. */
	void ReadMemberDecl(const TArray<FString>& Lines, int32 MacroIndex, const TCHAR* MacroName, int32 StatementLines, FHeaderDecl& Decl)
	{
		// The macro line and at most four lines after it, clipped to the file's end.
		const int32 Window = FMath::Min(MacroIndex + 5, Lines.Num());
		Decl.Macro = Lines[MacroIndex].TrimStartAndEnd();
		// A macro whose ")" is not on its first line is continued with following lines, joined by
		// spaces, until one holds ")"; for example, "UPROPERTY(EditAnywhere," and "Category = X)"
		// give "UPROPERTY(EditAnywhere, Category = X)".
		if (!Decl.Macro.Contains(TEXT(")")))
		{
			for (int32 Index = MacroIndex + 1; Index < Window; ++Index)
			{
				const FString Next = Lines[Index].TrimStartAndEnd();
				Decl.Macro += TEXT(" ") + Next;
				if (Next.Contains(TEXT(")")))
				{
					break;
				}
			}
		}
		// Falls back to the first line past the window when every line inside it is blank, starts
		// with the macro name or is a lone ")".
		int32 Start = MacroIndex + 5;
		for (int32 Index = MacroIndex + 1; Index < Window; ++Index)
		{
			const FString Trimmed = Lines[Index].TrimStartAndEnd();
			if (!Trimmed.IsEmpty() && !Trimmed.StartsWith(MacroName) && Trimmed != TEXT(")"))
			{
				Start = Index;
				break;
			}
		}
		// A start past the file's end leaves Declaration empty.
		if (Start < Lines.Num())
		{
			Decl.Declaration = SorvanixHeaderOutline::CollectStatement(Lines, Start, StatementLines);
		}
	}

	/** The declaration at line Index, when its trimmed text opens one; false otherwise. */
	bool ReadDeclAt(const TArray<FString>& Lines, int32 Index, FHeaderDecl& Decl)
	{
		const FString Trimmed = Lines[Index].TrimStartAndEnd();
		// A type macro counts only with "(" right after its name, and it is gathered over at most
		// three lines.
		if (StartsWithAny(Trimmed, {TEXT("UCLASS("), TEXT("USTRUCT("), TEXT("UENUM(")}))
		{
			Decl.Macro = SorvanixHeaderOutline::CollectStatement(Lines, Index, 3);
			Decl.Declaration = FindTypeLine(Lines, Index);
			Decl.Kind = Trimmed.StartsWith(TEXT("UCLASS")) ? TEXT("class") : (Trimmed.StartsWith(TEXT("USTRUCT")) ? TEXT("struct") : TEXT("enum"));
		}
		else if (Trimmed.StartsWith(TEXT("UFUNCTION(")))
		{
			// A function's declaration is collected over up to five lines, and a property's over
			// three.
			ReadMemberDecl(Lines, Index, TEXT("UFUNCTION"), 5, Decl);
			Decl.Kind = TEXT("function");
		}
		else if (Trimmed.StartsWith(TEXT("UPROPERTY(")))
		{
			ReadMemberDecl(Lines, Index, TEXT("UPROPERTY"), 3, Decl);
			Decl.Kind = TEXT("property");
		}
		else if (Trimmed.StartsWith(TEXT("DECLARE_")) && Trimmed.Contains(TEXT("DELEGATE")))
		{
			// A delegate macro is its own declaration; the formatter sees they are equal and
			// prints it once.
			Decl.Macro = SorvanixHeaderOutline::CollectStatement(Lines, Index, 5);
			Decl.Declaration = Decl.Macro;
			Decl.Kind = TEXT("delegate");
		}
		else
		{
			return false;
		}
		return true;
	}

	bool IsTypeKind(const FString& Kind)
	{
		return Kind == TEXT("class") || Kind == TEXT("struct") || Kind == TEXT("enum");
	}

	void AppendOutlineSection(FString& Out, const TArray<FHeaderDecl>& Decls, const TCHAR* Title, const TCHAR* Kind)
	{
		TArray<const FHeaderDecl*> Section;
		for (const FHeaderDecl& Decl : Decls)
		{
			if (Decl.Kind == Kind)
			{
				Section.Add(&Decl);
			}
		}
		// A kind with no declarations prints no heading at all.
		if (Section.Num() == 0)
		{
			return;
		}
		// For example, three functions give "=== FUNCTIONS (3) ===".
		Out += FString::Printf(TEXT("\n=== %s (%d) ===\n\n"), Title, Section.Num());
		for (const FHeaderDecl* Decl : Section)
		{
			if (!Decl->DocComment.IsEmpty())
			{
				Out += Decl->DocComment + TEXT("\n");
			}
			Out += FString::Printf(TEXT("[L%d] %s\n"), Decl->LineNumber, *Decl->Macro);
			// Left out when it is empty or the same as the macro line.
			if (!Decl->Declaration.IsEmpty() && Decl->Declaration != Decl->Macro)
			{
				Out += Decl->Declaration + TEXT("\n");
			}
			Out += TEXT("\n");
		}
	}
}

namespace SorvanixHeaderOutline
{
	FString CollectStatement(const TArray<FString>& Lines, int32 Start, int32 MaxLines)
	{
		FString Text;
		int32 Depth = 0;
		// Stops at MaxLines lines or at the file's end, whichever comes first.
		const int32 End = FMath::Min(Start + MaxLines, Lines.Num());
		bool bStopped = false;
		for (int32 Index = Start; Index < End && !bStopped; ++Index)
		{
			const FString Trimmed = Lines[Index].TrimStartAndEnd();
			if (!Text.IsEmpty())
			{
				Text += TEXT(" ");
			}
			Text += Trimmed;
			Depth += BraceBalance(Trimmed);
			// A ";" closes the statement whole when no brace is left open, but inside braces it
			// stops collection instead, so the text is cut at its first brace.
			if (Trimmed.EndsWith(TEXT(";")))
			{
				if (Depth < 1)
				{
					return Text;
				}
				bStopped = true;
			}
			else if (Depth > 0)
			{
				bStopped = true;
			}
		}
		// Running out of lines without stopping returns the joined text uncut.
		if (!bStopped)
		{
			return Text;
		}
		// The cut falls at the first "{" anywhere in the joined text.
		const int32 Brace = Text.Find(TEXT("{"));
		if (Brace != INDEX_NONE)
		{
			Text.LeftInline(Brace);
			Text.TrimEndInline();
		}
		return Text;
	}

	FString FindDocComment(const TArray<FString>& Lines, int32 MacroIndex)
	{
		int32 End = MacroIndex - 1;
		while (End >= 0 && Lines[End].TrimStartAndEnd().IsEmpty())
		{
			--End;
		}
		if (End < 0 || !Lines[End].TrimStartAndEnd().EndsWith(TEXT("*/")))
		{
			return FString();
		}
		int32 Begin = End;
		while (!Lines[Begin].TrimStartAndEnd().StartsWith(TEXT("/*")) && Begin > 0)
		{
			--Begin;
		}
		FString Comment;
		for (int32 Index = Begin; Index <= End; ++Index)
		{
			if (!Comment.IsEmpty())
			{
				Comment += TEXT("\n");
			}
			Comment += Lines[Index];
		}
		return Comment;
	}

	void ExtractHeaderOutline(const TArray<FString>& Lines, TArray<FHeaderDecl>& OutDecls, const FString& Query)
	{
		// Lowered once here, and each candidate text is lowered too, so the case-sensitive search
		// below ignores case.
		const FString Needle = Query.ToLower();
		for (int32 Index = 0; Index < Lines.Num(); ++Index)
		{
			FHeaderDecl Decl;
			if (!ReadDeclAt(Lines, Index, Decl))
			{
				continue;
			}
			// Line numbers are one-based for the "[L…]" labels.
			Decl.LineNumber = Index + 1;
			Decl.DocComment = FindDocComment(Lines, Index);
			// The filter applies to type declarations as well as members.
			if (!Needle.IsEmpty() && !(Decl.DocComment + Decl.Macro + Decl.Declaration).ToLower().Contains(Needle, ESearchCase::CaseSensitive))
			{
				continue;
			}
			OutDecls.Add(MoveTemp(Decl));
		}
	}

	FString FormatHeaderOutline(const TArray<FHeaderDecl>& Decls, const FString& FilePath, int32 LineCount, const FString& Query)
	{
		FString Out = FString::Printf(TEXT("// %s (%d lines)\n"), *FPaths::GetCleanFilename(FilePath), LineCount);
		// The heading's second line is the first type's declaration, whether or not that type has
		// a section below.
		if (const FHeaderDecl* FirstType = Decls.FindByPredicate([](const FHeaderDecl& Decl) { return IsTypeKind(Decl.Kind); }))
		{
			Out += FString::Printf(TEXT("// %s\n"), *FirstType->Declaration);
		}
		if (!Query.IsEmpty())
		{
			// The reported match count leaves out types.
			const int32 Members = Decls.FilterByPredicate([](const FHeaderDecl& Decl) { return !IsTypeKind(Decl.Kind); }).Num();
			Out += FString::Printf(TEXT("// Filtered by \"%s\" (%d matches)\n"), *Query, Members);
		}
		// Classes and structs get no section; among types only enums are listed.
		AppendOutlineSection(Out, Decls, TEXT("PROPERTIES"), TEXT("property"));
		AppendOutlineSection(Out, Decls, TEXT("FUNCTIONS"), TEXT("function"));
		AppendOutlineSection(Out, Decls, TEXT("DELEGATES"), TEXT("delegate"));
		AppendOutlineSection(Out, Decls, TEXT("ENUMS"), TEXT("enum"));
		return Out;
	}
}
