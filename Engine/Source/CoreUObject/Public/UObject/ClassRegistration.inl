// Templates behind DECLARE_CLASS / IMPLEMENT_CLASS / IMPLEMENT_STRUCT and the registrars.
// Included at the end of UObject/UnrealType.h.
#pragma once

#include "Containers/Map.h"
#include "Containers/Set.h"
#include "UObject/ObjectPtr.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/SoftObjectPtr.h"
#include "Templates/SubclassOf.h"

#include <type_traits>

namespace UE::CoreUObject::Private
{
	struct FNativeClassParams
	{
		const TCHAR* CppName = nullptr;
		const TCHAR* PackageName = nullptr;
		EClassFlags ClassFlags = CLASS_None;
		int32 Size = 0;
		int32 Alignment = 1;
		FClassConstructorType Constructor = nullptr;
		void (*RegisterFields)(FClassRegistrar&) = nullptr;
		UClass* (*SuperClassFn)() = nullptr;
		UClass* (*WithinClassFn)() = nullptr;
		FClassAddReferencedObjectsType AddReferencedObjects = nullptr;
	};

	/** Creates the class object of a C++ class; OutClass is set before the super class and fields are registered. */
	void RegisterNativeClass(UClass*& OutClass, const FNativeClassParams& Params);

	/** Creates a script struct for a C++ struct; fields are registered by the caller. */
	UScriptStruct* CreateNativeStruct(const TCHAR* CppName, const TCHAR* PackageName, ICppStructOps* Ops);
	void FinishNativeStruct(UScriptStruct* Struct);

	UEnum* RegisterNativeEnum(const TCHAR* CppName, const TCHAR* PackageName, UEnum::ECppForm CppForm, std::initializer_list<TPair<const TCHAR*, int64>> Entries);

	/** Queued at static initialisation; ProcessNewlyLoadedNativeClasses registers them. */
	struct FPendingClassRegistration
	{
		explicit FPendingClassRegistration(UClass* (*InRegister)());
	};

	template <typename T>
	struct TSuperStaticClass
	{
		static UClass* Get()
		{
			return T::Super::StaticClass();
		}
	};

	/** Offset of a data member, computed on raw storage that is never constructed or read. */
	template <typename TOwner, typename TMember>
	int32 MemberOffset(TMember TOwner::*Member)
	{
		alignas(TOwner) static unsigned char Storage[sizeof(TOwner)];
		TOwner* Fake = reinterpret_cast<TOwner*>(Storage);
		return (int32)(reinterpret_cast<unsigned char*>(&(Fake->*Member)) - Storage);
	}

	template <typename T>
	struct TCppStructOps final : public ICppStructOps
	{
		virtual int32 GetSize() const override { return (int32)sizeof(T); }
		virtual int32 GetAlignment() const override { return (int32)alignof(T); }
		virtual void Construct(void* Dest) const override { new (Dest) T(); }
		virtual void Destruct(void* Dest) const override { ((T*)Dest)->~T(); }
		virtual void Copy(void* Dest, const void* Src) const override { *(T*)Dest = *(const T*)Src; }
		virtual bool HasIdentical() const override { return HasEquality(); }
		virtual bool Identical(const void* A, const void* B) const override
		{
			if constexpr (requires(const T& X, const T& Y) { { X == Y } -> std::convertible_to<bool>; })
			{
				return *(const T*)A == *(const T*)B;
			}
			else
			{
				return false;
			}
		}
		static constexpr bool HasEquality()
		{
			return requires(const T& X, const T& Y) { { X == Y } -> std::convertible_to<bool>; };
		}
	};

	template <typename T, typename TRegister>
	void RegisterNativeStruct(UScriptStruct*& OutStruct, const TCHAR* CppName, const TCHAR* PackageName, TRegister Register)
	{
		OutStruct = CreateNativeStruct(CppName, PackageName, new TCppStructOps<T>());
		FStructRegistrar Registrar(OutStruct);
		Register(Registrar);
		FinishNativeStruct(OutStruct);
	}

	template <typename T>
	struct TNativeArrayOps
	{
		using ArrayType = TArray<T>;
		static void Construct(void* C) { new (C) ArrayType(); }
		static void Destruct(const FProperty*, void* C) { ((ArrayType*)C)->~ArrayType(); }
		static int32 Num(const void* C) { return ((const ArrayType*)C)->Num(); }
		static uint8* GetData(void* C) { return (uint8*)((ArrayType*)C)->GetData(); }
		static void SetNum(const FProperty*, void* C, int32 NewNum) { ((ArrayType*)C)->SetNum(NewNum); }
		static void Insert(const FProperty*, void* C, int32 Index, int32 Count) { ((ArrayType*)C)->InsertDefaulted(Index, Count); }
		static void Remove(const FProperty*, void* C, int32 Index, int32 Count) { ((ArrayType*)C)->RemoveAt(Index, Count); }
		static const FScriptContainerOps* Get()
		{
			static const FScriptContainerOps Ops = [] {
				FScriptContainerOps Result;
				Result.Size = (int32)sizeof(ArrayType);
				Result.Alignment = (int32)alignof(ArrayType);
				Result.Construct = &Construct;
				Result.Destruct = &Destruct;
				Result.Num = &Num;
				Result.GetData = &GetData;
				Result.SetNum = &SetNum;
				Result.Insert = &Insert;
				Result.Remove = &Remove;
				return Result;
			}();
			return &Ops;
		}
	};

	template <typename T>
	struct TNativeSetOps
	{
		using SetType = TSet<T>;
		static void Construct(void* C) { new (C) SetType(); }
		static void Destruct(const FProperty*, void* C) { ((SetType*)C)->~SetType(); }
		static int32 Num(const void* C) { return ((const SetType*)C)->Num(); }
		static void GetEntries(void* C, TArray<void*>& OutKeys, TArray<void*>*)
		{
			for (const T& Element : *(SetType*)C)
			{
				OutKeys.Add((void*)&Element);
			}
		}
		static bool Add(const FProperty*, void* C, const void* Key, const void*)
		{
			bool bAlreadyInSet = false;
			((SetType*)C)->Add(*(const T*)Key, &bAlreadyInSet);
			return !bAlreadyInSet;
		}
		static bool RemoveKey(const FProperty*, void* C, const void* Key) { return ((SetType*)C)->Remove(*(const T*)Key) > 0; }
		static void Empty(const FProperty*, void* C) { ((SetType*)C)->Empty(); }
		static const FScriptContainerOps* Get()
		{
			static const FScriptContainerOps Ops = [] {
				FScriptContainerOps Result;
				Result.Size = (int32)sizeof(SetType);
				Result.Alignment = (int32)alignof(SetType);
				Result.Construct = &Construct;
				Result.Destruct = &Destruct;
				Result.Num = &Num;
				Result.GetEntries = &GetEntries;
				Result.Add = &Add;
				Result.RemoveKey = &RemoveKey;
				Result.Empty = &Empty;
				return Result;
			}();
			return &Ops;
		}
	};

	template <typename K, typename V>
	struct TNativeMapOps
	{
		using MapType = TMap<K, V>;
		static void Construct(void* C) { new (C) MapType(); }
		static void Destruct(const FProperty*, void* C) { ((MapType*)C)->~MapType(); }
		static int32 Num(const void* C) { return ((const MapType*)C)->Num(); }
		static void GetEntries(void* C, TArray<void*>& OutKeys, TArray<void*>* OutValues)
		{
			for (auto& Pair : *(MapType*)C)
			{
				OutKeys.Add((void*)&Pair.Key);
				if (OutValues)
				{
					OutValues->Add((void*)&Pair.Value);
				}
			}
		}
		static bool Add(const FProperty*, void* C, const void* Key, const void* Value)
		{
			const bool bExisted = ((MapType*)C)->Contains(*(const K*)Key);
			((MapType*)C)->Add(*(const K*)Key, *(const V*)Value);
			return !bExisted;
		}
		static bool RemoveKey(const FProperty*, void* C, const void* Key) { return ((MapType*)C)->Remove(*(const K*)Key) > 0; }
		static void Empty(const FProperty*, void* C) { ((MapType*)C)->Empty(); }
		static const FScriptContainerOps* Get()
		{
			static const FScriptContainerOps Ops = [] {
				FScriptContainerOps Result;
				Result.Size = (int32)sizeof(MapType);
				Result.Alignment = (int32)alignof(MapType);
				Result.Construct = &Construct;
				Result.Destruct = &Destruct;
				Result.Num = &Num;
				Result.GetEntries = &GetEntries;
				Result.Add = &Add;
				Result.RemoveKey = &RemoveKey;
				Result.Empty = &Empty;
				return Result;
			}();
			return &Ops;
		}
	};

	template <typename T>
	struct TIsUObjectPointer : std::false_type
	{
	};
	template <typename T>
	struct TIsUObjectPointer<T*> : std::bool_constant<std::is_base_of_v<UObject, T>>
	{
		using ObjectType = T;
	};
	template <typename T>
	struct TIsUObjectPointer<TObjectPtr<T>> : std::true_type
	{
		using ObjectType = T;
	};

	FNumericProperty* CreateUnderlyingEnumProperty(FFieldVariant Owner, int32 Size, bool bSigned);

	/** Makes the property that describes a C++ member of type T. */
	template <typename T, typename Enable>
	struct TPropertyFactory
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			if constexpr (std::is_same_v<T, bool>)
			{
				FBoolProperty* Property = new FBoolProperty(Owner, Name);
				Property->SetBoolSize(sizeof(bool), true);
				return Property;
			}
			else if constexpr (std::is_same_v<T, uint8>)
			{
				return new FByteProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, int32>)
			{
				return new FIntProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, int64>)
			{
				return new FInt64Property(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, uint32>)
			{
				return new FUInt32Property(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, float>)
			{
				return new FFloatProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, double>)
			{
				return new FDoubleProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, FString>)
			{
				return new FStrProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, FName>)
			{
				return new FNameProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, FText>)
			{
				return new FTextProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, FScriptDelegate>)
			{
				return new FDelegateProperty(Owner, Name);
			}
			else if constexpr (std::is_same_v<T, FMulticastScriptDelegate>)
			{
				return new FMulticastInlineDelegateProperty(Owner, Name);
			}
			else if constexpr (std::is_enum_v<T>)
			{
				FEnumProperty* Property = new FEnumProperty(Owner, Name, StaticEnum<T>(),
					CreateUnderlyingEnumProperty(FFieldVariant(), (int32)sizeof(T), std::is_signed_v<std::underlying_type_t<T>>));
				return Property;
			}
			else if constexpr (TIsUObjectPointer<T>::value)
			{
				using ObjectType = typename TIsUObjectPointer<T>::ObjectType;
				if constexpr (std::is_same_v<std::remove_cv_t<ObjectType>, UClass>)
				{
					return new FClassProperty(Owner, Name, UObject::StaticClass());
				}
				else
				{
					return new FObjectProperty(Owner, Name, std::remove_cv_t<ObjectType>::StaticClass());
				}
			}
			else
			{
				return new FStructProperty(Owner, Name, TBaseStructure<T>::Get());
			}
		}
	};

	template <typename T>
	struct TPropertyFactory<TSubclassOf<T>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			return new FClassProperty(Owner, Name, T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TSoftObjectPtr<T>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			return new FSoftObjectProperty(Owner, Name, T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TSoftClassPtr<T>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			return new FSoftClassProperty(Owner, Name, T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TArray<T>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			FArrayProperty* Property = new FArrayProperty(Owner, Name);
			Property->AddCppProperty(TPropertyFactory<T>::Create(Property, Name));
			Property->SetOps(TNativeArrayOps<T>::Get());
			return Property;
		}
	};

	template <typename T>
	struct TPropertyFactory<TSet<T>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			FSetProperty* Property = new FSetProperty(Owner, Name);
			Property->AddCppProperty(TPropertyFactory<T>::Create(Property, Name));
			Property->SetOps(TNativeSetOps<T>::Get());
			return Property;
		}
	};

	template <typename K, typename V>
	struct TPropertyFactory<TMap<K, V>, void>
	{
		static FProperty* Create(FFieldVariant Owner, const FName& Name)
		{
			FMapProperty* Property = new FMapProperty(Owner, Name);
			Property->AddCppProperty(TPropertyFactory<K>::Create(Property, FName(*(Name.ToString() + TEXT("_Key")))));
			Property->AddCppProperty(TPropertyFactory<V>::Create(Property, Name));
			Property->SetOps(TNativeMapOps<K, V>::Get());
			return Property;
		}
	};
}

template <typename TOwner, typename TMember>
FPropertyRegistration FStructRegistrar::Property(const TCHAR* Name, TMember TOwner::*Member, EPropertyFlags Flags)
{
	using namespace UE::CoreUObject::Private;
	const int32 Offset = MemberOffset(Member);
	FProperty* NewProperty = nullptr;
	if constexpr (std::is_array_v<TMember>)
	{
		using ElementType = std::remove_extent_t<TMember>;
		NewProperty = TPropertyFactory<ElementType>::Create(Struct, FName(Name));
		NewProperty->ArrayDim = (int32)std::extent_v<TMember>;
	}
	else
	{
		NewProperty = TPropertyFactory<TMember>::Create(Struct, FName(Name));
	}
	return AddProperty(NewProperty, Offset, Flags);
}

template <typename T>
FFunctionRegistration& FFunctionRegistration::Param(const TCHAR* Name, EPropertyFlags ExtraFlags)
{
	return AddParam(UE::CoreUObject::Private::TPropertyFactory<std::remove_cvref_t<T>>::Create(Function, FName(Name)), ExtraFlags);
}

template <typename T>
FFunctionRegistration& FFunctionRegistration::Return()
{
	return AddParam(UE::CoreUObject::Private::TPropertyFactory<std::remove_cvref_t<T>>::Create(Function, FName(TEXT("ReturnValue"))), CPF_ReturnParm | CPF_OutParm);
}
