/*
 * Implements how each JSON value subclass answers requests to read it as a number, string, bool,
 * array or object, plus deep equality and the pool-backed block allocation hooks. Each subclass
 * overrides the TryGet methods it can satisfy and reports success. The base class's As accessors
 * call those methods and fall back to zero, false, an empty string, a shared empty array or a null
 * object pointer when a read fails. All integer reads go through one template that takes the
 * double value, rounds it and checks it against the target type's range.
 */
#include "Dom/JsonValue.h"

#include "JsonBlockPool.h"

#include "Dom/JsonObject.h"
#include "JsonNumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
	// AsArray returns this by reference for non-arrays; being a function-local static it outlives
	// every call and is shared by all callers.
	const TArray<TSharedPtr<FJsonValue>>& EmptyArray()
	{
		static const TArray<TSharedPtr<FJsonValue>> Empty;
		return Empty;
	}

	// Plays the same role for AsObject: a lasting reference to an empty pointer.
	const TSharedPtr<FJsonObject>& NullObject()
	{
		static const TSharedPtr<FJsonObject> Null;
		return Null;
	}

	// Uses the same formatting as the writer, so reading a number as a string gives the text it
	// would be written as: 3.0 becomes "3", 0.0015 becomes "0.0015", and non-finite values become
	// "null".
	FString NumberToText(double Value)
	{
		char Text[UE::Json::Private::NumberTextCapacity];
		const int32 Length = UE::Json::Private::FormatDouble(Value, Text);
		return FString(Length, Text);
	}

	/** Strict JSON-number text to double (also used for numbers kept as text). */
	bool ParseNumberText(const FString& Text, double& OutNumber)
	{
		const int32 Length = Text.Len();
		// At most 512 characters fit the buffer below; from_chars takes an end pointer, so no
		// terminator is needed.
		if (Length == 0 || Length > 512)
		{
			return false;
		}
		char Ascii[513];
		for (int32 Index = 0; Index < Length; ++Index)
		{
			const TCHAR Char = (*Text)[Index];
			if (Char > 0x7F)
			{
				return false;
			}
			Ascii[Index] = char(Char);
		}
		// std::from_chars does not accept a leading '+', so one is skipped: "+1.5" reads as 1.5,
		// while "++1" still fails.
		const char* Begin = Ascii[0] == '+' ? Ascii + 1 : Ascii;
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(Begin, Ascii + Length, Value);
		// The whole text must be consumed, so "1.5x" fails; an out-of-range result is not treated
		// as a failure.
		if (Result.ptr != Ascii + Length || (Result.ec != std::errc() && Result.ec != std::errc::result_out_of_range))
		{
			return false;
		}
		OutNumber = Value;
		return true;
	}

	/** Engine-style integer reading: round half away from zero, refuse anything outside the type. */
	template <typename IntType>
	bool ConvertToInteger(const FJsonValue& Value, IntType& OutNumber)
	{
		double Number = 0.0;
		if (!Value.TryGetNumber(Number))
		{
			return false;
		}
		// std::round rounds halves away from zero: 2.5 gives 3, -2.5 gives -3. A NaN fails both
		// comparisons below and is refused.
		const double Rounded = std::round(Number);
		// The upper bound is exclusive and a power of two, so it is exact as a double.
		const double UpperExclusive = std::ldexp(1.0, std::numeric_limits<IntType>::digits);
		const double Lower = double(std::numeric_limits<IntType>::min());
		// For uint8 the accepted range is [0, 256): 255.4 gives 255, 255.5 rounds to 256 and is
		// refused. For int32, 2147483647.6 rounds to 2^31 and is refused.
		if (!(Rounded >= Lower && Rounded < UpperExclusive))
		{
			return false;
		}
		OutNumber = static_cast<IntType>(Rounded);
		return true;
	}

	bool TextToBool(const FString& Text, bool& OutBool)
	{
		// "true" and "false" match in any case, "1" and "0" only exactly; any other text, such as
		// "yes", fails and leaves OutBool unchanged.
		if (Text.Equals(TEXT("true"), ESearchCase::IgnoreCase) || Text.Equals(TEXT("1")))
		{
			OutBool = true;
			return true;
		}
		if (Text.Equals(TEXT("false"), ESearchCase::IgnoreCase) || Text.Equals(TEXT("0")))
		{
			OutBool = false;
			return true;
		}
		return false;
	}
}

double FJsonValue::AsNumber() const
{
	double Number = 0.0;
	return TryGetNumber(Number) ? Number : 0.0;
}

FString FJsonValue::AsString() const
{
	FString Text;
	if (!TryGetString(Text))
	{
		// Ensures a failed read yields an empty string even if the override wrote into Text before
		// failing.
		Text.Reset();
	}
	return Text;
}

bool FJsonValue::AsBool() const
{
	bool bValue = false;
	return TryGetBool(bValue) ? bValue : false;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	return TryGetArray(Array) ? *Array : EmptyArray();
}

const TSharedPtr<FJsonObject>& FJsonValue::AsObject() const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	return TryGetObject(Object) ? *Object : NullObject();
}

bool FJsonValue::TryGetNumber(float& OutNumber) const
{
	double Number = 0.0;
	if (!TryGetNumber(Number))
	{
		return false;
	}
	// Narrows without a range check; precision beyond float's is lost.
	OutNumber = float(Number);
	return true;
}

bool FJsonValue::TryGetNumber(int8& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(int16& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(int32& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(int64& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(uint8& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(uint16& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(uint32& OutNumber) const { return ConvertToInteger(*this, OutNumber); }
bool FJsonValue::TryGetNumber(uint64& OutNumber) const { return ConvertToInteger(*this, OutNumber); }

bool FJsonValue::CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs)
{
	if (Lhs.Type != Rhs.Type)
	{
		return false;
	}
	switch (Lhs.Type)
	{
	case EJson::None:
	case EJson::Null:
		return true;
	case EJson::String:
		// Strings compare ignoring case, so "Abc" equals "aBC".
		return Lhs.AsString().Equals(Rhs.AsString(), ESearchCase::IgnoreCase);
	case EJson::Number:
		// Goes through AsNumber, so number text that fails to parse compares as 0, and NaN never
		// equals itself.
		return Lhs.AsNumber() == Rhs.AsNumber();
	case EJson::Boolean:
		return Lhs.AsBool() == Rhs.AsBool();
	case EJson::Array:
	{
		const TArray<TSharedPtr<FJsonValue>>& LhsArray = Lhs.AsArray();
		const TArray<TSharedPtr<FJsonValue>>& RhsArray = Rhs.AsArray();
		if (LhsArray.Num() != RhsArray.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < LhsArray.Num(); ++Index)
		{
			const TSharedPtr<FJsonValue>& Left = LhsArray[Index];
			const TSharedPtr<FJsonValue>& Right = RhsArray[Index];
			// Order matters, and a null element equals only another null element.
			if (Left.IsValid() != Right.IsValid() || (Left.IsValid() && !CompareEqual(*Left, *Right)))
			{
				return false;
			}
		}
		return true;
	}
	case EJson::Object:
	{
		const TSharedPtr<FJsonObject>& LhsObject = Lhs.AsObject();
		const TSharedPtr<FJsonObject>& RhsObject = Rhs.AsObject();
		if (!LhsObject.IsValid() || !RhsObject.IsValid())
		{
			return LhsObject.IsValid() == RhsObject.IsValid();
		}
		// Equal counts plus every left key found on the right with an equal value; a key missing
		// on the right fails at once.
		if (LhsObject->Values.Num() != RhsObject->Values.Num())
		{
			return false;
		}
		for (const auto& Pair : LhsObject->Values)
		{
			const TSharedPtr<FJsonValue>* Right = RhsObject->Values.Find(Pair.Key);
			if (Right == nullptr || Pair.Value.IsValid() != Right->IsValid() || (Pair.Value.IsValid() && !CompareEqual(*Pair.Value, **Right)))
			{
				return false;
			}
		}
		return true;
	}
	}
	// Reached only for Type values outside the cases above.
	return false;
}

bool FJsonValueString::TryGetString(FString& OutString) const
{
	OutString = Value;
	return true;
}

bool FJsonValueString::TryGetNumber(double& OutNumber) const
{
	// IsNumeric decides acceptance and Atod converts; the empty string is refused explicitly.
	if (Value.IsEmpty() || !Value.IsNumeric())
	{
		return false;
	}
	OutNumber = FCString::Atod(*Value);
	return true;
}

bool FJsonValueString::TryGetBool(bool& OutBool) const
{
	return TextToBool(Value, OutBool);
}

bool FJsonValueNumber::TryGetString(FString& OutString) const
{
	OutString = NumberToText(Value);
	return true;
}

bool FJsonValueNumber::TryGetNumber(double& OutNumber) const
{
	OutNumber = Value;
	return true;
}

bool FJsonValueNumber::TryGetBool(bool& OutBool) const
{
	// Any value other than zero, NaN included, reads as true.
	OutBool = Value != 0.0;
	return true;
}

bool FJsonValueNumberString::TryGetString(FString& OutString) const
{
	OutString = Value;
	return true;
}

bool FJsonValueNumberString::TryGetNumber(double& OutNumber) const
{
	return ParseNumberText(Value, OutNumber);
}

bool FJsonValueNumberString::TryGetBool(bool& OutBool) const
{
	double Number = 0.0;
	// Numeric text is tried first, so "0.0" reads false and "2" true; only text that is not a
	// number falls back to the word forms.
	if (ParseNumberText(Value, Number))
	{
		OutBool = Number != 0.0;
		return true;
	}
	return TextToBool(Value, OutBool);
}

bool FJsonValueBoolean::TryGetString(FString& OutString) const
{
	OutString = bValue ? TEXT("true") : TEXT("false");
	return true;
}

bool FJsonValueBoolean::TryGetNumber(double& OutNumber) const
{
	OutNumber = bValue ? 1.0 : 0.0;
	return true;
}

bool FJsonValueBoolean::TryGetBool(bool& OutBool) const
{
	OutBool = bValue;
	return true;
}

bool FJsonValueArray::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	OutArray = &Value;
	return true;
}

bool FJsonValueArray::TryGetArray(TArray<TSharedPtr<FJsonValue>>*& OutArray)
{
	OutArray = &Value;
	return true;
}

bool FJsonValueObject::TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const
{
	OutObject = &Value;
	return true;
}

bool FJsonValueObject::TryGetObject(TSharedPtr<FJsonObject>*& OutObject)
{
	OutObject = &Value;
	return true;
}

void* FJsonValue::AllocateSharedBlock(SIZE_T Size)
{
	// Both hooks forward to the block pool, which is also given the block's size when freeing.
	return UE::Json::Private::BlockPool::Allocate(Size);
}

void FJsonValue::FreeSharedBlock(void* Block, SIZE_T Size)
{
	UE::Json::Private::BlockPool::Free(Block, Size);
}
