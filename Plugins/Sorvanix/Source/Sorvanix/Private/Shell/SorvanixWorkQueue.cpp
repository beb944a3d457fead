/*
 * Runs one sliced job at a time on the game thread through a single shared state. Start stores the
 * job and posts a slice task; each slice runs to its deadline and then finishes, posts the next
 * task, or parks as Waiting until Resume posts one from any thread. RunWhenIdle runs work at once
 * only when no job runs and nothing is queued; otherwise the work joins a first-in, first-out list
 * that is drained when a job ends. Each posted slice task carries a ticket, so a task overtaken by
 * RunToCompletion, which runs slices inline, does nothing.
 */
#include "Shell/SorvanixWorkQueue.h"

#include "Async/Async.h"
#include "HAL/Event.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/GameThread.h"

namespace
{
	/** The running job and what waits for it; touched on the game thread only. */
	struct FWorkQueueState
	{
		SorvanixWorkQueue::FSlice Job;
		bool bWaiting = false;
		bool bInSlice = false;
		/** The slice task last posted; a task that finds another number here was overtaken (RunToCompletion ran the job). */
		uint64 PostedTicket = 0;
		uint64 NextTicket = 1;
		TArray<TUniqueFunction<void()>> Queued;
	};

	FWorkQueueState& State()
	{
		static FWorkQueueState Instance;
		return Instance;
	}

	/** Wakes RunToCompletion when work off the game thread is done. */
	FEvent* ResumedEvent()
	{
		// The false argument asks for an auto-reset event: a Trigger made before anyone waits
		// stays set until the next Wait, which then returns at once.
		static FEvent* Event = FPlatformProcess::GetSynchEventFromPool(false);
		return Event;
	}

	void RunQueued()
	{
		FWorkQueueState& Queue = State();
		// Draining stops as soon as a queued item starts a job, leaving the rest queued behind it.
		while (!Queue.Job && Queue.Queued.Num() > 0)
		{
			// The item is removed before it runs, so work that queues more or calls Start sees the
			// list without itself.
			TUniqueFunction<void()> Next = MoveTemp(Queue.Queued[0]);
			Queue.Queued.RemoveAt(0);
			Next();
		}
	}

	void PostSlice();

	/** Runs one slice and schedules what follows it. */
	void RunSlice(double Deadline)
	{
		FWorkQueueState& Queue = State();
		// Lets RunToCompletion's check catch a call made from inside a slice.
		Queue.bInSlice = true;
		const SorvanixWorkQueue::ESliceResult Result = Queue.Job(Deadline);
		Queue.bInSlice = false;
		if (Result == SorvanixWorkQueue::ESliceResult::Done)
		{
			// The job is cleared before RunQueued, so queued work can run and may start the next
			// job.
			Queue.Job = nullptr;
			Queue.bWaiting = false;
			RunQueued();
			return;
		}
		// For Waiting, no task is posted; only Resume or RunToCompletion runs the next slice.
		Queue.bWaiting = Result == SorvanixWorkQueue::ESliceResult::Waiting;
		if (!Queue.bWaiting)
		{
			PostSlice();
		}
	}

	void PostSlice()
	{
		// Every post gets a fresh ticket, and only the latest one counts.
		const uint64 Ticket = State().NextTicket++;
		State().PostedTicket = Ticket;
		AsyncTask(ENamedThreads::GameThread, [Ticket]()
			{
				FWorkQueueState& Queue = State();
				if (Queue.Job && !Queue.bWaiting && Queue.PostedTicket == Ticket)
				{
					RunSlice(FPlatformTime::Seconds() + SorvanixWorkQueue::SliceSeconds());
				}
			});
	}
}

void SorvanixWorkQueue::Start(FSlice Job)
{
	check(IsInGameThread() && !State().Job && Job);
	State().Job = MoveTemp(Job);
	State().bWaiting = false;
	PostSlice();
}

bool SorvanixWorkQueue::IsBusy()
{
	check(IsInGameThread());
	return bool(State().Job);
}

void SorvanixWorkQueue::RunWhenIdle(TUniqueFunction<void()> Work)
{
	check(IsInGameThread());
	FWorkQueueState& Queue = State();
	// Work runs at once only when nothing is queued either, which keeps arrival order.
	if (!Queue.Job && Queue.Queued.Num() == 0)
	{
		Work();
		return;
	}
	Queue.Queued.Add(MoveTemp(Work));
}

void SorvanixWorkQueue::Resume()
{
	// The trigger wakes a RunToCompletion blocked at 648. The task covers the normal path and does
	// nothing if the job already went on.
	ResumedEvent()->Trigger();
	AsyncTask(ENamedThreads::GameThread, []()
		{
			FWorkQueueState& Queue = State();
			if (Queue.Job && Queue.bWaiting)
			{
				Queue.bWaiting = false;
				RunSlice(FPlatformTime::Seconds() + SliceSeconds());
			}
		});
}

void SorvanixWorkQueue::RunToCompletion()
{
	check(IsInGameThread() && !State().bInSlice);
	FWorkQueueState& Queue = State();
	while (Queue.Job || Queue.Queued.Num() > 0)
	{
		if (!Queue.Job)
		{
			RunQueued();
			continue;
		}
		// The slice task already posted is overtaken: the job runs on here.
		Queue.PostedTicket = 0;
		if (Queue.bWaiting)
		{
			// Blocks until Resume; the job's off-thread work must call Resume, or this wait never
			// ends.
			ResumedEvent()->Wait(FEvent::WaitInfinite);
			Queue.bWaiting = false;
		}
		RunSlice(FPlatformTime::Seconds() + SliceSeconds());
	}
	Queue.PostedTicket = 0;
}

namespace
{
	double& ConfiguredSliceSeconds()
	{
		static double Seconds = []()
		{
			const FString Configured = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_WORK_SLICE_MS"));
			// When the variable is unset, or is zero, negative or unreadable (Atod gives 0), the
			// slice is 50 ms; "20" gives 0.02 seconds.
			const double Milliseconds = Configured.IsEmpty() ? 50.0 : FCString::Atod(*Configured);
			return (Milliseconds > 0.0 ? Milliseconds : 50.0) / 1000.0;
		}();
		return Seconds;
	}
}

double SorvanixWorkQueue::SliceSeconds()
{
	return ConfiguredSliceSeconds();
}

void SorvanixWorkQueue::SetSliceSeconds(double Seconds)
{
	// Negative values are clamped to 0, which makes every deadline the moment the slice starts.
	ConfiguredSliceSeconds() = FMath::Max(Seconds, 0.0);
}
