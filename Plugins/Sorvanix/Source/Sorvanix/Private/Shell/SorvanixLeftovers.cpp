/*
 * Walks the project's Content and Saved trees depth-first with an explicit stack, deleting each
 * regular file whose name SafeFile treats as temporary and counting only deletions that succeed.
 * Folders that cannot be listed, a missing one among them, are skipped.
 */
#include "Shell/SorvanixLeftovers.h"

#include "Misc/Paths.h"
#include "Misc/SafeFile.h"

namespace SorvanixLeftovers
{
	int32 RemoveInterruptedSaveFiles(const FString& ProjectDir)
	{
		const FString Root = FPaths::ConvertRelativePathToFull(ProjectDir);
		int32 Removed = 0;
		// A stack rather than recursion: a folder tree may be deeper than the native stack.
		TArray<FString> Folders = {Root / TEXT("Content"), Root / TEXT("Saved")};
		while (Folders.Num() > 0)
		{
			const FString Folder = Folders.Pop();
			TArray<FSafeFolderEntry> Entries;
			if (!SafeFile::ListFolder(Folder, Entries, nullptr, Root))
			{
				continue;
			}
			for (const FSafeFolderEntry& Entry : Entries)
			{
				const FString Path = Folder / Entry.Name;
				if (Entry.bIsDirectory)
				{
					Folders.Add(Path);
				}
				else if (Entry.bIsRegularFile && SafeFile::IsTemporaryName(Entry.Name) && SafeFile::DeleteFile(Path, nullptr, Root, true))
				{
					++Removed;
				}
			}
		}
		return Removed;
	}
}
