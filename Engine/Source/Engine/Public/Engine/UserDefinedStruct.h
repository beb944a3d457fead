#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/Class.h"

/** Where a user-defined structure stands with respect to its members. */
enum EUserDefinedStructureStatus : uint8
{
	UDSS_UpToDate,
	UDSS_Dirty,
	UDSS_Error,
	UDSS_Duplicate,
	UDSS_MAX,
};
DECLARE_ENUM(EUserDefinedStructureStatus)

/** One member of a user-defined structure, as the structure editor keeps it. */
struct FStructVariableDescription
{
	DECLARE_STRUCT(FStructVariableDescription)

	/** The member's property name: "<FriendlyName>_<N>_<Guid digits>". */
	FName VarName;
	FGuid VarGuid;
	/** The name users see and edit. */
	FString FriendlyName;
	FString DefaultValue;
	FName Category;
	FName SubCategory;
	UObject* SubCategoryObject = nullptr;
	FEdGraphTerminalType PinValueType;
	EPinContainerType ContainerType = EPinContainerType::None;
	FString ToolTip;
	bool bDontEditOnInstance = false;

	FEdGraphPinType ToPinType() const;
	void SetPinType(const FEdGraphPinType& Type);
};

/** The editor's data of a user-defined structure: its member descriptions. */
class UUserDefinedStructEditorData : public UObject
{
	DECLARE_CLASS(UUserDefinedStructEditorData, UObject)
public:
	UUserDefinedStructEditorData() = default;

	TArray<FStructVariableDescription> VariablesDescriptions;
	/** The number the next new member's name takes. */
	uint32 UniqueNameId = 0;
	FString ToolTip;
};

/** A structure made in the editor (an asset). Its properties are built from the editor data's member descriptions. */
class UUserDefinedStruct : public UScriptStruct
{
	DECLARE_CLASS(UUserDefinedStruct, UScriptStruct)
public:
	UUserDefinedStruct() = default;

	UUserDefinedStructEditorData* EditorData = nullptr;
	EUserDefinedStructureStatus Status = UDSS_UpToDate;
	FGuid Guid;

	/** Builds the structure from its members (the structure editor utilities install it). */
	using FCompileFunc = void (*)(UUserDefinedStruct* Struct);
	static void SetCompileOnLoad(FCompileFunc Func);
	virtual void PostLoad() override;
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
	/** Takes the members out before a rebuild; they stay alive for values laid out with them. */
	void RetireMembersForRebuild();
	/** New values start with the members' default values. */
	virtual void InitializeStruct(void* Dest, int32 ArrayDim = 1) const override;

private:
	/** A member declared twice keeps its first declaration; the names two members share without case are told too. */
	void CheckMemberDeclarations();

	/** What the load's checks of the members found, told when the load reports its losses. */
	TArray<FString> LoadProblems;
};

namespace UserDefinedTypes
{
	/**
	 * Why a default's text does not read whole as a value of Property (what its read told), or empty
	 * when it does: the file keeps such text as written, so a load names it instead of reading it in silence.
	 */
	FString WhyDefaultDoesNotRead(const FProperty& Property, const FString& Text);
}
