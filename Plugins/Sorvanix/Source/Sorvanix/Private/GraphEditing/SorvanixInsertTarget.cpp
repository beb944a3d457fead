#include "GraphEditing/SorvanixInsertTarget.h"

#include "AnimGraphNode_Base.h"
#include "Animation/AnimBlueprint.h"
#include "AnimationGraphSchema.h"
#include "AnimationStateMachineSchema.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_Variable.h"
#include "K2Node_VariableGet.h"
#include "GraphEditing/SorvanixAnimAssetFilters.h"
#include "Reading/SorvanixT3D.h"
#include "UObject/UnrealType.h"

namespace
{
	/** Lower-cased text with every blank (U+0020) removed; tabs stay. */
	FString Compact(const FString& Lower)
	{
		FString Result;
		Result.Reserve(Lower.Len());
		for (const TCHAR Char : Lower)
		{
			if (Char != TEXT(' '))
			{
				Result.AppendChar(Char);
			}
		}
		return Result;
	}

	/** True when Word (lower case) stands in Text as a whole blank-separated word, letter case ignored. */
	bool HasWord(const FString& Text, const FString& Word)
	{
		if (Word.IsEmpty())
		{
			return false;
		}
		int32 From = 0;
		while (true)
		{
			const int32 At = Text.Find(Word, ESearchCase::IgnoreCase, ESearchDir::FromStart, From);
			if (At == INDEX_NONE)
			{
				return false;
			}
			const int32 End = At + Word.Len();
			if ((At == 0 || Text[At - 1] == TEXT(' ')) && (End == Text.Len() || Text[End] == TEXT(' ')))
			{
				return true;
			}
			From = At + 1;
		}
	}

	struct FNeedle
	{
		FString Lower;
		FString Compact;
	};

	enum class ECompactMatch : uint8
	{
		None,
		Prefix,
		Equal,
	};

	/** Compares Name without its blanks and without letter case to the needle's compact form, without building a copy. */
	ECompactMatch MatchCompact(const FString& Name, const FString& NeedleCompact)
	{
		int32 At = 0;
		for (const TCHAR Char : Name)
		{
			if (Char == TEXT(' '))
			{
				continue;
			}
			if (At == NeedleCompact.Len())
			{
				return ECompactMatch::Prefix;
			}
			if (FChar::ToLower(Char) != NeedleCompact[At])
			{
				return ECompactMatch::None;
			}
			++At;
		}
		return At == NeedleCompact.Len() ? ECompactMatch::Equal : ECompactMatch::None;
	}

	/**
	 * The menu-name score of one candidate: 100 exact, 60 prefix, 0 otherwise; letter case and (in
	 * the compact comparison) blanks ignored. The walk scores every spawner, so nothing is copied.
	 */
	int32 ScoreName(const FString& Name, const FNeedle& Needle)
	{
		const ECompactMatch Compacted = MatchCompact(Name, Needle.Compact);
		if (Name.Equals(Needle.Lower, ESearchCase::IgnoreCase) || Compacted == ECompactMatch::Equal)
		{
			return 100;
		}
		if (Name.StartsWith(Needle.Lower, ESearchCase::IgnoreCase) || Compacted == ECompactMatch::Prefix)
		{
			return 60;
		}
		return 0;
	}

	int32 ScoreSpawner(const FString& MenuName, const UBlueprintNodeSpawner* Spawner, const FNeedle& Needle)
	{
		const int32 NameScore = ScoreName(MenuName, Needle);
		if (NameScore > 0)
		{
			return NameScore;
		}
		if (HasWord(MenuName, Needle.Lower))
		{
			return 40;
		}
		return HasWord(Spawner->PrimeDefaultUiSpec(nullptr).Keywords.ToString(), Needle.Lower) ? 25 : 0;
	}

	/** The loose match that decides whether a skipped asset player's skeleton mismatch is worth reporting. */
	bool MatchesLoosely(const FString& MenuName, const FNeedle& Needle)
	{
		return ScoreName(MenuName, Needle) > 0 || MenuName.Contains(Needle.Lower, ESearchCase::IgnoreCase);
	}

	bool PassesClassFilter(const UBlueprintNodeSpawner* Spawner, const FString& ClassFilter)
	{
		const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner);
		const UFunction* Function = FunctionSpawner ? FunctionSpawner->GetFunction() : nullptr;
		const UClass* Owner = Function ? Function->GetOwnerClass() : nullptr;
		return Owner && Owner->GetName().Contains(ClassFilter, ESearchCase::IgnoreCase);
	}

	/** What one walk over the database needs besides the needle. */
	struct FWalkContext
	{
		EGraphNodeRule Rule = EGraphNodeRule::EventGraph;
		bool bAnimGraph = false;
		const UAnimBlueprint* AnimBlueprint = nullptr;
		/** The class or asset whose database entry is being walked, and whether it is in the target's own scope. */
		const UObject* Owner = nullptr;
		bool bOwnScope = false;
	};

	/**
	 * What the graph's add-node menu offers: pose nodes only in animation graphs, and there only pose
	 * and pure nodes; only pure nodes in transition rules; nothing in state machines. An impure node
	 * whose menu name equals the text is remembered, so the failure can say why it was not offered.
	 */
	bool PassesGraphFilter(const UBlueprintNodeSpawner* Spawner, const FWalkContext& Context, const FNeedle& Needle, FInsertTarget& Target)
	{
		const bool bAnimNode = SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(Spawner);
		switch (Context.Rule)
		{
		case EGraphNodeRule::EventGraph:
			return !bAnimNode;
		case EGraphNodeRule::StateMachine:
			return false;
		case EGraphNodeRule::TransitionRule:
			if (bAnimNode)
			{
				return false;
			}
			break;
		case EGraphNodeRule::Animation:
			if (bAnimNode)
			{
				return true;
			}
			break;
		}
		if (SorvanixInsertTarget::SpawnerCreatesPureNode(Spawner))
		{
			return true;
		}
		const FString& MenuName = Spawner->PrimeDefaultUiSpec(nullptr).MenuName.ToString();
		if (!MenuName.IsEmpty() && (MenuName.Equals(Needle.Lower, ESearchCase::IgnoreCase) || MatchCompact(MenuName, Needle.Compact) == ECompactMatch::Equal))
		{
			Target.bImpureNodeMatched = true;
		}
		return false;
	}

	/** In animation graphs, an asset player of an asset made for another skeleton is never offered. */
	bool PassesAssetFilter(const UBlueprintNodeSpawner* Spawner, const FString& MenuName, const FWalkContext& Context, const FNeedle& Needle, FInsertTarget& Target)
	{
		if (!Context.bAnimGraph)
		{
			return true;
		}
		bool bIsAnimAsset = false;
		const FAssetData Asset = SorvanixAnimAssetFilters::IsAnimAssetNodeSpawner(Spawner, bIsAnimAsset);
		FString Mismatch;
		if (!bIsAnimAsset || SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(Context.AnimBlueprint, Asset, Mismatch))
		{
			return true;
		}
		if (Target.SkeletonMismatchMessage.IsEmpty() && MatchesLoosely(MenuName, Needle))
		{
			Target.SkeletonMismatchMessage = Mismatch;
		}
		return false;
	}

	/** The class whose members a node placed in the Blueprint reaches as its own. */
	const UClass* GetScopeClass(const UBlueprint* Blueprint)
	{
		if (Blueprint == nullptr)
		{
			return nullptr;
		}
		return Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass ? Blueprint->GeneratedClass : Blueprint->ParentClass;
	}

	/** Whether an action database entry's owner (a class or a Blueprint) is the target Blueprint, one of its parents or an interface it implements. */
	bool IsOwnScope(const UObject* Owner, const UBlueprint* Blueprint, const UClass* Scope)
	{
		if (Owner == Blueprint)
		{
			return true;
		}
		const UBlueprint* OwnerBlueprint = Cast<UBlueprint>(Owner);
		const UClass* OwnerClass = OwnerBlueprint ? OwnerBlueprint->GeneratedClass : Cast<UClass>(Owner);
		return OwnerClass && Scope && (Scope->IsChildOf(OwnerClass) || Scope->ImplementsInterface(OwnerClass));
	}

	/**
	 * Outside the target's own scope: a variable, event, macro or self call of another Blueprint, or an event
	 * of a class the target does not derive from, is no member of the target; placed by name it would bind
	 * to a member the target lacks. Entries of node classes (flow control, custom events) belong to no class.
	 */
	bool IsForeignMember(const UObject* Owner, const UBlueprintNodeSpawner* Spawner)
	{
		const UClass* NodeClass = Spawner->NodeClass.Get();
		const UClass* OwnerClass = Cast<UClass>(Owner);
		if (NodeClass == nullptr || (OwnerClass && OwnerClass->IsChildOf(UEdGraphNode::StaticClass())))
		{
			return false;
		}
		if (NodeClass->IsChildOf(UK2Node_Event::StaticClass()))
		{
			return true;
		}
		const UBlueprint* OwnerBlueprint = Cast<UBlueprint>(Owner);
		if (OwnerBlueprint == nullptr || OwnerBlueprint->BlueprintType == BPTYPE_MacroLibrary)
		{
			return false;
		}
		// A Blueprint function not compiled yet is spawned as a call on self: only its own Blueprint has it.
		const bool bSelfCall = NodeClass->IsChildOf(UK2Node_CallFunction::StaticClass()) && !Spawner->IsA(UBlueprintFunctionNodeSpawner::StaticClass());
		return bSelfCall || NodeClass->IsChildOf(UK2Node_Variable::StaticClass()) || NodeClass->IsChildOf(UK2Node_MacroInstance::StaticClass());
	}

	/** Scores one database entry's spawners into Target; true when an exact name was found. */
	bool ScoreEntry(const FBlueprintActionDatabase::FActionList& Spawners, const FWalkContext& Context, const FNeedle& Needle, const FString& ClassFilter, FInsertTarget& Target)
	{
		for (UBlueprintNodeSpawner* Spawner : Spawners)
		{
			if (Spawner == nullptr || (!Context.bOwnScope && IsForeignMember(Context.Owner, Spawner)) || !PassesGraphFilter(Spawner, Context, Needle, Target))
			{
				continue;
			}
			const FString& MenuName = Spawner->PrimeDefaultUiSpec(nullptr).MenuName.ToString();
			if (MenuName.IsEmpty() || !PassesAssetFilter(Spawner, MenuName, Context, Needle, Target) ||
				(!ClassFilter.IsEmpty() && !PassesClassFilter(Spawner, ClassFilter)))
			{
				continue;
			}
			const int32 Score = ScoreSpawner(MenuName, Spawner, Needle);
			if (Score > Target.SpawnerScore)
			{
				Target.Spawner = Spawner;
				Target.SpawnerScore = Score;
				Target.MatchedMenuName = MenuName;
				if (Score == 100)
				{
					return true;
				}
			}
		}
		return false;
	}

	/**
	 * The best spawner of the action database (first of equal scores; an exact name ends the walk). The
	 * members of the target Blueprint's own scope (itself, its parents, its interfaces) are walked first,
	 * so a name two Blueprints share binds to the target's own member.
	 */
	void FindBestSpawner(UBlueprint* Blueprint, UEdGraph* Graph, const FNeedle& Needle, const FString& ClassFilter, FInsertTarget& Target)
	{
		FWalkContext Context;
		Context.Rule = SorvanixInsertTarget::GetGraphNodeRule(Graph);
		Context.bAnimGraph = Context.Rule == EGraphNodeRule::Animation;
		Context.AnimBlueprint = Context.bAnimGraph ? Cast<UAnimBlueprint>(Blueprint) : nullptr;
		const UClass* Scope = GetScopeClass(Blueprint);
		const FBlueprintActionDatabase::FActionRegistry& Registry = FBlueprintActionDatabase::Get().GetAllActions();
		for (const bool bOwnPass : {true, false})
		{
			for (const auto& Entry : Registry)
			{
				Context.Owner = Entry.Key.ResolveObjectPtr();
				Context.bOwnScope = IsOwnScope(Context.Owner, Blueprint, Scope);
				if (Context.bOwnScope == bOwnPass && ScoreEntry(Entry.Value, Context, Needle, ClassFilter, Target))
				{
					return;
				}
			}
		}
	}

	/** The best macro graph of the standard macro libraries (first of equal scores). */
	void FindBestMacro(const FNeedle& Needle, FInsertTarget& Target)
	{
		for (const FString& LibraryPath : SorvanixT3D::GetStandardMacroLibraryPaths())
		{
			const UBlueprint* Library = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *LibraryPath));
			if (Library == nullptr)
			{
				continue;
			}
			for (UEdGraph* Macro : Library->MacroGraphs)
			{
				const int32 Score = Macro ? ScoreName(Macro->GetName(), Needle) : 0;
				if (Score > Target.MacroScore)
				{
					Target.MacroGraph = Macro;
					Target.MacroScore = Score;
				}
			}
		}
	}

	bool IsComponentProperty(const FProperty* Property, const UClass* ComponentClass)
	{
		const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property);
		return ObjectProperty && ObjectProperty->PropertyClass && ComponentClass && ObjectProperty->PropertyClass->IsChildOf(ComponentClass);
	}

	/** A variable of the Blueprint's class matched by the text, among components only or among all other properties. */
	FString ResolveGetterName(const UBlueprint* Blueprint, const FString& Text, bool bComponents)
	{
		const UClass* Class = GetScopeClass(Blueprint);
		if (Class == nullptr)
		{
			return FString();
		}
		FString Needle = Text.TrimStartAndEnd();
		if (Needle.StartsWith(TEXT("get "), ESearchCase::IgnoreCase))
		{
			Needle.RightChopInline(4);
		}
		Needle = Compact(Needle.ToLower());
		if (Needle.IsEmpty())
		{
			return FString();
		}
		const UClass* ComponentClass = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.ActorComponent"));
		for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It; ++It)
		{
			const FProperty* Property = *It;
			if (IsComponentProperty(Property, ComponentClass) == bComponents && MatchCompact(Property->GetName(), Needle) == ECompactMatch::Equal)
			{
				return Property->GetName();
			}
		}
		return FString();
	}
}

bool SorvanixInsertTarget::IsAnimationGraph(const UEdGraph* Graph)
{
	const UEdGraphSchema* Schema = Graph ? Graph->GetSchema() : nullptr;
	return Schema && Schema->GetClass()->IsChildOf(UAnimationGraphSchema::StaticClass());
}

EGraphNodeRule SorvanixInsertTarget::GetGraphNodeRule(const UEdGraph* Graph)
{
	const UEdGraphSchema* Schema = Graph ? Graph->GetSchema() : nullptr;
	const UClass* SchemaClass = Schema ? Schema->GetClass() : nullptr;
	if (SchemaClass == nullptr)
	{
		return EGraphNodeRule::EventGraph;
	}
	if (SchemaClass->IsChildOf(UAnimationGraphSchema::StaticClass()))
	{
		return EGraphNodeRule::Animation;
	}
	if (SchemaClass->IsChildOf(UAnimationTransitionSchema::StaticClass()))
	{
		return EGraphNodeRule::TransitionRule;
	}
	return SchemaClass->IsChildOf(UAnimationStateMachineSchema::StaticClass()) ? EGraphNodeRule::StateMachine : EGraphNodeRule::EventGraph;
}

const TCHAR* SorvanixInsertTarget::DescribeGraphKind(EGraphNodeRule Rule)
{
	switch (Rule)
	{
	case EGraphNodeRule::Animation:
		return TEXT("animation graph");
	case EGraphNodeRule::TransitionRule:
		return TEXT("transition rule graph");
	case EGraphNodeRule::StateMachine:
		return TEXT("state machine graph");
	default:
		return TEXT("event graph");
	}
}

const TCHAR* SorvanixInsertTarget::ContainsIgnoreCase(const TCHAR* Text, const TCHAR* Pattern)
{
	if (Text == nullptr || Pattern == nullptr)
	{
		return nullptr;
	}
	const auto Fold = [](TCHAR Char) { return (Char >= TEXT('A') && Char <= TEXT('Z')) ? TCHAR(Char - TEXT('A') + TEXT('a')) : Char; };
	for (const TCHAR* Start = Text;; ++Start)
	{
		const TCHAR* T = Start;
		const TCHAR* P = Pattern;
		while (*P && *T && Fold(*T) == Fold(*P))
		{
			++T;
			++P;
		}
		if (*P == 0)
		{
			return Start;
		}
		if (*Start == 0)
		{
			return nullptr;
		}
	}
}

bool SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(const UBlueprintNodeSpawner* Spawner)
{
	const UClass* NodeClass = Spawner ? Spawner->NodeClass.Get() : nullptr;
	return NodeClass && NodeClass->IsChildOf(UEdGraphNode::StaticClass()) && NodeClass->IsChildOf(UAnimGraphNode_Base::StaticClass());
}

bool SorvanixInsertTarget::SpawnerCreatesPureNode(const UBlueprintNodeSpawner* Spawner)
{
	if (const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner))
	{
		const UFunction* Function = FunctionSpawner->GetFunction();
		return Function && Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
	}
	// Other nodes count by their class: getters, struct makes and breaks and the like have no exec pins.
	const UClass* NodeClass = Spawner ? Spawner->NodeClass.Get() : nullptr;
	if (NodeClass == nullptr || !NodeClass->IsChildOf(UK2Node::StaticClass()))
	{
		return false;
	}
	if (NodeClass->IsChildOf(UK2Node_MacroInstance::StaticClass()))
	{
		// A macro's pins come from the macro graph the spawner names; the class default has none.
		const UK2Node* Macro = Cast<UK2Node>(Spawner->GetTemplateNode());
		return Macro && Macro->IsNodePure();
	}
	const UK2Node* Template = Cast<UK2Node>(NodeClass->GetDefaultObject());
	return Template && Template->IsNodePure();
}

FString SorvanixInsertTarget::ResolveComponentGetterName(const UBlueprint* Blueprint, const FString& Text)
{
	return ResolveGetterName(Blueprint, Text, true);
}

FString SorvanixInsertTarget::ResolveVariableGetterName(const UBlueprint* Blueprint, const FString& Text)
{
	return ResolveGetterName(Blueprint, Text, false);
}

FInsertTarget SorvanixInsertTarget::ResolveInsertTarget(UBlueprint* Blueprint, UEdGraph* Graph, const FString& NodeText, const FString& ClassFilter)
{
	FInsertTarget Target;
	FNeedle Needle;
	Needle.Lower = NodeText.ToLower();
	Needle.Compact = Compact(Needle.Lower);

	FindBestSpawner(Blueprint, Graph, Needle, ClassFilter, Target);
	if (GetGraphNodeRule(Graph) == EGraphNodeRule::EventGraph)
	{
		FindBestMacro(Needle, Target);
	}

	if (Target.MacroGraph && Target.MacroScore >= Target.SpawnerScore)
	{
		Target.Source = EInsertSource::Macro;
		Target.MatchedMenuName = Target.MacroGraph->GetName();
		return Target;
	}
	if (Target.Spawner)
	{
		Target.Source = EInsertSource::Spawner;
		return Target;
	}
	if (FString Name = ResolveComponentGetterName(Blueprint, NodeText); !Name.IsEmpty())
	{
		Target.Source = EInsertSource::ComponentGetter;
		Target.VariableName = Name;
	}
	else if (FString Variable = ResolveVariableGetterName(Blueprint, NodeText); !Variable.IsEmpty())
	{
		Target.Source = EInsertSource::VariableGetter;
		Target.VariableName = Variable;
	}
	if (!Target.VariableName.IsEmpty())
	{
		Target.MatchedMenuName = FString::Printf(TEXT("Get %s"), *Target.VariableName);
	}
	return Target;
}
