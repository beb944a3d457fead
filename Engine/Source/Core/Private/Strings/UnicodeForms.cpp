/*
 * Compares names case-insensitively and also treats canonically equivalent Unicode spellings as
 * the same. Pure ASCII input takes a plain case-insensitive comparison. Any other input is
 * converted to NFC through ICU and lower-cased first, so a precomposed letter and its
 * base-plus-combining-mark form give equal keys.
 */
#include "Misc/UnicodeForms.h"

#include <unicode/unorm2.h>

namespace UnicodeForms
{
	FString ToComposed(const FString& Text)
	{
		UErrorCode Status = U_ZERO_ERROR;
		const UNormalizer2* Composer = unorm2_getNFCInstance(&Status);
		const UChar* Data = reinterpret_cast<const UChar*>(*Text);
		// Input that is already in NFC, or any ICU error, returns the original string unchanged.
		if (U_FAILURE(Status) || unorm2_isNormalized(Composer, Data, Text.Len(), &Status) || U_FAILURE(Status))
		{
			return Text;
		}
		// A preflight call with no buffer returns the needed length and sets an overflow status,
		// which is why Status is reset before the real call.
		const int32 Needed = unorm2_normalize(Composer, Data, Text.Len(), nullptr, 0, &Status);
		TArray<TCHAR> Composed;
		// The extra slot leaves room for ICU's terminating zero.
		Composed.SetNumZeroed(Needed + 1);
		Status = U_ZERO_ERROR;
		unorm2_normalize(Composer, Data, Text.Len(), reinterpret_cast<UChar*>(Composed.GetData()), Needed + 1, &Status);
		return U_FAILURE(Status) ? Text : FString(Needed, Composed.GetData());
	}

	bool HasNonAscii(const FString& Text)
	{
		for (const TCHAR Character : Text)
		{
			if (Character > 0x7f)
			{
				return true;
			}
		}
		return false;
	}

	FString NameKey(const FString& Text)
	{
		return (HasNonAscii(Text) ? ToComposed(Text) : Text).ToLower();
	}

	bool SameName(const FString& A, const FString& B)
	{
		// If both strings are ASCII, NFC changes nothing, so a direct case-insensitive compare is
		// enough.
		if (!HasNonAscii(A) && !HasNonAscii(B))
		{
			return A.Equals(B, ESearchCase::IgnoreCase);
		}
		return NameKey(A).Equals(NameKey(B), ESearchCase::CaseSensitive);
	}
}
