#include "JsonBlockPool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVAN_JSON_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SORVAN_JSON_POOL_ASAN)
#define SORVAN_JSON_POOL_ASAN 1
#endif
#ifdef SORVAN_JSON_POOL_ASAN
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
#ifdef SORVAN_JSON_POOL_ASAN
			ASAN_POISON_MEMORY_REGION(Block, ClassSize(Class));
#else
			(void)Block;
			(void)Class;
#endif
		}

		FORCEINLINE void UnpoisonFreeBlock(void* Block, int32 Class)
		{
#ifdef SORVAN_JSON_POOL_ASAN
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

		/** The untouched rest of the chunk a size class cuts new blocks from. */
		struct FFreshSpace
		{
			char* Next;
			char* End;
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
#ifdef SORVAN_JSON_POOL_ASAN
			// The leak checker does not read poisoned memory, where the links of the free lists sit:
			// without the addresses of the pool's own allocations, a chunk whose blocks all wait in
			// free lists would look leaked.
			std::vector<void*> Allocations;
#endif
		};

		// Never destroyed: blocks are still freed while static objects are torn down.
		FSharedStore& Shared()
		{
			static FSharedStore* Store = new FSharedStore();
			return *Store;
		}

		/** Heap memory the pool takes for good. */
		void* AllocateForPool(SIZE_T Size)
		{
			void* Memory = ::operator new(Size);
#ifdef SORVAN_JSON_POOL_ASAN
			FSharedStore& Store = Shared();
			std::lock_guard<std::mutex> Lock(Store.Mutex);
			Store.Allocations.push_back(Memory);
#endif
			return Memory;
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
			}
			Fresh = FFreshSpace();
		}

		/** Hands the thread's lists and the rest of its fresh chunks to the shared store when the thread ends. */
		struct FThreadListsRetirer
		{
			~FThreadListsRetirer()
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
				Local.bActive = false;
				Local.bRetired = true;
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
				Fresh = TakeFreshRest(Class);
			}
			if (Fresh.Next == nullptr)
			{
				Fresh.Next = static_cast<char*>(AllocateForPool(ChunkBytes));
				Fresh.End = Fresh.Next + ChunkBytes;
			}
			void* Block = Fresh.Next;
			Fresh.Next += Size;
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
					return AllocateForPool(ClassSize(Class));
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
