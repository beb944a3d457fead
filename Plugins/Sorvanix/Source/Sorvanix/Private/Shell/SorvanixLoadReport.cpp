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

	/** The losses one loaded package came with; a reload (a new package object) starts a new list. */
	struct FKeptLosses
	{
		TWeakObjectPtr<UPackage> Package;
		TArray<FString> Losses;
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

	/** The loss goes with the package that the file belongs to, which is loaded by the time the line is written. */
	void KeepLoss(const FString& File, const FString& Loss)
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
			Kept.Losses.Reset();
		}
		Kept.Losses.AddUnique(Loss);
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
			for (const FString& Loss : LossesOf(Used.Get()))
			{
				Report.Losses.AddUnique(Loss);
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
		if (Package == nullptr)
		{
			return {};
		}
		const FKeptLosses* Kept = KeptLosses().Find(Package->GetName());
		return Kept && Kept->Package.Get() == Package ? Kept->Losses : TArray<FString>();
	}

	void CarryLosses(const UPackage* From, UPackage* To)
	{
		const TArray<FString> Losses = LossesOf(From);
		if (To != nullptr && To != From && Losses.Num() > 0)
		{
			FKeptLosses& Kept = KeptLosses().FindOrAdd(To->GetName());
			Kept.Package = To;
			Kept.Losses = Losses;
		}
	}

	void ForgetLosses(const UPackage* Package)
	{
		if (Package != nullptr)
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
		if (LossAt != INDEX_NONE)
		{
			const FString File = Rest.Left(LossAt);
			const FString Loss = File + TEXT(": ") + Rest.RightChop(LossAt + FCString::Strlen(LossMarker));
			InOutReport.Losses.AddUnique(Loss);
			KeepLoss(File, Loss);
		}
		else
		{
			// A look-up that tries a second spelling of the path hears the same failure twice.
			InOutReport.Failures.AddUnique(Rest);
		}
		return true;
	}
}
