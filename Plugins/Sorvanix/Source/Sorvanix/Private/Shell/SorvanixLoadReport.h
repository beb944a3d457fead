#pragma once

#include "CoreMinimal.h"

class UObject;
class UPackage;

/**
 * What package loads said: a package that could not be loaded at all (its file is there but
 * damaged), and one that loaded without part of its text or with part of it changed (an object of
 * a class that no longer exists, a pin record that could not be read, a second object of one
 * name). The engine tells both only to the log; a tool's reply must say them too.
 *
 * The losses of a package stay with the loaded package until it is unloaded or written over on
 * purpose: every tool call that reads or edits one of its assets repeats them, and the editing
 * tools' save refuses to write such a package over its file.
 */
namespace SorvanixLoadReport
{
	struct FReport
	{
		/** "<file>: <reason>" for each package that could not be loaded. */
		TArray<FString> Failures;
		/** "<file>: <what was lost>" for each loss of a package that did load. */
		TArray<FString> Losses;
		/** "<file>: <what it holds>" for what a load found but kept (names the tools would refuse); no save is held back for it. */
		TArray<FString> Notes;

		bool IsEmpty() const { return Failures.Num() == 0 && Losses.Num() == 0 && Notes.Num() == 0; }
		/** Adds the text unless the list holds it already; a load of thousands of losses adds each in constant time. */
		void AddFailure(const FString& Failure);
		void AddLoss(const FString& Loss);
		void AddNote(const FString& Note);
		/** Forgets the losses, keeping the notes. */
		void ResetLosses();

	private:
		TSet<FString> KnownFailures;
		TSet<FString> KnownLosses;
		TSet<FString> KnownNotes;
	};

	/** The most texts of one list a reply shows: the first ones, and a last one saying how many more there are. */
	constexpr int32 MaxListed = 50;

	/** Texts as a reply lists them: all of them up to MaxListed, else the first MaxListed and "... N more not listed". */
	TArray<FString> Listed(const TArray<FString>& Texts);

	/** Starts listening to the log (once per process; later calls do nothing). */
	void Watch();

	/** A tool call starts: what loads said before, and the assets the last call used, belong to no reply. */
	void BeginCall();

	/** What was heard since the last call, which is forgotten, with the kept losses of every package this call used. */
	FReport Take();

	/** The tool call reads or edits Asset: its package's kept losses go into the call's reply. Game thread. */
	void NoteUsed(const UObject* Asset);

	/** The losses the loaded package came with ("<file>: <what was lost>"); empty for a whole load. Game thread. */
	TArray<FString> LossesOf(const UPackage* Package);

	/** Whether the asset left From (a rename or move) or From still holds it (a copy). */
	enum class ECarry
	{
		Move,
		Copy,
	};

	/**
	 * An asset of From now lives in To (renamed, moved or copied): what From's load lost is lost
	 * from it there too. A move leaves From with nothing lost. Game thread.
	 */
	void CarryLosses(const UPackage* From, UPackage* To, ECarry Carry);

	/** Package's file now holds what memory holds (a save on purpose): it has nothing more to say. Game thread. */
	void ForgetLosses(const UPackage* Package);

	/** One log line as the report reads it; false when the line is about something else. */
	bool ReadLogLine(const FString& Line, FReport& InOutReport);
}
