/*
 * Writes one property of a UObject from a JSON value, looked up by name. The property is found by
 * its exact engine name or, failing that, by a case-insensitive match over inherited and
 * deprecated properties. It is then refused unless the details panel could edit it. A writer is
 * chosen by property kind: float, double and int go through the number reader with range checks,
 * then bool, string, name, colour or vector struct, and hard object references loaded from an
 * asset path. Any failure leaves its text in OutError, and only a successful write marks the
 * package dirty.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "SorvanixMaterialForms.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <limits>

namespace
{
	/** By engine name first, then by name text with letter case ignored over every property, deprecated ones too. */
	FProperty* FindWritableCandidate(UClass* Class, const FString& PropertyName)
	{
		// An exact match is tried first, so it wins over a property whose name differs only in
		// letter case.
		if (FProperty* Found = Class->FindPropertyByName(FName(*PropertyName)))
		{
			return Found;
		}
		for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It; ++It)
		{
			if (It->GetName().Equals(PropertyName, ESearchCase::IgnoreCase))
			{
				return *It;
			}
		}
		return nullptr;
	}

	/** A request may write what the details panel lets a user edit: nothing read-only, transient or deprecated. */
	bool IsEditableFromRequest(const FProperty* Property)
	{
		// Deprecated properties reachable through the case-insensitive search are refused here, as
		// are read-only and transient ones.
		return Property->HasAnyPropertyFlags(CPF_Edit) && !Property->HasAnyPropertyFlags(CPF_EditConst | CPF_Transient | CPF_Deprecated);
	}

	bool WriteStruct(UObject* Object, FStructProperty* Property, const TSharedPtr<FJsonValue>& Value, FString& OutError)
	{
		void* Address = Property->ContainerPtrToValuePtr<void>(Object);
		const bool bColour = Property->Struct == TBaseStructure<FLinearColor>::Get();
		const bool bVector = Property->Struct == TBaseStructure<FVector>::Get();
		if (!bColour && !bVector)
		{
			OutError = FString::Printf(TEXT("Unsupported struct property type '%s'"), *Property->Struct->GetName());
			return false;
		}
		if (!SorvanixToolArgs::HasColourShape(Value))
		{
			OutError = bColour ? TEXT("Expected [r,g,b,a] or {r,g,b,a} for color property") : TEXT("Expected [x,y,z] for vector property");
			return false;
		}
		// Colour and vector share the colour reader; a vector takes R, G and B as X, Y and Z, and
		// the alpha is dropped.
		FLinearColor Colour;
		if (!SorvanixToolArgs::ReadColourValue(Value, TEXT("value"), Colour, OutError))
		{
			return false;
		}
		if (bColour)
		{
			*(FLinearColor*)Address = Colour;
		}
		else
		{
			*(FVector*)Address = FVector((double)Colour.R, (double)Colour.G, (double)Colour.B);
		}
		return true;
	}

	bool WriteObject(UObject* Object, FObjectPropertyBase* Property, const FString& RequestedName, const TSharedPtr<FJsonValue>& Value, FString& OutError)
	{
		const FString Path = Value->AsString();
		UObject* Loaded = nullptr;
		// An empty path clears the reference, because Loaded stays null and is written as such.
		if (!Path.IsEmpty())
		{
			Loaded = SorvanixUtils::LoadAssetAtPath(Property->PropertyClass, Path);
			if (!Loaded)
			{
				OutError = FString::Printf(TEXT("Could not load asset '%s' for property '%s'"), *Path, *RequestedName);
				return false;
			}
		}
		Property->SetObjectPropertyValue(Property->ContainerPtrToValuePtr<void>(Object), Loaded);
		return true;
	}

	/**
	 * Writes the numeric kinds through the one number reader (a number or a number's text, finite,
	 * in the property's range; never "abc", true, null or [1] read as 0). Whole-number properties
	 * take the number cut toward zero. bOutHandled is false for a kind that is no number.
	 */
	bool WriteNumber(UObject* Object, FProperty* Property, const TSharedPtr<FJsonValue>& Value, bool& bOutHandled, FString& OutError)
	{
		FNumericProperty* Numeric = CastField<FNumericProperty>(Property);
		// Only float, double and int32 properties qualify. Byte, int64 and enum-backed numbers
		// fall through to the kind chain in SetObjectPropertyFromJson, where nothing else matches
		// them, so they end in the unsupported-type error.
		bOutHandled = Numeric != nullptr && !Numeric->IsEnum() && (Property->IsA<FFloatProperty>() || Property->IsA<FDoubleProperty>() || Property->IsA<FIntProperty>());
		if (!bOutHandled)
		{
			return false;
		}
		double Min = 0.0;
		double Max = 0.0;
		SorvanixToolArgs::GetPropertyNumberRange(Property, Min, Max);
		// A whole-number property takes the number cut toward zero: the cut, not the fraction, must be in range.
		const bool bWhole = !Numeric->IsFloatingPoint();
		double Number = 0.0;
		// For a whole-number property the first read accepts any finite double. For example, 3.7
		// with a range of [0,3] reads, is cut to 3 and passes.
		bool bRead = SorvanixToolArgs::ReadNumberValue(Value, TEXT("value"), bWhole ? -std::numeric_limits<double>::max() : Min, bWhole ? std::numeric_limits<double>::max() : Max, Number, OutError);
		// Example: 12.9 into an int ranged [0,10] cuts to 12 and fails the range test, so the
		// second read against [0,10] rejects 12.9 and writes the reader's message.
		if (bRead && bWhole)
		{
			Number = FMath::TruncToDouble(Number);
			// Out of range once cut means out of range as sent; the reader words the refusal.
			bRead = (Number >= Min && Number <= Max) || SorvanixToolArgs::ReadNumberValue(Value, TEXT("value"), Min, Max, Number, OutError);
		}
		if (!bRead)
		{
			// The property's engine name is appended here, and it can differ in letter case from
			// the name requested.
			OutError = FString::Printf(TEXT("%s for property '%s'"), *OutError, *Property->GetName());
			return false;
		}
		void* Address = Property->ContainerPtrToValuePtr<void>(Object);
		if (Numeric->IsFloatingPoint())
		{
			Numeric->SetFloatingPointPropertyValue(Address, Number);
		}
		else
		{
			// The value was already cut and range-checked, so this conversion is exact.
			Numeric->SetIntPropertyValue(Address, (int64)Number);
		}
		return true;
	}
}

namespace SorvanixMaterials
{
	bool ParseLinearColorJson(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColor)
	{
		FString Error;
		// Only success matters to callers of this helper, so the reader's error text is discarded.
		return SorvanixToolArgs::ReadColourValue(Value, TEXT("value"), OutColor, Error);
	}

	bool SetObjectPropertyFromJson(UObject* Object, const FString& PropertyName, const TSharedPtr<FJsonValue>& Value, FString& OutError)
	{
		FProperty* Property = FindWritableCandidate(Object->GetClass(), PropertyName);
		if (!Property)
		{
			OutError = FString::Printf(TEXT("'%s' has no property '%s'"), *Object->GetClass()->GetName(), *PropertyName);
			return false;
		}
		if (!IsEditableFromRequest(Property))
		{
			OutError = FString::Printf(TEXT("Property '%s' of %s is not editable"), *Property->GetName(), *Object->GetClass()->GetName());
			return false;
		}
		bool bHandled = false;
		// WriteNumber runs first for every property. bHandled says whether its result stands or
		// the kind chain below decides.
		bool bWritten = WriteNumber(Object, Property, Value, bHandled, OutError);
		if (!bHandled)
		{
			if (FBoolProperty* Bool = CastField<FBoolProperty>(Property))
			{
				bool bValue = false;
				bWritten = SorvanixToolArgs::ReadBoolValue(Value, TEXT("value"), bValue, OutError);
				if (bWritten)
				{
					Bool->SetPropertyValue_InContainer(Object, bValue);
				}
				else
				{
					OutError = FString::Printf(TEXT("%s for property '%s'"), *OutError, *Property->GetName());
				}
			}
			else if (FStrProperty* String = CastField<FStrProperty>(Property))
			{
				// The value is taken as text with no shape check of its own, and the write always
				// counts as done.
				String->SetPropertyValue_InContainer(Object, Value->AsString());
				bWritten = true;
			}
			else if (FNameProperty* Name = CastField<FNameProperty>(Property))
			{
				Name->SetPropertyValue_InContainer(Object, FName(*Value->AsString()));
				bWritten = true;
			}
			else if (FStructProperty* Struct = CastField<FStructProperty>(Property))
			{
				bWritten = WriteStruct(Object, Struct, Value, OutError);
			}
			else if (FObjectPropertyBase* Reference = CastField<FObjectPropertyBase>(Property); Reference && !CastField<FSoftObjectProperty>(Property))
			{
				bWritten = WriteObject(Object, Reference, PropertyName, Value, OutError);
			}
			else
			{
				OutError = FString::Printf(TEXT("Unsupported property type for '%s'"), *PropertyName);
			}
		}
		if (bWritten)
		{
			// The package is marked dirty only after a write that succeeded; a failed write leaves
			// it untouched.
			Object->MarkPackageDirty();
		}
		return bWritten;
	}
}
