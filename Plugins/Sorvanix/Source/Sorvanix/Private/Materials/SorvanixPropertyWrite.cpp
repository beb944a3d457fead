#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "SorvanixMaterialForms.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	/** By engine name first, then by name text with letter case ignored over every property, deprecated ones too. */
	FProperty* FindWritableCandidate(UClass* Class, const FString& PropertyName)
	{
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
		return Property->HasAnyPropertyFlags(CPF_Edit) && !Property->HasAnyPropertyFlags(CPF_EditConst | CPF_Transient | CPF_Deprecated);
	}

	bool IsWholeNumberInRange(double Value)
	{
		return FMath::IsFinite(Value) && Value > (double)MIN_int32 - 1.0 && Value < (double)MAX_int32 + 1.0;
	}

	bool ColourIsFinite(const FLinearColor& Colour)
	{
		return FMath::IsFinite(Colour.R) && FMath::IsFinite(Colour.G) && FMath::IsFinite(Colour.B) && FMath::IsFinite(Colour.A);
	}

	/** Reads one colour component; a value that does not fit a float turns into infinity and is refused later. */
	float Component(double Value)
	{
		return SorvanixMaterials::IsFiniteFloat(Value) ? (float)Value : std::numeric_limits<float>::infinity();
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
		FLinearColor Colour;
		if (!SorvanixMaterials::ParseLinearColorJson(Value, Colour))
		{
			OutError = bColour ? TEXT("Expected [r,g,b,a] or {r,g,b,a} for color property") : TEXT("Expected [x,y,z] for vector property");
			return false;
		}
		if (!ColourIsFinite(Colour))
		{
			OutError = FString::Printf(TEXT("Components of '%s' must be finite numbers within the float range"), *Property->GetName());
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
		if (!Path.IsEmpty())
		{
			// A path holding a NUL would reach the loader cut short and could name another asset.
			const bool bWhole = FCString::Strlen(*Path) == Path.Len();
			Loaded = bWhole ? StaticLoadObject(Property->PropertyClass, nullptr, *Path) : nullptr;
			if (!Loaded)
			{
				OutError = FString::Printf(TEXT("Could not load asset '%s' for property '%s'"), *Path, *RequestedName);
				return false;
			}
		}
		Property->SetObjectPropertyValue(Property->ContainerPtrToValuePtr<void>(Object), Loaded);
		return true;
	}

	/** Writes the numeric kinds; false with OutError for a number that does not fit, or a kind that is no number. */
	bool WriteNumber(UObject* Object, FProperty* Property, const TSharedPtr<FJsonValue>& Value, bool& bOutHandled, FString& OutError)
	{
		bOutHandled = true;
		const double Number = Value->AsNumber();
		if (FFloatProperty* Float = CastField<FFloatProperty>(Property))
		{
			if (!SorvanixMaterials::IsFiniteFloat(Number))
			{
				OutError = FString::Printf(TEXT("Value for '%s' must be a finite number within the float range"), *Property->GetName());
				return false;
			}
			Float->SetPropertyValue_InContainer(Object, (float)Number);
			return true;
		}
		if (FDoubleProperty* Double = CastField<FDoubleProperty>(Property))
		{
			if (!FMath::IsFinite(Number))
			{
				OutError = FString::Printf(TEXT("Value for '%s' must be a finite number"), *Property->GetName());
				return false;
			}
			Double->SetPropertyValue_InContainer(Object, Number);
			return true;
		}
		if (FIntProperty* Int = CastField<FIntProperty>(Property))
		{
			if (!IsWholeNumberInRange(Number))
			{
				OutError = FString::Printf(TEXT("Value for '%s' must be a finite number within the 32-bit integer range"), *Property->GetName());
				return false;
			}
			Int->SetPropertyValue_InContainer(Object, (int32)Number);
			return true;
		}
		bOutHandled = false;
		return false;
	}
}

namespace SorvanixMaterials
{
	bool ParseLinearColorJson(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColor)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (Value->TryGetArray(Array))
		{
			if (Array->Num() < 3)
			{
				return false;
			}
			OutColor.R = Component((*Array)[0]->AsNumber());
			OutColor.G = Component((*Array)[1]->AsNumber());
			OutColor.B = Component((*Array)[2]->AsNumber());
			OutColor.A = Array->Num() >= 4 ? Component((*Array)[3]->AsNumber()) : 1.0f;
			return true;
		}
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (Value->TryGetObject(Object))
		{
			// An absent component reads as zero.
			double Number = 0.0;
			OutColor.R = (*Object)->TryGetNumberField(TEXT("r"), Number) ? Component(Number) : 0.0f;
			OutColor.G = (*Object)->TryGetNumberField(TEXT("g"), Number) ? Component(Number) : 0.0f;
			OutColor.B = (*Object)->TryGetNumberField(TEXT("b"), Number) ? Component(Number) : 0.0f;
			OutColor.A = (*Object)->TryGetNumberField(TEXT("a"), Number) ? Component(Number) : 1.0f;
			return true;
		}
		return false;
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
		bool bWritten = WriteNumber(Object, Property, Value, bHandled, OutError);
		if (!bHandled)
		{
			if (FBoolProperty* Bool = CastField<FBoolProperty>(Property))
			{
				Bool->SetPropertyValue_InContainer(Object, Value->AsBool());
				bWritten = true;
			}
			else if (FStrProperty* String = CastField<FStrProperty>(Property))
			{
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
			Object->MarkPackageDirty();
		}
		return bWritten;
	}
}
