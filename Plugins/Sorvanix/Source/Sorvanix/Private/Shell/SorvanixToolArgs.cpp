#include "Shell/SorvanixToolArgs.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/UnrealType.h"

#include <cstdlib>
#include <string>

namespace
{
	bool IsDigit(TCHAR Char)
	{
		return Char >= TEXT('0') && Char <= TEXT('9');
	}

	/** Skips the digits at Index; whether there was at least one. */
	bool SkipDigits(const FString& Text, int32& Index)
	{
		const int32 Start = Index;
		while (Index < Text.Len() && IsDigit(Text[Index]))
		{
			++Index;
		}
		return Index > Start;
	}

	FString DescribeJsonValue(const TSharedPtr<FJsonValue>& Value)
	{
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
			return FString::Printf(TEXT("\"%s\""), *SorvanixUtils::EscapeControlCharacters(Value->AsString()));
		default:
			return FString::Printf(TEXT("%.17g"), Value->AsNumber());
		}
	}

	FString RangeText(double Min, double Max)
	{
		return FString::Printf(TEXT("between %.9g and %.9g"), Min, Max);
	}
}

namespace SorvanixToolArgs
{
	const TCHAR* const NotAnOperationMessage = TEXT("operation is not an object");

	const FJsonObject* AsOperation(const TSharedPtr<FJsonValue>& Element)
	{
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
			if (Text[Index] < 0x20 || Text[Index] == 0x7F)
			{
				return true;
			}
		}
		return false;
	}

	bool ReadName(const FJsonObject& Keys, const TCHAR* Key, FString& OutText, FString& OutError)
	{
		OutText.Reset();
		const TSharedPtr<FJsonValue> Value = Keys.TryGetField(Key);
		if (!Value.IsValid() || Value->Type == EJson::None || Value->Type == EJson::Null)
		{
			return true;
		}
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

	bool ParseNumberText(const FString& InText, double& OutNumber)
	{
		const FString Text = InText.TrimStartAndEnd();
		int32 Index = 0;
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
		if (Index != Text.Len())
		{
			return false;
		}
		// strtod, not Atod: a number too large for a double must read as infinity (and be refused), not as 0.
		std::string Ascii;
		for (int32 Char = 0; Char < Text.Len(); ++Char)
		{
			Ascii.push_back((char)Text[Char]);
		}
		OutNumber = std::strtod(Ascii.c_str(), nullptr);
		return true;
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
			bIsNumber = ParseNumberText(Value->AsString(), Number);
		}
		if (!bIsNumber)
		{
			OutError = FString::Printf(TEXT("'%s' must be a number (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		if (!FMath::IsFinite(Number))
		{
			OutError = FString::Printf(TEXT("'%s' must be a finite number (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		if (Number < Min || Number > Max)
		{
			OutError = FString::Printf(TEXT("'%s' must be %s (got %s)"), *Key, *RangeText(Min, Max), *DescribeJsonValue(Value));
			return false;
		}
		OutNumber = Number;
		return true;
	}

	bool ReadNumber(const FJsonObject& Keys, const TCHAR* Key, double Min, double Max, double& OutNumber, FString& OutError)
	{
		return ReadNumberValue(Keys.TryGetField(Key), Key, Min, Max, OutNumber, OutError);
	}

	void GetPropertyNumberRange(const FProperty* Property, double& OutMin, double& OutMax)
	{
		const FNumericProperty* Numeric = CastField<FNumericProperty>(Property);
		OutMin = -3.402823466e+38;
		OutMax = 3.402823466e+38;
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
		if (!Numeric->IsFloatingPoint() && Number != FMath::FloorToDouble(Number))
		{
			OutError = FString::Printf(TEXT("'%s' must be a whole number (got %s)"), *Key, *DescribeJsonValue(Value));
			return false;
		}
		return true;
	}

	bool IsValueFinite(const FProperty* Property, const void* ValuePtr)
	{
		if (Property == nullptr || ValuePtr == nullptr)
		{
			return true;
		}
		if (const FNumericProperty* Numeric = CastField<FNumericProperty>(Property))
		{
			return !Numeric->IsFloatingPoint() || FMath::IsFinite(Numeric->GetFloatingPointPropertyValue(ValuePtr));
		}
		if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
		{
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
		return true;
	}
}
