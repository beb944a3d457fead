/*
 * Runs registered delegates repeatedly, each after its own delay, on a clock that only Tick
 * advances. Tick collects the due elements under the ticker mutex and then calls them without that
 * lock, each under its own CallMutex. Delegates may therefore add or remove tickers while they
 * run. Removal only marks an element, and Tick erases marked elements both before and after the
 * calls. A delegate that returns false, or is unbound, is dropped; handles hold weak pointers, so
 * a handle that outlives its element reports itself invalid.
 */
#include "Containers/Ticker.h"

#include <algorithm>

struct FTSTicker::FElement
{
	FTickerDelegate Delegate;
	float DelayTime = 0.0f;
	std::atomic<double> FireTime{0.0};
	std::atomic<bool> bRemoved{false};
	// Serialises a call of the delegate with its removal, so that RemoveTicker returning means
	// the delegate is not running on another thread (unless it removes itself).
	std::recursive_mutex CallMutex;
};

bool FTSTicker::FDelegateHandle::IsValid() const
{
	const std::shared_ptr<FElement> Pinned = Element.lock();
	return Pinned != nullptr && !Pinned->bRemoved.load();
}

FTSTicker::~FTSTicker() = default;

FTSTicker& FTSTicker::GetCoreTicker()
{
	static FTSTicker* Ticker = new FTSTicker();
	return *Ticker;
}

std::shared_ptr<FTSTicker::FElement> FTSTicker::AddElement(std::shared_ptr<FElement> Element, float InDelay)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Element->DelayTime = InDelay;
	// FireTime is measured on CurrentTime, not wall time. With CurrentTime 10.0 and a delay of
	// 0.5, the first call comes on the first Tick that brings CurrentTime to 10.5 or more; a delay
	// of 0 fires on the next Tick.
	Element->FireTime.store(CurrentTime + InDelay);
	Elements.push_back(Element);
	return Element;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& InDelegate, float InDelay)
{
	auto Element = std::make_shared<FElement>();
	Element->Delegate = InDelegate;
	return FDelegateHandle(AddElement(std::move(Element), InDelay));
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function)
{
	(void)InName;
	auto Element = std::make_shared<FElement>();
	Element->Delegate.BindLambda(MoveTemp(Function));
	return FDelegateHandle(AddElement(std::move(Element), InDelay));
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	const std::shared_ptr<FElement> Element = Handle.Element.lock();
	if (Element == nullptr)
	{
		return;
	}
	Element->bRemoved.store(true);
	// Waits for a call in progress on another thread; the owning ticker drops the element on its
	// next Tick.
	std::lock_guard<std::recursive_mutex> CallGuard(Element->CallMutex);
}

void FTSTicker::Tick(float DeltaTime)
{
	std::vector<std::shared_ptr<FElement>> Due;
	double Now = 0.0;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		CurrentTime += DeltaTime;
		Now = CurrentTime;
		Elements.erase(std::remove_if(Elements.begin(), Elements.end(),
			[](const std::shared_ptr<FElement>& Element) { return Element->bRemoved.load(); }), Elements.end());
		for (const std::shared_ptr<FElement>& Element : Elements)
		{
			if (Element->FireTime.load() <= Now)
			{
				// The shared pointers copied here keep each due element alive through its call,
				// even if it is removed and erased meanwhile.
				Due.push_back(Element);
			}
		}
	}

	for (const std::shared_ptr<FElement>& Element : Due)
	{
		std::lock_guard<std::recursive_mutex> CallGuard(Element->CallMutex);
		// Checked again under CallMutex, so a RemoveTicker made on another thread between
		// collection and call prevents the call.
		if (Element->bRemoved.load())
		{
			continue;
		}
		// The delegate gets this Tick's delta, not the time since it last ran.
		const bool bKeep = Element->Delegate.IsBound() && Element->Delegate.Execute(DeltaTime);
		if (bKeep)
		{
			// Rescheduled from this Tick's time, not from the old FireTime, so one late Tick does
			// not cause catch-up calls.
			Element->FireTime.store(Now + Element->DelayTime);
		}
		else
		{
			Element->bRemoved.store(true);
		}
	}

	std::lock_guard<std::mutex> Guard(Mutex);
	Elements.erase(std::remove_if(Elements.begin(), Elements.end(),
		[](const std::shared_ptr<FElement>& Element) { return Element->bRemoved.load(); }), Elements.end());
}

int32 FTSTicker::Num() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Count = 0;
	for (const std::shared_ptr<FElement>& Element : Elements)
	{
		Count += Element->bRemoved.load() ? 0 : 1;
	}
	return Count;
}
