/*
 * Names, recognises and writes plan files. Slugify turns a title into letters and digits joined by
 * single underscores. MakeFileName appends "_<hash>.plan.md", and IsPlanFileName accepts only that
 * shape with an 8-character lowercase hex hash. BuildMarkdown writes front matter, a title
 * heading, the optional description, a to-do checklist and the plan body, and BuildPlanReadyEvent
 * packs the same fields into the event object.
 */
#include "Agent/SorvanixPlanFile.h"

namespace
{
	bool IsSlugCharacter(TCHAR C)
	{
		return FChar::IsAlpha(C) || FChar::IsDigit(C);
	}

	TCHAR LowerAscii(TCHAR C)
	{
		// Only ASCII A-Z is lowered; other letters that IsSlugCharacter accepts pass through
		// unchanged.
		return (C >= 'A' && C <= 'Z') ? static_cast<TCHAR>(C - 'A' + 'a') : C;
	}

	/** A title with a line break would end the front matter's line early; runs of breaks become one blank. */
	FString CollapseLineBreaks(const FString& Title)
	{
		FString Result;
		Result.Reserve(Title.Len());
		bool bInBreak = false;
		for (const TCHAR C : Title)
		{
			if (FChar::IsLinebreak(C))
			{
				if (!bInBreak)
				{
					// A run of breaks such as "\r\n" becomes one space: "Fix\r\nAI" gives "Fix
					// AI".
					Result.AppendChar(' ');
				}
				bInBreak = true;
				continue;
			}
			Result.AppendChar(C);
			bInBreak = false;
		}
		return Result;
	}

	void AppendTodoSection(TArray<FString>& Lines, const TArray<TSharedPtr<FJsonValue>>& Todos)
	{
		if (Todos.Num() == 0)
		{
			return;
		}
		Lines.Add(FString());
		Lines.Add(TEXT("## To-dos"));
		for (const TSharedPtr<FJsonValue>& Todo : Todos)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			FString Content;
			// Entries without a string "content" are skipped; a missing or other status gives an
			// unchecked box.
			if (!Todo.IsValid() || !Todo->TryGetObject(Object) || !(*Object)->TryGetStringField(TEXT("content"), Content))
			{
				continue;
			}
			FString Status;
			(*Object)->TryGetStringField(TEXT("status"), Status);
			const bool bDone = Status.Equals(TEXT("completed"), ESearchCase::IgnoreCase);
			Lines.Add((bDone ? FString(TEXT("- [x] ")) : FString(TEXT("- [ ] "))) + Content);
		}
	}
}

FString FSorvanixPlanFile::Slugify(const FString& Text)
{
	FString Result;
	Result.Reserve(Text.Len());
	bool bSeparatorPending = false;
	// Each run of non-slug characters becomes one underscore, and leading or trailing runs add
	// none: "  Fix: AI spawn!" gives "fix_ai_spawn".
	for (const TCHAR C : Text)
	{
		if (!IsSlugCharacter(C))
		{
			bSeparatorPending = true;
			continue;
		}
		if (bSeparatorPending && !Result.IsEmpty())
		{
			Result.AppendChar('_');
		}
		Result.AppendChar(LowerAscii(C));
		bSeparatorPending = false;
	}
	// If the cut lands just after a separator, the trailing underscores are removed so the slug
	// never ends in one.
	if (Result.Len() > MaxSlugLength)
	{
		// Slug characters are never surrogate halves, so the cut cannot split a pair.
		Result.LeftInline(MaxSlugLength);
		while (Result.EndsWith(TEXT("_"), ESearchCase::CaseSensitive))
		{
			Result.LeftChopInline(1);
		}
	}
	// A title with no letters or digits gives "plan".
	return Result.IsEmpty() ? FString(TEXT("plan")) : Result;
}

FString FSorvanixPlanFile::MakeFileName(const FString& Slug, const FString& Hash)
{
	return FString::Printf(TEXT("%s_%s.plan.md"), *Slug, *Hash);
}

bool FSorvanixPlanFile::IsPlanFileName(const FString& Name)
{
	static const FString Suffix = TEXT(".plan.md");
	constexpr int32 HashLength = 8;
	if (!Name.EndsWith(Suffix, ESearchCase::CaseSensitive))
	{
		return false;
	}
	const FString Base = Name.LeftChop(Suffix.Len());
	// The '_' must sit just before the 8 hash characters: for "fix_ai_0a1b2c3d" (length 15) that
	// is index 6. A separator below 1 means an empty slug, which is rejected.
	const int32 Separator = Base.Len() - HashLength - 1;
	if (Separator < 1 || Base[Separator] != TEXT('_'))
	{
		return false;
	}
	for (int32 Index = 0; Index < Base.Len(); ++Index)
	{
		const TCHAR C = Base[Index];
		// After the separator only digits and a-f fit; before it, slug characters and underscores.
		const bool bFits = Index > Separator ? (FChar::IsDigit(C) || (C >= 'a' && C <= 'f')) : (IsSlugCharacter(C) || C == TEXT('_'));
		if (!bFits)
		{
			return false;
		}
	}
	return true;
}

FString FSorvanixPlanFile::BuildMarkdown(const FString& Title, const FString& Description, const FString& Body,
	const TArray<TSharedPtr<FJsonValue>>& Todos, const FString& Slug, const FString& Created)
{
	const FString OneLineTitle = CollapseLineBreaks(Title);
	TArray<FString> Lines;
	// Front matter fields are single lines, which is why the title was collapsed above.
	Lines.Add(TEXT("---"));
	Lines.Add(TEXT("title: ") + OneLineTitle);
	Lines.Add(TEXT("slug: ") + Slug);
	Lines.Add(TEXT("created: ") + Created);
	Lines.Add(TEXT("---"));
	Lines.Add(FString());
	Lines.Add(TEXT("# ") + OneLineTitle);
	if (!Description.IsEmpty())
	{
		Lines.Add(FString());
		Lines.Add(Description);
	}
	AppendTodoSection(Lines, Todos);
	Lines.Add(FString());
	Lines.Add(TEXT("## Plan"));
	// The body follows "## Plan" as given, and no newline is added at the end.
	Lines.Add(Body);
	return FString::Join(Lines, TEXT("\n"));
}

TSharedPtr<FJsonObject> FSorvanixPlanFile::BuildPlanReadyEvent(const FString& Title, const FString& Description,
	const FString& Body, const TArray<TSharedPtr<FJsonValue>>& Todos, const FString& FilePath, const FString& Slug)
{
	TSharedPtr<FJsonObject> Event = MakeShared<FJsonObject>();
	Event->SetStringField(TEXT("type"), TEXT("plan_ready"));
	// The body goes under the "plan" key.
	Event->SetStringField(TEXT("plan"), Body);
	Event->SetStringField(TEXT("title"), Title);
	Event->SetStringField(TEXT("description"), Description);
	Event->SetStringField(TEXT("file_path"), FilePath);
	Event->SetStringField(TEXT("slug"), Slug);
	Event->SetArrayField(TEXT("todos"), Todos);
	return Event;
}
