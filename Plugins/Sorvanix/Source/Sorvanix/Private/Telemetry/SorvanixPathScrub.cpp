// Path scrubbing: the user's folders and account names never leave the machine in a report.

#include "Telemetry/SorvanixTelemetry.h"

#include "HAL/PlatformProcess.h"
#include "Internationalization/Regex.h"
#include "Misc/Char.h"
#include "Misc/Paths.h"
#include "Scrub/SorvanixScrubSinks.h"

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

	static bool IsSeparator(TCHAR Char)
	{
		return Char == TEXT('/') || Char == TEXT('\\');
	}

	static bool IsNameCharacter(TCHAR Char)
	{
		return FChar::IsAlnum(Char) || Char == TEXT('_') || Char == TEXT('-');
	}

	/** Whether the folder named up to At ends there: the text ends, or what follows cannot continue a folder name. */
	static bool EndsFolderName(const FString& Text, int32 At)
	{
		if (At >= Text.Len())
		{
			return true;
		}
		const TCHAR Next = Text[At];
		if (Next == TEXT('.'))
		{
			// "Proj." ends a sentence; "Proj.v2" is another folder.
			return At + 1 >= Text.Len() || !IsNameCharacter(Text[At + 1]);
		}
		return !IsNameCharacter(Next);
	}

	/**
	 * Replaces Root as held with Marker, then the root without its trailing separator wherever it is a
	 * whole folder name ("the project at /home/me/Proj"), with the marker less its separator.
	 */
	static void ReplaceRoot(FString& Text, const FString& Root, const TCHAR* Marker)
	{
		Text.ReplaceInline(*Root, Marker, ESearchCase::IgnoreCase);
		FString Bare = Root;
		while (Bare.Len() > 1 && IsSeparator(Bare[Bare.Len() - 1]))
		{
			Bare.LeftChopInline(1);
		}
		if (Bare.Len() == Root.Len() || Bare.Len() <= 1)
		{
			return;
		}
		FString BareMarker = Marker;
		BareMarker.LeftChopInline(1);
		int32 From = 0;
		for (;;)
		{
			const int32 At = Text.Find(Bare, ESearchCase::IgnoreCase, ESearchDir::FromStart, From);
			if (At == INDEX_NONE)
			{
				return;
			}
			if (EndsFolderName(Text, At + Bare.Len()))
			{
				Text = Text.Left(At) + BareMarker + Text.RightChop(At + Bare.Len());
				From = At + BareMarker.Len();
			}
			else
			{
				From = At + 1;
			}
		}
	}
}

FString SorvanixTelemetry::SanitizePathsWithRoots(FString Text, const FString& ProjectRoot, const FString& HomeRoot)
{
	// Every free text of a report comes through here, so a key echoed into one goes here too.
	Text = SorvanixScrubSinks::Text(Text);
	if (!ProjectRoot.IsEmpty())
	{
		ReplaceRoot(Text, ProjectRoot, TEXT("<ProjectDir>/"));
	}
	if (!HomeRoot.IsEmpty())
	{
		ReplaceRoot(Text, HomeRoot, TEXT("<Home>/"));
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
		// A name is no path, but a model may write a key as one. A picture or a signature is no text:
		// it goes whole, or checked as what it encodes.
		const SorvanixSecretScrub::EPayload Payload = Member.Value.IsValid() && Member.Value->Type == EJson::String
			? SorvanixScrubSinks::PayloadOf(*Object, Member.Key) : SorvanixSecretScrub::EPayload::None;
		Copy->SetField(SorvanixScrubSinks::Text(Member.Key), Payload == SorvanixSecretScrub::EPayload::None ? SanitizeJsonValue(Member.Value)
			: MakeShared<FJsonValueString>(SorvanixScrubSinks::Payload(Payload, Member.Value->AsString())));
	}
	return Copy;
}
