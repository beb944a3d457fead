// The building blocks every tool validator shares: caseless word sets, readers of the argument object
// and the common rules (required texts, fixed words, numbers, operation batches).

#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Shell/SorvanixNameRules.h"
#include "Validation/SorvanixValidation.h"

#include <initializer_list>

namespace SorvanixValidationRules
{
	// ---------------------------------------------------------------------------------------------
	// Caseless words. Letter case is folded for ASCII only, so the outcome never depends on the
	// process locale or on how the string type folds other scripts.

	inline TCHAR FoldAscii(TCHAR C)
	{
		return (C >= TEXT('A') && C <= TEXT('Z')) ? TCHAR(C - TEXT('A') + TEXT('a')) : C;
	}

	inline bool EqualsCaseless(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB)
	{
		if (LenA != LenB)
		{
			return false;
		}
		for (int32 Index = 0; Index < LenA; ++Index)
		{
			if (FoldAscii(A[Index]) != FoldAscii(B[Index]))
			{
				return false;
			}
		}
		return true;
	}

	inline int32 LiteralLength(const TCHAR* Text)
	{
		int32 Len = 0;
		while (Text[Len] != 0)
		{
			++Len;
		}
		return Len;
	}

	inline bool EqualsCaseless(const FString& Text, const TCHAR* Word)
	{
		return EqualsCaseless(*Text, Text.Len(), Word, LiteralLength(Word));
	}

	inline uint32 HashCaseless(const TCHAR* Data, int32 Len)
	{
		uint32 Hash = 2166136261u;
		for (int32 Index = 0; Index < Len; ++Index)
		{
			Hash = (Hash ^ uint32(FoldAscii(Data[Index]))) * 16777619u;
		}
		return Hash;
	}

	/**
	 * An open-addressing hash set of word views, compared ignoring ASCII letter case. It stores
	 * pointers only: the texts must outlive the set (literals for the fixed lists, the caller's
	 * strings for the per-call duplicate checks). Look-ups allocate nothing.
	 */
	class FCaselessWordSet
	{
	public:
		FCaselessWordSet() = default;

		FCaselessWordSet(std::initializer_list<const TCHAR*> Words)
		{
			Reserve(int32(Words.size()));
			for (const TCHAR* Word : Words)
			{
				Add(Word, LiteralLength(Word));
			}
		}

		void Reserve(int32 Count)
		{
			int32 Capacity = 8;
			while (Capacity < Count * 2)
			{
				Capacity *= 2;
			}
			if (Capacity > Buckets.Num())
			{
				Rehash(Capacity);
			}
			Entries.Reserve(Count);
		}

		/** Adds the word; returns its index, or the index of the equal word already held. */
		int32 Add(const TCHAR* Data, int32 Len)
		{
			const int32 Existing = Find(Data, Len);
			if (Existing != INDEX_NONE)
			{
				return Existing;
			}
			if ((Entries.Num() + 1) * 2 > Buckets.Num())
			{
				Rehash(Buckets.Num() > 0 ? Buckets.Num() * 2 : 8);
			}
			const uint32 Hash = HashCaseless(Data, Len);
			const int32 NewIndex = Entries.Add(FEntry{Data, Len, Hash});
			Insert(NewIndex, Hash);
			return NewIndex;
		}

		/** The index of the word in insertion order, or INDEX_NONE. */
		int32 Find(const TCHAR* Data, int32 Len) const
		{
			if (Buckets.Num() == 0)
			{
				return INDEX_NONE;
			}
			const uint32 Hash = HashCaseless(Data, Len);
			const int32 Mask = Buckets.Num() - 1;
			for (int32 Slot = int32(Hash) & Mask;; Slot = (Slot + 1) & Mask)
			{
				const int32 EntryIndex = Buckets[Slot];
				if (EntryIndex == INDEX_NONE)
				{
					return INDEX_NONE;
				}
				const FEntry& Entry = Entries[EntryIndex];
				if (Entry.Hash == Hash && EqualsCaseless(Entry.Data, Entry.Len, Data, Len))
				{
					return EntryIndex;
				}
			}
		}

		int32 Find(const FString& Text) const
		{
			return Find(*Text, Text.Len());
		}

		bool Contains(const FString& Text) const
		{
			return Find(Text) != INDEX_NONE;
		}

	private:
		struct FEntry
		{
			const TCHAR* Data;
			int32 Len;
			uint32 Hash;
		};

		void Rehash(int32 Capacity)
		{
			Buckets.Init(INDEX_NONE, Capacity);
			for (int32 Index = 0; Index < Entries.Num(); ++Index)
			{
				Insert(Index, Entries[Index].Hash);
			}
		}

		void Insert(int32 EntryIndex, uint32 Hash)
		{
			const int32 Mask = Buckets.Num() - 1;
			int32 Slot = int32(Hash) & Mask;
			while (Buckets[Slot] != INDEX_NONE)
			{
				Slot = (Slot + 1) & Mask;
			}
			Buckets[Slot] = EntryIndex;
		}

		TArray<FEntry> Entries;
		TArray<int32> Buckets;
	};

	// ---------------------------------------------------------------------------------------------
	// Reading the argument object. Keys are found as the JSON object finds them (ASCII letter case
	// ignored); a key set to JSON null is present.

	/**
	 * The value under a key, letters a to z matching in either case. Argument objects hold a handful
	 * of members, so a scan over them beats building a key string for every look-up.
	 */
	inline const FJsonValue* FindValue(const FJsonObject& Object, const TCHAR* Key)
	{
		const int32 KeyLen = LiteralLength(Key);
		for (const auto& Member : Object.Values)
		{
			if (EqualsCaseless(*Member.Key, Member.Key.Len(), Key, KeyLen))
			{
				return Member.Value.Get();
			}
		}
		return nullptr;
	}

	inline bool IsPresent(const FJsonObject& Object, const TCHAR* Key)
	{
		return FindValue(Object, Key) != nullptr;
	}

	/** The text the JSON library reads from a value; empty when absent or not readable as text. */
	inline FString ReadText(const FJsonValue* Value)
	{
		FString Text;
		if (Value != nullptr && !Value->TryGetString(Text))
		{
			Text.Reset();
		}
		return Text;
	}

	inline FString ReadText(const FJsonObject& Object, const TCHAR* Key)
	{
		return ReadText(FindValue(Object, Key));
	}

	/** The required-string test: present, and its text has at least one character (not trimmed). */
	inline bool HasText(const FJsonObject& Object, const TCHAR* Key)
	{
		return !ReadText(Object, Key).IsEmpty();
	}

	inline bool ReadNumber(const FJsonValue* Value, double& OutNumber)
	{
		return Value != nullptr && Value->TryGetNumber(OutNumber);
	}

	inline bool HasNumber(const FJsonObject& Object, const TCHAR* Key)
	{
		double Number = 0.0;
		return ReadNumber(FindValue(Object, Key), Number);
	}

	inline const TArray<TSharedPtr<FJsonValue>>* ReadArray(const FJsonValue* Value)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (Value == nullptr || !Value->TryGetArray(Array))
		{
			return nullptr;
		}
		return Array;
	}

	/** An array element as the JSON library's object accessor gives it. */
	inline TSharedPtr<FJsonObject> ElementAsObject(const TSharedPtr<FJsonValue>& Element)
	{
		if (!Element.IsValid())
		{
			return nullptr;
		}
		return Element->AsObject();
	}

	inline bool IsObject(const FJsonValue* Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value != nullptr && Value->TryGetObject(Object) && Object != nullptr && Object->IsValid();
	}

	// ---------------------------------------------------------------------------------------------
	// Shared rules

	inline FString ElementField(const TCHAR* ArrayKey, int32 Index)
	{
		return FString::Printf(TEXT("%s[%d]"), ArrayKey, Index);
	}

	inline FString ElementField(const TCHAR* ArrayKey, int32 Index, const TCHAR* Key)
	{
		return FString::Printf(TEXT("%s[%d].%s"), ArrayKey, Index, Key);
	}

	/** The null-argument rule; true when the caller must stop. */
	inline bool RejectNullArguments(const TSharedPtr<FJsonObject>& Args, FValidationResult& Result)
	{
		if (Args.IsValid())
		{
			return false;
		}
		Result.AddError(TEXT("arguments"), TEXT("Arguments object is null"));
		return true;
	}

	inline void RequireText(const FJsonObject& Object, const TCHAR* Key, const TCHAR* Message, FValidationResult& Result)
	{
		if (!HasText(Object, Key))
		{
			Result.AddError(Key, Message);
		}
	}

	/** A required text that must also pass a rule: one message when it is missing, another when it fails. */
	inline void RequireTextMatching(const FJsonObject& Object, const TCHAR* Key, bool (*Rule)(const FString&),
		const TCHAR* RequiredMessage, const TCHAR* InvalidMessage, FValidationResult& Result)
	{
		const FString Text = ReadText(Object, Key);
		if (Text.IsEmpty())
		{
			Result.AddError(Key, RequiredMessage);
		}
		else if (!Rule(Text))
		{
			Result.AddError(Key, InvalidMessage);
		}
	}

	/**
	 * The name rules of a new asset's name or folder (SorvanixNameRules::WhyNotAssetPathText, the
	 * same the tools apply), for a text that passed its key's form rule: one error at most per key.
	 */
	inline void CheckNewAssetText(const FJsonObject& Object, const TCHAR* Key, FValidationResult& Result)
	{
		const FString Text = ReadText(Object, Key);
		const bool bAlreadyRefused = Result.Errors.ContainsByPredicate([Key](const FValidationError& Error) { return Error.Field.Equals(Key, ESearchCase::CaseSensitive); });
		const FString Problem = Text.IsEmpty() || bAlreadyRefused ? FString() : SorvanixNameRules::WhyNotAssetPathText(Text);
		if (!Problem.IsEmpty())
		{
			Result.AddError(Key, FString::Printf(TEXT("'%s' cannot be used: %s"), Key, *Problem));
		}
	}

	/** The fixed-word rule: checked whenever the key is present, so an empty text is refused. */
	inline void RequireWordIfPresent(const FJsonObject& Object, const TCHAR* Key, const FCaselessWordSet& Words,
		const TCHAR* Message, FValidationResult& Result)
	{
		const FJsonValue* Value = FindValue(Object, Key);
		if (Value != nullptr && !Words.Contains(ReadText(Value)))
		{
			Result.AddError(Key, Message);
		}
	}

	/** The number rule for an optional key with inclusive bounds; NaN fails the range test. */
	inline void CheckNumberIfPresent(const FJsonObject& Object, const TCHAR* Key, double Min, double Max,
		const TCHAR* NotNumberMessage, const TCHAR* RangeMessage, FValidationResult& Result)
	{
		const FJsonValue* Value = FindValue(Object, Key);
		if (Value == nullptr)
		{
			return;
		}
		double Number = 0.0;
		if (!ReadNumber(Value, Number))
		{
			Result.AddError(Key, NotNumberMessage);
		}
		else if (!(Number >= Min && Number <= Max))
		{
			Result.AddError(Key, RangeMessage);
		}
	}

	constexpr double NoUpperBound = 1.7976931348623157e308;

	typedef FValidationResult (*FOperationValidator)(const TSharedPtr<FJsonObject>&, int32);

	/**
	 * The batch-tool rule: the null-argument rule, the required target, then the "operations" array
	 * (an absent key has its own message, a non-array or empty one the shared message) and each
	 * element through the operation validator, its errors after those found so far.
	 */
	inline FValidationResult ValidateOperationBatch(const TSharedPtr<FJsonObject>& Args, const TCHAR* TargetKey,
		const TCHAR* TargetMessage, const TCHAR* AbsentMessage, FOperationValidator Validate)
	{
		FValidationResult Result;
		if (RejectNullArguments(Args, Result))
		{
			return Result;
		}
		RequireText(*Args, TargetKey, TargetMessage, Result);

		const FJsonValue* Value = FindValue(*Args, TEXT("operations"));
		if (Value == nullptr)
		{
			Result.AddError(TEXT("operations"), AbsentMessage);
			return Result;
		}
		const TArray<TSharedPtr<FJsonValue>>* Operations = ReadArray(Value);
		if (Operations == nullptr || Operations->Num() == 0)
		{
			Result.AddError(TEXT("operations"), TEXT("'operations' must be a non-empty array"));
			return Result;
		}
		for (int32 Index = 0; Index < Operations->Num(); ++Index)
		{
			FValidationResult OperationResult = Validate(ElementAsObject((*Operations)[Index]), Index);
			if (!OperationResult.bIsValid)
			{
				Result.Append(MoveTemp(OperationResult));
			}
		}
		return Result;
	}

	/**
	 * The checks of one batch operation. Field paths are only formatted when an error is added, so a
	 * valid operation costs no string building.
	 */
	class FOperationChecker
	{
	public:
		FOperationChecker(FValidationResult& InResult, const FJsonObject& InOperation, int32 InIndex)
			: Result(InResult)
			, Operation(InOperation)
			, Index(InIndex)
		{
		}

		const FJsonObject& Object() const
		{
			return Operation;
		}

		void Fail(const TCHAR* Key, FString&& Message)
		{
			Result.AddError(Key != nullptr ? ElementField(TEXT("operations"), Index, Key)
				: ElementField(TEXT("operations"), Index), MoveTemp(Message));
		}

		/** Required string with the message "'<key>' is required for <label>". */
		void RequireText(const TCHAR* Key, const TCHAR* Label)
		{
			if (!HasText(Operation, Key))
			{
				Fail(Key, FString::Printf(TEXT("'%s' is required for %s"), Key, Label));
			}
		}

		/** Any JSON value under the key, null included. */
		void RequirePresent(const TCHAR* Key, const TCHAR* Label)
		{
			if (!IsPresent(Operation, Key))
			{
				Fail(Key, FString::Printf(TEXT("'%s' is required for %s"), Key, Label));
			}
		}

		void RequireNumber(const TCHAR* Key, const TCHAR* Label)
		{
			if (!HasNumber(Operation, Key))
			{
				Fail(Key, FString::Printf(TEXT("'%s' (number) is required for %s"), Key, Label));
			}
		}

	private:
		FValidationResult& Result;
		const FJsonObject& Operation;
		int32 Index;
	};

	/**
	 * The head of the batch operation validators: the element must be an object whose "action" is a
	 * word of the tool's list. Returns the word's index, or INDEX_NONE once the fault is reported (the
	 * unknown-action message repeats the action as written).
	 */
	inline int32 FindOperationAction(const TSharedPtr<FJsonObject>& Operation, int32 Index, const TCHAR* NullMessage,
		const FCaselessWordSet& Actions, const TCHAR* UnknownFormat, FString& OutAction, FValidationResult& Result)
	{
		if (!Operation.IsValid())
		{
			Result.AddError(ElementField(TEXT("operations"), Index), NullMessage);
			return INDEX_NONE;
		}
		OutAction = ReadText(*Operation, TEXT("action"));
		if (OutAction.IsEmpty())
		{
			Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")), TEXT("'action' is required"));
			return INDEX_NONE;
		}
		const int32 ActionIndex = Actions.Find(OutAction);
		if (ActionIndex == INDEX_NONE)
		{
			Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")),
				FString::Printf(UnknownFormat, *OutAction));
		}
		return ActionIndex;
	}

	template <typename EnumType>
	EnumType ToAction(int32 WordIndex)
	{
		return static_cast<EnumType>(WordIndex);
	}
}
