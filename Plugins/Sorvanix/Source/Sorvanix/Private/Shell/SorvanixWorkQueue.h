#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

/**
 * Work too long for one go on the game thread (a rename that thousands of packages follow, the save
 * that writes them) runs as a job of slices. Each slice is a game-thread task of its own and stops
 * at its deadline, so between two slices the game thread answers what queued meanwhile (the status
 * route, a tick). One job runs at a time; tool requests that would see or change its half-done
 * state wait for it in arrival order (RunWhenIdle). Game thread only, except Resume.
 */
namespace SorvanixWorkQueue
{
	enum class ESliceResult : uint8
	{
		/** The job is finished (it has answered whoever waits for it). */
		Done,
		/** More to do: the next slice follows as the next game-thread task. */
		More,
		/** Waiting for work off the game thread, which calls Resume when it is done. */
		Waiting,
	};

	/** One slice of a job: works until Deadline (FPlatformTime::Seconds) or its end. */
	using FSlice = TFunction<ESliceResult(double Deadline)>;

	/** Starts a job; its first slice runs as the next game-thread task. Only while no job runs. */
	void Start(FSlice Job);

	/** Whether a job is running. */
	bool IsBusy();

	/** Runs Work now when no job runs and nothing waits before it, else once the jobs before it are finished. */
	void RunWhenIdle(TUniqueFunction<void()> Work);

	/** From any thread: a job that answered Waiting goes on. */
	void Resume();

	/**
	 * Runs the job's remaining slices here, and what waited for it, until nothing is left: for a
	 * caller with no tick loop to wait for (an in-process call on the game thread, the module's shut-down).
	 */
	void RunToCompletion();

	/** How long one slice may hold the game thread: 50 ms, or SORVAN_WORK_SLICE_MS; a slice always does one step. */
	double SliceSeconds();
	/** Sets it (a test cuts a job into its smallest slices with 0). */
	void SetSliceSeconds(double Seconds);
}
