#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UBlueprint;
class UObject;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UFunction;
class UClass;
class FCompilerResultsLog;

/**
 * The Blueprint compiler's checks: it validates a Blueprint's parent, members and every node of
 * every graph, writes one message per finding into the results log (naming the node with "@@"),
 * and sets the Blueprint's Status from what it found. Game thread only.
 */
class FKismetCompilerContext
{
public:
	FKismetCompilerContext(UBlueprint* InBlueprint, FCompilerResultsLog& InMessageLog);

	/** Runs every check; returns the status it gave the Blueprint. */
	uint8 Compile();

	/** Validates Blueprint into Results, sets its Status and refreshes its entry of the action database. */
	static void CompileBlueprint(UBlueprint* Blueprint, FCompilerResultsLog& Results);

	/** A check another module adds to every compile (animation rules, ...). */
	using FExtraValidator = TFunction<void(UBlueprint* Blueprint, FCompilerResultsLog& Results)>;
	/** Runs after the built-in checks and before Status is set, in registration order; the same name replaces. */
	static void RegisterExtraValidator(FName ValidatorName, FExtraValidator Validator);
	static void UnregisterExtraValidator(FName ValidatorName);

	/** Graph kinds that decide which nodes a graph may hold. */
	enum class EGraphKind : uint8
	{
		EventGraph,
		Function,
		Macro,
		DelegateSignature,
		Animation,
	};

private:
	void ValidateParentClass();
	void ValidateMemberNames();
	void ValidateVariables();
	void ValidateComponents();
	void ValidateInterfaces();
	void ValidateEvents(const TArray<UEdGraph*>& Graphs);
	void ValidateGraph(UEdGraph* Graph, EGraphKind Kind);
	void ValidateNode(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind, bool bGraphAllowsExec);
	/** Whether the graph may hold the node: execution pins where the graph allows them, the node's own graph rules. */
	void ValidatePlacement(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind, bool bGraphAllowsExec);
	/** Pin types, links, unresolved wildcards and literal values. */
	void ValidatePins(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind);
	/** Functions, variables, macros, dispatchers, bound components and factories the node names; false when the node names none of these. */
	bool ValidateMemberReference(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind);
	/** Names each reference the node keeps to something the project lacks, by its path; true when there was one. */
	bool ReportUnresolvedReferences(UEdGraphNode* Node);
	/** Classes, structs, enums and assets the node names; bNamedMissing when a missing one was named already. */
	void ValidateTypeReference(UEdGraphNode* Node, bool bNamedMissing);
	/** Warns about input events whose action, axis or key the project does not know. */
	void ValidateInputNode(UEdGraphNode* Node);
	/** Nodes that make an object of a chosen class (Spawn Actor, Create Widget, Construct Object) need that class. */
	void ValidateClassToCreate(UEdGraphNode* Node);
	/** A To Text node needs a value of a type that converts to text. */
	void ValidateConversionToText(UEdGraphNode* Node);
	/** Pure nodes that read each other's values in a ring can never be scheduled. */
	void ValidateDataCycles(UEdGraph* Graph);
	void ValidateLinks(UEdGraphNode* Node, UEdGraph* Graph);
	void ValidatePinTypes(UEdGraphNode* Node);
	/** Pins whose type no link has given (outside macros) cannot be compiled. */
	void ValidateWildcards(UEdGraphNode* Node, EGraphKind Kind);
	/** Unlinked inputs: by-reference ones need a link, literal values must suit the pin's type. */
	void ValidateInputValues(UEdGraphNode* Node);
	void ValidateFunctionCall(class UK2Node_CallFunction* Node, EGraphKind Kind);
	void ValidateVariableNode(class UK2Node_Variable* Node, UEdGraph* Graph);
	void ValidateCallOnMember(class UK2Node_CallFunctionOnMember* Node, UEdGraph* Graph);
	void ValidateCollectionParameter(class UK2Node_CallMaterialParameterCollectionFunction* Node);
	void CheckPureCallPerformance(class UK2Node_CallFunction* Node, const UFunction* Function);

	EGraphKind GetGraphKind(const UEdGraph* Graph) const;
	/** One entry and one result per function or macro graph; none in an event graph. */
	void ValidateTerminators(UEdGraph* Graph, EGraphKind Kind);
	/** The nodes of Graph that would be kept: reached by execution from an entry, or read by such a node. */
	void CollectLiveNodes(const UEdGraph* Graph, EGraphKind Kind);
	/** The class the Blueprint's nodes run in: its skeleton or generated class, else its parent. */
	UClass* GetSelfClass() const;
	/** True when Name is a variable the node can see: a member, a component or a local of its function. */
	bool IsKnownSelfVariable(FName Name, const UEdGraph* Graph) const;

	void Error(const FString& Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	void Warning(const FString& Message, UEdGraphNode* NodeA = nullptr, UEdGraphNode* NodeB = nullptr);
	void Note(const FString& Message, UEdGraphNode* NodeA = nullptr);
	void PerformanceWarning(const FString& Message, UEdGraphNode* NodeA = nullptr);

	static TArray<TPair<FName, FExtraValidator>>& GetExtraValidators();

	/** What the checks read from a called function's metadata; every call of one function reads the same. */
	struct FCalledFunctionFacts
	{
		/** By-reference parameters the call fills in itself when unlinked, trimmed. */
		TArray<FString> AutoCreatedRefs;
		FString DeprecationMessage;
		bool bDeprecated = false;
		bool bLatent = false;
	};
	const FCalledFunctionFacts& GetCalledFunctionFacts(const UFunction* Function);

	/** A struct literal's verdict depends on the schema, the struct and the text alone. */
	struct FStructLiteral
	{
		const class UEdGraphSchema* Schema = nullptr;
		const UObject* Struct = nullptr;
		FString Text;

		bool operator==(const FStructLiteral& Other) const
		{
			return Schema == Other.Schema && Struct == Other.Struct && Text.Equals(Other.Text, ESearchCase::CaseSensitive);
		}
		friend uint32 GetTypeHash(const FStructLiteral& Literal)
		{
			return HashCombine(GetTypeHash((const void*)Literal.Struct), GetTypeHash(Literal.Text));
		}
	};
	/** The schema's verdict on a pin's literal value; struct literals are judged once per compile, since many pins repeat one. */
	FString JudgeDefaultValue(const class UEdGraphSchema_K2* Schema, const UEdGraphPin* Pin);

	UBlueprint* Blueprint;
	FCompilerResultsLog& MessageLog;
	/** The graph being validated's live nodes (CollectLiveNodes). */
	TSet<const UEdGraphNode*> LiveNodes;
	/** The graph being validated's nodes, for the look-up of each link's far end. */
	TSet<const UEdGraphNode*> GraphNodes;
	TMap<const UFunction*, FCalledFunctionFacts> CalledFunctionFacts;
	TMap<FStructLiteral, FString> StructLiteralVerdicts;
};
