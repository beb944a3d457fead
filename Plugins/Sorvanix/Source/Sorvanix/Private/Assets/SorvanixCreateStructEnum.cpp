#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "Kismet2/EnumEditorUtils.h"
#include "Kismet2/StructureEditorUtils.h"
#include "ScopedTransaction.h"
#include "Templates/Casts.h"
#include "SorvanixCreateAsset.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** What became of one requested field. */
	struct FFieldReport
	{
		TSharedPtr<FJsonObject> Json;
		bool bAdded = false;
	};

	TSharedPtr<FJsonObject> NamedReport(const FString& Name)
	{
		TSharedPtr<FJsonObject> Report = MakeShared<FJsonObject>();
		Report->SetStringField(TEXT("name"), Name);
		return Report;
	}

	/**
	 * Adds one field; an unset report for an element that is skipped without one (no object, or a
	 * member the structure refused). The first field added takes the place of the new structure's
	 * placeholder member (DefaultMember, then cleared), as a user of the structure editor removes it.
	 */
	TOptional<FFieldReport> AddField(UUserDefinedStruct* Struct, const TSharedPtr<FJsonObject>& Field, FGuid& DefaultMember)
	{
		const FString Name = SorvanixAssetArgs::GetText(Field, TEXT("name"));
		const FString Type = SorvanixAssetArgs::GetText(Field, TEXT("type"));
		FString ParseError;
		const FEdGraphPinType PinType = SorvanixUtils::ParsePinTypeString(Type, &ParseError);
		FFieldReport Report{NamedReport(Name)};
		// A name the structure could not carry is refused before a member is made for it.
		const FString Unfit = SorvanixNameRules::WhyNotObjectName(Name);
		if (!Unfit.IsEmpty())
		{
			Report.Json->SetStringField(TEXT("error_code"), TEXT("INVALID_NAME"));
			Report.Json->SetStringField(TEXT("error"), FString::Printf(TEXT("Invalid name '%s': %s"), *Name, *Unfit));
			return Report;
		}
		if (!ParseError.IsEmpty())
		{
			Report.Json->SetStringField(TEXT("error"), FString::Printf(TEXT("Invalid type '%s': %s"), *Type, *ParseError));
			return Report;
		}
		if (!FStructureEditorUtils::AddVariable(Struct, PinType))
		{
			return {};
		}
		const FGuid Guid = FStructureEditorUtils::GetVarDesc(Struct).Last().VarGuid;
		// Gone before the rename, so a field may take the placeholder's name.
		if (DefaultMember.IsValid() && FStructureEditorUtils::RemoveVariable(Struct, DefaultMember))
		{
			DefaultMember.Invalidate();
		}
		Report.bAdded = true;
		Report.Json->SetStringField(TEXT("type"), Type);
		// The member exists either way; a refused name or default is reported rather than claimed.
		if (!FStructureEditorUtils::RenameVariable(Struct, Guid, Name))
		{
			Report.Json->SetStringField(TEXT("rename_error"), FString::Printf(TEXT("The name '%s' was refused; the member keeps '%s'"), *Name, *FStructureEditorUtils::GetVariableFriendlyName(Struct, Guid)));
		}
		FString DefaultValue;
		if (Field->TryGetStringField(TEXT("default_value"), DefaultValue) && !FStructureEditorUtils::ChangeVariableDefaultValue(Struct, Guid, DefaultValue))
		{
			Report.Json->SetStringField(TEXT("default_value_error"), FString::Printf(TEXT("The default value '%s' does not fit the type"), *DefaultValue));
		}
		return Report;
	}

	/** A new package for the kind; null (with nothing left behind) when the name makes none. */
	UPackage* MakeKindPackage(const FCreateAssetRequest& Request)
	{
		return CreatePackage(*Request.PackagePath);
	}

	void FinishCreatedAsset(UObject* Asset)
	{
		IAssetRegistry::GetChecked().AssetCreated(Asset);
		Asset->MarkPackageDirty();
	}
}

namespace SorvanixCreateKinds
{
	FAssetToolOutcome CreateStruct(const FCreateAssetRequest& Request)
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Sorvan: Create Struct")));
		UPackage* Package = MakeKindPackage(Request);
		if (!Package)
		{
			Transaction.Cancel();
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), TEXT("Failed to create package for struct"));
		}
		UUserDefinedStruct* Struct = FStructureEditorUtils::CreateUserDefinedStruct(Package, FName(*Request.Name), RF_Public | RF_Standalone);
		if (!Struct)
		{
			Transaction.Cancel();
			DiscardCreatedPackage(Request.PackagePath);
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), TEXT("Failed to create User Defined Struct"));
		}
		FGuid DefaultMember = FStructureEditorUtils::GetVarDesc(Struct)[0].VarGuid;
		const FString DefaultMemberName = FStructureEditorUtils::GetVariableFriendlyName(Struct, DefaultMember);
		TArray<TSharedPtr<FJsonValue>> Reports;
		int32 Added = 0;
		const TArray<TSharedPtr<FJsonValue>>* Fields = nullptr;
		const bool bHasFields = Request.Args->TryGetArrayField(TEXT("fields"), Fields) && Fields;
		for (int32 Index = 0; bHasFields && Index < Fields->Num(); ++Index)
		{
			const TSharedPtr<FJsonObject>* Field = nullptr;
			if (!(*Fields)[Index]->TryGetObject(Field) || !Field)
			{
				continue;
			}
			if (TOptional<FFieldReport> Report = AddField(Struct, *Field, DefaultMember))
			{
				Added += Report->bAdded ? 1 : 0;
				Reports.Add(MakeShared<FJsonValueObject>(Report->Json));
			}
		}
		if (bHasFields)
		{
			FStructureEditorUtils::CompileStructure(Struct);
		}
		FinishCreatedAsset(Struct);

		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("asset_path"), Request.ObjectPath());
		Data->SetStringField(TEXT("asset_type"), TEXT("UserDefinedStruct"));
		Data->SetArrayField(TEXT("fields"), Reports);
		const FString Refused = Reports.Num() > Added ? FString::Printf(TEXT(" %d field(s) were refused (see their errors)."), Reports.Num() - Added) : FString();
		// A structure holds at least one member: without a field of its own it keeps the placeholder, and says so.
		const FString Placeholder = DefaultMember.IsValid()
			? FString::Printf(TEXT(" It keeps the placeholder member '%s' (Boolean), as a structure needs one member."), *DefaultMemberName)
			: FString();
		Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Created struct '%s' with %d fields.%s%s%s"), *Request.Name, Added, *Refused, *Placeholder,
			bHasFields ? TEXT(" Compiled successfully.") : TEXT("")));
		return FAssetToolOutcome::Success(Data);
	}

	FAssetToolOutcome CreateEnum(const FCreateAssetRequest& Request)
	{
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		const bool bHasEntries = Request.Args->TryGetArrayField(TEXT("entries"), Entries) && Entries;
		// Every entry becomes an enumerator: one that could hold no name is refused, not left out.
		for (int32 Index = 0; bHasEntries && Index < Entries->Num(); ++Index)
		{
			FString Text;
			if (!(*Entries)[Index].IsValid() || !(*Entries)[Index]->TryGetString(Text) || (*Entries)[Index]->Type != EJson::String)
			{
				return FAssetToolOutcome::Error(400, TEXT("INVALID_FIELD"), FString::Printf(TEXT("entries[%d] must be a string"), Index));
			}
			if (Text.IsEmpty())
			{
				return FAssetToolOutcome::Error(400, TEXT("INVALID_NAME"), FString::Printf(TEXT("entries[%d] is empty: every enum entry needs a name"), Index));
			}
			// The editor trims an entry's name and keeps entry names unique, ignoring case; it would change either in silence.
			if (FChar::IsWhitespace(Text[0]) || FChar::IsWhitespace(Text[Text.Len() - 1]))
			{
				return FAssetToolOutcome::Error(400, TEXT("INVALID_NAME"), FString::Printf(TEXT("entries[%d] '%s' begins or ends with a blank"), Index, *Text));
			}
			for (int32 Earlier = 0; Earlier < Index; ++Earlier)
			{
				if ((*Entries)[Earlier]->AsString().Equals(Text, ESearchCase::IgnoreCase))
				{
					return FAssetToolOutcome::Error(400, TEXT("INVALID_NAME"), FString::Printf(TEXT("entries[%d] '%s' repeats entries[%d]; entry names are unique, ignoring case"), Index, *Text, Earlier));
				}
			}
		}
		FScopedTransaction Transaction(FText::FromString(TEXT("Sorvan: Create Enum")));
		UPackage* Package = MakeKindPackage(Request);
		if (!Package)
		{
			Transaction.Cancel();
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), TEXT("Failed to create package for enum"));
		}
		UUserDefinedEnum* Enum = Cast<UUserDefinedEnum>(FEnumEditorUtils::CreateUserDefinedEnum(Package, FName(*Request.Name), RF_Public | RF_Standalone));
		if (!Enum)
		{
			Transaction.Cancel();
			DiscardCreatedPackage(Request.PackagePath);
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), TEXT("Failed to create User Defined Enum"));
		}
		TArray<TSharedPtr<FJsonValue>> Reports;
		if (bHasEntries)
		{
			for (const TSharedPtr<FJsonValue>& Entry : *Entries)
			{
				const FString Text = Entry->AsString();
				const int32 Index = Reports.Num();
				// Enumerators exclude the generated _MAX; one more is appended for each entry beyond those there are.
				while (Enum->NumEnums() - 1 <= Index)
				{
					FEnumEditorUtils::AddNewEnumeratorForUserDefinedEnum(Enum);
				}
				FEnumEditorUtils::SetEnumeratorDisplayName(Enum, Index, FText::FromString(Text));
				TSharedPtr<FJsonObject> Report = NamedReport(Text);
				Report->SetNumberField(TEXT("index"), Index);
				Reports.Add(MakeShared<FJsonValueObject>(Report));
			}
		}
		const bool bBitflags = SorvanixAssetArgs::GetBool(Request.Args, TEXT("is_bitflags"), false);
		if (bBitflags)
		{
			FEnumEditorUtils::SetEnumeratorBitflagsTypeState(Enum, true);
		}
		FinishCreatedAsset(Enum);

		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("asset_path"), Request.ObjectPath());
		Data->SetStringField(TEXT("asset_type"), TEXT("UserDefinedEnum"));
		const int32 Count = Reports.Num();
		Data->SetArrayField(TEXT("entries"), MoveTemp(Reports));
		if (bBitflags)
		{
			Data->SetBoolField(TEXT("is_bitflags"), true);
		}
		Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Created enum '%s' with %d entries."), *Request.Name, Count));
		return FAssetToolOutcome::Success(Data);
	}
}
