#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Path text rules and the well-known folders of the engine and the open project. Folder getters
// return paths ending with '/'. Paths use '/'; relative paths are relative to the process's current
// folder, as the file layer resolves them.
class FPaths
{
public:
	// --- well-known folders ---

	// The folder holding the engine folder.
	static FString RootDir();
	static FString EngineDir();
	static FString EngineContentDir();
	static FString EnginePluginsDir();
	static FString ProjectDir();
	static FString ProjectContentDir();
	static FString ProjectSavedDir();
	static FString ProjectLogDir();
	static FString ProjectIntermediateDir();
	static FString ProjectConfigDir();
	static FString ProjectPluginsDir();

	// The project descriptor file; empty when no project is open.
	static const FString& GetProjectFilePath();
	// Opens a project by its descriptor file: the project folder becomes the file's folder.
	static void SetProjectFilePath(const FString& NewGameProjectFilePath);

	// Start-up hooks of the host (the engine derives these from its install and command line): they
	// set the engine folder and the project folder. Until set, both default to the current folder
	// (the engine folder to its "Engine" sub-folder).
	static void SetEngineDir(const FString& NewEngineDir);
	static void SetProjectDir(const FString& NewProjectDir);

	// --- presence ---

	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);

	// --- path text ---

	// Joins the parts with one '/' between each (none added after a part already ending with '/' or
	// '\'); empty parts are skipped.
	template <typename... PathTypes>
	static FString Combine(PathTypes&&... InPaths)
	{
		FString Parts[] = {FString(InPaths)...};
		return CombineInternal(Parts, static_cast<int32>(sizeof...(InPaths)));
	}

	// Empty paths count as relative.
	static bool IsRelative(const FString& InPath);

	// Prefixes a relative path with the current folder, uses '/', and folds "." and ".." segments.
	static FString ConvertRelativePathToFull(const FString& InPath);
	static FString ConvertRelativePathToFull(const FString& BasePath, const FString& InPath);

	// Everything before the last separator; empty when there is none.
	static FString GetPath(const FString& InPath);
	// Everything after the last separator.
	static FString GetCleanFilename(const FString& InPath);
	// The file name without its extension (and, with bRemovePath false, with its folder).
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);
	// The text after the last '.' of the file name; empty when the name has no '.'.
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);
	// Replaces the extension; does nothing when there is none. An empty extension removes it.
	static FString ChangeExtension(const FString& InPath, const FString& InNewExtension);
	// Replaces the extension, or adds it when there is none.
	static FString SetExtension(const FString& InPath, const FString& InNewExtension);
	// The last element of the path, ignoring a trailing separator.
	static FString GetPathLeaf(const FString& InPath);
	// Splits into folder, base name and extension (without dot).
	static void Split(const FString& InPath, FString& PathPart, FString& FilenamePart, FString& ExtensionPart);

	// Rewrites InPath relative to the folder of InRelativeTo (its text up to the last '/', so a folder
	// is given with a trailing '/'). Both are made full first. False, and the path unchanged, when the
	// two have no common root.
	static bool MakePathRelativeTo(FString& InPath, const TCHAR* InRelativeTo);

	// Backslashes become '/'.
	static void NormalizeFilename(FString& InPath);
	// As NormalizeFilename, without a trailing '/' (except for the root itself).
	static void NormalizeDirectoryName(FString& InPath);
	// Folds "." segments and "folder/.." pairs. False, and the path unchanged, when a ".." would climb
	// above the start of the path.
	static bool CollapseRelativeDirectories(FString& InPath);
	static void RemoveDuplicateSlashes(FString& InPath);

	// Both paths name the same place once made full (letter case counts, as on the file system).
	static bool IsSamePath(const FString& PathA, const FString& PathB);

private:
	static FString CombineInternal(const FString* Parts, int32 NumParts);
};
