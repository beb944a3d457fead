#pragma once

#include "CoreMinimal.h"

/**
 * The project-context file ("SORVAN.md", "AGENTS.md", ... in the project root) that the agent adds to
 * its system prompt: whether one exists, which other tools' rule files lie in the project, a starter
 * "AGENTS.md", and imports of those rule files as labelled blocks. Static functions; the files on
 * disk are the only state.
 */
class FSorvanixProjectContext
{
public:
	struct FDetectedSource
	{
		/** The row's path, followed by "/" for a folder of rule files. */
		FString Id;
		FString Label;
		bool bIsDir = false;
	};

	struct FScanResult
	{
		/** The bare name of the first context file present, or empty. */
		FString ContextFile;
		/** The ids of the present sources that init would import, in table order. */
		TArray<FString> Importable;
	};

	enum class EInitStatus : uint8
	{
		Exists = 0,
		Imported = 1,
		Created = 2,
		Failed = 3,
	};

	struct FInitResult
	{
		EInitStatus Status = EInitStatus::Failed;
		/** The full path of the file written or aimed at. */
		FString Target;
		TArray<FString> ImportedFrom;
		FString Message;
	};

	/** The most of a context file the agent reads; the rest is left out, with a warning. A rule file larger than this is not imported. */
	static constexpr int64 MaxContextFileBytes = 256 * 1024;
	/** The largest existing context file an import appends to. */
	static constexpr int64 MaxImportTargetBytes = 4 * 1024 * 1024;

	enum class EReadStatus : uint8
	{
		/** No such file. */
		Missing,
		/** Read whole, or its first MaxContextFileBytes when larger (OutWarning says so). */
		Read,
		/** A link (or a path through one) to a file outside Root: not read; OutWarning says why. */
		Refused,
	};

	/**
	 * Reads the context file Name of the project folder Root, only when its real path (links
	 * resolved) lies inside Root's, and only up to MaxContextFileBytes.
	 */
	static EReadStatus ReadContextFile(const FString& Root, const FString& Name, FString& OutText, FString& OutWarning);

	static const TCHAR* GetTargetFileName();
	/** The context-file names in the order the agent reads them; the first present is the project's context file. */
	static const TArray<const TCHAR*>& GetContextFileNames();
	static FString BuildTemplate();
	/** "SORVAN.md" or "AGENTS.md" when present in Root (in that order), else empty. */
	static FString FindExistingTarget(const FString& Root);
	static FScanResult ScanProjectRoot(const FString& Root);
	static TArray<FDetectedSource> DetectSources(const FString& Root);
	static FString StatusToJson(const FScanResult& Scan, bool bOnboardingDismissed);
	static FString SourcesToJson(const TArray<FDetectedSource>& Sources, const FString& ExistingTarget, bool bOnboardingDismissed);
	/** A starter "AGENTS.md", or the other tools' rules imported into it; nothing when a context file exists. */
	static FInitResult InitProjectContext(const FString& Root);
	/** The chosen sources appended to the existing target (or a new "AGENTS.md"). */
	static FInitResult ImportSelected(const FString& Root, const TArray<FString>& SelectedIds);
	static FString InitResultToJson(const FInitResult& Result);

private:
	/**
	 * Rule files are read only when they are regular files inside Root and within MaxContextFileBytes;
	 * each one refused for that is added to OutRefused as "<path> (<reason>)".
	 */
	static bool TryImportSingleFile(const FString& Root, const FString& Path, const FString& Label, FString& OutBlock,
		TArray<FString>& OutRefused);
	static bool TryImportRulesDir(const FString& Root, const FString& DirPath, const FString& Label, FString& OutBlock,
		TArray<FString>& OutRefused);
};
