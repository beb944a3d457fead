#pragma once

#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"

class FJsonObject;

/**
 * One JSON value. The typed readers convert where the engine does: a number reads as its text,
 * a boolean as 1 or 0, a string as a number when it is numeric and as a boolean when it says
 * true/false/1/0. The As* readers return the type's empty value when the conversion fails.
 */
class FJsonValue
{
public:
	virtual ~FJsonValue() = default;

	FJsonValue(const FJsonValue&) = delete;
	FJsonValue& operator=(const FJsonValue&) = delete;

	EJson Type = EJson::None;

	double AsNumber() const;
	FString AsString() const;
	bool AsBool() const;
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	/** The object of an object value; a null pointer for every other kind. */
	const TSharedPtr<FJsonObject>& AsObject() const;

	virtual bool TryGetString(FString&) const { return false; }
	/**
	 * The stored text of a string value without copying it, else null (stand-in extension, for
	 * callers that only look). Unlike TryGetString, numbers and booleans give null: they have no
	 * stored text. The pointer lives as long as the value.
	 */
	virtual const FString* TryGetStringRef() const { return nullptr; }
	virtual bool TryGetNumber(double&) const { return false; }
	bool TryGetNumber(float& OutNumber) const;
	// Integers are rounded half away from zero; values outside the type's range are refused.
	bool TryGetNumber(int8& OutNumber) const;
	bool TryGetNumber(int16& OutNumber) const;
	bool TryGetNumber(int32& OutNumber) const;
	bool TryGetNumber(int64& OutNumber) const;
	bool TryGetNumber(uint8& OutNumber) const;
	bool TryGetNumber(uint16& OutNumber) const;
	bool TryGetNumber(uint32& OutNumber) const;
	bool TryGetNumber(uint64& OutNumber) const;
	virtual bool TryGetBool(bool&) const { return false; }
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*&) const { return false; }
	virtual bool TryGetArray(TArray<TSharedPtr<FJsonValue>>*&) { return false; }
	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*&) const { return false; }
	virtual bool TryGetObject(TSharedPtr<FJsonObject>*&) { return false; }

	bool IsNull() const { return Type == EJson::Null || Type == EJson::None; }

	/** Deep comparison; strings compare without regard to case, object keys are looked up. */
	static bool CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs);

	/**
	 * Storage of the block MakeShared makes for a value (stand-in extension): values come from a
	 * per-thread pool, because documents make and free them by the million. Not for direct use.
	 */
	static void* AllocateSharedBlock(SIZE_T Size);
	static void FreeSharedBlock(void* Block, SIZE_T Size);

protected:
	FJsonValue() = default;

	/** Set by values that keep a number as its original text, which the writers emit unchanged. */
	bool bNumberAsText = false;

	friend class FJsonSerializer;
};

class FJsonValueString : public FJsonValue
{
public:
	explicit FJsonValueString(const FString& InValue) : Value(InValue) { Type = EJson::String; }
	explicit FJsonValueString(FString&& InValue) : Value(MoveTemp(InValue)) { Type = EJson::String; }
	explicit FJsonValueString(const TCHAR* InValue) : Value(InValue) { Type = EJson::String; }

	using FJsonValue::TryGetNumber;
	virtual bool TryGetString(FString& OutString) const override;
	virtual const FString* TryGetStringRef() const override { return &Value; }
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	FString Value;

	friend class FJsonSerializer;
};

class FJsonValueNumber : public FJsonValue
{
public:
	explicit FJsonValueNumber(double InValue) : Value(InValue) { Type = EJson::Number; }

	using FJsonValue::TryGetNumber;
	virtual bool TryGetString(FString& OutString) const override;
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	double Value;

	friend class FJsonSerializer;
};

/** A number kept as the text it was given, so that digits beyond a double's precision survive. */
class FJsonValueNumberString : public FJsonValue
{
public:
	explicit FJsonValueNumberString(const FString& InValue) : Value(InValue)
	{
		Type = EJson::Number;
		bNumberAsText = true;
	}

	using FJsonValue::TryGetNumber;
	virtual bool TryGetString(FString& OutString) const override;
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	FString Value;

	friend class FJsonSerializer;
};

class FJsonValueBoolean : public FJsonValue
{
public:
	explicit FJsonValueBoolean(bool bInValue) : bValue(bInValue) { Type = EJson::Boolean; }

	using FJsonValue::TryGetNumber;
	virtual bool TryGetString(FString& OutString) const override;
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	bool bValue;

	friend class FJsonSerializer;
};

class FJsonValueArray : public FJsonValue
{
public:
	explicit FJsonValueArray(const TArray<TSharedPtr<FJsonValue>>& InArray) : Value(InArray) { Type = EJson::Array; }
	explicit FJsonValueArray(TArray<TSharedPtr<FJsonValue>>&& InArray) : Value(MoveTemp(InArray)) { Type = EJson::Array; }

	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override;
	virtual bool TryGetArray(TArray<TSharedPtr<FJsonValue>>*& OutArray) override;

protected:
	TArray<TSharedPtr<FJsonValue>> Value;

	friend class FJsonSerializer;
};

class FJsonValueObject : public FJsonValue
{
public:
	explicit FJsonValueObject(TSharedPtr<FJsonObject> InObject) : Value(MoveTemp(InObject)) { Type = EJson::Object; }

	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const override;
	virtual bool TryGetObject(TSharedPtr<FJsonObject>*& OutObject) override;

protected:
	TSharedPtr<FJsonObject> Value;

	friend class FJsonSerializer;
};

class FJsonValueNull : public FJsonValue
{
public:
	FJsonValueNull() { Type = EJson::Null; }
};
