#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

class UPackage;

namespace UE::SavePackage
{
	/**
	 * Raised on the game thread before UPackage::Save builds a package's text, and again once it has
	 * built it, whatever the save's outcome (bEnded): what an object holds for display alone can leave
	 * it for the save and come back after.
	 */
	TMulticastDelegate<void(UPackage* Package, bool bEnded)>& OnPackageSaving();

	/** A package file written beside its place, which a batch's commit puts there. */
	struct FPendingFileRecord
	{
		UPackage* Package;
		FString Path;
		FString Temporary;
		FString PreviousFile;
	};

	/**
	 * Saves made while one is open (on the game thread) write each package to a temporary file beside
	 * its own and leave the rest to Commit: one sync of the file system makes every new file's bytes
	 * durable, each is then renamed over its package file, and a second sync makes the renames
	 * durable. A crash at any point leaves every package file old or new, never cut, at two syncs per
	 * batch instead of one per file. Files go in place in save order, so one saved after another it
	 * needs never stands without it. The packages count as saved from their Save on; one whose file
	 * could not be put in place (nor any saved after it) is marked dirty again and named by Commit.
	 * A save that runs in slices between ticks suspends its batch between them, so what others save
	 * meanwhile goes straight to its file, and may put its files in place off the game thread.
	 */
	class FSaveBatch
	{
	public:
		/** The file half of a commit: the two syncs and the renames, which touch no object, on any thread; then Finish on the game thread. */
		class FCommitWork
		{
		public:
			/** Syncs, puts every file in place in save order, syncs again. */
			void PutFilesInPlace();
			/** Marks the package of every file that is not in place dirty again; one text per such file. */
			TArray<FString> Finish();

		private:
			friend class FSaveBatch;
			struct FFailure
			{
				UPackage* Package;
				FString Text;
			};
			TArray<FPendingFileRecord> Files;
			TArray<FFailure> Failures;
			int32 Placed = 0;
		};

		FSaveBatch();
		/** Commits what Commit was not called for. */
		~FSaveBatch();
		FSaveBatch(const FSaveBatch&) = delete;
		FSaveBatch& operator=(const FSaveBatch&) = delete;

		/** Puts every file saved since the batch opened in place; one text per file that could not be ("Cannot write <file>: <why>"). */
		TArray<FString> Commit();

		/** Takes every file saved since the batch opened, for a commit in two halves. */
		TSharedRef<FCommitWork> BeginCommit();

		/** Saves go straight to their files until Reopen; only while this batch is the open one. */
		void Suspend();
		/** Opens the suspended batch again; only while no other batch is open. */
		void Reopen();

		/** The open batch, or null. */
		static FSaveBatch* GetOpen();
		/** Takes a package file written as Temporary beside Path, to be put in place by Commit; PreviousFile (when not empty) goes once it is. */
		void Add(UPackage* Package, const FString& Path, const FString& Temporary, const FString& PreviousFile);
		/** Whether the batch holds a file of Package that Commit has yet to put in place. */
		bool Holds(const UPackage* Package) const;
		/**
		 * Whether a file of the batch was written into Folder already, which its save found to be
		 * reached through no link and writable; the batch notes it then. A save into thousands of
		 * files of a few folders looks at each folder once (each write still goes through no link).
		 */
		bool HasCheckedFolder(const FString& Folder) const;
		void NoteCheckedFolder(const FString& Folder);

	private:
		/** Folders told apart by letter case, as the file system does. */
		struct FExactFolderKeyFuncs : DefaultKeyFuncs<FString>
		{
			static bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
		};
		TArray<FPendingFileRecord> Pending;
		TSet<FString, FExactFolderKeyFuncs> CheckedFolders;
	};
}
