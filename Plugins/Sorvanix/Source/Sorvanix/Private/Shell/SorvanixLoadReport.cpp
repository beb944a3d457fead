#include "Shell/SorvanixLoadReport.h"

#include "Misc/GameThread.h"
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	const TCHAR* const LoadLinePrefix = TEXT("LoadPackage: ");
	const TCHAR* const LossMarker = TEXT(" loaded with a loss: ");
	const TCHAR* const NoteMarker = TEXT(" loaded with a note: ");

	/** The losses one loaded package came with; a reload (a new package object) starts a new list. */
	struct FKeptLosses
	{
		TWeakObjectPtr<UPackage> Package;
		SorvanixLoadReport::FReport Report;
	};

	/** Kept by package name; touched on the game thread only, where packages load and tools run. */
	TMap<FString, FKeptLosses>& KeptLosses()
	{
		static TMap<FString, FKeptLosses> Kept;
		return Kept;
	}

	/** The packages the running tool call has read or edited. */
	TArray<TWeakObjectPtr<UPackage>>& UsedPackages()
	{
		static TArray<TWeakObjectPtr<UPackage>> Used;
		return Used;
	}

	/** The loss (or note) goes with the package that the file belongs to, which is loaded by the time the line is written. */
	void KeepLoss(const FString& File, const FString& Loss, bool bNote)
	{
		FString PackageName;
		if (!IsInGameThread() || !FPackageName::TryConvertFilenameToLongPackageName(File, PackageName))
		{
			return;
		}
		UPackage* Package = FindPackage(nullptr, *PackageName);
		if (Package == nullptr)
		{
			return;
		}
		FKeptLosses& Kept = KeptLosses().FindOrAdd(PackageName);
		if (Kept.Package.Get() != Package)
		{
			Kept.Package = Package;
			Kept.Report = SorvanixLoadReport::FReport();
		}
		if (bNote)
		{
			Kept.Report.AddNote(Loss);
		}
		else
		{
			Kept.Report.AddLoss(Loss);
		}
	}

	/** The kept losses of the loaded package, or null. */
	const SorvanixLoadReport::FReport* FindKept(const UPackage* Package)
	{
		const FKeptLosses* Kept = Package ? KeptLosses().Find(Package->GetName()) : nullptr;
		return Kept && Kept->Package.Get() == Package ? &Kept->Report : nullptr;
	}

	/** Hears the load lines on the game thread, where tools run and packages load. */
	class FLoadLogListener : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			(void)Category;
			const ELogVerbosity::Type Level = (ELogVerbosity::Type)(Verbosity & ELogVerbosity::VerbosityMask);
			if (Level == ELogVerbosity::Warning || Level == ELogVerbosity::Error)
			{
				SorvanixLoadReport::ReadLogLine(FString(V), Heard);
			}
		}

		SorvanixLoadReport::FReport Heard;
	};

	FLoadLogListener* Listener = nullptr;
}

namespace SorvanixLoadReport
{
	void FReport::AddFailure(const FString& Failure)
	{
		bool bKnown = false;
		KnownFailures.Add(Failure, &bKnown);
		if (!bKnown)
		{
			Failures.Add(Failure);
		}
	}

	void FReport::AddLoss(const FString& Loss)
	{
		bool bKnown = false;
		KnownLosses.Add(Loss, &bKnown);
		if (!bKnown)
		{
			Losses.Add(Loss);
		}
	}

	void FReport::AddNote(const FString& Note)
	{
		bool bKnown = false;
		KnownNotes.Add(Note, &bKnown);
		if (!bKnown)
		{
			Notes.Add(Note);
		}
	}

	void FReport::ResetLosses()
	{
		Losses.Empty();
		KnownLosses.Empty();
	}

	TArray<FString> Listed(const TArray<FString>& Texts)
	{
		if (Texts.Num() <= MaxListed)
		{
			return Texts;
		}
		TArray<FString> First;
		First.Reserve(MaxListed + 1);
		for (int32 Index = 0; Index < MaxListed; ++Index)
		{
			First.Add(Texts[Index]);
		}
		First.Add(FString::Printf(TEXT("... %d more not listed"), Texts.Num() - MaxListed));
		return First;
	}

	void Watch()
	{
		if (Listener == nullptr)
		{
			// Lives as long as the process: the log may still write to it while statics are torn down.
			Listener = new FLoadLogListener();
			GLog->AddOutputDevice(Listener);
		}
	}

	void BeginCall()
	{
		UsedPackages().Reset();
		if (Listener != nullptr)
		{
			Listener->Heard = FReport();
		}
	}

	FReport Take()
	{
		FReport Report;
		if (Listener != nullptr)
		{
			Report = MoveTemp(Listener->Heard);
			Listener->Heard = FReport();
		}
		for (const TWeakObjectPtr<UPackage>& Used : UsedPackages())
		{
			if (const FReport* Kept = FindKept(Used.Get()))
			{
				for (const FString& Loss : Kept->Losses)
				{
					Report.AddLoss(Loss);
				}
				for (const FString& Note : Kept->Notes)
				{
					Report.AddNote(Note);
				}
			}
		}
		return Report;
	}

	void NoteUsed(const UObject* Asset)
	{
		UPackage* Package = Asset ? Asset->GetOutermost() : nullptr;
		if (Package != nullptr && IsInGameThread())
		{
			UsedPackages().AddUnique(Package);
		}
	}

	TArray<FString> LossesOf(const UPackage* Package)
	{
		const FReport* Kept = FindKept(Package);
		return Kept ? Kept->Losses : TArray<FString>();
	}

	void CarryLosses(const UPackage* From, UPackage* To, ECarry Carry)
	{
		const FReport* Kept = FindKept(From);
		if (To != nullptr && To != From && Kept && !Kept->IsEmpty())
		{
			const FReport Carried = *Kept;
			FKeptLosses& Moved = KeptLosses().FindOrAdd(To->GetName());
			Moved.Package = To;
			Moved.Report = Carried;
			if (Carry == ECarry::Move)
			{
				// What is left at From (a redirector) lost nothing: saving it writes all there is.
				KeptLosses().Remove(From->GetName());
			}
		}
	}

	void ForgetLosses(const UPackage* Package)
	{
		FKeptLosses* Kept = Package ? KeptLosses().Find(Package->GetName()) : nullptr;
		if (Kept == nullptr)
		{
			return;
		}
		// What the package holds is still there after a save: only the losses are settled.
		Kept->Report.ResetLosses();
		if (Kept->Report.IsEmpty())
		{
			KeptLosses().Remove(Package->GetName());
		}
	}

	bool ReadLogLine(const FString& Line, FReport& InOutReport)
	{
		// A package with no file, or no valid name, is simply not there: "not found" says that.
		if (!Line.StartsWith(LoadLinePrefix, ESearchCase::CaseSensitive) || Line.StartsWith(TEXT("LoadPackage: no file for "), ESearchCase::CaseSensitive)
			|| Line.StartsWith(TEXT("LoadPackage: invalid package name "), ESearchCase::CaseSensitive))
		{
			return false;
		}
		const FString Rest = Line.RightChop(FCString::Strlen(LoadLinePrefix));
		const int32 LossAt = Rest.Find(LossMarker, ESearchCase::CaseSensitive);
		const int32 NoteAt = LossAt == INDEX_NONE ? Rest.Find(NoteMarker, ESearchCase::CaseSensitive) : INDEX_NONE;
		if (LossAt != INDEX_NONE)
		{
			const FString File = Rest.Left(LossAt);
			const FString Loss = File + TEXT(": ") + Rest.RightChop(LossAt + FCString::Strlen(LossMarker));
			InOutReport.AddLoss(Loss);
			KeepLoss(File, Loss, false);
		}
		else if (NoteAt != INDEX_NONE)
		{
			const FString File = Rest.Left(NoteAt);
			const FString Note = File + TEXT(": ") + Rest.RightChop(NoteAt + FCString::Strlen(NoteMarker));
			InOutReport.AddNote(Note);
			KeepLoss(File, Note, true);
		}
		else
		{
			// A look-up that tries a second spelling of the path hears the same failure twice.
			InOutReport.AddFailure(Rest);
		}
		return true;
	}
}
