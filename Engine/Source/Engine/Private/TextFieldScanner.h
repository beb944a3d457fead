#pragma once

#include "CoreMinimal.h"

/** Reading "Key=Value,Key=Value" lists of the text forms (pin records, struct text) without copies. */
namespace UE::Engine::Private
{
	/** One "Key=Value" field of a list, key and value trimmed of white space, pointing into the text. */
	struct FTextFieldRange
	{
		const TCHAR* KeyBegin = nullptr;
		const TCHAR* KeyEnd = nullptr;
		const TCHAR* ValueBegin = nullptr;
		const TCHAR* ValueEnd = nullptr;

		/** The value equals Text exactly. */
		bool ValueIs(const TCHAR* Text) const
		{
			const int32 Length = FCString::Strlen(Text);
			return int32(ValueEnd - ValueBegin) == Length && FCString::Strncmp(ValueBegin, Text, Length) == 0;
		}
		FString Key() const { return FString(int32(KeyEnd - KeyBegin), KeyBegin); }
		FString Value() const { return FString(int32(ValueEnd - ValueBegin), ValueBegin); }
	};

	/**
	 * Splits [Begin, End) into its fields. A value runs to the next comma outside parentheses and
	 * double quotes (a backslash in quotes escapes the next character); blanks and commas between
	 * fields are skipped. False when a field has no '=' or the quotes or parentheses do not balance.
	 */
	template <typename AllocatorType>
	bool SplitFieldRanges(const TCHAR* Begin, const TCHAR* End, TArray<FTextFieldRange, AllocatorType>& OutFields);

	namespace TextFieldScanner
	{
		void TrimRange(const TCHAR*& Begin, const TCHAR*& End);
		/** Where the value starting at Cursor ends (a top-level comma or End), or null when unbalanced. */
		const TCHAR* FindValueEnd(const TCHAR* Cursor, const TCHAR* End);
		/** Whether Cursor is a record's closing parenthesis: a ')' followed by nothing but white space. */
		bool IsRecordClose(const TCHAR* Cursor);
		/**
		 * FindValueEnd for a value inside a NUL-terminated "(...)" record whose end is not known yet: the
		 * value ends at a top-level comma or at the record's closing parenthesis. Null when the value is
		 * unbalanced or the record never closes.
		 */
		const TCHAR* FindRecordValueEnd(const TCHAR* Cursor);
	}

	template <typename AllocatorType>
	bool SplitFieldRanges(const TCHAR* Cursor, const TCHAR* End, TArray<FTextFieldRange, AllocatorType>& OutFields)
	{
		while (Cursor < End)
		{
			while (Cursor < End && (*Cursor == TEXT(' ') || *Cursor == TEXT(',')))
			{
				++Cursor;
			}
			if (Cursor == End)
			{
				break;
			}
			FTextFieldRange Field;
			Field.KeyBegin = Cursor;
			while (Cursor < End && *Cursor != TEXT('='))
			{
				++Cursor;
			}
			if (Cursor == End)
			{
				return false;
			}
			Field.KeyEnd = Cursor;
			Field.ValueBegin = Cursor + 1;
			Cursor = TextFieldScanner::FindValueEnd(Field.ValueBegin, End);
			if (Cursor == nullptr)
			{
				return false;
			}
			Field.ValueEnd = Cursor;
			TextFieldScanner::TrimRange(Field.KeyBegin, Field.KeyEnd);
			TextFieldScanner::TrimRange(Field.ValueBegin, Field.ValueEnd);
			OutFields.Add(Field);
		}
		return true;
	}
}
