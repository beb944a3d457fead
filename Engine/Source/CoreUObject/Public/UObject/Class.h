#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Field.h"

class FOutputDevice;

/** A reflected member that is an object: structs, classes, enums and functions. Carries metadata. */
class UField : public UObject
{
	DECLARE_CLASS(UField, UObject)
public:
	UField() = default;

	UClass* GetOwnerClass() const;
	UStruct* GetOwnerStruct() const;

	bool HasMetaData(const TCHAR* Key) const;
	bool HasMetaData(const FName& Key) const;
	/** The value, or an empty string. */
	const FString& GetMetaData(const TCHAR* Key) const;
	const FString& GetMetaData(const FName& Key) const;
	const FString* FindMetaData(const TCHAR* Key) const;
	const FString* FindMetaData(const FName& Key) const;
	bool GetBoolMetaData(const TCHAR* Key) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* Value);
	void SetMetaData(const FName& Key, const FString& Value);
	void RemoveMetaData(const TCHAR* Key);
	const TMap<FName, FString>& GetMetaDataMap() const { return MetaDataMap; }
	/** "DisplayName" metadata, else the name split into words. */
	FText GetDisplayNameText() const;
	FText GetToolTipText(bool bShortTooltip = false) const;

	UField* Next = nullptr;

protected:
	TMap<FName, FString> MetaDataMap;
};

/**
 * A type with properties: the base of script structs, classes and functions. Own properties keep
 * their declaration order; lookups and iteration continue into the super struct.
 */
class UStruct : public UField
{
	DECLARE_CLASS(UStruct, UField)
public:
	UStruct() = default;
	virtual ~UStruct();

	UStruct* GetSuperStruct() const { return SuperStruct; }
	virtual void SetSuperStruct(UStruct* NewSuperStruct);
	bool IsChildOf(const UStruct* SomeBase) const;
	/** Reports the super struct and the types the properties refer to. */
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);
	/** Its properties, retired ones included: a generated class kept by an undo record holds them all. */
	virtual void GetResourceSizeEx(FResourceSizeEx& CumulativeResourceSize) override;
	/** Changes whenever the properties are linked anew, so a collection can tell which layout an object was made with. */
	int32 GetLayoutVersion() const { return LayoutVersion; }
	template <class T>
	bool IsChildOf() const
	{
		return IsChildOf(T::StaticClass());
	}

	/** Appends a property to the own list (takes ownership). Call StaticLink afterwards. */
	virtual void AddCppProperty(FProperty* Property);
	/** Own and inherited, names compared without letter case. */
	FProperty* FindPropertyByName(FName InName) const;
	/** Forgets the own properties' index of names (a property of the list was renamed). */
	void ForgetPropertyNames() const;
	/** First own property (linked list through FField::Next). */
	FField* ChildProperties = nullptr;
	/**
	 * The own list's last property while the list is not empty, so that appending thousands of
	 * properties (a class of many variables) costs a step each rather than a walk of the list. The
	 * list grows only through AddCppProperty and is otherwise only ever emptied.
	 */
	FField* LastChildProperty = nullptr;
	/** All properties, own first, then the super struct's. */
	FProperty* PropertyLink = nullptr;

	/**
	 * Computes the layout: properties that are not C++ members get offsets after the super's
	 * data (or after the C++ part). bRelinkExistingProperties recomputes every such offset.
	 */
	virtual void StaticLink(bool bRelinkExistingProperties = false);
	virtual void Link(bool bRelinkExistingProperties);

	int32 GetPropertiesSize() const { return PropertiesSize; }
	int32 GetMinAlignment() const { return MinAlignment; }
	int32 GetStructureSize() const;
	/** Size of the C++ part: properties at or after it are stored generically. */
	int32 GetNativeDataSize() const { return NativeDataSize; }
	void SetPropertiesSize(int32 NewSize) { PropertiesSize = NewSize; }
	/** Declares that the first NativeDataSize bytes are a C++ type (registrars do this). */
	void SetCppLayout(int32 InNativeDataSize, int32 InAlignment);
	bool HasCppLayout() const { return bHasCppLayout; }

	/** Constructs the properties that are not C++ members (all of them for a struct without a C++ type). */
	virtual void InitializeStruct(void* Dest, int32 ArrayDim = 1) const;
	virtual void DestroyStruct(void* Dest, int32 ArrayDim = 1) const;

	/** Every property of this struct and its supers, own first. */
	void GetProperties(TArray<FProperty*>& OutProperties) const;

	/**
	 * Keeps a property alive while something outside its struct still reads it (an undo record's
	 * copy of a value it lays out): a rebuilt class does not release a retired property that is
	 * retained. Each Retain is matched by one Release.
	 */
	static void RetainProperty(const FProperty* Property);
	static void ReleaseRetainedProperty(const FProperty* Property);
	/** Frees the retired properties none of Retained names; true when none is left. */
	bool ReleaseRetiredProperties(const TMap<const FProperty*, int32>& Retained);

	/** Text form "(Name=Value,...)"; fields equal to Defaults are left out when Defaults is given. */
	void ExportStructText(FString& ValueStr, const void* Value, const void* Defaults, UObject* OwnerObject, int32 PortFlags) const;
	/** Reads "(Name=Value,...)"; returns the position after ")" or nullptr with a reason on ErrorText. */
	const TCHAR* ImportStructText(const TCHAR* Buffer, void* Value, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const;

protected:
	friend class FStructRegistrar;
	friend class FClassRegistrar;

	UStruct* SuperStruct = nullptr;
	int32 PropertiesSize = 0;
	int32 MinAlignment = 1;
	int32 NativeDataSize = 0;
	/** The layout starts with a C++ type (NativeDataSize is its size). */
	bool bHasCppLayout = false;
	/**
	 * Properties removed by a rebuild stay alive while something may still read them: a class
	 * releases its own at the next tick of the core ticker unless a subclass links them or they
	 * are retained (see RetainProperty); the rest go with the struct.
	 */
	TArray<FProperty*> RetiredProperties;
	int32 LayoutVersion = 0;

	/** Moves the own properties to RetiredProperties (a rebuild makes them anew) and empties the list. */
	void RetireChildProperties();

private:
	/** The own property of that name, or null. */
	FProperty* FindOwnPropertyByName(FName InName) const;
	void BuildOwnPropertyNames() const;

	/**
	 * The own fields by name (the first of each, null when that field is no property), for a class of
	 * thousands of variables whose defaults are read property by property: built by the first look-up
	 * in a long list on the game thread, extended by AddCppProperty, forgotten when the list is
	 * emptied or a field renamed. Other threads walk the list.
	 */
	mutable TMap<FName, FProperty*> OwnPropertyNames;
	mutable bool bOwnPropertyNamesBuilt = false;
};

/** Native behaviour of a C++ struct: construct, destroy, copy and compare its values. */
struct ICppStructOps
{
	virtual ~ICppStructOps() = default;
	virtual int32 GetSize() const = 0;
	virtual int32 GetAlignment() const = 0;
	virtual void Construct(void* Dest) const = 0;
	virtual void Destruct(void* Dest) const = 0;
	virtual void Copy(void* Dest, const void* Src) const = 0;
	/** Set when the type has operator==. */
	virtual bool HasIdentical() const = 0;
	virtual bool Identical(const void* A, const void* B) const = 0;
};

/** Optional text form of a struct that is not "(Name=Value,...)": FGuid writes 32 hex digits. */
struct FStructTextHooks
{
	void (*Export)(FString& ValueStr, const void* Value, int32 PortFlags) = nullptr;
	/**
	 * Returns the position after the value, or nullptr. What a nested read cannot keep (a member
	 * given twice, a number that does not read) goes to ErrorText, as the plain struct reader sends it.
	 */
	const TCHAR* (*Import)(const TCHAR* Buffer, void* Value, int32 PortFlags, FOutputDevice* ErrorText) = nullptr;
};

/** A reflected struct (FVector is "/Script/CoreUObject.Vector"). */
class UScriptStruct : public UStruct
{
	DECLARE_CLASS(UScriptStruct, UStruct)
public:
	UScriptStruct() = default;
	virtual ~UScriptStruct();

	EStructFlags StructFlags = STRUCT_NoFlags;

	ICppStructOps* GetCppStructOps() const { return CppStructOps; }
	void SetCppStructOps(ICppStructOps* Ops);
	const FStructTextHooks& GetTextHooks() const { return TextHooks; }
	void SetTextHooks(const FStructTextHooks& Hooks) { TextHooks = Hooks; }

	virtual void InitializeStruct(void* Dest, int32 ArrayDim = 1) const override;
	virtual void DestroyStruct(void* Dest, int32 ArrayDim = 1) const override;
	void CopyScriptStruct(void* Dest, const void* Src, int32 ArrayDim = 1) const;
	bool CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const;
	void ExportText(FString& ValueStr, const void* Value, const void* Defaults, UObject* OwnerObject, int32 PortFlags, UObject* ExportRootScope = nullptr) const;
	const TCHAR* ImportText(const TCHAR* Buffer, void* Value, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText, const FString& StructName = FString()) const;
	/** "FVector". */
	FString GetStructCPPName() const;

private:
	ICppStructOps* CppStructOps = nullptr;
	FStructTextHooks TextHooks;
};

/** A reflected enumeration. */
class UEnum : public UField
{
	DECLARE_CLASS(UEnum, UField)
public:
	enum class ECppForm : uint8
	{
		Regular,
		Namespaced,
		EnumClass
	};

	UEnum() = default;

	/** Replaces the entries; names of namespaced and class forms are "EName::Value". Adds "<Enum>_MAX" when asked and missing. */
	bool SetEnums(TArray<TPair<FName, int64>>& InNames, ECppForm InCppForm, bool bAddMaxKeyIfMissing = true);
	ECppForm GetCppForm() const { return CppForm; }
	int32 NumEnums() const { return Names.Num(); }
	FName GetNameByIndex(int32 Index) const;
	FName GetNameByValue(int64 InValue) const;
	/** Without the "EName::" prefix. */
	FString GetNameStringByIndex(int32 Index) const;
	FString GetNameStringByValue(int64 InValue) const;
	FString GetAuthoredNameStringByIndex(int32 Index) const { return GetNameStringByIndex(Index); }
	int64 GetValueByIndex(int32 Index) const;
	/** Full or short name, without letter case. INDEX_NONE when unknown. */
	int64 GetValueByName(FName InName) const;
	int64 GetValueByNameString(const FString& SearchString) const;
	int32 GetIndexByName(FName InName) const;
	int32 GetIndexByNameString(const FString& SearchString) const;
	int32 GetIndexByValue(int64 InValue) const;
	bool IsValidEnumValue(int64 InValue) const;
	bool IsValidEnumName(FName InName) const { return GetIndexByName(InName) != INDEX_NONE; }
	int64 GetMaxEnumValue() const;
	/** "DisplayName" metadata of the entry, else its short name. */
	FText GetDisplayNameTextByIndex(int32 Index) const;
	FText GetDisplayNameTextByValue(int64 InValue) const;
	FText GetToolTipTextByIndex(int32 Index) const;
	/** Entry metadata ("Index" is an entry; INDEX_NONE reads the enum's own). */
	FString GetMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE) const;
	bool HasMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* InValue, int32 NameIndex = INDEX_NONE);
	/** True when the last entry is the generated _MAX one. */
	bool ContainsExistingMax() const;
	/** "EName" for namespaced and class forms, "" for regular ones. */
	FString GenerateEnumPrefix() const;
	FString CppType;

private:
	TArray<TPair<FName, int64>> Names;
	ECppForm CppForm = ECppForm::Regular;
};

/** Native body of a function: receives the object and the parameter block. */
using FNativeFuncPtr = void (*)(UObject* Context, void* Parms);

/** A reflected function. Its parameters and return value are its properties (CPF_Parm). */
class UFunction : public UStruct
{
	DECLARE_CLASS(UFunction, UStruct)
public:
	UFunction() = default;

	EFunctionFlags FunctionFlags = FUNC_None;
	uint8 NumParms = 0;
	uint16 ParmsSize = 0;
	uint16 ReturnValueOffset = MAX_uint16;
	FName RPCId;

	bool HasAnyFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) != FUNC_None; }
	bool HasAllFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) == Flags; }
	EFunctionFlags GetFunctionFlags() const { return FunctionFlags; }
	UClass* GetOuterUClass() const;
	UFunction* GetSuperFunction() const { return (UFunction*)GetSuperStruct(); }
	FProperty* GetReturnProperty() const;
	bool IsSignatureCompatibleWith(const UFunction* OtherFunction) const;
	virtual void StaticLink(bool bRelinkExistingProperties = false) override;

	void SetNativeFunc(FNativeFuncPtr InFunc) { Func = InFunc; }
	FNativeFuncPtr GetNativeFunc() const { return Func; }
	void Invoke(UObject* Obj, void* Parms) const;

private:
	FNativeFuncPtr Func = nullptr;
};

/** An interface a class implements. */
struct FImplementedInterface
{
	UClass* Class = nullptr;
	int32 PointerOffset = 0;
	bool bImplementedByK2 = false;

	FImplementedInterface() = default;
	FImplementedInterface(UClass* InClass, int32 InOffset, bool bInImplementedByK2)
		: Class(InClass)
		, PointerOffset(InOffset)
		, bImplementedByK2(bInImplementedByK2)
	{
	}
};

using FClassConstructorType = void (*)(const FObjectInitializer&);
using FClassAddReferencedObjectsType = void (*)(UObject*, FReferenceCollector&);

/**
 * A reflected class. C++ classes register with DECLARE_CLASS/IMPLEMENT_CLASS; catalogue classes
 * are declared as data; classes made at run time are assembled with NewObject<UClass>,
 * SetSuperStruct, AddCppProperty, Bind and StaticLink, then get their default object.
 */
class UClass : public UStruct
{
	DECLARE_CLASS(UClass, UStruct)
public:
	UClass() = default;

	EClassFlags ClassFlags = CLASS_None;
	EClassCastFlags ClassCastFlags = CASTCLASS_None;
	UClass* ClassWithin = nullptr;
	FName ClassConfigName;
	/** The Blueprint (or other asset) that generated this class. */
	UObject* ClassGeneratedBy = nullptr;
	FClassConstructorType ClassConstructor = nullptr;
	/** The most derived C++ class's AddReferencedObjects (classes made at run time take their super's). */
	FClassAddReferencedObjectsType ClassAddReferencedObjects = nullptr;
	int32 ClassUnique = 0;
	TArray<FImplementedInterface> Interfaces;

	UClass* GetSuperClass() const { return (UClass*)GetSuperStruct(); }
	bool HasAnyClassFlags(EClassFlags FlagsToCheck) const { return (ClassFlags & FlagsToCheck) != CLASS_None; }
	bool HasAllClassFlags(EClassFlags FlagsToCheck) const { return (ClassFlags & FlagsToCheck) == FlagsToCheck; }
	EClassFlags GetClassFlags() const { return ClassFlags; }
	bool IsNative() const { return HasAnyClassFlags(CLASS_Native); }

	/** The class default object, created on first use (unless bCreateIfNeeded is false). */
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
	template <class T>
	T* GetDefaultObject() const
	{
		return (T*)GetDefaultObject();
	}
	FName GetDefaultObjectName() const;
	/** Forgets the default object (it is marked garbage); the next GetDefaultObject makes a new one. */
	void DiscardDefaultObject();

	bool ImplementsInterface(const UClass* SomeInterface) const;
	void AddInterface(UClass* InterfaceClass, bool bImplementedByK2 = false);

	/** Own functions in declaration order. */
	const TArray<UFunction*>& GetFunctions() const { return Functions; }
	UFunction* FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper = EIncludeSuperFlag::IncludeSuper) const;
	/** Adds a function (outer must be this class). */
	void AddFunction(UFunction* Function);
	void RemoveFunction(UFunction* Function);
	void AddFunctionToFunctionMap(UFunction* Function, FName FuncName);
	void RemoveFunctionFromFunctionMap(UFunction* Function);

	/** Reports the default object, the generating asset, interfaces and functions besides the struct's references. */
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	/** Takes the constructor, the within class and config name from the super class where unset. */
	virtual void Bind();
	virtual void StaticLink(bool bRelinkExistingProperties = false) override;
	virtual void SetSuperStruct(UStruct* NewSuperStruct) override;
	/** Drops the properties and functions (before a rebuild); the default object is discarded. */
	void PurgeClass(bool bRecompilingOnLoad);

	/** "A" for actor classes, "U" for the rest. */
	const TCHAR* GetPrefixCPP() const;
	/** C++ name: "AActor", "UStaticMeshComponent". */
	FString GetNameCPP() const;

	/** Finds a type object by full path or short name (native types first). */
	static UObject* TryFindTypeSlowObject(const FString& InPathNameOrShortName);
	template <typename T>
	static T* TryFindTypeSlow(const FString& InPathNameOrShortName);

private:
	friend class UObject;
	friend struct UE::CoreUObject::Private::FObjectConstruction;
	mutable UObject* ClassDefaultObject = nullptr;
	TArray<UFunction*> Functions;
	/** The same functions, so an add knows in constant time whether the class has one (a compile adds thousands). */
	TSet<UFunction*> FunctionSet;
	TMap<FName, UFunction*> FuncMap;
};

/** A class that stands for an interface (UMyInterface for IMyInterface). */
class UInterface : public UObject
{
	DECLARE_CLASS(UInterface, UObject)
public:
	UInterface() = default;
};

/** Creates and registers property fields for C++ types (see FClassRegistrar::Property). */
namespace UE::CoreUObject::Private
{
	template <typename T, typename Enable = void>
	struct TPropertyFactory;
}

/** Adds metadata and flags to the property the registrar just made. */
class FPropertyRegistration
{
public:
	explicit FPropertyRegistration(FProperty* InProperty)
		: Property(InProperty)
	{
	}
	FPropertyRegistration& Meta(const TCHAR* Key, const TCHAR* Value = TEXT(""));
	FPropertyRegistration& Flags(EPropertyFlags InFlags);
	/** UPROPERTY-style words: "EditAnywhere, BlueprintReadOnly, Category=Stats". */
	FPropertyRegistration& Specifiers(const TCHAR* InSpecifiers);
	FProperty* Get() const { return Property; }

private:
	FProperty* Property;
};

/** Adds parameters, flags and metadata to a function the registrar just made. */
class FFunctionRegistration
{
public:
	explicit FFunctionRegistration(UFunction* InFunction)
		: Function(InFunction)
	{
	}
	template <typename T>
	FFunctionRegistration& Param(const TCHAR* Name, EPropertyFlags ExtraFlags = CPF_None);
	template <typename T>
	FFunctionRegistration& Return();
	/** A parameter by catalogue type text ("int", "struct:Vector", "array<object:Actor>", ...). */
	FFunctionRegistration& ParamOfType(const TCHAR* Name, const TCHAR* TypeText, EPropertyFlags ExtraFlags = CPF_None);
	FFunctionRegistration& Meta(const TCHAR* Key, const TCHAR* Value = TEXT(""));
	FFunctionRegistration& Native(FNativeFuncPtr InFunc);
	UFunction* Get() const { return Function; }

private:
	FFunctionRegistration& AddParam(FProperty* Property, EPropertyFlags ExtraFlags);
	UFunction* Function;
};

/** Registers the fields of a C++ struct. */
class FStructRegistrar
{
public:
	explicit FStructRegistrar(UStruct* InStruct)
		: Struct(InStruct)
	{
	}

	template <typename TOwner, typename TMember>
	FPropertyRegistration Property(const TCHAR* Name, TMember TOwner::*Member, EPropertyFlags Flags = CPF_None);

	/** A field whose type the C++ member cannot tell (enums stored as bytes): the caller makes the property. */
	FPropertyRegistration AddProperty(FProperty* Property, int32 Offset, EPropertyFlags Flags = CPF_None);
	void Meta(const TCHAR* Key, const TCHAR* Value = TEXT(""));
	UStruct* GetStruct() const { return Struct; }

protected:
	UStruct* Struct;
};

/** Registers the fields, functions and class metadata of a C++ class. */
class FClassRegistrar : public FStructRegistrar
{
public:
	explicit FClassRegistrar(UClass* InClass)
		: FStructRegistrar(InClass)
	{
	}
	UClass* GetClass() const { return (UClass*)Struct; }
	void ClassFlags(EClassFlags Flags);
	void Within(UClass* WithinClass);
	void ConfigName(const TCHAR* ConfigName);
	void Interface(UClass* InterfaceClass);
	FFunctionRegistration Function(const TCHAR* Name, EFunctionFlags Flags);
};

template <class T>
T* UClass::TryFindTypeSlow(const FString& InPathNameOrShortName)
{
	UObject* Found = TryFindTypeSlowObject(InPathNameOrShortName);
	return Found && Found->IsA(T::StaticClass()) ? (T*)Found : nullptr;
}


struct FVector;
struct FVector2D;
struct FRotator;
struct FQuat;
struct FTransform;
struct FLinearColor;
struct FColor;
struct FIntPoint;
struct FGuid;
struct FSoftObjectPath;
struct FSoftClassPath;
struct FTopLevelAssetPath;

// Script structs of Core types (in /Script/CoreUObject).
template <> struct TBaseStructure<FVector> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FVector2D> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FRotator> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FQuat> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FTransform> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FLinearColor> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FColor> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FIntPoint> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FGuid> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FSoftObjectPath> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FSoftClassPath> { static UScriptStruct* Get(); };
template <> struct TBaseStructure<FTopLevelAssetPath> { static UScriptStruct* Get(); };
