/*
 * Answers an inspect-class request with JSON that describes a reflected class: its name, path,
 * parent and interfaces, then its Blueprint-visible properties and Blueprint-callable functions.
 * HandleInspectClass reads the arguments into an FMemberFilter, resolves the class and writes the
 * class facts before each member list that was asked for. CollectProperties and CollectFunctions
 * walk the class, and each ancestor when inherited members are wanted. They count every eligible
 * member but keep only those that pass the filter, up to the limit. FMemberList::Write then stores
 * the kept entries and marks truncation.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixClassLookup.h"
#include "Shell/SorvanixModule.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace
{
	constexpr int32 DefaultMemberLimit = 30;
	constexpr int32 MaxMemberLimit = 100;
	constexpr int32 MaxTooltipLength = 200;

	struct FMemberFilter
	{
		FString Query;
		FString Category;
		int32 Limit = DefaultMemberLimit;
		bool bIncludeInherited = false;

		bool Passes(const FString& Name, const FString& MemberCategory) const
		{
			// FString::Contains ignores case by default, so both tests are case-insensitive
			// substring matches. An empty query or category lets every member through.
			return (Query.IsEmpty() || Name.Contains(Query)) && (Category.IsEmpty() || MemberCategory.Contains(Category));
		}
	};

	/** One list being filled: entries up to the limit, and every in-scope member in the total. */
	struct FMemberList
	{
		TArray<TSharedPtr<FJsonValue>> Entries;
		int32 Total = 0;

		void Write(const TSharedPtr<FJsonObject>& Data, const FString& Key) const
		{
			Data->SetArrayField(Key, Entries);
			Data->SetNumberField(Key + TEXT("_count"), Entries.Num());
			// Total also counts members the filter rejected. A query matching 3 of 40 members
			// therefore writes _count 3, _total 40 and _truncated true, even though the limit was
			// never reached.
			if (Entries.Num() < Total)
			{
				Data->SetNumberField(Key + TEXT("_total"), Total);
				Data->SetBoolField(Key + TEXT("_truncated"), true);
			}
		}
	};

	/** The class, then (with inheritance) each ancestor: own members before inherited ones. */
	TArray<const UClass*> ClassesInScope(const UClass* Class, bool bIncludeInherited)
	{
		TArray<const UClass*> Classes{Class};
		// The loop condition holds bIncludeInherited, so without it the list is just the class
		// itself. With it the order is class, parent, grandparent and so on, which puts own
		// members first in the output.
		for (const UClass* Super = Class->GetSuperClass(); bIncludeInherited && Super; Super = Super->GetSuperClass())
		{
			Classes.Add(Super);
		}
		return Classes;
	}

	void AddTooltip(const TSharedPtr<FJsonObject>& Entry, const FString& Tooltip)
	{
		// A tooltip longer than 200 characters is dropped entirely, not shortened.
		if (!Tooltip.IsEmpty() && Tooltip.Len() <= MaxTooltipLength)
		{
			Entry->SetStringField(TEXT("tooltip"), Tooltip);
		}
	}

	TSharedPtr<FJsonObject> MakePropertyEntry(const FProperty* Property)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Property->GetName());
		Entry->SetStringField(TEXT("type"), PinTypeToString(Property));
		const FString& Category = Property->GetMetaData(TEXT("Category"));
		if (!Category.IsEmpty())
		{
			Entry->SetStringField(TEXT("category"), Category);
		}
		TArray<TSharedPtr<FJsonValue>> Flags;
		// Only these four flags are reported, in this order, and a property may carry several. The
		// flags key is left out when none apply.
		const TPair<EPropertyFlags, const TCHAR*> FlagNames[] = {
			{CPF_BlueprintReadOnly, TEXT("BlueprintReadOnly")},
			{CPF_Edit, TEXT("EditAnywhere")},
			{CPF_DisableEditOnInstance, TEXT("EditDefaultsOnly")},
			{CPF_Net, TEXT("Replicated")},
		};
		for (const auto& Flag : FlagNames)
		{
			if (Property->HasAnyPropertyFlags(Flag.Key))
			{
				Flags.Add(MakeShared<FJsonValueString>(Flag.Value));
			}
		}
		if (Flags.Num() > 0)
		{
			Entry->SetArrayField(TEXT("flags"), Flags);
		}
		AddTooltip(Entry, Property->GetMetaData(TEXT("ToolTip")));
		return Entry;
	}

	TSharedPtr<FJsonObject> MakeParameter(const FString& Name, const TCHAR* Direction, const FString& Type)
	{
		TSharedPtr<FJsonObject> Parameter = MakeShared<FJsonObject>();
		Parameter->SetStringField(TEXT("name"), Name);
		Parameter->SetStringField(TEXT("direction"), Direction);
		Parameter->SetStringField(TEXT("type"), Type);
		return Parameter;
	}

	TSharedPtr<FJsonObject> MakeFunctionEntry(const UFunction* Function)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Function->GetName());
		const FString& Category = Function->GetMetaData(TEXT("Category"));
		if (!Category.IsEmpty())
		{
			Entry->SetStringField(TEXT("category"), Category);
		}
		const bool bPure = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
		Entry->SetBoolField(TEXT("is_pure"), bPure);
		if (Function->HasAnyFunctionFlags(FUNC_BlueprintEvent))
		{
			Entry->SetBoolField(TEXT("is_event"), true);
		}
		if (Function->HasAnyFunctionFlags(FUNC_Static))
		{
			Entry->SetBoolField(TEXT("is_static"), true);
		}
		TArray<TSharedPtr<FJsonValue>> Parameters;
		// Impure functions list two exec parameters ahead of the real ones, matching the execution
		// pins of a Blueprint node; pure functions have none.
		if (!bPure)
		{
			Parameters.Add(MakeShared<FJsonValueObject>(MakeParameter(TEXT("execute"), TEXT("input"), TEXT("exec"))));
			Parameters.Add(MakeShared<FJsonValueObject>(MakeParameter(TEXT("then"), TEXT("output"), TEXT("exec"))));
		}
		// ExcludeSuper keeps this walk to the function's own parameters. The return value comes in
		// field order under the fixed name ReturnValue, and IsOutputParameter decides its
		// direction.
		for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			const FProperty* Parameter = *It;
			const bool bReturn = Parameter->HasAnyPropertyFlags(CPF_ReturnParm);
			const bool bOutput = IsOutputParameter(Parameter);
			Parameters.Add(MakeShared<FJsonValueObject>(MakeParameter(bReturn ? FString(TEXT("ReturnValue")) : Parameter->GetName(), bOutput ? TEXT("output") : TEXT("input"), PinTypeToString(Parameter))));
		}
		Entry->SetArrayField(TEXT("parameters"), Parameters);
		AddTooltip(Entry, Function->GetMetaData(TEXT("ToolTip")));
		return Entry;
	}

	FMemberList CollectProperties(const UClass* Class, const FMemberFilter& Filter)
	{
		FMemberList List;
		for (const UClass* Scope : ClassesInScope(Class, Filter.bIncludeInherited))
		{
			// ExcludeSuper is needed because ClassesInScope already supplies the ancestors;
			// walking the supers here as well would list inherited properties twice.
			for (TFieldIterator<FProperty> It(Scope, EFieldIteratorFlags::ExcludeSuper, EFieldIteratorFlags::ExcludeDeprecated, EFieldIteratorFlags::ExcludeInterfaces); It; ++It)
			{
				const FProperty* Property = *It;
				// A property that is not Blueprint-visible counts toward neither the total nor the
				// entries.
				if (!Property->HasAnyPropertyFlags(CPF_BlueprintVisible))
				{
					continue;
				}
				++List.Total;
				// The limit is checked after the filter, so members past the limit still raise
				// Total and lead to truncation being reported.
				if (Filter.Passes(Property->GetName(), Property->GetMetaData(TEXT("Category"))) && List.Entries.Num() < Filter.Limit)
				{
					List.Entries.Add(MakeShared<FJsonValueObject>(MakePropertyEntry(Property)));
				}
			}
		}
		return List;
	}

	FMemberList CollectFunctions(const UClass* Class, const FMemberFilter& Filter)
	{
		FMemberList List;
		for (const UClass* Scope : ClassesInScope(Class, Filter.bIncludeInherited))
		{
			for (const UFunction* Function : Scope->GetFunctions())
			{
				// Both callable functions and events are kept, except those marked for internal
				// Blueprint use.
				if (!Function->HasAnyFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintEvent) || Function->HasMetaData(TEXT("BlueprintInternalUseOnly")))
				{
					continue;
				}
				++List.Total;
				if (Filter.Passes(Function->GetName(), Function->GetMetaData(TEXT("Category"))) && List.Entries.Num() < Filter.Limit)
				{
					List.Entries.Add(MakeShared<FJsonValueObject>(MakeFunctionEntry(Function)));
				}
			}
		}
		return List;
	}

	void WriteClassFacts(const TSharedPtr<FJsonObject>& Data, const UClass* Class)
	{
		Data->SetStringField(TEXT("class_name"), Class->GetName());
		Data->SetStringField(TEXT("full_path"), Class->GetPathName());
		if (const UClass* Super = Class->GetSuperClass())
		{
			Data->SetStringField(TEXT("parent_class"), Super->GetName());
		}
		TArray<TSharedPtr<FJsonValue>> Interfaces;
		for (const FImplementedInterface& Interface : Class->Interfaces)
		{
			// Interface entries with a null class are skipped, and the interfaces key is written
			// only when at least one name remains.
			if (Interface.Class)
			{
				Interfaces.Add(MakeShared<FJsonValueString>(Interface.Class->GetName()));
			}
		}
		if (Interfaces.Num() > 0)
		{
			Data->SetArrayField(TEXT("interfaces"), Interfaces);
		}
	}
}

bool FSorvanixModule::HandleInspectClass(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	// ParseOrRefuse has already answered through OnComplete when the arguments are invalid, so the
	// handler just stops here.
	if (!Args.IsValid())
	{
		return true;
	}
	const FString ClassName = SorvanixAssetArgs::GetText(Args, TEXT("class_name"));
	// Any filter value other than all, properties or functions writes neither list, so the reply
	// holds only the class facts.
	const FString Which = SorvanixAssetArgs::GetTextOr(Args, TEXT("filter"), TEXT("all"));
	FMemberFilter Filter;
	Filter.bIncludeInherited = SorvanixAssetArgs::GetBool(Args, TEXT("include_inherited"), false);
	Filter.Category = SorvanixAssetArgs::GetText(Args, TEXT("category"));
	Filter.Query = SorvanixAssetArgs::GetText(Args, TEXT("query"));
	Filter.Limit = SorvanixAssetArgs::HoldLimit(SorvanixAssetArgs::GetWholeNumber(Args, TEXT("limit")), DefaultMemberLimit, MaxMemberLimit);

	const UClass* Class = ResolveClassByName(ClassName);
	// An unresolved name gets a 404 with hints on path formats; the handler still returns true
	// because the reply has been sent.
	if (!Class)
	{
		SendError(OnComplete, 404, TEXT("CLASS_NOT_FOUND"), FString::Printf(TEXT("Could not resolve class: '%s'"), *ClassName),
			{TEXT("Try the full path format: /Script/Engine.ClassName"), TEXT("For Blueprint classes, use the asset path: /Game/BP_MyClass"), TEXT("Use search_assets to find the asset first")});
		return true;
	}

	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	WriteClassFacts(Data, Class);
	// All three filter words are compared without regard to case.
	const bool bAll = Which.Equals(TEXT("all"), ESearchCase::IgnoreCase);
	if (bAll || Which.Equals(TEXT("properties"), ESearchCase::IgnoreCase))
	{
		CollectProperties(Class, Filter).Write(Data, TEXT("properties"));
	}
	if (bAll || Which.Equals(TEXT("functions"), ESearchCase::IgnoreCase))
	{
		CollectFunctions(Class, Filter).Write(Data, TEXT("functions"));
	}
	SendSuccess(OnComplete, Data);
	// Every path returns true: the outcome always travels through OnComplete, never through the
	// return value.
	return true;
}
