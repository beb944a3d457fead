/*
 * Collects the bit flags that describe objects, classes, properties, functions, structs, text
 * export and import, renames and loads, and the macros that register C++ classes, structs and
 * enums for reflection. Each DECLARE_ macro declares a static accessor and field registrar inside
 * the type, and its IMPLEMENT_ partner defines them in one source file. The accessor caches its
 * reflection object in a function-local static and registers only while that pointer is still
 * null, so later calls return the same object. Each IMPLEMENT_ macro also defines a file-scope
 * FPendingClassRegistration from a callable that reaches the accessor; the struct and enum macros
 * wrap that call in a lambda returning a null UClass* to fit the same shape.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <type_traits>

/* Declared by name only, so the declarations below can use pointers and references to these types
   without pulling in their headers. */
class UObject;
class UClass;
class UStruct;
class UScriptStruct;
class UEnum;
class UFunction;
class UPackage;
class FProperty;
/* DECLARE_CLASS's __DefaultConstructor takes this by const reference, which a forward declaration
   is enough for. */
class FObjectInitializer;

/** Flags of one object. */
enum EObjectFlags : uint32
{
	/* Each flag is one bit, so an object's flags are an | of them and a test reads (Flags & RF_X)
	   != 0; RF_Load and RF_PropagateToSubObjects below are such masks. Bits 0x04000000 and
	   0x20000000 are not assigned here. */
	RF_NoFlags = 0x00000000,
	RF_Public = 0x00000001,
	RF_Standalone = 0x00000002,
	RF_MarkAsNative = 0x00000004,
	RF_Transactional = 0x00000008,
	RF_ClassDefaultObject = 0x00000010,
	RF_ArchetypeObject = 0x00000020,
	RF_Transient = 0x00000040,
	RF_MarkAsRootSet = 0x00000080,
	RF_TagGarbageTemp = 0x00000100,
	RF_NeedInitialization = 0x00000200,
	RF_NeedLoad = 0x00000400,
	RF_KeepForCooker = 0x00000800,
	RF_NeedPostLoad = 0x00001000,
	RF_NeedPostLoadSubobjects = 0x00002000,
	RF_NewerVersionExists = 0x00004000,
	RF_BeginDestroyed = 0x00008000,
	RF_FinishDestroyed = 0x00010000,
	RF_BeingRegenerated = 0x00020000,
	RF_DefaultSubObject = 0x00040000,
	RF_WasLoaded = 0x00080000,
	RF_TextExportTransient = 0x00100000,
	RF_LoadCompleted = 0x00200000,
	RF_InheritableComponentTemplate = 0x00400000,
	RF_DuplicateTransient = 0x00800000,
	RF_StrongRefOnFrame = 0x01000000,
	RF_NonPIEDuplicateTransient = 0x02000000,
	RF_WillBeLoaded = 0x08000000,
	RF_HasExternalPackage = 0x10000000,
	RF_MirroredGarbage = 0x40000000,
	RF_AllocatedInSharedPage = 0x80000000,
};
/* Gives the enum its bitwise operators, so an | of two flags stays an EObjectFlags instead of
   becoming an integer that would need a cast back. */
ENUM_CLASS_FLAGS(EObjectFlags)

#define RF_AllFlags ((EObjectFlags)0xffffffff)
/** Flags a package file keeps for each object. */
#define RF_Load ((EObjectFlags)(RF_Public | RF_Standalone | RF_Transactional | RF_ClassDefaultObject | RF_ArchetypeObject | RF_DefaultSubObject | RF_TextExportTransient | RF_InheritableComponentTemplate | RF_DuplicateTransient | RF_NonPIEDuplicateTransient))
/** Flags a sub-object inherits from the object being constructed. */
#define RF_PropagateToSubObjects ((EObjectFlags)(RF_Public | RF_ArchetypeObject | RF_Transactional | RF_Transient))

/** Flags of a class. */
enum EClassFlags : uint32
{
	/* IMPLEMENT_CLASS casts its third argument to EClassFlags, so CLASS_None or an | of these
	   values goes there. All 32 bits of the uint32 are taken, from 0x1 up to 0x80000000, so
	   another class flag would not fit without changing the underlying type. */
	CLASS_None = 0x00000000u,
	CLASS_Abstract = 0x00000001u,
	CLASS_DefaultConfig = 0x00000002u,
	CLASS_Config = 0x00000004u,
	CLASS_Transient = 0x00000008u,
	CLASS_Optional = 0x00000010u,
	CLASS_MatchedSerializers = 0x00000020u,
	CLASS_ProjectUserConfig = 0x00000040u,
	CLASS_Native = 0x00000080u,
	CLASS_NoExport = 0x00000100u,
	CLASS_NotPlaceable = 0x00000200u,
	CLASS_PerObjectConfig = 0x00000400u,
	CLASS_ReplicationDataIsSetUp = 0x00000800u,
	CLASS_EditInlineNew = 0x00001000u,
	CLASS_CollapseCategories = 0x00002000u,
	CLASS_Interface = 0x00004000u,
	CLASS_CustomConstructor = 0x00008000u,
	CLASS_Const = 0x00010000u,
	CLASS_NeedsDeferredDependencyLoading = 0x00020000u,
	CLASS_CompiledFromBlueprint = 0x00040000u,
	CLASS_MinimalAPI = 0x00080000u,
	CLASS_RequiredAPI = 0x00100000u,
	CLASS_DefaultToInstanced = 0x00200000u,
	CLASS_TokenStreamAssembled = 0x00400000u,
	CLASS_HasInstancedReference = 0x00800000u,
	CLASS_Hidden = 0x01000000u,
	CLASS_Deprecated = 0x02000000u,
	CLASS_HideDropDown = 0x04000000u,
	CLASS_GlobalUserConfig = 0x08000000u,
	CLASS_Intrinsic = 0x10000000u,
	CLASS_Constructed = 0x20000000u,
	CLASS_ConfigDoNotCheckDefaults = 0x40000000u,
	CLASS_NewerVersionExists = 0x80000000u,
};
ENUM_CLASS_FLAGS(EClassFlags)

/** Flags of a property. */
enum EPropertyFlags : uint64
{
	/* The underlying type is uint64 because the flags reach bit 55 (0x0080000000000000); from
	   CPF_RepNotify on, the values would not fit in 32 bits. Bits 20, 22, 23, 26 and 37 are not
	   assigned, and bits 56 to 63 are free. */
	CPF_None = 0,
	CPF_Edit = 0x0000000000000001ull,
	CPF_ConstParm = 0x0000000000000002ull,
	CPF_BlueprintVisible = 0x0000000000000004ull,
	CPF_ExportObject = 0x0000000000000008ull,
	CPF_BlueprintReadOnly = 0x0000000000000010ull,
	CPF_Net = 0x0000000000000020ull,
	CPF_EditFixedSize = 0x0000000000000040ull,
	/* One of the six bits that CPF_ParmFlags gathers, with OutParm, ReturnParm, RequiredParm,
	   ReferenceParm and ConstParm, so a single & against that mask shows whether any parameter bit
	   is set. */
	CPF_Parm = 0x0000000000000080ull,
	CPF_OutParm = 0x0000000000000100ull,
	CPF_ZeroConstructor = 0x0000000000000200ull,
	CPF_ReturnParm = 0x0000000000000400ull,
	CPF_DisableEditOnTemplate = 0x0000000000000800ull,
	CPF_NonNullable = 0x0000000000001000ull,
	CPF_Transient = 0x0000000000002000ull,
	CPF_Config = 0x0000000000004000ull,
	CPF_RequiredParm = 0x0000000000008000ull,
	CPF_DisableEditOnInstance = 0x0000000000010000ull,
	CPF_EditConst = 0x0000000000020000ull,
	CPF_GlobalConfig = 0x0000000000040000ull,
	CPF_InstancedReference = 0x0000000000080000ull,
	CPF_DuplicateTransient = 0x0000000000200000ull,
	CPF_SaveGame = 0x0000000001000000ull,
	CPF_NoClear = 0x0000000002000000ull,
	CPF_ReferenceParm = 0x0000000008000000ull,
	CPF_BlueprintAssignable = 0x0000000010000000ull,
	CPF_Deprecated = 0x0000000020000000ull,
	CPF_IsPlainOldData = 0x0000000040000000ull,
	CPF_RepSkip = 0x0000000080000000ull,
	CPF_RepNotify = 0x0000000100000000ull,
	CPF_Interp = 0x0000000200000000ull,
	CPF_NonTransactional = 0x0000000400000000ull,
	CPF_EditorOnly = 0x0000000800000000ull,
	CPF_NoDestructor = 0x0000001000000000ull,
	CPF_AutoWeak = 0x0000004000000000ull,
	CPF_ContainsInstancedReference = 0x0000008000000000ull,
	CPF_AssetRegistrySearchable = 0x0000010000000000ull,
	CPF_SimpleDisplay = 0x0000020000000000ull,
	CPF_AdvancedDisplay = 0x0000040000000000ull,
	CPF_Protected = 0x0000080000000000ull,
	CPF_BlueprintCallable = 0x0000100000000000ull,
	CPF_BlueprintAuthorityOnly = 0x0000200000000000ull,
	CPF_TextExportTransient = 0x0000400000000000ull,
	CPF_NonPIEDuplicateTransient = 0x0000800000000000ull,
	CPF_ExposeOnSpawn = 0x0001000000000000ull,
	CPF_PersistentInstance = 0x0002000000000000ull,
	CPF_UObjectWrapper = 0x0004000000000000ull,
	CPF_HasGetValueTypeHash = 0x0008000000000000ull,
	CPF_NativeAccessSpecifierPublic = 0x0010000000000000ull,
	CPF_NativeAccessSpecifierProtected = 0x0020000000000000ull,
	CPF_NativeAccessSpecifierPrivate = 0x0040000000000000ull,
	CPF_SkipSerialization = 0x0080000000000000ull,
};
ENUM_CLASS_FLAGS(EPropertyFlags)

#define CPF_ParmFlags ((EPropertyFlags)(CPF_Parm | CPF_OutParm | CPF_ReturnParm | CPF_RequiredParm | CPF_ReferenceParm | CPF_ConstParm))

/** Flags of a function. */
enum EFunctionFlags : uint32
{
	/* Every value fits the uint32, and FUNC_AllFlags covers all 32 bits, including 0x10 and 0x20,
	   which no flag here uses. */
	FUNC_None = 0x00000000,
	FUNC_Final = 0x00000001,
	FUNC_RequiredAPI = 0x00000002,
	FUNC_BlueprintAuthorityOnly = 0x00000004,
	FUNC_BlueprintCosmetic = 0x00000008,
	FUNC_Net = 0x00000040,
	FUNC_NetReliable = 0x00000080,
	FUNC_NetRequest = 0x00000100,
	FUNC_Exec = 0x00000200,
	FUNC_Native = 0x00000400,
	FUNC_Event = 0x00000800,
	FUNC_NetResponse = 0x00001000,
	FUNC_Static = 0x00002000,
	FUNC_NetMulticast = 0x00004000,
	FUNC_UbergraphFunction = 0x00008000,
	FUNC_MulticastDelegate = 0x00010000,
	/* FUNC_AccessSpecifiers below groups this flag with FUNC_Private and FUNC_Protected, so one
	   mask can read or clear a function's access before another access is set. */
	FUNC_Public = 0x00020000,
	FUNC_Private = 0x00040000,
	FUNC_Protected = 0x00080000,
	FUNC_Delegate = 0x00100000,
	FUNC_NetServer = 0x00200000,
	FUNC_HasOutParms = 0x00400000,
	FUNC_HasDefaults = 0x00800000,
	FUNC_NetClient = 0x01000000,
	FUNC_DLLImport = 0x02000000,
	FUNC_BlueprintCallable = 0x04000000,
	FUNC_BlueprintEvent = 0x08000000,
	FUNC_BlueprintPure = 0x10000000,
	FUNC_EditorOnly = 0x20000000,
	FUNC_Const = 0x40000000,
	FUNC_NetValidate = 0x80000000,
	FUNC_AllFlags = 0xFFFFFFFF,
};
ENUM_CLASS_FLAGS(EFunctionFlags)

#define FUNC_AccessSpecifiers ((EFunctionFlags)(FUNC_Public | FUNC_Private | FUNC_Protected))

/** Flags of a script struct. */
enum EStructFlags : uint32
{
	/* STRUCT_NoFlags is zero, and the rest are single bits that combine through the
	   ENUM_CLASS_FLAGS operators. Bits 0x80, 0x100 and 0x400 through 0x2000 are not assigned here. */
	STRUCT_NoFlags = 0x00000000,
	STRUCT_Native = 0x00000001,
	STRUCT_IdenticalNative = 0x00000002,
	STRUCT_HasInstancedReference = 0x00000004,
	STRUCT_NoExport = 0x00000008,
	STRUCT_Atomic = 0x00000010,
	STRUCT_Immutable = 0x00000020,
	STRUCT_AddStructReferencedObjects = 0x00000040,
	STRUCT_RequiredAPI = 0x00000200,
	STRUCT_ExportTextItemNative = 0x00004000,
	STRUCT_ImportTextItemNative = 0x00008000,
};
ENUM_CLASS_FLAGS(EStructFlags)

/** Flags that shape property text export and import. */
enum EPropertyPortFlags : uint32
{
	/* Export and import take an | of these bits; PPF_None asks for none of them. Bit 0x80 is not
	   assigned here. */
	PPF_None = 0x00000000,
	PPF_Localized = 0x00000001,
	/** The value sits inside a larger text (struct, array): strings and names are quoted. */
	PPF_Delimited = 0x00000002,
	PPF_CheckReferences = 0x00000004,
	PPF_ExportsNotFullyQualified = 0x00000008,
	PPF_AttemptNonQualifiedSearch = 0x00000010,
	PPF_RestrictImportTypes = 0x00000020,
	PPF_ParsingDefaultProperties = 0x00000040,
	PPF_Copy = 0x00000100,
	PPF_Duplicate = 0x00000200,
	PPF_SimpleObjectText = 0x00000400,
	PPF_IncludeTransient = 0x00000800,
	PPF_PropertyWindow = 0x00001000,
	PPF_NoInternalArcheType = 0x00002000,
	PPF_DebugDump = 0x00004000,
	PPF_ExternalEditor = 0x00008000,
	PPF_BlueprintDebugView = 0x00010000,
	PPF_ExportCpp = 0x00020000,
	/** Object references found while importing are not loaded from disk. */
	PPF_NoLoad = 0x00040000,
};
ENUM_CLASS_FLAGS(EPropertyPortFlags)

/** Options of UObject::Rename. */
typedef uint32 ERenameFlags;
/* ERenameFlags is a plain uint32 and these are macros, not enumerators, so they combine with | as
   integers and need no ENUM_CLASS_FLAGS. Bit 0x0008 is not used. */
#define REN_None (0x0000)
#define REN_ForceNoResetLoaders (0x0001)
#define REN_Test (0x0002)
#define REN_DoNotDirty (0x0004)
#define REN_DontCreateRedirectors (0x0010)
#define REN_NonTransactional (0x0020)
#define REN_ForceGlobalUnique (0x0040)

/** Options of the object loaders. */
enum ELoadFlags : uint32
{
	/* Single bits combined with |. Bits 0x20, 0x40 and 0x100 through 0x1000 are not assigned here. */
	LOAD_None = 0x00000000,
	LOAD_Async = 0x00000001,
	LOAD_NoWarn = 0x00000002,
	LOAD_EditorOnly = 0x00000004,
	LOAD_ResolvingDeferredExports = 0x00000008,
	LOAD_Verify = 0x00000010,
	LOAD_NoVerify = 0x00000080,
	LOAD_Quiet = 0x00002000,
	LOAD_FindIfFail = 0x00004000,
	LOAD_MemoryReader = 0x00008000,
	LOAD_NoRedirects = 0x00010000,
};
ENUM_CLASS_FLAGS(ELoadFlags)

/** Options of the field iterator. */
namespace EFieldIteratorFlags
{
	/* In each of these two-way choices the Exclude value comes first, so it is 0 and the Include
	   value is 1; a test of the value as a boolean reads Include as true. */
	enum SuperClassFlags
	{
		ExcludeSuper = 0,
		IncludeSuper
	};

	enum DeprecatedPropertyFlags
	{
		ExcludeDeprecated = 0,
		IncludeDeprecated
	};

	enum InterfaceClassFlags
	{
		ExcludeInterfaces = 0,
		IncludeInterfaces
	};
}

namespace EIncludeSuperFlag
{
	/* The same two-way choice as EFieldIteratorFlags::SuperClassFlags, with the implicit values
	   ExcludeSuper = 0 and IncludeSuper = 1. */
	enum Type
	{
		ExcludeSuper,
		IncludeSuper
	};
}

/** Bits telling the kinds of fields apart, so CastField needs no dynamic_cast. */
enum EClassCastFlags : uint64
{
	/* Each field kind has its own bit, so a test reads (CastFlags & CASTCLASS_X) != 0. The bits
	   are written as 1ull << n so the shift happens in 64 bits, because a plain int 1 cannot hold
	   shifts of 32 or more. Bits 29 to 63 are still free. */
	CASTCLASS_None = 0,
	CASTCLASS_FField = 1ull << 0,
	CASTCLASS_FProperty = 1ull << 1,
	CASTCLASS_FNumericProperty = 1ull << 2,
	CASTCLASS_FByteProperty = 1ull << 3,
	CASTCLASS_FIntProperty = 1ull << 4,
	CASTCLASS_FInt64Property = 1ull << 5,
	CASTCLASS_FFloatProperty = 1ull << 6,
	CASTCLASS_FDoubleProperty = 1ull << 7,
	CASTCLASS_FBoolProperty = 1ull << 8,
	CASTCLASS_FStrProperty = 1ull << 9,
	CASTCLASS_FNameProperty = 1ull << 10,
	CASTCLASS_FTextProperty = 1ull << 11,
	CASTCLASS_FObjectPropertyBase = 1ull << 12,
	CASTCLASS_FObjectProperty = 1ull << 13,
	CASTCLASS_FClassProperty = 1ull << 14,
	CASTCLASS_FSoftObjectProperty = 1ull << 15,
	CASTCLASS_FSoftClassProperty = 1ull << 16,
	CASTCLASS_FInterfaceProperty = 1ull << 17,
	CASTCLASS_FStructProperty = 1ull << 18,
	CASTCLASS_FArrayProperty = 1ull << 19,
	CASTCLASS_FSetProperty = 1ull << 20,
	CASTCLASS_FMapProperty = 1ull << 21,
	CASTCLASS_FEnumProperty = 1ull << 22,
	CASTCLASS_FDelegateProperty = 1ull << 23,
	CASTCLASS_FMulticastDelegateProperty = 1ull << 24,
	CASTCLASS_FMulticastInlineDelegateProperty = 1ull << 25,
	CASTCLASS_FMulticastSparseDelegateProperty = 1ull << 26,
	CASTCLASS_FUInt32Property = 1ull << 27,
	CASTCLASS_FWeakObjectProperty = 1ull << 28,
};
ENUM_CLASS_FLAGS(EClassCastFlags)

/**
 * Declares the reflection members of a C++ class. Put it first in the class body:
 *
 *     class UMyThing : public UObject
 *     {
 *         DECLARE_CLASS(UMyThing, UObject)
 *     public:
 *         int32 Count = 0;
 *     };
 *
 * and in one source file:
 *
 *     IMPLEMENT_CLASS(UMyThing, TEXT("/Script/Engine"), CLASS_None)
 *     void UMyThing::StaticRegisterFields(FClassRegistrar& R)
 *     {
 *         R.Property(TEXT("Count"), &UMyThing::Count, CPF_Edit | CPF_BlueprintVisible).Meta(TEXT("Category"), TEXT("Stuff"));
 *     }
 */
#define DECLARE_CLASS(TClass, TSuperClass) \
public: \
	using Super = TSuperClass; \
	using ThisClass = TClass; \
	static UClass* StaticClass(); \
	static const TCHAR* StaticClassName() { return TEXT(#TClass); } \
	static void StaticRegisterFields(class FClassRegistrar& Registrar); \
	static void __DefaultConstructor(const FObjectInitializer& Initializer) { ::UE::CoreUObject::Private::ConstructInPlace<TClass>(Initializer); } \
private:

/** Same as DECLARE_CLASS; kept for classes written in the generated-body style. */
#define GENERATED_CLASS_BODY_FOR(TClass, TSuperClass) DECLARE_CLASS(TClass, TSuperClass)

#define IMPLEMENT_CLASS(TClass, TPackage, TClassFlags) \
	UClass* TClass::StaticClass() \
	{ \
		static UClass* Registered = nullptr; \
		if (Registered == nullptr) \
		{ \
			::UE::CoreUObject::Private::FNativeClassParams Params; \
			Params.CppName = TEXT(#TClass); \
			Params.PackageName = TPackage; \
			Params.ClassFlags = (EClassFlags)(TClassFlags); \
			Params.Size = (int32)sizeof(TClass); \
			Params.Alignment = (int32)alignof(TClass); \
			Params.Constructor = &TClass::__DefaultConstructor; \
			Params.RegisterFields = &TClass::StaticRegisterFields; \
			Params.AddReferencedObjects = &TClass::AddReferencedObjects; \
			Params.SuperClassFn = ::UE::CoreUObject::Private::TSuperStaticClass<TClass>::Get; \
			Params.WithinClassFn = nullptr; \
			::UE::CoreUObject::Private::RegisterNativeClass(Registered, Params); \
		} \
		return Registered; \
	} \
	static ::UE::CoreUObject::Private::FPendingClassRegistration GPendingRegistration_##TClass(&TClass::StaticClass);

/** Declares the reflection members of a C++ struct (see IMPLEMENT_STRUCT). */
#define DECLARE_STRUCT(TStruct) \
public: \
	static UScriptStruct* StaticStruct(); \
	static void StaticRegisterFields(class FStructRegistrar& Registrar);

/** Registers a C++ struct declared with DECLARE_STRUCT; the struct name drops the leading F. */
#define IMPLEMENT_STRUCT(TStruct, TPackage) \
	UScriptStruct* TStruct::StaticStruct() \
	{ \
		static UScriptStruct* Registered = nullptr; \
		if (Registered == nullptr) \
		{ \
			::UE::CoreUObject::Private::RegisterNativeStruct<TStruct>(Registered, TEXT(#TStruct), TPackage, &TStruct::StaticRegisterFields); \
		} \
		return Registered; \
	} \
	static ::UE::CoreUObject::Private::FPendingClassRegistration GPendingStructRegistration_##TStruct([]() { TStruct::StaticStruct(); return (UClass*)nullptr; });

/** Registers a C++ type that cannot hold members (math types of Core) as a script struct. */
#define IMPLEMENT_BASE_STRUCTURE(TStruct, TPackage, RegisterBody) \
	UScriptStruct* TBaseStructure<TStruct>::Get() \
	{ \
		static UScriptStruct* Registered = nullptr; \
		if (Registered == nullptr) \
		{ \
			::UE::CoreUObject::Private::RegisterNativeStruct<TStruct>(Registered, TEXT(#TStruct), TPackage, RegisterBody); \
		} \
		return Registered; \
	} \
	static ::UE::CoreUObject::Private::FPendingClassRegistration GPendingBaseRegistration_##TStruct([]() { TBaseStructure<TStruct>::Get(); return (UClass*)nullptr; });

/** Gives StaticEnum<E>() for a C++ enum; define it with IMPLEMENT_ENUM in one source file. */
#define DECLARE_ENUM(TEnum) \
	template <> UEnum* StaticEnum<TEnum>();

/** Registers a C++ enum: IMPLEMENT_ENUM(EMyMode, TEXT("/Script/Engine"), UEnum::ECppForm::EnumClass, { {TEXT("A"), 0}, {TEXT("B"), 1} }) */
#define IMPLEMENT_ENUM(TEnum, TPackage, TCppForm, ...) \
	template <> UEnum* StaticEnum<TEnum>() \
	{ \
		static UEnum* Registered = nullptr; \
		if (Registered == nullptr) \
		{ \
			Registered = ::UE::CoreUObject::Private::RegisterNativeEnum(TEXT(#TEnum), TPackage, TCppForm, __VA_ARGS__); \
		} \
		return Registered; \
	} \
	static ::UE::CoreUObject::Private::FPendingClassRegistration GPendingEnumRegistration_##TEnum([]() { StaticEnum<TEnum>(); return (UClass*)nullptr; });

template <typename T>
UEnum* StaticEnum();

/** The script struct of a type: T::StaticStruct() for registered structs, a specialisation for Core types. */
template <typename T>
struct TBaseStructure
{
	/* The primary template forwards to the StaticStruct() that DECLARE_STRUCT adds to a type, so
	   Get works for every struct registered with IMPLEMENT_STRUCT. A type that cannot hold that
	   member gets its own Get from IMPLEMENT_BASE_STRUCTURE, which is used instead of this body. */
	static UScriptStruct* Get()
	{
		/* For a type that has neither StaticStruct() nor its own Get, compilation fails here once
		   Get is used. */
		return T::StaticStruct();
	}
};
