// Path scrubbing: the user's folders and account names never leave the machine in a report.

#include "Telemetry/SorvanixTelemetry.h"

#include "HAL/PlatformProcess.h"
#include "Internationalization/Regex.h"
#include "Misc/Paths.h"

namespace SorvanixTelemetry
{
	/** Replaces every occurrence of each match of Pattern, in any letter case, with "<Home>". */
	static void ReplacePatternMatches(FString& Text, const TCHAR* Pattern)
	{
		const FRegexPattern Compiled(Pattern);
		TArray<FString> Matches;
		FRegexMatcher Matcher(Compiled, Text);
		while (Matcher.FindNext())
		{
			Matches.Add(Text.Mid(Matcher.GetMatchBeginning(), Matcher.GetMatchEnding() - Matcher.GetMatchBeginning()));
		}
		for (const FString& Match : Matches)
		{
			Text.ReplaceInline(*Match, TEXT("<Home>"), ESearchCase::IgnoreCase);
		}
	}
}

FString SorvanixTelemetry::SanitizePathsWithRoots(FString Text, const FString& ProjectRoot, const FString& HomeRoot)
{
	if (!ProjectRoot.IsEmpty())
	{
		Text.ReplaceInline(*ProjectRoot, TEXT("<ProjectDir>/"), ESearchCase::IgnoreCase);
	}
	if (!HomeRoot.IsEmpty())
	{
		Text.ReplaceInline(*HomeRoot, TEXT("<Home>/"), ESearchCase::IgnoreCase);
	}
	static const TCHAR* const Patterns[] = {
		TEXT("(?:\\.\\./){2,}[^/\\s\\\"]+"),
		TEXT("/Users/[^/\\s\\\"]+"),
		TEXT("/home/[^/\\s\\\"]+"),
		TEXT("[A-Za-z]:[\\\\/]Users[\\\\/][^\\\\/\\s\\\"]+"),
	};
	for (const TCHAR* Pattern : Patterns)
	{
		ReplacePatternMatches(Text, Pattern);
	}
	return Text;
}

FString SorvanixTelemetry::SanitizePaths(FString Text)
{
	// Read at each call: both are cheap, and a cached copy would miss a home or project that moved.
	const FString ProjectRoot = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
	const FString HomeRoot = FPlatformProcess::UserHomeDir();
	return SanitizePathsWithRoots(MoveTemp(Text), ProjectRoot, HomeRoot);
}

TSharedPtr<FJsonValue> SorvanixTelemetry::SanitizeJsonValue(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid())
	{
		return Value;
	}
	switch (Value->Type)
	{
	case EJson::String:
		return MakeShared<FJsonValueString>(SanitizePaths(Value->AsString()));
	case EJson::Array:
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
		{
			Items.Add(SanitizeJsonValue(Item));
		}
		return MakeShared<FJsonValueArray>(Items);
	}
	case EJson::Object:
		return MakeShared<FJsonValueObject>(SanitizeJsonObject(Value->AsObject()));
	default:
		return Value;
	}
}

TSharedPtr<FJsonObject> SorvanixTelemetry::SanitizeJsonObject(const TSharedPtr<FJsonObject>& Object)
{
	if (!Object.IsValid())
	{
		return Object;
	}
	TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
	for (const auto& Member : Object->Values)
	{
		Copy->SetField(Member.Key, SanitizeJsonValue(Member.Value));
	}
	return Copy;
}
