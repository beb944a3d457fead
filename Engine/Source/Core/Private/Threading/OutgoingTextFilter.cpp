#include "Misc/OutgoingTextFilter.h"

#include <mutex>

namespace
{
	struct FInstalledFilter
	{
		std::mutex Mutex;
		TSharedPtr<IOutgoingTextFilter> Filter;
	};

	FInstalledFilter& Installed()
	{
		// Never destroyed: lines are logged while the process exits.
		static FInstalledFilter* Instance = new FInstalledFilter();
		return *Instance;
	}

	TSharedPtr<IOutgoingTextFilter> Current()
	{
		FInstalledFilter& State = Installed();
		std::lock_guard<std::mutex> Guard(State.Mutex);
		return State.Filter;
	}
}

void OutgoingTextFilter::Install(TSharedPtr<IOutgoingTextFilter> Filter)
{
	FInstalledFilter& State = Installed();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	State.Filter = MoveTemp(Filter);
}

FString OutgoingTextFilter::Apply(const FString& Text)
{
	// The filter runs outside the lock, on a reference of its own: filters may be slow, and may log.
	const TSharedPtr<IOutgoingTextFilter> Filter = Current();
	return Filter.IsValid() ? Filter->FilterOutgoing(Text) : Text;
}
