/*
 * Reads JSON catalogue documents that declare reflected enums, structs and classes for /Script/
 * packages, and builds the matching UEnum, UScriptStruct, UClass, property and function objects at
 * run time. FCatalogueLoader gathers the parsed documents and checks every class's parent first.
 * Run then makes enums, then struct shells, then classes in parent-first rounds. After that it
 * links structs in dependency order, adds class properties and functions, and records declared
 * defaults. Declared defaults and sub-objects live in a function-static map keyed by type;
 * CreateDeclaredSubobjects, ApplyDeclaredClassDefaults and ApplyDeclaredStructDefaults apply them
 * later, when objects or struct values are made. Type text such as "array<struct:Foo>" becomes
 * FProperty trees through CreatePropertyFromType, and specifier strings become flags through three
 * lookup tables.
 */
#include "UObject/ObjectCatalogue.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/CString.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "ObjectWorldPrivate.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <new>

using namespace UE::CoreUObject::Private;

namespace
{
	// One specifier word and the flag bits it sets; the property, function and class tables all
	// use this struct, so Flags is a uint64 wide enough for the widest flag set.
	struct FSpecifier
	{
		const TCHAR* Word;
		uint64 Flags;
	};

	// Bare words accepted in a property's "Specifiers" string; several set more than one bit, e.g.
	// VisibleDefaultsOnly sets CPF_Edit, CPF_EditConst and CPF_DisableEditOnInstance together.
	// Lookup ignores case and takes the first match.
	const FSpecifier PropertySpecifiers[] = {
		{TEXT("EditAnywhere"), CPF_Edit},
		{TEXT("EditDefaultsOnly"), CPF_Edit | CPF_DisableEditOnInstance},
		{TEXT("EditInstanceOnly"), CPF_Edit | CPF_DisableEditOnTemplate},
		{TEXT("VisibleAnywhere"), CPF_Edit | CPF_EditConst},
		{TEXT("VisibleDefaultsOnly"), CPF_Edit | CPF_EditConst | CPF_DisableEditOnInstance},
		{TEXT("VisibleInstanceOnly"), CPF_Edit | CPF_EditConst | CPF_DisableEditOnTemplate},
		{TEXT("BlueprintReadWrite"), CPF_BlueprintVisible},
		{TEXT("BlueprintReadOnly"), CPF_BlueprintVisible | CPF_BlueprintReadOnly},
		{TEXT("Replicated"), CPF_Net},
		{TEXT("NotReplicated"), CPF_RepSkip},
		{TEXT("Transient"), CPF_Transient},
		{TEXT("DuplicateTransient"), CPF_DuplicateTransient},
		{TEXT("TextExportTransient"), CPF_TextExportTransient},
		{TEXT("NonPIEDuplicateTransient"), CPF_NonPIEDuplicateTransient},
		{TEXT("NonTransactional"), CPF_NonTransactional},
		{TEXT("Config"), CPF_Config},
		{TEXT("GlobalConfig"), CPF_Config | CPF_GlobalConfig},
		{TEXT("SaveGame"), CPF_SaveGame},
		{TEXT("AdvancedDisplay"), CPF_AdvancedDisplay},
		{TEXT("SimpleDisplay"), CPF_SimpleDisplay},
		{TEXT("Instanced"), CPF_InstancedReference | CPF_ExportObject | CPF_PersistentInstance},
		{TEXT("Export"), CPF_ExportObject},
		{TEXT("NoClear"), CPF_NoClear},
		{TEXT("EditFixedSize"), CPF_EditFixedSize},
		{TEXT("Interp"), CPF_Edit | CPF_BlueprintVisible | CPF_Interp},
		{TEXT("BlueprintAssignable"), CPF_BlueprintAssignable},
		{TEXT("BlueprintCallable"), CPF_BlueprintCallable},
		{TEXT("BlueprintAuthorityOnly"), CPF_BlueprintAuthorityOnly},
		{TEXT("AssetRegistrySearchable"), CPF_AssetRegistrySearchable},
		{TEXT("Deprecated"), CPF_Deprecated},
		{TEXT("ExposeOnSpawn"), CPF_ExposeOnSpawn},
		{TEXT("EditorOnly"), CPF_EditorOnly},
		{TEXT("Protected"), CPF_Protected | CPF_NativeAccessSpecifierProtected},
		{TEXT("Private"), CPF_NativeAccessSpecifierPrivate},
	};

	// Bare words accepted in a function's "Specifiers" string; "Unreliable" maps to 0, so it is
	// accepted without setting any bit, and "Static" also sets FUNC_Final.
	const FSpecifier FunctionSpecifiers[] = {
		{TEXT("BlueprintCallable"), FUNC_BlueprintCallable},
		{TEXT("BlueprintPure"), FUNC_BlueprintCallable | FUNC_BlueprintPure},
		{TEXT("BlueprintImplementableEvent"), FUNC_BlueprintEvent | FUNC_Event},
		{TEXT("BlueprintNativeEvent"), FUNC_BlueprintEvent | FUNC_Event | FUNC_Native},
		{TEXT("Static"), FUNC_Static | FUNC_Final},
		{TEXT("Const"), FUNC_Const},
		{TEXT("Final"), FUNC_Final},
		{TEXT("Exec"), FUNC_Exec},
		{TEXT("BlueprintAuthorityOnly"), FUNC_BlueprintAuthorityOnly},
		{TEXT("BlueprintCosmetic"), FUNC_BlueprintCosmetic},
		{TEXT("Server"), FUNC_Net | FUNC_NetServer},
		{TEXT("Client"), FUNC_Net | FUNC_NetClient},
		{TEXT("NetMulticast"), FUNC_Net | FUNC_NetMulticast},
		{TEXT("Reliable"), FUNC_NetReliable},
		{TEXT("Unreliable"), 0},
		{TEXT("Public"), FUNC_Public},
		{TEXT("Protected"), FUNC_Protected},
		{TEXT("Private"), FUNC_Private},
		{TEXT("Delegate"), FUNC_Delegate},
		{TEXT("MulticastDelegate"), FUNC_Delegate | FUNC_MulticastDelegate},
		{TEXT("EditorOnly"), FUNC_EditorOnly},
	};

	// Words accepted in a class's "Flags" string; TryCreateClass ORs them over CLASS_Native |
	// CLASS_Constructed.
	const FSpecifier ClassSpecifiers[] = {
		{TEXT("Abstract"), CLASS_Abstract},
		{TEXT("Deprecated"), CLASS_Deprecated},
		{TEXT("NewerVersionExists"), CLASS_NewerVersionExists},
		{TEXT("Hidden"), CLASS_Hidden},
		{TEXT("HideDropDown"), CLASS_HideDropDown},
		{TEXT("Interface"), CLASS_Interface},
		{TEXT("Transient"), CLASS_Transient},
		{TEXT("Config"), CLASS_Config},
		{TEXT("DefaultConfig"), CLASS_DefaultConfig},
		{TEXT("EditInlineNew"), CLASS_EditInlineNew},
		{TEXT("NotPlaceable"), CLASS_NotPlaceable},
		{TEXT("Const"), CLASS_Const},
		{TEXT("MinimalAPI"), CLASS_MinimalAPI},
		{TEXT("DefaultToInstanced"), CLASS_DefaultToInstanced},
		{TEXT("CollapseCategories"), CLASS_CollapseCategories},
		{TEXT("PerObjectConfig"), CLASS_PerObjectConfig},
	};

	// Splits "A, B=C, D" at top-level commas.
	TArray<FString> SplitSpecifiers(const FString& Text)
	{
		TArray<FString> Result;
		FString Current;
		// Depth counts '(' and '<' outside quotes, so commas inside "Meta=(A,B)" or "map<K,V>" do
		// not split; e.g. `Category="A,B", Replicated` gives `Category="A,B"` and `Replicated`,
		// with the quotes kept in the piece.
		int32 Depth = 0;
		bool bInQuotes = false;
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			const TCHAR C = Text[Index];
			if (C == TEXT('"'))
			{
				bInQuotes = !bInQuotes;
			}
			else if (!bInQuotes && (C == TEXT('(') || C == TEXT('<')))
			{
				++Depth;
			}
			else if (!bInQuotes && (C == TEXT(')') || C == TEXT('>')))
			{
				--Depth;
			}
			// A '|' separates like a comma; the separator is dropped and empty pieces are skipped,
			// so "A,,B," yields just A and B.
			if (!bInQuotes && Depth == 0 && (C == TEXT(',') || C == TEXT('|')))
			{
				Current.TrimStartAndEndInline();
				if (!Current.IsEmpty())
				{
					Result.Add(Current);
				}
				Current.Reset();
				continue;
			}
			Current.AppendChar(C);
		}
		// The last piece has no separator after it, so it is flushed here; empty or all-blank text
		// gives an empty array.
		Current.TrimStartAndEndInline();
		if (!Current.IsEmpty())
		{
			Result.Add(Current);
		}
		return Result;
	}

	// Linear, case-insensitive scan; on a miss OutFlags is left untouched and false is returned,
	// which is why every caller sets it to 0 beforehand.
	bool LookupSpecifier(const FSpecifier* Table, int32 Count, const FString& Word, uint64& OutFlags)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (Word.Equals(Table[Index].Word, ESearchCase::IgnoreCase))
			{
				OutFlags = Table[Index].Flags;
				return true;
			}
		}
		return false;
	}

	// Resolves a type name in up to three tries: a name containing '/' is looked up as an exact
	// path; otherwise the first object of class T with that short name, native ones preferred;
	// failing that, the name without a U, A or F prefix. Returns null when nothing matches.
	template <typename T>
	T* FindType(const FString& Name)
	{
		FString Clean = Name.TrimStartAndEnd();
		if (Clean.Contains(TEXT("/")))
		{
			return (T*)StaticFindObject(T::StaticClass(), nullptr, *Clean);
		}
		if (T* Found = (T*)StaticFindFirstObject(T::StaticClass(), *Clean, EFindFirstObjectOptions::NativeFirst))
		{
			return Found;
		}
		// Classes and structs are also written with their C++ prefix.
		if (Clean.Len() > 1 && (Clean[0] == TEXT('U') || Clean[0] == TEXT('A') || Clean[0] == TEXT('F')) && FChar::IsUpper(Clean[1]))
		{
			// The prefix is dropped only when the next letter is uppercase, so "AActor" is retried
			// as "Actor" while "Float" is never cut to "loat".
			return (T*)StaticFindFirstObject(T::StaticClass(), *Clean.RightChop(1), EFindFirstObjectOptions::NativeFirst);
		}
		return nullptr;
	}

	// Copies every key of an optional "Meta" object onto the field as string metadata, then the
	// top-level shortcut keys; the shortcuts are applied second, so they win when both give the
	// same key.
	void ApplyMeta(UField* Field, const TSharedPtr<FJsonObject>& Object)
	{
		const TSharedPtr<FJsonObject>* Meta = nullptr;
		if (Object->TryGetObjectField(TEXT("Meta"), Meta) && Meta && Meta->IsValid())
		{
			for (const auto& Pair : (*Meta)->Values)
			{
				Field->SetMetaData(FName(*Pair.Key), Pair.Value->AsString());
			}
		}
		static const TCHAR* const Shortcuts[] = {TEXT("Category"), TEXT("ToolTip"), TEXT("Keywords"), TEXT("DisplayName"), TEXT("CompactNodeTitle")};
		for (const TCHAR* Key : Shortcuts)
		{
			FString Value;
			if (Object->TryGetStringField(Key, Value))
			{
				Field->SetMetaData(FName(Key), Value);
			}
		}
	}

	// Same as ApplyMeta but for FField properties, which are not UFields, and with a shorter
	// shortcut list (no Keywords or CompactNodeTitle).
	void ApplyFieldMeta(FField* Field, const TSharedPtr<FJsonObject>& Object)
	{
		const TSharedPtr<FJsonObject>* Meta = nullptr;
		if (Object->TryGetObjectField(TEXT("Meta"), Meta) && Meta && Meta->IsValid())
		{
			for (const auto& Pair : (*Meta)->Values)
			{
				Field->SetMetaData(FName(*Pair.Key), Pair.Value->AsString());
			}
		}
		static const TCHAR* const Shortcuts[] = {TEXT("Category"), TEXT("ToolTip"), TEXT("DisplayName")};
		for (const TCHAR* Key : Shortcuts)
		{
			FString Value;
			if (Object->TryGetStringField(Key, Value))
			{
				Field->SetMetaData(FName(Key), Value);
			}
		}
	}

	/** A default sub-object a catalogue class makes in its constructor. */
	struct FSubobjectSpec
	{
		// Name the sub-object is created under, and the name ApplyDeclaredClassDefaults later
		// finds it by.
		FName Name;
		// The class as written, kept so an error can quote it when it does not resolve.
		FString ClassName;
		// Resolved through FindType; DeclareDefaults drops the spec when this is null or abstract.
		UClass* Class = nullptr;
		/** Properties of the owner that point at the sub-object (CapsuleComponent, RootComponent). */
		TArray<FName> OwnerProperties;
		/** The sibling sub-object it is attached to (scene components). */
		FName AttachTo;
		// Property-name/text pairs imported into the default object's sub-object.
		TArray<TPair<FString, FString>> Values;
	};

	/** What a catalogue type's C++ constructor would set: property values and default sub-objects. */
	struct FDeclaredDefaults
	{
		// "Defaults" pairs imported into the class default object or into a struct value.
		TArray<TPair<FString, FString>> Values;
		// In declaration order; CreateDeclaredSubobjects makes them in this order, after those of
		// the supers.
		TArray<FSubobjectSpec> Subobjects;
	};

	// Function-local static, so the map exists on first use from any caller; DeclareDefaults adds
	// an entry only when a type declares values or sub-objects, so an empty map lets every apply
	// function return at once.
	TMap<const UStruct*, FDeclaredDefaults>& DeclaredDefaults()
	{
		static TMap<const UStruct*, FDeclaredDefaults> Map;
		return Map;
	}

	// Collects the optional "Defaults" object as name/text pairs, each JSON value read through
	// AsString; a missing or non-object field gives an empty array.
	TArray<TPair<FString, FString>> ReadValues(const TSharedPtr<FJsonObject>& Spec)
	{
		TArray<TPair<FString, FString>> Values;
		const TSharedPtr<FJsonObject>* Defaults = nullptr;
		if (Spec->TryGetObjectField(TEXT("Defaults"), Defaults) && Defaults && Defaults->IsValid())
		{
			for (const auto& Pair : (*Defaults)->Values)
			{
				Values.Add(TPair<FString, FString>(Pair.Key, Pair.Value->AsString()));
			}
		}
		return Values;
	}

	/** Imports "Name" = "text" values into an object or struct value; false names the first that failed. */
	bool ImportValues(const UStruct* Type, void* Container, UObject* Owner, const TArray<TPair<FString, FString>>& Values, FString* OutFailed = nullptr)
	{
		// Stops at the first name that is not a property of Type or whose text does not import;
		// values before it stay applied and the rest are skipped.
		for (const TPair<FString, FString>& Value : Values)
		{
			FProperty* Property = Type->FindPropertyByName(FName(*Value.Key));
			if (!Property || !Property->ImportText_InContainer(*Value.Value, Container, Owner, PPF_None))
			{
				if (OutFailed)
				{
					*OutFailed = Value.Key;
				}
				return false;
			}
		}
		return true;
	}

	// Set by Run once the parent check passes; until then RegisterNativeFunction only records
	// bodies, since no catalogue function exists to bind them to.
	bool GAnyCatalogueRead = false;

	/** Bodies registered for catalogue functions, by "<ClassPath>:<Function>". */
	TMap<FString, FObjectCatalogue::FNativeFunction>& NativeFunctions()
	{
		// Bodies stay in the map after binding, so a class made by a later load also gets them in
		// AddFunction.
		static TMap<FString, FObjectCatalogue::FNativeFunction> Map;
		return Map;
	}

	// ClassPath "/Script/Game.MyActor" and FunctionName "Jump" give "/Script/Game.MyActor:Jump";
	// AddFunction builds the key from the class's path name, so registrations must use that same
	// full path.
	FString NativeFunctionKey(const FString& ClassPath, const FString& FunctionName)
	{
		return ClassPath + TEXT(":") + FunctionName;
	}

	// One parsed catalogue file: Source prefixes error messages, PackageName is the /Script/
	// package that receives all its types, and Root is the JSON object.
	struct FDocument
	{
		FString Source;
		FString PackageName;
		TSharedPtr<FJsonObject> Root;
	};

	// Holds the documents of one load and its first error; a load adds each text with AddText and
	// then calls Run once.
	class FCatalogueLoader
	{
	public:
		TArray<FDocument> Documents;
		// Only the first failure message is kept, and a non-empty Error makes Run return false,
		// though Run keeps building after most failures.
		FString Error;

		// Always returns false, so callers can write "return Fail(...)".
		bool Fail(const FString& Message)
		{
			if (Error.IsEmpty())
			{
				Error = Message;
			}
			return false;
		}

		// A text that is not a JSON object or lacks a /Script/ "Package" is not added, so Run
		// never sees it, but the recorded error still fails the load.
		bool AddText(const FString& Text, const FString& Source)
		{
			TSharedPtr<FJsonObject> Root;
			TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Text);
			if (!FJsonSerializer::Deserialize(Reader, Root) || !Root.IsValid())
			{
				return Fail(FString::Printf(TEXT("%s: not a JSON object (%s)"), *Source, *Reader->GetErrorMessage()));
			}
			FDocument Document;
			Document.Source = Source;
			Document.Root = Root;
			// The package must start with "/Script/"; e.g. "/Game/Things" is refused.
			if (!Root->TryGetStringField(TEXT("Package"), Document.PackageName) || !Document.PackageName.StartsWith(TEXT("/Script/")))
			{
				return Fail(FString::Printf(TEXT("%s: \"Package\" must name a /Script/ package"), *Source));
			}
			Documents.Add(Document);
			return true;
		}

		// A missing or non-array key yields a shared static empty array, so callers can loop
		// without checking.
		static const TArray<TSharedPtr<FJsonValue>>& Entries(const FDocument& Document, const TCHAR* Key)
		{
			static const TArray<TSharedPtr<FJsonValue>> Empty;
			const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
			return Document.Root->TryGetArrayField(Key, Array) && Array ? *Array : Empty;
		}

		/**
		 * Every class's parent is declared by the documents or already loaded; checked before anything is
		 * made, so a missing parent names its class and leaves no half-made catalogue behind.
		 */
		bool CheckParentsKnown()
		{
			// The first pass gathers every class name across all documents, so a parent may be
			// declared in a later file than its child.
			TSet<FString> Declared;
			for (const FDocument& Document : Documents)
			{
				for (const TSharedPtr<FJsonValue>& Entry : Entries(Document, TEXT("Classes")))
				{
					Declared.Add(Entry->AsObject()->GetStringField(TEXT("Name")));
				}
			}
			for (const FDocument& Document : Documents)
			{
				for (const TSharedPtr<FJsonValue>& Entry : Entries(Document, TEXT("Classes")))
				{
					FString Super;
					Entry->AsObject()->TryGetStringField(TEXT("Super"), Super);
					// A path such as "/Script/Engine.Actor" is reduced to its object name "Actor"
					// before being compared with declared names.
					const FString SuperName = FPackageName::ObjectPathToObjectName(Super.TrimStartAndEnd());
					// Written with its C++ prefix ("AActor") it names the same class, as FindType reads it.
					const bool bDeclared = Declared.Contains(SuperName) || (SuperName.Len() > 1 && Declared.Contains(SuperName.RightChop(1)));
					// An empty Super stands for UObject (see TryCreateClass) and is always
					// accepted.
					if (!Super.IsEmpty() && !bDeclared && !FindType<UClass>(Super))
					{
						return Fail(FString::Printf(TEXT("%s: class %s names the parent class %s, which is neither in the catalogue nor loaded"), *Document.Source,
							*Entry->AsObject()->GetStringField(TEXT("Name")), *Super));
					}
				}
			}
			return true;
		}

		bool Run()
		{
			// Runs before anything is made, so an unknown parent leaves no created types behind.
			if (!CheckParentsKnown())
			{
				return false;
			}
			// Set before creation starts, so RegisterNativeFunction calls from here on also try to
			// bind at once.
			GAnyCatalogueRead = true;
			for (const FDocument& Document : Documents)
			{
				// Enums come first, so struct and class properties of enum type can find them.
				for (const TSharedPtr<FJsonValue>& Entry : Entries(Document, TEXT("Enums")))
				{
					AddEnum(Document, Entry->AsObject());
				}
			}
			// New struct shells still waiting for properties; natively registered structs are
			// never added here.
			TArray<TPair<UScriptStruct*, TSharedPtr<FJsonObject>>> Structs;
			for (const FDocument& Document : Documents)
			{
				for (const TSharedPtr<FJsonValue>& Entry : Entries(Document, TEXT("Structs")))
				{
					const TSharedPtr<FJsonObject>& Spec = Entry->AsObject();
					const FString Name = Spec->GetStringField(TEXT("Name"));
					UPackage* Package = GetOrCreateScriptPackage(*Document.PackageName);
					// A struct already in the package is not replaced: it takes only the metadata
					// and declared defaults, and none of the catalogue's properties.
					if (UScriptStruct* Native = (UScriptStruct*)StaticFindObjectFast(UScriptStruct::StaticClass(), Package, FName(*Name)))
					{
						// A struct a module registered natively still takes the catalogue's metadata
						// (BlueprintType and the like), or it would be missing from every menu, and its
						// declared defaults, which are the engine's where the native stand-in differs.
						ApplyMeta(Native, Spec);
						DeclareDefaults(Native, Spec);
						continue;
					}
					// The shell is made before any properties are read, so type text in any struct
					// or class can name it; its properties and layout come later, in dependency
					// order.
					UScriptStruct* Struct = FObjectConstruction::ConstructRaw<UScriptStruct>(FName(*Name), nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
					FObjectConstruction::SetClass(Struct, UScriptStruct::StaticClass());
					FObjectWorld::Get().Rehash(Struct, Package, FName(*Name));
					Struct->StructFlags |= STRUCT_Native;
					ApplyMeta(Struct, Spec);
					Structs.Add(TPair<UScriptStruct*, TSharedPtr<FJsonObject>>(Struct, Spec));
				}
			}
			TArray<TPair<UClass*, TSharedPtr<FJsonObject>>> Classes;
			// Every declared class of every document, made over rounds until none are left.
			TArray<TPair<const FDocument*, TSharedPtr<FJsonObject>>> Pending;
			for (const FDocument& Document : Documents)
			{
				for (const TSharedPtr<FJsonValue>& Entry : Entries(Document, TEXT("Classes")))
				{
					Pending.Add(TPair<const FDocument*, TSharedPtr<FJsonObject>>(&Document, Entry->AsObject()));
				}
			}
			// Each round makes every class whose parent now resolves. E.g. with B (Super A) listed
			// before A (Super empty), round one skips B and makes A, and round two makes B, so
			// Classes ends parent-first.
			while (Pending.Num() > 0)
			{
				bool bProgress = false;
				for (int32 Index = 0; Index < Pending.Num(); ++Index)
				{
					UClass* Created = nullptr;
					bool bExisting = false;
					// TryCreateClass returns false only while the parent cannot be found; other
					// problems are reported through Fail and the class is still made.
					if (!TryCreateClass(*Pending[Index].Key, Pending[Index].Value, Created, bExisting))
					{
						continue;
					}
					Classes.Add(TPair<UClass*, TSharedPtr<FJsonObject>>(Created, bExisting ? nullptr : Pending[Index].Value));
					if (bExisting)
					{
						Classes.Last().Value = Pending[Index].Value;
						// Classes already registered still get catalogue functions, but no new
						// properties, linking or declared defaults.
						ExistingClasses.Add(Created);
					}
					// Removing the entry and stepping the index back keeps the loop on the element
					// that moved into this slot.
					Pending.RemoveAt(Index);
					--Index;
					bProgress = true;
				}
				// A round with no progress means the remaining classes wait on each other.
				if (!bProgress)
				{
					// Every parent is known (checked first), so what is left derives from itself.
					return Fail(FString::Printf(TEXT("Class %s derives from itself through %s"), *Pending[0].Value->GetStringField(TEXT("Name")), *Pending[0].Value->GetStringField(TEXT("Super"))));
				}
			}
			// Structs in dependency order: a struct is laid out once the structs it holds are.
			TSet<UScriptStruct*> Linked;
			// Same rounds for structs; the whole load fails if a round links none.
			while (Structs.Num() > 0)
			{
				bool bProgress = false;
				for (int32 Index = 0; Index < Structs.Num(); ++Index)
				{
					// Waits while a property names a struct of this load that is not yet linked.
					if (!StructDependenciesReady(Structs[Index].Value, Linked, Structs))
					{
						continue;
					}
					UScriptStruct* Struct = Structs[Index].Key;
					AddProperties(Struct, Structs[Index].Value);
					// Linking after the properties are added computes the layout; a struct
					// property's size comes from its struct, which is why inner structs must be
					// linked first.
					Struct->StaticLink(true);
					// Declared after linking, because CheckValues needs properties that have
					// sizes.
					DeclareDefaults(Struct, Structs[Index].Value);
					Linked.Add(Struct);
					Structs.RemoveAt(Index);
					--Index;
					bProgress = true;
				}
				if (!bProgress)
				{
					// Names the first struct still waiting when a round links none.
					return Fail(FString::Printf(TEXT("Struct %s depends on a struct that is not declared"), *Structs[0].Key->GetName()));
				}
			}
			// Class properties come after every struct is linked, so struct-typed properties see
			// final sizes; Classes is parent-first, so a super is bound and linked before its
			// children.
			for (const TPair<UClass*, TSharedPtr<FJsonObject>>& Entry : Classes)
			{
				if (!ExistingClasses.Contains(Entry.Key))
				{
					AddProperties(Entry.Key, Entry.Value);
					Entry.Key->Bind();
					Entry.Key->StaticLink(true);
				}
			}
			// Functions come after every class is linked, so parameters may name any catalogue
			// class; existing classes take part too, and AddFunction skips names they already
			// have.
			for (const TPair<UClass*, TSharedPtr<FJsonObject>>& Entry : Classes)
			{
				for (const TSharedPtr<FJsonValue>& Function : EntriesOf(Entry.Value, TEXT("Functions")))
				{
					AddFunction(Entry.Key, Function->AsObject());
				}
			}
			// Defaults come last, once every class of this load exists and is linked, so
			// sub-object classes resolve and CheckValues can read their properties.
			for (const TPair<UClass*, TSharedPtr<FJsonObject>>& Entry : Classes)
			{
				if (!ExistingClasses.Contains(Entry.Key))
				{
					DeclareDefaults(Entry.Key, Entry.Value);
				}
			}
			// Failures that did not stop the run (unknown flags, bad properties, bad defaults)
			// still make it return false, and the types already made remain.
			return Error.IsEmpty();
		}

	private:
		// Classes TryCreateClass found already registered in their package.
		TSet<UClass*> ExistingClasses;

		/** Each value must name a property of Type and read as its text form. */
		void CheckValues(const UStruct* Type, const FString& Where, const TArray<TPair<FString, FString>>& Values)
		{
			// Every bad value is passed to Fail and checking goes on, but only the first message
			// is kept.
			for (const TPair<FString, FString>& Value : Values)
			{
				// With a null Type every value counts as an unknown property.
				const FProperty* Property = Type ? Type->FindPropertyByName(FName(*Value.Key)) : nullptr;
				if (!Property)
				{
					Fail(FString::Printf(TEXT("%s: default for unknown property %s"), *Where, *Value.Key));
					continue;
				}
				// Read into a scratch value: a default that does not parse would silently stay zero.
				const int32 Size = FMath::Max(Property->GetSize(), 1);
				// Raw 16-byte-aligned memory; InitializeValue constructs the value in it and
				// DestroyValue destructs it before the memory is freed, which types holding
				// strings or arrays need.
				void* Scratch = ::operator new((SIZE_T)Size, std::align_val_t(16));
				Property->InitializeValue(Scratch);
				// ImportText_Direct returns null when the text does not parse as the property's
				// type.
				const bool bParsed = Property->ImportText_Direct(*Value.Value, Scratch, nullptr, PPF_None) != nullptr;
				Property->DestroyValue(Scratch);
				::operator delete(Scratch, std::align_val_t(16));
				if (!bParsed)
				{
					Fail(FString::Printf(TEXT("%s: default %s=%s does not read as its type"), *Where, *Value.Key, *Value.Value));
				}
			}
		}

		/** Reads "Defaults" and "Subobjects"; names that do not fit the type fail the load. */
		void DeclareDefaults(UStruct* Type, const TSharedPtr<FJsonObject>& Spec)
		{
			// Collects this type's declared values and sub-objects before checking them.
			FDeclaredDefaults Declared;
			Declared.Values = ReadValues(Spec);
			for (const TSharedPtr<FJsonValue>& Entry : EntriesOf(Spec, TEXT("Subobjects")))
			{
				const TSharedPtr<FJsonObject>& SubSpec = Entry->AsObject();
				FSubobjectSpec Subobject;
				Subobject.Name = FName(*SubSpec->GetStringField(TEXT("Name")));
				Subobject.ClassName = SubSpec->GetStringField(TEXT("Class"));
				Subobject.Class = FindType<UClass>(Subobject.ClassName);
				FString AttachTo;
				if (SubSpec->TryGetStringField(TEXT("AttachTo"), AttachTo))
				{
					Subobject.AttachTo = FName(*AttachTo);
				}
				for (const TSharedPtr<FJsonValue>& Property : EntriesOf(SubSpec, TEXT("Properties")))
				{
					Subobject.OwnerProperties.Add(FName(*Property->AsString()));
				}
				Subobject.Values = ReadValues(SubSpec);
				// A sub-object whose class is missing or abstract is reported and left out of
				// Declared, so it is never created.
				if (!Subobject.Class || Subobject.Class->HasAnyClassFlags(CLASS_Abstract))
				{
					Fail(FString::Printf(TEXT("%s: sub-object %s has no concrete class %s"), *Type->GetName(), *Subobject.Name.ToString(), *Subobject.ClassName));
					continue;
				}
				for (const FName& Property : Subobject.OwnerProperties)
				{
					// Each named owner property must be an object property of Type; a miss is
					// reported but the sub-object is still kept.
					if (!CastField<FObjectPropertyBase>(Type->FindPropertyByName(Property)))
					{
						Fail(FString::Printf(TEXT("%s: sub-object %s names no object property %s"), *Type->GetName(), *Subobject.Name.ToString(), *Property.ToString()));
					}
				}
				Declared.Subobjects.Add(Subobject);
			}
			// With nothing declared no map entry is made, so the apply functions do nothing for
			// this type.
			if (Declared.Values.Num() == 0 && Declared.Subobjects.Num() == 0)
			{
				return;
			}
			// The checks run against the already-linked type, so property sizes are known.
			CheckValues(Type, Type->GetName(), Declared.Values);
			for (const FSubobjectSpec& Subobject : Declared.Subobjects)
			{
				CheckValues(Subobject.Class, Type->GetName() + TEXT(".") + Subobject.Name.ToString(), Subobject.Values);
			}
			// Add replaces any earlier entry for the same type, e.g. when a later load declares
			// defaults again for a native struct.
			DeclaredDefaults().Add(Type, Declared);
		}

		// Like Entries but for any JSON object; a missing or non-array key gives the shared empty
		// array.
		static const TArray<TSharedPtr<FJsonValue>>& EntriesOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
		{
			static const TArray<TSharedPtr<FJsonValue>> Empty;
			const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
			return Object->TryGetArrayField(Key, Array) && Array ? *Array : Empty;
		}

		// Finds each "struct:" case-insensitively and takes the text after it up to the next '>'
		// or ',' or the end, e.g. "map<name,struct:Foo>" gives "Foo"; 7 is the length of
		// "struct:".
		static void CollectStructNames(const FString& Type, TArray<FString>& Out)
		{
			int32 From = 0;
			while (true)
			{
				const int32 Found = Type.Find(TEXT("struct:"), ESearchCase::IgnoreCase, ESearchDir::FromStart, From);
				if (Found == INDEX_NONE)
				{
					return;
				}
				int32 End = Found + 7;
				while (End < Type.Len() && Type[End] != TEXT('>') && Type[End] != TEXT(','))
				{
					++End;
				}
				Out.Add(Type.Mid(Found + 7, End - Found - 7));
				// The next search starts where this name ended.
				From = End;
			}
		}

		// A struct is ready unless one of the structs its properties name is still waiting in this
		// load and unlinked; names that do not resolve, or that resolve to structs outside
		// Waiting, never block, and a struct naming itself does not block itself.
		bool StructDependenciesReady(const TSharedPtr<FJsonObject>& Spec, const TSet<UScriptStruct*>& Linked, const TArray<TPair<UScriptStruct*, TSharedPtr<FJsonObject>>>& Waiting) const
		{
			for (const TSharedPtr<FJsonValue>& Entry : EntriesOf(Spec, TEXT("Properties")))
			{
				TArray<FString> Names;
				CollectStructNames(Entry->AsObject()->GetStringField(TEXT("Type")), Names);
				for (const FString& Name : Names)
				{
					UScriptStruct* Struct = FindType<UScriptStruct>(Name);
					if (!Struct)
					{
						continue;
					}
					for (const TPair<UScriptStruct*, TSharedPtr<FJsonObject>>& Other : Waiting)
					{
						if (Other.Key == Struct && Other.Value != Spec && !Linked.Contains(Struct))
						{
							return false;
						}
					}
				}
			}
			return true;
		}

		void AddEnum(const FDocument& Document, const TSharedPtr<FJsonObject>& Spec)
		{
			const FString Name = Spec->GetStringField(TEXT("Name"));
			UPackage* Package = GetOrCreateScriptPackage(*Document.PackageName);
			// An existing enum in the package is left as it is, with no values or metadata from
			// the catalogue.
			if (StaticFindObjectFast(UEnum::StaticClass(), Package, FName(*Name)))
			{
				return;
			}
			FString FormText;
			Spec->TryGetStringField(TEXT("Form"), FormText);
			// Form defaults to Namespaced; "Regular" and "EnumClass" are matched
			// case-insensitively, and any other text stays Namespaced.
			UEnum::ECppForm Form = UEnum::ECppForm::Namespaced;
			if (FormText.Equals(TEXT("Regular"), ESearchCase::IgnoreCase))
			{
				Form = UEnum::ECppForm::Regular;
			}
			else if (FormText.Equals(TEXT("EnumClass"), ESearchCase::IgnoreCase))
			{
				Form = UEnum::ECppForm::EnumClass;
			}
			UEnum* Enum = FObjectConstruction::ConstructRaw<UEnum>(FName(*Name), nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
			FObjectConstruction::SetClass(Enum, UEnum::StaticClass());
			FObjectWorld::Get().Rehash(Enum, Package, FName(*Name));
			// Namespaced and EnumClass entries are named "Enum::Value"; Regular entries keep the
			// bare name.
			const FString Prefix = Form == UEnum::ECppForm::Regular ? FString() : Name + TEXT("::");
			TArray<TPair<FName, int64>> Names;
			TArray<TPair<FString, FString>> DisplayNames;
			int64 NextValue = 0;
			// Each value is "Name" or "Name=Number", optionally followed by "|Display". E.g. ["A",
			// "B=5|Bee", "C"] in namespaced enum E gives E::A=0, E::B=5, E::C=6, with display name
			// "Bee" on B.
			for (const TSharedPtr<FJsonValue>& Value : EntriesOf(Spec, TEXT("Values")))
			{
				FString Text = Value->AsString();
				FString DisplayName;
				FString Left;
				FString Right;
				// The display part is split off first, so an '=' inside the display text does not
				// set the number.
				if (Text.Split(TEXT("|"), &Left, &Right))
				{
					Text = Left.TrimStartAndEnd();
					DisplayName = Right.TrimStartAndEnd();
				}
				if (Text.Split(TEXT("="), &Left, &Right))
				{
					Text = Left.TrimStartAndEnd();
					NextValue = FCString::Atoi64(*Right.TrimStartAndEnd());
				}
				Names.Add(TPair<FName, int64>(FName(*(Prefix + Text)), NextValue++));
				if (!DisplayName.IsEmpty())
				{
					DisplayNames.Add(TPair<FString, FString>(Text, DisplayName));
				}
			}
			// AddMax defaults to true; TryGetBoolField leaves it unchanged when the field is
			// missing.
			bool bAddMax = true;
			Spec->TryGetBoolField(TEXT("AddMax"), bAddMax);
			Enum->SetEnums(Names, Form, bAddMax);
			// Namespaced enums get the C++ type "Name::Type"; the other forms use the bare name.
			Enum->CppType = Form == UEnum::ECppForm::Namespaced ? Name + TEXT("::Type") : Name;
			for (const TPair<FString, FString>& Display : DisplayNames)
			{
				// The entry is found by the name as written, without the prefix, and its display
				// name is stored as per-entry metadata.
				Enum->SetMetaData(TEXT("DisplayName"), *Display.Value, Enum->GetIndexByNameString(Display.Key));
			}
			ApplyMeta(Enum, Spec);
		}

		// Returns false only while the parent cannot be found, which Run treats as "try again next
		// round"; an existing class in the package is returned with bOutExisting set and nothing
		// changed.
		bool TryCreateClass(const FDocument& Document, const TSharedPtr<FJsonObject>& Spec, UClass*& OutClass, bool& bOutExisting)
		{
			const FString Name = Spec->GetStringField(TEXT("Name"));
			UPackage* Package = GetOrCreateScriptPackage(*Document.PackageName);
			if (UClass* Existing = (UClass*)StaticFindObjectFast(UClass::StaticClass(), Package, FName(*Name)))
			{
				OutClass = Existing;
				bOutExisting = true;
				return true;
			}
			FString SuperName;
			Spec->TryGetStringField(TEXT("Super"), SuperName);
			// An empty Super makes the class derive from UObject.
			UClass* Super = SuperName.IsEmpty() ? UObject::StaticClass() : FindType<UClass>(SuperName);
			if (!Super)
			{
				return false;
			}
			UClass* Class = FObjectConstruction::ConstructRaw<UClass>(FName(*Name), nullptr, RF_Public | RF_Standalone | RF_MarkAsNative);
			FObjectConstruction::SetClass(Class, UClass::StaticClass());
			FObjectWorld::Get().Rehash(Class, Package, FName(*Name));
			Class->SetSuperStruct(Super);
			// Flags are assigned, not ORed, so any flags the fresh object held are replaced before
			// the "Flags" words are added.
			Class->ClassFlags = CLASS_Native | CLASS_Constructed;
			FString Flags;
			if (Spec->TryGetStringField(TEXT("Flags"), Flags))
			{
				for (const FString& Word : SplitSpecifiers(Flags))
				{
					uint64 Bits = 0;
					// An unknown word is reported and skipped; the other words still apply.
					if (!LookupSpecifier(ClassSpecifiers, UE_ARRAY_COUNT(ClassSpecifiers), Word, Bits))
					{
						Fail(FString::Printf(TEXT("Class %s: unknown flag %s"), *Name, *Word));
						continue;
					}
					Class->ClassFlags |= (EClassFlags)Bits;
				}
			}
			// Deriving from an interface class other than UInterface itself makes this class an
			// interface too.
			if (Super->HasAnyClassFlags(CLASS_Interface) && Super != UInterface::StaticClass())
			{
				Class->ClassFlags |= CLASS_Interface;
			}
			FString Within;
			if (Spec->TryGetStringField(TEXT("Within"), Within))
			{
				// An unresolved Within name leaves ClassWithin null.
				Class->ClassWithin = FindType<UClass>(Within);
			}
			FString Config;
			// A "Config" name also sets CLASS_Config, as does the "Config" flag word.
			if (Spec->TryGetStringField(TEXT("Config"), Config))
			{
				Class->ClassConfigName = FName(*Config);
				Class->ClassFlags |= CLASS_Config;
			}
			for (const TSharedPtr<FJsonValue>& Interface : EntriesOf(Spec, TEXT("Interfaces")))
			{
				if (UClass* InterfaceClass = FindType<UClass>(Interface->AsString()))
				{
					// Unknown interface names are reported below; the class is still made without
					// them.
					Class->AddInterface(InterfaceClass, false);
				}
				else
				{
					Fail(FString::Printf(TEXT("Class %s: unknown interface %s"), *Name, *Interface->AsString()));
				}
			}
			ApplyMeta(Class, Spec);
			// The class enters the object world's class list only once it is fully set up.
			FObjectWorld::Get().Classes.Add(Class);
			OutClass = Class;
			bOutExisting = false;
			return true;
		}

		void AddProperties(UStruct* Owner, const TSharedPtr<FJsonObject>& Spec)
		{
			// Each entry needs "Name" and "Type"; a type that cannot be built is reported and
			// skipped, and the other properties are still added.
			for (const TSharedPtr<FJsonValue>& Entry : EntriesOf(Spec, TEXT("Properties")))
			{
				const TSharedPtr<FJsonObject>& PropertySpec = Entry->AsObject();
				const FString Name = PropertySpec->GetStringField(TEXT("Name"));
				FString PropertyError;
				FProperty* Property = FObjectCatalogue::CreatePropertyFromType(Owner, FName(*Name), PropertySpec->GetStringField(TEXT("Type")), &PropertyError);
				if (!Property)
				{
					Fail(FString::Printf(TEXT("%s.%s: %s"), *Owner->GetName(), *Name, *PropertyError));
					continue;
				}
				int32 ArrayDim = 1;
				// ArrayDim is set only when given and above 1; 0, negative or missing values leave
				// a single element.
				if (PropertySpec->TryGetNumberField(TEXT("ArrayDim"), ArrayDim) && ArrayDim > 1)
				{
					Property->ArrayDim = ArrayDim;
				}
				FString Specifiers;
				// A bad specifier is reported, but the property is still added with the flags that
				// did resolve.
				if (PropertySpec->TryGetStringField(TEXT("Specifiers"), Specifiers) && !FObjectCatalogue::ApplyPropertySpecifiers(Property, Specifiers, &PropertyError))
				{
					Fail(FString::Printf(TEXT("%s.%s: %s"), *Owner->GetName(), *Name, *PropertyError));
				}
				ApplyFieldMeta(Property, PropertySpec);
				Owner->AddCppProperty(Property);
				// A multicast delegate property also gets a signature function built from its
				// "Params".
				if (FMulticastDelegateProperty* Delegate = CastField<FMulticastDelegateProperty>(Property))
				{
					AddDelegateSignature(Owner, Delegate, PropertySpec);
				}
			}
		}

		/**
		 * A delegate's "Params" become its signature function "<Signature>__DelegateSignature" in the
		 * owning class ("Signature" names it; the property's name otherwise).
		 */
		void AddDelegateSignature(UStruct* Owner, FMulticastDelegateProperty* Delegate, const TSharedPtr<FJsonObject>& Spec)
		{
			UClass* Class = Cast<UClass>(Owner);
			const TArray<TSharedPtr<FJsonValue>>* Params = nullptr;
			// Only class owners with a "Params" array get a signature; struct owners and delegates
			// without Params get none.
			if (Class == nullptr || !Spec->TryGetArrayField(TEXT("Params"), Params) || Params == nullptr)
			{
				return;
			}
			FString SignatureName = Delegate->GetName();
			// "Signature" overrides the default name, e.g. property "OnHit" with no Signature
			// gives "OnHit__DelegateSignature".
			Spec->TryGetStringField(TEXT("Signature"), SignatureName);
			const FName FunctionName(*(SignatureName + TEXT("__DelegateSignature")));
			// An existing signature in the same class is reused, so properties sharing one
			// Signature name share one function and only the first one's Params count.
			UFunction* Signature = Class->FindFunctionByName(FunctionName, EIncludeSuperFlag::ExcludeSuper);
			if (Signature == nullptr)
			{
				Signature = NewObject<UFunction>(Class, FunctionName, RF_Public | RF_MarkAsNative);
				Signature->FunctionFlags = (EFunctionFlags)(FUNC_Public | FUNC_Delegate | FUNC_MulticastDelegate);
				for (const TSharedPtr<FJsonValue>& Param : *Params)
				{
					AddParam(Signature, Param->AsString());
				}
				Signature->StaticLink(true);
				Class->AddFunction(Signature);
			}
			Delegate->SignatureFunction = Signature;
		}

		void AddFunction(UClass* Class, const TSharedPtr<FJsonObject>& Spec)
		{
			const FString Name = Spec->GetStringField(TEXT("Name"));
			// A name the class already has (supers not searched) is skipped, so an existing class
			// keeps its own functions.
			if (Class->FindFunctionByName(FName(*Name), EIncludeSuperFlag::ExcludeSuper))
			{
				return;
			}
			uint32 Flags = 0;
			TMap<FString, FString> Meta;
			FString Specifiers;
			Spec->TryGetStringField(TEXT("Specifiers"), Specifiers);
			FString SpecifierError;
			// A bad specifier is reported, but the function is still made with the flags that
			// parsed.
			if (!FObjectCatalogue::ParseFunctionSpecifiers(Specifiers, Flags, Meta, &SpecifierError))
			{
				Fail(FString::Printf(TEXT("%s.%s: %s"), *Class->GetName(), *Name, *SpecifierError));
			}
			// Engine functions have C++ bodies, except events that Blueprints implement.
			if ((Flags & FUNC_BlueprintEvent) == 0)
			{
				Flags |= FUNC_Native;
			}
			// No access word means public.
			if ((Flags & FUNC_AccessSpecifiers) == 0)
			{
				Flags |= FUNC_Public;
			}
			UFunction* Function = NewObject<UFunction>(Class, FName(*Name), RF_Public | RF_MarkAsNative);
			Function->FunctionFlags = (EFunctionFlags)Flags;
			// "Key=Value" specifiers become metadata first; the spec's "Meta" and shortcuts follow
			// and can overwrite them.
			for (const TPair<FString, FString>& Pair : Meta)
			{
				Function->SetMetaData(FName(*Pair.Key), Pair.Value);
			}
			ApplyMeta(Function, Spec);
			for (const TSharedPtr<FJsonValue>& Param : EntriesOf(Spec, TEXT("Params")))
			{
				AddParam(Function, Param->AsString());
			}
			// Linking runs after every parameter is added, so the parameter layout is final.
			Function->StaticLink(true);
			// A body registered earlier under "<ClassPath>:<Name>" is bound now; one registered
			// later is bound by RegisterNativeFunction.
			if (const FObjectCatalogue::FNativeFunction* Body = NativeFunctions().Find(NativeFunctionKey(Class->GetPathName(), Name)))
			{
				Function->SetNativeFunc(*Body);
			}
			// Any parameter default leaves a "CPP_Default_<Param>" metadata key, which is what
			// sets FUNC_HasDefaults.
			bool bHasDefaults = false;
			for (const TPair<FName, FString>& Pair : Function->GetMetaDataMap())
			{
				bHasDefaults = bHasDefaults || Pair.Key.ToString().StartsWith(TEXT("CPP_Default_"));
			}
			if (bHasDefaults)
			{
				Function->FunctionFlags |= FUNC_HasDefaults;
			}
			Class->AddFunction(Function);
		}

		// "[out|ref|const] Name Type [= Default]" or "return Type".
		void AddParam(UFunction* Function, const FString& Text)
		{
			FString Declaration = Text;
			FString Default;
			bool bHasDefault = false;
			// Splits at the first '=', so a default may itself contain '='.
			const int32 Equals = Declaration.Find(TEXT("="), ESearchCase::CaseSensitive);
			if (Equals != INDEX_NONE)
			{
				Default = Declaration.RightChop(Equals + 1).TrimStartAndEnd();
				Declaration = Declaration.Left(Equals).TrimStartAndEnd();
				bHasDefault = true;
				// A default with blanks at its ends (a " " separator) is written in quotes: its value is what they enclose.
				if (Default.Len() >= 2 && Default.StartsWith(TEXT("\"")) && Default.EndsWith(TEXT("\"")))
				{
					// E.g. `sep string = " "` gives the default " " (one blank), which the trim
					// above would otherwise lose.
					Default = Default.Mid(1, Default.Len() - 2);
				}
			}
			TArray<FString> Words;
			Declaration.ParseIntoArrayWS(Words);
			EPropertyFlags Flags = CPF_Parm;
			int32 Index = 0;
			bool bReturn = false;
			// Modifier words are read until the first word that is not one; "ref" also implies
			// out, and "return" implies out and return.
			for (; Index < Words.Num(); ++Index)
			{
				const FString& Word = Words[Index];
				if (Word == TEXT("out"))
				{
					Flags |= CPF_OutParm;
				}
				else if (Word == TEXT("ref"))
				{
					Flags |= CPF_OutParm | CPF_ReferenceParm;
				}
				else if (Word == TEXT("const"))
				{
					Flags |= CPF_ConstParm;
				}
				else if (Word == TEXT("return"))
				{
					Flags |= CPF_OutParm | CPF_ReturnParm;
					bReturn = true;
				}
				else
				{
					break;
				}
			}
			const int32 Remaining = Words.Num() - Index;
			// A return needs exactly one word left (the type); any other parameter needs name then
			// type. E.g. "out Count int" gives Count of type int with CPF_Parm | CPF_OutParm, and
			// "return bool" gives ReturnValue of type bool.
			if ((bReturn && Remaining != 1) || (!bReturn && Remaining != 2))
			{
				Fail(FString::Printf(TEXT("%s: malformed parameter '%s'"), *Function->GetName(), *Text));
				return;
			}
			const FString Name = bReturn ? FString(TEXT("ReturnValue")) : Words[Index];
			const FString Type = bReturn ? Words[Index] : Words[Index + 1];
			FString PropertyError;
			FProperty* Property = FObjectCatalogue::CreatePropertyFromType(Function, FName(*Name), Type, &PropertyError);
			if (!Property)
			{
				Fail(FString::Printf(TEXT("%s.%s: %s"), *Function->GetName(), *Name, *PropertyError));
				return;
			}
			// Parameter flags are set after the property is built, because CreatePropertyFromType
			// knows nothing of parameters.
			Property->SetPropertyFlags(Flags);
			Function->AddCppProperty(Property);
			if (bHasDefault)
			{
				// The default is kept as metadata under the parameter's name, e.g.
				// "CPP_Default_Count".
				Function->SetMetaData(FName(*(FString(TEXT("CPP_Default_")) + Name)), Default);
			}
		}
	};

	// Set before the load runs, so LoadDefault reads the default directory at most once, even when
	// that load fails; later calls return true.
	bool GLoadedDefault = false;
}

void FObjectCatalogue::RegisterNativeFunction(const TCHAR* ClassPath, const TCHAR* FunctionName, FNativeFunction Function)
{
	// Recorded first, so a catalogue function made later picks the body up in AddFunction.
	NativeFunctions().Add(NativeFunctionKey(ClassPath, FunctionName), Function);
	// Before any catalogue is read (while the program starts) there is nothing to bind yet.
	if (!GAnyCatalogueRead)
	{
		return;
	}
	// ClassPath must be a full object path for this lookup; a missing class or function just
	// leaves the body stored.
	UClass* Class = (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, ClassPath);
	if (UFunction* Existing = Class ? Class->FindFunctionByName(FName(FunctionName), EIncludeSuperFlag::ExcludeSuper) : nullptr)
	{
		Existing->SetNativeFunc(Function);
	}
}

FString FObjectCatalogue::GetDefaultDirectory()
{
	// The engine content "Catalogue" folder is preferred whenever it exists; the compile-time
	// source directory is the fallback, and without it the engine path is returned even if
	// missing.
	const FString FromEngine = FPaths::Combine(FPaths::EngineContentDir(), TEXT("Catalogue"));
	if (FPaths::DirectoryExists(FromEngine))
	{
		return FromEngine;
	}
#ifdef SORVAN_ENGINE_SOURCE_DIR
	return FPaths::Combine(FString(TEXT(SORVAN_ENGINE_SOURCE_DIR)), TEXT("Content/Catalogue"));
#else
	return FromEngine;
#endif
}

bool FObjectCatalogue::LoadDefault(FString* OutError)
{
	if (GLoadedDefault)
	{
		return true;
	}
	GLoadedDefault = true;
	return LoadDirectory(GetDefaultDirectory(), OutError);
}

bool FObjectCatalogue::LoadDirectory(const FString& Directory, FString* OutError)
{
	TArray<FString> Files;
	// FindFiles returns bare file names with the "json" extension; sorting makes document order,
	// and so creation order and which error comes first, the same on every run.
	IFileManager::Get().FindFiles(Files, *Directory, TEXT("json"));
	Files.Sort();
	if (Files.Num() == 0)
	{
		if (OutError)
		{
			*OutError = FString::Printf(TEXT("No catalogue files in %s"), *Directory);
		}
		return false;
	}
	FCatalogueLoader Loader;
	for (const FString& File : Files)
	{
		// The bare name is joined back onto the directory to get a readable path.
		const FString Path = FPaths::Combine(Directory, FPaths::GetCleanFilename(File));
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, *Path))
		{
			// An unreadable file is recorded and the others are still read.
			Loader.Fail(FString::Printf(TEXT("Cannot read %s"), *Path));
			continue;
		}
		// A rejected document's reason is kept in Loader.Error, so the result is not needed here.
		Loader.AddText(Text, Path);
	}
	// Run still builds the documents that did parse, so their types exist even when the load as a
	// whole reports failure.
	const bool bOk = Loader.Run() && Loader.Error.IsEmpty();
	if (!bOk && OutError)
	{
		*OutError = Loader.Error;
	}
	return bOk;
}

bool FObjectCatalogue::LoadFile(const FString& Filename, FString* OutError)
{
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *Filename))
	{
		if (OutError)
		{
			*OutError = FString::Printf(TEXT("Cannot read %s"), *Filename);
		}
		return false;
	}
	FCatalogueLoader Loader;
	// A single document; Run is skipped when the text does not parse or has no /Script/ package.
	const bool bOk = Loader.AddText(Text, Filename) && Loader.Run();
	if (!bOk && OutError)
	{
		*OutError = Loader.Error;
	}
	return bOk;
}

bool FObjectCatalogue::LoadFromString(const FString& JsonText, FString* OutError)
{
	FCatalogueLoader Loader;
	// "<text>" stands in for a file name in error messages.
	const bool bOk = Loader.AddText(JsonText, TEXT("<text>")) && Loader.Run();
	if (!bOk && OutError)
	{
		*OutError = Loader.Error;
	}
	return bOk;
}

namespace
{
	// Sets the message when the caller asked for one and returns null, so callers can return it
	// directly.
	FProperty* RefuseType(FString* OutError, const FString& Message)
	{
		if (OutError)
		{
			*OutError = Message;
		}
		return nullptr;
	}

	/** "array<int>" with Prefix "array" gives "int"; false when Type is not that container. */
	bool ReadContainerType(const FString& Type, const TCHAR* Prefix, FString& OutInner)
	{
		const FString Open = FString(Prefix) + TEXT("<");
		// The prefix is matched ignoring case and only the last character is checked for '>'; the
		// caller has already trimmed blanks, and the inner text is whatever lies between.
		if (Type.StartsWith(Open, ESearchCase::IgnoreCase) && Type.EndsWith(TEXT(">")))
		{
			OutInner = Type.Mid(Open.Len(), Type.Len() - Open.Len() - 1);
			return true;
		}
		return false;
	}

	/** An array or set of Inner; the container is deleted when its element type is refused. */
	template <typename TContainerProperty>
	FProperty* CreateSingleElementContainer(FFieldVariant Owner, const FName& Name, const FString& Inner, FString* OutError)
	{
		TContainerProperty* Container = new TContainerProperty(Owner, Name);
		// The element is named like the container and owned by it; a refused element has already
		// set OutError.
		FProperty* Element = FObjectCatalogue::CreatePropertyFromType(Container, Name, Inner, OutError);
		if (!Element)
		{
			delete Container;
			return nullptr;
		}
		Container->AddCppProperty(Element);
		return Container;
	}

	/** "map<K,V>": the comma that splits key from value is the first one outside nested angle brackets. */
	FProperty* CreateMapProperty(FFieldVariant Owner, const FName& Name, const FString& Type, const FString& Inner, FString* OutError)
	{
		int32 Depth = 0;
		int32 Split = INDEX_NONE;
		for (int32 Index = 0; Index < Inner.Len(); ++Index)
		{
			// E.g. inner "name,array<int>" splits at its first comma, and "struct:A,map<int,int>"
			// splits after "struct:A", since the later commas sit inside brackets.
			Depth += Inner[Index] == TEXT('<') ? 1 : (Inner[Index] == TEXT('>') ? -1 : 0);
			if (Inner[Index] == TEXT(',') && Depth == 0)
			{
				Split = Index;
				break;
			}
		}
		if (Split == INDEX_NONE)
		{
			return RefuseType(OutError, FString::Printf(TEXT("map type needs a key and a value: %s"), *Type));
		}
		FMapProperty* Map = new FMapProperty(Owner, Name);
		// The key is named "<Name>_Key" and the value takes the map's own name.
		FProperty* Key = FObjectCatalogue::CreatePropertyFromType(Map, FName(*(Name.ToString() + TEXT("_Key"))), Inner.Left(Split), OutError);
		// The value is built only when the key succeeded, so OutError names the first part that
		// failed.
		FProperty* Value = Key ? FObjectCatalogue::CreatePropertyFromType(Map, Name, Inner.RightChop(Split + 1), OutError) : nullptr;
		if (!Key || !Value)
		{
			// The key was never added to the map, so it is deleted on its own before the map.
			delete Key;
			delete Map;
			return nullptr;
		}
		Map->AddCppProperty(Key);
		Map->AddCppProperty(Value);
		return Map;
	}

	/** A type without a target ("int", "string", ...); null when Kind names none. */
	FProperty* CreatePlainProperty(FFieldVariant Owner, const FName& Name, const FString& Kind)
	{
		struct FPlain
		{
			const TCHAR* Name;
			FProperty* (*Make)(FFieldVariant, const FName&);
		};
		// Captureless lambdas convert to plain function pointers; bool is sized as a native bool,
		// "int" and "int32" both give a 32-bit int, and "real" gives a double.
		static const FPlain Plain[] = {
			{TEXT("bool"), [](FFieldVariant O, const FName& N) -> FProperty* { FBoolProperty* P = new FBoolProperty(O, N); P->SetBoolSize(sizeof(bool), true); return P; }},
			{TEXT("int"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FIntProperty(O, N); }},
			{TEXT("int32"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FIntProperty(O, N); }},
			{TEXT("int64"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FInt64Property(O, N); }},
			{TEXT("uint32"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FUInt32Property(O, N); }},
			{TEXT("float"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FFloatProperty(O, N); }},
			{TEXT("double"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FDoubleProperty(O, N); }},
			{TEXT("real"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FDoubleProperty(O, N); }},
			{TEXT("string"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FStrProperty(O, N); }},
			{TEXT("name"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FNameProperty(O, N); }},
			{TEXT("text"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FTextProperty(O, N); }},
			{TEXT("delegate"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FDelegateProperty(O, N); }},
			{TEXT("mcdelegate"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FMulticastInlineDelegateProperty(O, N); }},
			{TEXT("byte"), [](FFieldVariant O, const FName& N) -> FProperty* { return new FByteProperty(O, N); }},
		};
		// Kinds match ignoring case; the first matching entry wins.
		for (const FPlain& Entry : Plain)
		{
			if (Kind.Equals(Entry.Name, ESearchCase::IgnoreCase))
			{
				return Entry.Make(Owner, Name);
			}
		}
		return nullptr;
	}

	/** "kind:Target" — an enum byte, an enum, a struct, or an object, class, soft or interface reference to a class. */
	FProperty* CreateTargetedProperty(FFieldVariant Owner, const FName& Name, const FString& Type, const FString& Kind, const FString& Target, FString* OutError)
	{
		// "byte:E" gives a byte property tied to enum E, and "enum:E" an enum property.
		const bool bByte = Kind.Equals(TEXT("byte"), ESearchCase::IgnoreCase);
		if (bByte || Kind.Equals(TEXT("enum"), ESearchCase::IgnoreCase))
		{
			UEnum* Enum = FindType<UEnum>(Target);
			if (!Enum)
			{
				return RefuseType(OutError, FString::Printf(TEXT("Unknown enum '%s'"), *Target));
			}
			return bByte ? (FProperty*)new FByteProperty(Owner, Name, Enum) : (FProperty*)new FEnumProperty(Owner, Name, Enum);
		}
		if (Kind.Equals(TEXT("struct"), ESearchCase::IgnoreCase))
		{
			UScriptStruct* Struct = FindType<UScriptStruct>(Target);
			if (!Struct)
			{
				return RefuseType(OutError, FString::Printf(TEXT("Unknown struct '%s'"), *Target));
			}
			return new FStructProperty(Owner, Name, Struct);
		}
		// Every remaining kind needs a class, so an unknown kind with an unknown target reports
		// "Unknown class" rather than "Unknown type".
		UClass* Class = FindType<UClass>(Target);
		if (!Class)
		{
			return RefuseType(OutError, FString::Printf(TEXT("Unknown class '%s'"), *Target));
		}
		if (Kind.Equals(TEXT("object"), ESearchCase::IgnoreCase))
		{
			return new FObjectProperty(Owner, Name, Class);
		}
		if (Kind.Equals(TEXT("class"), ESearchCase::IgnoreCase))
		{
			return new FClassProperty(Owner, Name, Class);
		}
		if (Kind.Equals(TEXT("softobject"), ESearchCase::IgnoreCase))
		{
			return new FSoftObjectProperty(Owner, Name, Class);
		}
		if (Kind.Equals(TEXT("softclass"), ESearchCase::IgnoreCase))
		{
			return new FSoftClassProperty(Owner, Name, Class);
		}
		if (Kind.Equals(TEXT("interface"), ESearchCase::IgnoreCase))
		{
			return new FInterfaceProperty(Owner, Name, Class);
		}
		return RefuseType(OutError, FString::Printf(TEXT("Unknown type '%s'"), *Type));
	}
}

// Containers are tried first, then "kind:target", then plain kinds, so "array<struct:A>" is read
// as an array before any ':' is looked at.
FProperty* FObjectCatalogue::CreatePropertyFromType(FFieldVariant Owner, const FName& Name, const FString& TypeText, FString* OutError)
{
	const FString Type = TypeText.TrimStartAndEnd();
	FString Inner;
	if (ReadContainerType(Type, TEXT("array"), Inner))
	{
		return CreateSingleElementContainer<FArrayProperty>(Owner, Name, Inner, OutError);
	}
	if (ReadContainerType(Type, TEXT("set"), Inner))
	{
		return CreateSingleElementContainer<FSetProperty>(Owner, Name, Inner, OutError);
	}
	if (ReadContainerType(Type, TEXT("map"), Inner))
	{
		return CreateMapProperty(Owner, Name, Type, Inner, OutError);
	}
	FString Kind = Type;
	FString Target;
	// Splits at the first ':', so "struct:/Script/Engine.Vector" keeps the whole path as Target;
	// without a ':' Kind stays the whole type and Target stays empty.
	Type.Split(TEXT(":"), &Kind, &Target);
	Kind.TrimStartAndEndInline();
	Target.TrimStartAndEndInline();
	// "enum:" with an empty target falls through to the plain kinds and is refused as an unknown
	// type.
	if (!Target.IsEmpty())
	{
		return CreateTargetedProperty(Owner, Name, Type, Kind, Target, OutError);
	}
	if (FProperty* Plain = CreatePlainProperty(Owner, Name, Kind))
	{
		return Plain;
	}
	return RefuseType(OutError, FString::Printf(TEXT("Unknown type '%s'"), *Type));
}

bool FObjectCatalogue::ApplyPropertySpecifiers(FProperty* Property, const FString& Specifiers, FString* OutError)
{
	// Unknown words set OutError (the last one wins) and make the result false, but every other
	// word is still applied.
	bool bOk = true;
	for (const FString& Word : SplitSpecifiers(Specifiers))
	{
		FString Key = Word;
		FString Value;
		const bool bHasValue = Word.Split(TEXT("="), &Key, &Value);
		Key.TrimStartAndEndInline();
		// Quotes are stripped, so Category="Combat" stores Combat.
		Value = Value.TrimStartAndEnd().TrimQuotes();
		if (bHasValue)
		{
			if (Key.Equals(TEXT("ReplicatedUsing"), ESearchCase::IgnoreCase))
			{
				// ReplicatedUsing=OnRep_Health marks the property replicated with a notify and
				// names OnRep_Health as its function; every other "Key=Value" becomes plain
				// metadata.
				Property->SetPropertyFlags(CPF_Net | CPF_RepNotify);
				Property->RepNotifyFunc = FName(*Value);
			}
			else
			{
				Property->SetMetaData(FName(*Key), Value);
			}
			continue;
		}
		uint64 Flags = 0;
		if (!LookupSpecifier(PropertySpecifiers, UE_ARRAY_COUNT(PropertySpecifiers), Key, Flags))
		{
			if (OutError)
			{
				*OutError = FString::Printf(TEXT("Unknown property specifier '%s'"), *Key);
			}
			bOk = false;
			continue;
		}
		Property->SetPropertyFlags((EPropertyFlags)Flags);
		// ExposeOnSpawn and Instanced also need metadata besides their flags.
		if (Key.Equals(TEXT("ExposeOnSpawn"), ESearchCase::IgnoreCase))
		{
			Property->SetMetaData(TEXT("ExposeOnSpawn"), TEXT("true"));
		}
		if (Key.Equals(TEXT("Instanced"), ESearchCase::IgnoreCase))
		{
			Property->SetMetaData(TEXT("EditInline"), TEXT("true"));
		}
	}
	return bOk;
}

bool FObjectCatalogue::ParseFunctionSpecifiers(const FString& Specifiers, uint32& InOutFunctionFlags, TMap<FString, FString>& OutMeta, FString* OutError)
{
	bool bOk = true;
	for (const FString& Word : SplitSpecifiers(Specifiers))
	{
		FString Key = Word;
		FString Value;
		if (Word.Split(TEXT("="), &Key, &Value))
		{
			// Every "Key=Value" goes to metadata, including BlueprintPure=..., which is taken out
			// again below.
			OutMeta.Add(Key.TrimStartAndEnd(), Value.TrimStartAndEnd().TrimQuotes());
			continue;
		}
		uint64 Flags = 0;
		if (!LookupSpecifier(FunctionSpecifiers, UE_ARRAY_COUNT(FunctionSpecifiers), Key.TrimStartAndEnd(), Flags))
		{
			if (OutError)
			{
				*OutError = FString::Printf(TEXT("Unknown function specifier '%s'"), *Key);
			}
			bOk = false;
			continue;
		}
		// Bits are ORed into the caller's flags, never cleared.
		InOutFunctionFlags |= (uint32)Flags;
	}
	// As the engine's header tool rules: a const callable member is pure unless it says BlueprintPure=false.
	// The word is a specifier, not metadata the function keeps.
	FString ExplicitPure;
	// BlueprintPure=... is removed from the metadata whether or not it is used.
	const bool bPureSaid = OutMeta.RemoveAndCopyValue(TEXT("BlueprintPure"), ExplicitPure);
	const bool bConstCallable = (InOutFunctionFlags & FUNC_Const) && (InOutFunctionFlags & FUNC_BlueprintCallable);
	// E.g. "BlueprintCallable, Const" becomes pure, "BlueprintCallable, Const,
	// BlueprintPure=false" does not, and "BlueprintPure=true" alone becomes callable and pure;
	// "false" cannot clear bits a bare "BlueprintPure" word already set.
	if (bPureSaid ? FCString::ToBool(*ExplicitPure) : bConstCallable)
	{
		InOutFunctionFlags |= FUNC_BlueprintCallable | FUNC_BlueprintPure;
	}
	return bOk;
}

namespace UE::CoreUObject::Private
{
	namespace
	{
		/** Sub-objects of the class and its supers, the supers' first (their constructors run first). */
		void CollectSubobjectSpecs(const UClass* Class, TArray<const FSubobjectSpec*>& Out)
		{
			if (!Class)
			{
				return;
			}
			// The supers are visited first, so their sub-objects come before the class's own.
			CollectSubobjectSpecs(Class->GetSuperClass(), Out);
			if (const FDeclaredDefaults* Declared = DeclaredDefaults().Find(Class))
			{
				for (const FSubobjectSpec& Spec : Declared->Subobjects)
				{
					Out.Add(&Spec);
				}
			}
		}
	}

	void CreateDeclaredSubobjects(UObject* Object)
	{
		// No declarations in any load means no map lookups for any object.
		if (DeclaredDefaults().Num() == 0)
		{
			return;
		}
		TArray<const FSubobjectSpec*> Specs;
		CollectSubobjectSpecs(Object->GetClass(), Specs);
		for (const FSubobjectSpec* Spec : Specs)
		{
			// Each collected spec is created in order, supers' first, with its resolved class.
			Object->CreateDefaultSubobject(Spec->Name, Spec->Class, Spec->Class, true, false);
		}
	}

	void ApplyDeclaredClassDefaults(UObject* DefaultObject)
	{
		// Only the object's exact class is looked up; supers' declared values are not applied
		// here.
		const FDeclaredDefaults* Declared = DeclaredDefaults().Num() > 0 ? DeclaredDefaults().Find(DefaultObject->GetClass()) : nullptr;
		if (!Declared)
		{
			return;
		}
		UClass* Class = DefaultObject->GetClass();
		// Import failures are ignored here; CheckValues already reported them at load time.
		ImportValues(Class, DefaultObject, DefaultObject, Declared->Values);
		for (const FSubobjectSpec& Spec : Declared->Subobjects)
		{
			// A sub-object that was not created (e.g. never collected) is skipped.
			UObject* Subobject = DefaultObject->GetDefaultSubobjectByName(Spec.Name);
			if (!Subobject)
			{
				continue;
			}
			ImportValues(Subobject->GetClass(), Subobject, Subobject, Spec.Values);
			for (const FName& PropertyName : Spec.OwnerProperties)
			{
				// Each named owner property is pointed at the sub-object, provided it is still an
				// object property of the class.
				if (FObjectPropertyBase* Property = CastField<FObjectPropertyBase>(Class->FindPropertyByName(PropertyName)))
				{
					Property->SetObjectPropertyValue_InContainer(DefaultObject, Subobject);
				}
			}
			// AttachTo points the sub-object's "AttachParent" at the named sibling, and only when
			// both the sibling exists and the sub-object's class has an object property of that
			// name.
			UObject* Parent = Spec.AttachTo.IsNone() ? nullptr : DefaultObject->GetDefaultSubobjectByName(Spec.AttachTo);
			FObjectPropertyBase* AttachParent = Parent ? CastField<FObjectPropertyBase>(Subobject->GetClass()->FindPropertyByName(FName(TEXT("AttachParent")))) : nullptr;
			if (AttachParent)
			{
				AttachParent->SetObjectPropertyValue_InContainer(Subobject, Parent);
			}
		}
	}

	void ApplyDeclaredStructDefaults(const UScriptStruct* Struct, void* Value)
	{
		// Value must already hold an initialized struct; there is no owning object, so none is
		// passed to the import.
		const FDeclaredDefaults* Declared = DeclaredDefaults().Num() > 0 ? DeclaredDefaults().Find(Struct) : nullptr;
		if (Declared)
		{
			ImportValues(Struct, Value, nullptr, Declared->Values);
		}
	}
}
