#include "Shell/SorvanixMemberNames.h"

#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Engine/TimelineTemplate.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	using SorvanixMemberNames::FMember;

	/** Looks through one kind of member after another, in the order a clash is named, and keeps the first holder. */
	class FHolderSearch
	{
	public:
		FHolderSearch(const FString& InName, const UObject* InSelf)
			: Name(InName)
			, Self(InSelf)
		{
		}

		bool Found() const
		{
			return Holder.IsSet();
		}

		TOptional<FMember> Take()
		{
			return MoveTemp(Holder);
		}

		/** Notes Candidate as the holder when it is Name in another letter case and not Self. */
		void Offer(const TCHAR* Kind, const FString& Candidate, const UObject* Object = nullptr)
		{
			if (!Holder.IsSet() && (Object == nullptr || Object != Self) && Candidate.Equals(Name, ESearchCase::IgnoreCase))
			{
				Holder = FMember{Kind, Candidate};
			}
		}

		const FString& GetName() const
		{
			return Name;
		}

	private:
		const FString& Name;
		const UObject* Self;
		TOptional<FMember> Holder;
	};

	void OfferVariables(const UBlueprint* Blueprint, FHolderSearch& Search)
	{
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			const bool bDispatcher = Variable.VarType.PinCategory == UEdGraphSchema_K2::PC_MCDelegate;
			Search.Offer(bDispatcher ? TEXT("event dispatcher") : TEXT("variable"), Variable.VarName.ToString());
		}
		TArray<TPair<FName, UClass*>> KindVariables;
		Blueprint->GetClassMemberVariables(KindVariables);
		for (const TPair<FName, UClass*>& Variable : KindVariables)
		{
			Search.Offer(TEXT("widget"), Variable.Key.ToString());
		}
		for (const UTimelineTemplate* Timeline : Blueprint->Timelines)
		{
			if (Timeline)
			{
				Search.Offer(TEXT("timeline"), Timeline->VariableName.ToString(), Timeline);
			}
		}
	}

	void OfferComponents(const UBlueprint* Blueprint, FHolderSearch& Search, const TCHAR* Kind)
	{
		if (Blueprint && Blueprint->SimpleConstructionScript)
		{
			for (const USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
			{
				Search.Offer(Kind, Node->GetVariableName().ToString(), Node);
			}
		}
	}

	void OfferEvents(const TArray<UEdGraph*>& Graphs, FHolderSearch& Search)
	{
		for (const UEdGraph* Graph : Graphs)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
				{
					Search.Offer(Event->IsA<UK2Node_CustomEvent>() ? TEXT("custom event") : TEXT("event"), Event->GetFunctionName().ToString(), Event);
				}
			}
		}
	}

	/** Whether Graph lies inside a state machine: a state's, conduit's or transition's graph, named within the machine. */
	bool IsInsideStateMachine(const UEdGraph* Graph)
	{
		for (const UObject* Outer = Graph->GetOuter(); Outer && !Outer->IsA<UBlueprint>(); Outer = Outer->GetOuter())
		{
			if (Outer->IsA<UAnimationStateMachineGraph>())
			{
				return true;
			}
		}
		return false;
	}

	const TCHAR* KindOfGraph(const UBlueprint* Blueprint, const UEdGraph* Graph)
	{
		if (Graph->IsA<UAnimationStateMachineGraph>())
		{
			return TEXT("state machine");
		}
		if (Graph->IsA<UAnimationGraph>())
		{
			return TEXT("animation graph");
		}
		if (Blueprint->FunctionGraphs.Contains(Graph))
		{
			return TEXT("function");
		}
		if (Blueprint->MacroGraphs.Contains(Graph))
		{
			return TEXT("macro");
		}
		if (Blueprint->UbergraphPages.Contains(Graph))
		{
			return TEXT("event graph");
		}
		if (Blueprint->DelegateSignatureGraphs.Contains(Graph))
		{
			return TEXT("event dispatcher");
		}
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			if (Interface.Graphs.Contains(Graph))
			{
				return TEXT("interface function");
			}
		}
		return TEXT("graph");
	}

	void OfferGraphs(const UBlueprint* Blueprint, const TArray<UEdGraph*>& Graphs, FHolderSearch& Search)
	{
		for (const UEdGraph* Graph : Graphs)
		{
			if (!IsInsideStateMachine(Graph))
			{
				Search.Offer(KindOfGraph(Blueprint, Graph), Graph->GetName(), Graph);
			}
		}
	}

	/** What the class gets from its parents and interfaces: their variables, components and functions. */
	void OfferInherited(const UBlueprint* Blueprint, FHolderSearch& Search)
	{
		const FName Wanted(*Search.GetName());
		if (const UClass* Parent = Blueprint->ParentClass)
		{
			if (const FProperty* Property = Parent->FindPropertyByName(Wanted))
			{
				Search.Offer(TEXT("inherited variable"), Property->GetName());
			}
			if (const UFunction* Function = Parent->FindFunctionByName(Wanted))
			{
				Search.Offer(TEXT("inherited function"), Function->GetName());
			}
		}
		for (const UClass* Class = Blueprint->ParentClass; Class && !Search.Found(); Class = Class->GetSuperClass())
		{
			OfferComponents(UBlueprint::GetBlueprintFromClass(Class), Search, TEXT("inherited component"));
		}
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			const UFunction* Function = Interface.Interface ? Interface.Interface->FindFunctionByName(Wanted) : nullptr;
			if (Function)
			{
				Search.Offer(TEXT("interface function"), Function->GetName());
			}
		}
	}
}

namespace SorvanixMemberNames
{
	TOptional<FMember> FindHolder(const UBlueprint* Blueprint, const FString& Name, const UObject* Self)
	{
		if (Blueprint == nullptr || Name.IsEmpty())
		{
			return {};
		}
		FHolderSearch Search(Name, Self);
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		OfferVariables(Blueprint, Search);
		OfferComponents(Blueprint, Search, TEXT("component"));
		OfferEvents(Graphs, Search);
		OfferGraphs(Blueprint, Graphs, Search);
		OfferInherited(Blueprint, Search);
		if (!Search.Found())
		{
			// Anything else the Blueprint holds under that name would make the engine number the new member.
			const UObject* Object = StaticFindObjectFast(nullptr, const_cast<UBlueprint*>(Blueprint), FName(*Name));
			if (Object)
			{
				Search.Offer(TEXT("object"), Object->GetName(), Object);
			}
		}
		return Search.Take();
	}

	FString Describe(const FMember& Holder)
	{
		return FString::Printf(TEXT("the %s '%s'"), *Holder.Kind, *Holder.Name);
	}

	FString MakeRefusal(const FString& Name, const FMember& Holder)
	{
		return FString::Printf(TEXT("Invalid name '%s': the Blueprint already has %s"), *Name, *Describe(Holder));
	}

	bool IsOfKind(const FMember& Holder, std::initializer_list<const TCHAR*> Kinds)
	{
		for (const TCHAR* Kind : Kinds)
		{
			if (Holder.Kind.Equals(Kind, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	}
}
