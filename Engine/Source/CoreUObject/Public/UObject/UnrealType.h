/*
 * Describes reflected data: each property kind knows how to place, build, destroy, copy, compare
 * and write as text a value stored at an offset inside a container. FProperty holds the layout and
 * the virtual operations, TProperty fills in value lifetime for kinds backed by one C++ type, and
 * the object, struct, enum, container and delegate kinds add the types they refer to. Container
 * values reach their storage only through an FScriptContainerOps table, which the array, set and
 * map helpers call. TFieldIterator walks a struct's properties, or a class's functions and
 * optionally its interfaces', then repeats for each super struct.
 */
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/Class.h"
#include "UObject/Field.h"
#include "UObject/GarbageCollection.h"

#include <new>

class FOutputDevice;
struct FSoftObjectPtr;
struct FScriptInterface;
struct FScriptDelegate;
struct FMulticastScriptDelegate;

/**
 * A reflected data member. A property knows where its value lives in its container (Offset), how
 * to construct, destroy, copy, compare, export and import it, and carries flags and metadata.
 * ArrayDim > 1 is a C-style fixed array of elements.
 */
class FProperty : public FField
{
	DECLARE_FIELD(FProperty, FField, CASTCLASS_FProperty)
public:
	FProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags = RF_NoFlags);

	// Element count of the value: 1 for a plain member, N for a C-style array such as int32 X[4]
	// (ArrayDim 4); the TProperty lifetime loops and CopyCompleteValue cover this many elements.
	int32 ArrayDim = 1;
	// Bytes per element, also the stride between elements of a fixed array; TProperty sets it to
	// sizeof its C++ type, and it stays 0 for a kind that never sets it.
	int32 ElementSize = 0;
	EPropertyFlags PropertyFlags = CPF_None;
	FName RepNotifyFunc;
	/** Next in the owner struct's PropertyLink chain. */
	FProperty* PropertyLinkNext = nullptr;

	// Whole footprint in the container: int32 X[4] gives 4 * 4 = 16 bytes.
	int32 GetSize() const { return ArrayDim * ElementSize; }
	int32 GetElementSize() const { return ElementSize; }
	// 1 unless a kind overrides it; TProperty uses alignof of its C++ type, the bool kind its
	// storing size.
	virtual int32 GetMinAlignment() const { return 1; }
	// All three offset getters return the same Offset_Internal; the names only mark what the
	// caller uses it for.
	int32 GetOffset_ForInternal() const { return Offset_Internal; }
	int32 GetOffset_ForUFunction() const { return Offset_Internal; }
	int32 GetOffset_ForDebug() const { return Offset_Internal; }
	/** Sets the offset of a C++ member (registrar) or of a generically stored value (linker). */
	void SetOffset_Internal(int32 NewOffset) { Offset_Internal = NewOffset; }
	/** True when the value is a member of a C++ type rather than laid out by StaticLink. */
	bool IsNativeMember() const { return bNativeMember; }
	void SetNativeMember(bool bInNative) { bNativeMember = bInNative; }

	EPropertyFlags GetPropertyFlags() const { return PropertyFlags; }
	// Adds flags with OR and never clears any; ClearPropertyFlags is the only way to remove one.
	void SetPropertyFlags(EPropertyFlags NewFlags) { PropertyFlags |= NewFlags; }
	void ClearPropertyFlags(EPropertyFlags NewFlags) { PropertyFlags &= ~NewFlags; }
	// With CPF_None as the mask, HasAnyPropertyFlags is false and HasAllPropertyFlags is true.
	bool HasAnyPropertyFlags(EPropertyFlags FlagsToCheck) const { return (PropertyFlags & FlagsToCheck) != CPF_None; }
	bool HasAllPropertyFlags(EPropertyFlags FlagsToCheck) const { return (PropertyFlags & FlagsToCheck) == FlagsToCheck; }
	/** Whether text export/import touches this property under the given port flags. */
	bool ShouldPort(uint32 PortFlags = 0) const;

	// Address of element ArrayIndex: container + Offset_Internal + ElementSize * ArrayIndex. For
	// example, offset 8, element size 4 and index 2 give container + 16. ArrayIndex is not checked
	// against ArrayDim, and ValueType is only a cast.
	template <typename ValueType>
	ValueType* ContainerPtrToValuePtr(void* ContainerPtr, int32 ArrayIndex = 0) const
	{
		return (ValueType*)((uint8*)ContainerPtr + Offset_Internal + ElementSize * ArrayIndex);
	}
	// Const twin of the above, with the same arithmetic.
	template <typename ValueType>
	const ValueType* ContainerPtrToValuePtr(const void* ContainerPtr, int32 ArrayIndex = 0) const
	{
		return (const ValueType*)((const uint8*)ContainerPtr + Offset_Internal + ElementSize * ArrayIndex);
	}

	/** The C++ type text: "int32", "TArray<FString>", "TObjectPtr<AActor>", "FVector". */
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const = 0;
	/** Same kind and inner types. */
	virtual bool SameType(const FProperty* Other) const;

	/** Constructs all ArrayDim elements on memory that holds none. */
	void InitializeValue(void* Dest) const { InitializeValueInternal(Dest); }
	// The _InContainer forms add the property's offset at element 0, so the whole fixed array is
	// handled from its start.
	void InitializeValue_InContainer(void* Dest) const { InitializeValueInternal(ContainerPtrToValuePtr<uint8>(Dest)); }
	void DestroyValue(void* Dest) const { DestroyValueInternal(Dest); }
	void DestroyValue_InContainer(void* Dest) const { DestroyValueInternal(ContainerPtrToValuePtr<uint8>(Dest)); }
	void ClearValue(void* Data) const;
	// Unlike the other _InContainer lifetime forms, this one clears only the element at
	// ArrayIndex.
	void ClearValue_InContainer(void* Data, int32 ArrayIndex = 0) const { ClearValue(ContainerPtrToValuePtr<uint8>(Data, ArrayIndex)); }
	void CopySingleValue(void* Dest, const void* Src) const
	{
		// Copying a value onto itself is skipped, so CopyValuesInternal never gets the same
		// address as both source and destination.
		if (Dest != Src)
		{
			// One element only, even when ArrayDim is greater than 1.
			CopyValuesInternal(Dest, Src, 1);
		}
	}
	void CopyCompleteValue(void* Dest, const void* Src) const
	{
		if (Dest != Src)
		{
			// ArrayDim elements, the whole fixed array.
			CopyValuesInternal(Dest, Src, ArrayDim);
		}
	}
	void CopyCompleteValue_InContainer(void* Dest, const void* Src) const
	{
		// Both containers are read at this property's own offset, so both must be laid out by the
		// struct that owns it.
		CopyCompleteValue(ContainerPtrToValuePtr<uint8>(Dest), ContainerPtrToValuePtr<uint8>(Src));
	}
	void CopySingleValue_InContainer(void* Dest, const void* Src, int32 ArrayIndex = 0) const
	{
		// Element ArrayIndex of each container; the self-copy check then compares those element
		// addresses.
		CopySingleValue(ContainerPtrToValuePtr<uint8>(Dest, ArrayIndex), ContainerPtrToValuePtr<uint8>(Src, ArrayIndex));
	}

	/** Compares one element; a null B compares with the default (zero or empty) value. */
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const = 0;
	bool Identical_InContainer(const void* A, const void* B, int32 ArrayIndex = 0, uint32 PortFlags = 0) const;

	/** Writes one element as text (strings and names quoted only under PPF_Delimited). */
	void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope = nullptr) const
	{
		// Goes straight to the kind's ExportText_Internal with no comparison against DefaultValue
		// here; whether the default changes the text is left to the kind.
		ExportText_Internal(ValueStr, PropertyValue, DefaultValue, Parent, PortFlags, ExportRootScope);
	}
	void ExportTextItem_InContainer(FString& ValueStr, const void* Container, const void* DefaultContainer, UObject* Parent, int32 PortFlags, UObject* ExportRootScope = nullptr) const;
	/** Writes one element unless it equals Delta; returns whether anything was written. */
	bool ExportText_Direct(FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags, UObject* ExportRootScope = nullptr) const;
	bool ExportText_InContainer(int32 Index, FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags, UObject* ExportRootScope = nullptr) const;
	/**
	 * Reads one element; returns the position after the value, or nullptr when the text is not a
	 * value of this property (the reason goes to ErrorText, or to the warning device when null).
	 */
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyPtr, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const;
	const TCHAR* ImportText_InContainer(const TCHAR* Buffer, void* Container, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const;

	/** Calls Visitor for every object reference stored in one element (for reference fix-ups and dependencies). */
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const;
	// No reference by default; the hard object and interface kinds return true, while the soft
	// kinds return false.
	virtual bool ContainsObjectReference() const { return false; }

	/** Makes a property of the same kind and inner types on a new owner (for run-time classes and function signatures). */
	FProperty* DuplicateTo(FFieldVariant NewOwner, const FName& NewName) const;

protected:
	// Lets UStruct call the protected lifetime and text hooks directly.
	friend class UStruct;

	// The hooks below are what every concrete kind supplies; TProperty implements the first three
	// for kinds whose value is one C++ type.
	virtual void InitializeValueInternal(void* Dest) const = 0;
	virtual void DestroyValueInternal(void* Dest) const = 0;
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const = 0;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const = 0;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const = 0;
	/** Creates an empty property of the same kind (inner types are copied by DuplicateTo's callers). */
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const = 0;
	// Overridden by the kinds with extra type data (bit masks, classes, a struct, an enum, inner
	// properties), each copying its own.
	virtual void CopyTypeFrom(const FProperty* Source);

	// Byte offset of element 0 from the start of the container; 0 until SetOffset_Internal runs.
	int32 Offset_Internal = 0;
	bool bNativeMember = false;
};

/** Value access shared by the kinds whose value is one C++ type. */
template <typename InTCppType, class TInPropertyBaseClass>
class TProperty : public TInPropertyBaseClass
{
public:
	using TCppType = InTCppType;
	using Super = TInPropertyBaseClass;

	// Fixes ElementSize to sizeof the C++ type at construction, for example 4 for int32 and 8 for
	// double, so the offsets and loops below step by the real element size.
	TProperty(FFieldVariant InOwner, const FName& InName)
		: Super(InOwner, InName)
	{
		this->ElementSize = (int32)sizeof(TCppType);
	}

	// The static accessors treat the address as the value itself, after the container offset has
	// been applied; nothing checks that a TCppType lives there.
	static const TCppType* GetPropertyValuePtr(const void* A) { return (const TCppType*)A; }
	static TCppType* GetPropertyValuePtr(void* A) { return (TCppType*)A; }
	static const TCppType& GetPropertyValue(const void* A) { return *GetPropertyValuePtr(A); }
	// Assigns with TCppType's operator=, so the destination must already hold a constructed value.
	static void SetPropertyValue(void* A, const TCppType& Value) { *GetPropertyValuePtr(A) = Value; }
	// Value-initialised: 0 for numbers, and a default-constructed FString, FName or FText for the
	// text kinds.
	static TCppType GetDefaultPropertyValue() { return TCppType(); }

	// Returns a copy; use the pointer form to change the stored value in place.
	TCppType GetPropertyValue_InContainer(const void* A, int32 ArrayIndex = 0) const
	{
		return GetPropertyValue(this->template ContainerPtrToValuePtr<void>(A, ArrayIndex));
	}
	void SetPropertyValue_InContainer(void* A, const TCppType& Value, int32 ArrayIndex = 0) const
	{
		SetPropertyValue(this->template ContainerPtrToValuePtr<void>(A, ArrayIndex), Value);
	}
	TCppType* GetPropertyValuePtr_InContainer(void* A, int32 ArrayIndex = 0) const
	{
		return GetPropertyValuePtr(this->template ContainerPtrToValuePtr<void>(A, ArrayIndex));
	}
	const TCppType* GetPropertyValuePtr_InContainer(const void* A, int32 ArrayIndex = 0) const
	{
		return GetPropertyValuePtr(this->template ContainerPtrToValuePtr<void>(A, ArrayIndex));
	}

	// Alignment of the C++ type, for example 8 for double, in place of the base's 1.
	virtual int32 GetMinAlignment() const override { return (int32)alignof(TCppType); }

protected:
	virtual void InitializeValueInternal(void* Dest) const override
	{
		for (int32 Index = 0; Index < this->ArrayDim; ++Index)
		{
			// Placement-constructs each of the ArrayDim elements at Index * ElementSize; memory
			// that still held live values would have them overwritten without being destroyed.
			new ((uint8*)Dest + Index * this->ElementSize) TCppType();
		}
	}
	virtual void DestroyValueInternal(void* Dest) const override
	{
		// Runs each element's destructor; afterwards the memory holds no values, and only
		// InitializeValue may use it again.
		for (int32 Index = 0; Index < this->ArrayDim; ++Index)
		{
			((TCppType*)((uint8*)Dest + Index * this->ElementSize))->~TCppType();
		}
	}
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override
	{
		// Copies Count elements by assignment, stepping by sizeof(TCppType), which equals the
		// ElementSize set in the constructor; both sides must hold constructed values.
		for (int32 Index = 0; Index < Count; ++Index)
		{
			((TCppType*)Dest)[Index] = ((const TCppType*)Src)[Index];
		}
	}
};

/** Numbers: integers (optionally with an enum) and floating point. */
class FNumericProperty : public FProperty
{
	// Every numeric kind reads and writes through these virtuals as int64, uint64 or double, so
	// callers can handle any width without knowing the C++ type.
	DECLARE_FIELD(FNumericProperty, FProperty, CASTCLASS_FNumericProperty)
public:
	using FProperty::FProperty;

	// Integer unless overridden; TProperty_Numeric answers from its C++ type.
	virtual bool IsFloatingPoint() const { return false; }
	virtual bool IsInteger() const { return true; }
	// Null for plain numbers; of the kinds here only FByteProperty overrides it, returning its
	// Enum, which is what makes IsEnum true.
	virtual UEnum* GetIntPropertyEnum() const { return nullptr; }
	bool IsEnum() const { return GetIntPropertyEnum() != nullptr; }
	// Separate signed and unsigned integer setters, so each source type picks an exact overload.
	virtual void SetIntPropertyValue(void* Data, uint64 Value) const = 0;
	virtual void SetIntPropertyValue(void* Data, int64 Value) const = 0;
	virtual void SetFloatingPointPropertyValue(void* Data, double Value) const = 0;
	virtual int64 GetSignedIntPropertyValue(void const* Data) const = 0;
	virtual uint64 GetUnsignedIntPropertyValue(void const* Data) const = 0;
	virtual double GetFloatingPointPropertyValue(void const* Data) const = 0;
	void SetNumericPropertyValueFromString(void* Data, const TCHAR* Value) const;
	FString GetNumericPropertyValueToString(void const* Data) const;
};

// Implements the numeric virtuals for one C++ type with plain C-style casts.
template <typename InTCppType>
class TProperty_Numeric : public TProperty<InTCppType, FNumericProperty>
{
public:
	using Super = TProperty<InTCppType, FNumericProperty>;
	using TCppType = InTCppType;
	using Super::Super;

	// Answered from the C++ type: float and double are floating point, and the integer types are
	// integers.
	virtual bool IsFloatingPoint() const override { return std::is_floating_point_v<TCppType>; }
	virtual bool IsInteger() const override { return std::is_integral_v<TCppType>; }
	// Conversion is a C-style cast, so a value too wide for the type wraps: 300 stored into a
	// uint8 becomes 44 (300 - 256).
	virtual void SetIntPropertyValue(void* Data, uint64 Value) const override { *(TCppType*)Data = (TCppType)Value; }
	// Signed sources wrap the same way: -1 stored into a uint32 becomes 4294967295.
	virtual void SetIntPropertyValue(void* Data, int64 Value) const override { *(TCppType*)Data = (TCppType)Value; }
	// Into an integer type the fraction is dropped toward zero: 2.9 becomes 2, and -2.9 becomes
	// -2.
	virtual void SetFloatingPointPropertyValue(void* Data, double Value) const override { *(TCppType*)Data = (TCppType)Value; }
	// Widens the stored value, so a uint32 holding 4294967295 reads as 4294967295; a float is
	// truncated as above.
	virtual int64 GetSignedIntPropertyValue(void const* Data) const override { return (int64)*(const TCppType*)Data; }
	// A negative stored value wraps: an int32 holding -1 reads as 18446744073709551615.
	virtual uint64 GetUnsignedIntPropertyValue(void const* Data) const override { return (uint64)*(const TCppType*)Data; }
	// An int64 or uint64 above 2^53 may lose its low digits in the double.
	virtual double GetFloatingPointPropertyValue(void const* Data) const override { return (double)*(const TCppType*)Data; }
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override
	{
		(void)PortFlags;
		// Compares one element with ==, and a null B means TCppType(), that is 0. For floats, -0.0
		// is identical to 0.0, and a NaN is never identical even to itself.
		return *(const TCppType*)A == (B ? *(const TCppType*)B : TCppType());
	}
};

// An 8-bit number that may carry an enum; like the macro-made kinds, its DECLARE_FIELD names
// FNumericProperty as the super.
class FByteProperty : public TProperty_Numeric<uint8>
{
	DECLARE_FIELD(FByteProperty, FNumericProperty, CASTCLASS_FByteProperty)
public:
	// The enum is optional; without one the byte is a plain number.
	FByteProperty(FFieldVariant InOwner, const FName& InName, UEnum* InEnum = nullptr)
		: TProperty_Numeric<uint8>(InOwner, InName)
		, Enum(InEnum)
	{
	}
	// Attached enum or null; GetIntPropertyEnum returns it.
	UEnum* Enum = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	virtual UEnum* GetIntPropertyEnum() const override { return Enum; }
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;

protected:
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// FByteProperty has no CopyTypeFrom override, so passing Enum here is how a clone keeps it.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FByteProperty(NewOwner, NewName, Enum); }
};

// Defines a numeric kind that adds only its C++ type name, text form and clone; value storage,
// conversion and comparison come from TProperty_Numeric.
#define SORVAN_DECLARE_NUMERIC_PROPERTY(TClass, TCppType, TCastFlag) \
	class TClass : public TProperty_Numeric<TCppType> \
	{ \
		DECLARE_FIELD(TClass, FNumericProperty, TCastFlag) \
	public: \
		TClass(FFieldVariant InOwner, const FName& InName) \
			: TProperty_Numeric<TCppType>(InOwner, InName) \
		{ \
		} \
		virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override; \
	protected: \
		virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override; \
		virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override; \
		virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new TClass(NewOwner, NewName); } \
	};

// One kind per line for int32, int64, uint32, float and double; the macro is undefined right
// after, so includers never see it.
SORVAN_DECLARE_NUMERIC_PROPERTY(FIntProperty, int32, CASTCLASS_FIntProperty)
SORVAN_DECLARE_NUMERIC_PROPERTY(FInt64Property, int64, CASTCLASS_FInt64Property)
SORVAN_DECLARE_NUMERIC_PROPERTY(FUInt32Property, uint32, CASTCLASS_FUInt32Property)
SORVAN_DECLARE_NUMERIC_PROPERTY(FFloatProperty, float, CASTCLASS_FFloatProperty)
SORVAN_DECLARE_NUMERIC_PROPERTY(FDoubleProperty, double, CASTCLASS_FDoubleProperty)

#undef SORVAN_DECLARE_NUMERIC_PROPERTY

/** A bool stored as a whole byte (native bool) or as one bit of a bit field. */
class FBoolProperty : public FProperty
{
	DECLARE_FIELD(FBoolProperty, FProperty, CASTCLASS_FBoolProperty)
public:
	FBoolProperty(FFieldVariant InOwner, const FName& InName);

	/** Size of the storing type in bytes; a mask other than 0xff on a byte makes it a bit field. */
	void SetBoolSize(uint32 InSize, bool bIsNativeBool = false, uint32 InBitMask = 0);
	// Decided by FieldMask alone, so a property left at the default masks reads as a native bool;
	// a bit field's FieldMask selects its single bit.
	bool IsNativeBool() const { return FieldMask == 0xff; }
	uint8 GetByteOffset() const { return ByteOffset; }
	uint8 GetByteMask() const { return ByteMask; }
	uint8 GetFieldMask() const { return FieldMask; }
	uint8 GetFieldSize() const { return FieldSize; }

	// Non-static, unlike TProperty's accessors, so they can use this property's own masks.
	bool GetPropertyValue(void const* A) const;
	void SetPropertyValue(void* A, bool Value) const;
	bool GetPropertyValue_InContainer(void const* A, int32 ArrayIndex = 0) const { return GetPropertyValue(ContainerPtrToValuePtr<void>(A, ArrayIndex)); }
	void SetPropertyValue_InContainer(void* A, bool Value, int32 ArrayIndex = 0) const { SetPropertyValue(ContainerPtrToValuePtr<void>(A, ArrayIndex), Value); }

	// The storing type's size doubles as alignment: a bit in a uint32 gives 4, and a native bool
	// gives 1.
	virtual int32 GetMinAlignment() const override { return (int32)FieldSize; }
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	// A bool holds no resources, so destruction does nothing.
	virtual void DestroyValueInternal(void* /*Dest*/) const override {}
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override;
	virtual void CopyTypeFrom(const FProperty* Source) override;

private:
	// The defaults describe a one-byte native bool: size 1, offset 0, and both masks 0xff.
	uint8 FieldSize = 1;
	uint8 ByteOffset = 0;
	uint8 ByteMask = 0xff;
	uint8 FieldMask = 0xff;
};

/**
 * Shared part of the single-value text kinds (string, name, text): construction, C++ type name and
 * cloning. Each kind keeps its own comparison and text form.
 */
template <typename InTCppType, typename TDerived>
class TTextValueProperty : public TProperty<InTCppType, FProperty>
{
public:
	// Builds through TProperty, which sets ElementSize to the size of the string, name or text
	// type.
	TTextValueProperty(FFieldVariant InOwner, const FName& InName)
		: TProperty<InTCppType, FProperty>(InOwner, InName)
	{
	}
	// Reads the derived kind's static CppTypeName, so each text kind must define one; the extended
	// text and flags are ignored.
	virtual FString GetCPPType(FString* /*ExtendedTypeText*/ = nullptr, uint32 /*CPPExportFlags*/ = 0) const override { return TDerived::CppTypeName; }

protected:
	// Creates TDerived itself, so each text kind gets a clone of its own type from this one
	// definition.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new TDerived(NewOwner, NewName); }
};

// An FString value; storage and copying come from TProperty<FString>, while comparison and text
// are overridden here.
class FStrProperty : public TTextValueProperty<FString, FStrProperty>
{
	DECLARE_FIELD(FStrProperty, FProperty, CASTCLASS_FStrProperty)
public:
	static constexpr const TCHAR* CppTypeName = TEXT("FString");
	using TTextValueProperty::TTextValueProperty;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

protected:
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
};

// An FName value; only comparison and text are its own.
class FNameProperty : public TTextValueProperty<FName, FNameProperty>
{
	DECLARE_FIELD(FNameProperty, FProperty, CASTCLASS_FNameProperty)
public:
	static constexpr const TCHAR* CppTypeName = TEXT("FName");
	using TTextValueProperty::TTextValueProperty;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

protected:
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
};

// An FText value; only comparison and text are its own.
class FTextProperty : public TTextValueProperty<FText, FTextProperty>
{
	DECLARE_FIELD(FTextProperty, FProperty, CASTCLASS_FTextProperty)
public:
	static constexpr const TCHAR* CppTypeName = TEXT("FText");
	using TTextValueProperty::TTextValueProperty;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

protected:
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
};

/** Base of the object reference kinds. */
class FObjectPropertyBase : public FProperty
{
	DECLARE_FIELD(FObjectPropertyBase, FProperty, CASTCLASS_FObjectPropertyBase)
public:
	FObjectPropertyBase(FFieldVariant InOwner, const FName& InName, UClass* InClass = nullptr)
		: FProperty(InOwner, InName)
		, PropertyClass(InClass)
	{
	}

	// The class every referenced object must have or derive from; null until given.
	UClass* PropertyClass = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	// Only assigns; values already stored are not checked again.
	void SetPropertyClass(UClass* NewPropertyClass) { PropertyClass = NewPropertyClass; }

	// Each reference kind reads and writes its own stored form here: a raw pointer for
	// FObjectProperty, an FSoftObjectPtr for the soft kinds.
	virtual UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const = 0;
	virtual void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const = 0;
	// Applies the container offset and ArrayIndex first, then reads through the kind's own getter.
	UObject* GetObjectPropertyValue_InContainer(const void* ContainerAddress, int32 ArrayIndex = 0) const
	{
		return GetObjectPropertyValue(ContainerPtrToValuePtr<void>(ContainerAddress, ArrayIndex));
	}
	void SetObjectPropertyValue_InContainer(void* ContainerAddress, UObject* Value, int32 ArrayIndex = 0) const
	{
		SetObjectPropertyValue(ContainerPtrToValuePtr<void>(ContainerAddress, ArrayIndex), Value);
	}
	/** The class a value must have (the meta class for class kinds is checked separately). */
	virtual bool AllowObjectTypeReinterpretationTo(const FObjectPropertyBase* /*Other*/) const { return false; }
	virtual bool SameType(const FProperty* Other) const override;
	// Every object kind reports a reference unless it overrides this, as the soft kinds do.
	virtual bool ContainsObjectReference() const override { return true; }

	/** Object reference text: "/Script/Engine.StaticMesh'/Game/X.X'" or "None". */
	static FString GetExportPath(const UObject* Object);
	/** Reads an object reference text; on success *OutObject is set (null for "None"). */
	static const TCHAR* ParseObjectPathText(const TCHAR* Buffer, FString& OutClassPath, FString& OutObjectPath);

protected:
	virtual void CopyTypeFrom(const FProperty* Source) override;
	/**
	 * Resolves a reference text to an object of the expected class, loading it unless PPF_NoLoad.
	 * On failure bOutMissing (when given) tells a reference that leads nowhere from one of the wrong class.
	 */
	bool FindImportedObject(const FString& ClassPath, const FString& ObjectPath, UClass* RequiredClass, int32 PortFlags, UObject*& OutObject, FString& OutReason, bool* bOutMissing = nullptr) const;
};

/** A hard object reference; the value is a raw object pointer (TObjectPtr has the same layout). */
class FObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FObjectProperty, FObjectPropertyBase, CASTCLASS_FObjectProperty)
public:
	using TCppType = UObject*;
	FObjectProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass = nullptr);

	virtual int32 GetMinAlignment() const override { return (int32)alignof(UObject*); }
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	// Reads the pointer as stored; it is not checked against PropertyClass.
	virtual UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const override { return *(UObject* const*)PropertyValueAddress; }
	// Writes the pointer as given, with no class check; keeping it of PropertyClass is up to the
	// caller.
	virtual void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override { *(UObject**)PropertyValueAddress = Value; }
	// Static twins of the two virtuals above, for callers that already know the kind.
	static UObject* GetPropertyValue(const void* A) { return *(UObject* const*)A; }
	static void SetPropertyValue(void* A, UObject* Value) { *(UObject**)A = Value; }
	// Goes through the base's virtual path, which lands in the overrides above.
	UObject* GetPropertyValue_InContainer(const void* A, int32 ArrayIndex = 0) const { return GetObjectPropertyValue_InContainer(A, ArrayIndex); }
	void SetPropertyValue_InContainer(void* A, UObject* Value, int32 ArrayIndex = 0) const { SetObjectPropertyValue_InContainer(A, Value, ArrayIndex); }
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const override;

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	// A raw pointer needs no destruction.
	virtual void DestroyValueInternal(void* /*Dest*/) const override {}
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// The clone keeps PropertyClass.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FObjectProperty(NewOwner, NewName, PropertyClass); }
};

/** A class reference limited to MetaClass and its subclasses (TSubclassOf). */
class FClassProperty : public FObjectProperty
{
	DECLARE_FIELD(FClassProperty, FObjectProperty, CASTCLASS_FClassProperty)
public:
	FClassProperty(FFieldVariant InOwner, const FName& InName, UClass* InMetaClass = nullptr);
	// Bounds the stored class to MetaClass or its subclasses; it is kept apart from PropertyClass.
	UClass* MetaClass = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	void SetMetaClass(UClass* NewMetaClass) { MetaClass = NewMetaClass; }
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;

protected:
	// Only import is its own; export, comparison and storage are FObjectProperty's.
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// The clone is constructed from MetaClass alone.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FClassProperty(NewOwner, NewName, MetaClass); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

/** A soft reference: the value is an FSoftObjectPtr (path plus cached object). */
class FSoftObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FSoftObjectProperty, FObjectPropertyBase, CASTCLASS_FSoftObjectProperty)
public:
	FSoftObjectProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass = nullptr);

	virtual int32 GetMinAlignment() const override;
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const override;
	virtual void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	// Returns the stored FSoftObjectPtr by reference, with no copy; the address must hold one.
	const FSoftObjectPtr& GetPropertyValue(const void* A) const { return *(const FSoftObjectPtr*)A; }
	void SetPropertyValue(void* A, const FSoftObjectPtr& Value) const;
	// Reports no object reference, in place of the base's true: the value holds a path plus a weak
	// cache rather than a pointer.
	virtual bool ContainsObjectReference() const override { return false; }

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	// Unlike the raw-pointer kind, destruction does real work here, because the value is an
	// FSoftObjectPtr with members of its own.
	virtual void DestroyValueInternal(void* Dest) const override;
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// The clone keeps PropertyClass.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FSoftObjectProperty(NewOwner, NewName, PropertyClass); }
};

// A soft reference to a class, bounded by MetaClass like FClassProperty.
class FSoftClassProperty : public FSoftObjectProperty
{
	DECLARE_FIELD(FSoftClassProperty, FSoftObjectProperty, CASTCLASS_FSoftClassProperty)
public:
	FSoftClassProperty(FFieldVariant InOwner, const FName& InName, UClass* InMetaClass = nullptr);
	UClass* MetaClass = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	void SetMetaClass(UClass* NewMetaClass) { MetaClass = NewMetaClass; }
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;

protected:
	// The clone is constructed from MetaClass alone.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FSoftClassProperty(NewOwner, NewName, MetaClass); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

/** An interface reference: the value is an FScriptInterface. */
class FInterfaceProperty : public FProperty
{
	DECLARE_FIELD(FInterfaceProperty, FProperty, CASTCLASS_FInterfaceProperty)
public:
	FInterfaceProperty(FFieldVariant InOwner, const FName& InName, UClass* InInterfaceClass = nullptr);
	UClass* InterfaceClass = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	void SetInterfaceClass(UClass* NewInterfaceClass) { InterfaceClass = NewInterfaceClass; }

	virtual int32 GetMinAlignment() const override;
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const override;
	// Reports a reference, like the hard object kinds.
	virtual bool ContainsObjectReference() const override { return true; }

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	virtual void DestroyValueInternal(void* /*Dest*/) const override {}
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// The clone keeps InterfaceClass.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FInterfaceProperty(NewOwner, NewName, InterfaceClass); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

/** A struct value (FVector, FTransform, a catalogue struct, ...). */
class FStructProperty : public FProperty
{
	DECLARE_FIELD(FStructProperty, FProperty, CASTCLASS_FStructProperty)
public:
	FStructProperty(FFieldVariant InOwner, const FName& InName, UScriptStruct* InStruct = nullptr);
	// The struct whose layout the value has; CloneEmpty passes it on, so a clone starts with the
	// same struct.
	UScriptStruct* Struct = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;

	virtual int32 GetMinAlignment() const override;
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const override;
	virtual bool ContainsObjectReference() const override;

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	virtual void DestroyValueInternal(void* Dest) const override;
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// The clone keeps Struct.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FStructProperty(NewOwner, NewName, Struct); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

/** An enum value stored in an underlying integer property. */
class FEnumProperty : public FProperty
{
	DECLARE_FIELD(FEnumProperty, FProperty, CASTCLASS_FEnumProperty)
public:
	/** The underlying property is a uint8 byte unless given. */
	FEnumProperty(FFieldVariant InOwner, const FName& InName, UEnum* InEnum = nullptr, FNumericProperty* InUnderlying = nullptr);
	virtual ~FEnumProperty();

	// SetEnum only assigns; numbers already stored are not checked again.
	UEnum* GetEnum() const { return Enum; }
	void SetEnum(UEnum* InEnum) { Enum = InEnum; }
	// The integer property that holds the value.
	FNumericProperty* GetUnderlyingProperty() const { return UnderlyingProp; }
	void AddCppProperty(FProperty* Inner);

	virtual int32 GetMinAlignment() const override;
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	// The value is a number held through UnderlyingProp, so there is nothing to destroy.
	virtual void DestroyValueInternal(void* /*Dest*/) const override {}
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override;
	virtual void CopyTypeFrom(const FProperty* Source) override;

private:
	UEnum* Enum = nullptr;
	FNumericProperty* UnderlyingProp = nullptr;
	// Private here though public in FField; it can still be reached through a base pointer,
	// because C++ checks access against the static type.
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
};

/**
 * Storage of a container value. C++ members use the engine containers (TArray, TSet, TMap) through
 * typed operations; containers of data-declared and run-time types use FScriptArray storage.
 */
struct FScriptContainerOps
{
	// Size and alignment of one container value itself, not of its elements.
	int32 Size = 0;
	int32 Alignment = 1;
	// The entries that create or destroy elements (Destruct, SetNum, Insert, Remove, Add,
	// RemoveKey, Empty) receive the owning property; Construct, Num, GetData and GetEntries do
	// not.
	void (*Construct)(void* Container) = nullptr;
	void (*Destruct)(const FProperty* Owner, void* Container) = nullptr;
	// Every entry defaults to null, and the helpers below call Num and the rest through Ops
	// without checking, so any entry a kind uses must be set.
	int32 (*Num)(const void* Container) = nullptr;
	/** Arrays: contiguous elements. */
	uint8* (*GetData)(void* Container) = nullptr;
	/** Arrays: grow with default elements or shrink. */
	void (*SetNum)(const FProperty* Owner, void* Container, int32 NewNum) = nullptr;
	/** Arrays: insert Count default elements at Index. */
	void (*Insert)(const FProperty* Owner, void* Container, int32 Index, int32 Count) = nullptr;
	/** Arrays: remove Count elements at Index. */
	void (*Remove)(const FProperty* Owner, void* Container, int32 Index, int32 Count) = nullptr;
	/** Sets: element pointers in order; maps: key pointers (values in OutValues). */
	void (*GetEntries)(void* Container, TArray<void*>& OutKeys, TArray<void*>* OutValues) = nullptr;
	/** Sets and maps: adds a copy (a map replaces the value of an existing key); returns false when a set already had it. */
	bool (*Add)(const FProperty* Owner, void* Container, const void* Key, const void* Value) = nullptr;
	/** Sets and maps: removes the entry with that key. */
	bool (*RemoveKey)(const FProperty* Owner, void* Container, const void* Key) = nullptr;
	/** Sets and maps: removes every entry. */
	void (*Empty)(const FProperty* Owner, void* Container) = nullptr;
};

/** Untyped dynamic array of elements described by a property. */
struct FScriptArray
{
	// Data points at storage for ArrayMax elements, of which the first ArrayNum are live; the
	// element size comes from the property, not from here.
	void* Data = nullptr;
	int32 ArrayNum = 0;
	int32 ArrayMax = 0;
};

/** Shared part of the container kinds: the storage operations and the lifetime of container values. */
class FContainerValueProperty : public FProperty
{
public:
	// Installs the table through SetOps even here, so construction follows the same rules as a
	// later SetOps call.
	FContainerValueProperty(FFieldVariant InOwner, const FName& InName, const FScriptContainerOps* InOps)
		: FProperty(InOwner, InName)
	{
		SetOps(InOps);
	}

	/** Operations of the storage (generic storage unless the registrar set typed ones). */
	const FScriptContainerOps* Ops = nullptr;
	void SetOps(const FScriptContainerOps* InOps);

	virtual int32 GetMinAlignment() const override;

protected:
	// Creating and destroying a container value are shared here; each container kind still
	// supplies its own copy.
	virtual void InitializeValueInternal(void* Dest) const override;
	virtual void DestroyValueInternal(void* Dest) const override;
};

/** A dynamic array (TArray). */
class FArrayProperty : public FContainerValueProperty
{
	DECLARE_FIELD(FArrayProperty, FProperty, CASTCLASS_FArrayProperty)
public:
	FArrayProperty(FFieldVariant InOwner, const FName& InName);
	virtual ~FArrayProperty();

	// The element property; null until set, and a clone from CloneEmpty starts without one.
	FProperty* Inner = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	void AddCppProperty(FProperty* Property);

	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const override;
	virtual bool ContainsObjectReference() const override;

protected:
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FArrayProperty(NewOwner, NewName); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

/** A set (TSet). */
class FSetProperty : public FContainerValueProperty
{
	DECLARE_FIELD(FSetProperty, FProperty, CASTCLASS_FSetProperty)
public:
	FSetProperty(FFieldVariant InOwner, const FName& InName);
	virtual ~FSetProperty();

	// The element property; like Inner, null on a fresh clone.
	FProperty* ElementProp = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	void AddCppProperty(FProperty* Property);

	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const override;
	virtual bool ContainsObjectReference() const override;

protected:
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FSetProperty(NewOwner, NewName); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

/** A map (TMap). Generic storage keeps pairs in insertion order: key, then value at ValueOffset. */
class FMapProperty : public FContainerValueProperty
{
	DECLARE_FIELD(FMapProperty, FProperty, CASTCLASS_FMapProperty)
public:
	FMapProperty(FFieldVariant InOwner, const FName& InName);
	virtual ~FMapProperty();

	// Key and value properties; both null on a fresh clone until set.
	FProperty* KeyProp = nullptr;
	FProperty* ValueProp = nullptr;
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	/** Generic storage: offset of the value inside a pair, and the pair size. */
	int32 ValueOffset = 0;
	// In generic storage, pair N starts at N * PairSize and its value at N * PairSize +
	// ValueOffset; with PairSize 16 and ValueOffset 8, pair 2's value is at byte 40.
	int32 PairSize = 0;
	/** First call sets the key, second the value. */
	void AddCppProperty(FProperty* Property);

	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	virtual bool SameType(const FProperty* Other) const override;
	virtual void VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const override;
	virtual bool ContainsObjectReference() const override;

protected:
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FMapProperty(NewOwner, NewName); }
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

struct FScriptDelegate;
struct FMulticastScriptDelegate;

/** Shared part of the dynamic delegate kinds: the signature and the lifetime of TDelegate values. */
template <typename TDelegate>
class TDelegateValueProperty : public FProperty
{
public:
	TDelegateValueProperty(FFieldVariant InOwner, const FName& InName, UFunction* InSignature = nullptr);
	// Null until given; CloneEmpty in each delegate kind passes it on.
	UFunction* SignatureFunction = nullptr;

	// Reports SignatureFunction to the collector, so a collection keeps the function while this
	// property is walked.
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(SignatureFunction); }
	virtual int32 GetMinAlignment() const override;
	virtual bool SameType(const FProperty* Other) const override;

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	virtual void DestroyValueInternal(void* Dest) const override;
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void CopyTypeFrom(const FProperty* Source) override;
};

// Instantiated once, next to the delegate types, in the property implementation.
extern template class TDelegateValueProperty<FScriptDelegate>;
extern template class TDelegateValueProperty<FMulticastScriptDelegate>;

/** A single-cast dynamic delegate (object and function name). */
class FDelegateProperty : public TDelegateValueProperty<FScriptDelegate>
{
	DECLARE_FIELD(FDelegateProperty, FProperty, CASTCLASS_FDelegateProperty)
public:
	using TDelegateValueProperty::TDelegateValueProperty;

	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

protected:
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	// The clone keeps SignatureFunction.
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FDelegateProperty(NewOwner, NewName, SignatureFunction); }
};

/** A multicast dynamic delegate (event dispatcher); the value is an FMulticastScriptDelegate. */
class FMulticastDelegateProperty : public TDelegateValueProperty<FMulticastScriptDelegate>
{
	DECLARE_FIELD(FMulticastDelegateProperty, FProperty, CASTCLASS_FMulticastDelegateProperty)
public:
	using TDelegateValueProperty::TDelegateValueProperty;

	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

protected:
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FMulticastDelegateProperty(NewOwner, NewName, SignatureFunction); }
};

// Differs from its base here only in its DECLARE_FIELD and in cloning to its own kind.
class FMulticastInlineDelegateProperty : public FMulticastDelegateProperty
{
	DECLARE_FIELD(FMulticastInlineDelegateProperty, FMulticastDelegateProperty, CASTCLASS_FMulticastInlineDelegateProperty)
public:
	FMulticastInlineDelegateProperty(FFieldVariant InOwner, const FName& InName, UFunction* InSignature = nullptr)
		: FMulticastDelegateProperty(InOwner, InName, InSignature)
	{
	}

protected:
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FMulticastInlineDelegateProperty(NewOwner, NewName, SignatureFunction); }
};

// Likewise, only its DECLARE_FIELD and clone kind are its own.
class FMulticastSparseDelegateProperty : public FMulticastDelegateProperty
{
	DECLARE_FIELD(FMulticastSparseDelegateProperty, FMulticastDelegateProperty, CASTCLASS_FMulticastSparseDelegateProperty)
public:
	FMulticastSparseDelegateProperty(FFieldVariant InOwner, const FName& InName, UFunction* InSignature = nullptr)
		: FMulticastDelegateProperty(InOwner, InName, InSignature)
	{
	}

protected:
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FMulticastSparseDelegateProperty(NewOwner, NewName, SignatureFunction); }
};

/** Index access to an array value of an FArrayProperty. */
class FScriptArrayHelper
{
public:
	// The const on InArray is cast away, so AddValue and the other changing methods write through
	// whatever pointer was passed. The helper owns nothing, and the array and property must
	// outlive it.
	FScriptArrayHelper(const FArrayProperty* InProperty, const void* InArray)
		: Property(InProperty)
		, Array((void*)InArray)
	{
	}
	// Same as the constructor.
	static FScriptArrayHelper CreateHelperFormInnerProperty(const FArrayProperty* InProperty, const void* InArray) { return FScriptArrayHelper(InProperty, InArray); }

	// Calls through the property's Ops table every time, so Property and its Ops must be set.
	int32 Num() const { return Property->Ops->Num(Array); }
	// Negative indexes and indexes at or past Num are rejected; with Num 3, only 0 to 2 pass.
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Num(); }
	uint8* GetRawPtr(int32 Index = 0) const;
	/** Adds one default element; returns its index. */
	int32 AddValue();
	int32 AddValues(int32 Count);
	void InsertValues(int32 Index, int32 Count = 1);
	void RemoveValues(int32 Index, int32 Count = 1);
	void EmptyValues();
	void Resize(int32 NewNum);

private:
	const FArrayProperty* Property;
	void* Array;
};

/** Access to a set value of an FSetProperty (index is the iteration position). */
class FScriptSetHelper
{
public:
	// Casts away const like FScriptArrayHelper and owns nothing.
	FScriptSetHelper(const FSetProperty* InProperty, const void* InSet)
		: Property(InProperty)
		, Set((void*)InSet)
	{
	}
	int32 Num() const { return Property->Ops->Num(Set); }
	uint8* GetElementPtr(int32 Index) const;
	bool AddElement(const void* Element);
	bool RemoveElement(const void* Element);
	bool Contains(const void* Element) const;
	void EmptyElements();

private:
	const FSetProperty* Property;
	void* Set;
};

/** Access to a map value of an FMapProperty (index is the iteration position). */
class FScriptMapHelper
{
public:
	// Casts away const the same way and owns nothing.
	FScriptMapHelper(const FMapProperty* InProperty, const void* InMap)
		: Property(InProperty)
		, Map((void*)InMap)
	{
	}
	int32 Num() const { return Property->Ops->Num(Map); }
	uint8* GetKeyPtr(int32 Index) const;
	uint8* GetValuePtr(int32 Index) const;
	/** The value stored under Key, or nullptr. */
	uint8* FindValueFromKey(const void* Key) const;
	void AddPair(const void* Key, const void* Value);
	bool RemovePair(const void* Key);
	void EmptyValues();

private:
	const FMapProperty* Property;
	void* Map;
};

/** What PostEditChangeProperty is told. */
namespace EPropertyChangeType
{
	// Change types are bit flags, so several can be sent at once: ValueSet | Interactive is 16 +
	// 64 = 80.
	typedef uint32 Type;
	inline constexpr Type Unspecified = 1 << 0;
	inline constexpr Type ArrayAdd = 1 << 1;
	inline constexpr Type ArrayRemove = 1 << 2;
	inline constexpr Type ArrayClear = 1 << 3;
	inline constexpr Type ValueSet = 1 << 4;
	inline constexpr Type Duplicate = 1 << 5;
	inline constexpr Type Interactive = 1 << 6;
	inline constexpr Type Redirected = 1 << 7;
	inline constexpr Type ArrayMove = 1 << 8;
	inline constexpr Type ToggleEditable = 1 << 9;
}

struct FPropertyChangedEvent
{
	// Property and MemberProperty start as the same property; SetActiveMemberProperty replaces
	// only MemberProperty.
	explicit FPropertyChangedEvent(FProperty* InProperty, EPropertyChangeType::Type InChangeType = EPropertyChangeType::Unspecified)
		: Property(InProperty)
		, MemberProperty(InProperty)
		, ChangeType(InChangeType)
	{
	}
	FName GetPropertyName() const;
	FName GetMemberPropertyName() const;
	void SetActiveMemberProperty(FProperty* InActiveMemberProperty) { MemberProperty = InActiveMemberProperty; }

	FProperty* Property;
	FProperty* MemberProperty;
	EPropertyChangeType::Type ChangeType;
	// Starts at 0 unless the sender sets it.
	int32 ObjectIteratorIndex = 0;
};

/**
 * Walks the fields of a struct: its own first (declaration order), then those of its super
 * structs. T is a property kind (FProperty, FObjectProperty, ...) or UFunction.
 */
template <class T>
class TFieldIterator
{
public:
	// The enum arguments become plain bools. The start depends on T: the struct's ChildProperties
	// for property kinds, or function 0 of the class itself for UFunction. IterateToNext then
	// moves to the first match, so an iterator with nothing to find is false at once.
	explicit TFieldIterator(const UStruct* InStruct,
		EFieldIteratorFlags::SuperClassFlags InSuperClassFlags = EFieldIteratorFlags::IncludeSuper,
		EFieldIteratorFlags::DeprecatedPropertyFlags InDeprecatedFieldFlags = EFieldIteratorFlags::IncludeDeprecated,
		EFieldIteratorFlags::InterfaceClassFlags InInterfaceFieldFlags = EFieldIteratorFlags::ExcludeInterfaces)
		: Struct(InStruct)
		, bIncludeSuper(InSuperClassFlags == EFieldIteratorFlags::IncludeSuper)
		, bIncludeDeprecated(InDeprecatedFieldFlags == EFieldIteratorFlags::IncludeDeprecated)
		, bIncludeInterfaces(InInterfaceFieldFlags == EFieldIteratorFlags::IncludeInterfaces)
	{
		// Chosen at compile time: property kinds derive from FField and functions do not, and each
		// branch walks a different list.
		if constexpr (std::is_base_of_v<FField, T>)
		{
			// A null struct leaves nothing to walk.
			CurrentField = Struct ? Struct->ChildProperties : nullptr;
		}
		else
		{
			// InterfaceIndex -1 stands for the class's own functions; 0 and up stand for its
			// interfaces, in order.
			Reset();
		}
		// Positions on the first match before any use.
		IterateToNext();
	}

	explicit operator bool() const { return Current != nullptr; }
	bool operator!() const { return Current == nullptr; }
	T* operator*() const { return Current; }
	T* operator->() const { return Current; }
	TFieldIterator& operator++()
	{
		// Steps past the current field first; without this, IterateToNext would stop on the same
		// field again.
		Advance();
		IterateToNext();
		return *this;
	}
	// Struct moves to each super struct as the walk goes on, so this returns the struct being
	// walked now, not always the one given; once the walk ends it is null.
	const UStruct* GetStruct() const { return Struct; }

private:
	void Reset()
	{
		FunctionIndex = 0;
		InterfaceIndex = -1;
	}

	void Advance()
	{
		if constexpr (std::is_base_of_v<FField, T>)
		{
			// Stays at null when the property walk has already ended.
			CurrentField = CurrentField ? CurrentField->Next : nullptr;
		}
		else
		{
			// Function walk: the new index is checked against the list in IterateToNext.
			++FunctionIndex;
		}
	}

	void IterateToNext()
	{
		// Cleared first, so a walk that finds nothing ends false.
		Current = nullptr;
		while (Struct)
		{
			if constexpr (std::is_base_of_v<FField, T>)
			{
				while (CurrentField)
				{
					// CastField drops fields of other kinds. The deprecation test then applies
					// only to properties, so a field that is not a property is never skipped for
					// being deprecated.
					T* Candidate = CastField<T>(CurrentField);
					if (Candidate && (bIncludeDeprecated || !((const FField*)Candidate)->IsA<FProperty>() || !((const FProperty*)(const FField*)Candidate)->HasAnyPropertyFlags(CPF_Deprecated)))
					{
						Current = Candidate;
						return;
					}
					// Not a match: try the next field of the same struct.
					CurrentField = CurrentField->Next;
				}
				// Own fields done: go on to the super struct when asked, otherwise end the walk; a
				// struct without a super also ends it.
				Struct = bIncludeSuper ? Struct->GetSuperStruct() : nullptr;
				CurrentField = Struct ? Struct->ChildProperties : nullptr;
			}
			else
			{
				// Only a class has functions here; for a plain struct, Source is null, nothing is
				// yielded, and the walk moves on to the super struct.
				const UClass* OwnerClass = (Struct->IsA(UClass::StaticClass())) ? (const UClass*)Struct : nullptr;
				const UClass* Source = OwnerClass;
				if (OwnerClass && InterfaceIndex >= 0)
				{
					// With an interface chosen, that interface's functions are read instead; an
					// index past the list gives no source.
					Source = InterfaceIndex < OwnerClass->Interfaces.Num() ? OwnerClass->Interfaces[InterfaceIndex].Class : nullptr;
				}
				if (Source)
				{
					const TArray<UFunction*>& Functions = Source->GetFunctions();
					while (FunctionIndex < Functions.Num())
					{
						UObject* Candidate = Functions[FunctionIndex];
						// Skips null entries and functions not of T's class.
						if (Candidate && Candidate->IsA(T::StaticClass()))
						{
							// FunctionIndex stays on the match; the next ++ steps past it through
							// Advance.
							Current = (T*)Candidate;
							return;
						}
						++FunctionIndex;
					}
				}
				// The next source starts at its first function.
				FunctionIndex = 0;
				// Visits the class's own functions, then each interface in order, before the super
				// class: with two interfaces, InterfaceIndex runs -1, 0, 1. Without
				// IncludeInterfaces, only -1 is visited.
				if (OwnerClass && bIncludeInterfaces && InterfaceIndex + 1 < OwnerClass->Interfaces.Num())
				{
					++InterfaceIndex;
					// Same struct, next interface.
					continue;
				}
				// The super class starts again with its own functions.
				InterfaceIndex = -1;
				Struct = bIncludeSuper ? Struct->GetSuperStruct() : nullptr;
			}
		}
	}

	const UStruct* Struct;
	bool bIncludeSuper;
	bool bIncludeDeprecated;
	bool bIncludeInterfaces;
	FField* CurrentField = nullptr;
	int32 FunctionIndex = 0;
	int32 InterfaceIndex = -1;
	T* Current = nullptr;
};

// Lets a struct's fields be walked with a range-based for.
template <class T>
struct TFieldRange
{
	// Built once, holding an iterator already positioned on the first field.
	explicit TFieldRange(const UStruct* InStruct,
		EFieldIteratorFlags::SuperClassFlags InSuperClassFlags = EFieldIteratorFlags::IncludeSuper,
		EFieldIteratorFlags::DeprecatedPropertyFlags InDeprecatedFieldFlags = EFieldIteratorFlags::IncludeDeprecated,
		EFieldIteratorFlags::InterfaceClassFlags InInterfaceFieldFlags = EFieldIteratorFlags::ExcludeInterfaces)
		: Begin(InStruct, InSuperClassFlags, InDeprecatedFieldFlags, InInterfaceFieldFlags)
	{
	}

	struct FIterator
	{
		TFieldIterator<T> It;
		// Ignores the other iterator and asks only whether this one still has a field, so the loop
		// ends when the walk does.
		bool operator!=(const FIterator&) const { return (bool)It; }
		FIterator& operator++()
		{
			++It;
			return *this;
		}
		T* operator*() const { return *It; }
	};

	// begin and end each copy Begin, and only begin's copy is advanced. Each new loop over the
	// same range therefore starts again at the first field, and end's contents are never
	// inspected.
	FIterator begin() const { return FIterator{Begin}; }
	FIterator end() const { return FIterator{Begin}; }

	TFieldIterator<T> Begin;
};

/** The property of kind T with that name on Owner (inherited included), or nullptr. */
template <typename T>
T* FindFProperty(const UStruct* Owner, FName FieldName)
{
	// A null Owner gives nullptr, and so does a property with that name but of another kind, since
	// CastField rejects it.
	return Owner ? CastField<T>(Owner->FindPropertyByName(FieldName)) : nullptr;
}

/** Finds a property by "/Script/Engine.Actor:RootComponent". */
FProperty* FindFPropertyByPath(const TCHAR* InFieldPath);

// The owner may be an object or another field; T decides which one is looked at.
template <typename T>
T* FField::GetOwner() const
{
	if constexpr (std::is_base_of_v<UObject, T>)
	{
		UObject* Object = Owner.ToUObject();
		// The owner object must be of T's class or a subclass; otherwise the result is nullptr.
		return Object && Object->IsA(T::StaticClass()) ? (T*)Object : nullptr;
	}
	else
	{
		// For field types, CastField on the owner field gives nullptr when it is of another kind.
		return CastField<T>(Owner.ToField());
	}
}

#include "UObject/ClassRegistration.inl"
