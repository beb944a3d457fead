/*
 * Searches every node spawner in the Blueprint action database for ones whose menu name or
 * keywords hold the lower-cased query, and returns the best-scored ones as JSON. ReadContext turns
 * the optional blueprint and graph arguments into an FSearchContext. MatchSpawner then runs each
 * spawner through the context test, the category and class filters and ScoreMatch, stopping at the
 * first one that fails. The handler sorts every match, keeps up to the limit and passes each kept
 * match to MakeResult, which adds function details and, on request, pin lists from MakePins.
 */
#include "Animation/AnimBlueprint.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "GraphEditing/SorvanixAnimAssetFilters.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixClassLookup.h"
#include "GraphEditing/SorvanixInsertTarget.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

namespace
{
	constexpr int32 DefaultNodeLimit = 20;
	constexpr int32 MaxNodeLimit = 100;
	// A longer tooltip is cut to this many characters and gets "..." appended, so a returned
	// tooltip holds at most 203 characters.
	constexpr int32 MaxTooltipLength = 200;

	struct FNodeSearchMatch
	{
		int32 Score = 0;
		FString MenuName;
		FString NodeClassName;
		FString Category;
		FString Keywords;
		FString Tooltip;
		// Kept so that MakeResult can reach the spawner's function after sorting, without
		// repeating the search.
		const UBlueprintNodeSpawner* Spawner = nullptr;
	};

	/** Where the nodes would go: an animation graph (and its Blueprint, for the skeleton test) or any other graph. */
	struct FSearchContext
	{
		bool bAnimGraph = false;
		const UAnimBlueprint* AnimBlueprint = nullptr;
	};

	struct FNodeQuery
	{
		// The handler lower-cases this before the search, and ScoreMatch relies on that.
		FString Needle;
		FString Category;
		FString ClassFilter;
	};

	FSearchContext ReadContext(const FString& BlueprintText, const FString& GraphText)
	{
		FSearchContext Context;
		// A blueprint or graph that cannot be found leaves the default context, so the search
		// treats the target as an ordinary graph instead of failing.
		UBlueprint* Blueprint = BlueprintText.IsEmpty() ? nullptr : SorvanixUtils::FindBlueprint(BlueprintText);
		const UEdGraph* Graph = Blueprint ? SorvanixUtils::FindGraph(Blueprint, GraphText) : nullptr;
		if (Graph && SorvanixInsertTarget::IsAnimationGraph(Graph))
		{
			Context.bAnimGraph = true;
			Context.AnimBlueprint = Cast<UAnimBlueprint>(Blueprint);
		}
		return Context;
	}

	bool PassesContext(const UBlueprintNodeSpawner* Spawner, const FSearchContext& Context)
	{
		if (!Context.bAnimGraph)
		{
			return !SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(Spawner);
		}
		// In an animation graph, only animation graph nodes and pure nodes pass; a spawner tied to
		// an animation asset must also pass the skeleton check against the graph's animation
		// Blueprint.
		if (!SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(Spawner) && !SorvanixInsertTarget::SpawnerCreatesPureNode(Spawner))
		{
			return false;
		}
		bool bAnimAsset = false;
		const FAssetData Asset = SorvanixAnimAssetFilters::IsAnimAssetNodeSpawner(Spawner, bAnimAsset);
		FString Ignored;
		return !bAnimAsset || SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(Context.AnimBlueprint, Asset, Ignored);
	}

	const UFunction* FunctionOf(const UBlueprintNodeSpawner* Spawner)
	{
		const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner);
		return FunctionSpawner ? FunctionSpawner->GetFunction() : nullptr;
	}

	bool PassesClassFilter(const UBlueprintNodeSpawner* Spawner, const FString& ClassFilter)
	{
		const UFunction* Function = FunctionOf(Spawner);
		const UClass* Owner = Function ? Function->GetOuterUClass() : nullptr;
		// A spawner that is not a function spawner, or whose function has no owning class, fails
		// any non-empty class filter; the test is a case-insensitive substring match on the
		// owner's class name, since FString::Contains ignores case by default.
		return Owner && Owner->GetName().Contains(ClassFilter);
	}

	int32 ScoreMatch(const FString& Needle, const FString& MenuName, const FString& Keywords)
	{
		// Both sides end up lower-case, so the case-sensitive compares act case-insensitively. For
		// example, the needle "print" against "Print String" becomes "print string", which starts
		// with the needle and scores 50, while "Debug Print" only contains it and scores 30. A
		// keyword hit scores lowest at 20, and 0 means no match.
		const FString Name = MenuName.ToLower();
		if (Name.Equals(Needle, ESearchCase::CaseSensitive)) return 100;
		if (Name.StartsWith(Needle, ESearchCase::CaseSensitive)) return 50;
		if (Name.Contains(Needle, ESearchCase::CaseSensitive)) return 30;
		if (Keywords.ToLower().Contains(Needle, ESearchCase::CaseSensitive)) return 20;
		return 0;
	}

	FString FunctionTooltip(const UFunction* Function)
	{
		const FString Tooltip = Function ? Function->GetMetaData(TEXT("ToolTip")) : FString();
		return Tooltip.Len() > MaxTooltipLength ? Tooltip.Left(MaxTooltipLength) + TEXT("...") : Tooltip;
	}

	/** The spawner's match, when it fits the context and the filters and its name or keywords hold the query. */
	TOptional<FNodeSearchMatch> MatchSpawner(const UBlueprintNodeSpawner* Spawner, const FSearchContext& Context, const FNodeQuery& Query)
	{
		// The context test comes before the menu spec is built; a spawner with no menu name is
		// dropped right after.
		if (!PassesContext(Spawner, Context))
		{
			return {};
		}
		const FBlueprintActionUiSpec& Spec = Spawner->PrimeDefaultUiSpec(nullptr);
		FNodeSearchMatch Match;
		Match.MenuName = Spec.MenuName.ToString();
		if (Match.MenuName.IsEmpty())
		{
			return {};
		}
		Match.Category = Spec.Category.ToString();
		// The category filter is a case-insensitive substring test on the spawner's category text,
		// and an empty filter skips its test.
		if ((!Query.Category.IsEmpty() && !Match.Category.Contains(Query.Category)) || (!Query.ClassFilter.IsEmpty() && !PassesClassFilter(Spawner, Query.ClassFilter)))
		{
			return {};
		}
		Match.Keywords = Spec.Keywords.ToString();
		Match.Score = ScoreMatch(Query.Needle, Match.MenuName, Match.Keywords);
		if (Match.Score == 0)
		{
			return {};
		}
		Match.Tooltip = FunctionTooltip(FunctionOf(Spawner));
		const UClass* NodeClass = Spawner->NodeClass;
		// The node class name is kept only for classes derived from UEdGraphNode; otherwise the
		// field stays empty and MakeResult leaves it out.
		Match.NodeClassName = NodeClass && NodeClass->IsChildOf(UEdGraphNode::StaticClass()) ? NodeClass->GetName() : FString();
		Match.Spawner = Spawner;
		return Match;
	}

	TSharedPtr<FJsonObject> MakePin(const FString& Name, const TCHAR* Direction)
	{
		TSharedPtr<FJsonObject> Pin = MakeShared<FJsonObject>();
		Pin->SetStringField(TEXT("name"), Name);
		Pin->SetStringField(TEXT("direction"), Direction);
		return Pin;
	}

	TArray<TSharedPtr<FJsonValue>> MakePins(const UFunction* Function)
	{
		TArray<TSharedPtr<FJsonValue>> Pins;
		// Function must not be null; MakeResult calls this only after FunctionOf has found one. A
		// non-pure function gets the exec pins "execute" (input) and "then" (output) ahead of its
		// parameter pins.
		if (!Function->HasAnyFunctionFlags(FUNC_BlueprintPure))
		{
			for (const auto& [Name, Direction] : {TPair<const TCHAR*, const TCHAR*>{TEXT("execute"), TEXT("input")}, {TEXT("then"), TEXT("output")}})
			{
				TSharedPtr<FJsonObject> Pin = MakePin(Name, Direction);
				Pin->SetStringField(TEXT("category"), TEXT("exec"));
				Pins.Add(MakeShared<FJsonValueObject>(Pin));
			}
		}
		// ExcludeSuper limits the walk to the function's own parameter properties, and the return
		// parameter is reported under the fixed name "ReturnValue".
		for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			const FProperty* Parameter = *It;
			const bool bReturn = Parameter->HasAnyPropertyFlags(CPF_ReturnParm);
			const bool bOutput = IsOutputParameter(Parameter);
			TSharedPtr<FJsonObject> Pin = MakePin(bReturn ? FString(TEXT("ReturnValue")) : Parameter->GetName(), bOutput ? TEXT("output") : TEXT("input"));
			Pin->SetStringField(TEXT("type"), PinTypeToString(Parameter));
			// A default comes from the function's "CPP_Default_" metadata for that parameter; a
			// parameter without such metadata gets no default key.
			const FString Default = Function->GetMetaData(*FString::Printf(TEXT("CPP_Default_%s"), *Parameter->GetName()));
			if (!Default.IsEmpty())
			{
				Pin->SetStringField(TEXT("default"), Default);
			}
			Pins.Add(MakeShared<FJsonValueObject>(Pin));
		}
		return Pins;
	}

	TSharedPtr<FJsonObject> MakeResult(const FNodeSearchMatch& Match, bool bIncludePins)
	{
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("name"), Match.MenuName);
		// An empty string is left out of the result instead of being written as an empty field.
		const auto SetIfAny = [&Result](const TCHAR* Key, const FString& Value) { if (!Value.IsEmpty()) Result->SetStringField(Key, Value); };
		SetIfAny(TEXT("node_class"), Match.NodeClassName);
		SetIfAny(TEXT("category"), Match.Category);
		SetIfAny(TEXT("keywords"), Match.Keywords);
		// Only a function spawner gets function_reference and pins; for any other node,
		// include_pins has no effect.
		if (const UFunction* Function = FunctionOf(Match.Spawner))
		{
			TSharedPtr<FJsonObject> Reference = MakeShared<FJsonObject>();
			if (const UClass* Owner = Function->GetOuterUClass())
			{
				Reference->SetStringField(TEXT("member_parent"), Owner->GetPathName());
			}
			Reference->SetStringField(TEXT("member_name"), Function->GetName());
			Result->SetObjectField(TEXT("function_reference"), Reference);
			if (bIncludePins)
			{
				Result->SetArrayField(TEXT("pins"), MakePins(Function));
			}
		}
		SetIfAny(TEXT("tooltip"), Match.Tooltip);
		return Result;
	}
}

bool FSorvanixModule::HandleSearchNodes(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	if (!Args.IsValid())
	{
		return true;
	}
	FNodeQuery Query;
	Query.Needle = SorvanixAssetArgs::GetText(Args, TEXT("query")).ToLower();
	Query.Category = SorvanixAssetArgs::GetText(Args, TEXT("category"));
	Query.ClassFilter = SorvanixAssetArgs::GetText(Args, TEXT("class"));
	const bool bIncludePins = SorvanixAssetArgs::GetBool(Args, TEXT("include_pins"), false);
	const int32 Limit = SorvanixAssetArgs::HoldLimit(SorvanixAssetArgs::GetWholeNumber(Args, TEXT("limit")), DefaultNodeLimit, MaxNodeLimit);
	const FSearchContext Context = ReadContext(SorvanixAssetArgs::GetText(Args, TEXT("blueprint")), SorvanixAssetArgs::GetText(Args, TEXT("graph")));

	TArray<FNodeSearchMatch> Matches;
	for (const auto& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (const UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			if (Spawner)
			{
				if (TOptional<FNodeSearchMatch> Match = MatchSpawner(Spawner, Context, Query))
				{
					Matches.Add(MoveTemp(*Match));
				}
			}
		}
	}
	Matches.Sort([](const FNodeSearchMatch& A, const FNodeSearchMatch& B)
		{
			// Higher scores come first, and ties fall back to menu-name order that ignores case,
			// so "Add" precedes "append" at equal score.
			return A.Score != B.Score ? A.Score > B.Score : A.MenuName.Compare(B.MenuName, ESearchCase::IgnoreCase) < 0;
		});

	TArray<TSharedPtr<FJsonValue>> Results;
	for (int32 Index = 0; Index < FMath::Min(Limit, Matches.Num()); ++Index)
	{
		Results.Add(MakeShared<FJsonValueObject>(MakeResult(Matches[Index], bIncludePins)));
	}
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetNumberField(TEXT("count"), Results.Num());
	// total_matches counts every match, while count holds only the matches returned after the
	// limit.
	Data->SetNumberField(TEXT("total_matches"), Matches.Num());
	Data->SetArrayField(TEXT("results"), MoveTemp(Results));
	SendSuccess(OnComplete, Data);
	return true;
}
