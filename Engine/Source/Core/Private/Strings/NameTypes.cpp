#include "UObject/NameTypes.h"

#include "Containers/Map.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace
{
	using UE::Core::Private::ToLowerCodeUnit;

	/**
	 * A name's text as a key: the pool's keys point into its own strings (never freed), a lookup's
	 * key into the text asked for, so finding a name copies nothing.
	 */
	struct FNameText
	{
		const TCHAR* Data = nullptr;
		int32 Len = 0;
	};

	/** Exact text: one entry per spelling. */
	struct FExactNameKey
	{
		FNameText Text;
		bool operator==(const FExactNameKey& Other) const
		{
			return Text.Len == Other.Text.Len && std::memcmp(Text.Data, Other.Text.Data, sizeof(TCHAR) * Text.Len) == 0;
		}
	};
	uint32 GetTypeHash(const FExactNameKey& Key)
	{
		uint32 Hash = 2166136261u;
		for (int32 I = 0; I < Key.Text.Len; ++I)
		{
			Hash ^= Key.Text.Data[I];
			Hash *= 16777619u;
		}
		return Hash;
	}

	/** Text with letter case ignored, as FString equality and hashing ignore it: one entry per comparison name. */
	struct FFoldedNameKey
	{
		FNameText Text;
		bool operator==(const FFoldedNameKey& Other) const
		{
			if (Text.Len != Other.Text.Len)
			{
				return false;
			}
			for (int32 I = 0; I < Text.Len; ++I)
			{
				const TCHAR A = Text.Data[I];
				const TCHAR B = Other.Text.Data[I];
				if (A != B && ToLowerCodeUnit(A) != ToLowerCodeUnit(B))
				{
					return false;
				}
			}
			return true;
		}
	};
	uint32 GetTypeHash(const FFoldedNameKey& Key)
	{
		return GetCaseInsensitiveHash(Key.Text.Data, Key.Text.Len);
	}

	/** The entries a spelling stands for. */
	struct FNameIds
	{
		uint32 Comparison = 0;
		uint32 Display = 0;
	};

	/**
	 * The pool's texts by index, in blocks that never move: a name's text is read without a lock
	 * (an export reads one for every pin and every reference). A slot is written, under the pool's
	 * lock, before its index is handed out, and a block is published before any index in it.
	 *
	 * The characters live side by side in big chunks rather than in a string of their own each:
	 * names are never freed, and a session that makes thousands of them (every asset copied or
	 * renamed brings its package, class and default object names) would otherwise leave small
	 * blocks that live for good scattered over the heap, each keeping a page of it resident.
	 */
	class FNameStrings
	{
	public:
		/** Copies Len characters of Text (and a terminating NUL) into the pool; the index of the copy. */
		int32 Add(const TCHAR* Text, int32 Len)
		{
			const int32 Index = Count;
			std::atomic<FNameText*>& Block = Blocks[Index >> BlockBits];
			FNameText* Slots = Block.load(std::memory_order_relaxed);
			if (Slots == nullptr)
			{
				Slots = new FNameText[BlockSize];
				Block.store(Slots, std::memory_order_release);
			}
			Slots[Index & (BlockSize - 1)] = FNameText{CopyText(Text, Len), Len};
			++Count;
			return Index;
		}

		const FNameText& Get(uint32 Index) const
		{
			return Blocks[Index >> BlockBits].load(std::memory_order_acquire)[Index & (BlockSize - 1)];
		}

	private:
		TCHAR* CopyText(const TCHAR* Text, int32 Len)
		{
			const int32 Needed = Len + 1;
			if (Needed > CharsPerChunk / 4)
			{
				// A long name gets a block of its own rather than wasting the rest of a chunk.
				TCHAR* Own = new TCHAR[Needed];
				return CopyInto(Own, Text, Len);
			}
			if (ChunkUsed + Needed > CharsPerChunk || Chunk == nullptr)
			{
				Chunk = new TCHAR[CharsPerChunk];
				ChunkUsed = 0;
			}
			TCHAR* Copy = Chunk + ChunkUsed;
			ChunkUsed += Needed;
			return CopyInto(Copy, Text, Len);
		}

		static TCHAR* CopyInto(TCHAR* Copy, const TCHAR* Text, int32 Len)
		{
			std::memcpy(Copy, Text, sizeof(TCHAR) * Len);
			Copy[Len] = 0;
			return Copy;
		}

		static constexpr int32 BlockBits = 16;
		static constexpr int32 BlockSize = 1 << BlockBits;
		static constexpr int32 CharsPerChunk = 32 * 1024;
		std::atomic<FNameText*> Blocks[(MAX_int32 >> BlockBits) + 1] = {};
		int32 Count = 0;
		/** The chunk new texts go to, and how much of it they took. */
		TCHAR* Chunk = nullptr;
		int32 ChunkUsed = 0;
	};

	// Entries are never freed; lookups by text run under a shared lock, reads by index without one.
	class FNamePool
	{
	public:
		FNamePool()
		{
			Strings.Add(TEXT("None"), 4);
			const FNameText None = Strings.Get(0);
			ComparisonIds.Add(FFoldedNameKey{None}, 0);
			DisplayIds.Add(FExactNameKey{None}, FNameIds{0, 0});
		}

		bool Find(const TCHAR* Text, int32 Len, uint32& OutComparison, uint32& OutDisplay)
		{
			std::shared_lock Lock(Mutex);
			if (const FNameIds* Ids = DisplayIds.Find(FExactNameKey{{Text, Len}}))
			{
				OutComparison = Ids->Comparison;
				OutDisplay = Ids->Display;
				return true;
			}
			const uint32* Comparison = ComparisonIds.Find(FFoldedNameKey{{Text, Len}});
			if (!Comparison)
			{
				return false;
			}
			// Another spelling of a known name: it shows as the first one until added itself.
			OutComparison = *Comparison;
			OutDisplay = *Comparison;
			return true;
		}

		void FindOrAdd(const TCHAR* Text, int32 Len, uint32& OutComparison, uint32& OutDisplay)
		{
			const FExactNameKey ExactKey{{Text, Len}};
			{
				std::shared_lock Lock(Mutex);
				if (const FNameIds* Ids = DisplayIds.Find(ExactKey))
				{
					OutComparison = Ids->Comparison;
					OutDisplay = Ids->Display;
					return;
				}
			}
			std::unique_lock Lock(Mutex);
			if (const FNameIds* Ids = DisplayIds.Find(ExactKey))
			{
				OutComparison = Ids->Comparison;
				OutDisplay = Ids->Display;
				return;
			}
			const uint32 NewIndex = (uint32)Strings.Add(Text, Len);
			const FNameText StoredText = Strings.Get(NewIndex);
			const uint32* Comparison = ComparisonIds.Find(FFoldedNameKey{StoredText});
			const uint32 ComparisonIndex = Comparison ? *Comparison : NewIndex;
			if (!Comparison)
			{
				ComparisonIds.Add(FFoldedNameKey{StoredText}, NewIndex);
			}
			DisplayIds.Add(FExactNameKey{StoredText}, FNameIds{ComparisonIndex, NewIndex});
			OutComparison = ComparisonIndex;
			OutDisplay = NewIndex;
		}

		const FNameText& Get(uint32 Index) const
		{
			return Strings.Get(Index);
		}

	private:
		std::shared_mutex Mutex;
		FNameStrings Strings;
		TMap<FFoldedNameKey, uint32> ComparisonIds;
		TMap<FExactNameKey, FNameIds> DisplayIds;
	};

	FNamePool& GetNamePool()
	{
		static FNamePool* Pool = new FNamePool();
		return *Pool;
	}

	// "Base_N" with N a plain decimal without leading zeros that fits in an int32.
	bool SplitNumber(const TCHAR* Name, int32 Len, int32& OutBaseLen, int32& OutInternalNumber)
	{
		int32 Digits = 0;
		while (Digits < Len && FChar::IsDigit(Name[Len - 1 - Digits]))
		{
			++Digits;
		}
		const int32 UnderscoreIndex = Len - 1 - Digits;
		if (Digits == 0 || Digits > 10 || UnderscoreIndex < 1 || Name[UnderscoreIndex] != '_')
		{
			return false;
		}
		const TCHAR* DigitStart = Name + UnderscoreIndex + 1;
		if (Digits > 1 && DigitStart[0] == '0')
		{
			return false;
		}
		int64 Value = 0;
		for (int32 I = 0; I < Digits; ++I)
		{
			Value = Value * 10 + (DigitStart[I] - '0');
		}
		if (Value >= MAX_int32)
		{
			return false;
		}
		OutBaseLen = UnderscoreIndex;
		OutInternalNumber = NAME_EXTERNAL_TO_INTERNAL((int32)Value);
		return true;
	}
}

FName::FName(const TCHAR* Name, EFindName FindType)
{
	Init(Name, FCString::Strlen(Name), FindType, true);
}

FName::FName(const ANSICHAR* Name, EFindName FindType)
{
	const FString Wide(Name);
	Init(*Wide, Wide.Len(), FindType, true);
}

FName::FName(const FString& Name, EFindName FindType)
{
	Init(*Name, Name.Len(), FindType, true);
}

FName::FName(int32 Len, const TCHAR* Name, EFindName FindType)
{
	Init(Name, Len, FindType, true);
}

FName::FName(const TCHAR* Name, int32 InNumber)
{
	Init(Name, FCString::Strlen(Name), FNAME_Add, false);
	Number = InNumber;
}

void FName::Init(const TCHAR* Name, int32 Len, EFindName FindType, bool bSplitNumber)
{
	ComparisonIndex = 0;
	DisplayIndex = 0;
	Number = NAME_NO_NUMBER_INTERNAL;
	if (!Name || Len <= 0)
	{
		return;
	}
	int32 BaseLen = Len;
	int32 InternalNumber = NAME_NO_NUMBER_INTERNAL;
	if (bSplitNumber && !SplitNumber(Name, Len, BaseLen, InternalNumber))
	{
		BaseLen = Len;
		InternalNumber = NAME_NO_NUMBER_INTERNAL;
	}
	FNamePool& Pool = GetNamePool();
	if (FindType == FNAME_Find)
	{
		uint32 Comparison = 0;
		uint32 Display = 0;
		if (!Pool.Find(Name, BaseLen, Comparison, Display))
		{
			return;
		}
		ComparisonIndex = Comparison;
		DisplayIndex = Display;
	}
	else
	{
		Pool.FindOrAdd(Name, BaseLen, ComparisonIndex, DisplayIndex);
	}
	Number = InternalNumber;
}

const TCHAR* FName::GetPlainNameTCHAR() const
{
	return GetNamePool().Get(DisplayIndex).Data;
}

FString FName::GetPlainNameString() const
{
	const FNameText& Text = GetNamePool().Get(DisplayIndex);
	return FString(Text.Len, Text.Data);
}

void FName::AppendString(FString& Out) const
{
	const FNameText& Text = GetNamePool().Get(DisplayIndex);
	Out.AppendChars(Text.Data, Text.Len);
	if (Number != NAME_NO_NUMBER_INTERNAL)
	{
		// Object names are written by the thousand in every export: the digits go straight in.
		const int64 External = int64(Number) - 1;
		uint64 Value = uint64(External < 0 ? -External : External);
		TCHAR Digits[24];
		int32 First = UE_ARRAY_COUNT(Digits);
		do
		{
			Digits[--First] = TCHAR('0' + Value % 10);
			Value /= 10;
		} while (Value != 0);
		if (External < 0)
		{
			Digits[--First] = TCHAR('-');
		}
		Out.AppendChar('_');
		Out.AppendChars(Digits + First, UE_ARRAY_COUNT(Digits) - First);
	}
}

void FName::ToString(FString& Out) const
{
	Out.Reset();
	AppendString(Out);
}

FString FName::ToString() const
{
	FString Out;
	AppendString(Out);
	return Out;
}

bool FName::operator==(const TCHAR* Other) const
{
	return ToString() == Other;
}

int32 FName::Compare(const FName& Other) const
{
	if (ComparisonIndex != Other.ComparisonIndex)
	{
		return FCString::Stricmp(GetPlainNameTCHAR(), Other.GetPlainNameTCHAR());
	}
	return Number == Other.Number ? 0 : (Number < Other.Number ? -1 : 1);
}
