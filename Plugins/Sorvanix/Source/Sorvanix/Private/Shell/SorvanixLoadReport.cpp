#include "Shell/SorvanixLoadReport.h"

#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

namespace
{
	const TCHAR* const LoadLinePrefix = TEXT("LoadPackage: ");
	const TCHAR* const LossMarker = TEXT(" loaded with a loss: ");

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

	FReport Take()
	{
		if (Listener == nullptr)
		{
			return FReport();
		}
		FReport Report = MoveTemp(Listener->Heard);
		Listener->Heard = FReport();
		return Report;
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
		const int32 Loss = Rest.Find(LossMarker, ESearchCase::CaseSensitive);
		if (Loss != INDEX_NONE)
		{
			InOutReport.Losses.AddUnique(Rest.Left(Loss) + TEXT(": ") + Rest.RightChop(Loss + FCString::Strlen(LossMarker)));
		}
		else
		{
			// A look-up that tries a second spelling of the path hears the same failure twice.
			InOutReport.Failures.AddUnique(Rest);
		}
		return true;
	}
}
