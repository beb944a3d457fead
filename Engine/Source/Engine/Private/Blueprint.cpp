#include "Engine/Blueprint.h"
#include "Engine/TimelineTemplate.h"

#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphNode_Comment.h"
#include "Engine/SCS_Node.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SimpleConstructionScript.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "EngineStructs.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/GameThread.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using namespace UE::Engine::Private;

// Linking the Blueprint pulls in the classes that text import must find by path.
extern UClass* (*const GEngineGraphClasses[])();
UClass* (*const GEngineGraphClasses[])() = {&UEdGraphNode_Comment::StaticClass, &UAnimBlueprint::StaticClass,
	&USimpleConstructionScript::StaticClass, &USCS_Node::StaticClass, &UInheritableComponentHandler::StaticClass, &UUserDefinedEnum::StaticClass, &UUserDefinedStruct::StaticClass,
	&UUserDefinedStructEditorData::StaticClass, &UMaterial::StaticClass, &UMaterialInstanceConstant::StaticClass};

namespace
{
	// Linking the Blueprint also gives the catalogue's component functions their bodies.
	struct FEngineNativesInstaller
	{
		FEngineNativesInstaller()
		{
			RegisterPrimitiveComponentNatives();
			RegisterPrimitiveComponentMaterialNatives();
		}
	};
	FEngineNativesInstaller GEngineNativesInstaller;
}

IMPLEMENT_ENUM(EBlueprintStatus, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("BS_Unknown"), 0}, {TEXT("BS_Dirty"), 1}, {TEXT("BS_Error"), 2}, {TEXT("BS_UpToDate"), 3}, {TEXT("BS_BeingCreated"), 4}, {TEXT("BS_UpToDateWithWarnings"), 5}})
IMPLEMENT_ENUM(EBlueprintType, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("BPTYPE_Normal"), 0}, {TEXT("BPTYPE_Const"), 1}, {TEXT("BPTYPE_MacroLibrary"), 2}, {TEXT("BPTYPE_Interface"), 3}, {TEXT("BPTYPE_LevelScript"), 4}, {TEXT("BPTYPE_FunctionLibrary"), 5}})
IMPLEMENT_ENUM(ELifetimeCondition, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("COND_None"), 0}, {TEXT("COND_InitialOnly"), 1}, {TEXT("COND_OwnerOnly"), 2}, {TEXT("COND_SkipOwner"), 3},
	{TEXT("COND_SimulatedOnly"), 4}, {TEXT("COND_AutonomousOnly"), 5}, {TEXT("COND_SimulatedOrPhysics"), 6}, {TEXT("COND_InitialOrOwner"), 7}, {TEXT("COND_Custom"), 8}, {TEXT("COND_ReplayOrOwner"), 9},
	{TEXT("COND_ReplayOnly"), 10}, {TEXT("COND_SimulatedOnlyNoReplay"), 11}, {TEXT("COND_SimulatedOrPhysicsNoReplay"), 12}, {TEXT("COND_SkipReplay"), 13}, {TEXT("COND_Dynamic"), 14}, {TEXT("COND_Never"), 15},
	{TEXT("COND_NetGroup"), 16}})

IMPLEMENT_STRUCT(FBPVariableMetaDataEntry, TEXT("/Script/Engine"))
void FBPVariableMetaDataEntry::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("DataKey"), &FBPVariableMetaDataEntry::DataKey);
	R.Property(TEXT("DataValue"), &FBPVariableMetaDataEntry::DataValue);
}

IMPLEMENT_STRUCT(FBPVariableDescription, TEXT("/Script/Engine"))
void FBPVariableDescription::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("VarName"), &FBPVariableDescription::VarName);
	AddGuidProperty(R, TEXT("VarGuid"), &FBPVariableDescription::VarGuid);
	R.Property(TEXT("VarType"), &FBPVariableDescription::VarType);
	R.Property(TEXT("FriendlyName"), &FBPVariableDescription::FriendlyName);
	R.Property(TEXT("Category"), &FBPVariableDescription::Category);
	// Stored as a 64-bit number; the flags' bit pattern is what matters.
	R.AddProperty(new FInt64Property(R.GetStruct(), FName(TEXT("PropertyFlags"))), UE::CoreUObject::Private::MemberOffset(&FBPVariableDescription::PropertyFlags));
	R.Property(TEXT("RepNotifyFunc"), &FBPVariableDescription::RepNotifyFunc);
	R.Property(TEXT("ReplicationCondition"), &FBPVariableDescription::ReplicationCondition);
	R.Property(TEXT("MetaDataArray"), &FBPVariableDescription::MetaDataArray);
	R.Property(TEXT("DefaultValue"), &FBPVariableDescription::DefaultValue);
}

void FBPVariableDescription::SetMetaData(FName Key, const FString& Value)
{
	for (FBPVariableMetaDataEntry& Entry : MetaDataArray)
	{
		if (Entry.DataKey == Key)
		{
			Entry.DataValue = Value;
			return;
		}
	}
	FBPVariableMetaDataEntry Entry;
	Entry.DataKey = Key;
	Entry.DataValue = Value;
	MetaDataArray.Add(Entry);
}

const FString* FBPVariableDescription::FindMetaData(FName Key) const
{
	for (const FBPVariableMetaDataEntry& Entry : MetaDataArray)
	{
		if (Entry.DataKey == Key)
		{
			return &Entry.DataValue;
		}
	}
	return nullptr;
}

void FBPVariableDescription::RemoveMetaData(FName Key)
{
	MetaDataArray.RemoveAll([&Key](const FBPVariableMetaDataEntry& Entry) { return Entry.DataKey == Key; });
}

IMPLEMENT_STRUCT(FBPInterfaceDescription, TEXT("/Script/Engine"))
void FBPInterfaceDescription::StaticRegisterFields(FStructRegistrar& R)
{
	R.AddProperty(new FClassProperty(R.GetStruct(), FName(TEXT("Interface")), UInterface::StaticClass()), UE::CoreUObject::Private::MemberOffset(&FBPInterfaceDescription::Interface));
	R.Property(TEXT("Graphs"), &FBPInterfaceDescription::Graphs);
}

namespace
{
	UBlueprint::FRegenerateOnLoadFunc GRegenerateOnLoad = nullptr;
	UBlueprint::FRegenerateOnLoadFunc GRefreshAfterUndo = nullptr;

	/** The generated class of a Blueprint still loading: created with the Blueprint, built by its regeneration. */
	UClass* FindUnbuiltGeneratedClass(const UBlueprint* Blueprint)
	{
		UClass* Class = Blueprint->GeneratedClass;
		return Class && !Blueprint->bHasBeenRegenerated && Blueprint->HasAnyFlags(RF_NeedPostLoad) ? Class : nullptr;
	}

	/**
	 * A loading Blueprint's generated class exists before it is built so that references to it
	 * (from a package that this load pulls in and that refers back) resolve instead of failing.
	 * Once the parent is read, the waiting class takes it as its super, so it already passes
	 * checks such as "is an interface" before it is built.
	 */
	class FBlueprintParentClassProperty : public FClassProperty
	{
	public:
		using FClassProperty::FClassProperty;

	protected:
		virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject* OwnerObject, FOutputDevice* ErrorText) const override
		{
			const TCHAR* Result = FClassProperty::ImportText_Internal(Buffer, Data, PortFlags, OwnerObject, ErrorText);
			UBlueprint* Blueprint = Cast<UBlueprint>(OwnerObject);
			UClass* Waiting = Result && Blueprint ? FindUnbuiltGeneratedClass(Blueprint) : nullptr;
			// The value is read here: it reaches the Blueprint only after this returns.
			UClass* Parent = Waiting ? Cast<UClass>(GetObjectPropertyValue(Data)) : nullptr;
			if (Parent == nullptr)
			{
				return Result;
			}
			// A parent that is this Blueprint's class or derives from it (two files naming each other)
			// would make the class its own ancestor: the file's loop is broken here and named.
			TArray<const UObject*> Loop;
			if (ReferenceLoops::FindPath(Parent, Waiting, [](const UObject* Class, TArray<const UObject*>& Out) { Out.Add(static_cast<const UClass*>(Class)->GetSuperClass()); }, Loop))
			{
				Loop.Insert(Waiting, 0);
				ReferenceLoops::ReportClearedAtLoad(Blueprint, TEXT("parent class"), Parent, Loop);
				SetObjectPropertyValue(Data, nullptr);
				return Result;
			}
			// Until it is built, the class has its parent's layout: a class built on it meanwhile (a
			// child loaded by a reference in this file) places its members after the parent's.
			Waiting->SetSuperStruct(Parent);
			Waiting->StaticLink(true);
			return Result;
		}
	};
}

IMPLEMENT_CLASS(UBlueprint, TEXT("/Script/Engine"), CLASS_None)
void UBlueprint::StaticRegisterFields(FClassRegistrar& R)
{
	R.AddProperty(new FBlueprintParentClassProperty(R.GetStruct(), FName(TEXT("ParentClass")), UObject::StaticClass()), UE::CoreUObject::Private::MemberOffset(&UBlueprint::ParentClass));
	R.Property(TEXT("BlueprintType"), &UBlueprint::BlueprintType);
	R.Property(TEXT("Status"), &UBlueprint::Status, CPF_Transient);
	R.Property(TEXT("ClassDefaultsText"), &UBlueprint::ClassDefaultsText, CPF_TextExportTransient | CPF_DuplicateTransient);
	R.Property(TEXT("BlueprintDescription"), &UBlueprint::BlueprintDescription);
	R.Property(TEXT("BlueprintCategory"), &UBlueprint::BlueprintCategory);
	R.Property(TEXT("BlueprintDisplayName"), &UBlueprint::BlueprintDisplayName);
	AddGuidProperty(R, TEXT("BlueprintGuid"), &UBlueprint::BlueprintGuid);
	R.Property(TEXT("bGenerateConstClass"), &UBlueprint::bGenerateConstClass);
	R.Property(TEXT("bGenerateAbstractClass"), &UBlueprint::bGenerateAbstractClass);
	R.Property(TEXT("bDeprecate"), &UBlueprint::bDeprecate);
	R.Property(TEXT("SimpleConstructionScript"), &UBlueprint::SimpleConstructionScript);
	R.Property(TEXT("UbergraphPages"), &UBlueprint::UbergraphPages);
	R.Property(TEXT("FunctionGraphs"), &UBlueprint::FunctionGraphs);
	R.Property(TEXT("DelegateSignatureGraphs"), &UBlueprint::DelegateSignatureGraphs);
	R.Property(TEXT("MacroGraphs"), &UBlueprint::MacroGraphs);
	R.Property(TEXT("EventGraphs"), &UBlueprint::EventGraphs);
	R.Property(TEXT("ImplementedInterfaces"), &UBlueprint::ImplementedInterfaces);
	R.Property(TEXT("Timelines"), &UBlueprint::Timelines);
	R.Property(TEXT("NewVariables"), &UBlueprint::NewVariables);
	R.Property(TEXT("InheritableComponentHandler"), &UBlueprint::InheritableComponentHandler);
	R.Property(TEXT("GeneratedClass"), &UBlueprint::GeneratedClass, CPF_Transient);
	R.Property(TEXT("SkeletonGeneratedClass"), &UBlueprint::SkeletonGeneratedClass, CPF_Transient);
}

void UBlueprint::PostInitProperties()
{
	Super::PostInitProperties();
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return;
	}
	if (!BlueprintGuid.IsValid())
	{
		BlueprintGuid = FGuid::NewGuid();
	}
	UPackage* Package = GetPackage();
	if (IsLoading() && Package && GeneratedClass == nullptr)
	{
		// Stands for the class until PostLoad builds it in place, so every reference to it (even
		// from a package that refers back to this one) finds it by path.
		SetFlags(RF_NeedPostLoad);
		const FName ClassName(*(GetName() + TEXT("_C")));
		UClass* Class = Cast<UClass>(StaticFindObjectFast(UClass::StaticClass(), Package, ClassName));
		if (Class == nullptr)
		{
			Class = NewObject<UClass>(Package, GetBlueprintClassType(), ClassName, RF_Public | RF_Standalone);
			Class->SetSuperStruct(UObject::StaticClass());
			Class->StaticLink(true);
		}
		Class->ClassGeneratedBy = this;
		Class->ClassFlags |= CLASS_CompiledFromBlueprint;
		GeneratedClass = Class;
	}
}

void UBlueprint::SetRegenerateOnLoad(FRegenerateOnLoadFunc Func)
{
	GRegenerateOnLoad = Func;
}

void UBlueprint::SetRefreshAfterUndo(FRegenerateOnLoadFunc Func)
{
	GRefreshAfterUndo = Func;
}

void UBlueprint::RefreshClassesAfterUndo(UBlueprint* Blueprint)
{
	if (Blueprint && GRefreshAfterUndo && !Blueprint->HasAnyFlags(RF_ClassDefaultObject) && IsValid(Blueprint))
	{
		GRefreshAfterUndo(Blueprint);
	}
}

int32 UBlueprint::IndexOfNewVariable(FName Name) const
{
	const auto IsNamed = [&Name](const FBPVariableDescription& Variable) { return Variable.VarName == Name; };
	constexpr int32 ShortList = 16;
	if (NewVariables.Num() <= ShortList || !IsInGameThread())
	{
		return NewVariables.IndexOfByPredicate(IsNamed);
	}
	if (NewVariablesNamed > NewVariables.Num())
	{
		ForgetNewVariableNames();
	}
	for (; NewVariablesNamed < NewVariables.Num(); ++NewVariablesNamed)
	{
		if (!NewVariableNames.Contains(NewVariables[NewVariablesNamed].VarName))
		{
			NewVariableNames.Add(NewVariables[NewVariablesNamed].VarName, NewVariablesNamed);
		}
	}
	const int32* Found = NewVariableNames.Find(Name);
	if (Found && !IsNamed(NewVariables[*Found]))
	{
		// Renamed where it stands by code that did not say so: the whole list is looked at again.
		ForgetNewVariableNames();
		return IndexOfNewVariable(Name);
	}
	return Found ? *Found : INDEX_NONE;
}

void UBlueprint::ForgetNewVariableNames() const
{
	NewVariableNames.Reset();
	NewVariablesNamed = 0;
}

void UBlueprint::PostEditUndo()
{
	ForgetNewVariableNames();
	Super::PostEditUndo();
	RefreshClassesAfterUndo(this);
}

void UBlueprint::PostDuplicate(bool bDuplicateForPIE)
{
	Super::PostDuplicate(bDuplicateForPIE);
	// The nodes' pins came over as records; their links join up before the classes are rebuilt
	// from the graphs (the nodes' own PostDuplicate comes after this one).
	TArray<UEdGraph*> Graphs;
	GetAllGraphs(Graphs);
	for (UEdGraph* Graph : Graphs)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node)
			{
				Node->FinishPinImport();
			}
		}
	}
	UEdGraphNode::ResolveAllPendingLinks();
	// The copy still names the original's classes: it gets its own, with the original's class
	// defaults as they are now and copies of its component templates.
	ClassDefaultsText.Empty();
	RefreshClassesAfterUndo(this);
}

void UBlueprint::PostLoad()
{
	ForgetNewVariableNames();
	Super::PostLoad();
	// The component tree and the interfaces are made whole before the classes are built from them.
	if (SimpleConstructionScript)
	{
		SimpleConstructionScript->BreakNodeLoops();
	}
	for (FBPInterfaceDescription& Implemented : ImplementedInterfaces)
	{
		TArray<const UObject*> Loop;
		if (GeneratedClass && ReferenceLoops::FindPath(Implemented.Interface, GeneratedClass, &ReferenceLoops::AddSuperAndInterfaces, Loop))
		{
			Loop.Insert(GeneratedClass, 0);
			ReferenceLoops::ReportClearedAtLoad(this, TEXT("interface"), Implemented.Interface, Loop);
			Implemented.Interface = nullptr;
		}
	}
	ClearFlags(RF_NeedPostLoad);
	Status = BS_Unknown;
	if (GRegenerateOnLoad)
	{
		GRegenerateOnLoad(this);
	}
}

namespace
{
	bool GraphHasNodes(const UEdGraph* Graph)
	{
		return Graph && Graph->Nodes.ContainsByPredicate([](const UEdGraphNode* Node) { return Node && !Node->IsAutomaticallyPlacedGhostNode(); });
	}

	/** Only the entry node of an untouched construction script. */
	bool IsEmptyConstructionScript(const UEdGraph* Graph)
	{
		return Graph && Graph->GetFName() == FName(TEXT("UserConstructionScript")) && Graph->Nodes.Num() <= 1;
	}
}

bool UBlueprint::IsDataOnly() const
{
	if (BlueprintType == BPTYPE_Interface || BlueprintType == BPTYPE_MacroLibrary || BlueprintType == BPTYPE_FunctionLibrary || AlwaysCompileOnLoad())
	{
		return false;
	}
	if (NewVariables.Num() > 0 || MacroGraphs.Num() > 0 || DelegateSignatureGraphs.Num() > 0 || ImplementedInterfaces.Num() > 0 || FunctionGraphs.Num() > 1)
	{
		return false;
	}
	if (FunctionGraphs.Num() == 1 && !IsEmptyConstructionScript(FunctionGraphs[0]))
	{
		return false;
	}
	if (SimpleConstructionScript && SimpleConstructionScript->GetAllNodes().Num() > 0)
	{
		return false;
	}
	return !UbergraphPages.ContainsByPredicate([](const UEdGraph* Graph) { return GraphHasNodes(Graph); });
}

void UBlueprint::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	Super::GetAssetRegistryTags(OutTags);
	const UClass* NativeParent = GetNativeParent(ParentClass);
	OutTags.Add(FAssetRegistryTag(FName(TEXT("ParentClass")), FObjectPropertyBase::GetExportPath(ParentClass), FAssetRegistryTag::TT_Alphabetical));
	OutTags.Add(FAssetRegistryTag(FName(TEXT("NativeParentClass")), FObjectPropertyBase::GetExportPath(NativeParent), FAssetRegistryTag::TT_Alphabetical));
	OutTags.Add(FAssetRegistryTag(FName(TEXT("GeneratedClass")), FObjectPropertyBase::GetExportPath(GeneratedClass), FAssetRegistryTag::TT_Hidden));
	OutTags.Add(FAssetRegistryTag(FName(TEXT("BlueprintType")), StaticEnum<EBlueprintType>()->GetNameStringByValue((int64)BlueprintType), FAssetRegistryTag::TT_Alphabetical));
	OutTags.Add(FAssetRegistryTag(FName(TEXT("IsDataOnly")), IsDataOnly() ? TEXT("True") : TEXT("False"), FAssetRegistryTag::TT_Alphabetical));
	OutTags.Add(FAssetRegistryTag(FName(TEXT("ClassFlags")), FString::Printf(TEXT("%u"), GeneratedClass ? (uint32)GeneratedClass->ClassFlags : 0u), FAssetRegistryTag::TT_Hidden));
	FString Interfaces;
	for (const FBPInterfaceDescription& Interface : ImplementedInterfaces)
	{
		if (Interface.Interface)
		{
			Interfaces += Interface.Interface->GetPathName() + TEXT(",");
		}
	}
	OutTags.Add(FAssetRegistryTag(FName(TEXT("ImplementedInterfaces")), Interfaces, FAssetRegistryTag::TT_Hidden));
}

namespace
{
	/** Lists Graph and its sub-graphs, each once: Listed holds what the list has, so a Blueprint of thousands of graphs is walked in one pass. */
	void AddGraphAndSubGraphs(UEdGraph* Graph, TArray<UEdGraph*>& Graphs, TSet<const UEdGraph*>& Listed)
	{
		if (Graph == nullptr || Listed.Contains(Graph))
		{
			return;
		}
		Listed.Add(Graph);
		Graphs.Add(Graph);
		for (UEdGraph* SubGraph : Graph->SubGraphs)
		{
			AddGraphAndSubGraphs(SubGraph, Graphs, Listed);
		}
	}
}

void UBlueprint::GetAllGraphs(TArray<UEdGraph*>& Graphs) const
{
	TSet<const UEdGraph*> Listed;
	for (const UEdGraph* Graph : Graphs)
	{
		Listed.Add(Graph);
	}
	for (UEdGraph* Graph : FunctionGraphs)
	{
		AddGraphAndSubGraphs(Graph, Graphs, Listed);
	}
	for (UEdGraph* Graph : MacroGraphs)
	{
		AddGraphAndSubGraphs(Graph, Graphs, Listed);
	}
	for (UEdGraph* Graph : UbergraphPages)
	{
		AddGraphAndSubGraphs(Graph, Graphs, Listed);
	}
	for (UEdGraph* Graph : DelegateSignatureGraphs)
	{
		AddGraphAndSubGraphs(Graph, Graphs, Listed);
	}
	for (const FBPInterfaceDescription& Interface : ImplementedInterfaces)
	{
		for (UEdGraph* Graph : Interface.Graphs)
		{
			AddGraphAndSubGraphs(Graph, Graphs, Listed);
		}
	}
	for (UEdGraph* Graph : EventGraphs)
	{
		AddGraphAndSubGraphs(Graph, Graphs, Listed);
	}
}

UInheritableComponentHandler* UBlueprint::GetInheritableComponentHandler(bool bCreateIfNecessary)
{
	if (InheritableComponentHandler == nullptr && bCreateIfNecessary)
	{
		// As in the engine, the overrides of inherited components live in the generated class.
		UObject* Outer = GeneratedClass ? (UObject*)GeneratedClass : (UObject*)this;
		InheritableComponentHandler = NewObject<UInheritableComponentHandler>(Outer, FName(TEXT("InheritableComponentHandler")), RF_Transactional);
	}
	return InheritableComponentHandler;
}

UBlueprint* UBlueprint::GetBlueprintFromClass(const UClass* InClass)
{
	return InClass ? Cast<UBlueprint>(InClass->ClassGeneratedBy) : nullptr;
}

bool UBlueprint::GetBlueprintHierarchyFromClass(const UClass* InClass, TArray<UBlueprint*>& OutBlueprintParents)
{
	OutBlueprintParents.Reset();
	bool bNoErrors = true;
	const UClass* Current = InClass;
	while (Current && Current->HasAnyClassFlags(CLASS_CompiledFromBlueprint))
	{
		UBlueprint* Blueprint = GetBlueprintFromClass(Current);
		if (Blueprint == nullptr)
		{
			bNoErrors = false;
			break;
		}
		OutBlueprintParents.Add(Blueprint);
		Current = Current->GetSuperClass();
	}
	return bNoErrors;
}

UClass* UBlueprint::GetNativeParent(const UClass* InClass)
{
	const UClass* Current = InClass;
	while (Current && Current->HasAnyClassFlags(CLASS_CompiledFromBlueprint))
	{
		Current = Current->GetSuperClass();
	}
	return const_cast<UClass*>(Current);
}

UClass* UBlueprint::GetBlueprintClassType() const
{
	return UBlueprintGeneratedClass::StaticClass();
}

IMPLEMENT_CLASS(UBlueprintGeneratedClass, TEXT("/Script/Engine"), CLASS_None)
void UBlueprintGeneratedClass::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("SimpleConstructionScript"), &UBlueprintGeneratedClass::SimpleConstructionScript);
	R.Property(TEXT("InheritableComponentHandler"), &UBlueprintGeneratedClass::InheritableComponentHandler);
	R.Property(TEXT("NumReplicatedProperties"), &UBlueprintGeneratedClass::NumReplicatedProperties);
}
