/*
 * Turns a free-text node name into one thing to insert into a graph: a node spawner from the
 * editor's action database, a macro from the standard macro libraries, or a getter for a component
 * or other variable of the Blueprint's class. Spawners and macro graphs are scored against the
 * same needle, which is the lower-cased text and its blank-free form: 100 for an exact name and 60
 * for a prefix, with spawners also scoring 40 for a whole word in the menu name and 25 for a
 * keyword. ResolveInsertTarget compares the two winners and falls back to getters only when
 * neither is taken. Animation graphs keep only animation and pure nodes, skip macros, and record
 * near misses in the target.
 */
#include "SorvanixInsertTarget.h"

#include "AnimGraphNode_Base.h"
#include "Animation/AnimBlueprint.h"
#include "AnimationGraphSchema.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_VariableGet.h"
#include "SorvanixAnimAssetFilters.h"
#include "SorvanixT3D.h"
#include "UObject/UnrealType.h"

namespace
{
	/** Lower-cased text with every blank (U+0020) removed; tabs stay. */
	FString Compact(const FString& Lower)
	{
		FString Result;
		Result.Reserve(Lower.Len());
		// Every character but the blank is kept: "print string" gives "printstring", while
		// "print\tstring" keeps its tab.
		for (const TCHAR Char : Lower)
		{
			if (Char != TEXT(' '))
			{
				Result.AppendChar(Char);
			}
		}
		return Result;
	}

	/** True when Word stands in Text as a whole blank-separated word (both lower-cased). */
	bool HasWord(const FString& Text, const FString& Word)
	{
		if (Word.IsEmpty())
		{
			return false;
		}
		int32 From = 0;
		while (true)
		{
			// The search is case-sensitive because both sides are already lower-cased.
			const int32 At = Text.Find(Word, ESearchCase::CaseSensitive, ESearchDir::FromStart, From);
			if (At == INDEX_NONE)
			{
				return false;
			}
			const int32 End = At + Word.Len();
			// A hit counts only when it is bounded by blanks or by the ends of the text; otherwise
			// the search resumes one past it. For "sprint print" and "print", the hit at 1 follows
			// an 's', so it fails; the hit at 7 follows a blank and ends the text, so the result
			// is true.
			if ((At == 0 || Text[At - 1] == TEXT(' ')) && (End == Text.Len() || Text[End] == TEXT(' ')))
			{
				return true;
			}
			From = At + 1;
		}
	}

	// The search text in both forms, built once per lookup so that only candidate names need
	// lowering and compacting.
	struct FNeedle
	{
		FString Lower;
		FString Compact;
	};

	/** The menu-name score of one candidate's lower-cased name: 100 exact, 60 prefix, 0 otherwise. */
	int32 ScoreName(const FString& Lower, const FNeedle& Needle)
	{
		if (Lower.Equals(Needle.Lower, ESearchCase::CaseSensitive))
		{
			return 100;
		}
		// The compact comparison lets "PrintString" and "print string" meet: both compact to
		// "printstring" and score 100. A candidate "print string" against the needle "print" is a
		// prefix and scores 60.
		const FString CompactName = Compact(Lower);
		if (CompactName.Equals(Needle.Compact, ESearchCase::CaseSensitive))
		{
			return 100;
		}
		if (Lower.StartsWith(Needle.Lower, ESearchCase::CaseSensitive) || CompactName.StartsWith(Needle.Compact, ESearchCase::CaseSensitive))
		{
			return 60;
		}
		return 0;
	}

	int32 ScoreSpawner(const FString& MenuLower, const UBlueprintNodeSpawner* Spawner, const FNeedle& Needle)
	{
		const int32 NameScore = ScoreName(MenuLower, Needle);
		if (NameScore > 0)
		{
			return NameScore;
		}
		// This is reached only when the name neither equals nor starts with the needle. "debug
		// print string" holds "print string" as a blank-bounded run and scores 40. The keywords,
		// fetched last, score 25 in the same way.
		if (HasWord(MenuLower, Needle.Lower))
		{
			return 40;
		}
		const FString Keywords = Spawner->PrimeDefaultUiSpec(nullptr).Keywords.ToString().ToLower();
		return HasWord(Keywords, Needle.Lower) ? 25 : 0;
	}

	/** The loose match that decides whether a skipped asset player's skeleton mismatch is worth reporting. */
	bool MatchesLoosely(const FString& MenuLower, const FNeedle& Needle)
	{
		// Looser than ScoreSpawner because any substring counts: "play idle_run" loosely matches
		// "idle".
		return ScoreName(MenuLower, Needle) > 0 || MenuLower.Contains(Needle.Lower, ESearchCase::CaseSensitive);
	}

	bool PassesClassFilter(const UBlueprintNodeSpawner* Spawner, const FString& ClassFilter)
	{
		const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner);
		const UFunction* Function = FunctionSpawner ? FunctionSpawner->GetFunction() : nullptr;
		const UClass* Owner = Function ? Function->GetOwnerClass() : nullptr;
		// Only function spawners can pass. The filter is a case-insensitive substring of the
		// owning class name, so "math" keeps functions whose owner class name contains "Math".
		return Owner && Owner->GetName().Contains(ClassFilter, ESearchCase::IgnoreCase);
	}

	/** The best spawner of the action database (first of equal scores; an exact name ends the walk). */
	void FindBestSpawner(UBlueprint* Blueprint, UEdGraph* Graph, const FNeedle& Needle, const FString& ClassFilter, FInsertTarget& Target)
	{
		// AnimBlueprint stays null outside animation graphs. It is also null for an animation
		// graph whose Blueprint is not an animation Blueprint, and it is passed to
		// CheckAnimAssetSkeleton as null in that case.
		const bool bAnimGraph = SorvanixInsertTarget::IsAnimationGraph(Graph);
		const UAnimBlueprint* AnimBlueprint = bAnimGraph ? Cast<UAnimBlueprint>(Blueprint) : nullptr;
		for (const TPair<UObject*, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
		{
			for (UBlueprintNodeSpawner* Spawner : Entry.Value)
			{
				if (Spawner == nullptr)
				{
					continue;
				}
				const bool bAnimNode = SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(Spawner);
				// In an animation graph, a node that is neither an animation node nor pure is
				// never a candidate. An exact or compact name match only sets bImpureNodeMatched
				// for the caller.
				if (bAnimGraph && !bAnimNode && !SorvanixInsertTarget::SpawnerCreatesPureNode(Spawner))
				{
					const FString Lower = Spawner->PrimeDefaultUiSpec(nullptr).MenuName.ToString().ToLower();
					if (!Lower.IsEmpty() && (Lower.Equals(Needle.Lower, ESearchCase::CaseSensitive) || Compact(Lower).Equals(Needle.Compact, ESearchCase::CaseSensitive)))
					{
						Target.bImpureNodeMatched = true;
					}
					continue;
				}
				if (!bAnimGraph && bAnimNode)
				{
					continue;
				}
				const FString MenuName = Spawner->PrimeDefaultUiSpec(nullptr).MenuName.ToString();
				if (MenuName.IsEmpty())
				{
					continue;
				}
				const FString Lower = MenuName.ToLower();
				if (bAnimGraph)
				{
					bool bIsAnimAsset = false;
					// Asset players whose asset skeleton does not fit are skipped. The message
					// from the first one that loosely matches the needle is kept, and later
					// messages are dropped.
					const FAssetData Asset = SorvanixAnimAssetFilters::IsAnimAssetNodeSpawner(Spawner, bIsAnimAsset);
					FString Mismatch;
					if (bIsAnimAsset && !SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(AnimBlueprint, Asset, Mismatch))
					{
						if (Target.SkeletonMismatchMessage.IsEmpty() && MatchesLoosely(Lower, Needle))
						{
							Target.SkeletonMismatchMessage = Mismatch;
						}
						continue;
					}
				}
				if (!ClassFilter.IsEmpty() && !PassesClassFilter(Spawner, ClassFilter))
				{
					continue;
				}
				const int32 Score = ScoreSpawner(Lower, Spawner, Needle);
				// The comparison is strictly greater, so among equal scores the first spawner met
				// wins. A score of 100 cannot be beaten, so it returns at once.
				if (Score > Target.SpawnerScore)
				{
					Target.Spawner = Spawner;
					Target.SpawnerScore = Score;
					Target.MatchedMenuName = MenuName;
					if (Score == 100)
					{
						return;
					}
				}
			}
		}
	}

	/** The best macro graph of the standard macro libraries (first of equal scores). */
	void FindBestMacro(const FNeedle& Needle, FInsertTarget& Target)
	{
		for (const FString& LibraryPath : SorvanixT3D::GetStandardMacroLibraryPaths())
		{
			// Each library is loaded by path, and a path that does not load is skipped.
			const UBlueprint* Library = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *LibraryPath));
			if (Library == nullptr)
			{
				continue;
			}
			for (UEdGraph* Macro : Library->MacroGraphs)
			{
				// Macros are scored on their graph name with ScoreName alone, which means exact or
				// prefix only, with no word or keyword scores. A later equal score does not
				// replace an earlier one.
				const int32 Score = Macro ? ScoreName(Macro->GetName().ToLower(), Needle) : 0;
				if (Score > Target.MacroScore)
				{
					Target.MacroGraph = Macro;
					Target.MacroScore = Score;
				}
			}
		}
	}

	const UClass* GetVariableClass(const UBlueprint* Blueprint)
	{
		if (Blueprint == nullptr)
		{
			return nullptr;
		}
		// Uses the skeleton class first and falls back to the generated class when the skeleton
		// class is null.
		return Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass;
	}

	bool IsComponentProperty(const FProperty* Property, const UClass* ComponentClass)
	{
		const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property);
		// When no component class is found, no property counts as a component.
		return ObjectProperty && ObjectProperty->PropertyClass && ComponentClass && ObjectProperty->PropertyClass->IsChildOf(ComponentClass);
	}

	/** A variable of the Blueprint's class matched by the text, among components only or among all other properties. */
	FString ResolveGetterName(const UBlueprint* Blueprint, const FString& Text, bool bComponents)
	{
		const UClass* Class = GetVariableClass(Blueprint);
		if (Class == nullptr)
		{
			return FString();
		}
		// For example, "Get Mesh Comp" becomes "Mesh Comp", then "meshcomp", which matches a
		// property named MeshComp.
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
		// Inherited and deprecated properties are walked too. The first property whose
		// component-ness matches bComponents and whose compact name equals the needle is returned
		// in its real spelling.
		for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It; ++It)
		{
			const FProperty* Property = *It;
			if (IsComponentProperty(Property, ComponentClass) == bComponents && Compact(Property->GetName().ToLower()).Equals(Needle, ESearchCase::CaseSensitive))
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
	// Any schema class derived from the animation graph schema counts. A null graph or schema is
	// not an animation graph.
	return Schema && Schema->GetClass()->IsChildOf(UAnimationGraphSchema::StaticClass());
}

const TCHAR* SorvanixInsertTarget::ContainsIgnoreCase(const TCHAR* Text, const TCHAR* Pattern)
{
	if (Text == nullptr || Pattern == nullptr)
	{
		return nullptr;
	}
	// Folding covers only ASCII A to Z. The loop tries each start position up to and including the
	// terminator, so an empty Pattern returns Text itself and a miss returns null after the last
	// position.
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
		// A function spawner is pure when its function is BlueprintPure. Any other spawner counts
		// as pure only when it makes variable-get nodes.
		return Function && Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
	}
	const UClass* NodeClass = Spawner ? Spawner->NodeClass.Get() : nullptr;
	return NodeClass && NodeClass->IsChildOf(UK2Node_VariableGet::StaticClass());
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
	if (!IsAnimationGraph(Graph))
	{
		FindBestMacro(Needle, Target);
	}

	// Ties go to the macro, so with both at 60 the macro graph is taken. A macro can only be found
	// outside animation graphs.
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
	// Getters are tried only when no spawner or macro was taken. Component properties are searched
	// before all other properties.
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
		// For example, VariableName "Health" gives "Get Health". When no source was found, the
		// target keeps its defaults.
		Target.MatchedMenuName = FString::Printf(TEXT("Get %s"), *Target.VariableName);
	}
	return Target;
}
