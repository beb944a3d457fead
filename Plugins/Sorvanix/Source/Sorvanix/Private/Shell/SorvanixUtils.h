#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphPin.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"

class UAnimStateEntryNode;
class UAnimStateTransitionNode;
class UBlueprint;
class UEdGraph;
class UEdGraphPin;
class UK2Node_Tunnel;
class UMaterial;
class UMaterialFunction;
class UMaterialInterface;
class UObject;
class UWidgetBlueprint;

/**
 * Look-ups shared by the tools: assets by path or name, graphs by their address, pin types from
 * text. They keep no state, log nothing and run on the game thread. A null result means nothing
 * (or more than one candidate) fitted; callers make their own error replies. Suggestion lists are
 * only ever appended to.
 */
namespace SorvanixUtils
{
	/**
	 * A Blueprint (any kind) by object path, package path, generated-class path or unique asset name.
	 * A name that several Blueprints bear finds none; their object paths are appended to
	 * OutSuggestions, sorted.
	 */
	UBlueprint* FindBlueprint(const FString& PathOrName, TArray<FString>* OutSuggestions = nullptr);
	/** As FindBlueprint, but only a Widget Blueprint. */
	UWidgetBlueprint* FindWidgetBlueprint(const FString& PathOrName);

	/**
	 * A widget class by designer name ("TextBlock", "text block", "canvas_panel") or by the path of a
	 * Widget Blueprint (its generated class). One exact match wins, else a single class whose name
	 * starts with the name, else a single one containing it; otherwise null, and OutSuggestions (when
	 * given) gets the prefix matches or, when none, the substring matches. Never the abstract,
	 * hidden, deprecated or dropdown-hidden classes, nor UserWidget itself.
	 */
	UClass* ResolveWidgetClass(const FString& Name, TArray<FString>* OutSuggestions = nullptr);
	/** Name without blanks and underscores, trimmed and lower-cased. */
	FString NormalizeWidgetClassName(const FString& Name);

	/**
	 * Material look-ups. The material classes are looked up by their engine names
	 * ("/Script/Engine.Material", ...) rather than through their C++ types, so these find nothing
	 * while no such class is registered. The returned pointer is the object's own address: every
	 * engine object class derives from UObject alone, at offset zero.
	 */
	UMaterial* FindMaterial(const FString& PathOrName);
	UMaterialFunction* FindMaterialFunction(const FString& PathOrName);
	/** A material or a material instance. */
	UMaterialInterface* FindMaterialInterface(const FString& PathOrName);

	/**
	 * The material expression class a friendly name ("Texture Sample", "multiply") stands for: an
	 * exact match, else the one class it begins, else the one class that contains it. Null when that
	 * decides nothing; the candidates' short names are then appended to OutSuggestions.
	 */
	UClass* ResolveMaterialExpressionClass(const FString& Name, TArray<FString>* OutSuggestions = nullptr);
	/** The matching key of an expression name: no blanks or underscores, trimmed, lower case. */
	FString NormalizeExpressionName(const FString& Name);

	/** The animation graph of an Animation Blueprint: the one named "AnimGraph", else the first; null for other Blueprints. */
	UEdGraph* FindAnimGraph(UBlueprint* Blueprint);
	/** Adds Graph and every graph nested below it to OutPaths (depth first, each graph once, first route wins). */
	void CollectGraphsRecursive(UEdGraph* Graph, const FString& ParentPath, TMap<UEdGraph*, FString>& OutPaths);
	/** The output pin of a state machine's entry node. */
	UEdGraphPin* GetStateEntryOutputPin(const UAnimStateEntryNode* EntryNode);
	/**
	 * A pin's name as the engine's text writes it and the graph tools take it: empty for an unnamed
	 * pin (FlipFlop's execution input), never "None".
	 */
	FString PinNameText(const UEdGraphPin* Pin);

	/** The first node of Graph of class TNode (or a subclass), or null. */
	template <typename TNode>
	TNode* FindFirstNode(const UEdGraph* Graph)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (TNode* Typed = Cast<TNode>(Node))
			{
				return Typed;
			}
		}
		return nullptr;
	}
	/** A macro graph's entry tunnel (bEntry: the one that may have outputs) or exit tunnel; collapsed-graph nodes never count. */
	UK2Node_Tunnel* FindMacroTunnel(const UEdGraph* Graph, bool bEntry);

	/** The graph of Blueprint that Address names; see the address forms in SorvanixUtils.cpp. */
	UEdGraph* FindGraph(UBlueprint* Blueprint, const FString& Address, TArray<FString>* OutSuggestions = nullptr);

	/**
	 * Text as an error message quotes it: each control character (U+0000-U+001F, U+007F) written as
	 * \u00XX, so a NUL or a line break the caller sent stays visible and the message never reads as
	 * the name of another, existing asset.
	 */
	FString EscapeControlCharacters(const FString& Text);
	/** The pin type a type text names ("int", "object:Actor", "map<name,int>", ...); an empty category and a reason on failure. */
	FEdGraphPinType ParsePinTypeString(const FString& TypeText, FString* OutError = nullptr);

	// The building blocks below are used by the look-ups above and by their tests.

	/** One load attempt of the text, then a unique asset name through the registry; the result is of AssetClass (or a subclass). */
	UObject* FindAssetByPathOrName(UClass* AssetClass, const FString& PathOrName);

	/**
	 * The asset of AssetClass (or a subclass) a path names, the package path ("/Game/A/AM_X") and
	 * the object path ("/Game/A/AM_X.AM_X") alike: the one path reader of the tools. Null for no
	 * such asset, and for a text holding a control character.
	 */
	UObject* LoadAssetAtPath(UClass* AssetClass, const FString& Path);

	template <class T>
	T* FindAssetByPathOrName(const FString& PathOrName)
	{
		return (T*)FindAssetByPathOrName(T::StaticClass(), PathOrName);
	}

	/** A loaded type of TypeClass by path, or by short name (first in Packages, then in any loaded module); OutError says why not. */
	UObject* FindTypeByName(UClass* TypeClass, const FString& NameOrPath, const TArray<FString>& Packages, FString* OutError, const FString& Label);

	template <class T>
	T* FindTypeByName(const FString& NameOrPath, const TArray<FString>& Packages, FString* OutError, const FString& Label)
	{
		return (T*)FindTypeByName(T::StaticClass(), NameOrPath, Packages, OutError, Label);
	}

	/** Appends the graphs nested directly in Graph (sub-graphs, then the graphs its nodes own), skipping ones already listed. */
	void GatherSubGraphs(UEdGraph* Graph, TArray<UEdGraph*>& OutGraphs);

	/** The key names are compared by: blanks become "_", trimmed, lower-cased. */
	FString NormalizeGraphName(const FString& Name);

	/** Splits "From->To[#N][@blend]"; false unless both names are present. */
	bool ParseTransitionAddress(const FString& Text, FString& OutFrom, FString& OutTo, bool& bOutHasIndex, int32& OutIndex, bool& bOutBlend);

	/** Appends the transitions of a state-machine graph leading from the state From to the state To, in node order. */
	void FindTransitionsBetween(UEdGraph* MachineGraph, const FString& From, const FString& To, TArray<UAnimStateTransitionNode*>& OutTransitions);

	/** The rule (or custom blend) graph a transition text names in one state-machine graph. */
	UEdGraph* FindTransitionGraph(UEdGraph* MachineGraph, const FString& TransitionText, TArray<FString>* OutSuggestions);
}
