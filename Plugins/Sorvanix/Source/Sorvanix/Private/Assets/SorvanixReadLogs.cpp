#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformOutputDevices.h"
#include "HAL/PlatformTime.h"
#include "Internationalization/Regex.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Char.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Shell/SorvanixProjectFile.h"
#include "SorvanixAssetCommon.h"
#include "Shell/SorvanixModule.h"


namespace
{
	constexpr int64 LogWindowBytes = 4 * 1024 * 1024;
	constexpr int32 DefaultLines = 100;
	constexpr int32 MaxLines = 500;
	// The scan runs on the game thread: the whole request, every line together, gets this much
	// pattern-matching time, so a runaway pattern costs the editor a moment and never minutes.
	constexpr double DefaultPatternBudgetSeconds = 0.25;
	double PatternBudgetSeconds = DefaultPatternBudgetSeconds;

	enum class ELineVerdict : uint8
	{
		Match,
		NoMatch,
		OverBudget,
	};

	TCHAR FoldCase(TCHAR Char)
	{
		if (Char < 128)
		{
			return Char >= TEXT('A') && Char <= TEXT('Z') ? TCHAR(Char + 32) : Char;
		}
		return FChar::ToLower(Char);
	}

	FString FoldCase(const FString& Text)
	{
		FString Folded = Text;
		for (TCHAR& Char : Folded)
		{
			Char = FoldCase(Char);
		}
		return Folded;
	}

	/** Whether Text holds Needle (given folded) in any letter case; a plain scan, as every line of a large log is tested. */
	bool ContainsFolded(const FString& Text, const FString& FoldedNeedle)
	{
		const int32 NeedleLength = FoldedNeedle.Len();
		const TCHAR* Haystack = *Text;
		const TCHAR* Needle = *FoldedNeedle;
		for (int32 Start = 0; Start + NeedleLength <= Text.Len(); ++Start)
		{
			int32 Matched = 0;
			while (Matched < NeedleLength && FoldCase(Haystack[Start + Matched]) == Needle[Matched])
			{
				++Matched;
			}
			if (Matched == NeedleLength)
			{
				return true;
			}
		}
		return false;
	}

	const FString FoldedError = TEXT("error:");
	const FString FoldedWarning = TEXT("warning:");

	struct FLogFilter
	{
		FString Level;
		FString FoldedCategory;
		FString Pattern;
		TOptional<FRegexPattern> Compiled;

		bool PassesLevel(const FString& Line) const
		{
			if (Level == TEXT("error"))
			{
				return ContainsFolded(Line, FoldedError);
			}
			if (Level == TEXT("warning"))
			{
				return ContainsFolded(Line, FoldedWarning) || ContainsFolded(Line, FoldedError);
			}
			return true;
		}

		/** Whether the line passes every filter; OverBudget when the pattern ran past Deadline on it. */
		ELineVerdict Judge(const FString& Line, double Deadline) const
		{
			if (Line.IsEmpty() || !PassesLevel(Line) || (!FoldedCategory.IsEmpty() && !ContainsFolded(Line, FoldedCategory)))
			{
				return ELineVerdict::NoMatch;
			}
			if (!Compiled.IsSet())
			{
				return ELineVerdict::Match;
			}
			if (FPlatformTime::Seconds() >= Deadline)
			{
				return ELineVerdict::OverBudget;
			}
			FRegexMatcher Matcher(Compiled.GetValue(), Line);
			Matcher.SetDeadline(Deadline);
			if (Matcher.FindNext())
			{
				return ELineVerdict::Match;
			}
			return Matcher.HitLimit() ? ELineVerdict::OverBudget : ELineVerdict::NoMatch;
		}
	};

	/** The matching lines in file order; false when the pattern's budget ran out, with OutScanned the lines judged before. */
	bool CollectMatches(const TArray<FString>& Lines, const FLogFilter& Filter, TArray<const FString*>& OutMatches, int32& OutScanned)
	{
		const double Deadline = FPlatformTime::Seconds() + PatternBudgetSeconds;
		for (OutScanned = 0; OutScanned < Lines.Num(); ++OutScanned)
		{
			const FString& Line = Lines[OutScanned];
			const ELineVerdict Verdict = Filter.Judge(Line, Deadline);
			if (Verdict == ELineVerdict::OverBudget)
			{
				return false;
			}
			if (Verdict == ELineVerdict::Match)
			{
				OutMatches.Add(&Line);
			}
		}
		return true;
	}

	/**
	 * The last window of the file; bOutCut when the file is larger. False when it cannot be opened:
	 * the log is read only where it lies in the project, never through a link out of it.
	 */
	bool ReadLogWindow(const FString& Path, FString& OutText, bool& bOutCut)
	{
		const TUniquePtr<IFileHandle> File = SafeFile::OpenRead(Path, nullptr, SorvanixProjectFile::GetRoot());
		if (!File)
		{
			return false;
		}
		const int64 Size = File->Size();
		const int64 Start = FMath::Max<int64>(Size - LogWindowBytes, 0);
		TArray<uint8> Bytes;
		Bytes.SetNumUninitialized(static_cast<int32>(Size - Start));
		if (!File->Seek(Start) || !File->Read(Bytes.GetData(), Bytes.Num()))
		{
			return false;
		}
		// The whole window: a NUL byte in the log (a crashed writer's padding) does not end the text.
		const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Bytes.GetData()), Bytes.Num());
		OutText = FString(Converted.Length(), Converted.Get());
		bOutCut = Start > 0;
		return true;
	}

	/** Lines at "\n" (a "\r" before it belongs to the break), empty lines kept; without the first when it may be cut. */
	TArray<FString> SplitLogLines(const FString& Text, bool bDropFirst)
	{
		TArray<FString> Lines;
		int32 LineStart = 0;
		const int32 Length = Text.Len();
		for (int32 Index = 0; Index <= Length; ++Index)
		{
			if (Index < Length && Text[Index] != TEXT('\n'))
			{
				continue;
			}
			int32 LineEnd = Index;
			if (LineEnd > LineStart && Text[LineEnd - 1] == TEXT('\r'))
			{
				--LineEnd;
			}
			if (Index < Length || LineEnd > LineStart)
			{
				Lines.Add(Text.Mid(LineStart, LineEnd - LineStart));
			}
			LineStart = Index + 1;
		}
		if (bDropFirst && Lines.Num() > 0)
		{
			Lines.RemoveAt(0);
		}
		return Lines;
	}
}

bool FSorvanixModule::HandleReadLogs(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	TSharedPtr<FJsonObject> Args = ParseRequestBody(Request);
	if (!Args.IsValid())
	{
		Args = MakeShared<FJsonObject>();
	}
	FLogFilter Filter;
	Filter.Level = SorvanixAssetArgs::GetTextOr(Args, TEXT("level"), TEXT("warning")).ToLower();
	Filter.FoldedCategory = FoldCase(SorvanixAssetArgs::GetText(Args, TEXT("category")));
	Filter.Pattern = SorvanixAssetArgs::GetText(Args, TEXT("pattern"));
	const int32 MaxReturned = Args->HasField(TEXT("lines")) ? FMath::Clamp(SorvanixAssetArgs::GetWholeNumber(Args, TEXT("lines")), 1, MaxLines) : DefaultLines;
	const bool bTail = SorvanixAssetArgs::GetBool(Args, TEXT("tail"), true);

	if (!Filter.Pattern.IsEmpty())
	{
		Filter.Compiled.Emplace(Filter.Pattern);
		if (!Filter.Compiled->IsValid())
		{
			SendError(OnComplete, 400, TEXT("INVALID_PATTERN"), FString::Printf(TEXT("Invalid regular expression: '%s'"), *Filter.Pattern),
				{TEXT("Use a valid regular expression (ICU syntax), or a plain word with 'category'")});
			return true;
		}
	}

	GLog->Flush();
	const FString LogPath = FPaths::ConvertRelativePathToFull(FPlatformOutputDevices::GetAbsoluteLogFilename());
	FString Text;
	bool bCut = false;
	if (!ReadLogWindow(LogPath, Text, bCut))
	{
		SendError(OnComplete, 404, TEXT("LOG_NOT_FOUND"), FString::Printf(TEXT("Could not open the session log: %s"), *LogPath), {});
		return true;
	}

	TArray<const FString*> Matches;
	const TArray<FString> Lines = SplitLogLines(Text, bCut);
	int32 Scanned = 0;
	if (!CollectMatches(Lines, Filter, Matches, Scanned))
	{
		SendError(OnComplete, 400, TEXT("PATTERN_TOO_COSTLY"),
			FString::Printf(TEXT("The pattern '%s' is too costly to run over the log: the search stopped after %d of %d lines (%d matched so far)"),
				*Filter.Pattern, Scanned, Lines.Num(), Matches.Num()),
			{TEXT("Avoid nested repetition such as (\\w+\\s?)*; match a plain word or a simpler expression"),
				TEXT("Narrow the lines first with 'category' or 'level'")});
		return true;
	}
	const int32 First = bTail ? FMath::Max(Matches.Num() - MaxReturned, 0) : 0;
	const int32 End = bTail ? Matches.Num() : FMath::Min(Matches.Num(), MaxReturned);
	TArray<TSharedPtr<FJsonValue>> Returned;
	for (int32 Index = First; Index < End; ++Index)
	{
		Returned.Add(MakeShared<FJsonValueString>(*Matches[Index]));
	}

	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	const int32 ReturnedCount = Returned.Num();
	Data->SetArrayField(TEXT("lines"), MoveTemp(Returned));
	Data->SetNumberField(TEXT("matched"), Matches.Num());
	Data->SetNumberField(TEXT("returned"), ReturnedCount);
	Data->SetBoolField(TEXT("truncated"), ReturnedCount < Matches.Num() || bCut);
	Data->SetStringField(TEXT("log_path"), LogPath);
	Data->SetStringField(TEXT("level"), Filter.Level);
	if (bCut)
	{
		Data->SetStringField(TEXT("note"), FString::Printf(TEXT("Scanned the last %lldMB of the log (it is larger); pre-that history not included."), int64(4)));
	}
	SendSuccess(OnComplete, Data);
	return true;
}

void SorvanixReadLogs::SetPatternBudgetForTesting(double Seconds)
{
	PatternBudgetSeconds = Seconds < 0.0 ? DefaultPatternBudgetSeconds : Seconds;
}
