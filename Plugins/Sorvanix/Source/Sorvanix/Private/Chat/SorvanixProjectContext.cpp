/*
 * Finds, creates and fills the project context file that the agent adds to its prompt.
 * ReadContextFile reads one named file through SafeFile, bounded by MaxContextFileBytes, and
 * refuses a path that leads out of Root or is hard-linked. ScanProjectRoot and DetectSources check
 * two tables of other tools' rule files and rule folders. InitProjectContext and ImportSelected
 * turn the chosen rows into labelled blocks in table order and write them through the scrub sink.
 * The JSON functions give the page condensed JSON of a scan, the detected sources and an init
 * result.
 */
#include "Chat/SorvanixProjectContext.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"
#include "Templates/UniquePtr.h"


namespace
{
	// Path is relative to the project root and doubles as the source id; a folder row's id adds
	// "/".
	struct FSourceRow
	{
		const TCHAR* Path;
		const TCHAR* Label;
		/** Counted by the scan and imported by init; chain files are not (they are context files already). */
		bool bScanned;
	};

	// The names an import appends to, tried in this order; the other context names are read but
	// never written here.
	const TCHAR* const TargetNames[] = {TEXT("SORVAN.md"), TEXT("AGENTS.md")};

	// Blocks are written in this order, files before folders. DetectSources still lists the rows
	// whose bScanned is false, and ImportSelected imports them when they are selected.
	const FSourceRow FileRows[] = {
		{TEXT(".cursorrules"), TEXT("Cursor"), true},
		{TEXT(".windsurfrules"), TEXT("Windsurf"), true},
		{TEXT("CONVENTIONS.md"), TEXT("Aider"), true},
		{TEXT(".clinerules"), TEXT("Cline"), true},
		{TEXT(".roorules"), TEXT("Roo Code"), true},
		{TEXT(".github/copilot-instructions.md"), TEXT("GitHub Copilot"), true},
		{TEXT(".idx/airules.md"), TEXT("Firebase Studio"), true},
		{TEXT(".junie/guidelines.md"), TEXT("JetBrains Junie"), true},
		{TEXT("AI.md"), TEXT("AI"), true},
		{TEXT("AI_INSTRUCTIONS.md"), TEXT("AI Instructions"), true},
		{TEXT("README.ai.md"), TEXT("README (AI)"), true},
		{TEXT("CLAUDE.md"), TEXT("Claude"), false},
		{TEXT("GEMINI.md"), TEXT("Gemini"), false},
		{TEXT("SORVANIX.md"), TEXT("Sorvan (legacy)"), false},
	};

	// ".clinerules" is in both tables, as a file row and as a folder row; what is on disk decides
	// which check finds it.
	const FSourceRow DirRows[] = {
		{TEXT(".cursor/rules"), TEXT("Cursor"), true},
		{TEXT(".windsurf/rules"), TEXT("Windsurf"), true},
		{TEXT(".clinerules"), TEXT("Cline"), true},
		{TEXT(".roo/rules"), TEXT("Roo Code"), true},
		{TEXT(".continue/rules"), TEXT("Continue"), true},
		{TEXT(".amazonq/rules"), TEXT("Amazon Q"), true},
	};

	// This line is shared by the /init and /import headers, whose first lines differ; it closes
	// the HTML comment and leaves a blank line before the blocks.
	const TCHAR* const HeaderSecondLine = TEXT("     Sorvan reads this file and injects it into the agent's system prompt. -->\n\n");

	// PathAppend adds a separator only when Root lacks one: "C:/Proj" with ".idx/airules.md" gives
	// "C:/Proj/.idx/airules.md".
	FString JoinRoot(const FString& Root, const TCHAR* Relative)
	{
		FString Path = Root;
		Path.PathAppend(Relative, FCString::Strlen(Relative));
		return Path;
	}

	bool IsFilePresent(const FString& Root, const TCHAR* Relative)
	{
		return IFileManager::Get().FileExists(*JoinRoot(Root, Relative));
	}

	/** The folder's rule files (*.md, *.mdc), names only, not recursive. */
	TArray<FString> ListRuleFiles(const FString& Dir)
	{
		TArray<FString> Names;
		TArray<FString> Found;
		// The flags ask for files, not folders. The two patterns are appended one after the other
		// in no fixed order, so callers that need an order sort the result.
		IFileManager::Get().FindFiles(Found, *(Dir / TEXT("*.md")), true, false);
		Names.Append(Found);
		Found.Reset();
		IFileManager::Get().FindFiles(Found, *(Dir / TEXT("*.mdc")), true, false);
		Names.Append(Found);
		return Names;
	}

	bool IsDirPresent(const FString& Root, const TCHAR* Relative)
	{
		const FString Dir = JoinRoot(Root, Relative);
		// A folder counts only with at least one .md or .mdc file in it, so an empty folder is
		// neither offered nor imported.
		return IFileManager::Get().DirectoryExists(*Dir) && ListRuleFiles(Dir).Num() > 0;
	}

	FString DirId(const TCHAR* Path)
	{
		// The trailing slash keeps a folder id apart from a file row with the same path, as with
		// ".clinerules".
		return FString(Path) + TEXT("/");
	}

	void AppendBlock(FString& Combined, const FString& Block)
	{
		// Each block ends with a newline already, so this extra one leaves a blank line between
		// blocks.
		if (!Combined.IsEmpty())
		{
			Combined += TEXT("\n");
		}
		Combined += Block;
	}

	/**
	 * Written to a fresh file beside the target and renamed over it, so that a failed write leaves the
	 * old text whole; only through real folders of the project, and a link at any name is never followed.
	 * A configured key in the text (a rule file may hold one) is written as "[redacted]"; OutKeptNote
	 * says so, for the reply to name what was changed.
	 */
	bool WriteContextFile(const FString& Root, const FString& Target, const FString& Text, FString& OutKeptNote)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = FPaths::ConvertRelativePathToFull(Root);
		const SorvanixSecretScrub::FScrubMark ScrubbedAt = SorvanixSecretScrub::MarkNow();
		const FString Kept = SorvanixScrubSinks::Text(Text);
		// The note is set whenever the scrubbed text differs from the input at all, compared
		// case-sensitively.
		OutKeptNote = Kept.Equals(Text, ESearchCase::CaseSensitive) ? FString() : FString(TEXT(" A configured API key in it was written as [redacted]."));
		return SorvanixScrubSinks::WriteFile(Target, Kept, Options, nullptr, ScrubbedAt);
	}

	/** A rule file's text: a regular file inside the project, no larger than a context file is read. */
	bool LoadRuleFile(const FString& Root, const FString& Path, const FString& Shown, FString& OutText, TArray<FString>& OutRefused)
	{
		FSafeFileStatus Status;
		if (SafeFile::LoadFileToString(OutText, Path, FSorvanixProjectContext::MaxContextFileBytes, &Status, Root))
		{
			return true;
		}
		// A missing file is skipped without a note; any other failure is listed by its shown path
		// and reason.
		if (Status.Error != ESafeFileError::Missing)
		{
			OutRefused.Add(FString::Printf(TEXT("%s (%s)"), *Shown, *Status.Describe()));
		}
		return false;
	}

	/** The message, followed by the rule files that were refused, when there were any. */
	FString WithRefused(const FString& Message, const TArray<FString>& Refused)
	{
		// Example: "Imported 1 source(s) into AGENTS.md." with two refusals gains " Not imported:
		// a.md (reason); b.md (reason)."
		return Refused.IsEmpty() ? Message : Message + TEXT(" Not imported: ") + FString::Join(Refused, TEXT("; ")) + TEXT(".");
	}

	const TCHAR* StatusName(FSorvanixProjectContext::EInitStatus Status)
	{
		switch (Status)
		{
		case FSorvanixProjectContext::EInitStatus::Exists: return TEXT("exists");
		case FSorvanixProjectContext::EInitStatus::Imported: return TEXT("imported");
		case FSorvanixProjectContext::EInitStatus::Created: return TEXT("created");
		// Failed, and any value outside the named three, map to "failed".
		default: return TEXT("failed");
		}
	}

	using FCondensedWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;

	TSharedRef<FCondensedWriter> MakeWriter(FString& Out)
	{
		return TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	}

	void WriteStringArray(const TSharedRef<FCondensedWriter>& Writer, const TCHAR* Name, const TArray<FString>& Values)
	{
		Writer->WriteArrayStart(Name);
		for (const FString& Value : Values)
		{
			Writer->WriteValue(Value);
		}
		Writer->WriteArrayEnd();
	}
}

FSorvanixProjectContext::EReadStatus FSorvanixProjectContext::ReadContextFile(const FString& Root, const FString& Name, FString& OutText,
	FString& OutWarning)
{
	const FString Path = Root / Name;
	TArray<uint8> Bytes;
	FSafeFileStatus Status;
	// Reads at most MaxContextFileBytes from offset 0; Status.Size holds the whole file's size,
	// which tells below whether the text was cut.
	if (!SafeFile::ReadWindow(Bytes, Path, 0, MaxContextFileBytes, &Status, Root))
	{
		// Only an outside path and a hard link give a warning; every other failure, a missing file
		// among them, returns Missing with no warning.
		if (Status.Error == ESafeFileError::Outside)
		{
			// RealPath shows where the links lead, so the user can see which file was refused.
			OutWarning = FString::Printf(TEXT("The project context file %s leads outside the project folder (to %s); it was not read."), *Name,
				*SafeFile::RealPath(Path));
			return EReadStatus::Refused;
		}
		if (Status.Error == ESafeFileError::HardLinked)
		{
			// Its other name may lie anywhere: the text would go to the model with every request.
			OutWarning = FString::Printf(TEXT("The project context file %s is %s; it was not read."), *Name, *Status.Describe());
			return EReadStatus::Refused;
		}
		return EReadStatus::Missing;
	}
	// A window that ends inside a character ends before it.
	int32 Length = Bytes.Num();
	// Only a cut window can end inside a character, so trailing bytes of an unfinished UTF-8
	// sequence are dropped only when the file is larger than the window.
	if (Status.Size > MaxContextFileBytes)
	{
		// Steps back over continuation bytes (10xxxxxx) to the lead byte. Example: a window ending
		// E2 82 stops at E2, which needs 3 bytes while only 2 are present, so Length becomes Lead
		// and both are dropped. A window ending E2 82 AC keeps all three.
		int32 Lead = Length - 1;
		while (Lead > 0 && (Bytes[Lead] & 0xC0) == 0x80)
		{
			--Lead;
		}
		// Lead is -1 only for an empty window.
		if (Lead >= 0)
		{
			const uint8 First = Bytes[Lead];
			// Needed is the length the lead byte announces: 4 for 11110xxx, 3 for 1110xxxx, 2 for
			// 110xxxxx, else 1.
			const int32 Needed = First >= 0xF0 ? 4 : First >= 0xE0 ? 3 : First >= 0xC0 ? 2 : 1;
			Length = Length - Lead < Needed ? Lead : Length;
		}
		// The size is rounded up to whole KB: a file of 262145 bytes shows as 257 KB against the
		// 256 sent.
		OutWarning = FString::Printf(TEXT("The project context file %s is %lld KB; only its first %lld KB go to the model."), *Name,
			static_cast<long long>((Status.Size + 1023) / 1024), static_cast<long long>(MaxContextFileBytes / 1024));
	}
	FFileHelper::BufferToString(OutText, Bytes.GetData(), Length);
	return EReadStatus::Read;
}

const TArray<const TCHAR*>& FSorvanixProjectContext::GetContextFileNames()
{
	// The order sets precedence: when both SORVAN.md and AGENTS.md exist, the scan reports
	// SORVAN.md.
	static const TArray<const TCHAR*> Names = {TEXT("SORVAN.md"), TEXT("AGENTS.md"), TEXT("CLAUDE.md"), TEXT("GEMINI.md"), TEXT("SORVANIX.md")};
	return Names;
}

const TCHAR* FSorvanixProjectContext::GetTargetFileName()
{
	return TEXT("AGENTS.md");
}

FString FSorvanixProjectContext::BuildTemplate()
{
	static const TCHAR* const Lines[] = {
		TEXT("<!-- AGENTS.md — project instructions for AI agents."),
		TEXT("     Sorvan reads this file (the cross-tool open standard) and injects it"),
		TEXT("     into the agent's system prompt for every run in this project."),
		TEXT("     Edit freely; keep it short and high-signal. -->"),
		TEXT(""),
		TEXT("# Project Context"),
		TEXT(""),
		TEXT("<!-- One line on what this project is. -->"),
		TEXT("Project: <your project name here>"),
		TEXT(""),
		TEXT("## Conventions"),
		TEXT(""),
		TEXT("<!-- Naming, folder layout, prefixes the agent should follow. -->"),
		TEXT("- Blueprints live under /Game/Blueprints."),
		TEXT("- Prefix actor Blueprints with BP_ and widgets with WBP_."),
		TEXT(""),
		TEXT("## Blueprints the agent should not touch"),
		TEXT(""),
		TEXT("<!-- List assets that are off-limits for edits. -->"),
		TEXT("- (none yet)"),
		TEXT(""),
		TEXT("## Domain notes"),
		TEXT(""),
		TEXT("<!-- Gameplay systems, key actors, anything the agent should know. -->"),
		TEXT("- (add project-specific notes here)"),
	};
	FString Text;
	// Each line gets a newline, so the template ends with one.
	for (const TCHAR* Line : Lines)
	{
		Text += Line;
		Text += TEXT("\n");
	}
	return Text;
}

FString FSorvanixProjectContext::FindExistingTarget(const FString& Root)
{
	// When both exist, an import appends to SORVAN.md.
	for (const TCHAR* Name : TargetNames)
	{
		if (IsFilePresent(Root, Name))
		{
			return Name;
		}
	}
	return FString();
}

FSorvanixProjectContext::FScanResult FSorvanixProjectContext::ScanProjectRoot(const FString& Root)
{
	FScanResult Result;
	// The loop stops at the first present name, so ContextFile holds one name even when several
	// files exist.
	for (const TCHAR* Name : GetContextFileNames())
	{
		if (IsFilePresent(Root, Name))
		{
			Result.ContextFile = Name;
			break;
		}
	}
	for (const FSourceRow& Row : FileRows)
	{
		// Only scanned rows count here; a CLAUDE.md alone is found as the context file above, not
		// as an import.
		if (Row.bScanned && IsFilePresent(Root, Row.Path))
		{
			Result.Importable.Add(Row.Path);
		}
	}
	for (const FSourceRow& Row : DirRows)
	{
		if (IsDirPresent(Root, Row.Path))
		{
			Result.Importable.Add(DirId(Row.Path));
		}
	}
	return Result;
}

TArray<FSorvanixProjectContext::FDetectedSource> FSorvanixProjectContext::DetectSources(const FString& Root)
{
	TArray<FDetectedSource> Sources;
	for (const FSourceRow& Row : FileRows)
	{
		if (IsFilePresent(Root, Row.Path))
		{
			// Every file row is listed, including those the scan skips, so the page can offer them
			// to ImportSelected.
			Sources.Add(FDetectedSource{Row.Path, Row.Label, false});
		}
	}
	for (const FSourceRow& Row : DirRows)
	{
		if (IsDirPresent(Root, Row.Path))
		{
			Sources.Add(FDetectedSource{DirId(Row.Path), Row.Label, true});
		}
	}
	return Sources;
}

bool FSorvanixProjectContext::TryImportSingleFile(const FString& Root, const FString& Path, const FString& Label, FString& OutBlock,
	TArray<FString>& OutRefused)
{
	FString Text;
	if (!LoadRuleFile(Root, JoinRoot(Root, *Path), Path, Text, OutRefused))
	{
		return false;
	}
	// A file of only whitespace gives no block and is neither imported nor refused.
	Text.TrimStartAndEndInline();
	if (Text.IsEmpty())
	{
		return false;
	}
	// Example for ".cursorrules": "<!-- Imported from .cursorrules -->", then "## Cursor rules", a
	// blank line, the text and a newline.
	OutBlock = FString::Printf(TEXT("<!-- Imported from %s -->\n## %s rules\n\n%s\n"), *Path, *Label, *Text);
	return true;
}

bool FSorvanixProjectContext::TryImportRulesDir(const FString& Root, const FString& DirPath, const FString& Label, FString& OutBlock,
	TArray<FString>& OutRefused)
{
	const FString Dir = JoinRoot(Root, *DirPath);
	TArray<FString> Names = ListRuleFiles(Dir);
	if (Names.Num() == 0)
	{
		return false;
	}
	// FindFiles gives no fixed order; sorting while ignoring case puts "A.mdc" before "b.md" every
	// time.
	Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	FString Joined;
	for (const FString& Name : Names)
	{
		FString Text;
		// Dir / Name is the file read; DirPath / Name, relative to the project, names it in a
		// refusal note.
		if (!LoadRuleFile(Root, Dir / Name, DirPath / Name, Text, OutRefused))
		{
			continue;
		}
		Text.TrimStartAndEndInline();
		if (Text.IsEmpty())
		{
			continue;
		}
		if (!Joined.IsEmpty())
		{
			// The files of one folder share one heading, with a blank line between them.
			Joined += TEXT("\n\n");
		}
		Joined += Text;
	}
	// A folder whose files were all refused, missing or blank gives no block.
	if (Joined.IsEmpty())
	{
		return false;
	}
	OutBlock = FString::Printf(TEXT("<!-- Imported from %s/ -->\n## %s rules\n\n%s\n"), *DirPath, *Label, *Joined);
	return true;
}

FSorvanixProjectContext::FInitResult FSorvanixProjectContext::InitProjectContext(const FString& Root)
{
	FInitResult Result;
	// Set before any early return, so every result names the full AGENTS.md path.
	Result.Target = FPaths::ConvertRelativePathToFull(JoinRoot(Root, GetTargetFileName()));
	const FScanResult Scan = ScanProjectRoot(Root);
	// Any present context name stops init, so a project with only CLAUDE.md gets no AGENTS.md from
	// it.
	if (!Scan.ContextFile.IsEmpty())
	{
		Result.Status = EInitStatus::Exists;
		Result.Message = FString::Printf(TEXT("Project context already exists (%s). Edit that file to update instructions."), *Scan.ContextFile);
		return Result;
	}

	FString Combined;
	TArray<FString> Imported;
	TArray<FString> Refused;
	if (Scan.Importable.Num() > 0)
	{
		FString Block;
		for (const FSourceRow& Row : FileRows)
		{
			// The tables are walked rather than Scan.Importable, so the blocks come out in table
			// order, files before folders.
			if (Row.bScanned && Scan.Importable.Contains(Row.Path) && TryImportSingleFile(Root, Row.Path, Row.Label, Block, Refused))
			{
				AppendBlock(Combined, Block);
				Imported.Add(Row.Path);
			}
		}
		for (const FSourceRow& Row : DirRows)
		{
			// No Importable check is needed: TryImportRulesDir gives nothing for a folder without
			// rule files.
			if (TryImportRulesDir(Root, Row.Path, Row.Label, Block, Refused))
			{
				AppendBlock(Combined, Block);
				Imported.Add(DirId(Row.Path));
			}
		}
	}

	// With no block, because nothing was importable or every source was refused or blank, the
	// starter template is written, and the refusals are still named.
	if (!Combined.IsEmpty())
	{
		const FString Header = FString(TEXT("<!-- AGENTS.md — generated by Sorvan /init from existing agent-tool rules.\n")) + HeaderSecondLine;
		FString KeptNote;
		if (WriteContextFile(Root, Result.Target, Header + Combined, KeptNote))
		{
			Result.Status = EInitStatus::Imported;
			Result.ImportedFrom = Imported;
			Result.Message = WithRefused(FString::Printf(TEXT("Imported %d source(s) into AGENTS.md."), Imported.Num()) + KeptNote, Refused);
		}
		else
		{
			// Status keeps FInitResult's default, Failed.
			Result.Message = TEXT("Failed to write AGENTS.md.");
		}
		return Result;
	}
	FString KeptNote;
	if (WriteContextFile(Root, Result.Target, BuildTemplate(), KeptNote))
	{
		Result.Status = EInitStatus::Created;
		Result.Message = WithRefused(TEXT("Created a starter AGENTS.md. Fill in the project-specific sections."), Refused);
	}
	else
	{
		Result.Message = TEXT("Failed to write AGENTS.md.");
	}
	return Result;
}

FSorvanixProjectContext::FInitResult FSorvanixProjectContext::ImportSelected(const FString& Root, const TArray<FString>& SelectedIds)
{
	// An existing SORVAN.md or AGENTS.md is appended to; only when neither exists is a new
	// AGENTS.md made.
	const FString ExistingTarget = FindExistingTarget(Root);
	const FString TargetName = ExistingTarget.IsEmpty() ? FString(GetTargetFileName()) : ExistingTarget;
	FInitResult Result;
	Result.Target = FPaths::ConvertRelativePathToFull(JoinRoot(Root, *TargetName));

	// Ids are matched ignoring case, so ".CURSORRULES" selects the ".cursorrules" row; an id
	// matching no row is ignored.
	const auto IsSelected = [&SelectedIds](const FString& Id)
	{
		return SelectedIds.ContainsByPredicate([&Id](const FString& Selected) { return Selected.Equals(Id, ESearchCase::IgnoreCase); });
	};
	FString Combined;
	TArray<FString> Imported;
	TArray<FString> Refused;
	FString Block;
	// Unlike init, bScanned is not checked, so a selected CLAUDE.md or GEMINI.md is imported too.
	for (const FSourceRow& Row : FileRows)
	{
		if (IsSelected(Row.Path) && TryImportSingleFile(Root, Row.Path, Row.Label, Block, Refused))
		{
			AppendBlock(Combined, Block);
			Imported.Add(Row.Path);
		}
	}
	for (const FSourceRow& Row : DirRows)
	{
		if (IsSelected(DirId(Row.Path)) && TryImportRulesDir(Root, Row.Path, Row.Label, Block, Refused))
		{
			AppendBlock(Combined, Block);
			Imported.Add(DirId(Row.Path));
		}
	}
	// Nothing is written when no block came out, so an existing target is left as it was.
	if (Combined.IsEmpty())
	{
		Result.Message = WithRefused(TEXT("Nothing was imported — no readable sources were selected."), Refused);
		return Result;
	}

	FString Content;
	if (ExistingTarget.IsEmpty())
	{
		Content = FString(TEXT("<!-- AGENTS.md — generated by Sorvan /import from existing agent-tool rules.\n")) + HeaderSecondLine + Combined;
	}
	else
	{
		// The existing text is kept: a file that cannot be read is not replaced by the blocks alone.
		FSafeFileStatus Status;
		// The limit is MaxImportTargetBytes, larger than the agent's read limit, so a target the
		// agent reads only in part can still be appended to.
		if (!SafeFile::LoadFileToString(Content, Result.Target, MaxImportTargetBytes, &Status, Root))
		{
			Result.Message = FString::Printf(TEXT("Failed to read %s: %s."), *TargetName, *Status.Describe());
			return Result;
		}
		// Trailing whitespace is trimmed and one blank line is added before the blocks. An
		// existing empty file gets the blocks with no header.
		Content.TrimEndInline();
		if (!Content.IsEmpty())
		{
			Content += TEXT("\n\n");
		}
		Content += Combined;
	}
	FString KeptNote;
	// The old text passes through the scrub too, so a key already in it is also written as
	// "[redacted]".
	if (!WriteContextFile(Root, Result.Target, Content, KeptNote))
	{
		Result.Message = FString::Printf(TEXT("Failed to write %s."), *TargetName);
		return Result;
	}
	Result.Status = EInitStatus::Imported;
	Result.ImportedFrom = Imported;
	// Example: "Imported 2 source(s) into SORVAN.md.", then any scrub note and refusals.
	Result.Message = WithRefused(FString::Printf(TEXT("Imported %d source(s) into %s."), Imported.Num(), *TargetName) + KeptNote, Refused);
	return Result;
}

FString FSorvanixProjectContext::StatusToJson(const FScanResult& Scan, bool bOnboardingDismissed)
{
	FString Json;
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(Json);
	Writer->WriteObjectStart();
	// has_context comes from context_file, so the two always agree.
	Writer->WriteValue(TEXT("has_context"), !Scan.ContextFile.IsEmpty());
	Writer->WriteValue(TEXT("context_file"), Scan.ContextFile);
	WriteStringArray(Writer, TEXT("importable"), Scan.Importable);
	Writer->WriteValue(TEXT("onboarding_dismissed"), bOnboardingDismissed);
	Writer->WriteObjectEnd();
	Writer->Close();
	return Json;
}

FString FSorvanixProjectContext::SourcesToJson(const TArray<FDetectedSource>& Sources, const FString& ExistingTarget, bool bOnboardingDismissed)
{
	FString Json;
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(Json);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("target"), GetTargetFileName());
	// This is empty when no target exists yet, in which case an import makes a new file named by
	// "target".
	Writer->WriteValue(TEXT("existing_target"), ExistingTarget);
	Writer->WriteValue(TEXT("onboarding_dismissed"), bOnboardingDismissed);
	Writer->WriteArrayStart(TEXT("sources"));
	for (const FDetectedSource& Source : Sources)
	{
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("id"), Source.Id);
		Writer->WriteValue(TEXT("label"), Source.Label);
		Writer->WriteValue(TEXT("is_dir"), Source.bIsDir);
		Writer->WriteObjectEnd();
	}
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
	return Json;
}

FString FSorvanixProjectContext::InitResultToJson(const FInitResult& Result)
{
	FString Json;
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(Json);
	Writer->WriteObjectStart();
	// The status is sent as the lower-case name from StatusName.
	Writer->WriteValue(TEXT("status"), StatusName(Result.Status));
	Writer->WriteValue(TEXT("target"), GetTargetFileName());
	Writer->WriteValue(TEXT("message"), Result.Message);
	WriteStringArray(Writer, TEXT("imported_from"), Result.ImportedFrom);
	Writer->WriteObjectEnd();
	Writer->Close();
	return Json;
}
