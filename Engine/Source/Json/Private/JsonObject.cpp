/*
 * Reads and writes fields in the object's map from names to shared JSON values. Getters read
 * through the stored value. Try getters return false when the field is missing, holds a null
 * pointer, or holds a value of another kind. Setters wrap a plain value in a new shared value and
 * add it with TMap::Add, which replaces any field of the same name. Getters that return references
 * fall back to function-local statics, so the reference outlives the call. The shared blocks of
 * values go to the JSON block pool.
 */
#include "Dom/JsonObject.h"

#include "JsonBlockPool.h"

#include <algorithm>
#include <cmath>

namespace
{
	// One lookup shared by every numeric overload: a missing field or a null pointer gives false
	// before TryGetNumber runs, so OutNumber is only ever written by TryGetNumber.
	template <typename NumberType>
	bool TryGetNumberFieldAs(const FJsonObject& Object, const FString& FieldName, NumberType& OutNumber)
	{
		const TSharedPtr<FJsonValue>* Field = Object.Values.Find(FieldName);
		return Field != nullptr && Field->IsValid() && (*Field)->TryGetNumber(OutNumber);
	}

	// GetArrayField returns a reference, so a missing or non-array field needs an empty array that
	// lives past the call; it is built once on first use.
	const TArray<TSharedPtr<FJsonValue>>& EmptyArray()
	{
		static const TArray<TSharedPtr<FJsonValue>> Empty;
		return Empty;
	}

	// The null object GetObjectField hands back by reference for a missing or non-object field.
	const TSharedPtr<FJsonObject>& NullObject()
	{
		static const TSharedPtr<FJsonObject> Null;
		return Null;
	}
}

// One null value made on the first call and shared by every caller afterwards.
const TSharedPtr<FJsonValue>& FJsonObject::GetNullValue()
{
	static const TSharedPtr<FJsonValue> Null = MakeShared<FJsonValueNull>();
	return Null;
}

// Unlike HasField, this hands back whatever is stored, so a field set to a null pointer returns
// that null pointer just as a missing one would.
TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr ? *Field : TSharedPtr<FJsonValue>();
}

// A field holding a null pointer counts as absent here, though it is still a key of the map.
bool FJsonObject::HasField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr && Field->IsValid();
}

// Value is stored as given, null included, replacing any field of the same name.
void FJsonObject::SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value)
{
	Values.Add(FieldName, Value);
}

void FJsonObject::RemoveField(const FString& FieldName)
{
	Values.Remove(FieldName);
}

double FJsonObject::GetNumberField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsNumber();
}

int32 FJsonObject::GetIntegerField(const FString& FieldName) const
{
	const double Number = GetNumberField(FieldName);
	// Number == Number is false only for NaN, which becomes 0.
	if (!(Number == Number))
	{
		return 0;
	}
	// Truncates toward zero, then clamps before the cast so an out-of-range double never reaches
	// int32: 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647, and negative infinity gives
	// MIN_int32.
	return int32(std::clamp(std::trunc(Number), double(MIN_int32), double(MAX_int32)));
}

// Each overload forwards to the template; any range or kind check for the target type rests with
// FJsonValue::TryGetNumber.
bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, float& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int8& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int16& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int32& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int64& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint8& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint16& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint32& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint64& OutNumber) const { return TryGetNumberFieldAs(*this, FieldName, OutNumber); }

void FJsonObject::SetNumberField(const FString& FieldName, double Number)
{
	Values.Add(FieldName, MakeShared<FJsonValueNumber>(Number));
}

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsString();
}

bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr && Field->IsValid() && (*Field)->TryGetString(OutString);
}

// OutString is left untouched on failure; on success it points at the text held by the stored
// value rather than at a copy.
bool FJsonObject::TryGetStringFieldRef(const FString& FieldName, const FString*& OutString) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	const FString* Text = Field != nullptr && Field->IsValid() ? (*Field)->TryGetStringRef() : nullptr;
	if (Text == nullptr)
	{
		return false;
	}
	OutString = Text;
	return true;
}

// Elements are appended to OutArray without clearing it first, and one element that is not a
// string stops the loop with false after the earlier ones were added: ["a", 1] adds "a" and
// returns false.
bool FJsonObject::TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (Field == nullptr || !Field->IsValid() || !(*Field)->TryGetArray(Array))
	{
		return false;
	}
	for (const TSharedPtr<FJsonValue>& Element : *Array)
	{
		FString Text;
		if (!Element.IsValid() || !Element->TryGetString(Text))
		{
			return false;
		}
		OutArray.Add(MoveTemp(Text));
	}
	return true;
}

void FJsonObject::SetStringField(const FString& FieldName, const FString& StringValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueString>(StringValue));
}

bool FJsonObject::GetBoolField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsBool();
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr && Field->IsValid() && (*Field)->TryGetBool(OutBool);
}

void FJsonObject::SetBoolField(const FString& FieldName, bool bValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueBoolean>(bValue));
}

const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	return TryGetArrayField(FieldName, Array) ? *Array : EmptyArray();
}

bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr && Field->IsValid() && (*Field)->TryGetArray(OutArray);
}

void FJsonObject::SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(Array));
}

void FJsonObject::SetArrayField(const FString& FieldName, TArray<TSharedPtr<FJsonValue>>&& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(MoveTemp(Array)));
}

const TSharedPtr<FJsonObject>& FJsonObject::GetObjectField(const FString& FieldName) const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	return TryGetObjectField(FieldName, Object) ? *Object : NullObject();
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr && Field->IsValid() && (*Field)->TryGetObject(OutObject);
}

// Copies the shared pointer on success only; OutObject keeps its old value on failure.
bool FJsonObject::TryGetObjectField(const FString& FieldName, TSharedPtr<FJsonObject>& OutObject) const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!TryGetObjectField(FieldName, Object))
	{
		return false;
	}
	OutObject = *Object;
	return true;
}

// A null object is stored as a JSON null value, not as a null pointer, so HasField reports the
// field as present.
void FJsonObject::SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject)
{
	if (JsonObject.IsValid())
	{
		Values.Add(FieldName, MakeShared<FJsonValueObject>(JsonObject));
	}
	else
	{
		Values.Add(FieldName, MakeShared<FJsonValueNull>());
	}
}

// The pool picks a size class from Size, so FreeSharedBlock must be given the same Size this block
// was allocated with.
void* FJsonObject::AllocateSharedBlock(SIZE_T Size)
{
	return UE::Json::Private::BlockPool::Allocate(Size);
}

void FJsonObject::FreeSharedBlock(void* Block, SIZE_T Size)
{
	UE::Json::Private::BlockPool::Free(Block, Size);
}
