/*
 * Finds placeholder tokens (LINK_, GUID_, NODEREF_ or ID_ followed by word characters) in
 * clipboard text and gives each distinct token one fresh GUID, and completes macro graph
 * references from a map the caller builds. FindPlaceholders scans outside quoted values, plus a
 * "Begin Object" line's Name value when that value is wholly a placeholder. ResolvePlaceholders
 * turns those spans into GUIDs and rebuilds the text in one forward pass. CompleteMacroReferences
 * locates each reference's balanced parentheses, skips complete ones, and replaces the rest in one
 * forward rebuild.
 */
#include "Reading/SorvanixT3D.h"
#include "Reading/SorvanixT3DText.h"

#include "Logging/LogMacros.h"
#include "Shell/SorvanixModule.h"

namespace
{
	// ASCII letters, digits and underscore only; it both extends a token and rejects a match that
	// follows a word character.
	bool IsWordChar(TCHAR Char)
	{
		return (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('0') && Char <= TEXT('9')) || Char == TEXT('_');
	}

	/** The end of the placeholder that starts at Index, or INDEX_NONE when none starts there. */
	int32 MatchPlaceholderAt(const FString& Text, int32 Index)
	{
		// Prefixes compare case-sensitively and the first match decides: "LINK_exec)" at index 0
		// ends at 9, while a bare "LINK_" followed by ")" gives INDEX_NONE.
		static const TCHAR* const Prefixes[] = {TEXT("LINK_"), TEXT("GUID_"), TEXT("NODEREF_"), TEXT("ID_")};
		for (const TCHAR* Prefix : Prefixes)
		{
			const int32 PrefixLen = FCString::Strlen(Prefix);
			if (FCString::Strncmp(*Text + Index, Prefix, PrefixLen) != 0)
			{
				continue;
			}
			int32 End = Index + PrefixLen;
			while (End < Text.Len() && IsWordChar(Text[End]))
			{
				++End;
			}
			return End > Index + PrefixLen ? End : INDEX_NONE;
		}
		return INDEX_NONE;
	}

	/** True when the quote at QuoteIndex opens the Name="..." value of a line that begins with "Begin Object". */
	bool OpensObjectName(const FString& Text, int32 QuoteIndex)
	{
		// Case-insensitive; in Begin Object Name="ID_1" the five characters before the quote are
		// "Name=".
		if (QuoteIndex < 5 || FCString::Strnicmp(*Text + QuoteIndex - 5, TEXT("Name="), 5) != 0)
		{
			return false;
		}
		int32 LineStart = QuoteIndex;
		// Walks back to the line's start, then skips spaces and tabs, so an indented "Begin
		// Object" line still counts.
		while (LineStart > 0 && Text[LineStart - 1] != TEXT('\n') && Text[LineStart - 1] != TEXT('\r'))
		{
			--LineStart;
		}
		while (LineStart < QuoteIndex && (Text[LineStart] == TEXT(' ') || Text[LineStart] == TEXT('\t')))
		{
			++LineStart;
		}
		return FCString::Strnicmp(*Text + LineStart, TEXT("Begin Object"), 12) == 0;
	}

	/** The index of the quote that closes the value opened at QuoteIndex, or the line's end when none does. */
	int32 FindClosingQuote(const FString& Text, int32 QuoteIndex)
	{
		int32 Index = QuoteIndex + 1;
		// Stopping at a newline keeps an unterminated quote from swallowing later lines; callers
		// check whether the returned index really holds a quote.
		while (Index < Text.Len() && Text[Index] != TEXT('\n') && !SorvanixT3DText::IsUnescapedQuote(Text, Index))
		{
			++Index;
		}
		return Index;
	}
}

TArray<SorvanixT3D::FPlaceholderSpan> SorvanixT3D::FindPlaceholders(const FString& T3D, bool bFirstOnly)
{
	TArray<FPlaceholderSpan> Spans;
	int32 Index = 0;
	// With bFirstOnly the scan stops after the first span.
	while (Index < T3D.Len() && !(bFirstOnly && Spans.Num() > 0))
	{
		if (SorvanixT3DText::IsUnescapedQuote(T3D, Index))
		{
			// A quoted value never holds a placeholder, unless it is a node's whole object name.
			const int32 Close = FindClosingQuote(T3D, Index);
			// The placeholder must end exactly at a real closing quote: Name="LINK_a" yields a
			// span, Name="LINK_a x" does not.
			if (OpensObjectName(T3D, Index) && MatchPlaceholderAt(T3D, Index + 1) == Close && Close < T3D.Len() && T3D[Close] == TEXT('"'))
			{
				Spans.Add({Index + 1, Close});
			}
			// Resumes after the closing quote, or after the newline that ended an unclosed value.
			Index = Close + 1;
			continue;
		}
		// In "MY_ID_3" the "ID_3" follows "_", a word character, so it is not a token.
		const int32 End = (Index == 0 || !IsWordChar(T3D[Index - 1])) ? MatchPlaceholderAt(T3D, Index) : INDEX_NONE;
		if (End != INDEX_NONE)
		{
			Spans.Add({Index, End});
			Index = End;
			continue;
		}
		++Index;
	}
	return Spans;
}

FString SorvanixT3D::ResolvePlaceholders(const FString& T3D)
{
	struct FMatch
	{
		int32 Begin;
		int32 End;
		FString Guid;
	};
	// Spans come in text order and never overlap, since the scan resumes past each, so one forward
	// rebuild applies them.
	TArray<FMatch> Matches;
	// Keys compare without letter case, so LINK_exec and LINK_EXEC share one GUID.
	TMap<FString, FString> Tokens;

	for (const FPlaceholderSpan& Span : FindPlaceholders(T3D))
	{
		const FString Token = T3D.Mid(Span.Begin, Span.End - Span.Begin);
		FString* Guid = Tokens.Find(Token);
		if (!Guid)
		{
			// Digits format is 32 hex digits without hyphens; a repeated token reuses the GUID
			// stored on its first appearance.
			Guid = &Tokens.Add(Token, FGuid::NewGuid().ToString(EGuidFormats::Digits));
		}
		Matches.Add({Span.Begin, Span.End, *Guid});
	}
	// Without placeholders the input is returned unchanged.
	if (Matches.IsEmpty())
	{
		return T3D;
	}

	FString Result;
	Result.Reserve(T3D.Len() + 16);
	int32 Previous = 0;
	for (const FMatch& Match : Matches)
	{
		Result += T3D.Mid(Previous, Match.Begin - Previous);
		Result += Match.Guid;
		Previous = Match.End;
	}
	Result += T3D.Mid(Previous);
	return Result;
}

const TArray<FString>& SorvanixT3D::GetStandardMacroLibraryPaths()
{
	static const TArray<FString> Paths = {
		TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros"),
		TEXT("/Engine/EditorBlueprintResources/ActorMacros.ActorMacros"),
		TEXT("/Engine/EditorBlueprintResources/ActorComponentMacros.ActorComponentMacros"),
	};
	return Paths;
}

namespace
{
	// The value of Key inside a reference's inner text, up to the next "," or ")" or the end.
	FString ReadInnerToken(const FString& Inner, int32 ValueStart)
	{
		int32 End = ValueStart;
		while (End < Inner.Len() && Inner[End] != TEXT(',') && Inner[End] != TEXT(')'))
		{
			++End;
		}
		return Inner.Mid(ValueStart, End - ValueStart);
	}

	bool IsCompleteReference(const FString& Inner)
	{
		static const FString GuidKey(TEXT("GraphGuid="));
		// A reference counts as complete only with a parseable, valid GraphGuid and a
		// GraphBlueprint that is neither None nor "".
		const int32 GuidPos = Inner.Find(GuidKey);
		if (GuidPos == INDEX_NONE)
		{
			return false;
		}
		FGuid Guid;
		if (!FGuid::Parse(ReadInnerToken(Inner, GuidPos + GuidKey.Len()).TrimStartAndEnd(), Guid) || !Guid.IsValid())
		{
			return false;
		}
		return Inner.Contains(TEXT("GraphBlueprint=")) && !Inner.Contains(TEXT("GraphBlueprint=None"))
			&& !Inner.Contains(TEXT("GraphBlueprint=\"\""));
	}

	FString MakeCompleteReference(const SorvanixT3D::FMacroTarget& Target)
	{
		// Builds MacroGraph="Class'Path'",GraphBlueprint="Class'Path'",GraphGuid=<32 digits>
		// wrapped in MacroGraphReference=( ).
		FString Text(TEXT("MacroGraphReference=(MacroGraph=\""));
		Text += Target.GraphClassPath;
		Text += TEXT("'");
		Text += Target.GraphPath;
		Text += TEXT("'\",GraphBlueprint=\"");
		Text += Target.BlueprintClassPath;
		Text += TEXT("'");
		Text += Target.BlueprintPath;
		Text += TEXT("'\",GraphGuid=");
		Text += Target.GraphGuid.ToString(EGuidFormats::Digits);
		Text += TEXT(")");
		return Text;
	}
}

int32 SorvanixT3D::CompleteMacroReferences(FString& T3D, TFunctionRef<FMacroMap()> BuildMacroMap)
{
	static const FString Key(TEXT("MacroGraphReference=("));
	// BuildMacroMap runs only when the text has a macro instance and a reference, so the map is
	// not built for other pastes.
	if (!T3D.Contains(TEXT("K2Node_MacroInstance")) || !T3D.Contains(Key))
	{
		return 0;
	}
	const FMacroMap Macros = BuildMacroMap();
	if (Macros.IsEmpty())
	{
		return 0;
	}

	struct FEdit
	{
		int32 Start;
		int32 Length;
		FString Replacement;
	};
	TArray<FEdit> Edits;

	int32 SearchFrom = 0;
	for (;;)
	{
		const int32 KeyPos = T3D.Find(Key, ESearchCase::IgnoreCase, ESearchDir::FromStart, SearchFrom);
		if (KeyPos == INDEX_NONE)
		{
			break;
		}
		// Open is the "(" that ends Key, so the depth count reaches 1 there and the matching ")"
		// brings it back to 0.
		const int32 Open = KeyPos + Key.Len() - 1;
		int32 Close = INDEX_NONE;
		int32 Depth = 0;
		bool bInQuote = false;
		for (int32 I = Open; I < T3D.Len(); ++I)
		{
			// Parentheses inside quoted values are ignored, so a path holding ")" does not end the
			// reference early.
			if (SorvanixT3DText::IsUnescapedQuote(T3D, I))
			{
				bInQuote = !bInQuote;
			}
			else if (!bInQuote && T3D[I] == TEXT('('))
			{
				++Depth;
			}
			else if (!bInQuote && T3D[I] == TEXT(')') && --Depth == 0)
			{
				Close = I;
				break;
			}
		}
		if (Close == INDEX_NONE)
		{
			// An unclosed reference ends the scan: nothing after it can be delimited reliably.
			break;
		}
		SearchFrom = Close + 1;

		const FString Inner = T3D.Mid(Open + 1, Close - Open - 1);
		if (IsCompleteReference(Inner))
		{
			continue;
		}
		const FString Name = SorvanixT3DText::ReadMacroGraphName(Inner);
		if (Name.IsEmpty())
		{
			continue;
		}
		// Names are looked up lowercased, so the map's keys must be lowercase to match.
		const FMacroTarget* Target = Macros.Find(Name.ToLower());
		if (!Target)
		{
			continue;
		}
		// The edit covers everything from the key through its closing parenthesis, replacing the
		// whole reference.
		Edits.Add({KeyPos, Close + 1 - KeyPos, MakeCompleteReference(*Target)});
	}

	// Recorded in text order and never overlapping, so one forward rebuild applies them all.
	if (Edits.Num() > 0)
	{
		FString Result;
		Result.Reserve(T3D.Len() + Edits.Num() * 200);
		int32 Previous = 0;
		for (const FEdit& Edit : Edits)
		{
			Result += T3D.Mid(Previous, Edit.Start - Previous);
			Result += Edit.Replacement;
			Previous = Edit.Start + Edit.Length;
		}
		Result += T3D.Mid(Previous);
		T3D = MoveTemp(Result);
	}
	if (Edits.Num() > 0)
	{
		UE_LOG(LogSorvanix, Log, TEXT("CompleteMacroReferences: completed %d macro reference(s)"), Edits.Num());
	}
	return Edits.Num();
}
