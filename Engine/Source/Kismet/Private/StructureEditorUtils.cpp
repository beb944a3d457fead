/*
 * Implements editing operations on a user-defined structure whose members live as descriptions in
 * the structure's editor data. Each successful edit marks the affected objects for undo with
 * Modify, changes the descriptions, and then calls Changed. Changed recompiles the structure's
 * properties from those descriptions and dirties the package. Default values are checked and
 * rewritten through a temporary, ownerless property that imports the text and exports it again. A
 * global object built at static initialization registers CompileStructure as the compile-on-load
 * hook.
 */
#include "Kismet2/StructureEditorUtils.h"

#include "EdGraphSchema_K2.h"
#include "Kismet2/Kismet2NameValidators.h"
#include "KismetPinTypeProperty.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// For example, "Speed", 3 and a guid give "Speed_3_" followed by the guid text; RenameVariable
	// depends on this layout to recover the number.
	FName MakeMemberName(const FString& FriendlyName, uint32 UniqueId, const FGuid& Guid)
	{
		return FName(*FString::Printf(TEXT("%s_%u_%s"), *FriendlyName, UniqueId, *Guid.ToString()));
	}

	/** Whether Text imports into a value identical to Expected. */
	bool ReadsBackAs(const FProperty& Property, const FString& Text, const void* Expected)
	{
		// The buffer is at least one byte and 16-byte aligned. The value is initialized before the
		// import and destroyed before it is freed, so types that own memory do not leak.
		const int32 Size = FMath::Max(Property.GetSize(), 1);
		void* Value = ::operator new((SIZE_T)Size, std::align_val_t(16));
		Property.InitializeValue(Value);
		const bool bSame = Property.ImportText_Direct(*Text, Value, nullptr, PPF_None) != nullptr && Property.Identical(Value, Expected, PPF_None);
		Property.DestroyValue(Value);
		::operator delete(Value, std::align_val_t(16));
		return bSame;
	}

	/** The default value of a member as its property writes it (or as given, where that form would lose digits); false when the text does not fit the type. */
	bool NormalizeDefaultValue(const FStructVariableDescription& Description, const FString& Text, FString& OutValue)
	{
		// The property has no owner and is deleted below. Pin types that make no property, such as
		// exec or wildcard, return false.
		FProperty* Property = UE::Kismet::Private::MakePropertyForPinType((UStruct*)nullptr, FName(TEXT("Value")), Description.ToPinType(), nullptr);
		if (Property == nullptr)
		{
			return false;
		}
		const int32 Size = FMath::Max(Property->GetSize(), 1);
		void* Value = ::operator new((SIZE_T)Size, std::align_val_t(16));
		Property->InitializeValue(Value);
		// Empty text counts as imported, so the output is the type's freshly initialized value in
		// exported form; AddMember and ChangeVariableType rely on this to get a fresh default.
		const bool bImported = Text.IsEmpty() || Property->ImportText_Direct(*Text, Value, nullptr, PPF_None) != nullptr;
		if (bImported)
		{
			OutValue.Reset();
			Property->ExportTextItem_Direct(OutValue, Value, nullptr, nullptr, PPF_None);
			// The exported form keeps six decimals: where it reads back as another value (1e-07 as 0),
			// the given text, which reads back exactly, is kept instead.
			if (!Text.IsEmpty() && !ReadsBackAs(*Property, OutValue, Value))
			{
				OutValue = Text;
			}
		}
		Property->DestroyValue(Value);
		::operator delete(Value, std::align_val_t(16));
		delete Property;
		// When the import fails, OutValue is left as it was.
		return bImported;
	}

	void AddMember(UUserDefinedStruct* Struct, const FEdGraphPinType& Type)
	{
		UUserDefinedStructEditorData* Data = Struct->EditorData;
		FStructVariableDescription Description;
		Description.VarGuid = FGuid::NewGuid();
		// UniqueNameId only grows and is not lowered on removal, so each new member gets a fresh
		// number such as MemberVar_0 or MemberVar_1.
		Description.FriendlyName = FString::Printf(TEXT("MemberVar_%u"), Data->UniqueNameId);
		Description.VarName = MakeMemberName(Description.FriendlyName, Data->UniqueNameId, Description.VarGuid);
		++Data->UniqueNameId;
		Description.SetPinType(Type);
		// The result is not checked; if no property can be made, DefaultValue stays empty.
		NormalizeDefaultValue(Description, FString(), Description.DefaultValue);
		Data->VariablesDescriptions.Add(Description);
	}

	/** Exec, wildcard and delegate types make no structure member. */
	bool CanHoldType(const FEdGraphPinType& Type)
	{
		FProperty* Property = UE::Kismet::Private::MakePropertyForPinType((UStruct*)nullptr, FName(TEXT("Value")), Type, nullptr);
		// Delegate types make a property but are still refused here.
		const bool bHolds = Property != nullptr && Type.PinCategory != UEdGraphSchema_K2::PC_Delegate && Type.PinCategory != UEdGraphSchema_K2::PC_MCDelegate;
		delete Property;
		return bHolds;
	}

	void Changed(UUserDefinedStruct* Struct)
	{
		FStructureEditorUtils::CompileStructure(Struct);
		Struct->MarkPackageDirty();
	}

	// The global instance below runs this constructor during static initialization, so the hook is
	// in place before any structure is loaded.
	struct FCompileOnLoadInstaller
	{
		FCompileOnLoadInstaller()
		{
			UUserDefinedStruct::SetCompileOnLoad(&FStructureEditorUtils::CompileStructure);
		}
	};
	FCompileOnLoadInstaller GCompileOnLoadInstaller;
}

UUserDefinedStruct* FStructureEditorUtils::CreateUserDefinedStruct(UObject* InParent, FName Name, EObjectFlags Flags)
{
	UUserDefinedStruct* Struct = NewObject<UUserDefinedStruct>(InParent, Name, Flags);
	if (Struct == nullptr)
	{
		return nullptr;
	}
	// The editor data must exist before AddMember, which reads and advances its UniqueNameId.
	// Every new structure starts with one boolean member, since RemoveVariable will not remove the
	// last one.
	Struct->EditorData = NewObject<UUserDefinedStructEditorData>(Struct, NAME_None, RF_Transactional);
	Struct->Guid = FGuid::NewGuid();
	Struct->SetMetaData(TEXT("BlueprintType"), TEXT("true"));
	FEdGraphPinType Boolean;
	Boolean.PinCategory = UEdGraphSchema_K2::PC_Boolean;
	AddMember(Struct, Boolean);
	CompileStructure(Struct);
	return Struct;
}

TArray<FStructVariableDescription>& FStructureEditorUtils::GetVarDesc(UUserDefinedStruct* Struct)
{
	check(Struct && Struct->EditorData);
	return Struct->EditorData->VariablesDescriptions;
}

FStructVariableDescription* FStructureEditorUtils::GetVarDescByGuid(UUserDefinedStruct* Struct, FGuid VarGuid)
{
	if (Struct == nullptr || Struct->EditorData == nullptr)
	{
		return nullptr;
	}
	// The returned pointer points into the array, so a later Add that reallocates it makes the
	// pointer invalid.
	return Struct->EditorData->VariablesDescriptions.FindByPredicate([&VarGuid](const FStructVariableDescription& Description) { return Description.VarGuid == VarGuid; });
}

FString FStructureEditorUtils::GetVariableFriendlyName(const UUserDefinedStruct* Struct, FGuid VarGuid)
{
	const FStructVariableDescription* Description = GetVarDescByGuid(const_cast<UUserDefinedStruct*>(Struct), VarGuid);
	return Description ? Description->FriendlyName : FString();
}

bool FStructureEditorUtils::AddVariable(UUserDefinedStruct* Struct, const FEdGraphPinType& VarType)
{
	if (Struct == nullptr || Struct->EditorData == nullptr || !CanHoldType(VarType))
	{
		return false;
	}
	Struct->Modify();
	Struct->EditorData->Modify();
	AddMember(Struct, VarType);
	Changed(Struct);
	return true;
}

bool FStructureEditorUtils::RemoveVariable(UUserDefinedStruct* Struct, FGuid VarGuid)
{
	// A structure always keeps at least one member.
	if (Struct == nullptr || Struct->EditorData == nullptr || Struct->EditorData->VariablesDescriptions.Num() <= 1 || GetVarDescByGuid(Struct, VarGuid) == nullptr)
	{
		return false;
	}
	Struct->EditorData->Modify();
	// RemoveAll also removes any other description that shares the guid.
	Struct->EditorData->VariablesDescriptions.RemoveAll([&VarGuid](const FStructVariableDescription& Description) { return Description.VarGuid == VarGuid; });
	Changed(Struct);
	return true;
}

bool FStructureEditorUtils::IsUniqueVariableFriendlyName(UUserDefinedStruct* Struct, const FString& DisplayName)
{
	// The comparison ignores case, and a null structure or null editor data counts as not unique.
	return Struct && Struct->EditorData && !Struct->EditorData->VariablesDescriptions.ContainsByPredicate([&DisplayName](const FStructVariableDescription& Description) { return Description.FriendlyName.Equals(DisplayName, ESearchCase::IgnoreCase); });
}

bool FStructureEditorUtils::RenameVariable(UUserDefinedStruct* Struct, FGuid VarGuid, const FString& NewDisplayNameStr)
{
	FStructVariableDescription* Description = GetVarDescByGuid(Struct, VarGuid);
	const FString NewName = NewDisplayNameStr.TrimStartAndEnd();
	// An exact match after trimming is treated as no change and returns false.
	if (Description == nullptr || NewName.IsEmpty() || Description->FriendlyName.Equals(NewName, ESearchCase::CaseSensitive))
	{
		return false;
	}
	for (const TCHAR* Invalid = UE_BLUEPRINT_INVALID_NAME_CHARACTERS; *Invalid; ++Invalid)
	{
		int32 Found = INDEX_NONE;
		if (NewName.FindChar(*Invalid, Found))
		{
			return false;
		}
	}
	// A change of case alone skips the uniqueness test, which would otherwise find the member's
	// own name.
	if (!Description->FriendlyName.Equals(NewName, ESearchCase::IgnoreCase) && !IsUniqueVariableFriendlyName(Struct, NewName))
	{
		return false;
	}
	Struct->EditorData->Modify();
	Description->FriendlyName = NewName;
	// The property name follows the display name; the member keeps its number and guid.
	FString Number;
	// With VarName "Speed_3_<guid>", chopping the guid length plus one leaves "Speed_3", and
	// splitting at the last underscore gives Number "3". Because the split searches from the end,
	// underscores inside the friendly name do not affect it.
	FString Rest = Description->VarName.ToString().LeftChop(Description->VarGuid.ToString().Len() + 1);
	Rest.Split(TEXT("_"), nullptr, &Number, ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	Description->VarName = MakeMemberName(NewName, (uint32)FCString::Atoi(*Number), Description->VarGuid);
	Changed(Struct);
	return true;
}

bool FStructureEditorUtils::ChangeVariableType(UUserDefinedStruct* Struct, FGuid VarGuid, const FEdGraphPinType& NewType)
{
	FStructVariableDescription* Description = GetVarDescByGuid(Struct, VarGuid);
	if (Description == nullptr || !CanHoldType(NewType))
	{
		return false;
	}
	Struct->EditorData->Modify();
	Description->SetPinType(NewType);
	FString Converted;
	// The old default is kept when it imports into the new type. Otherwise it is cleared, and the
	// next step fills in the new type's initialized value.
	Description->DefaultValue = NormalizeDefaultValue(*Description, Description->DefaultValue, Converted) ? Converted : FString();
	if (Description->DefaultValue.IsEmpty())
	{
		NormalizeDefaultValue(*Description, FString(), Description->DefaultValue);
	}
	Changed(Struct);
	return true;
}

bool FStructureEditorUtils::ChangeVariableDefaultValue(UUserDefinedStruct* Struct, FGuid VarGuid, const FString& NewDefaultValue)
{
	FStructVariableDescription* Description = GetVarDescByGuid(Struct, VarGuid);
	FString Normalized;
	// Text that does not import into the member's type leaves the stored default unchanged.
	if (Description == nullptr || !NormalizeDefaultValue(*Description, NewDefaultValue, Normalized))
	{
		return false;
	}
	Struct->EditorData->Modify();
	Description->DefaultValue = Normalized;
	Changed(Struct);
	return true;
}

void FStructureEditorUtils::CompileStructure(UUserDefinedStruct* Struct)
{
	if (Struct == nullptr || Struct->EditorData == nullptr)
	{
		return;
	}
	// The old members are retired first so that the rebuild does not stack on top of them.
	// Properties are added in description order.
	Struct->RetireMembersForRebuild();
	bool bAllBuilt = true;
	for (const FStructVariableDescription& Description : Struct->EditorData->VariablesDescriptions)
	{
		FProperty* Property = UE::Kismet::Private::MakePropertyForPinType(Struct, Description.VarName, Description.ToPinType(), nullptr);
		// A member whose property cannot be made is skipped, the rest are still built, and the
		// structure's status becomes an error.
		if (Property == nullptr)
		{
			bAllBuilt = false;
			continue;
		}
		// Every built member is editable and visible to Blueprints, and the instance-edit
		// restriction is added on top of these flags.
		Property->SetPropertyFlags((EPropertyFlags)(CPF_Edit | CPF_BlueprintVisible));
		if (Description.bDontEditOnInstance)
		{
			Property->SetPropertyFlags(CPF_DisableEditOnInstance);
		}
		Property->SetMetaData(FName(TEXT("DisplayName")), Description.FriendlyName);
		if (!Description.ToolTip.IsEmpty())
		{
			Property->SetMetaData(FName(TEXT("ToolTip")), Description.ToolTip);
		}
		Struct->AddCppProperty(Property);
	}
	// Linking runs once, after every property is added, so the layout covers all members.
	Struct->StaticLink(true);
	Struct->Status = bAllBuilt ? UDSS_UpToDate : UDSS_Error;
}
