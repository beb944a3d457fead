#pragma once

#include "CoreTypes.h"
#include "Misc/Timespan.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

/** The state a promise and its future share. */
class FFutureStateBase
{
public:
	bool IsComplete() const
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		return bComplete;
	}

	void Wait() const
	{
		std::unique_lock<std::mutex> Guard(Mutex);
		Completed.wait(Guard, [this] { return bComplete; });
	}

	/** Waits at most Milliseconds; true when the result is there. */
	bool WaitFor(double Milliseconds) const
	{
		std::unique_lock<std::mutex> Guard(Mutex);
		if (Milliseconds <= 0.0)
		{
			return bComplete;
		}
		const auto Limit = std::chrono::duration<double, std::milli>(Milliseconds);
		return Completed.wait_for(Guard, Limit, [this] { return bComplete; });
	}

protected:
	void MarkComplete(std::unique_lock<std::mutex>& Guard)
	{
		bComplete = true;
		Guard.unlock();
		Completed.notify_all();
	}

	mutable std::mutex Mutex;
	mutable std::condition_variable Completed;
	bool bComplete = false;
};

template <typename ResultType>
class TFutureState : public FFutureStateBase
{
public:
	/** Stores the result once; later calls are ignored. */
	template <typename... ArgTypes>
	void EmplaceResult(ArgTypes&&... Args)
	{
		std::unique_lock<std::mutex> Guard(Mutex);
		if (bComplete)
		{
			return;
		}
		Result.emplace(std::forward<ArgTypes>(Args)...);
		MarkComplete(Guard);
	}

	ResultType& GetResult()
	{
		Wait();
		return *Result;
	}

private:
	std::optional<ResultType> Result;
};

template <>
class TFutureState<void> : public FFutureStateBase
{
public:
	void EmplaceResult()
	{
		std::unique_lock<std::mutex> Guard(Mutex);
		if (!bComplete)
		{
			MarkComplete(Guard);
		}
	}
};

template <typename ResultType>
class TFutureBase
{
public:
	bool IsValid() const
	{
		return State != nullptr;
	}

	bool IsReady() const
	{
		return State != nullptr && State->IsComplete();
	}

	void Wait() const
	{
		if (State != nullptr)
		{
			State->Wait();
		}
	}

	/** Waits at most the given time; true when the result is there. */
	bool WaitFor(const FTimespan& Duration) const
	{
		return State != nullptr && State->WaitFor(Duration.GetTotalMilliseconds());
	}

	void Reset()
	{
		State.reset();
	}

protected:
	TFutureBase() = default;
	explicit TFutureBase(std::shared_ptr<TFutureState<ResultType>> InState)
		: State(std::move(InState))
	{
	}

	std::shared_ptr<TFutureState<ResultType>> State;
};

/**
 * The receiving end of an asynchronous result. Dropping a future never waits for the work that
 * fills it.
 */
template <typename ResultType>
class TFuture : public TFutureBase<ResultType>
{
public:
	TFuture() = default;
	explicit TFuture(std::shared_ptr<TFutureState<ResultType>> InState)
		: TFutureBase<ResultType>(std::move(InState))
	{
	}

	TFuture(TFuture&&) = default;
	TFuture& operator=(TFuture&&) = default;
	TFuture(const TFuture&) = delete;
	TFuture& operator=(const TFuture&) = delete;

	/** Waits for the result and returns it; the future must be valid. */
	const ResultType& Get() const
	{
		return this->State->GetResult();
	}

	/** Waits for the result and moves it out; the future is invalid afterwards. */
	ResultType Consume()
	{
		ResultType Value = std::move(this->State->GetResult());
		this->State.reset();
		return Value;
	}
};

template <>
class TFuture<void> : public TFutureBase<void>
{
public:
	TFuture() = default;
	explicit TFuture(std::shared_ptr<TFutureState<void>> InState)
		: TFutureBase<void>(std::move(InState))
	{
	}

	TFuture(TFuture&&) = default;
	TFuture& operator=(TFuture&&) = default;
	TFuture(const TFuture&) = delete;
	TFuture& operator=(const TFuture&) = delete;

	void Get() const
	{
		Wait();
	}

	void Consume()
	{
		Wait();
		State.reset();
	}
};

/** The sending end of an asynchronous result: set it once, from any thread. */
template <typename ResultType>
class TPromise
{
public:
	TPromise()
		: State(std::make_shared<TFutureState<ResultType>>())
	{
	}

	TPromise(TPromise&&) = default;
	TPromise& operator=(TPromise&&) = default;
	TPromise(const TPromise&) = delete;
	TPromise& operator=(const TPromise&) = delete;

	/** The future for this promise; only the first call gets a valid one. */
	TFuture<ResultType> GetFuture()
	{
		if (bFutureRetrieved || State == nullptr)
		{
			return TFuture<ResultType>();
		}
		bFutureRetrieved = true;
		return TFuture<ResultType>(State);
	}

	void SetValue(const ResultType& Value)
	{
		State->EmplaceResult(Value);
	}

	void SetValue(ResultType&& Value)
	{
		State->EmplaceResult(std::move(Value));
	}

	template <typename... ArgTypes>
	void EmplaceValue(ArgTypes&&... Args)
	{
		State->EmplaceResult(std::forward<ArgTypes>(Args)...);
	}

private:
	std::shared_ptr<TFutureState<ResultType>> State;
	bool bFutureRetrieved = false;
};

template <>
class TPromise<void>
{
public:
	TPromise()
		: State(std::make_shared<TFutureState<void>>())
	{
	}

	TPromise(TPromise&&) = default;
	TPromise& operator=(TPromise&&) = default;
	TPromise(const TPromise&) = delete;
	TPromise& operator=(const TPromise&) = delete;

	TFuture<void> GetFuture()
	{
		if (bFutureRetrieved || State == nullptr)
		{
			return TFuture<void>();
		}
		bFutureRetrieved = true;
		return TFuture<void>(State);
	}

	void SetValue()
	{
		State->EmplaceResult();
	}

	void EmplaceValue()
	{
		State->EmplaceResult();
	}

private:
	std::shared_ptr<TFutureState<void>> State;
	bool bFutureRetrieved = false;
};
