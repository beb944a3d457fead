/*
 * Rewrites pasted T3D text in two ways: placeholder tokens become fresh GUIDs, and incomplete
 * macro instance references are completed from a macro map the caller builds on demand. Both
 * rewriters first scan the whole string and record non-overlapping spans in text order, then
 * rebuild it in one forward pass, copying the gaps and substituting each span.
 */
#include "SorvanixT3D.h"
#include "SorvanixT3DText.h"

#include "Internationalization/Regex.h"
#include "Logging/LogMacros.h"
#include "SorvanixModule.h"

const FString& SorvanixT3D::GetPlaceholderPattern()
{
	// A prefix followed by one or more letters, digits or underscores; the match is not anchored,
	// so the prefix may start inside a longer word.
	static const FString Pattern(TEXT("(LINK_|GUID_|NODEREF_|ID_)[A-Za-z0-9_]+"));
	return Pattern;
}

FString SorvanixT3D::ResolvePlaceholders(const FString& T3D)
{
	// The compiled pattern is immutable and shared; each call has its own matcher.
	static const FRegexPattern Pattern(GetPlaceholderPattern());

	struct FMatch
	{
		int32 Begin;
		int32 End;
		FString Guid;
	};
	TArray<FMatch> Matches;
	// Keys compare without letter case, so LINK_exec and LINK_EXEC share one GUID.
	TMap<FString, FString> Tokens;

	FRegexMatcher Matcher(Pattern, T3D);
	while (Matcher.FindNext())
	{
		const int32 Begin = Matcher.GetMatchBeginning();
		const int32 End = Matcher.GetMatchEnding();
		const FString Token = T3D.Mid(Begin, End - Begin);
		FString* Guid = Tokens.Find(Token);
		if (!Guid)
		{
			// Digits format gives 32 hex characters without hyphens; GUIDs are fresh on each call,
			// so the same token gets different values across calls.
			Guid = &Tokens.Add(Token, FGuid::NewGuid().ToString(EGuidFormats::Digits));
		}
		Matches.Add({Begin, End, *Guid});
	}
	if (Matches.IsEmpty())
	{
		return T3D;
	}

	FString Result;
	Result.Reserve(T3D.Len() + 16);
	int32 Previous = 0;
	// Example: "A LINK_x B" gives one match with Begin 2 and End 8, so the result is "A ", the
	// GUID, then " B".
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
		// Complete means a GraphGuid that parses to a non-zero GUID and a GraphBlueprint that is
		// neither None nor an empty quoted string; the key searches here ignore letter case.
		static const FString GuidKey(TEXT("GraphGuid="));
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

	// The macro graph's own name from "MacroGraph=", whether written bare or as a quoted object path.
	FString ReadMacroName(const FString& Inner)
	{
		static const FString Key(TEXT("MacroGraph="));
		const int32 KeyPos = Inner.Find(Key);
		if (KeyPos == INDEX_NONE)
		{
			return FString();
		}
		const int32 Start = KeyPos + Key.Len();
		FString Name;
		// Example: MacroGraph="EdGraph'/Pkg/Lib.Lib:ForEachLoop'" takes the quoted text, drops the
		// trailing quote mark, keeps what follows the last quote mark and then the last colon,
		// leaving ForEachLoop; an unclosed quote gives an empty name.
		if (Start < Inner.Len() && Inner[Start] == TEXT('"'))
		{
			const int32 Close = Inner.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start + 1);
			if (Close == INDEX_NONE)
			{
				return FString();
			}
			Name = Inner.Mid(Start + 1, Close - Start - 1);
		}
		else
		{
			const int32 Comma = Inner.Find(TEXT(","), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
			Name = Comma == INDEX_NONE ? Inner.Mid(Start) : Inner.Mid(Start, Comma - Start);
		}
		Name.TrimStartAndEndInline();
		if (Name.EndsWith(TEXT("'")))
		{
			Name.LeftChopInline(1);
		}
		int32 Cut = INDEX_NONE;
		if (Name.FindLastChar(TEXT('\''), Cut))
		{
			Name.RightChopInline(Cut + 1);
		}
		// A colon wins over a dot: the dot is searched only when no colon exists.
		if (Name.FindLastChar(TEXT(':'), Cut) || Name.FindLastChar(TEXT('.'), Cut))
		{
			Name.RightChopInline(Cut + 1);
		}
		Name.TrimStartAndEndInline();
		return Name;
	}

	FString MakeCompleteReference(const SorvanixT3D::FMacroTarget& Target)
	{
		// The whole replacement text, including the key and both parentheses, so it can stand in
		// for the entire span the caller cuts out.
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
	// Cheap text checks come first, so BuildMacroMap runs only when a macro instance reference can
	// be present.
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
		// Open is the '(' ending the key; the scan starts there so Depth becomes 1 at once, parens
		// inside quotes are skipped, and Close is the ')' returning Depth to 0.
		const int32 Open = KeyPos + Key.Len() - 1;
		int32 Close = INDEX_NONE;
		int32 Depth = 0;
		bool bInQuote = false;
		for (int32 I = Open; I < T3D.Len(); ++I)
		{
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
		const FString Name = ReadMacroName(Inner);
		if (Name.IsEmpty())
		{
			continue;
		}
		// Names are lowercased before lookup, so the map's keys must be lowercase to match.
		const FMacroTarget* Target = Macros.Find(Name.ToLower());
		if (!Target)
		{
			continue;
		}
		// The span runs from the key's first character through the closing paren.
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
