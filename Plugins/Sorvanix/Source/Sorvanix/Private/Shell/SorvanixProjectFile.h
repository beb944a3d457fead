#pragma once

#include "CoreMinimal.h"
#include "Misc/SafeFile.h"

/**
 * Files in the project folder. The folder may have been handed over by someone else, so its own
 * files (under Saved/Sorvanix) are written through no link, and every file of it is read only where
 * it really lies in the project: never through a link out, never a file with a second name.
 */
namespace SorvanixProjectFile
{
	/** The project folder as a full path: the root every file of the project is read and written under. */
	FString GetRoot();

	/**
	 * Writes the text as the whole file at Path, as SafeFile writes it with Options, exactly as given:
	 * no writer here scrubs, as the user's files must hold what the user or the run gave them (a file
	 * that is shown or leaves comes through SorvanixScrubSinks, scrubbed there).
	 */
	bool WriteText(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus = nullptr);

	/** Appends the text to Path, as SafeFile appends with Options; with bWholeLines, as whole lines after what the file already holds. */
	bool AppendText(const FString& Path, const FString& Text, const SafeFile::FWriteOptions& Options, FSafeFileStatus* OutStatus = nullptr,
		bool bWholeLines = false);

	/**
	 * Writes the text (UTF-8 without a byte-order mark) as the whole file at Path, a path inside the
	 * project folder: missing folders are made, no folder below the project may be a link, and the
	 * bytes go to a fresh file renamed over the target, so a link at its name is replaced, never
	 * written through. False (and OutReason, when given) when it was not written.
	 */
	bool SaveText(const FString& Path, const FString& Text, FString* OutReason = nullptr);

	/**
	 * SaveText for a file that holds what the user and the model wrote (a plan, the page's tabs): the
	 * file is readable by its owner only, and its folder (made when missing) is closed to other users.
	 */
	bool SaveOwnerOnlyText(const FString& Path, const FString& Text, FString* OutReason = nullptr);

	/**
	 * Reads the text of a regular file of at most MaxBytes that lies in the project folder (its real
	 * path inside the project's, and no second name). False, with the reason in OutStatus, otherwise.
	 */
	bool LoadText(const FString& Path, int64 MaxBytes, FString& OutText, FSafeFileStatus* OutStatus = nullptr);

	/**
	 * Reads one of the module's own files: a regular file that lies in its own folder (a link at its
	 * name may lead only there) with no second name, in a folder reached from the project through no
	 * link, as it was written (a linked folder on the way is refused as Link).
	 */
	bool LoadOwnBytes(const FString& Path, int64 MaxBytes, TArray<uint8>& OutBytes, FSafeFileStatus* OutStatus = nullptr);
	bool LoadOwnText(const FString& Path, int64 MaxBytes, FString& OutText, FSafeFileStatus* OutStatus = nullptr);
}
