/*
 * Writes property values as the engine's export text, but with every float and double in its
 * shortest round-trip form. After an import, it also checks whether a set or map kept fewer
 * entries than its text listed. Export walks the property recursively: values without floating
 * point go straight to the engine's exporter, while containers and structs holding floats are
 * rebuilt item by item so each number passes through ShortestText. The merge check splits the
 * imported text into top-level items and compares their count with the live set or map. It then
 * re-imports the item texts into scratch values to name the first pair the element type calls
 * identical, descending into arrays, map values and struct members.
 */
#include "Shell/SorvanixValueText.h"

#include "Templates/UniquePtr.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace
{
	/**
	 * The shortest digits that read back as Value. The engine reads a number as a double and then
	 * narrows it, which for a float can round differently from reading a float: such a value gets
	 * the digits that survive both roundings.
	 */
	template <typename T>
	std::string ShortestText(T Value)
	{
		char Buffer[64];
		// Without a precision, to_chars gives the shortest text that reads back as T when read as
		// T itself.
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		std::string Text(Buffer, Result.ptr);
		// NaN never compares equal to itself, so without this early return it would always run the
		// loop to its cap; "inf" and "nan" are returned as to_chars wrote them.
		if (!std::isfinite(Value))
		{
			return Text;
		}
		// Runs only when reading the text as a double and then narrowing to T gives a different
		// value. It then tries 1, 2, 3… significant digits until the double-then-narrow reading
		// matches, stopping after max_digits10 + 2 digits (11 for float).
		for (int32 Digits = 1; T(std::strtod(Text.c_str(), nullptr)) != Value && Digits <= std::numeric_limits<T>::max_digits10 + 2; ++Digits)
		{
			std::snprintf(Buffer, sizeof(Buffer), "%.*g", Digits, double(Value));
			Text = Buffer;
		}
		return Text;
	}

	// Decides whether AppendValue must rebuild a value itself, looking through arrays, set
	// elements, map keys and values, and struct members.
	bool HoldsFloatingPoint(const FProperty* Property)
	{
		if (Property->IsA<FFloatProperty>() || Property->IsA<FDoubleProperty>())
		{
			return true;
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return HoldsFloatingPoint(Array->Inner);
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return HoldsFloatingPoint(Set->ElementProp);
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return HoldsFloatingPoint(Map->KeyProp) || HoldsFloatingPoint(Map->ValueProp);
		}
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		// A struct with an export text hook counts as holding no floats, even with float members,
		// so the engine's own text form is kept for it.
		if (Struct == nullptr || Struct->Struct == nullptr || Struct->Struct->GetTextHooks().Export)
		{
			return false;
		}
		for (const FProperty* Member = Struct->Struct->PropertyLink; Member; Member = Member->PropertyLinkNext)
		{
			if (HoldsFloatingPoint(Member))
			{
				return true;
			}
		}
		return false;
	}

	// Used by FindMerged to skip values with no set or map anywhere; unlike HoldsFloatingPoint, it
	// also looks into structs that have export hooks.
	bool HoldsSetOrMap(const FProperty* Property)
	{
		if (Property->IsA<FSetProperty>() || Property->IsA<FMapProperty>())
		{
			return true;
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return HoldsSetOrMap(Array->Inner);
		}
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		if (Struct == nullptr || Struct->Struct == nullptr)
		{
			return false;
		}
		for (const FProperty* Member = Struct->Struct->PropertyLink; Member; Member = Member->PropertyLinkNext)
		{
			if (HoldsSetOrMap(Member))
			{
				return true;
			}
		}
		return false;
	}

	// Member names failing this are written in double quotes; an empty name also fails and is
	// written as "".
	bool IsIdentifier(const FString& Name)
	{
		if (Name.IsEmpty())
		{
			return false;
		}
		for (const TCHAR Char : Name)
		{
			if (!FChar::IsAlnum(Char) && Char != TEXT('_'))
			{
				return false;
			}
		}
		return true;
	}

	// Writes "(a,b,c)"; with Num 0 it writes "()".
	void AppendList(FString& Out, int32 Num, TFunctionRef<void(int32 Index)> AppendItem)
	{
		Out += TEXT("(");
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Out += Index > 0 ? TEXT(",") : TEXT("");
			AppendItem(Index);
		}
		Out += TEXT(")");
	}

	/** The engine's text of one value, in the form its export gives, with exact numbers. */
	void AppendValue(FString& Out, const FProperty* Property, const void* Value, UObject* Owner, int32 PortFlags)
	{
		// Bare numbers are handled first, so they never reach the engine's exporter.
		if (CastField<FFloatProperty>(Property))
		{
			Out += SorvanixValueText::FormatNumber(*static_cast<const float*>(Value));
			return;
		}
		if (CastField<FDoubleProperty>(Property))
		{
			Out += SorvanixValueText::FormatNumber(*static_cast<const double*>(Value));
			return;
		}
		if (!HoldsFloatingPoint(Property))
		{
			Property->ExportTextItem_Direct(Out, Value, nullptr, Owner, PortFlags);
			return;
		}
		// Nested items get PPF_Delimited added, while the top-level value keeps the caller's
		// flags.
		const int32 ItemFlags = PortFlags | PPF_Delimited;
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			FScriptArrayHelper Elements(Array, Value);
			AppendList(Out, Elements.Num(), [&](int32 Index) { AppendValue(Out, Array->Inner, Elements.GetRawPtr(Index), Owner, ItemFlags); });
			return;
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			FScriptSetHelper Elements(Set, Value);
			AppendList(Out, Elements.Num(), [&](int32 Index) { AppendValue(Out, Set->ElementProp, Elements.GetElementPtr(Index), Owner, ItemFlags); });
			return;
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			FScriptMapHelper Pairs(Map, Value);
			// Each pair is written "(key, value)"; SplitPair reads this form back, trimming the
			// space.
			AppendList(Out, Pairs.Num(), [&](int32 Index)
			{
				Out += TEXT("(");
				AppendValue(Out, Map->KeyProp, Pairs.GetKeyPtr(Index), Owner, ItemFlags);
				Out += TEXT(", ");
				AppendValue(Out, Map->ValueProp, Pairs.GetValuePtr(Index), Owner, ItemFlags);
				Out += TEXT(")");
			});
			return;
		}
		// Only a struct remains here: HoldsFloatingPoint returned true, which for a struct needs a
		// non-null Struct, so the cast and dereference hold.
		Out += TEXT("(");
		bool bFirst = true;
		for (const FProperty* Member = CastField<FStructProperty>(Property)->Struct->PropertyLink; Member; Member = Member->PropertyLinkNext)
		{
			// ShouldPort sits in the loop condition, so a member that is not ported is skipped for
			// all of its elements.
			for (int32 Index = 0; Member->ShouldPort(PortFlags) && Index < Member->ArrayDim; ++Index)
			{
				Out += bFirst ? TEXT("") : TEXT(",");
				bFirst = false;
				const FString Name = Member->GetName();
				Out += IsIdentifier(Name) ? Name : TEXT("\"") + Name + TEXT("\"");
				// Static arrays get one item per element, e.g. a member Scale with ArrayDim 3
				// writes Scale(0)=…,Scale(1)=…,Scale(2)=…; SplitMember parses this form.
				Out += Member->ArrayDim > 1 ? FString::Printf(TEXT("(%d)="), Index) : FString(TEXT("="));
				AppendValue(Out, Member, Member->ContainerPtrToValuePtr<void>(Value, Index), Owner, ItemFlags);
			}
		}
		Out += TEXT(")");
	}

	/** The items of a "(a,b,...)" list at its top level, each trimmed, empty ones left out; false when Text is no list. */
	bool SplitList(const FString& Text, TArray<FString>& OutItems)
	{
		const FString List = Text.TrimStartAndEnd();
		// Text must start with '(' and end with ')' after trimming; "()" passes and yields no
		// items.
		if (List.Len() < 2 || List[0] != TEXT('(') || List[List.Len() - 1] != TEXT(')'))
		{
			return false;
		}
		const auto AddItem = [&List, &OutItems](int32 Start, int32 End)
		{
			const FString Item = List.Mid(Start, End - Start).TrimStartAndEnd();
			if (!Item.IsEmpty())
			{
				OutItems.Add(Item);
			}
		};
		int32 Depth = 0;
		bool bQuoted = false;
		int32 Start = 1;
		// Scans between the outer parentheses, splitting at commas at depth 0 outside quotes. E.g.
		// (1.5, (2,3), "a,b") gives 1.5, (2,3) and "a,b".
		for (int32 Index = 1; Index < List.Len() - 1; ++Index)
		{
			const TCHAR Char = List[Index];
			if (bQuoted)
			{
				// Inside quotes, a backslash skips the next character, so an escaped quote does
				// not end the string.
				Index += Char == TEXT('\\') ? 1 : 0;
				bQuoted = Char != TEXT('"');
			}
			else if (Char == TEXT('"'))
			{
				bQuoted = true;
			}
			else if (Char == TEXT('(') || Char == TEXT('['))
			{
				++Depth;
			}
			else if (Char == TEXT(')') || Char == TEXT(']'))
			{
				--Depth;
			}
			else if (Char == TEXT(',') && Depth == 0)
			{
				AddItem(Start, Index);
				Start = Index + 1;
			}
		}
		// The last item runs to the closing parenthesis.
		AddItem(Start, List.Len() - 1);
		return true;
	}

	/** Room for one value of Property, initialised, freed at the end of the scope. */
	class FScratchValue
	{
	public:
		// Size is at least 1 byte and alignment at least 16.
		explicit FScratchValue(const FProperty* InProperty)
			: Property(InProperty)
			, Size((SIZE_T)FMath::Max(InProperty->GetSize(), 1))
			, Alignment(std::align_val_t(FMath::Max(InProperty->GetMinAlignment(), 16)))
		{
			Memory = ::operator new(Size, Alignment);
			// The memory is zeroed before InitializeValue builds the value in it.
			std::memset(Memory, 0, Size);
			Property->InitializeValue(Memory);
		}
		~FScratchValue()
		{
			// The value is destroyed before its memory is freed, and the delete passes the same
			// alignment that the new used.
			Property->DestroyValue(Memory);
			::operator delete(Memory, Alignment);
		}
		FScratchValue(const FScratchValue&) = delete;
		FScratchValue& operator=(const FScratchValue&) = delete;

		bool Import(const FString& Text)
		{
			// Success is a non-null return from ImportText_Direct; parsing uses the same
			// PPF_Delimited flag that nested exported items carry.
			return Property->ImportText_Direct(*Text, Memory, nullptr, PPF_Delimited, nullptr) != nullptr;
		}
		const void* Get() const
		{
			return Memory;
		}

	private:
		const FProperty* Property;
		SIZE_T Size;
		std::align_val_t Alignment;
		void* Memory = nullptr;
	};

	/** The first two texts of Items that import as one and the same value of Property, as "'a' and 'b'"; empty when none do. */
	FString FindEqualPair(const FProperty* Property, const TArray<FString>& Items)
	{
		// One slot per item, null for a failed import, so an index into Values is also an index
		// into Items. Each import is compared against all earlier ones.
		TArray<TUniquePtr<FScratchValue>> Values;
		for (const FString& Item : Items)
		{
			TUniquePtr<FScratchValue> Value = MakeUnique<FScratchValue>(Property);
			if (!Value->Import(Item))
			{
				Values.Add(nullptr);
				continue;
			}
			for (int32 Earlier = 0; Earlier < Values.Num(); ++Earlier)
			{
				if (Values[Earlier] && Property->Identical(Values[Earlier]->Get(), Value->Get(), 0))
				{
					return FString::Printf(TEXT("'%s' and '%s'"), *Items[Earlier], *Item);
				}
			}
			Values.Add(MoveTemp(Value));
		}
		return FString();
	}

	FString TypeText(const FProperty* Property)
	{
		FString Extended;
		const FString Type = Property->GetCPPType(&Extended);
		return Type + Extended;
	}

	FString DescribeMerge(const TCHAR* Kind, const TCHAR* Items, const FString& Where, const FProperty* Element, const TArray<FString>& Texts, int32 Kept)
	{
		// E.g. a set Tags given three texts that kept two gives "the set 'Tags' would keep 2 of
		// the 3 elements given".
		FString Reason = FString::Printf(TEXT("the %s '%s' would keep %d of the %d %s given"), Kind, *Where, Kept, Texts.Num(), Items);
		const FString Pair = FindEqualPair(Element, Texts);
		if (!Pair.IsEmpty())
		{
			Reason += FString::Printf(TEXT(": %s are one and the same %s"), *Pair, *TypeText(Element));
		}
		return Reason;
	}

	/** The key of a map item "(key, value)" and its value, as texts. */
	bool SplitPair(const FString& Item, FString& OutKey, FString& OutValue)
	{
		TArray<FString> Parts;
		if (!SplitList(Item, Parts) || Parts.Num() != 2)
		{
			return false;
		}
		OutKey = Parts[0];
		OutValue = Parts[1];
		return true;
	}

	/** A struct member item "Name=Value" or "Name(2)=Value": the member, its element index and the value text. */
	bool SplitMember(const FStructProperty* Struct, const FString& Item, const FProperty*& OutMember, int32& OutIndex, FString& OutValue)
	{
		int32 Equals = INDEX_NONE;
		bool bQuoted = false;
		// Finds the first '=' outside double quotes; the loop condition stops the scan once one is
		// found.
		for (int32 Index = 0; Index < Item.Len() && Equals == INDEX_NONE; ++Index)
		{
			bQuoted = Item[Index] == TEXT('"') ? !bQuoted : bQuoted;
			Equals = !bQuoted && Item[Index] == TEXT('=') ? Index : INDEX_NONE;
		}
		if (Equals == INDEX_NONE)
		{
			return false;
		}
		FString Name = Item.Left(Equals).TrimStartAndEnd();
		OutIndex = 0;
		int32 Open = INDEX_NONE;
		// A trailing "(n)" is an element index: "Scale(2)" gives index 2 and name Scale.
		if (Name.EndsWith(TEXT(")")) && Name.FindLastChar(TEXT('('), Open))
		{
			OutIndex = FCString::Atoi(*Name.Mid(Open + 1));
			Name.LeftInline(Open);
		}
		// Undoes the quoting AppendValue adds to names that are not identifiers.
		Name.TrimQuotesInline();
		OutMember = Struct->Struct->FindPropertyByName(FName(*Name));
		OutValue = Item.Mid(Equals + 1);
		// Fails for an unknown name or an index outside 0 to ArrayDim − 1.
		return OutMember && OutIndex >= 0 && OutIndex < OutMember->ArrayDim;
	}

	FString FindMerged(const FProperty* Property, const FString& Text, const void* Value, const FString& Where)
	{
		if (!HoldsSetOrMap(Property))
		{
			return FString();
		}
		TArray<FString> Items;
		// Text that is no list yields no reason.
		if (!SplitList(Text, Items))
		{
			return FString();
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			// Only counts are compared; empty items were already dropped by SplitList.
			const int32 Kept = FScriptSetHelper(Set, Value).Num();
			return Items.Num() > Kept ? DescribeMerge(TEXT("set"), TEXT("elements"), Where, Set->ElementProp, Items, Kept) : FString();
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			FScriptMapHelper Pairs(Map, Value);
			// Keys and Values hold only items that split into exactly two parts, while the count
			// at 387 uses every item.
			TArray<FString> Keys;
			TArray<FString> Values;
			for (const FString& Item : Items)
			{
				FString Key;
				FString PairValue;
				if (SplitPair(Item, Key, PairValue))
				{
					Keys.Add(Key);
					Values.Add(PairValue);
				}
			}
			if (Items.Num() > Pairs.Num())
			{
				return DescribeMerge(TEXT("map"), TEXT("keys"), Where, Map->KeyProp, Keys, Pairs.Num());
			}
			// The nth listed value is checked against the map's nth pair by index, with its path
			// written as Where[key text].
			for (int32 Index = 0; Index < Values.Num() && Index < Pairs.Num(); ++Index)
			{
				const FString Found = FindMerged(Map->ValueProp, Values[Index], Pairs.GetValuePtr(Index), FString::Printf(TEXT("%s[%s]"), *Where, *Keys[Index]));
				if (!Found.IsEmpty())
				{
					return Found;
				}
			}
			return FString();
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			FScriptArrayHelper Elements(Array, Value);
			// Array items are matched to elements by position, and the path gains [index].
			for (int32 Index = 0; Index < Items.Num() && Index < Elements.Num(); ++Index)
			{
				const FString Found = FindMerged(Array->Inner, Items[Index], Elements.GetRawPtr(Index), FString::Printf(TEXT("%s[%d]"), *Where, Index));
				if (!Found.IsEmpty())
				{
					return Found;
				}
			}
			return FString();
		}
		// Struct is non-null here, since HoldsSetOrMap returned true for a value that is no set,
		// map or array. Items that do not name a member are skipped, and the path grows as
		// Where.Member.
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		for (const FString& Item : Items)
		{
			const FProperty* Member = nullptr;
			int32 Index = 0;
			FString MemberText;
			if (SplitMember(Struct, Item, Member, Index, MemberText))
			{
				const FString Found = FindMerged(Member, MemberText, Member->ContainerPtrToValuePtr<void>(Value, Index), Where + TEXT(".") + Member->GetName());
				if (!Found.IsEmpty())
				{
					return Found;
				}
			}
		}
		return FString();
	}
}

namespace SorvanixValueText
{
	FString FormatNumber(float Value)
	{
		return FString(ShortestText(Value).c_str());
	}

	FString FormatNumber(double Value)
	{
		return FString(ShortestText(Value).c_str());
	}

	double ForJson(float Value)
	{
		// A finite float gives the double read from its shortest text, so 0.1f gives 0.1; an
		// infinity or NaN is widened as it is.
		return std::isfinite(Value) ? std::strtod(ShortestText(Value).c_str(), nullptr) : double(Value);
	}

	FString ExportValue(const FProperty* Property, const void* Value, UObject* Owner)
	{
		FString Text;
		AppendValue(Text, Property, Value, Owner, 0);
		return Text;
	}

	FString FindMergedElements(const FProperty* Property, const FString& Text, const void* Value)
	{
		// The reported path starts with the property's own name.
		return FindMerged(Property, Text, Value, Property->GetName());
	}
}
