#include "JsonBlockPool.h"

#include "Misc/CoreDelegates.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#ifdef SORVAN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace UE::Json::Private::BlockPool
{
	namespace
	{
		constexpr SIZE_T Granularity = 16;
		constexpr int32 NumClasses = int32(MaxPooledSize / Granularity);
		// Free lists move between a thread and the shared store in batches of this many blocks.
		constexpr int32 BatchSize = 512;
		constexpr SIZE_T ChunkBytes = 64 * 1024;

		struct FFreeBlock
		{
			FFreeBlock* Next;
		};

		struct FBatch
		{
			FFreeBlock* Head = nullptr;
			int32 Count = 0;
		};

		FORCEINLINE int32 ClassOf(SIZE_T Size)
		{
			return int32((Size + Granularity - 1) / Granularity) - 1;
		}

		FORCEINLINE SIZE_T ClassSize(int32 Class)
		{
			return SIZE_T(Class + 1) * Granularity;
		}

		/**
		 * A block waiting in a free list is poisoned under AddressSanitizer, so that a value used after
		 * it was freed is reported instead of reading whatever the list keeps there. The list's link
		 * inside the block is written before poisoning and read after unpoisoning.
		 */
		FORCEINLINE void PoisonFreeBlock(void* Block, int32 Class)
		{
#ifdef SORVAN_ADDRESS_SANITIZER
			ASAN_POISON_MEMORY_REGION(Block, ClassSize(Class));
#else
			(void)Block;
			(void)Class;
#endif
		}

		FORCEINLINE void UnpoisonFreeBlock(void* Block, int32 Class)
		{
#ifdef SORVAN_ADDRESS_SANITIZER
			ASAN_UNPOISON_MEMORY_REGION(Block, ClassSize(Class));
#else
			(void)Block;
			(void)Class;
#endif
		}

		/** Takes the first block of a batch that holds one. */
		FORCEINLINE void* PopBlock(FBatch& Batch, int32 Class)
		{
			FFreeBlock* Block = Batch.Head;
			UnpoisonFreeBlock(Block, Class);
			Batch.Head = Block->Next;
			--Batch.Count;
			return Block;
		}

		FORCEINLINE void PushBlock(FBatch& Batch, void* Block, int32 Class)
		{
			FFreeBlock* Free = static_cast<FFreeBlock*>(Block);
			Free->Next = Batch.Head;
			Batch.Head = Free;
			++Batch.Count;
			PoisonFreeBlock(Free, Class);
		}

		/**
		 * The head of a chunk, which is aligned to its size: a block's chunk is its address rounded
		 * down. It counts the blocks cut from the chunk, so that a trim can tell a chunk whose blocks
		 * all wait in the shared store's free lists and give it back.
		 */
		struct alignas(64) FChunkHeader
		{
			std::atomic<int32> CutBlocks{0};
			/** A thread may still cut blocks from the chunk: its fresh rest is held by a thread or waits in the store. */
			std::atomic<bool> bCutting{true};
			/** Free blocks of the chunk a trim found in the store; the trim's own, under the store's lock. */
			int32 FreeSeen = 0;
			/** The chunk's fresh rest waits in the store (a trim's own, under the lock). */
			bool bRestInStore = false;
		};

		FORCEINLINE FChunkHeader* ChunkOf(const void* Block)
		{
			return reinterpret_cast<FChunkHeader*>(reinterpret_cast<uintptr_t>(Block) & ~uintptr_t(ChunkBytes - 1));
		}

		/** The untouched rest of the chunk a size class cuts new blocks from. */
		struct FFreshSpace
		{
			char* Next;
			char* End;
			FChunkHeader* Chunk;
		};

		/**
		 * Batches no thread holds, given back by busy freeing threads and by threads that ended, and
		 * the untouched rests of the chunks of threads that ended.
		 */
		struct FSharedStore
		{
			std::mutex Mutex;
			std::vector<FBatch> Batches[NumClasses];
			std::vector<FFreshSpace> FreshRests[NumClasses];
			// Every chunk the pool holds, for a trim to look at; this also lets the leak checker, which does
			// not read the poisoned memory where the links of free lists sit, see chunks whose blocks all wait.
			std::vector<FChunkHeader*> Chunks;
		};

		// Never destroyed: blocks are still freed while static objects are torn down.
		FSharedStore& Shared()
		{
			static FSharedStore* Store = new FSharedStore();
			return *Store;
		}

		/** A new chunk, aligned to its size, with every block still to cut. */
		FFreshSpace AllocateChunk()
		{
			char* Memory = static_cast<char*>(::operator new(ChunkBytes, std::align_val_t(ChunkBytes)));
			FChunkHeader* Chunk = new (Memory) FChunkHeader();
			{
				FSharedStore& Store = Shared();
				std::lock_guard<std::mutex> Lock(Store.Mutex);
				Store.Chunks.push_back(Chunk);
			}
			return FFreshSpace{Memory + sizeof(FChunkHeader), Memory + ChunkBytes, Chunk};
		}

		/** No block will be cut from the fresh space's chunk any more. */
		void StopCutting(FFreshSpace& Fresh)
		{
			if (Fresh.Chunk != nullptr)
			{
				Fresh.Chunk->bCutting.store(false, std::memory_order_release);
			}
			Fresh = FFreshSpace();
		}

		/** Trivially destructible, so it stays usable while the thread's other objects are torn down. */
		struct FThreadLists
		{
			FBatch Current[NumClasses];
			FFreshSpace Fresh[NumClasses];
			// One full batch kept back, so a thread alternating frees and allocations around a batch
			// boundary does not trade batches with the shared store each time.
			FBatch Spare[NumClasses];
			bool bActive;
			bool bRetired;
		};

		constinit thread_local FThreadLists Lists{};

		void GiveBack(int32 Class, FBatch Batch)
		{
			if (Batch.Head != nullptr)
			{
				FSharedStore& Store = Shared();
				std::lock_guard<std::mutex> Lock(Store.Mutex);
				Store.Batches[Class].push_back(Batch);
			}
		}

		/** Keeps the untouched rest of a thread's chunk for the next thread that needs fresh blocks. */
		void GiveBackFreshRest(int32 Class, FFreshSpace& Fresh)
		{
			if (Fresh.Next != nullptr && SIZE_T(Fresh.End - Fresh.Next) >= ClassSize(Class))
			{
				FSharedStore& Store = Shared();
				std::lock_guard<std::mutex> Lock(Store.Mutex);
				Store.FreshRests[Class].push_back(Fresh);
				Fresh = FFreshSpace();
				return;
			}
			StopCutting(Fresh);
		}

		/**
		 * Hands the calling thread's lists and the rest of its fresh chunks to the shared store, where a
		 * trim sees which chunks wait whole: blocks a thread keeps pin their chunks, however few they are.
		 */
		void GiveBackThreadLists()
		{
			FThreadLists& Local = Lists;
			for (int32 Class = 0; Class < NumClasses; ++Class)
			{
				GiveBack(Class, Local.Current[Class]);
				GiveBack(Class, Local.Spare[Class]);
				GiveBackFreshRest(Class, Local.Fresh[Class]);
				Local.Current[Class] = FBatch();
				Local.Spare[Class] = FBatch();
			}
		}

		/** Gives the thread's lists back when the thread ends. */
		struct FThreadListsRetirer
		{
			~FThreadListsRetirer()
			{
				GiveBackThreadLists();
				Lists.bActive = false;
				Lists.bRetired = true;
			}
		};

		thread_local FThreadListsRetirer Retirer;

		/** False once the thread is ending: then blocks go straight to and from the shared store. */
		bool Activate(FThreadLists& Local)
		{
			if (Local.bRetired)
			{
				return false;
			}
			// Touching the retirer registers its destructor for this thread.
			(void)&Retirer;
			Local.bActive = true;
			return true;
		}

		/** The last item of one of the shared store's lists, or an empty item. */
		template <typename ItemType>
		ItemType TakeLastShared(std::vector<ItemType>& Items)
		{
			std::lock_guard<std::mutex> Lock(Shared().Mutex);
			if (Items.empty())
			{
				return ItemType();
			}
			const ItemType Item = Items.back();
			Items.pop_back();
			return Item;
		}

		FBatch TakeShared(int32 Class)
		{
			return TakeLastShared(Shared().Batches[Class]);
		}

		FFreshSpace TakeFreshRest(int32 Class)
		{
			return TakeLastShared(Shared().FreshRests[Class]);
		}

		/**
		 * A block cut from the thread's fresh chunk of the class. Blocks are cut one at a time as
		 * they are asked for, so a chunk's pages are first touched when a block on them is used: a
		 * small first document does not pay for whole chunks it never fills.
		 */
		void* CutFreshBlock(FFreshSpace& Fresh, int32 Class)
		{
			const SIZE_T Size = ClassSize(Class);
			if (Fresh.Next == nullptr || SIZE_T(Fresh.End - Fresh.Next) < Size)
			{
				StopCutting(Fresh);
				Fresh = TakeFreshRest(Class);
			}
			if (Fresh.Next == nullptr)
			{
				Fresh = AllocateChunk();
			}
			void* Block = Fresh.Next;
			Fresh.Next += Size;
			Fresh.Chunk->CutBlocks.fetch_add(1, std::memory_order_relaxed);
			return Block;
		}

		FORCENOINLINE void* AllocateSlow(int32 Class)
		{
			FThreadLists& Local = Lists;
			if (!Local.bActive && !Activate(Local))
			{
				FBatch Batch = TakeShared(Class);
				if (Batch.Head == nullptr)
				{
					// Every block lies in a chunk, so that a trim can account for it.
					FFreshSpace Fresh{};
					void* Block = CutFreshBlock(Fresh, Class);
					GiveBackFreshRest(Class, Fresh);
					return Block;
				}
				void* Block = PopBlock(Batch, Class);
				GiveBack(Class, Batch);
				return Block;
			}
			FBatch& Current = Local.Current[Class];
			if (Current.Head == nullptr)
			{
				if (Local.Spare[Class].Head != nullptr)
				{
					Current = Local.Spare[Class];
					Local.Spare[Class] = FBatch();
				}
				else
				{
					// The rest of this thread's fresh chunk first, so a growing document takes no lock per block.
					FFreshSpace& Fresh = Local.Fresh[Class];
					if (Fresh.Next != nullptr && SIZE_T(Fresh.End - Fresh.Next) >= ClassSize(Class))
					{
						return CutFreshBlock(Fresh, Class);
					}
					Current = TakeShared(Class);
					if (Current.Head == nullptr)
					{
						return CutFreshBlock(Fresh, Class);
					}
				}
			}
			return PopBlock(Current, Class);
		}

		FORCENOINLINE void FreeSlow(void* Block, int32 Class)
		{
			FThreadLists& Local = Lists;
			if (!Local.bActive && !Activate(Local))
			{
				FBatch Single;
				PushBlock(Single, Block, Class);
				GiveBack(Class, Single);
				return;
			}
			FBatch& Current = Local.Current[Class];
			if (Block != nullptr)
			{
				PushBlock(Current, Block, Class);
			}
			if (Current.Count >= BatchSize)
			{
				GiveBack(Class, Local.Spare[Class]);
				Local.Spare[Class] = Current;
				Current = FBatch();
			}
		}
	}

	namespace
	{
		/** Counts, under the store's lock, the free blocks of each chunk that wait in the store and marks the chunks whose rest waits there. */
		void CountWaitingBlocks(FSharedStore& Store)
		{
			for (FChunkHeader* Chunk : Store.Chunks)
			{
				Chunk->FreeSeen = 0;
				Chunk->bRestInStore = false;
			}
			for (int32 Class = 0; Class < NumClasses; ++Class)
			{
				for (const FBatch& Batch : Store.Batches[Class])
				{
					for (FFreeBlock* Block = Batch.Head; Block != nullptr;)
					{
						UnpoisonFreeBlock(Block, Class);
						FFreeBlock* Next = Block->Next;
						PoisonFreeBlock(Block, Class);
						++ChunkOf(Block)->FreeSeen;
						Block = Next;
					}
				}
				for (const FFreshSpace& Rest : Store.FreshRests[Class])
				{
					Rest.Chunk->bRestInStore = true;
				}
			}
		}

		/** A chunk none of whose blocks is in use or held by a thread, and from which no thread cuts. */
		bool IsIdle(const FChunkHeader* Chunk)
		{
			const bool bCutting = Chunk->bCutting.load(std::memory_order_acquire) && !Chunk->bRestInStore;
			return !bCutting && Chunk->FreeSeen == Chunk->CutBlocks.load(std::memory_order_acquire);
		}

		/** Takes the blocks of idle chunks out of the store's batches, and the chunks' rests out of its list of rests. */
		void ForgetIdleChunks(FSharedStore& Store)
		{
			for (int32 Class = 0; Class < NumClasses; ++Class)
			{
				std::vector<FBatch> Kept;
				for (const FBatch& Batch : Store.Batches[Class])
				{
					FBatch Remaining;
					for (FFreeBlock* Block = Batch.Head; Block != nullptr;)
					{
						UnpoisonFreeBlock(Block, Class);
						FFreeBlock* Next = Block->Next;
						if (IsIdle(ChunkOf(Block)))
						{
							PoisonFreeBlock(Block, Class);
						}
						else
						{
							PushBlock(Remaining, Block, Class);
						}
						Block = Next;
					}
					if (Remaining.Head != nullptr)
					{
						Kept.push_back(Remaining);
					}
				}
				Store.Batches[Class] = std::move(Kept);
				std::erase_if(Store.FreshRests[Class], [](const FFreshSpace& Rest) { return IsIdle(Rest.Chunk); });
			}
		}
	}

	void Trim()
	{
		FSharedStore& Store = Shared();
		std::vector<FChunkHeader*> Idle;
		{
			std::lock_guard<std::mutex> Lock(Store.Mutex);
			CountWaitingBlocks(Store);
			for (FChunkHeader* Chunk : Store.Chunks)
			{
				if (IsIdle(Chunk))
				{
					Idle.push_back(Chunk);
				}
			}
			if (Idle.empty())
			{
				return;
			}
			ForgetIdleChunks(Store);
			std::erase_if(Store.Chunks, [](const FChunkHeader* Chunk) { return IsIdle(Chunk); });
		}
		for (FChunkHeader* Chunk : Idle)
		{
#ifdef SORVAN_ADDRESS_SANITIZER
			ASAN_UNPOISON_MEMORY_REGION(Chunk, ChunkBytes);
#endif
			Chunk->~FChunkHeader();
			::operator delete(static_cast<void*>(Chunk), std::align_val_t(ChunkBytes));
		}
	}

	namespace
	{
		/** A trim of the heap gives it the pool's idle chunks first. */
		const bool bTrimBound = (FCoreDelegates::GetMemoryTrimDelegate().AddStatic(&Trim), true);
		/** A thread going idle hands its lists on, so that the chunks they pin can go at the next trim. */
		const bool bIdleBound = (FCoreDelegates::GetThreadCachesUnusedDelegate().AddStatic(&GiveBackThreadLists), true);
	}

	void* Allocate(SIZE_T Size)
	{
		if (Size > MaxPooledSize || Size == 0)
		{
			return ::operator new(Size);
		}
		const int32 Class = ClassOf(Size);
		FThreadLists& Local = Lists;
		FBatch& Current = Local.Current[Class];
		if (LIKELY(Current.Head != nullptr))
		{
			return PopBlock(Current, Class);
		}
		return AllocateSlow(Class);
	}

	void Free(void* Block, SIZE_T Size)
	{
		if (Block == nullptr)
		{
			return;
		}
		if (Size > MaxPooledSize || Size == 0)
		{
			::operator delete(Block);
			return;
		}
		const int32 Class = ClassOf(Size);
		FThreadLists& Local = Lists;
		FBatch& Current = Local.Current[Class];
		if (LIKELY(Local.bActive && Current.Count + 1 < BatchSize))
		{
			PushBlock(Current, Block, Class);
			return;
		}
		FreeSlow(Block, Class);
	}
}
