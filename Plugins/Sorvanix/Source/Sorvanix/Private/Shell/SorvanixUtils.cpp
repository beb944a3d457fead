#include "Shell/SorvanixUtils.h"

#include "AnimGraphNode_StateMachineBase.h"
#include "AnimStateNodes.h"
#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "Animation/AnimBlueprint.h"
#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_Composite.h"
#include "K2Node_Tunnel.h"
#include "Misc/CString.h"
#include "Misc/UnicodeForms.h"
#include "Modules/ModuleManager.h"
#include "Shell/SorvanixLoadReport.h"
#include "Shell/SorvanixToolArgs.h"
#include "Templates/Casts.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UObjectGlobals.h"
#include "WidgetBlueprint.h"

namespace SorvanixUtils
{
	namespace
	{
		// The material classes are reached by name, so a look-up also finds the ones that are
		// declared only as data (the material function has no C++ type here).
		const TCHAR* const MaterialClassPath = TEXT("/Script/Engine.Material");
		const TCHAR* const MaterialFunctionClassPath = TEXT("/Script/Engine.MaterialFunction");
		const TCHAR* const MaterialInterfaceClassPath = TEXT("/Script/Engine.MaterialInterface");

		void SortIgnoringCase(TArray<FString>& Texts)
		{
			Texts.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		}

		UClass* FindClassByPath(const TCHAR* ClassPath)
		{
			return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, ClassPath);
		}

		/** The asset name a look-up text ends in: after the last "/", before the first ".". */
		FString ShortAssetName(const FString& Text)
		{
			FString Name = Text;
			int32 Slash = INDEX_NONE;
			if (Name.FindLastChar(TEXT('/'), Slash))
			{
				Name.RightChopInline(Slash + 1);
			}
			int32 Dot = INDEX_NONE;
			if (Name.FindChar(TEXT('.'), Dot))
			{
				Name.LeftInline(Dot);
			}
			return Name.TrimStartAndEnd();
		}

		/** False for a text holding a NUL: the engine's lookups take it as a C string and would read a shorter name. */
		bool ReachesEngineWhole(const FString& Text)
		{
			return FCString::Strlen(*Text) == Text.Len();
		}

		/**
		 * The asset's object path for a package path ("/Game/A/BP_X" -> "/Game/A/BP_X.BP_X"), so the
		 * look-up finds the asset and never the package of the same name; other texts are unchanged.
		 */
		FString AssetObjectPathOf(const FString& Text)
		{
			const FString Trimmed = Text.TrimStartAndEnd();
			int32 Slash = INDEX_NONE;
			if (!Trimmed.StartsWith(TEXT("/")) || !Trimmed.FindLastChar(TEXT('/'), Slash) || Trimmed.Contains(TEXT(".")) || Trimmed.Contains(TEXT("'")))
			{
				return Text;
			}
			const FString AssetName = Trimmed.RightChop(Slash + 1);
			return AssetName.IsEmpty() ? Text : Trimmed + TEXT(".") + AssetName;
		}

		/** The asset a tool call reads or edits: what its package's load lost goes into the call's reply. */
		UObject* Used(UObject* Asset)
		{
			SorvanixLoadReport::NoteUsed(Asset);
			return Asset;
		}

		UObject* LoadAs(UClass* AssetClass, const FString& Text)
		{
			if (!ReachesEngineWhole(Text))
			{
				return nullptr;
			}
			UObject* Loaded = StaticLoadObject(AssetClass, nullptr, *AssetObjectPathOf(Text));
			return Loaded && Loaded->IsA(AssetClass) ? Used(Loaded) : nullptr;
		}

		/**
		 * The one registry asset of AssetClass (or a subclass) named ShortName; null for none or
		 * several. When several bear the name, their object paths go to OutCandidates, sorted.
		 */
		UObject* FindUniqueRegistryAsset(UClass* AssetClass, const FString& ShortName, TArray<FString>* OutCandidates = nullptr)
		{
			if (ShortName.IsEmpty() || !FModuleManager::Get().IsModuleLoaded(TEXT("AssetRegistry")))
			{
				return nullptr;
			}
			FAssetRegistryModule* Module = FModuleManager::GetModulePtr<FAssetRegistryModule>(TEXT("AssetRegistry"));
			if (Module == nullptr)
			{
				return nullptr;
			}
			FARFilter Filter;
			Filter.ClassPaths.Add(FTopLevelAssetPath(AssetClass));
			Filter.bRecursiveClasses = true;
			TArray<FAssetData> Assets;
			Module->Get().GetAssets(Filter, Assets);

			TArray<const FAssetData*> Matches;
			for (const FAssetData& Asset : Assets)
			{
				if (UnicodeForms::SameName(Asset.AssetName.ToString(), ShortName))
				{
					Matches.Add(&Asset);
				}
			}
			if (Matches.Num() == 1)
			{
				UObject* Loaded = Matches[0]->GetAsset();
				return Loaded && Loaded->IsA(AssetClass) ? Used(Loaded) : nullptr;
			}
			if (Matches.Num() > 1 && OutCandidates)
			{
				// The object path is the one form that loads each of them whatever other asset shares its name.
				TArray<FString> Paths;
				for (const FAssetData* Match : Matches)
				{
					Paths.Add(Match->GetObjectPathString());
				}
				SortIgnoringCase(Paths);
				OutCandidates->Append(Paths);
			}
			return nullptr;
		}

		/** FindAssetByPathOrName for a class known by path only; null while that class is not registered. */
		UObject* FindAssetOfNamedClass(const TCHAR* ClassPath, const FString& PathOrName)
		{
			UClass* AssetClass = FindClassByPath(ClassPath);
			return AssetClass ? FindAssetByPathOrName(AssetClass, PathOrName) : nullptr;
		}

		/** The graphs a Blueprint exposes to addresses, in search order. */
		void GetTopLevelGraphs(UBlueprint* Blueprint, TArray<UEdGraph*>& OutGraphs)
		{
			auto AddAll = [&OutGraphs](const TArray<TObjectPtr<UEdGraph>>& Graphs)
			{
				for (UEdGraph* Graph : Graphs)
				{
					if (Graph)
					{
						OutGraphs.Add(Graph);
					}
				}
			};
			AddAll(Blueprint->UbergraphPages);
			AddAll(Blueprint->FunctionGraphs);
			AddAll(Blueprint->MacroGraphs);
			AddAll(Blueprint->EventGraphs);
			for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
			{
				AddAll(Interface.Graphs);
			}
		}

		/**
		 * The state name of the state or conduit that owns Graph as its bound graph, else empty.
		 * Addresses may name a state by its state name, which can differ from its graph's name.
		 */
		FString GetOwningStateName(UEdGraph* Graph)
		{
			UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Graph->GetOuter());
			if (State == nullptr || State->IsA<UAnimStateTransitionNode>() || State->GetBoundGraph() != Graph)
			{
				return FString();
			}
			return State->GetStateName();
		}

		bool NameHasKey(UEdGraph* Graph, const FString& Key)
		{
			return NormalizeGraphName(Graph->GetName()) == Key;
		}

		bool StateNameHasKey(UEdGraph* Graph, const FString& Key)
		{
			const FString StateName = GetOwningStateName(Graph);
			return !StateName.IsEmpty() && NormalizeGraphName(StateName) == Key;
		}

		/** The first child whose name has Key; failing that, the first whose state name has it. */
		UEdGraph* FindChildGraph(UEdGraph* Parent, const FString& Piece)
		{
			const FString Key = NormalizeGraphName(Piece);
			TArray<UEdGraph*> Children;
			GatherSubGraphs(Parent, Children);
			for (UEdGraph* Child : Children)
			{
				if (NameHasKey(Child, Key))
				{
					return Child;
				}
			}
			for (UEdGraph* Child : Children)
			{
				if (StateNameHasKey(Child, Key))
				{
					return Child;
				}
			}
			return nullptr;
		}

		FString StateNameOrEmpty(const UAnimStateNodeBase* State)
		{
			return State ? State->GetStateName() : FString();
		}
	}

	// Assets

	UObject* LoadAssetAtPath(UClass* AssetClass, const FString& Path)
	{
		return AssetClass && !Path.IsEmpty() && !SorvanixToolArgs::HasControlCharacter(Path) ? LoadAs(AssetClass, Path) : nullptr;
	}

	UObject* FindAssetByPathOrName(UClass* AssetClass, const FString& PathOrName)
	{
		// A name holding a control character names no asset: cut at a NUL it would name another one.
		if (AssetClass == nullptr || SorvanixToolArgs::HasControlCharacter(PathOrName))
		{
			return nullptr;
		}
		if (UObject* Loaded = LoadAs(AssetClass, PathOrName))
		{
			return Loaded;
		}
		return FindUniqueRegistryAsset(AssetClass, ShortAssetName(PathOrName));
	}

	UBlueprint* FindBlueprint(const FString& PathOrName, TArray<FString>* OutSuggestions)
	{
		if (SorvanixToolArgs::HasControlCharacter(PathOrName))
		{
			return nullptr;
		}
		UClass* BlueprintClass = UBlueprint::StaticClass();
		if (UObject* Loaded = LoadAs(BlueprintClass, PathOrName))
		{
			return (UBlueprint*)Loaded;
		}
		// A generated class's path ("..._C") names its Blueprint.
		FString Stripped = PathOrName;
		if (Stripped.EndsWith(TEXT("_C"), ESearchCase::IgnoreCase))
		{
			Stripped.LeftChopInline(2);
			if (UObject* Loaded = LoadAs(BlueprintClass, Stripped))
			{
				return (UBlueprint*)Loaded;
			}
		}
		return (UBlueprint*)FindUniqueRegistryAsset(BlueprintClass, ShortAssetName(Stripped), OutSuggestions);
	}

	UWidgetBlueprint* FindWidgetBlueprint(const FString& PathOrName)
	{
		return Cast<UWidgetBlueprint>(FindBlueprint(PathOrName));
	}

	UMaterial* FindMaterial(const FString& PathOrName)
	{
		UObject* Found = FindAssetOfNamedClass(MaterialClassPath, PathOrName);
		if (Found == nullptr)
		{
			UClass* MaterialClass = FindClassByPath(MaterialClassPath);
			UObject* Interface = FindAssetOfNamedClass(MaterialInterfaceClassPath, PathOrName);
			Found = MaterialClass && Interface && Interface->IsA(MaterialClass) ? Interface : nullptr;
		}
		return reinterpret_cast<UMaterial*>(Found);
	}

	UMaterialFunction* FindMaterialFunction(const FString& PathOrName)
	{
		return reinterpret_cast<UMaterialFunction*>(FindAssetOfNamedClass(MaterialFunctionClassPath, PathOrName));
	}

	UMaterialInterface* FindMaterialInterface(const FString& PathOrName)
	{
		return reinterpret_cast<UMaterialInterface*>(FindAssetOfNamedClass(MaterialInterfaceClassPath, PathOrName));
	}

	// Types

	UObject* FindTypeByName(UClass* TypeClass, const FString& NameOrPath, const TArray<FString>& Packages, FString* OutError, const FString& Label)
	{
		if (NameOrPath.Contains(TEXT("/")))
		{
			UObject* Found = ReachesEngineWhole(NameOrPath) ? StaticFindObject(TypeClass, nullptr, *NameOrPath) : nullptr;
			if (Found == nullptr && OutError)
			{
				*OutError = FString::Printf(TEXT("%s not found: %s"), *Label, *EscapeControlCharacters(NameOrPath));
			}
			return Found;
		}
		if (ReachesEngineWhole(NameOrPath))
		{
			for (const FString& Package : Packages)
			{
				if (UObject* Found = StaticFindObject(TypeClass, nullptr, *(Package + TEXT(".") + NameOrPath)))
				{
					return Found;
				}
			}
			// The listed packages only decide between types of one name; like the engine, any loaded
			// module's type is found by its short name (AIController lives in AIModule).
			if (UObject* Found = StaticFindFirstObject(TypeClass, *NameOrPath, EFindFirstObjectOptions::NativeFirst))
			{
				return Found;
			}
		}
		if (OutError)
		{
			*OutError = FString::Printf(TEXT("%s not found by short name: %s"), *Label, *EscapeControlCharacters(NameOrPath));
		}
		return nullptr;
	}

	// Graphs

	UEdGraph* FindAnimGraph(UBlueprint* Blueprint)
	{
		if (Cast<UAnimBlueprint>(Blueprint) == nullptr)
		{
			return nullptr;
		}
		UEdGraph* First = nullptr;
		for (UEdGraph* Graph : Blueprint->FunctionGraphs)
		{
			if (Cast<UAnimationGraph>(Graph) == nullptr)
			{
				continue;
			}
			if (Graph->GetName().Equals(TEXT("AnimGraph"), ESearchCase::IgnoreCase))
			{
				return Graph;
			}
			if (First == nullptr)
			{
				First = Graph;
			}
		}
		return First;
	}

	void GatherSubGraphs(UEdGraph* Graph, TArray<UEdGraph*>& OutGraphs)
	{
		if (Graph == nullptr)
		{
			return;
		}
		// A set beside the list: a state machine lists thousands of graphs, each bound to a node too.
		TSet<UEdGraph*> Listed(OutGraphs);
		auto AddOnce = [&OutGraphs, &Listed](UEdGraph* Child)
		{
			bool bListed = true;
			if (Child)
			{
				Listed.Add(Child, &bListed);
			}
			if (!bListed)
			{
				OutGraphs.Add(Child);
			}
		};
		for (UEdGraph* Child : Graph->SubGraphs)
		{
			AddOnce(Child);
		}
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (UAnimGraphNode_StateMachineBase* Machine = Cast<UAnimGraphNode_StateMachineBase>(Node))
			{
				AddOnce(Machine->EditorStateMachineGraph);
			}
			else if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
			{
				AddOnce(Transition->BoundGraph);
				AddOnce(Transition->CustomTransitionGraph);
			}
			else if (UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node))
			{
				AddOnce(State->GetBoundGraph());
			}
		}
	}

	void CollectGraphsRecursive(UEdGraph* Graph, const FString& ParentPath, TMap<UEdGraph*, FString>& OutPaths)
	{
		if (Graph == nullptr || OutPaths.Contains(Graph))
		{
			return;
		}
		const FString Path = ParentPath.IsEmpty() ? Graph->GetName() : ParentPath + TEXT("/") + Graph->GetName();
		OutPaths.Add(Graph, Path);
		TArray<UEdGraph*> Children;
		GatherSubGraphs(Graph, Children);
		for (UEdGraph* Child : Children)
		{
			CollectGraphsRecursive(Child, Path, OutPaths);
		}
	}

	UEdGraphPin* GetStateEntryOutputPin(const UAnimStateEntryNode* EntryNode)
	{
		return EntryNode && EntryNode->Pins.Num() > 0 ? (UEdGraphPin*)EntryNode->Pins[0] : nullptr;
	}

	// Graph addresses

	FString NormalizeGraphName(const FString& Name)
	{
		FString Key = Name.Replace(TEXT(" "), TEXT("_"));
		Key.TrimStartAndEndInline();
		return Key.ToLower();
	}

	bool ParseTransitionAddress(const FString& Text, FString& OutFrom, FString& OutTo, bool& bOutHasIndex, int32& OutIndex, bool& bOutBlend)
	{
		bOutHasIndex = false;
		OutIndex = 1;
		bOutBlend = false;
		const int32 Arrow = Text.Find(TEXT("->"), ESearchCase::CaseSensitive);
		if (Arrow == INDEX_NONE)
		{
			return false;
		}
		OutFrom = Text.Left(Arrow).TrimStartAndEnd();
		OutTo = Text.Mid(Arrow + 2).TrimStartAndEnd();

		// The blend marker is taken off first, so an index written after it stays part of the name.
		int32 At = INDEX_NONE;
		if (OutTo.FindLastChar(TEXT('@'), At) && OutTo.Mid(At + 1).TrimStartAndEnd().ToLower() == TEXT("blend"))
		{
			bOutBlend = true;
			OutTo = OutTo.Left(At).TrimStartAndEnd();
		}
		int32 Hash = INDEX_NONE;
		if (OutTo.FindLastChar(TEXT('#'), Hash))
		{
			const FString Number = OutTo.Mid(Hash + 1).TrimStartAndEnd();
			if (!Number.IsEmpty() && Number.IsNumeric())
			{
				bOutHasIndex = true;
				OutIndex = FCString::Atoi(*Number);
				OutTo = OutTo.Left(Hash).TrimStartAndEnd();
			}
		}
		return !OutFrom.IsEmpty() && !OutTo.IsEmpty();
	}

	void FindTransitionsBetween(UEdGraph* MachineGraph, const FString& From, const FString& To, TArray<UAnimStateTransitionNode*>& OutTransitions)
	{
		if (Cast<UAnimationStateMachineGraph>(MachineGraph) == nullptr)
		{
			return;
		}
		const FString FromKey = NormalizeGraphName(From);
		const FString ToKey = NormalizeGraphName(To);
		for (UEdGraphNode* Node : MachineGraph->Nodes)
		{
			UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node);
			if (Transition == nullptr)
			{
				continue;
			}
			if (NormalizeGraphName(StateNameOrEmpty(Transition->GetPreviousState())) == FromKey
				&& NormalizeGraphName(StateNameOrEmpty(Transition->GetNextState())) == ToKey)
			{
				OutTransitions.Add(Transition);
			}
		}
	}

	UEdGraph* FindTransitionGraph(UEdGraph* MachineGraph, const FString& TransitionText, TArray<FString>* OutSuggestions)
	{
		FString From;
		FString To;
		bool bHasIndex = false;
		int32 Index = 1;
		bool bBlend = false;
		if (!ParseTransitionAddress(TransitionText, From, To, bHasIndex, Index, bBlend))
		{
			return nullptr;
		}
		TArray<UAnimStateTransitionNode*> Transitions;
		FindTransitionsBetween(MachineGraph, From, To, Transitions);
		if (Transitions.Num() == 0)
		{
			return nullptr;
		}
		UAnimStateTransitionNode* Taken = nullptr;
		if (!bHasIndex)
		{
			if (Transitions.Num() > 1)
			{
				if (OutSuggestions)
				{
					for (int32 Number = 1; Number <= Transitions.Num(); ++Number)
					{
						// A blend address keeps its marker, and only a transition with a blend graph can answer it.
						if (!bBlend)
						{
							OutSuggestions->Add(FString::Printf(TEXT("%s->%s#%d"), *From, *To, Number));
						}
						else if (Transitions[Number - 1]->CustomTransitionGraph)
						{
							OutSuggestions->Add(FString::Printf(TEXT("%s->%s#%d@blend"), *From, *To, Number));
						}
					}
				}
				return nullptr;
			}
			Taken = Transitions[0];
		}
		else
		{
			if (Index < 1 || Index > Transitions.Num())
			{
				return nullptr;
			}
			Taken = Transitions[Index - 1];
		}
		return bBlend ? Taken->CustomTransitionGraph : Taken->BoundGraph;
	}

	UK2Node_Tunnel* FindMacroTunnel(const UEdGraph* Graph, bool bEntry)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			UK2Node_Tunnel* Tunnel = Cast<UK2Node_Tunnel>(Node);
			if (Tunnel && !Tunnel->IsA<UK2Node_Composite>() && (bEntry ? Tunnel->bCanHaveOutputs : Tunnel->bCanHaveInputs))
			{
				return Tunnel;
			}
		}
		return nullptr;
	}

	namespace
	{
		/** "Top/Child/A->B": a walk from a top-level graph down through child graphs or transitions. */
		UEdGraph* FindGraphByWalk(const TArray<UEdGraph*>& TopLevel, const FString& Address, TArray<FString>* OutSuggestions)
		{
			TArray<FString> Pieces;
			Address.ParseIntoArray(Pieces, TEXT("/"), true);
			if (Pieces.Num() == 0)
			{
				return nullptr;
			}
			const FString FirstKey = NormalizeGraphName(Pieces[0]);
			UEdGraph* Current = nullptr;
			for (UEdGraph* Graph : TopLevel)
			{
				if (NameHasKey(Graph, FirstKey))
				{
					Current = Graph;
					break;
				}
			}
			for (int32 PieceIndex = 1; Current && PieceIndex < Pieces.Num(); ++PieceIndex)
			{
				const FString& Piece = Pieces[PieceIndex];
				Current = Piece.Contains(TEXT("->")) ? FindTransitionGraph(Current, Piece, OutSuggestions) : FindChildGraph(Current, Piece);
			}
			return Current;
		}

		/** "A->B": the one transition of that name in any state machine under the animation graph. */
		UEdGraph* FindTransitionAnywhere(UBlueprint* Blueprint, const FString& Address, TArray<FString>* OutSuggestions)
		{
			UEdGraph* AnimGraph = FindAnimGraph(Blueprint);
			if (AnimGraph == nullptr)
			{
				return nullptr;
			}
			TMap<UEdGraph*, FString> Paths;
			CollectGraphsRecursive(AnimGraph, FString(), Paths);
			TArray<UEdGraph*> Found;
			TArray<FString> Candidates;
			for (const TPair<UEdGraph*, FString>& Entry : Paths)
			{
				if (Cast<UAnimationStateMachineGraph>(Entry.Key) == nullptr)
				{
					continue;
				}
				TArray<FString> MachineCandidates;
				if (UEdGraph* Graph = FindTransitionGraph(Entry.Key, Address, &MachineCandidates))
				{
					Found.AddUnique(Graph);
				}
				Candidates.Append(MachineCandidates);
			}
			if (Found.Num() == 1)
			{
				return Found[0];
			}
			if (Found.Num() == 0 && OutSuggestions && Candidates.Num() > 0)
			{
				SortIgnoringCase(Candidates);
				OutSuggestions->Append(Candidates);
			}
			return nullptr;
		}

		/** A top-level graph by exact name, else the one nested graph by its name key, else by its state's name. */
		UEdGraph* FindGraphByName(const TArray<UEdGraph*>& TopLevel, const FString& Address, TArray<FString>* OutSuggestions)
		{
			for (UEdGraph* Graph : TopLevel)
			{
				if (Graph->GetName().Equals(Address, ESearchCase::IgnoreCase))
				{
					return Graph;
				}
			}
			TMap<UEdGraph*, FString> Paths;
			for (UEdGraph* Graph : TopLevel)
			{
				CollectGraphsRecursive(Graph, FString(), Paths);
			}
			const FString Key = NormalizeGraphName(Address);
			TArray<UEdGraph*> Matches;
			TArray<FString> MatchPaths;
			for (bool bByStateName : {false, true})
			{
				for (const TPair<UEdGraph*, FString>& Entry : Paths)
				{
					if (bByStateName ? StateNameHasKey(Entry.Key, Key) : NameHasKey(Entry.Key, Key))
					{
						Matches.Add(Entry.Key);
						MatchPaths.Add(Entry.Value);
					}
				}
				if (Matches.Num() > 0)
				{
					break;
				}
			}
			if (Matches.Num() == 1)
			{
				return Matches[0];
			}
			if (Matches.Num() > 1 && OutSuggestions)
			{
				SortIgnoringCase(MatchPaths);
				OutSuggestions->Append(MatchPaths);
			}
			return nullptr;
		}
	}

	/*
	 * Address forms, told apart in this order:
	 *  - empty: the animation graph, else the first ubergraph page;
	 *  - with "/": a walk from a top-level graph down through child graphs or transitions;
	 *  - with "->": a transition in any state machine under the animation graph;
	 *  - anything else: a top-level graph by exact name, else one nested graph by its name key.
	 * Nested graphs are also matched by the name of the state that owns them.
	 */
	UEdGraph* FindGraph(UBlueprint* Blueprint, const FString& Address, TArray<FString>* OutSuggestions)
	{
		if (Blueprint == nullptr)
		{
			return nullptr;
		}
		if (Address.IsEmpty())
		{
			if (UEdGraph* AnimGraph = FindAnimGraph(Blueprint))
			{
				return AnimGraph;
			}
			return Blueprint->UbergraphPages.Num() > 0 ? (UEdGraph*)Blueprint->UbergraphPages[0] : nullptr;
		}
		TArray<UEdGraph*> TopLevel;
		GetTopLevelGraphs(Blueprint, TopLevel);
		if (Address.Contains(TEXT("/")))
		{
			return FindGraphByWalk(TopLevel, Address, OutSuggestions);
		}
		if (Address.Contains(TEXT("->")))
		{
			return FindTransitionAnywhere(Blueprint, Address, OutSuggestions);
		}
		return FindGraphByName(TopLevel, Address, OutSuggestions);
	}

	// Pin types

	namespace
	{
		struct FScalarType
		{
			const TCHAR* Text;
			const FName* Category;
			const FName* SubCategory;
		};

		struct FReflectedKind
		{
			const TCHAR* Kind;
			const FName* Category;
			UClass* (*TypeClass)();
			const TCHAR* Label;
			const TArray<FString>* Packages;
		};

		const TArray<FString>& ClassPackages()
		{
			// Widget classes are named by their short names as often as engine ones ("object:TextBlock").
			static const TArray<FString> Packages = {TEXT("/Script/Engine"), TEXT("/Script/CoreUObject"), TEXT("/Script/UMG")};
			return Packages;
		}

		const TArray<FString>& StructPackages()
		{
			static const TArray<FString> Packages = {TEXT("/Script/CoreUObject"), TEXT("/Script/Engine")};
			return Packages;
		}

		const TArray<FString>& EnumPackages()
		{
			static const TArray<FString> Packages = {TEXT("/Script/Engine")};
			return Packages;
		}

		UClass* ClassOfClasses() { return UClass::StaticClass(); }
		UClass* ClassOfStructs() { return UScriptStruct::StaticClass(); }
		UClass* ClassOfEnums() { return UEnum::StaticClass(); }

		const FScalarType* FindScalar(const FString& LowerText)
		{
			static const FScalarType Scalars[] = {
				{TEXT("bool"), &UEdGraphSchema_K2::PC_Boolean, nullptr},
				{TEXT("byte"), &UEdGraphSchema_K2::PC_Byte, nullptr},
				{TEXT("int"), &UEdGraphSchema_K2::PC_Int, nullptr},
				{TEXT("int64"), &UEdGraphSchema_K2::PC_Int64, nullptr},
				{TEXT("float"), &UEdGraphSchema_K2::PC_Real, &UEdGraphSchema_K2::PC_Float},
				{TEXT("double"), &UEdGraphSchema_K2::PC_Real, &UEdGraphSchema_K2::PC_Double},
				{TEXT("string"), &UEdGraphSchema_K2::PC_String, nullptr},
				{TEXT("name"), &UEdGraphSchema_K2::PC_Name, nullptr},
				{TEXT("text"), &UEdGraphSchema_K2::PC_Text, nullptr},
			};
			for (const FScalarType& Scalar : Scalars)
			{
				if (LowerText.Equals(Scalar.Text, ESearchCase::CaseSensitive))
				{
					return &Scalar;
				}
			}
			return nullptr;
		}

		const FReflectedKind* FindReflectedKind(const FString& LowerKind)
		{
			static const FReflectedKind Kinds[] = {
				{TEXT("object"), &UEdGraphSchema_K2::PC_Object, &ClassOfClasses, TEXT("Class"), &ClassPackages()},
				{TEXT("softobject"), &UEdGraphSchema_K2::PC_SoftObject, &ClassOfClasses, TEXT("Class"), &ClassPackages()},
				{TEXT("class"), &UEdGraphSchema_K2::PC_Class, &ClassOfClasses, TEXT("Class"), &ClassPackages()},
				{TEXT("struct"), &UEdGraphSchema_K2::PC_Struct, &ClassOfStructs, TEXT("Struct"), &StructPackages()},
				{TEXT("enum"), &UEdGraphSchema_K2::PC_Byte, &ClassOfEnums, TEXT("Enum"), &EnumPackages()},
			};
			for (const FReflectedKind& Kind : Kinds)
			{
				if (LowerKind.Equals(Kind.Kind, ESearchCase::CaseSensitive))
				{
					return &Kind;
				}
			}
			return nullptr;
		}

		void SetError(FString* OutError, const FString& Message)
		{
			if (OutError)
			{
				*OutError = Message;
			}
		}

		/** Whether Lower starts with Keyword and "<" and Trimmed ends with ">"; the trimmed text between them goes to OutInner. */
		bool MatchContainerKeyword(const FString& Trimmed, const FString& Lower, const TCHAR* Keyword, FString& OutInner)
		{
			const FString Opening = FString(Keyword) + TEXT("<");
			if (!Lower.StartsWith(Opening, ESearchCase::CaseSensitive) || !Trimmed.EndsWith(TEXT(">"), ESearchCase::CaseSensitive))
			{
				return false;
			}
			const int32 Start = Opening.Len();
			const int32 Length = Trimmed.Len() - 1 - Start;
			OutInner = Length > 0 ? Trimmed.Mid(Start, Length).TrimStartAndEnd() : FString();
			return true;
		}

		/** The first comma of Text outside every pair of angle brackets, or INDEX_NONE. */
		int32 FindTopLevelComma(const FString& Text)
		{
			int32 Depth = 0;
			for (int32 Index = 0; Index < Text.Len(); ++Index)
			{
				const TCHAR Char = Text[Index];
				if (Char == TEXT('<'))
				{
					++Depth;
				}
				else if (Char == TEXT('>'))
				{
					--Depth;
				}
				else if (Char == TEXT(',') && Depth == 0)
				{
					return Index;
				}
			}
			return INDEX_NONE;
		}

		/** Pin types cannot hold a container inside a container; such a type is refused rather than flattened. */
		bool RefuseNestedContainer(const FEdGraphPinType& Inner, const FString& Trimmed, FString* OutError)
		{
			if (!Inner.IsContainer())
			{
				return false;
			}
			SetError(OutError, FString::Printf(TEXT("Nested containers are not supported: %s"), *EscapeControlCharacters(Trimmed)));
			return true;
		}

		/** Whether Text is written as a container ("array<...>", "...[]", "set<...>", "map<...>"). */
		bool IsContainerText(const FString& Text)
		{
			const FString Trimmed = Text.TrimStartAndEnd();
			const FString Lower = Trimmed.ToLower();
			FString Inner;
			return Trimmed.EndsWith(TEXT("[]"), ESearchCase::CaseSensitive) || MatchContainerKeyword(Trimmed, Lower, TEXT("array"), Inner)
				|| MatchContainerKeyword(Trimmed, Lower, TEXT("tarray"), Inner) || MatchContainerKeyword(Trimmed, Lower, TEXT("set"), Inner)
				|| MatchContainerKeyword(Trimmed, Lower, TEXT("tset"), Inner) || MatchContainerKeyword(Trimmed, Lower, TEXT("map"), Inner)
				|| MatchContainerKeyword(Trimmed, Lower, TEXT("tmap"), Inner);
		}

		/**
		 * The type inside a container: a container there is refused before it is parsed, so the
		 * parse goes one level deep however deep the text nests.
		 */
		FEdGraphPinType ParseContainedType(const FString& ElementText, const FString& Trimmed, FString* OutError)
		{
			if (IsContainerText(ElementText))
			{
				SetError(OutError, FString::Printf(TEXT("Nested containers are not supported: %s"), *EscapeControlCharacters(Trimmed)));
				return FEdGraphPinType();
			}
			return ParsePinTypeString(ElementText, OutError);
		}

		FEdGraphPinType ParseElementInto(const FString& ElementText, EPinContainerType Container, const FString& Trimmed, FString* OutError)
		{
			FEdGraphPinType Element = ParseContainedType(ElementText, Trimmed, OutError);
			if (Element.PinCategory.IsNone() || RefuseNestedContainer(Element, Trimmed, OutError))
			{
				return FEdGraphPinType();
			}
			Element.ContainerType = Container;
			return Element;
		}
	}

	FEdGraphPinType ParsePinTypeString(const FString& TypeText, FString* OutError)
	{
		const FString Trimmed = TypeText.TrimStartAndEnd();
		if (Trimmed.IsEmpty())
		{
			SetError(OutError, TEXT("Type string is empty"));
			return FEdGraphPinType();
		}
		const FString Lower = Trimmed.ToLower();
		FString Inner;

		if (MatchContainerKeyword(Trimmed, Lower, TEXT("array"), Inner) || MatchContainerKeyword(Trimmed, Lower, TEXT("tarray"), Inner))
		{
			return ParseElementInto(Inner, EPinContainerType::Array, Trimmed, OutError);
		}
		if (Trimmed.EndsWith(TEXT("[]"), ESearchCase::CaseSensitive))
		{
			return ParseElementInto(Trimmed.LeftChop(2).TrimStartAndEnd(), EPinContainerType::Array, Trimmed, OutError);
		}
		if (MatchContainerKeyword(Trimmed, Lower, TEXT("set"), Inner) || MatchContainerKeyword(Trimmed, Lower, TEXT("tset"), Inner))
		{
			return ParseElementInto(Inner, EPinContainerType::Set, Trimmed, OutError);
		}
		if (MatchContainerKeyword(Trimmed, Lower, TEXT("map"), Inner) || MatchContainerKeyword(Trimmed, Lower, TEXT("tmap"), Inner))
		{
			const int32 Comma = FindTopLevelComma(Inner);
			if (Comma == INDEX_NONE)
			{
				SetError(OutError, FString::Printf(TEXT("map needs 'key,value' (e.g. map<int,string>): %s"), *EscapeControlCharacters(Trimmed)));
				return FEdGraphPinType();
			}
			FEdGraphPinType Key = ParseContainedType(Inner.Left(Comma).TrimStartAndEnd(), Trimmed, OutError);
			if (Key.PinCategory.IsNone() || RefuseNestedContainer(Key, Trimmed, OutError))
			{
				return FEdGraphPinType();
			}
			const FEdGraphPinType Value = ParseContainedType(Inner.Mid(Comma + 1).TrimStartAndEnd(), Trimmed, OutError);
			if (Value.PinCategory.IsNone() || RefuseNestedContainer(Value, Trimmed, OutError))
			{
				return FEdGraphPinType();
			}
			Key.PinValueType = FEdGraphTerminalType::FromPinType(Value);
			Key.ContainerType = EPinContainerType::Map;
			return Key;
		}

		if (const FScalarType* Scalar = FindScalar(Lower))
		{
			FEdGraphPinType Result;
			Result.PinCategory = *Scalar->Category;
			if (Scalar->SubCategory)
			{
				Result.PinSubCategory = *Scalar->SubCategory;
			}
			return Result;
		}

		int32 Colon = INDEX_NONE;
		if (!Trimmed.FindChar(TEXT(':'), Colon))
		{
			SetError(OutError, FString::Printf(TEXT("Unrecognized type string: %s"), *EscapeControlCharacters(Trimmed)));
			return FEdGraphPinType();
		}
		const FString Kind = Trimmed.Left(Colon).ToLower().TrimStartAndEnd();
		const FString Path = Trimmed.Mid(Colon + 1).TrimStartAndEnd();
		if (Path.IsEmpty())
		{
			SetError(OutError, FString::Printf(TEXT("Missing path after '%s:'"), *EscapeControlCharacters(Kind)));
			return FEdGraphPinType();
		}
		const FReflectedKind* Reflected = FindReflectedKind(Kind);
		if (Reflected == nullptr)
		{
			SetError(OutError, FString::Printf(TEXT("Unrecognized type string: %s"), *EscapeControlCharacters(Trimmed)));
			return FEdGraphPinType();
		}
		UObject* Type = FindTypeByName(Reflected->TypeClass(), Path, *Reflected->Packages, OutError, Reflected->Label);
		if (Type == nullptr)
		{
			return FEdGraphPinType();
		}
		FEdGraphPinType Result;
		Result.PinCategory = *Reflected->Category;
		Result.PinSubCategoryObject = Type;
		return Result;
	}

	// Messages

	FString EscapeControlCharacters(const FString& Text)
	{
		static const TCHAR HexDigits[] = TEXT("0123456789abcdef");
		FString Shown;
		Shown.Reserve(Text.Len());
		for (const TCHAR Char : Text)
		{
			if (Char >= 0x20 && Char != 0x7F)
			{
				Shown.AppendChar(Char);
				continue;
			}
			const TCHAR Escape[] = {TEXT('\\'), TEXT('u'), TEXT('0'), TEXT('0'), HexDigits[(Char >> 4) & 0xF], HexDigits[Char & 0xF]};
			Shown.Append(Escape, 6);
		}
		return Shown;
	}
}

FString SorvanixUtils::PinNameText(const UEdGraphPin* Pin)
{
	return Pin->PinName.IsNone() ? FString() : Pin->PinName.ToString();
}
