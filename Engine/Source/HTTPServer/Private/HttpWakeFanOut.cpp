#include "HttpWakeFanOut.h"

bool FHttpWakeFanOut::Enlist(const TSharedRef<FHttpAnswerWaiter>& Waiter)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (NumWoken > 0)
	{
		Waiter->bLeft = true;
		Left.Add(Waiter);
		return false;
	}
	Waiter->bWoken = true;
	++NumWoken;
	return true;
}

void FHttpWakeFanOut::Done(const TSharedRef<FHttpAnswerWaiter>& Waiter)
{
	TArray<TSharedRef<FHttpAnswerWaiter>> Batch;
	for (;;)
	{
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			if (Waiter->bLeft)
			{
				// It saw its answer on its own (a wait's time limit) before anyone signalled it.
				Waiter->bLeft = false;
				Left.RemoveSingle(Waiter);
			}
			if (Left.IsEmpty())
			{
				// Looked at and counted under one lock: nothing is left once the count is zero.
				if (Waiter->bWoken)
				{
					Waiter->bWoken = false;
					--NumWoken;
				}
				return;
			}
			Batch = MoveTemp(Left);
			Left.Reset();
			for (const TSharedRef<FHttpAnswerWaiter>& Other : Batch)
			{
				Other->bLeft = false;
				Other->bWoken = true;
			}
			NumWoken += Batch.Num();
		}
		for (const TSharedRef<FHttpAnswerWaiter>& Other : Batch)
		{
			Other->Wake->Signal();
		}
		Batch.Reset();
	}
}
