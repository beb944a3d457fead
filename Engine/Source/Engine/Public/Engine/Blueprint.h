#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "Logging/TokenizedMessage.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

class UEdGraph;
class USimpleConstructionScript;
class UInheritableComponentHandler;
class UTimelineTemplate;
class UBlueprintGeneratedClass;

/** Where a Blueprint stands with respect to its last compile. */
enum EBlueprintStatus : uint8
{
	BS_Unknown,
	BS_Dirty,
	BS_Error,
	BS_UpToDate,
	BS_BeingCreated,
	BS_UpToDateWithWarnings,
	BS_MAX,
};

/** What a Blueprint is. */
enum EBlueprintType : uint8
{
	BPTYPE_Normal,
	BPTYPE_Const,
	BPTYPE_MacroLibrary,
	BPTYPE_Interface,
	BPTYPE_LevelScript,
	BPTYPE_FunctionLibrary,
	BPTYPE_MAX,
};

DECLARE_ENUM(EBlueprintStatus)
DECLARE_ENUM(EBlueprintType)

/** Replication conditions of a variable (the values the engine uses). */
enum ELifetimeCondition : uint8
{
	COND_None = 0,
	COND_InitialOnly = 1,
	COND_OwnerOnly = 2,
	COND_SkipOwner = 3,
	COND_SimulatedOnly = 4,
	COND_AutonomousOnly = 5,
	COND_SimulatedOrPhysics = 6,
	COND_InitialOrOwner = 7,
	COND_Custom = 8,
	COND_ReplayOrOwner = 9,
	COND_ReplayOnly = 10,
	COND_SimulatedOnlyNoReplay = 11,
	COND_SimulatedOrPhysicsNoReplay = 12,
	COND_SkipReplay = 13,
	COND_Dynamic = 14,
	COND_Never = 15,
	COND_NetGroup = 16,
	COND_Max = 17,
};
DECLARE_ENUM(ELifetimeCondition)

/** One metadata entry of a Blueprint variable ("Tooltip", "ExposeOnSpawn", ...). */
struct FBPVariableMetaDataEntry
{
	DECLARE_STRUCT(FBPVariableMetaDataEntry)

	FName DataKey;
	FString DataValue;
};

/** A member variable a Blueprint declares. */
struct FBPVariableDescription
{
	DECLARE_STRUCT(FBPVariableDescription)

	FName VarName;
	FGuid VarGuid;
	FEdGraphPinType VarType;
	FString FriendlyName;
	FText Category;
	uint64 PropertyFlags = CPF_Edit;
	FName RepNotifyFunc;
	ELifetimeCondition ReplicationCondition = COND_None;
	TArray<FBPVariableMetaDataEntry> MetaDataArray;
	FString DefaultValue;

	void SetMetaData(FName Key, const FString& Value);
	const FString* FindMetaData(FName Key) const;
	bool HasMetaData(FName Key) const { return FindMetaData(Key) != nullptr; }
	void RemoveMetaData(FName Key);
};

/** An interface a Blueprint implements, with the graphs of its functions. */
struct FBPInterfaceDescription
{
	DECLARE_STRUCT(FBPInterfaceDescription)

	UClass* Interface = nullptr;
	TArray<TObjectPtr<UEdGraph>> Graphs;
};

/**
 * A Blueprint asset: its parent class, members (variables, graphs, interfaces, components) and
 * the classes compiled from them: the generated class "<Name>_C" with its default object, and
 * the skeleton class "SKEL_<Name>_C" that editing reads member signatures from.
 */
class UBlueprint : public UObject
{
	DECLARE_CLASS(UBlueprint, UObject)
public:
	UBlueprint() = default;

	UClass* ParentClass = nullptr;
	EBlueprintType BlueprintType = BPTYPE_Normal;
	/** Not saved: a loaded Blueprint starts unknown until compiled. */
	EBlueprintStatus Status = BS_Unknown;
	FString BlueprintDescription;
	FString BlueprintCategory;
	FString BlueprintDisplayName;
	FGuid BlueprintGuid;
	bool bGenerateConstClass = false;
	bool bGenerateAbstractClass = false;
	bool bDeprecate = false;

	USimpleConstructionScript* SimpleConstructionScript = nullptr;
	TArray<TObjectPtr<UEdGraph>> UbergraphPages;
	TArray<TObjectPtr<UEdGraph>> FunctionGraphs;
	TArray<TObjectPtr<UEdGraph>> DelegateSignatureGraphs;
	TArray<TObjectPtr<UEdGraph>> MacroGraphs;
	/** Event graphs kept apart from the ubergraph pages (used by some Blueprint kinds). */
	TArray<TObjectPtr<UEdGraph>> EventGraphs;
	TArray<FBPInterfaceDescription> ImplementedInterfaces;
	/** The Blueprint's timelines (each one a timeline node in the event graph). */
	TArray<TObjectPtr<UTimelineTemplate>> Timelines;
	TArray<FBPVariableDescription> NewVariables;
	UInheritableComponentHandler* InheritableComponentHandler = nullptr;

	UClass* GeneratedClass = nullptr;
	UClass* SkeletonGeneratedClass = nullptr;
	/** Not saved: the classes were rebuilt from this Blueprint's members since it was created or loaded. */
	bool bHasBeenRegenerated = false;
	/**
	 * Not saved: the generated class's defaults as text at its last build. Undo and redo restore it
	 * with the members, so the rebuilt class gets back the defaults of that step.
	 */
	FString ClassDefaultsText;
	/**
	 * Not saved: the errors and warnings of the last compile that name no node (a missing parent
	 * class or interface, a variable of a lost type). Nodes keep their own; these have no other home.
	 */
	TArray<TSharedRef<FTokenizedMessage>> BlueprintLevelMessages;

	/**
	 * Where the variable of that name stands in NewVariables, or INDEX_NONE. A Blueprint of many
	 * variables answers through an index of their names (on the game thread), which takes in what is
	 * added at the end of the list by itself; code that changes the list in any other way (a removal, a
	 * rename) calls ForgetNewVariableNames, as undo and loading do.
	 */
	int32 IndexOfNewVariable(FName Name) const;
	void ForgetNewVariableNames() const;

	/** Every graph: ubergraph pages, functions, macros, delegate signatures, interface graphs, event graphs, and all sub-graphs. */
	void GetAllGraphs(TArray<UEdGraph*>& Graphs) const;
	UInheritableComponentHandler* GetInheritableComponentHandler(bool bCreateIfNecessary = false);
	UClass* GetBlueprintClass() const { return GeneratedClass; }
	bool IsUpToDate() const { return Status == BS_UpToDate || Status == BS_UpToDateWithWarnings; }
	bool IsPossiblyDirty() const { return Status == BS_Dirty || Status == BS_Unknown; }
	/** The Blueprint a generated class came from. */
	static UBlueprint* GetBlueprintFromClass(const UClass* InClass);
	/** Parent classes up to the first native one, this Blueprint's generated class first; false when a Blueprint parent is missing. */
	static bool GetBlueprintHierarchyFromClass(const UClass* InClass, TArray<UBlueprint*>& OutBlueprintParents);
	/** The first native class above a class. */
	static UClass* GetNativeParent(const UClass* InClass);
	/** The C++-side class of this Blueprint kind's generated class. */
	virtual UClass* GetBlueprintClassType() const;
	virtual bool SupportsInputEvents() const { return true; }
	/** Object variables this kind of Blueprint adds to its classes beside NewVariables (a Widget Blueprint's variable widgets), by name and class. */
	virtual void GetClassMemberVariables(TArray<TPair<FName, UClass*>>& OutVariables) const { (void)OutVariables; }
	virtual bool AlwaysCompileOnLoad() const { return false; }

	virtual void PostLoad() override;
	virtual void PostInitProperties() override;
	/** ParentClass, NativeParentClass, GeneratedClass (reference texts), BlueprintType, IsDataOnly, ClassFlags, ImplementedInterfaces. */
	virtual void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const override;
	/** Only class default values: no variables, functions, macros, dispatchers, interfaces, components or event graph nodes. */
	bool IsDataOnly() const;

	/** Rebuilds a loaded Blueprint's skeleton and generated classes (the editor utilities that build classes install it). */
	using FRegenerateOnLoadFunc = void (*)(UBlueprint* Blueprint);
	static void SetRegenerateOnLoad(FRegenerateOnLoadFunc Func);
	/** Rebuilds the skeleton and generated classes from the members an undo, redo or duplication left (installed like the above). */
	static void SetRefreshAfterUndo(FRegenerateOnLoadFunc Func);
	static void RefreshClassesAfterUndo(UBlueprint* Blueprint);
	virtual void PostEditUndo() override;
	virtual void PostDuplicate(bool bDuplicateForPIE) override;

	/** Broadcast when a structural change has taken effect: the skeleton class rebuilt and the nodes refreshed. */
	DECLARE_MULTICAST_DELEGATE_OneParam(FChangedEvent, UBlueprint*);
	FChangedEvent& OnChanged() { return ChangedEvent; }
	void BroadcastChanged() { ChangedEvent.Broadcast(this); }
	/** Broadcast at the end of every compile. */
	DECLARE_MULTICAST_DELEGATE_OneParam(FCompiledEvent, UBlueprint*);
	FCompiledEvent& OnCompiled() { return CompiledEvent; }
	void BroadcastCompiled() { CompiledEvent.Broadcast(this); }

private:
	/** NewVariables' positions by name as of the first NewVariablesNamed entries (see IndexOfNewVariable). */
	mutable TMap<FName, int32> NewVariableNames;
	mutable int32 NewVariablesNamed = 0;

public:

private:
	FChangedEvent ChangedEvent;
	FCompiledEvent CompiledEvent;
};

/** The class a Blueprint compiles into. */
class UBlueprintGeneratedClass : public UClass
{
	DECLARE_CLASS(UBlueprintGeneratedClass, UClass)
public:
	UBlueprintGeneratedClass() = default;

	USimpleConstructionScript* SimpleConstructionScript = nullptr;
	UInheritableComponentHandler* InheritableComponentHandler = nullptr;
	int32 NumReplicatedProperties = 0;
	/** The variable names of the components its construction script adds. */
	TArray<FName> ComponentVariableNames;
};
