#include "UObject/NameTypes.h"

#include "Containers/Map.h"

#include <mutex>
#include <shared_mutex>

namespace
{
	// Case-sensitive key for the display table.
	struct FExactString
	{
		FString Text;
		bool operator==(const FExactString& Other) const { return Text.Equals(Other.Text, ESearchCase::CaseSensitive); }
	};
	uint32 GetTypeHash(const FExactString& Key)
	{
		uint32 Hash = 2166136261u;
		for (TCHAR C : Key.Text)
		{
			Hash ^= C;
			Hash *= 16777619u;
		}
		return Hash;
	}

	// Entries are never freed, and live in fixed blocks so their addresses stay valid while the
	// table grows; readers look them up under a shared lock.
	class FNamePool
	{
	public:
		FNamePool()
		{
			Strings.Add(new FString(TEXT("None")));
			ComparisonIds.Add(FString(TEXT("None")), 0);
			DisplayIds.Add(FExactString{FString(TEXT("None"))}, 0);
		}

		bool Find(const FString& Text, uint32& OutComparison, uint32& OutDisplay)
		{
			std::shared_lock Lock(Mutex);
			const uint32* Comparison = ComparisonIds.Find(Text);
			if (!Comparison)
			{
				return false;
			}
			OutComparison = *Comparison;
			const uint32* Display = DisplayIds.Find(FExactString{Text});
			OutDisplay = Display ? *Display : *Comparison;
			return true;
		}

		void FindOrAdd(const FString& Text, uint32& OutComparison, uint32& OutDisplay)
		{
			const FExactString ExactKey{Text};
			{
				std::shared_lock Lock(Mutex);
				if (const uint32* Display = DisplayIds.Find(ExactKey))
				{
					OutDisplay = *Display;
					OutComparison = ComparisonIds.FindChecked(Text);
					return;
				}
			}
			std::unique_lock Lock(Mutex);
			const uint32* Comparison = ComparisonIds.Find(Text);
			if (const uint32* Display = DisplayIds.Find(ExactKey))
			{
				OutDisplay = *Display;
				OutComparison = *Comparison;
				return;
			}
			const uint32 NewIndex = (uint32)Strings.Add(new FString(Text));
			DisplayIds.Add(FExactString{Text}, NewIndex);
			if (Comparison)
			{
				OutComparison = *Comparison;
			}
			else
			{
				ComparisonIds.Add(Text, NewIndex);
				OutComparison = NewIndex;
			}
			OutDisplay = NewIndex;
		}

		const FString& Get(uint32 Index)
		{
			std::shared_lock Lock(Mutex);
			return *Strings[(int32)Index];
		}

	private:
		std::shared_mutex Mutex;
		TArray<FString*> Strings;
		TMap<FString, uint32> ComparisonIds;
		TMap<FExactString, uint32> DisplayIds;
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
	const FString Base(BaseLen, Name);
	FNamePool& Pool = GetNamePool();
	if (FindType == FNAME_Find)
	{
		uint32 Comparison = 0;
		uint32 Display = 0;
		if (!Pool.Find(Base, Comparison, Display))
		{
			return;
		}
		ComparisonIndex = Comparison;
		DisplayIndex = Display;
	}
	else
	{
		Pool.FindOrAdd(Base, ComparisonIndex, DisplayIndex);
	}
	Number = InternalNumber;
}

const TCHAR* FName::GetPlainNameTCHAR() const
{
	return *GetNamePool().Get(DisplayIndex);
}

FString FName::GetPlainNameString() const
{
	return GetNamePool().Get(DisplayIndex);
}

void FName::AppendString(FString& Out) const
{
	Out += GetNamePool().Get(DisplayIndex);
	if (Number != NAME_NO_NUMBER_INTERNAL)
	{
		Out.AppendChar('_');
		Out += LexToString(NAME_INTERNAL_TO_EXTERNAL(Number));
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
