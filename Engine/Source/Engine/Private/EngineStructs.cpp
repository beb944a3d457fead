/*
 * Converts strings, FText values and object references to and from a quoted text form, and
 * resolves object paths. Readers take a TCHAR cursor and return the position just past what they
 * consumed, or nullptr on malformed input; writers append to an FString. Path resolution first
 * checks a per-thread ring of 32 recently resolved "/Script/" texts, then finds the object, then
 * maps a "Default__" path to its class default object, and finally loads quietly. SplitFields and
 * Unquote adapt the field scanner and the quoted-string reader for FString callers.
 */
#include "EngineStructs.h"
#include "TextFieldScanner.h"

#include "UObject/UObjectGlobals.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"

#include <cstring>

namespace UE::Engine::Private
{
	UScriptStruct* GetGuidStruct()
	{
		return TBaseStructure<FGuid>::Get();
	}
}

namespace EdGraphText
{
	UScriptStruct* GuidStruct()
	{
		return UE::Engine::Private::GetGuidStruct();
	}

	FString QuoteString(const FString& Value)
	{
		FString Result;
		// Two extra characters cover the quotes; any escapes grow the string past this.
		Result.Reserve(Value.Len() + 2);
		AppendQuotedString(Result, Value);
		return Result;
	}

	void AppendQuotedString(FString& Out, const FString& Value)
	{
		// No reserve here: an exact reserve on a growing text would copy it once per value.
		Out.AppendChar(TEXT('"'));
		const TCHAR* Data = *Value;
		const int32 Length = Value.Len();
		int32 RunStart = 0;
		for (int32 Index = 0; Index < Length; ++Index)
		{
			// Letters, digits and most punctuation lie above every character that is escaped but '\\'.
			const TCHAR Char = Data[Index];
			// Only code points up to '"' (0x22) and the backslash reach the switch; space and '!'
			// also get here but hit default and stay in the current run.
			if (Char > TEXT('"') && Char != TEXT('\\'))
			{
				continue;
			}
			const TCHAR* Escape = nullptr;
			switch (Char)
			{
			case TEXT('\\'): Escape = TEXT("\\\\"); break;
			case TEXT('"'): Escape = TEXT("\\\""); break;
			case TEXT('\n'): Escape = TEXT("\\n"); break;
			case TEXT('\r'): Escape = TEXT("\\r"); break;
			case TEXT('\t'): Escape = TEXT("\\t"); break;
			default: break;
			}
			if (Escape)
			{
				// Flushes the unescaped run before the escape, e.g. a"b appends "a", then \", and
				// the run restarts at b.
				Out.AppendChars(Data + RunStart, Index - RunStart);
				Out.AppendChars(Escape, 2);
				RunStart = Index + 1;
			}
		}
		// The trailing run; a value with no escapes is appended here in one call.
		Out.AppendChars(Data + RunStart, Length - RunStart);
		Out.AppendChar(TEXT('"'));
	}

	const TCHAR* ReadQuotedString(const TCHAR* Buffer, FString& OutValue)
	{
		// Cleared first so a successful read never carries text from an earlier value.
		OutValue.Reset();
		if (Buffer == nullptr || *Buffer != TEXT('"'))
		{
			return nullptr;
		}
		++Buffer;
		while (*Buffer != 0 && *Buffer != TEXT('"'))
		{
			// A run without escapes is copied whole.
			const TCHAR* Run = Buffer;
			while (*Buffer != 0 && *Buffer != TEXT('"') && *Buffer != TEXT('\\'))
			{
				++Buffer;
			}
			if (Buffer != Run)
			{
				OutValue.AppendChars(Run, int32(Buffer - Run));
				continue;
			}
			if (*Buffer == TEXT('\\') && Buffer[1] != 0)
			{
				++Buffer;
				switch (*Buffer)
				{
				case TEXT('n'): OutValue.AppendChar(TEXT('\n')); break;
				case TEXT('r'): OutValue.AppendChar(TEXT('\r')); break;
				case TEXT('t'): OutValue.AppendChar(TEXT('\t')); break;
				default: OutValue.AppendChar(*Buffer); break;
				}
			}
			else
			{
				OutValue.AppendChar(*Buffer);
			}
			++Buffer;
		}
		// Reaching the terminator without a closing quote fails; success returns the position
		// after the quote.
		if (*Buffer != TEXT('"'))
		{
			return nullptr;
		}
		return Buffer + 1;
	}

	FString ExportTextValue(const FText& Text)
	{
		const TOptional<FString> Namespace = FTextInspector::GetNamespace(Text);
		const TOptional<FString> Key = FTextInspector::GetKey(Text);
		const FString* Source = FTextInspector::GetSourceString(Text);
		// The source string is preferred over the display string, so exported text does not depend
		// on the current culture.
		const FString SourceString = Source ? *Source : Text.ToString();
		// A non-empty key gives NSLOCTEXT with an empty namespace if none is set; otherwise
		// INVTEXT, e.g. INVTEXT("Hi").
		if (Key.IsSet() && !Key.GetValue().IsEmpty())
		{
			return FString::Printf(TEXT("NSLOCTEXT(%s, %s, %s)"), *QuoteString(Namespace.Get(FString())), *QuoteString(Key.GetValue()), *QuoteString(SourceString));
		}
		return FString::Printf(TEXT("INVTEXT(%s)"), *QuoteString(SourceString));
	}

	namespace
	{
		const TCHAR* SkipBlanks(const TCHAR* Buffer)
		{
			while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t'))
			{
				++Buffer;
			}
			return Buffer;
		}

		// Strnicmp makes the prefix match case-insensitive, so "nsloctext(" is accepted too.
		bool StartsWithWord(const TCHAR* Buffer, const TCHAR* Word)
		{
			const int32 Length = FCString::Strlen(Word);
			return FCString::Strnicmp(Buffer, Word, Length) == 0;
		}
	}

	const TCHAR* ImportTextValue(const TCHAR* Buffer, FText& OutText)
	{
		Buffer = SkipBlanks(Buffer);
		// A bare quoted string becomes FText::FromString; on failure OutText is left as it was.
		if (*Buffer == TEXT('"'))
		{
			FString Value;
			const TCHAR* End = ReadQuotedString(Buffer, Value);
			if (End)
			{
				OutText = FText::FromString(Value);
			}
			return End;
		}
		int32 ArgumentCount = 0;
		bool bLocalized = false;
		if (StartsWithWord(Buffer, TEXT("NSLOCTEXT(")))
		{
			// 10 and 8 are the lengths of the matched words including the opening parenthesis.
			Buffer += 10;
			ArgumentCount = 3;
			bLocalized = true;
		}
		else if (StartsWithWord(Buffer, TEXT("LOCTEXT(")))
		{
			Buffer += 8;
			ArgumentCount = 2;
			bLocalized = true;
		}
		else if (StartsWithWord(Buffer, TEXT("INVTEXT(")))
		{
			Buffer += 8;
			ArgumentCount = 1;
		}
		else
		{
			return nullptr;
		}
		TArray<FString> Arguments;
		// Every argument must be a quoted string; blanks may surround each comma.
		for (int32 Index = 0; Index < ArgumentCount; ++Index)
		{
			Buffer = SkipBlanks(Buffer);
			FString Value;
			Buffer = ReadQuotedString(Buffer, Value);
			if (Buffer == nullptr)
			{
				return nullptr;
			}
			Arguments.Add(Value);
			Buffer = SkipBlanks(Buffer);
			if (Index + 1 < ArgumentCount)
			{
				if (*Buffer != TEXT(','))
				{
					return nullptr;
				}
				++Buffer;
			}
		}
		// A closing parenthesis must follow the last argument; success returns the position past
		// it.
		if (*Buffer != TEXT(')'))
		{
			return nullptr;
		}
		if (bLocalized && ArgumentCount == 3)
		{
			OutText = FText::AsLocalizable_Advanced(*Arguments[0], *Arguments[1], *Arguments[2]);
		}
		else if (bLocalized)
		{
			// LOCTEXT carries only key and source, so the namespace is empty.
			OutText = FText::AsLocalizable_Advanced(TEXT(""), *Arguments[0], *Arguments[1]);
		}
		else
		{
			OutText = FText::AsCultureInvariant(Arguments[0]);
		}
		return Buffer + 1;
	}

	FString ExportObjectPath(const UObject* Object)
	{
		FString Result;
		AppendObjectPath(Result, Object);
		return Result;
	}

	void AppendObjectPath(FString& Out, const UObject* Object)
	{
		if (Object == nullptr)
		{
			Out += TEXT("None");
			return;
		}
		// Produces "ClassPath'ObjectPath'" inside double quotes, the form ObjectPathOfReference
		// takes apart.
		Out += TEXT("\"");
		Out += Object->GetClass()->GetPathName();
		Out += TEXT("'");
		Out += Object->GetPathName();
		Out += TEXT("'\"");
	}

	namespace
	{
		/** The object path of a reference text: blanks and outer quotes cut, and "Class'Path'" read as Path. */
		FString ObjectPathOfReference(const TCHAR* Begin, const TCHAR* End)
		{
			UE::Engine::Private::TextFieldScanner::TrimRange(Begin, End);
			if (Begin < End && *Begin == TEXT('"'))
			{
				++Begin;
			}
			if (Begin < End && End[-1] == TEXT('"'))
			{
				--End;
			}
			const TCHAR* Quote = Begin;
			while (Quote < End && *Quote != TEXT('\''))
			{
				++Quote;
			}
			// Only a trailing apostrophe selects the text after the first one, e.g.
			// Class'/Game/A.A' gives /Game/A.A; text without apostrophes is returned trimmed as it
			// stands.
			if (Quote < End && End[-1] == TEXT('\''))
			{
				Begin = Quote + 1;
				// Max keeps End at or after Begin when the first apostrophe is also the last, e.g.
				// Class' yields an empty path.
				End = FMath::Max(End - 1, Begin);
			}
			return FString(int32(End - Begin), Begin);
		}

	}

	UObject* ResolveObjectPath(const FString& InText)
	{
		return UE::Engine::Private::ResolveObjectPathText(*InText, *InText + InText.Len());
	}
}

namespace UE::Engine::Private
{
	namespace
	{
		/**
		 * Native objects ("/Script/...") resolved lately, by the exact text that named them: pin types
		 * name the same few structures and classes thousands of times in a package. Native objects are
		 * never renamed; one that goes (or is replaced, which marks the old one garbage) fails the weak pointer.
		 */
		struct FRecentNativeReference
		{
			FString Text;
			TWeakObjectPtr<UObject> Object;
		};
		// Thread-local storage lets each thread use its ring without locking.
		constexpr int32 RecentNativeCount = 32;
		thread_local FRecentNativeReference RecentNative[RecentNativeCount];
		thread_local int32 NextRecentNative = 0;

		FRecentNativeReference* FindRecentNative(const TCHAR* Begin, int32 Length)
		{
			for (FRecentNativeReference& Entry : RecentNative)
			{
				// Matching is exact and case-sensitive on the untrimmed input, so differently
				// spaced or quoted texts for one object take separate entries.
				if (Entry.Text.Len() == Length && std::memcmp(*Entry.Text, Begin, sizeof(TCHAR) * Length) == 0)
				{
					return &Entry;
				}
			}
			return nullptr;
		}

		void RememberNative(const TCHAR* Begin, int32 Length, UObject* Object)
		{
			FRecentNativeReference* Entry = FindRecentNative(Begin, Length);
			if (Entry == nullptr)
			{
				// A new text overwrites slots in round-robin order, replacing the oldest entry.
				Entry = &RecentNative[NextRecentNative];
				NextRecentNative = (NextRecentNative + 1) % RecentNativeCount;
				Entry->Text = FString(Length, Begin);
			}
			// A text already present only gets its object refreshed.
			Entry->Object = Object;
		}
	}

	UObject* ResolveObjectPathText(const TCHAR* Begin, const TCHAR* End)
	{
		const int32 Length = int32(End - Begin);
		if (Length > 0)
		{
			// A stale weak pointer returns null here and falls through to the full lookup.
			const FRecentNativeReference* Recent = FindRecentNative(Begin, Length);
			if (UObject* Known = Recent ? Recent->Object.Get() : nullptr)
			{
				return Known;
			}
		}
		const FString Text = EdGraphText::ObjectPathOfReference(Begin, End);
		if (Text.IsEmpty() || Text.Equals(TEXT("None"), ESearchCase::IgnoreCase))
		{
			return nullptr;
		}
		if (UObject* Found = StaticFindObject(UObject::StaticClass(), nullptr, *Text))
		{
			// Only "/Script/" paths are remembered, since only native objects are relied on to
			// keep their path.
			if (Text.StartsWith(TEXT("/Script/"), ESearchCase::CaseSensitive))
			{
				RememberNative(Begin, Length, Found);
			}
			return Found;
		}
		// A class default object is made on first use; a path to one stands for it even before that.
		const int32 Dot = Text.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		// E.g. /Script/Engine.Default__Actor becomes class path /Script/Engine.Actor, whose
		// GetDefaultObject makes the default object if needed.
		const FString DefaultPrefix(TEXT("Default__"));
		if (Dot != INDEX_NONE && Text.Mid(Dot + 1).StartsWith(DefaultPrefix, ESearchCase::CaseSensitive))
		{
			const FString ClassPath = Text.Left(Dot + 1) + Text.Mid(Dot + 1 + DefaultPrefix.Len());
			if (UClass* Class = Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *ClassPath)))
			{
				return Class->GetDefaultObject();
			}
		}
		// Last resort: a quiet load, which may still return null.
		return StaticLoadObject(UObject::StaticClass(), nullptr, *Text, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}
}

namespace EdGraphText
{
	bool SplitFields(const FString& Inner, TArray<TPair<FString, FString>>& OutFields)
	{
		// The inline allocator keeps up to 16 field ranges off the heap.
		TArray<UE::Engine::Private::FTextFieldRange, TInlineAllocator<16>> Ranges;
		if (!UE::Engine::Private::SplitFieldRanges(*Inner, *Inner + Inner.Len(), Ranges))
		{
			return false;
		}
		for (const UE::Engine::Private::FTextFieldRange& Range : Ranges)
		{
			// Fields are appended; OutFields is not cleared first.
			OutFields.Emplace(Range.Key(), Range.Value());
		}
		return true;
	}

	FString Unquote(const FString& Value)
	{
		if (Value.StartsWith(TEXT("\"")))
		{
			FString Result;
			// Any text after the closing quote is ignored; a value that fails to parse is returned
			// unchanged.
			if (ReadQuotedString(*Value, Result))
			{
				return Result;
			}
		}
		return Value;
	}

}
