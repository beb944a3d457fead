/*
 * Validates the JSON arguments tools receive before any is used. Names the tools look up may hold
 * no control characters. Numbers come as JSON numbers or strict decimal text and must be finite
 * and in range. Booleans come as true/false or that text in any case. Colours come as arrays or
 * r/g/b(/a) objects. A reflected property's number range comes from its numeric type, narrowed by
 * ClampMin/ClampMax meta data, and IsValueFinite walks a value through structs and containers for
 * non-finite floats. Each failed check puts the key and the value it got in OutError.
 */
#include "Shell/SorvanixToolArgs.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/UnrealType.h"

#include <cstdlib>
#include <limits>
#include <string>

// FloatLimit serves as the default range and in ReadNumberValue's rounding rule, so it must be
// exactly the largest float.
static_assert(SorvanixToolArgs::FloatLimit == double(std::numeric_limits<float>::max()), "FloatLimit is the largest float");

namespace
{
	// ASCII digits only; other scripts' digits are refused.
	bool IsDigit(TCHAR Char)
	{
		return Char >= TEXT('0') && Char <= TEXT('9');
	}

	/** Skips the digits at Index; whether there was at least one. */
	bool SkipDigits(const FString& Text, int32& Index)
	{
		// Index is left after the last digit, where the caller goes on parsing.
		const int32 Start = Index;
		while (Index < Text.Len() && IsDigit(Text[Index]))
		{
			++Index;
		}
		return Index > Start;
	}

	FString DescribeJsonValue(const TSharedPtr<FJsonValue>& Value)
	{
		// A missing field and JSON null are both shown as null.
		if (!Value.IsValid() || Value->Type == EJson::None || Value->Type == EJson::Null)
		{
			return TEXT("null");
		}
		switch (Value->Type)
		{
		case EJson::Boolean:
			return Value->AsBool() ? TEXT("true") : TEXT("false");
		case EJson::Array:
			return TEXT("an array");
		case EJson::Object:
			return TEXT("an object");
		case EJson::String:
			// Control characters are escaped so the message shows them.
			return FString::Printf(TEXT("\"%s\""), *SorvanixUtils::EscapeControlCharacters(Value->AsString()));
		default:
			// 17 significant digits show the double exactly enough to read back: 0.1 prints as
			// 0.10000000000000001.
			return FString::Printf(TEXT("%.17g"), Value->AsNumber());
		}
	}

	/**
	 * The keys whose strings name something the tools look up or create. A look-up cut short at a
	 * NUL would find or name the thing before it, so none of these may hold a control character.
	 */
	bool IsNameKey(const FString& Key)
	{
		// Built once on first call. Only string values under these keys are checked, including
		// each string in an array under one.
		static const TSet<FString> Keys = {
			TEXT("action"), TEXT("alias"), TEXT("aliased_states"), TEXT("anim_class"), TEXT("anim_to_play"), TEXT("animation"),
			TEXT("animation_mode"), TEXT("asset"), TEXT("asset_path"), TEXT("asset_type"), TEXT("axis"), TEXT("blend_mode"),
			TEXT("blueprint"), TEXT("blueprint_type"), TEXT("category"), TEXT("class"), TEXT("class_filter"), TEXT("class_name"),
			TEXT("direction"), TEXT("domain"), TEXT("entries"), TEXT("entry_state"), TEXT("from"), TEXT("from_node"),
			TEXT("from_output"), TEXT("function"), TEXT("graph"), TEXT("group"), TEXT("instance"), TEXT("interface_path"),
			TEXT("level"), TEXT("material"), TEXT("mode"), TEXT("name"), TEXT("new_name"), TEXT("new_parent"), TEXT("new_path"),
			TEXT("next_section"), TEXT("node"), TEXT("nodes"), TEXT("notify_class"), TEXT("notify_state_class"),
			TEXT("param_name"), TEXT("parameter_name"), TEXT("parent"), TEXT("parent_class"), TEXT("parent_class_path"),
			TEXT("path"), TEXT("pin"), TEXT("property"), TEXT("root_widget"), TEXT("section"), TEXT("shading_model"),
			TEXT("skeleton"), TEXT("slot"), TEXT("slot_name"), TEXT("source_node"), TEXT("source_pin"), TEXT("state"),
			TEXT("state_machine"), TEXT("target_node"), TEXT("target_pin"), TEXT("to"), TEXT("to_input"), TEXT("to_node"),
			TEXT("to_property"), TEXT("transition"), TEXT("type"), TEXT("widget"),
		};
		return Keys.Contains(Key);
	}

	/** Values are free text, whatever keys an object under them holds (a widget's properties, a struct default). */
	bool IsFreeTextKey(const FString& Key)
	{
		// The whole value under these keys is skipped, even name keys inside it.
		return Key == TEXT("value") || Key == TEXT("default_value") || Key == TEXT("properties") || Key == TEXT("t3d");
	}

	bool CheckNamesInValue(const FString& Key, const FString& Place, const TSharedPtr<FJsonValue>& Value, FString& OutError);

	bool CheckNamesInObject(const FJsonObject& Object, const FString& Prefix, FString& OutError)
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Object.Values)
		{
			// Stops at the first failure. The path grows as "nodes[2].name" through arrays and
			// objects.
			if (!IsFreeTextKey(Field.Key) && !CheckNamesInValue(Field.Key, Prefix + Field.Key, Field.Value, OutError))
			{
				return false;
			}
		}
		return true;
	}

	bool CheckNamesInValue(const FString& Key, const FString& Place, const TSharedPtr<FJsonValue>& Value, FString& OutError)
	{
		if (!Value.IsValid())
		{
			return true;
		}
		if (Value->Type == EJson::String)
		{
			const FString Text = Value->AsString();
			// Key is the nearest object key, so strings in an array under "nodes" are checked with
			// places "nodes[0]", "nodes[1]" and so on.
			if (IsNameKey(Key) && SorvanixToolArgs::HasControlCharacter(Text))
			{
				OutError = FString::Printf(TEXT("'%s' must not contain control characters (got \"%s\")"), *Place, *SorvanixUtils::EscapeControlCharacters(Text));
				return false;
			}
			return true;
		}
		if (Value->Type == EJson::Object)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// An object value that cannot be read passes.
			return !Value->TryGetObject(Object) || Object == nullptr || !Object->IsValid() || CheckNamesInObject(**Object, Place + TEXT("."), OutError);
		}
		if (Value->Type == EJson::Array)
		{
			const TArray<TSharedPtr<FJsonValue>>& Elements = Value->AsArray();
			for (int32 Index = 0; Index < Elements.Num(); ++Index)
			{
				if (!CheckNamesInValue(Key, FString::Printf(TEXT("%s[%d]"), *Place, Index), Elements[Index], OutError))
				{
					return false;
				}
			}
		}
		// Numbers, booleans and null pass.
		return true;
	}

	/** A bound as a reader would type it: whole numbers of up to 15 digits in full (2147483647, not 2.14748365e+09). */
	FString BoundText(double Bound)
	{
		// 2147483647 prints as "2147483647" and 0.5 as "0.5". The float limit is beyond 1e15 and
		// prints as "3.40282347e+38", which avoids 39 printed digits.
		const bool bWhole = FMath::Abs(Bound) < 1e15 && Bound == FMath::FloorToDouble(Bound);
		return bWhole ? FString::Printf(TEXT("%.0f"), Bound) : FString::Printf(TEXT("%.9g"), Bound);
	}

	FString RangeText(double Min, double Max)
	{
		return FString::Printf(TEXT("between %s and %s"), *BoundText(Min), *BoundText(Max));
	}
}

namespace SorvanixToolArgs
{
	const TCHAR* const NotAnOperationMessage = TEXT("operation is not an object");

	const FJsonObject* AsOperation(const TSharedPtr<FJsonValue>& Element)
	{
		// Null for a missing, non-object or unreadable element. The pointer lives as long as the
		// element's object.
		if (!Element.IsValid() || Element->Type != EJson::Object)
		{
			return nullptr;
		}
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Element->TryGetObject(Object) && Object && Object->IsValid() ? Object->Get() : nullptr;
	}

	bool HasControlCharacter(const FString& Text)
	{
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			// C0 controls (tab and newline included) and DEL count. Characters above 0x7F do not.
			if (Text[Index] < 0x20 || Text[Index] == 0x7F)
			{
				return true;
			}
		}
		return false;
	}

	bool ReadName(const FJsonObject& Keys, const TCHAR* Key, FString& OutText, FString& OutError)
	{
		// An absent or null field succeeds with OutText empty, the same as an empty string.
		OutText.Reset();
		const TSharedPtr<FJsonValue> Value = Keys.TryGetField(Key);
		if (!Value.IsValid() || Value->Type == EJson::None || Value->Type == EJson::Null)
		{
			return true;
		}
		// Numbers and booleans are not turned into text.
		if (Value->Type != EJson::String)
		{
			OutError = FString::Printf(TEXT("'%s' must be a string (got %s)"), Key, *DescribeJsonValue(Value));
			return false;
		}
		OutText = Value->AsString();
		if (HasControlCharacter(OutText))
		{
			OutError = FString::Printf(TEXT("'%s' must not contain control characters (got \"%s\")"), Key, *SorvanixUtils::EscapeControlCharacters(OutText));
			return false;
		}
		return true;
	}

	bool CheckNamesInRequest(const FJsonObject& Body, FString& OutError)
	{
		return CheckNamesInObject(Body, FString(), OutError);
	}

	bool ParseNumberText(const FString& InText, double& OutNumber)
	{
		const FString Text = InText.TrimStartAndEnd();
		int32 Index = 0;
		// Accepts an optional sign, digits, an optional "." with digits and an optional exponent
		// that needs digits. At least one digit must come before or after the point. "1.", ".5"
		// and "-2e3" pass; ".", "e5", "1e", "0x10", "inf" and "nan" fail. Surrounding whitespace
		// is trimmed first.
		if (Index < Text.Len() && (Text[Index] == TEXT('-') || Text[Index] == TEXT('+')))
		{
			++Index;
		}
		const bool bWhole = SkipDigits(Text, Index);
		bool bFraction = false;
		if (Index < Text.Len() && Text[Index] == TEXT('.'))
		{
			++Index;
			bFraction = SkipDigits(Text, Index);
		}
		if (!bWhole && !bFraction)
		{
			return false;
		}
		if (Index < Text.Len() && (Text[Index] == TEXT('e') || Text[Index] == TEXT('E')))
		{
			++Index;
			if (Index < Text.Len() && (Text[Index] == TEXT('-') || Text[Index] == TEXT('+')))
			{
				++Index;
			}
			if (!SkipDigits(Text, Index))
			{
				return false;
			}
		}
		// Any character left over refuses the text.
		if (Index != Text.Len())
		{
			return false;
		}
		// strtod, not Atod: a number too large for a double must read as infinity (and be refused), not as 0.
		std::string Ascii;
		for (int32 Char = 0; Char < Text.Len(); ++Char)
		{
			// Only ASCII digits, signs, "." and e/E remain, so narrowing each character loses
			// nothing.
			Ascii.push_back((char)Text[Char]);
		}
		OutNumber = std::strtod(Ascii.c_str(), nullptr);
		return true;
	}

	bool ReadBoolValue(const TSharedPtr<FJsonValue>& Value, const FString& Key, bool& bOutValue, FString& OutError)
	{
		FString Text;
		if (Value.IsValid() && Value->Type == EJson::Boolean)
		{
			bOutValue = Value->AsBool();
			return true;
		}
		// "TRUE" and "False" pass; "1", "yes", null and a missing value fail with the same
		// message.
		if (Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(Text)
			&& (Text.Equals(TEXT("true"), ESearchCase::IgnoreCase) || Text.Equals(TEXT("false"), ESearchCase::IgnoreCase)))
		{
			bOutValue = Text.Equals(TEXT("true"), ESearchCase::IgnoreCase);
			return true;
		}
		OutError = FString::Printf(TEXT("'%s' must be true or false"), *Key);
		return false;
	}

	bool ReadNumberValue(const TSharedPtr<FJsonValue>& Value, const FString& Key, double Min, double Max, double& OutNumber, FString& OutError)
	{
		double Number = 0.0;
		bool bIsNumber = false;
		if (Value.IsValid() && Value->Type == EJson::Number)
		{
			Number = Value->AsNumber();
			bIsNumber = true;
		}
		else if (Value.IsValid() && Value->Type == EJson::String)
		{
			// Strings go through ParseNumberText, so "12" and " 1.5e2 " are numbers and "abc" is
			// not.
			bIsNumber = ParseNumberText(Value->AsString(), Number);
		}
		if (!bIsNumber)
		{
			OutError = FString::Printf(TEXT("'%s' must be a number (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		// Infinity from strtod overflow is refused here, before the range check.
		if (!FMath::IsFinite(Number))
		{
			OutError = FString::Printf(TEXT("'%s' must be a finite number (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		// The float limit's shortest text ("3.4028235e+38") lies a little beyond it as a double, yet
		// names the limit: a float range takes what a float reads it as. Below half a float step
		// past the limit a number still rounds to it.
		const double Magnitude = FMath::Abs(Number);
		// "3.4028235e+38" reads about 3.4e30 above FloatLimit, within 2^103 (about 1.01e31, half
		// the float step there), so it snaps to FloatLimit. This happens only when the bound on
		// that side is FloatLimit; a double range leaves it to fail.
		if (Magnitude > FloatLimit && Magnitude < FloatLimit + 0x1p103 && (Number > 0.0 ? Max : -Min) == FloatLimit)
		{
			Number = Number > 0.0 ? FloatLimit : -FloatLimit;
		}
		if (Number < Min || Number > Max)
		{
			// The message shows the value as given, not as snapped.
			OutError = FString::Printf(TEXT("'%s' must be %s (got %s)"), *Key, *RangeText(Min, Max), *DescribeJsonValue(Value));
			return false;
		}
		OutNumber = Number;
		return true;
	}

	bool ReadNumber(const FJsonObject& Keys, const TCHAR* Key, double Min, double Max, double& OutNumber, FString& OutError)
	{
		// A missing field arrives as null and fails with "must be a number (got null)".
		return ReadNumberValue(Keys.TryGetField(Key), Key, Min, Max, OutNumber, OutError);
	}

	bool HasColourShape(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid())
		{
			return false;
		}
		if (Value->Type == EJson::Array)
		{
			// An array of 3 or 4 elements has the shape whatever the elements are; each is read as
			// a number later. An object needs r, g and b, and a is optional.
			const int32 Parts = Value->AsArray().Num();
			return Parts == 3 || Parts == 4;
		}
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value->Type == EJson::Object && Value->TryGetObject(Object) && Object && Object->IsValid()
			&& (*Object)->HasField(TEXT("r")) && (*Object)->HasField(TEXT("g")) && (*Object)->HasField(TEXT("b"));
	}

	bool ReadColourValue(const TSharedPtr<FJsonValue>& Value, const FString& Key, FLinearColor& OutColour, FString& OutError)
	{
		if (!HasColourShape(Value))
		{
			OutError = FString::Printf(TEXT("'%s' must be [r,g,b], [r,g,b,a] or {\"r\",\"g\",\"b\",\"a\"} (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		const TCHAR* const Channels[4] = {TEXT("r"), TEXT("g"), TEXT("b"), TEXT("a")};
		TSharedPtr<FJsonValue> Parts[4];
		if (Value->Type == EJson::Array)
		{
			const TArray<TSharedPtr<FJsonValue>>& Elements = Value->AsArray();
			for (int32 Index = 0; Index < Elements.Num(); ++Index)
			{
				Parts[Index] = Elements[Index];
			}
		}
		else
		{
			const TSharedPtr<FJsonObject> Object = Value->AsObject();
			for (int32 Index = 0; Index < 4; ++Index)
			{
				Parts[Index] = Object->TryGetField(Channels[Index]);
			}
		}
		// Alpha defaults to 1 when absent. An array element that is null is still read and fails.
		double Components[4] = {0.0, 0.0, 0.0, 1.0};
		for (int32 Index = 0; Index < 4; ++Index)
		{
			// Each channel is kept within ±FloatLimit, so the float cast cannot overflow. The key
			// in messages reads like "color.a".
			if (Parts[Index].IsValid() && !ReadNumberValue(Parts[Index], FString::Printf(TEXT("%s.%s"), *Key, Channels[Index]), -FloatLimit, FloatLimit, Components[Index], OutError))
			{
				return false;
			}
		}
		OutColour = FLinearColor((float)Components[0], (float)Components[1], (float)Components[2], (float)Components[3]);
		return true;
	}

	void GetPropertyNumberRange(const FProperty* Property, double& OutMin, double& OutMax)
	{
		// Float, non-numeric and unlisted numeric types (such as int8, int16, uint16 and uint64)
		// keep ±FloatLimit.
		const FNumericProperty* Numeric = CastField<FNumericProperty>(Property);
		// The float limit itself, to the last bit: a value a float holds must be accepted back as read.
		OutMin = -FloatLimit;
		OutMax = FloatLimit;
		if (Numeric == nullptr)
		{
			return;
		}
		if (Property->IsA<FDoubleProperty>())
		{
			OutMin = -1.7976931348623157e+308;
			OutMax = 1.7976931348623157e+308;
		}
		else if (Property->IsA<FByteProperty>())
		{
			OutMin = 0.0;
			OutMax = 255.0;
		}
		else if (Property->IsA<FIntProperty>())
		{
			OutMin = -2147483648.0;
			OutMax = 2147483647.0;
		}
		else if (Property->IsA<FInt64Property>())
		{
			OutMin = -9223372036854775808.0;
			OutMax = 9223372036854775807.0;
		}
		else if (Property->IsA<FUInt32Property>())
		{
			OutMin = 0.0;
			OutMax = 4294967295.0;
		}
		double Clamp = 0.0;
		// Clamp meta data only narrows. A byte with ClampMin "10" gets 10 to 255, and ClampMax
		// "1000" leaves 255. Meta data that does not parse is ignored.
		if (Property->HasMetaData(TEXT("ClampMin")) && ParseNumberText(Property->GetMetaData(TEXT("ClampMin")), Clamp))
		{
			OutMin = FMath::Max(OutMin, Clamp);
		}
		if (Property->HasMetaData(TEXT("ClampMax")) && ParseNumberText(Property->GetMetaData(TEXT("ClampMax")), Clamp))
		{
			OutMax = FMath::Min(OutMax, Clamp);
		}
	}

	bool CheckNumberForProperty(const FProperty* Property, const TSharedPtr<FJsonValue>& Value, const FString& Key, FString& OutError)
	{
		const FNumericProperty* Numeric = CastField<FNumericProperty>(Property);
		// Non-numeric and enum-backed properties pass here and are left to other checks.
		if (Numeric == nullptr || Numeric->IsEnum())
		{
			return true;
		}
		double Min = 0.0;
		double Max = 0.0;
		GetPropertyNumberRange(Property, Min, Max);
		double Number = 0.0;
		if (!ReadNumberValue(Value, Key, Min, Max, Number, OutError))
		{
			return false;
		}
		// Integer properties need whole numbers after the range check: "1e3" passes for an int and
		// 2.5 fails.
		if (!Numeric->IsFloatingPoint() && Number != FMath::FloorToDouble(Number))
		{
			OutError = FString::Printf(TEXT("'%s' must be a whole number (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		return true;
	}

	bool IsValueFinite(const FProperty* Property, const void* ValuePtr)
	{
		// A null property or pointer counts as finite.
		if (Property == nullptr || ValuePtr == nullptr)
		{
			return true;
		}
		if (const FNumericProperty* Numeric = CastField<FNumericProperty>(Property))
		{
			// Integer values are always finite.
			return !Numeric->IsFloatingPoint() || FMath::IsFinite(Numeric->GetFloatingPointPropertyValue(ValuePtr));
		}
		if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
		{
			// Walks every field of the struct, and each element of a field's fixed array.
			for (const FProperty* Inner = Struct->Struct ? Struct->Struct->PropertyLink : nullptr; Inner; Inner = Inner->PropertyLinkNext)
			{
				for (int32 Index = 0; Index < Inner->ArrayDim; ++Index)
				{
					if (!IsValueFinite(Inner, Inner->ContainerPtrToValuePtr<void>(ValuePtr, Index)))
					{
						return false;
					}
				}
			}
			return true;
		}
		// Arrays, sets and maps are checked element by element, maps on both key and value. Other
		// property types count as finite.
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			FScriptArrayHelper Helper(Array, ValuePtr);
			for (int32 Index = 0; Index < Helper.Num(); ++Index)
			{
				if (!IsValueFinite(Array->Inner, Helper.GetRawPtr(Index)))
				{
					return false;
				}
			}
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			FScriptSetHelper Helper(Set, ValuePtr);
			for (int32 Index = 0; Index < Helper.Num(); ++Index)
			{
				if (!IsValueFinite(Set->ElementProp, Helper.GetElementPtr(Index)))
				{
					return false;
				}
			}
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			FScriptMapHelper Helper(Map, ValuePtr);
			for (int32 Index = 0; Index < Helper.Num(); ++Index)
			{
				if (!IsValueFinite(Map->KeyProp, Helper.GetKeyPtr(Index)) || !IsValueFinite(Map->ValueProp, Helper.GetValuePtr(Index)))
				{
					return false;
				}
			}
		}
		return true;
	}
}
