#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UnrealType.h"
#include "Templates/Casts.h"

/**
 * A hard object reference that keeps the reference text it was read from while nothing answers to it
 * (an asset the project lacks), as the engine keeps an unresolved reference: the owner can still name
 * what it refers to, and a save writes the same reference back. The object comes first, so code that
 * reads the property as a raw object pointer sees it.
 */
struct FResolvableObjectPtr
{
	UObject* Object = nullptr;
	/** Set only while Object is null: the reference text's class path and object path. */
	FString UnresolvedClassPath;
	FSoftObjectPath UnresolvedPath;

	void Set(UObject* InObject)
	{
		Object = InObject;
		UnresolvedClassPath.Reset();
		UnresolvedPath.Reset();
	}
};

template <class T>
class TResolvableObjectPtr
{
public:
	TResolvableObjectPtr() = default;
	TResolvableObjectPtr& operator=(T* InObject)
	{
		Value.Set(InObject);
		return *this;
	}

	/** Keeps Path (and the class text it was written with, which may be empty) as what no object answers to. */
	void SetUnresolved(const FString& ClassPath, const FSoftObjectPath& Path)
	{
		Value.Set(nullptr);
		Value.UnresolvedClassPath = ClassPath;
		Value.UnresolvedPath = Path;
	}
	/** A missing object's reference as its text wrote it ("Class'/Game/A.A'" or "/Game/A.A"); empty otherwise. */
	FString GetUnresolvedText() const
	{
		const FString Path = Value.UnresolvedPath.ToString();
		return Value.UnresolvedClassPath.IsEmpty() || Path.IsEmpty() ? Path : Value.UnresolvedClassPath + TEXT("'") + Path + TEXT("'");
	}
	/** Whether it holds an object or a missing object's path. */
	bool IsSet() const { return Value.Object || Value.UnresolvedPath.IsValid(); }

	T* Get() const { return (T*)Value.Object; }
	/** The object pointer itself, for a reference collector that may clear it. */
	UObject*& GetObjectReference() { return Value.Object; }
	operator T*() const { return Get(); }
	T* operator->() const { return Get(); }
	/** The path the reference text named when no object answers to it; invalid otherwise. */
	const FSoftObjectPath& GetUnresolvedPath() const { return Value.UnresolvedPath; }
	/** The object's name, or the name of the missing object the text named; empty when it names nothing. */
	FString GetReferenceName() const
	{
		if (Get())
		{
			return Get()->GetName();
		}
		// A sub-object path ("/Game/L.L:Macro") names the sub-object last.
		const FString& SubPath = Value.UnresolvedPath.GetSubPathString();
		int32 Cut = INDEX_NONE;
		return SubPath.IsEmpty() ? Value.UnresolvedPath.GetAssetName() : (SubPath.FindLastChar(TEXT('.'), Cut) ? SubPath.Mid(Cut + 1) : SubPath);
	}

private:
	FResolvableObjectPtr Value;
};

template <class To, class From>
To* Cast(const TResolvableObjectPtr<From>& Source)
{
	return Cast<To>(Source.Get());
}

static_assert(sizeof(TResolvableObjectPtr<UObject>) == sizeof(FResolvableObjectPtr), "the property reads the value as FResolvableObjectPtr");

/**
 * The value handling both resolvable kinds share over their base's reading: the value is a
 * FResolvableObjectPtr, and a path no object answers to is kept and written back as it was read.
 * Instantiated for FObjectProperty and FClassProperty only (in the source file).
 */
template <class TBase>
class TResolvableProperty : public TBase
{
public:
	TResolvableProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass);

	virtual int32 GetMinAlignment() const override { return (int32)alignof(FResolvableObjectPtr); }
	virtual void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override { ((FResolvableObjectPtr*)PropertyValueAddress)->Set(Value); }
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;

protected:
	virtual void InitializeValueInternal(void* Dest) const override;
	virtual void DestroyValueInternal(void* Dest) const override;
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	virtual void ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const override;
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override;
};

/** The property of a TResolvableObjectPtr: an object property whose missing reference is kept, not cleared. */
class FResolvableObjectProperty : public TResolvableProperty<FObjectProperty>
{
	DECLARE_FIELD(FResolvableObjectProperty, FObjectProperty, CASTCLASS_None)
public:
	FResolvableObjectProperty(FFieldVariant InOwner, const FName& InName, UClass* InClass = nullptr)
		: TResolvableProperty<FObjectProperty>(InOwner, InName, InClass)
	{
	}

protected:
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FResolvableObjectProperty(NewOwner, NewName, PropertyClass); }
};

/** The property of a TResolvableObjectPtr<UClass>: a class property (short class names, the meta class) whose missing class is kept. */
class FResolvableClassProperty : public TResolvableProperty<FClassProperty>
{
	DECLARE_FIELD(FResolvableClassProperty, FClassProperty, CASTCLASS_None)
public:
	FResolvableClassProperty(FFieldVariant InOwner, const FName& InName, UClass* InMetaClass = nullptr)
		: TResolvableProperty<FClassProperty>(InOwner, InName, InMetaClass)
	{
	}

protected:
	virtual FProperty* CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const override { return new FResolvableClassProperty(NewOwner, NewName, MetaClass); }
};

/** The missing path a property value of either resolvable kind keeps; invalid for any other property or a resolved value. */
const FSoftObjectPath& GetUnresolvedReference(const FProperty* Property, const void* PropertyValue);

/** Calls Visit with each missing reference an object's (or a struct value's) properties keep, structs within included, in property order. */
void ForEachUnresolvedReference(const UStruct* Struct, const void* Container, TFunctionRef<void(const FProperty& Property, const FSoftObjectPath& Path)> Visit);

namespace UE::CoreUObject::Private
{
	template <typename T>
	struct TPropertyFactory<TResolvableObjectPtr<T>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			if constexpr (std::is_same_v<std::remove_cv_t<T>, UClass>)
			{
				return new FResolvableClassProperty(Owner, Name, UObject::StaticClass());
			}
			else
			{
				return new FResolvableObjectProperty(Owner, Name, std::remove_cv_t<T>::StaticClass());
			}
		}
	};
}
