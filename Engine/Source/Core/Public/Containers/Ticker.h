#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"
#include "Templates/Function.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** Called by a ticker with the frame's delta time; returning false removes the ticker. */
DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);

/**
 * Calls registered delegates from Tick, each at most once per Tick and no sooner than its delay
 * after it was added or last fired. Adding and removing are safe from any thread and from inside
 * a delegate; a ticker added during Tick first fires in a later Tick.
 */
class FTSTicker
{
	struct FElement;

public:
	/** Names one registered ticker; invalid once the ticker is gone. */
	class FDelegateHandle
	{
	public:
		FDelegateHandle() = default;

		bool IsValid() const;
		void Reset()
		{
			Element.reset();
		}

		bool operator==(const FDelegateHandle& Other) const
		{
			return !Element.owner_before(Other.Element) && !Other.Element.owner_before(Element);
		}

	private:
		friend class FTSTicker;
		explicit FDelegateHandle(std::weak_ptr<FElement> InElement)
			: Element(std::move(InElement))
		{
		}

		std::weak_ptr<FElement> Element;
	};

	FTSTicker() = default;
	~FTSTicker();
	FTSTicker(const FTSTicker&) = delete;
	FTSTicker& operator=(const FTSTicker&) = delete;

	/** The ticker the host's game-thread loop ticks. */
	static FTSTicker& GetCoreTicker();

	FDelegateHandle AddTicker(const FTickerDelegate& InDelegate, float InDelay = 0.0f);
	FDelegateHandle AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function);

	/** Removes the ticker; once this returns it is not called again by a later Tick. */
	static void RemoveTicker(FDelegateHandle Handle);

	/** Advances the ticker's clock by DeltaTime seconds and fires every due delegate. */
	void Tick(float DeltaTime);

	/** Number of live tickers. */
	int32 Num() const;

private:
	std::shared_ptr<FElement> AddElement(std::shared_ptr<FElement> Element, float InDelay);

	mutable std::mutex Mutex;
	std::vector<std::shared_ptr<FElement>> Elements;
	double CurrentTime = 0.0;
};
