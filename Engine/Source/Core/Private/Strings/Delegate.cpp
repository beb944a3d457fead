/*
 * Generates delegate handle IDs from one atomic counter shared process-wide, starting at 1.
 */
#include "Delegates/Delegate.h"

#include <atomic>

FDelegateHandle::FDelegateHandle(EGenerateNewHandleType)
{
	static std::atomic<uint64> NextID{1};
	ID = NextID.fetch_add(1, std::memory_order_relaxed);
}
