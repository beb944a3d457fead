#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "HttpServerRequest.h"
#include "Shell/SorvanixMemberNames.h"

class FJsonObject;
class FJsonValue;
class FProperty;
class UBlueprint;
class UEdGraph;
class UObject;

/**
 * The request frame the Blueprint-structure tools share: request checks, one undo step, the
 * operation loop with one result record per operation, and the compile and save after a batch
 * that changed something. A batch that changed nothing leaves neither an undo step nor a dirty
 * package.
 */
namespace SorvanixStructure
{
	/** One operation of a batch: its keys and the result record the action fills after "action". */
	struct FOperation
	{
		UBlueprint* Blueprint = nullptr;
		const FJsonObject& Keys;
		FJsonObject& Record;
		/** The batch's index of the Blueprint's member names, made at the first check that needs it; null outside a batch. */
		TOptional<SorvanixMemberNames::FIndex>* MemberNames = nullptr;
		FOperation(UBlueprint* InBlueprint, const FJsonObject& InKeys, FJsonObject& InRecord)
			: Blueprint(InBlueprint), Keys(InKeys), Record(InRecord) {}

		FString GetString(const TCHAR* Key) const;
		bool GetBool(const TCHAR* Key) const;
		bool Has(const TCHAR* Key) const;

		/**
		 * A new member's name as the engine's member-name validator takes it: no character it refuses
		 * (".", ":", quotes, "/", ...) and no control character. Fails the record with INVALID_NAME
		 * otherwise; a name already in use is left to the action's own check.
		 */
		bool CheckNewMemberName(const FString& Name);

		/**
		 * The one check of a new member's name against every member of the Blueprint, letter case
		 * ignored (SorvanixMemberNames). A holder of one of SameKinds (the kind the action adds, in
		 * any letter case) fails the record with the action's own SameCode and SameMessage; any
		 * other holder fails it with INVALID_NAME naming that member's kind and exact name.
		 */
		bool CheckNameFree(const FString& Name, std::initializer_list<const TCHAR*> SameKinds, const TCHAR* SameCode, const FString& SameMessage);

		/** The member holding Name, as SorvanixMemberNames::FindHolder answers, through the batch's index. */
		TOptional<SorvanixMemberNames::FMember> FindMemberHolder(const FString& Name);

		/**
		 * Tells the batch's index of a member the action added, of Kind (a literal, as FMember names
		 * it): an action whose table entry says it keeps the index calls it for each one it leaves.
		 */
		void NoteNewMember(const TCHAR* Kind, const FString& Name, const UObject* Object = nullptr);
		/** Tells the batch's index that the member held under exactly Name by Object (a variable: null, of Kind) is gone. */
		void NoteRemovedMember(const FString& Name, const UObject* Object, const TCHAR* Kind = nullptr);
		/** Tells the batch's index that Graph is gone with the graphs and events it holds. */
		void NoteRemovedGraph(const UEdGraph* Graph);

		/** Starts a success record: "success" true; the action appends its keys after it. */
		bool Succeed();
		/** A failure record: "success" false, "error_code", "error" and, when given, "suggestions". Returns false. */
		bool Fail(const TCHAR* Code, const FString& Message, const TArray<FString>& Suggestions = {});
	};

	/** An action of a tool: fills the record and returns whether it succeeded. */
	using FActionFunc = bool (*)(FOperation& Operation);

	struct FAction
	{
		const TCHAR* Name;
		FActionFunc Run;
		/** Read-only actions neither compile nor save a batch made only of them. */
		bool bReadOnly = false;
		/**
		 * The action tells the batch's index of every member name it adds or takes away (failed or
		 * not), or changes none: the index stays in step. After any other action that changes the
		 * Blueprint the index is made again at the next check.
		 */
		bool bKeepsMemberNames = false;
	};

	struct FStructureTool
	{
		FText TransactionTitle;
		const TArray<FAction>* Actions = nullptr;
		/** Refuse Blueprints without a construction script (the component tool). */
		bool bRequireConstructionScript = false;
	};

	/** Runs the whole request: answers through OnComplete exactly once. */
	void HandleRequest(const FStructureTool& Tool, const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	/** "Valid actions: a, b, ..." naming every action of the table. */
	FString MakeValidActionsText(const TArray<FAction>& Actions);

	/** A property's type as reflection spells it, its extended part included ("TArray<FName>"). */
	FString GetPropertyTypeText(const FProperty* Property);
	/**
	 * The text of the property's first element on Object as the tools show it: the engine's form,
	 * with every floating-point number at the shortest text that reads back exactly.
	 */
	FString ExportPropertyText(const FProperty* Property, UObject* Object);

	/**
	 * Writes the operation's "value" (as text) into Property on Target, the one way the structure
	 * tools read values: a number property takes only a finite number inside its range, and a
	 * value that would hold a number that is not finite (a vector's "X=1e39"), or that would merge
	 * elements of a set or keys of a map, is refused with the old value kept. The reason on
	 * failure (naming the key), else empty. Target is modified first.
	 * bOutUnparsed, when given, tells a text the property's import refused from the other reasons.
	 */
	FString WriteValueText(const FOperation& Operation, const FProperty* Property, UObject* Target, bool* bOutUnparsed = nullptr);

	/** The JSON array of strings. */
	TSharedPtr<FJsonValue> MakeStringArray(const TArray<FString>& Strings);
}
