/*
 * Keeps the engine and project folder locations in one process-wide state guarded by a mutex, and
 * provides string helpers that split, join, normalize and relativize paths. When no folder has
 * been set, the folder getters fall back to the working directory. SetEngineDir, SetProjectDir and
 * SetProjectFilePath store folders with '/' separators and one trailing '/', so the derived
 * getters only need to append a subfolder name. The search helpers accept both '/' and '\\' as
 * separators, but most rewriting first turns '\\' into '/' through NormalizeFilename. Existence
 * checks go to IFileManager.
 */
#include "Misc/Paths.h"

#include "HAL/FileManager.h"
#include "Platform/PlatformInternal.h"

#include <unistd.h>

using namespace UE::Core::Private;

namespace
{
	// Each folder string stays empty until a setter runs, and empty means "derive from the working
	// directory". Getters and setters take Mutex; GetProjectFilePath returns ProjectFilePath
	// without taking it.
	struct FPathState
	{
		std::mutex Mutex;
		FString EngineDir;
		FString ProjectDir;
		FString ProjectFilePath;
	};

	FPathState& GetState()
	{
		// A function-local static is built on the first call, and the language makes that single
		// initialization hold even when the first calls race.
		static FPathState State;
		return State;
	}

	bool IsSeparator(TCHAR Char)
	{
		return Char == TEXT('/') || Char == TEXT('\\');
	}

	FString CurrentFolder()
	{
		// getcwd fails when the path does not fit in the 4096-byte buffer or the folder is gone;
		// "/" is then the fallback.
		char Buffer[4096];
		if (getcwd(Buffer, sizeof(Buffer)) == nullptr)
		{
			return TEXT("/");
		}
		return FromUtf8(std::string(Buffer));
	}

	// The folder in engine form: '/' separators and one trailing '/'.
	FString AsFolder(const FString& Folder)
	{
		// For example, "C:\\Game" becomes "C:/Game/". An empty input stays empty, and
		// SetProjectFilePath relies on that to detect a bare file name.
		FString Result = Folder;
		FPaths::NormalizeFilename(Result);
		if (!Result.IsEmpty() && !Result.EndsWith(TEXT("/")))
		{
			Result += TEXT("/");
		}
		return Result;
	}

	int32 FindLastSeparator(const FString& Path)
	{
		for (int32 Index = Path.Len() - 1; Index >= 0; --Index)
		{
			if (IsSeparator(Path[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Position of the extension's dot in the file-name part, or INDEX_NONE.
	int32 FindExtensionDot(const FString& Path)
	{
		// Adding one to INDEX_NONE gives 0, so with no separator the whole string is the name.
		// Only dots after the last separator count: "dir.v2/file" has no extension, "a/x.tar.gz"
		// gives the dot before "gz", and ".bashrc" gives 0.
		const int32 NameStart = FindLastSeparator(Path) + 1;
		for (int32 Index = Path.Len() - 1; Index >= NameStart; --Index)
		{
			if (Path[Index] == TEXT('.'))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// The non-empty elements between '/' separators.
	TArray<FString> SplitSegments(const FString& Path)
	{
		// Splits on '/' only, so callers normalize first. Empty pieces are dropped, so "/a//b/"
		// yields ["a", "b"] and leading or doubled slashes leave no gaps.
		TArray<FString> Segments;
		FString Current;
		for (int32 Index = 0; Index < Path.Len(); ++Index)
		{
			if (Path[Index] == TEXT('/'))
			{
				if (!Current.IsEmpty())
				{
					Segments.Add(Current);
				}
				Current.Reset();
			}
			else
			{
				Current.AppendChar(Path[Index]);
			}
		}
		if (!Current.IsEmpty())
		{
			Segments.Add(Current);
		}
		return Segments;
	}
}

FString FPaths::RootDir()
{
	// Example: the engine folder "/x/UE/Engine/" is chopped to "/x/UE/Engine", the last slash is
	// at 5, and the result is "/x/UE/". A result with no separator left gives "./".
	FString Engine = EngineDir();
	// The engine folder's parent: drop the trailing '/' and the last element.
	Engine.LeftChopInline(1);
	const int32 Slash = FindLastSeparator(Engine);
	return Slash == INDEX_NONE ? FString(TEXT("./")) : Engine.Left(Slash + 1);
}

FString FPaths::EngineDir()
{
	FPathState& State = GetState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	// The fallback is recomputed on every call, so it follows later changes of the working
	// directory until SetEngineDir stores a folder.
	return State.EngineDir.IsEmpty() ? AsFolder(CurrentFolder()) + TEXT("Engine/") : State.EngineDir;
}

FString FPaths::EngineContentDir()
{
	// Every derived folder relies on the base ending in '/', which AsFolder and the fallbacks
	// guarantee.
	return EngineDir() + TEXT("Content/");
}

FString FPaths::EnginePluginsDir()
{
	return EngineDir() + TEXT("Plugins/");
}

FString FPaths::ProjectDir()
{
	FPathState& State = GetState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.ProjectDir.IsEmpty() ? AsFolder(CurrentFolder()) : State.ProjectDir;
}

FString FPaths::ProjectContentDir()
{
	return ProjectDir() + TEXT("Content/");
}

FString FPaths::ProjectSavedDir()
{
	return ProjectDir() + TEXT("Saved/");
}

FString FPaths::ProjectLogDir()
{
	return ProjectSavedDir() + TEXT("Logs/");
}

FString FPaths::ProjectIntermediateDir()
{
	return ProjectDir() + TEXT("Intermediate/");
}

FString FPaths::ProjectConfigDir()
{
	return ProjectDir() + TEXT("Config/");
}

FString FPaths::ProjectPluginsDir()
{
	return ProjectDir() + TEXT("Plugins/");
}

const FString& FPaths::GetProjectFilePath()
{
	// Set once by the host at start-up, before other threads ask.
	return GetState().ProjectFilePath;
}

void FPaths::SetProjectFilePath(const FString& NewGameProjectFilePath)
{
	// Normalization happens before the lock so that only the stores are serialized. Example:
	// "C:\\p\\Game.uproject" gives the project folder "C:/p/".
	FString File = NewGameProjectFilePath;
	NormalizeFilename(File);
	FPathState& State = GetState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.ProjectFilePath = File;
	State.ProjectDir = AsFolder(GetPath(File));
	// A bare file name like "Game.uproject" has no folder part; GetPath returns "" and AsFolder
	// keeps it empty, so the project folder becomes "./".
	if (State.ProjectDir.IsEmpty())
	{
		State.ProjectDir = TEXT("./");
	}
}

void FPaths::SetEngineDir(const FString& NewEngineDir)
{
	FPathState& State = GetState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	// Passing an empty string stores empty, which restores the working-directory fallback.
	State.EngineDir = AsFolder(NewEngineDir);
}

void FPaths::SetProjectDir(const FString& NewProjectDir)
{
	FPathState& State = GetState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.ProjectDir = AsFolder(NewProjectDir);
}

bool FPaths::FileExists(const FString& InPath)
{
	return IFileManager::Get().FileExists(*InPath);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	return IFileManager::Get().DirectoryExists(*InPath);
}

FString FPaths::CombineInternal(const FString* Parts, int32 NumParts)
{
	// Empty parts are skipped, and '/' is added only when the result does not already end in a
	// separator: ("a/", "b") gives "a/b". Separators at the start of later parts are kept, so
	// ("a", "/b") gives "a//b".
	FString Result;
	for (int32 Index = 0; Index < NumParts; ++Index)
	{
		const FString& Part = Parts[Index];
		if (Part.IsEmpty())
		{
			continue;
		}
		if (!Result.IsEmpty() && !IsSeparator(Result[Result.Len() - 1]))
		{
			Result += TEXT("/");
		}
		Result += Part;
	}
	return Result;
}

bool FPaths::IsRelative(const FString& InPath)
{
	// An empty path counts as relative, so ConvertRelativePathToFull("") returns the base folder.
	if (InPath.IsEmpty())
	{
		return true;
	}
	if (IsSeparator(InPath[0]))
	{
		return false;
	}
	// A drive-letter path ("C:/x") is not relative either.
	return !(InPath.Len() >= 2 && InPath[1] == TEXT(':'));
}

FString FPaths::ConvertRelativePathToFull(const FString& InPath)
{
	return ConvertRelativePathToFull(CurrentFolder(), InPath);
}

FString FPaths::ConvertRelativePathToFull(const FString& BasePath, const FString& InPath)
{
	// Example: base "/home/u" and "../x" combine to "/home/u/../x", which collapses to "/home/x".
	// An absolute input ignores the base.
	FString Full = IsRelative(InPath) ? Combine(BasePath, InPath) : InPath;
	NormalizeFilename(Full);
	CollapseRelativeDirectories(Full);
	// A collapse can leave nothing, for example base "a" with "..", and the empty result is turned
	// into "/".
	if (Full.IsEmpty())
	{
		Full = TEXT("/");
	}
	return Full;
}

FString FPaths::GetPath(const FString& InPath)
{
	const int32 Slash = FindLastSeparator(InPath);
	// The separator itself is excluded: "a/b/c.txt" gives "a/b", and a path without a separator
	// gives "".
	return Slash == INDEX_NONE ? FString() : InPath.Left(Slash);
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	// With no separator the offset is 0 and the whole string is returned; a trailing separator
	// gives "".
	return InPath.RightChop(FindLastSeparator(InPath) + 1);
}

FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	const FString Source = bRemovePath ? GetCleanFilename(InPath) : InPath;
	const int32 Dot = FindExtensionDot(Source);
	// With bRemovePath false the folder is kept: "a/b.c.d" gives "a/b.c".
	return Dot == INDEX_NONE ? Source : Source.Left(Dot);
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const int32 Dot = FindExtensionDot(InPath);
	if (Dot == INDEX_NONE)
	{
		return FString();
	}
	// "file.tar.gz" yields "gz", or ".gz" when bIncludeDot is set.
	return InPath.RightChop(bIncludeDot ? Dot : Dot + 1);
}

FString FPaths::ChangeExtension(const FString& InPath, const FString& InNewExtension)
{
	const int32 Dot = FindExtensionDot(InPath);
	// ChangeExtension leaves a path without an extension untouched, while SetExtension below
	// appends one. ChangeExtension("a.txt", "log") gives "a.log", ChangeExtension("a", "log")
	// gives "a", and an empty new extension strips the old one.
	if (Dot == INDEX_NONE)
	{
		return InPath;
	}
	FString Result = InPath.Left(Dot);
	if (!InNewExtension.IsEmpty())
	{
		if (!InNewExtension.StartsWith(TEXT(".")))
		{
			Result += TEXT(".");
		}
		Result += InNewExtension;
	}
	return Result;
}

FString FPaths::SetExtension(const FString& InPath, const FString& InNewExtension)
{
	const int32 Dot = FindExtensionDot(InPath);
	// Unlike ChangeExtension, a missing extension is added: SetExtension("a", "log") gives
	// "a.log".
	FString Result = Dot == INDEX_NONE ? InPath : InPath.Left(Dot);
	if (!InNewExtension.IsEmpty())
	{
		if (!InNewExtension.StartsWith(TEXT(".")))
		{
			Result += TEXT(".");
		}
		Result += InNewExtension;
	}
	return Result;
}

FString FPaths::GetPathLeaf(const FString& InPath)
{
	FString Path = InPath;
	// Trailing separators are stripped but one character is kept, so "a/b/" gives "b" and "/"
	// gives "".
	while (Path.Len() > 1 && IsSeparator(Path[Path.Len() - 1]))
	{
		Path.LeftChopInline(1);
	}
	return GetCleanFilename(Path);
}

void FPaths::Split(const FString& InPath, FString& PathPart, FString& FilenamePart, FString& ExtensionPart)
{
	// Each part comes from its own helper above, so Split stays consistent with GetPath,
	// GetBaseFilename and GetExtension.
	PathPart = GetPath(InPath);
	FilenamePart = GetBaseFilename(InPath);
	ExtensionPart = GetExtension(InPath);
}

bool FPaths::MakePathRelativeTo(FString& InPath, const TCHAR* InRelativeTo)
{
	// Both paths are made absolute against the working directory, so relative inputs compare
	// correctly. A null base is treated as the working directory.
	const FString Target = ConvertRelativePathToFull(InPath);
	FString Base = ConvertRelativePathToFull(InRelativeTo != nullptr ? FString(InRelativeTo) : FString());
	// Only the folder part of the base counts: "A/B/" is the folder A/B, and so is "A/B/File".
	Base = Base.Left(FindLastSeparator(Base) + 1);

	const TArray<FString> TargetParts = SplitSegments(Target);
	const TArray<FString> BaseParts = SplitSegments(Base);
	// Example: target "/a/b/c.txt" and base "/a/d/" give parts [a, b, c.txt] and [a, d]. Common is
	// 1, so one "../" is emitted, followed by "b/c.txt".
	int32 Common = 0;
	while (Common < BaseParts.Num() && Common < TargetParts.Num() && BaseParts[Common].Equals(TargetParts[Common]))
	{
		++Common;
	}

	FString Result;
	for (int32 Index = Common; Index < BaseParts.Num(); ++Index)
	{
		Result += TEXT("../");
	}
	for (int32 Index = Common; Index < TargetParts.Num(); ++Index)
	{
		Result += TargetParts[Index];
		if (Index + 1 < TargetParts.Num())
		{
			Result += TEXT("/");
		}
	}
	// The trailing '/' of a folder target is kept only when something remains; a target equal to
	// the base folder yields "". The function returns true in every case.
	if (Common < TargetParts.Num() && Target.EndsWith(TEXT("/")))
	{
		Result += TEXT("/");
	}
	InPath = Result;
	return true;
}

void FPaths::NormalizeFilename(FString& InPath)
{
	// Only backslashes change; doubled slashes and "." or ".." segments are left alone.
	InPath.ReplaceCharInline(TEXT('\\'), TEXT('/'));
}

void FPaths::NormalizeDirectoryName(FString& InPath)
{
	NormalizeFilename(InPath);
	// Trailing slashes are removed, but a lone "/" and a drive root like "C:/" stay: "a/b//" gives
	// "a/b".
	while (InPath.Len() > 1 && InPath.EndsWith(TEXT("/")) && !(InPath.Len() == 3 && InPath[1] == TEXT(':')))
	{
		InPath.LeftChopInline(1);
	}
}

bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	// The work is done on a copy, so InPath is untouched when the function returns false. The
	// output always uses '/' and drops empty segments: "/a/./b/../c/" gives "/a/c/".
	FString Normalized = InPath;
	NormalizeFilename(Normalized);
	const bool bAbsolute = Normalized.StartsWith(TEXT("/"));
	const bool bTrailingSlash = Normalized.Len() > 1 && Normalized.EndsWith(TEXT("/"));

	TArray<FString> Kept;
	for (const FString& Segment : SplitSegments(Normalized))
	{
		if (Segment == TEXT("."))
		{
			continue;
		}
		if (Segment == TEXT(".."))
		{
			// A ".." with nothing left to pop, as in "../x" or "/..", refuses the whole path.
			if (Kept.Num() == 0)
			{
				return false;
			}
			Kept.Pop();
			continue;
		}
		Kept.Add(Segment);
	}

	FString Result = bAbsolute ? FString(TEXT("/")) : FString();
	for (int32 Index = 0; Index < Kept.Num(); ++Index)
	{
		Result += Kept[Index];
		if (Index + 1 < Kept.Num() || bTrailingSlash)
		{
			Result += TEXT("/");
		}
	}
	InPath = Result;
	return true;
}

void FPaths::RemoveDuplicateSlashes(FString& InPath)
{
	// Repeated passes are needed because one replacement pass leaves pairs behind: "a////b"
	// becomes "a//b", then "a/b".
	while (InPath.Contains(TEXT("//"), ESearchCase::CaseSensitive))
	{
		InPath.ReplaceInline(TEXT("//"), TEXT("/"), ESearchCase::CaseSensitive);
	}
}

bool FPaths::IsSamePath(const FString& PathA, const FString& PathB)
{
	FString FullA = ConvertRelativePathToFull(PathA);
	FString FullB = ConvertRelativePathToFull(PathB);
	RemoveDuplicateSlashes(FullA);
	RemoveDuplicateSlashes(FullB);
	NormalizeDirectoryName(FullA);
	NormalizeDirectoryName(FullB);
	// After these steps, "/a/b/" and "/a//b" compare equal; the comparison is case-sensitive.
	return FullA.Equals(FullB, ESearchCase::CaseSensitive);
}
