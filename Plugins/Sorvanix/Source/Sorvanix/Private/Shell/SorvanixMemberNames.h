#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UEdGraph;
class UObject;
struct FEdGraphPinType;

/**
 * The one check every tool makes before it adds or renames a member of a Blueprint. A Blueprint's
 * members share one namespace and the engine compares names without letter case, so a variable,
 * function, macro, event, event dispatcher, component, timeline, widget or graph cannot take a name
 * another member holds in any letter case, nor one the class inherits. Game thread.
 */
namespace SorvanixMemberNames
{
	/** A member holding a name: its kind as the editor calls it ("variable", "custom event", ...) and its exact name. */
	struct FMember
	{
		FString Kind;
		FString Name;
	};

	/**
	 * The member of the Blueprint that holds Name, letter case ignored; unset when the name is free.
	 * Self (the member being renamed: a graph, node or component node) does not count as holding it.
	 * Graphs inside a state machine (its states, conduits, transitions and the machines nested in
	 * them) are named within their machine and are left to the state machine tool's own checks.
	 */
	TOptional<FMember> FindHolder(const UBlueprint* Blueprint, const FString& Name, const UObject* Self = nullptr);

	/**
	 * The names of one Blueprint's own members, kept for the checks of a batch that adds many: built
	 * once, with one walk of the Blueprint, and told of every member the batch adds after it (Add),
	 * its FindHolder answers what the function of that name answers, at a cost that does not grow
	 * with the Blueprint. A change it is not told of (an addition, removal or rename it was not told
	 * of) leaves it stale: such a change calls for a new index.
	 */
	class FIndex
	{
	public:
		explicit FIndex(const UBlueprint* InBlueprint);

		TOptional<FMember> FindHolder(const FString& Name, const UObject* Self = nullptr) const;

		/** Notes a member the Blueprint holds from now on, of Kind (as FMember names it) and exact Name; Object as for Self. */
		void Add(const TCHAR* Kind, const FString& Name, const UObject* Object = nullptr);

		/** Notes that the member Object, held under OldName, now holds NewName (a renamed graph, node or component). */
		void Rename(const UObject* Object, const FString& OldName, const FString& NewName);

		/**
		 * Notes that the member held under exactly Name is gone: the one Object holds, or for a
		 * member without an object (a variable) the one of Kind.
		 */
		void Remove(const FString& Name, const UObject* Object, const TCHAR* Kind = nullptr);

		/** Notes that Graph is gone with what it holds: its own graphs, nested at any depth, and the events in them. */
		void RemoveGraph(const UEdGraph* Graph);

	private:
		struct FEntry
		{
			const TCHAR* Kind;
			FString Name;
			const UObject* Object;
		};

		const UBlueprint* Blueprint;
		/** By name, letter case ignored (an FString key compares so); each name's holders in the order a clash is named. */
		TMap<FString, TArray<FEntry>> ByName;
	};

	/** The kind of a Blueprint variable of Type: "event dispatcher" for a multicast delegate, else "variable". */
	const TCHAR* KindOfVariable(const FEdGraphPinType& Type);

	/** "the variable 'Speed'". */
	FString Describe(const FMember& Holder);

	/** The refusal: "Invalid name 'speed': the Blueprint already has the variable 'Speed'". */
	FString MakeRefusal(const FString& Name, const FMember& Holder);

	/** Whether Holder is of one of Kinds. */
	bool IsOfKind(const FMember& Holder, std::initializer_list<const TCHAR*> Kinds);
}
