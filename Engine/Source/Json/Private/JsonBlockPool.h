#pragma once

#include "CoreTypes.h"

namespace UE::Json::Private
{
	/**
	 * Storage for the shared blocks of JSON values and objects. A parsed document is millions of
	 * blocks of a few sizes made and freed together; recycling them through per-thread free lists
	 * costs a few instructions each, where the general heap spends most of a document's lifetime
	 * coalescing them. A block may be freed on any thread. Memory stays with the pool for reuse until a
	 * trim; a thread's own lists go back to the pool's shared store when the thread ends, goes idle
	 * (FMemory::MarkTLSCachesAsUnusedOnCurrentThread) or trims.
	 * Sizes above MaxPooledSize go to the general heap.
	 */
	namespace BlockPool
	{
		constexpr SIZE_T MaxPooledSize = 256;

		void* Allocate(SIZE_T Size);
		void Free(void* Block, SIZE_T Size);
		/**
		 * Gives the heap every chunk whose blocks all wait in the shared free lists (freed by threads
		 * that handed them on, went idle or ended); blocks a busy thread keeps in its own lists keep
		 * their chunks. Bound to the engine's memory trim.
		 */
		void Trim();
	}
}
