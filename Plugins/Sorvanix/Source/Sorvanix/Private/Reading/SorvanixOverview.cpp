/*
 * Builds the Markdown overview of one Blueprint and sends it as a JSON reply together with the
 * counts gathered while writing it. HandleBlueprintOverview resolves the target and writes the
 * heading and parent class. It then calls the Append helpers in a fixed order, all sharing one
 * output string and one FOverviewCounts. AppendFunctions and AppendMacros also collect graph names
 * that AppendGraphs lists at the end, so AppendGraphs has to run after both. The engine objects
 * are only read; nothing in the Blueprint is changed.
 */
#include "Blueprints/SorvanixComponentTemplate.h"
#include "Reading/SorvanixDescribe.h"

#include "AnimGraphNode_StateMachineBase.h"
#include "AnimationStateMachineGraph.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/Skeleton.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "K2Node_Composite.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_Tunnel.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixReadBlueprint.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	/** What the overview counts while it writes. */
	struct FOverviewCounts
	{
		// Variables leaves out delegate-typed variables, which are counted as Dispatchers instead.
		int32 Variables = 0;
		int32 Functions = 0;
		// Macros and Interfaces are set from the array lengths, not counted line by line as the
		// others are.
		int32 Macros = 0;
		int32 Dispatchers = 0;
		int32 Interfaces = 0;
		int32 Components = 0;
	};

	// The pin type as the K2 schema displays it, used for variables, parameters and results alike.
	FString TypeText(const FEdGraphPinType& Type)
	{
		return UEdGraphSchema_K2::TypeToText(Type).ToString();
	}

	/** "Name: Type, ..." of a node's user-defined pins; empty for no node. */
	FString DescribeUserPins(const UK2Node_EditablePinBase* Node)
	{
		// An empty result makes the caller write "Name()" with nothing between the parentheses.
		if (Node == nullptr)
		{
			return FString();
		}
		TArray<FString> Items;
		// Invalid entries are skipped, so two valid pins give "A: <type>, B: <type>".
		for (const TSharedPtr<FUserPinInfo>& Pin : Node->UserDefinedPins)
		{
			if (Pin.IsValid())
			{
				Items.Add(FString::Printf(TEXT("%s: %s"), *Pin->PinName.ToString(), *TypeText(Pin->PinType)));
			}
		}
		return FString::Join(Items, TEXT(", "));
	}

	// The name tests are case-sensitive for "__" and ignore case for "ConstructionScript", so a
	// graph named "UserConstructionScript" is neither listed nor counted.
	bool IsListedFunction(const UEdGraph* Graph)
	{
		const FString Name = Graph->GetName();
		return !Name.StartsWith(TEXT("__"), ESearchCase::CaseSensitive) && !Name.Contains(TEXT("ConstructionScript"), ESearchCase::IgnoreCase);
	}

	// StaticFindObject only finds a class that is already loaded and returns null otherwise; it
	// never loads one.
	UClass* FindEngineClass(const TCHAR* Path)
	{
		return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, Path);
	}

	/** The class name as the overview shows it: a leading type letter of Letters dropped. */
	/** Class names carry no C++ prefix: "ArrowComponent" keeps its "A". */
	FString ComponentClassName(const UClass* Class)
	{
		// A null class gives an empty name, so the line ends in ": ".
		return Class ? Class->GetName() : FString();
	}

	UObject* ReadObject(const UObject* Container, const UStruct* Type, const void* Data, const TCHAR* Name)
	{
		(void)Container;
		// Null when Type has no property of that name or the property is not object-typed. Data
		// must point at an instance of Type.
		const FObjectPropertyBase* Property = CastField<FObjectPropertyBase>(Type->FindPropertyByName(Name));
		return Property ? Property->GetObjectPropertyValue_InContainer(Data) : nullptr;
	}

	/** " (anim: ...)" for a skeletal mesh component template; empty for anything else. */
	FString DescribeAnimationSetup(UObject* Template)
	{
		// The class is looked up by path, so when it is not loaded every template gets an empty
		// result.
		UClass* SkeletalClass = FindEngineClass(TEXT("/Script/Engine.SkeletalMeshComponent"));
		if (Template == nullptr || SkeletalClass == nullptr || !Template->IsA(SkeletalClass))
		{
			return FString();
		}
		UClass* Class = Template->GetClass();
		TArray<FString> Items;
		// An AnimClass generated by an Animation Blueprint is shown by that Blueprint's path; any
		// other class is shown by its class name.
		if (const UClass* AnimClass = Cast<UClass>(ReadObject(Template, Class, Template, TEXT("AnimClass"))))
		{
			const UBlueprint* Generator = AnimClass->IsA<UAnimBlueprintGeneratedClass>() ? Cast<UBlueprint>(AnimClass->ClassGeneratedBy) : nullptr;
			Items.Add(FString::Printf(TEXT("ABP=%s"), Generator ? *Generator->GetPathName() : *AnimClass->GetName()));
		}

		// The enum's export text is matched either as a name ending in the mode, such as
		// "X::AnimationSingleNode", or as its number. An empty text (no such property) or any
		// other value reads as AnimationBlueprint.
		FString Mode;
		if (const FProperty* ModeProperty = Class->FindPropertyByName(TEXT("AnimationMode")))
		{
			ModeProperty->ExportTextItem_InContainer(Mode, Template, nullptr, Template, 0);
		}
		const TCHAR* ModeName = TEXT("AnimationBlueprint");
		if (Mode.EndsWith(TEXT("AnimationSingleNode")) || Mode == TEXT("1"))
		{
			ModeName = TEXT("AnimationSingleNode");
		}
		else if (Mode.EndsWith(TEXT("AnimationCustomMode")) || Mode == TEXT("2"))
		{
			ModeName = TEXT("AnimationCustomMode");
		}
		Items.Add(FString::Printf(TEXT("mode=%s"), ModeName));

		// AnimToPlay sits inside the AnimationData struct, so it is read through the struct's own
		// type at the value's address within the template.
		if (const FStructProperty* Data = CastField<FStructProperty>(Class->FindPropertyByName(TEXT("AnimationData"))))
		{
			const void* DataValue = Data->ContainerPtrToValuePtr<void>(Template);
			if (const UObject* Anim = Data->Struct ? ReadObject(Template, Data->Struct, DataValue, TEXT("AnimToPlay")) : nullptr)
			{
				Items.Add(FString::Printf(TEXT("anim=%s"), *Anim->GetPathName()));
			}
		}
		// SkinnedAsset is read only when SkeletalMeshAsset is missing or unset.
		const UObject* Mesh = ReadObject(Template, Class, Template, TEXT("SkeletalMeshAsset"));
		if (Mesh == nullptr)
		{
			Mesh = ReadObject(Template, Class, Template, TEXT("SkinnedAsset"));
		}
		if (Mesh)
		{
			Items.Add(FString::Printf(TEXT("mesh=%s"), *Mesh->GetName()));
		}
		// The mode item is always present, so a skeletal template never yields " (anim: )" with
		// nothing in it.
		return FString::Printf(TEXT(" (anim: %s)"), *FString::Join(Items, TEXT(", ")));
	}

	void AppendVariables(const UBlueprint* Blueprint, FString& Out, FOverviewCounts& Counts)
	{
		// The lines are gathered first because the heading carries the count, which is known only
		// after the loop. Example line: "- Speed: <type> = 600 [Replicated] Category="Move"".
		FString Lines;
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			if (Variable.VarType.PinCategory == UEdGraphSchema_K2::PC_MCDelegate)
			{
				continue;
			}
			// Counts.Variables is incremented rather than assigned, so it relies on the caller's
			// zeroed counts.
			++Counts.Variables;
			Lines += FString::Printf(TEXT("- %s: %s"), *Variable.VarName.ToString(), *TypeText(Variable.VarType));
			if (!Variable.DefaultValue.IsEmpty())
			{
				Lines += TEXT(" = ") + Variable.DefaultValue;
			}
			TArray<FString> Flags;
			if (Variable.PropertyFlags & CPF_Net)
			{
				Flags.Add(TEXT("Replicated"));
			}
			if (Variable.PropertyFlags & CPF_RepNotify)
			{
				Flags.Add(FString::Printf(TEXT("RepNotify=%s"), *Variable.RepNotifyFunc.ToString()));
			}
			if (Variable.PropertyFlags & CPF_ExposeOnSpawn)
			{
				Flags.Add(TEXT("ExposeOnSpawn"));
			}
			if (Variable.PropertyFlags & CPF_SaveGame)
			{
				Flags.Add(TEXT("SaveGame"));
			}
			if (Variable.PropertyFlags & CPF_BlueprintReadOnly)
			{
				Flags.Add(TEXT("BlueprintReadOnly"));
			}
			if (Flags.Num() > 0)
			{
				Lines += FString::Printf(TEXT(" [%s]"), *FString::Join(Flags, TEXT(", ")));
			}
			const FString Category = Variable.Category.ToString();
			if (!Category.IsEmpty())
			{
				Lines += FString::Printf(TEXT(" Category=\"%s\""), *Category);
			}
			Lines += TEXT("\n");
		}
		Out += FString::Printf(TEXT("### Variables (%d)\n"), Counts.Variables);
		Out += Lines;
		Out += TEXT("\n");
	}

	void AppendFunctions(const UBlueprint* Blueprint, FString& Out, FOverviewCounts& Counts, TArray<FString>& OutNames)
	{
		FString Lines;
		for (const UEdGraph* Graph : Blueprint->FunctionGraphs)
		{
			if (Graph == nullptr || !IsListedFunction(Graph))
			{
				continue;
			}
			++Counts.Functions;
			OutNames.Add(Graph->GetName());
			// Without a result node, DescribeUserPins(null) is empty and no " -> (...)" is
			// written.
			const UK2Node_FunctionEntry* Entry = SorvanixUtils::FindFirstNode<UK2Node_FunctionEntry>(Graph);
			const UK2Node_FunctionResult* Result = SorvanixUtils::FindFirstNode<UK2Node_FunctionResult>(Graph);
			Lines += FString::Printf(TEXT("- %s(%s)"), *Graph->GetName(), *DescribeUserPins(Entry));
			const FString Results = DescribeUserPins(Result);
			if (!Results.IsEmpty())
			{
				Lines += FString::Printf(TEXT(" -> (%s)"), *Results);
			}
			if (Entry)
			{
				TArray<FString> Flags;
				const int32 ExtraFlags = Entry->GetExtraFlags();
				// Protected is tested before Private, and a function with neither flag reads as
				// Public. Flags are written only when an entry node exists.
				Flags.Add((ExtraFlags & FUNC_Protected) ? TEXT("Protected") : (ExtraFlags & FUNC_Private) ? TEXT("Private") : TEXT("Public"));
				if (ExtraFlags & FUNC_BlueprintPure)
				{
					Flags.Add(TEXT("Pure"));
				}
				if (ExtraFlags & FUNC_Const)
				{
					Flags.Add(TEXT("Const"));
				}
				Lines += FString::Printf(TEXT(" [%s]"), *FString::Join(Flags, TEXT(", ")));
			}
			Lines += TEXT("\n");
		}
		Out += FString::Printf(TEXT("### Functions (%d)\n"), Counts.Functions);
		Out += Lines;
		Out += TEXT("\n");
	}

	void AppendMacros(const UBlueprint* Blueprint, FString& Out, FOverviewCounts& Counts, TArray<FString>& OutNames)
	{
		// The count is taken before the loop because the heading is written straight into Out,
		// ahead of the lines.
		Counts.Macros = Blueprint->MacroGraphs.Num();
		Out += FString::Printf(TEXT("### Macros (%d)\n"), Counts.Macros);
		for (const UEdGraph* Graph : Blueprint->MacroGraphs)
		{
			if (Graph == nullptr)
			{
				continue;
			}
			OutNames.Add(Graph->GetName());
			// The first FindMacroTunnel call's pins go between the parentheses and the second
			// call's after the arrow.
			Out += FString::Printf(TEXT("- %s(%s)"), *Graph->GetName(), *DescribeUserPins(SorvanixUtils::FindMacroTunnel(Graph, true)));
			const FString Outputs = DescribeUserPins(SorvanixUtils::FindMacroTunnel(Graph, false));
			if (!Outputs.IsEmpty())
			{
				Out += FString::Printf(TEXT(" -> (%s)"), *Outputs);
			}
			Out += TEXT("\n");
		}
		Out += TEXT("\n");
	}

	void AppendDispatchers(const UBlueprint* Blueprint, FString& Out, FOverviewCounts& Counts)
	{
		FString Lines;
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			if (Variable.VarType.PinCategory != UEdGraphSchema_K2::PC_MCDelegate)
			{
				continue;
			}
			++Counts.Dispatchers;
			const UK2Node_EditablePinBase* Signature = nullptr;
			// The signature graph is matched to the variable by name, ignoring case. The search
			// stops at the first matching graph even if none of its nodes qualifies, and then the
			// line reads "Name()".
			for (const UEdGraph* Graph : Blueprint->DelegateSignatureGraphs)
			{
				if (Graph == nullptr || !Graph->GetName().Equals(Variable.VarName.ToString(), ESearchCase::IgnoreCase))
				{
					continue;
				}
				for (UEdGraphNode* Node : Graph->Nodes)
				{
					const UK2Node_Tunnel* Tunnel = Cast<UK2Node_Tunnel>(Node);
					if (Node && (Node->IsA<UK2Node_FunctionEntry>() || (Tunnel && Tunnel->bCanHaveOutputs)))
					{
						Signature = Cast<UK2Node_EditablePinBase>(Node);
						break;
					}
				}
				break;
			}
			Lines += FString::Printf(TEXT("- %s(%s)\n"), *Variable.VarName.ToString(), *DescribeUserPins(Signature));
		}
		Out += FString::Printf(TEXT("### Event Dispatchers (%d)\n"), Counts.Dispatchers);
		Out += Lines;
		Out += TEXT("\n");
	}

	void AppendInterfaces(const UBlueprint* Blueprint, FString& Out, FOverviewCounts& Counts)
	{
		Counts.Interfaces = Blueprint->ImplementedInterfaces.Num();
		Out += FString::Printf(TEXT("### Interfaces (%d)\n"), Counts.Interfaces);
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			// Entries without an interface class are counted but not written.
			if (Interface.Interface && Interface.Interface->HasAnyClassFlags(CLASS_Interface))
			{
				Out += FString::Printf(TEXT("- %s (%s)\n"), *Interface.Interface->GetName(), *Interface.Interface->GetPathName());
			}
		}
		Out += TEXT("\n");
	}

	// Depth-first walk with two blanks of indent per level. Names collects the listed variable
	// names so that AppendComponents does not list them again as inherited.
	void AppendScsNode(const USCS_Node* Node, int32 Depth, FString& Out, FOverviewCounts& Counts, TArray<FString>& Names, bool& bRootWritten)
	{
		// A node without a class stands for nothing the actor gets; its children go with it.
		if (Node == nullptr || Node->ComponentClass == nullptr)
		{
			return;
		}
		++Counts.Components;
		Names.Add(Node->GetVariableName().ToString());
		Out += FString::ChrN(Depth * 2, TEXT(' '));
		Out += FString::Printf(TEXT("- %s: %s"), *Node->GetVariableName().ToString(), *ComponentClassName(Node->ComponentClass));
		// [Root] marks only the first root written that has a class; a later root node at depth 0
		// has no mark.
		if (Depth == 0 && !bRootWritten)
		{
			Out += TEXT(" [Root]");
			bRootWritten = true;
		}
		Out += DescribeAnimationSetup(Node->ComponentTemplate);
		Out += TEXT("\n");
		for (const USCS_Node* Child : Node->GetChildNodes())
		{
			AppendScsNode(Child, Depth + 1, Out, Counts, Names, bRootWritten);
		}
	}

	void AppendComponents(UBlueprint* Blueprint, FString& Out, FOverviewCounts& Counts)
	{
		Out += TEXT("### Components\n");
		TArray<FString> ScsNames;
		if (const USimpleConstructionScript* Scs = Blueprint->SimpleConstructionScript)
		{
			bool bRootWritten = false;
			for (const USCS_Node* Root : Scs->GetRootNodes())
			{
				AppendScsNode(Root, 0, Out, Counts, ScsNames, bRootWritten);
			}
		}
		// Components the parent class declares as object properties of an actor-component type,
		// found through the class's fields. A property whose name an SCS node already uses is
		// skipped, because that node has already been listed.
		UClass* ComponentClass = SorvanixComponents::GetActorComponentClass();
		if (Blueprint->ParentClass && ComponentClass)
		{
			for (TFieldIterator<FObjectProperty> It(Blueprint->ParentClass); It; ++It)
			{
				const FObjectProperty* Property = *It;
				if (Property->PropertyClass == nullptr || !Property->PropertyClass->IsChildOf(ComponentClass) ||
					ScsNames.Contains(Property->GetName()))
				{
					continue;
				}
				++Counts.Components;
				FString Source;
				// A template that is not found gives null, and DescribeAnimationSetup then adds
				// nothing.
				UObject* Template = FindComponentTemplate(Blueprint, Property->GetName(), Source, false);
				Out += FString::Printf(TEXT("- %s: %s [Inherited]%s\n"), *Property->GetName(), *ComponentClassName(Property->PropertyClass),
					*DescribeAnimationSetup(Template));
			}
		}
		Out += TEXT("\n");
	}

	// Each event graph page lists its event nodes by list title, or "(empty)" when it has none.
	// This is the last section and ends without a blank line.
	void AppendGraphs(const UBlueprint* Blueprint, FString& Out, const TArray<FString>& FunctionNames, const TArray<FString>& MacroNames)
	{
		Out += TEXT("### Graphs\n");
		for (const UEdGraph* Graph : Blueprint->UbergraphPages)
		{
			if (Graph == nullptr)
			{
				continue;
			}
			TArray<FString> Events;
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
				{
					const FString Title = Event->GetNodeTitle(ENodeTitleType::ListView).ToString();
					Events.Add((Event->IsA<UK2Node_CustomEvent>() ? TEXT("Custom Event ") : TEXT("Event ")) + Title);
				}
			}
			Out += FString::Printf(TEXT("- %s: %s\n"), *Graph->GetName(), Events.IsEmpty() ? TEXT("(empty)") : *FString::Join(Events, TEXT(", ")));
		}
		// These reuse the names AppendFunctions and AppendMacros gathered, so the function list
		// has the same filtering as the Functions section.
		if (FunctionNames.Num() > 0)
		{
			Out += FString::Printf(TEXT("- Functions: %s\n"), *FString::Join(FunctionNames, TEXT(", ")));
		}
		if (MacroNames.Num() > 0)
		{
			Out += FString::Printf(TEXT("- Macros: %s\n"), *FString::Join(MacroNames, TEXT(", ")));
		}
	}
}

void AppendAnimationOverviewSection(UBlueprint* Blueprint, FString& Out)
{
	const UAnimBlueprint* AnimBlueprint = Cast<UAnimBlueprint>(Blueprint);
	// Only Animation Blueprints get this section; any other Blueprint adds nothing to Out.
	if (AnimBlueprint == nullptr)
	{
		return;
	}
	Out += TEXT("### Animation\n");
	if (AnimBlueprint->TargetSkeleton)
	{
		Out += FString::Printf(TEXT("- Target Skeleton: %s\n"), *AnimBlueprint->TargetSkeleton->GetPathName());
	}
	else
	{
		Out += TEXT("- Target Skeleton: None (template)\n");
	}
	// With no anim graph the section ends after the skeleton line.
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint);
	if (AnimGraph == nullptr)
	{
		Out += TEXT("\n");
		return;
	}
	// Only state machines placed directly in the anim graph are gathered. The count in the line
	// below includes machines whose editor graph is null, and those are skipped in the loop.
	TArray<UAnimGraphNode_StateMachineBase*> Machines;
	for (UEdGraphNode* Node : AnimGraph->Nodes)
	{
		if (UAnimGraphNode_StateMachineBase* Machine = Cast<UAnimGraphNode_StateMachineBase>(Node))
		{
			Machines.Add(Machine);
		}
	}
	Out += FString::Printf(TEXT("- Anim Graph: %s (%d nodes, %d state machine(s))\n"), *AnimGraph->GetName(), AnimGraph->Nodes.Num(), Machines.Num());
	for (const UAnimGraphNode_StateMachineBase* Machine : Machines)
	{
		UAnimationStateMachineGraph* MachineGraph = Machine->EditorStateMachineGraph;
		if (MachineGraph == nullptr)
		{
			continue;
		}
		// For example "AnimGraph/Locomotion", which is given to DescribeStateMachine as the prefix
		// of the addresses it writes.
		const FString Path = FString::Printf(TEXT("%s/%s"), *AnimGraph->GetName(), *MachineGraph->GetName());
		Out += FString::Printf(TEXT("\n#### State Machine: %s (path \"%s\")\n"), *MachineGraph->GetName(), *Path);
		DescribeStateMachine(MachineGraph, Out, Path);
	}
	Out += TEXT("\n");
}

bool FSorvanixModule::HandleBlueprintOverview(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixReadBlueprint::FReadTarget Target;
	// When ResolveTarget fails, the handler returns true without sending anything itself.
	if (!SorvanixReadBlueprint::ResolveTarget(Request, OnComplete, false, Target))
	{
		return true;
	}
	UBlueprint* Blueprint = Target.Blueprint;

	FOverviewCounts Counts;
	FString Out = FString::Printf(TEXT("## %s Overview\n\n"), *Blueprint->GetName());
	Out += TEXT("### Parent Class\n");
	if (Blueprint->ParentClass)
	{
		Out += FString::Printf(TEXT("%s (%s)\n"), *Blueprint->ParentClass->GetName(), *Blueprint->ParentClass->GetPathName());
	}
	else
	{
		Out += TEXT("None\n");
	}
	Out += TEXT("\n");
	// The animation section goes right after the parent class, ahead of the member sections.
	AppendAnimationOverviewSection(Blueprint, Out);

	// Filled by AppendFunctions and AppendMacros and read by AppendGraphs, which is why that call
	// comes last.
	TArray<FString> FunctionNames;
	TArray<FString> MacroNames;
	AppendVariables(Blueprint, Out, Counts);
	AppendFunctions(Blueprint, Out, Counts, FunctionNames);
	AppendMacros(Blueprint, Out, Counts, MacroNames);
	AppendDispatchers(Blueprint, Out, Counts);
	AppendInterfaces(Blueprint, Out, Counts);
	AppendComponents(Blueprint, Out, Counts);
	AppendGraphs(Blueprint, Out, FunctionNames, MacroNames);

	// The counts beside the description are the ones gathered while the text was written, so they
	// match its section headings.
	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("description"), Out);
	Data->SetStringField(TEXT("blueprint"), Target.BlueprintText);
	Data->SetNumberField(TEXT("variable_count"), Counts.Variables);
	Data->SetNumberField(TEXT("function_count"), Counts.Functions);
	Data->SetNumberField(TEXT("macro_count"), Counts.Macros);
	Data->SetNumberField(TEXT("dispatcher_count"), Counts.Dispatchers);
	Data->SetNumberField(TEXT("interface_count"), Counts.Interfaces);
	Data->SetNumberField(TEXT("component_count"), Counts.Components);
	SendSuccess(OnComplete, Data);
	return true;
}
