#include "Shell/SorvanixNameRules.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Kismet2/Kismet2NameValidators.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"

namespace
{
	bool CheckNoNulInValue(const FString& Place, const TSharedPtr<FJsonValue>& Value, FString& OutError);

	bool CheckNoNulInObject(const FString& Prefix, const FJsonObject& Object, FString& OutError)
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Object.Values)
		{
			if (!CheckNoNulInValue(Prefix + Field.Key, Field.Value, OutError))
			{
				return false;
			}
		}
		return true;
	}

	bool CheckNoNulInValue(const FString& Place, const TSharedPtr<FJsonValue>& Value, FString& OutError)
	{
		if (!Value.IsValid())
		{
			return true;
		}
		if (Value->Type == EJson::String)
		{
			const FString Text = Value->AsString();
			int32 Found = INDEX_NONE;
			if (Text.FindChar(TCHAR(0), Found))
			{
				OutError = FString::Printf(TEXT("'%s' must not contain the NUL character (got \"%s\")"), *Place, *SorvanixUtils::EscapeControlCharacters(Text));
				return false;
			}
			return true;
		}
		if (Value->Type == EJson::Object)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			return !Value->TryGetObject(Object) || Object == nullptr || !Object->IsValid() || CheckNoNulInObject(Place + TEXT("."), **Object, OutError);
		}
		if (Value->Type == EJson::Array)
		{
			const TArray<TSharedPtr<FJsonValue>>& Elements = Value->AsArray();
			for (int32 Index = 0; Index < Elements.Num(); ++Index)
			{
				if (!CheckNoNulInValue(FString::Printf(TEXT("%s[%d]"), *Place, Index), Elements[Index], OutError))
				{
					return false;
				}
			}
		}
		return true;
	}
}

namespace SorvanixNameRules
{
	FString WhyNotValueName(const FString& Name, const TCHAR* Refused)
	{
		if (Name.IsEmpty())
		{
			return TEXT("Name cannot be empty.");
		}
		if (SorvanixToolArgs::HasControlCharacter(Name))
		{
			return TEXT("Name cannot contain control characters.");
		}
		if (FChar::IsWhitespace(Name[0]) || FChar::IsWhitespace(Name[Name.Len() - 1]))
		{
			return TEXT("Name cannot begin or end with a blank.");
		}
		if (Name.Equals(TEXT("None"), ESearchCase::IgnoreCase))
		{
			return TEXT("'None' means no name.");
		}
		if (Name.Len() >= FKismetNameValidator::GetMaximumNameLength())
		{
			return FString::Printf(TEXT("Names must have fewer than %d characters."), FKismetNameValidator::GetMaximumNameLength());
		}
		for (const TCHAR* Invalid = Refused; *Invalid; ++Invalid)
		{
			int32 Found = INDEX_NONE;
			if (Name.FindChar(*Invalid, Found))
			{
				return FString::Printf(TEXT("Name cannot contain the following characters: %s"), *SorvanixUtils::EscapeControlCharacters(Refused));
			}
		}
		return FString();
	}

	FString WhyNotObjectName(const FString& Name)
	{
		return WhyNotValueName(Name, UE_BLUEPRINT_INVALID_NAME_CHARACTERS);
	}

	bool CheckNoNulInRequest(const FJsonObject& Body, FString& OutError)
	{
		return CheckNoNulInObject(FString(), Body, OutError);
	}
}
