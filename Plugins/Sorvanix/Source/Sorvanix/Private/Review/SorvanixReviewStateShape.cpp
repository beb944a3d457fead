/*
 * Checks whether parsed JSON review state has the expected shape, returning an empty string when
 * it does and otherwise the first reason it does not. Each test takes a value and gives back such
 * a reason, and object tests walk a table of key/test pairs in order, so the first failing key in
 * table order is the one reported. Keys an object lacks are not checked, and extra keys are
 * ignored. Records, parts and steps refer to one another, so the tests recurse through a step's
 * "before" record to whatever depth the input has.
 */
#include "Review/SorvanixReviewStateShape.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	/** Why a value is not of a shape; empty when it is. */
	using FShapeTest = FString (*)(const FJsonValue& Value);

	/** A key an object may hold and the shape of its value. */
	struct FKeyShape
	{
		// Key to look up; a static wide string literal, never owned.
		const TCHAR* Key;
		// Test applied to the key's value when the value is present and non-null.
		FShapeTest Test;
	};

	FString NotText(const FJsonValue& Value)
	{
		return Value.Type == EJson::String ? FString() : FString(TEXT("is not a text"));
	}

	FString NotYesOrNo(const FJsonValue& Value)
	{
		return Value.Type == EJson::Boolean ? FString() : FString(TEXT("is not true or false"));
	}

	// Needs a JSON number with no fractional part that fits in int32: 7.0 passes, 7.5 fails on the
	// floor check, and 3e10 fails the MAX_int32 bound.
	FString NotWholeNumber(const FJsonValue& Value)
	{
		double Number = 0.0;
		return Value.Type == EJson::Number && Value.TryGetNumber(Number) && FMath::FloorToDouble(Number) == Number && Number >= MIN_int32 && Number <= MAX_int32
			? FString() : FString(TEXT("is not a whole number"));
	}

	FString NotDecision(const FJsonValue& Value)
	{
		FString Text;
		// Match is case-sensitive, so "Accept" or "REJECT" fail; a non-string value fails through
		// TryGetString.
		return Value.TryGetString(Text) && (Text.Equals(TEXT("accept"), ESearchCase::CaseSensitive) || Text.Equals(TEXT("reject"), ESearchCase::CaseSensitive))
			? FString() : FString(TEXT("is not \"accept\" or \"reject\""));
	}

	// Template over the element test, so each list shape becomes a distinct function usable as an
	// FShapeTest; an empty list passes.
	template <FShapeTest Each>
	FString NotListOf(const FJsonValue& Value)
	{
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Value.TryGetArray(Values))
		{
			return TEXT("is not a list");
		}
		for (int32 Index = 0; Index < Values->Num(); ++Index)
		{
			// A null array slot reads as "is missing" rather than being dereferenced.
			const FString Why = (*Values)[Index].IsValid() ? Each(*(*Values)[Index]) : FString(TEXT("is missing"));
			if (!Why.IsEmpty())
			{
				// Position is reported 1-based, e.g. a number in the second slot of a text list
				// gives "entry 2 is not a text".
				return FString::Printf(TEXT("entry %d %s"), Index + 1, *Why);
			}
		}
		return FString();
	}

	// Any key is accepted; only the member values are tested, and the failing member's key
	// prefixes the reason.
	template <FShapeTest Each>
	FString NotMapOf(const FJsonValue& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.TryGetObject(Object) || !Object->IsValid())
		{
			return TEXT("is not an object");
		}
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Object)->Values)
		{
			const FString Why = Member.Value.IsValid() ? Each(*Member.Value) : FString(TEXT("is missing"));
			if (!Why.IsEmpty())
			{
				return FString::Printf(TEXT("\"%s\" %s"), *Member.Key, *Why);
			}
		}
		return FString();
	}

	/** Why the object's keys are not of their shapes (a key it does not hold is let be). */
	FString NotKeysIn(const FJsonObject& Object, const FKeyShape* Keys, int32 Num)
	{
		// Walks the table in its declared order and stops at the first reason, so earlier keys
		// mask later ones.
		for (const FKeyShape* Key = Keys; Key != Keys + Num; ++Key)
		{
			const TSharedPtr<FJsonValue>* Value = Object.Values.Find(Key->Key);
			// An absent key yields no reason, a key present with a null value yields "is missing",
			// and otherwise the key's own test runs.
			const FString Why = Value == nullptr ? FString() : Value->IsValid() ? Key->Test(**Value) : FString(TEXT("is missing"));
			if (!Why.IsEmpty())
			{
				return FString::Printf(TEXT("\"%s\" %s"), Key->Key, *Why);
			}
		}
		return FString();
	}

	// Takes the size from the array's type so callers cannot pass a mismatched count.
	template <int32 Num>
	FString NotKeysOf(const FJsonObject& Object, const FKeyShape (&Keys)[Num])
	{
		return NotKeysIn(Object, Keys, Num);
	}

	// Keys and Num are template arguments so this instantiation has the plain FShapeTest signature
	// and can sit inside NotListOf or a key table.
	template <const FKeyShape* Keys, int32 Num>
	FString NotObjectOf(const FJsonValue& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.TryGetObject(Object) || !Object->IsValid())
		{
			return TEXT("is not an object");
		}
		return NotKeysIn(**Object, Keys, Num);
	}

	constexpr FKeyShape PinChangeKeys[] = {{TEXT("node"), &NotText}, {TEXT("pin"), &NotText}, {TEXT("old"), &NotText}, {TEXT("new"), &NotText}, {TEXT("form"), &NotText}};
	constexpr FKeyShape PropertyChangeKeys[] = {{TEXT("node"), &NotText}, {TEXT("title"), &NotText}, {TEXT("key"), &NotText}, {TEXT("old"), &NotText}, {TEXT("new"), &NotText}};
	constexpr FKeyShape LinkKeys[] = {{TEXT("from_node"), &NotText}, {TEXT("from_pin"), &NotText}, {TEXT("to_node"), &NotText}, {TEXT("to_pin"), &NotText},
		{TEXT("from_guid"), &NotText}, {TEXT("to_guid"), &NotText}, {TEXT("change"), &NotText}};
	constexpr FKeyShape PinKeys[] = {{TEXT("pin"), &NotText}, {TEXT("value"), &NotText}, {TEXT("object"), &NotText}, {TEXT("text"), &NotText}};
	// A node's "pins" is a list of pin objects, each checked against PinKeys.
	constexpr FKeyShape NodeKeys[] = {{TEXT("name"), &NotText}, {TEXT("guid"), &NotText}, {TEXT("t3d"), &NotText},
		{TEXT("pins"), &NotListOf<&NotObjectOf<PinKeys, UE_ARRAY_COUNT(PinKeys)>>}};
	constexpr FKeyShape MemberChangeKeys[] = {{TEXT("key"), &NotText}, {TEXT("before"), &NotText}, {TEXT("after"), &NotText}, {TEXT("after_default"), &NotText},
		{TEXT("before_index"), &NotWholeNumber}, {TEXT("after_index"), &NotWholeNumber}};

	constexpr FKeyShape ParkedNodeKeys[] = {{TEXT("guid"), &NotText}, {TEXT("x"), &NotWholeNumber}, {TEXT("y"), &NotWholeNumber}};

	// Named so the same list test can be reused for several keys below.
	constexpr FShapeTest NotPinChanges = &NotListOf<&NotObjectOf<PinChangeKeys, UE_ARRAY_COUNT(PinChangeKeys)>>;
	constexpr FShapeTest NotLinks = &NotListOf<&NotObjectOf<LinkKeys, UE_ARRAY_COUNT(LinkKeys)>>;
	constexpr FShapeTest NotNodes = &NotListOf<&NotObjectOf<NodeKeys, UE_ARRAY_COUNT(NodeKeys)>>;
	constexpr FShapeTest NotTexts = &NotListOf<&NotText>;

	/** The change lists a decision keeps, in a record or in their file. */
	constexpr FKeyShape ChangeListKeys[] = {
		{TEXT("added_nodes_t3d"), &NotText},
		{TEXT("pin_modifications"), NotPinChanges},
		{TEXT("property_modifications"), &NotListOf<&NotObjectOf<PropertyChangeKeys, UE_ARRAY_COUNT(PropertyChangeKeys)>>},
		{TEXT("link_modifications"), NotLinks},
		{TEXT("deleted_nodes_t3d"), &NotText},
		{TEXT("carried_values"), NotPinChanges},
		{TEXT("added_node_defaults"), NotNodes},
		{TEXT("added_node_links"), NotLinks},
		{TEXT("member_changes"), &NotListOf<&NotObjectOf<MemberChangeKeys, UE_ARRAY_COUNT(MemberChangeKeys)>>},
	};

	/** What every reviewed graph's part holds besides its change lists (and, in earlier versions, its baseline). */
	constexpr FKeyShape PartKeys[] = {
		{TEXT("blueprint"), &NotText},
		{TEXT("graph"), &NotText},
		{TEXT("added_node_guids"), NotTexts},
		{TEXT("added_node_names"), NotTexts},
		{TEXT("modified_node_guids"), NotTexts},
		{TEXT("deleted_node_names"), NotTexts},
		{TEXT("deleted_node_guids"), NotTexts},
		{TEXT("deleted_node_indices"), &NotListOf<&NotWholeNumber>},
		{TEXT("changes_file"), &NotText},
		{TEXT("baseline"), NotNodes},
		{TEXT("baseline_links"), NotLinks},
		{TEXT("other_graph_digests"), &NotMapOf<&NotText>},
		{TEXT("member_digests"), &NotMapOf<&NotText>},
	};

	// Declared ahead because RecordKeys refers to NotPart and NotStep, and StepKeys refers to
	// NotRecord, before their bodies appear.
	FString NotPart(const FJsonValue& Value);
	FString NotStep(const FJsonValue& Value);
	FString NotRecord(const FJsonValue& Value);

	/** What a record holds besides its parts' keys. */
	constexpr FKeyShape RecordKeys[] = {
		{TEXT("has_pending_diff"), &NotYesOrNo},
		{TEXT("can_reapply"), &NotYesOrNo},
		{TEXT("run_open"), &NotYesOrNo},
		{TEXT("touched_packages"), &NotMapOf<&NotText>},
		{TEXT("baseline_journal"), &NotText},
		{TEXT("baseline_file"), &NotText},
		{TEXT("baseline_bytes"), &NotText},
		{TEXT("armed_at"), &NotText},
		{TEXT("uncovered"), NotTexts},
		{TEXT("touched_by_run"), NotTexts},
		{TEXT("touched_outside"), NotTexts},
		{TEXT("parked_nodes"), &NotListOf<&NotObjectOf<ParkedNodeKeys, UE_ARRAY_COUNT(ParkedNodeKeys)>>},
		{TEXT("unreviewable"), &NotText},
		{TEXT("record_problem"), &NotText},
		{TEXT("waiting_decision"), &NotDecision},
		{TEXT("additional_blueprints"), &NotMapOf<&NotPart>},
		{TEXT("step"), &NotStep},
	};

	// A step's "before" is itself a whole record, which is what makes record validation recursive.
	constexpr FKeyShape StepKeys[] = {{TEXT("present"), NotTexts}, {TEXT("absent"), NotTexts}, {TEXT("pins"), NotPinChanges}, {TEXT("before"), &NotRecord}, {TEXT("decision"), &NotText}};

	/** A part: its own keys, its change lists, and its step's. */
	FString NotPartObject(const FJsonObject& Object)
	{
		// Part keys are checked first, then change lists, then the step; a later check runs only
		// when the earlier ones found nothing.
		FString Why = NotKeysOf(Object, PartKeys);
		Why = Why.IsEmpty() ? NotKeysOf(Object, ChangeListKeys) : Why;
		const TSharedPtr<FJsonValue>* Step = Object.Values.Find(TEXT("step"));
		// The step is tested only when its key is present and non-null; for a part inside
		// "additional_blueprints" nothing else examines "step", since PartKeys does not list it.
		return Why.IsEmpty() && Step && Step->IsValid() ? NotStep(**Step) : Why;
	}

	FString NotPart(const FJsonValue& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value.TryGetObject(Object) && Object->IsValid() ? NotPartObject(**Object) : FString(TEXT("is not an object"));
	}

	FString NotStep(const FJsonValue& Value)
	{
		return NotObjectOf<StepKeys, UE_ARRAY_COUNT(StepKeys)>(Value);
	}

	FString NotRecord(const FJsonValue& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		// Goes back through the public record check, so a nested record gets the same part and
		// record key tests as a top-level one.
		return Value.TryGetObject(Object) && Object->IsValid() ? SorvanixReviewStateShape::WhyNotARecord(**Object) : FString(TEXT("is not an object"));
	}

	/** A state entry that names its record's file holds that name and the decision that waits, nothing of the record. */
	constexpr FKeyShape ReferenceKeys[] = {{TEXT("record"), &NotText}, {TEXT("waiting_decision"), &NotDecision}};
}

FString SorvanixReviewStateShape::WhyNotARecord(const FJsonObject& Record)
{
	// A record is checked as a part first and then against RecordKeys; RecordKeys also lists
	// "step", so a null step in a record is reported as "is missing" there.
	const FString Why = NotPartObject(Record);
	return Why.IsEmpty() ? NotKeysOf(Record, RecordKeys) : Why;
}

FString SorvanixReviewStateShape::WhyNotAStateEntry(const FJsonValue& Entry)
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!Entry.TryGetObject(Object) || !Object->IsValid())
	{
		return TEXT("is not an object");
	}
	// Holding a "record" key alone picks the reference form, e.g. {"record": "r.json",
	// "has_pending_diff": 1} passes because only "record" and "waiting_decision" are checked then.
	return (*Object)->HasField(TEXT("record")) ? NotKeysOf(**Object, ReferenceKeys) : WhyNotARecord(**Object);
}

FString SorvanixReviewStateShape::WhyNotChangeLists(const FJsonObject& Lists)
{
	// Checks an object holding the change lists on their own, against the same table a part's
	// change lists use.
	return NotKeysOf(Lists, ChangeListKeys);
}
