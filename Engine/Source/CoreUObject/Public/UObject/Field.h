#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FField;
class FReferenceCollector;
class FFieldClass;

/** The owner of a field: a UObject (a struct, class or function) or another field (a container property). */
class FFieldVariant
{
public:
	FFieldVariant() = default;
	FFieldVariant(const UObject* InObject)
		: Object(const_cast<UObject*>(InObject))
	{
	}
	FFieldVariant(const FField* InField)
		: Field(const_cast<FField*>(InField))
	{
	}

	bool IsUObject() const { return Object != nullptr; }
	bool IsValid() const { return Object != nullptr || Field != nullptr; }
	UObject* ToUObject() const { return Object; }
	FField* ToField() const { return Field; }

private:
	UObject* Object = nullptr;
	FField* Field = nullptr;
};

/** The type of a field (FIntProperty, FArrayProperty, ...): its name and cast bits. */
class FFieldClass
{
public:
	FFieldClass(const TCHAR* InName, EClassCastFlags InId, EClassCastFlags InCastFlags, FFieldClass* InSuper)
		: Name(InName)
		, Id(InId)
		, CastFlags(InCastFlags)
		, SuperClass(InSuper)
	{
	}

	FName GetFName() const { return FName(Name); }
	FString GetName() const { return FString(Name); }
	EClassCastFlags GetId() const { return Id; }
	EClassCastFlags GetCastFlags() const { return CastFlags; }
	FFieldClass* GetSuperClass() const { return SuperClass; }
	bool IsChildOf(const FFieldClass* Other) const { return Other && (CastFlags & Other->Id) != CASTCLASS_None; }

private:
	const TCHAR* Name;
	EClassCastFlags Id;
	EClassCastFlags CastFlags;
	FFieldClass* SuperClass;
};

#define DECLARE_FIELD(TClass, TSuperClass, TCastFlag) \
public: \
	using Super = TSuperClass; \
	using ThisClass = TClass; \
	static constexpr EClassCastFlags StaticClassCastFlagsPrivate() { return (EClassCastFlags)(TCastFlag); } \
	static constexpr EClassCastFlags StaticClassCastFlags() { return (EClassCastFlags)(TCastFlag | TSuperClass::StaticClassCastFlags()); } \
	static FFieldClass* StaticClass() \
	{ \
		/* The field class is named without its F prefix, as the engine names it. */ \
		static FFieldClass Class(&TEXT(#TClass)[1], (EClassCastFlags)(TCastFlag), StaticClassCastFlags(), TSuperClass::StaticClass()); \
		return &Class; \
	} \
	virtual FFieldClass* GetClass() const override { return StaticClass(); }

/**
 * A reflected member that is not an object: properties. Fields own their metadata and form a
 * linked list (Next) in their owner.
 */
class FField
{
public:
	FField(FFieldVariant InOwner, const FName& InName);
	virtual ~FField();

	FField(const FField&) = delete;
	FField& operator=(const FField&) = delete;

	static constexpr EClassCastFlags StaticClassCastFlagsPrivate() { return CASTCLASS_FField; }
	static constexpr EClassCastFlags StaticClassCastFlags() { return CASTCLASS_FField; }
	static FFieldClass* StaticClass();
	virtual FFieldClass* GetClass() const { return StaticClass(); }

	template <typename T>
	bool IsA() const
	{
		return (GetClass()->GetCastFlags() & T::StaticClassCastFlagsPrivate()) != CASTCLASS_None;
	}
	bool IsA(const FFieldClass* FieldClass) const { return GetClass()->IsChildOf(FieldClass); }

	const FName& GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	/** The name as authored (same as GetName here). */
	FString GetAuthoredName() const { return GetName(); }
	void Rename(const FName& NewName);

	FFieldVariant GetOwnerVariant() const { return Owner; }
	void SetOwnerVariant(FFieldVariant InOwner) { Owner = InOwner; }
	UObject* GetOwnerUObject() const;
	UStruct* GetOwnerStruct() const;
	UClass* GetOwnerClass() const;
	template <typename T>
	T* GetOwner() const;

	/** "Outer.Name" style path: /Script/Engine.Actor:RootComponent. */
	FString GetPathName() const;
	/** "IntProperty /Script/Engine.Actor:Count". */
	FString GetFullName() const;

	bool HasMetaData(const TCHAR* Key) const;
	bool HasMetaData(const FName& Key) const;
	/** The value, or an empty string. */
	const FString& GetMetaData(const TCHAR* Key) const;
	const FString& GetMetaData(const FName& Key) const;
	const FString* FindMetaData(const TCHAR* Key) const;
	const FString* FindMetaData(const FName& Key) const;
	bool GetBoolMetaData(const TCHAR* Key) const;
	int32 GetIntMetaData(const TCHAR* Key) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* Value);
	void SetMetaData(const FName& Key, const FString& Value);
	void SetMetaData(const FName& Key, FString&& Value);
	void RemoveMetaData(const TCHAR* Key);
	const TMap<FName, FString>* GetMetaDataMap() const { return &MetaDataMap; }
	void CopyMetaData(const FField* Source);
	/** "DisplayName" metadata, else the name split into words. */
	FText GetDisplayNameText() const;
	FText GetToolTipText(bool bShortTooltip = false) const;
	/** Reports the types this field refers to (the class of an object property, a struct, an enum). */
	virtual void AddReferencedObjects(FReferenceCollector& Collector);

	FField* Next = nullptr;

protected:
	FFieldVariant Owner;
	FName NamePrivate;
	TMap<FName, FString> MetaDataMap;
};

template <typename T>
T* CastField(FField* Field)
{
	return Field && Field->IsA<T>() ? static_cast<T*>(Field) : nullptr;
}

template <typename T>
const T* CastField(const FField* Field)
{
	return Field && Field->IsA<T>() ? static_cast<const T*>(Field) : nullptr;
}

template <typename T>
T* CastFieldChecked(FField* Field)
{
	check(Field && Field->IsA<T>());
	return static_cast<T*>(Field);
}

template <typename T>
const T* CastFieldChecked(const FField* Field)
{
	check(Field && Field->IsA<T>());
	return static_cast<const T*>(Field);
}

template <typename T>
T* ExactCastField(FField* Field)
{
	return Field && Field->GetClass() == T::StaticClass() ? static_cast<T*>(Field) : nullptr;
}

/** Splits an identifier into display words: "bIsHidden" -> "Is Hidden", "MaxHP" -> "Max HP". */
FString NameToDisplayString(const FString& InDisplayName, bool bIsBool);
