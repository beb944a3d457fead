/*
 * Finds which member of a Blueprint already holds a name in any letter case, either by walking the
 * Blueprint each time or through an index built once. Templated walks offer each own member
 * (variables, components, events, graphs) to a sink. FHolderSearch keeps the first offer that
 * matches and is not Self, while FIndexFill records every offer into an FIndex. After the own
 * members, FinishSearch offers inherited variables, functions, components and interface functions,
 * and then any object the Blueprint holds under the name. An FIndex answers from its records, so
 * the batch that uses it must tell it of each addition, rename and removal.
 */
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
		// Name is kept by reference, so the string passed in must outlive the search; both callers
		// pass their own Name parameter.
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
			// The first match wins and later offers are ignored, so the order of the walks decides
			// which member is named. An offer without an object can never be Self. For example,
			// Name "speed" offered "Speed" as a variable yields the variable 'Speed'.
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

	/**
	 * Takes every member of the Blueprint's own for an index: none is a holder of a name yet, so the
	 * walks that offer them go through all of them.
	 */
	class FIndexFill
	{
	public:
		explicit FIndexFill(SorvanixMemberNames::FIndex& InIndex)
			: Index(InIndex)
		{
		}

		// Every candidate is recorded without any name check, so the index holds all own members
		// under their exact names.
		void Offer(const TCHAR* Kind, const FString& Candidate, const UObject* Object = nullptr)
		{
			Index.Add(Kind, Candidate, Object);
		}

	private:
		SorvanixMemberNames::FIndex& Index;
	};

	template <typename FSink>
	void OfferVariables(const UBlueprint* Blueprint, FSink& Search)
	{
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			// A variable whose type is a multicast delegate is offered as an event dispatcher.
			Search.Offer(SorvanixMemberNames::KindOfVariable(Variable.VarType), Variable.VarName.ToString());
		}
		TArray<TPair<FName, UClass*>> KindVariables;
		Blueprint->GetClassMemberVariables(KindVariables);
		for (const TPair<FName, UClass*>& Variable : KindVariables)
		{
			// Each name GetClassMemberVariables gives is offered as a widget with no object, so
			// Self never excuses it.
			Search.Offer(TEXT("widget"), Variable.Key.ToString());
		}
		for (const UTimelineTemplate* Timeline : Blueprint->Timelines)
		{
			if (Timeline)
			{
				// The timeline template is passed as the object, so renaming a timeline does not
				// clash with itself.
				Search.Offer(TEXT("timeline"), Timeline->VariableName.ToString(), Timeline);
			}
		}
	}

	template <typename FSink>
	void OfferComponents(const UBlueprint* Blueprint, FSink& Search, const TCHAR* Kind)
	{
		if (Blueprint && Blueprint->SimpleConstructionScript)
		{
			for (const USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
			{
				// Kind is a parameter so that OfferInherited can reuse this walk for parent
				// Blueprints' components.
				Search.Offer(Kind, Node->GetVariableName().ToString(), Node);
			}
		}
	}

	template <typename FSink>
	void OfferEvents(const TArray<UEdGraph*>& Graphs, FSink& Search)
	{
		for (const UEdGraph* Graph : Graphs)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
				{
					// The offered name is the event's function name. Custom events are told apart
					// from other events by class.
					Search.Offer(Event->IsA<UK2Node_CustomEvent>() ? TEXT("custom event") : TEXT("event"), Event->GetFunctionName().ToString(), Event);
				}
			}
		}
	}

	/** Whether Graph lies inside a state machine: a state's, conduit's or transition's graph, named within the machine. */
	bool IsInsideStateMachine(const UEdGraph* Graph)
	{
		// The climb stops at the Blueprint, so only state machines between the graph and its
		// Blueprint count. A machine graph itself is excluded only if it is nested in another
		// machine.
		for (const UObject* Outer = Graph->GetOuter(); Outer && !Outer->IsA<UBlueprint>(); Outer = Outer->GetOuter())
		{
			if (Outer->IsA<UAnimationStateMachineGraph>())
			{
				return true;
			}
		}
		return false;
	}

	/**
	 * The kind of each graph the Blueprint lists as a member, each list read once: a graph in more
	 * than one list takes the first kind of function, macro, event graph, event dispatcher and
	 * interface function.
	 */
	TMap<const UEdGraph*, const TCHAR*> ListedGraphKinds(const UBlueprint* Blueprint)
	{
		TMap<const UEdGraph*, const TCHAR*> Kinds;
		const auto List = [&Kinds](const TArray<TObjectPtr<UEdGraph>>& Graphs, const TCHAR* Kind)
		{
			for (const UEdGraph* Graph : Graphs)
			{
				// The first list to name a graph fixes its kind, so the order of the List calls
				// below is the precedence.
				if (!Kinds.Contains(Graph))
				{
					Kinds.Add(Graph, Kind);
				}
			}
		};
		List(Blueprint->FunctionGraphs, TEXT("function"));
		List(Blueprint->MacroGraphs, TEXT("macro"));
		List(Blueprint->UbergraphPages, TEXT("event graph"));
		List(Blueprint->DelegateSignatureGraphs, TEXT("event dispatcher"));
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			List(Interface.Graphs, TEXT("interface function"));
		}
		return Kinds;
	}

	const TCHAR* KindOfGraph(const TMap<const UEdGraph*, const TCHAR*>& ListedKinds, const UEdGraph* Graph)
	{
		// These two classes take their kind before any list is consulted.
		if (Graph->IsA<UAnimationStateMachineGraph>())
		{
			return TEXT("state machine");
		}
		if (Graph->IsA<UAnimationGraph>())
		{
			return TEXT("animation graph");
		}
		const TCHAR* const* Listed = ListedKinds.Find(Graph);
		// A graph in none of the lists, for example a nested graph, is named plainly as a graph.
		return Listed ? *Listed : TEXT("graph");
	}

	template <typename FSink>
	void OfferGraphs(const UBlueprint* Blueprint, const TArray<UEdGraph*>& Graphs, FSink& Search)
	{
		// The map is rebuilt on every search, which is part of what grows with the Blueprint.
		const TMap<const UEdGraph*, const TCHAR*> ListedKinds = ListedGraphKinds(Blueprint);
		for (const UEdGraph* Graph : Graphs)
		{
			if (!IsInsideStateMachine(Graph))
			{
				Search.Offer(KindOfGraph(ListedKinds, Graph), Graph->GetName(), Graph);
			}
		}
	}

	/** What the class gets from its parents and interfaces: their variables, components and functions. */
	void OfferInherited(const UBlueprint* Blueprint, FHolderSearch& Search)
	{
		// FName comparison ignores letter case, so these lookups find a differently cased member;
		// Offer then confirms the match against the FString.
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
		// The walk goes up the parent chain until a holder is found. For a native class no
		// Blueprint is found, and OfferComponents skips the null.
		for (const UClass* Class = Blueprint->ParentClass; Class && !Search.Found(); Class = Class->GetSuperClass())
		{
			OfferComponents(UBlueprint::GetBlueprintFromClass(Class), Search, TEXT("inherited component"));
		}
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			// An interface entry without a class is skipped.
			const UFunction* Function = Interface.Interface ? Interface.Interface->FindFunctionByName(Wanted) : nullptr;
			if (Function)
			{
				Search.Offer(TEXT("interface function"), Function->GetName());
			}
		}
	}

	/** The Blueprint's own members, in the order a clash is named: the part of a search that grows with the Blueprint. */
	template <typename FSink>
	void OfferOwnMembers(const UBlueprint* Blueprint, FSink& Search)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		OfferVariables(Blueprint, Search);
		OfferComponents(Blueprint, Search, TEXT("component"));
		OfferEvents(Graphs, Search);
		OfferGraphs(Blueprint, Graphs, Search);
	}

	/** What the search offers after the Blueprint's own members: what it inherits, then any object it holds under the name. */
	TOptional<FMember> FinishSearch(const UBlueprint* Blueprint, FHolderSearch& Search)
	{
		// Inherited members come after own ones, so an own member is named when both clash.
		OfferInherited(Blueprint, Search);
		if (!Search.Found())
		{
			// Anything else the Blueprint holds under that name would make the engine number the new member.
			const UObject* Object = StaticFindObjectFast(nullptr, const_cast<UBlueprint*>(Blueprint), FName(*Search.GetName()));
			if (Object)
			{
				Search.Offer(TEXT("object"), Object->GetName(), Object);
			}
		}
		return Search.Take();
	}
}

namespace SorvanixMemberNames
{
	TOptional<FMember> FindHolder(const UBlueprint* Blueprint, const FString& Name, const UObject* Self)
	{
		// A null Blueprint or an empty name reports the name as free.
		if (Blueprint == nullptr || Name.IsEmpty())
		{
			return {};
		}
		FHolderSearch Search(Name, Self);
		OfferOwnMembers(Blueprint, Search);
		return FinishSearch(Blueprint, Search);
	}

	FIndex::FIndex(const UBlueprint* InBlueprint)
		: Blueprint(InBlueprint)
	{
		if (Blueprint)
		{
			FIndexFill Fill(*this);
			OfferOwnMembers(Blueprint, Fill);
		}
	}

	TOptional<FMember> FIndex::FindHolder(const FString& Name, const UObject* Self) const
	{
		if (Blueprint == nullptr || Name.IsEmpty())
		{
			return {};
		}
		FHolderSearch Search(Name, Self);
		// The map key ignores case, so this list holds only holders of Name in any case, in the
		// order the fill walk offered them, which gives the same first holder as the full walk.
		if (const TArray<FEntry>* Holders = ByName.Find(Name))
		{
			for (const FEntry& Holder : *Holders)
			{
				Search.Offer(Holder.Kind, Holder.Name, Holder.Object);
			}
		}
		// The inherited members and the object lookup are still walked on every call; only the own
		// members come from the index.
		return FinishSearch(Blueprint, Search);
	}

	void FIndex::Add(const TCHAR* Kind, const FString& Name, const UObject* Object)
	{
		// Because the key ignores case, "Speed" and "speed" share one list.
		ByName.FindOrAdd(Name).Add(FEntry{Kind, Name, Object});
	}

	void FIndex::Rename(const UObject* Object, const FString& OldName, const FString& NewName)
	{
		TArray<FEntry>* Holders = ByName.Find(OldName);
		// Only the entry held by Object is moved. When none exists, nothing changes and NewName is
		// not added.
		const int32 At = Holders ? Holders->IndexOfByPredicate([Object](const FEntry& Holder) { return Holder.Object == Object; }) : INDEX_NONE;
		if (At == INDEX_NONE)
		{
			return;
		}
		// The kind is kept, and the entry goes to the end of NewName's list, behind any holders
		// already there.
		const TCHAR* Kind = (*Holders)[At].Kind;
		Holders->RemoveAt(At);
		// Empty lists are dropped so that a later Find returns null rather than an empty array.
		if (Holders->Num() == 0)
		{
			ByName.Remove(OldName);
		}
		Add(Kind, NewName, Object);
	}

	void FIndex::Remove(const FString& Name, const UObject* Object, const TCHAR* Kind)
	{
		TArray<FEntry>* Holders = ByName.Find(Name);
		if (Holders == nullptr)
		{
			return;
		}
		const int32 At = Holders->IndexOfByPredicate([&Name, Object, Kind](const FEntry& Holder)
			{
				// The name must match case-sensitively, and the object must match. With no object,
				// Kind narrows the match unless it is null too; for example, Remove("Speed",
				// nullptr, TEXT("variable")) removes only the variable entry.
				return Holder.Object == Object && Holder.Name.Equals(Name, ESearchCase::CaseSensitive)
					&& (Object != nullptr || Kind == nullptr || FCString::Strcmp(Holder.Kind, Kind) == 0);
			});
		if (At == INDEX_NONE)
		{
			return;
		}
		Holders->RemoveAt(At);
		if (Holders->Num() == 0)
		{
			ByName.Remove(Name);
		}
	}

	void FIndex::RemoveGraph(const UEdGraph* Graph)
	{
		if (Graph == nullptr)
		{
			return;
		}
		// The graph is matched by its object, so no kind is needed.
		Remove(Graph->GetName(), Graph);
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
			{
				Remove(Event->GetFunctionName().ToString(), Event);
			}
		}
		// Subgraphs are removed recursively, together with the events inside them, at any depth.
		for (const UEdGraph* SubGraph : Graph->SubGraphs)
		{
			RemoveGraph(SubGraph);
		}
	}

	const TCHAR* KindOfVariable(const FEdGraphPinType& Type)
	{
		return Type.PinCategory == UEdGraphSchema_K2::PC_MCDelegate ? TEXT("event dispatcher") : TEXT("variable");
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
			// Kinds compare case-sensitively, so "Event" does not match the kind "event".
			if (Holder.Kind.Equals(Kind, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	}
}
