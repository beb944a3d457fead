/*
 * Applies a JSON batch of edits to one Blueprint graph: connect, disconnect, set pin defaults, set
 * node properties, toggle animation pin visibility and delete nodes. HandleEditGraph resolves the
 * target and indexes the graph's nodes by object name in an FEditBatch. It opens one undo
 * transaction and hands each operation to RunOperation, which records its own JSON result. In
 * atomic mode a single failure cancels the transaction and restores the session's parked-node
 * record. Otherwise the Blueprint is marked modified, compiled and saved, and the reply carries
 * the compile messages and graph warnings. The batch builds its member-name index on first use,
 * and operations that may change names it does not track drop it.
 */
#include "AnimGraphNode_Base.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Misc/OutputDevice.h"
#include "GraphEditing/SorvanixCompile.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixReadBlueprint.h"
#include "Shell/SorvanixMemberNames.h"
#include "Shell/SorvanixValueText.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// Hints attached as suggestions to failure replies, pointing at the read modes that list the
	// names a request must use.
	const TCHAR* const DescribeHint = TEXT("Use read_blueprint(mode=\"describe\") to see available node names");
	const TCHAR* const PinHint = TEXT("Use read_blueprint(mode=\"t3d\") to see exact pin names");
	const TCHAR* const PropertyHint = TEXT("Use read_blueprint(mode=\"t3d\") to see the node's serialized property names. The runtime struct is usually "
										   "named 'Node' (or 'BlendNode' on TwoWayBlend); address fields inside it as 'Node.FieldName'.");

	/** Collects what a property import complains about into one text. */
	class FImportErrorText : public FOutputDevice
	{
	public:
		// Appends every message whatever its verbosity or category, so any complaint at all leaves
		// Text non-empty; RunSetNodeProperty treats non-empty Text as a refused import.
		virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			(void)Verbosity;
			(void)Category;
			Text += V;
		}
		FString Text;
	};

	/** One batch on one graph: the nodes by object name (letter case ignored) and the Blueprint they belong to. */
	struct FEditBatch
	{
		// Used only to move a parked node next to its first wire after a successful connect.
		FSorvanixModule* Module = nullptr;
		/** The request's Blueprint text, under which the review record knows its parked nodes. */
		FString BlueprintText;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		/** Keyed by the objects' own names, which compare without letter case and cost no text per node. */
		TMap<FName, UEdGraphNode*> Nodes;

		// The lookup compares without letter case, as FName does, so a request may spell a node's
		// name in any case.
		UEdGraphNode* FindNode(const FString& Name) const
		{
			// A name no object was ever given is in no graph either.
			const FName Key(*Name, FNAME_Find);
			UEdGraphNode* const* Found = Key.IsNone() ? nullptr : Nodes.Find(Key);
			return Found ? *Found : nullptr;
		}

		// Called before a node is removed, so a later operation in the same batch that names it
		// gets NODE_NOT_FOUND rather than a removed node.
		void ForgetNode(const UEdGraphNode* Node) { Nodes.Remove(Node->GetFName()); }

		/**
		 * The Blueprint's member names for the batch's renames of custom events, made at the first
		 * one and told of each; an operation that may change names otherwise drops it.
		 */
		TOptional<SorvanixMemberNames::FIndex> MemberNames;

		// Builds the index from the Blueprint on the first call and returns the same index on
		// later calls, until something Resets MemberNames.
		SorvanixMemberNames::FIndex& GetMemberNames()
		{
			if (!MemberNames.IsSet())
			{
				MemberNames.Emplace(Blueprint);
			}
			return MemberNames.GetValue();
		}
	};

	// A missing or non-string field gives an empty string, which the callers then report as a
	// node, pin or field that was not found.
	FString ReadString(const FJsonObject& Operation, const TCHAR* Key)
	{
		FString Value;
		Operation.TryGetStringField(Key, Value);
		return Value;
	}

	/** Marks Result as failed; returns false so that an operation can end with it. */
	bool Fail(FJsonObject& Result, const TCHAR* Code, const FString& Message, const TArray<FString>& Suggestions = {})
	{
		Result.SetBoolField(TEXT("success"), false);
		Result.SetStringField(TEXT("error_code"), Code);
		Result.SetStringField(TEXT("error"), Message);
		// The "suggestions" field appears only when there is at least one suggestion.
		if (Suggestions.Num() > 0)
		{
			TArray<TSharedPtr<FJsonValue>> Values;
			for (const FString& Suggestion : Suggestions)
			{
				Values.Add(MakeShared<FJsonValueString>(Suggestion));
			}
			Result.SetArrayField(TEXT("suggestions"), Values);
		}
		return false;
	}

	// Looks up both nodes, then the source pin among outputs and the target pin among inputs. A
	// request that swaps the two directions therefore gets PIN_NOT_FOUND, not a connection
	// failure.
	bool RunConnection(FEditBatch& Batch, const FJsonObject& Operation, bool bConnect, FJsonObject& Result)
	{
		const FString SourceName = ReadString(Operation, TEXT("source_node"));
		const FString SourcePinName = ReadString(Operation, TEXT("source_pin"));
		const FString TargetName = ReadString(Operation, TEXT("target_node"));
		const FString TargetPinName = ReadString(Operation, TEXT("target_pin"));
		UEdGraphNode* Source = Batch.FindNode(SourceName);
		if (Source == nullptr)
		{
			return Fail(Result, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Source node not found: %s"), *SourceName), {DescribeHint});
		}
		UEdGraphNode* Target = Batch.FindNode(TargetName);
		if (Target == nullptr)
		{
			return Fail(Result, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Target node not found: %s"), *TargetName), {DescribeHint});
		}
		UEdGraphPin* SourcePin = Source->FindPin(SourcePinName, EGPD_Output);
		if (SourcePin == nullptr)
		{
			return Fail(Result, TEXT("PIN_NOT_FOUND"), FString::Printf(TEXT("Source pin not found: %s.%s (output)"), *SourceName, *SourcePinName), {PinHint});
		}
		UEdGraphPin* TargetPin = Target->FindPin(TargetPinName, EGPD_Input);
		if (TargetPin == nullptr)
		{
			return Fail(Result, TEXT("PIN_NOT_FOUND"), FString::Printf(TEXT("Target pin not found: %s.%s (input)"), *TargetName, *TargetPinName), {PinHint});
		}
		if (!bConnect)
		{
			// Pins that were not linked stay a success (the wanted state holds), but the reply says nothing changed.
			if (!SourcePin->LinkedTo.Contains(TargetPin))
			{
				Result.SetStringField(TEXT("warning"), FString::Printf(TEXT("%s.%s and %s.%s were not linked; nothing was disconnected"),
					*SourceName, *SourcePinName, *TargetName, *TargetPinName));
				return true;
			}
			// Both pins are marked before the break, so that undo restores the link on both sides.
			SourcePin->Modify();
			TargetPin->Modify();
			SourcePin->BreakLinkTo(TargetPin, true);
			return true;
		}

		const UEdGraphSchema* Schema = Batch.Graph->GetSchema();
		// The default answer is used as it stands when the graph has no schema, so the failure
		// then reads "Graph has no schema".
		FPinConnectionResponse Answer(CONNECT_RESPONSE_DISALLOW, NSLOCTEXT("Sorvanix", "EditGraphNoSchema", "Graph has no schema"));
		if (Schema)
		{
			Answer = Schema->CanCreateConnection(SourcePin, TargetPin);
			// When the schema allows the link but TryCreateConnection still returns false, control
			// falls through to the failure below and reports the check's message or the generic
			// reason.
			if (Answer.Response != CONNECT_RESPONSE_DISALLOW && Schema->TryCreateConnection(SourcePin, TargetPin))
			{
				// A node parked away from everything moves beside the node of its first wire.
				Batch.Module->MaybeRepositionOnFirstWire(Batch.Graph, Batch.BlueprintText, Source, Target);
				// Called both ways round, so whichever of the two nodes is parked moves beside the
				// other.
				Batch.Module->MaybeRepositionOnFirstWire(Batch.Graph, Batch.BlueprintText, Target, Source);
				return true;
			}
		}
		const FString Reason = Answer.Message.IsEmpty() ? FString(TEXT("pins may be incompatible")) : Answer.Message.ToString();
		return Fail(Result, TEXT("CONNECTION_FAILED"), FString::Printf(TEXT("Connection failed: %s"), *Reason),
			{TEXT("Check pin types/direction. A conversion node may be needed (e.g. Conv_DoubleToString).")});
	}

	// Pins of these categories take an object as their default rather than a text value.
	bool IsObjectLikePin(const UEdGraphPin* Pin)
	{
		const FName Category = Pin->PinType.PinCategory;
		return Category == UEdGraphSchema_K2::PC_Object || Category == UEdGraphSchema_K2::PC_Class || Category == UEdGraphSchema_K2::PC_Interface;
	}

	/**
	 * Why an integer pin cannot hold Value, a whole number the schema has accepted: one past its
	 * type's range would compile to another number than the one stored and reported.
	 */
	FString CheckIntegerRange(const UEdGraphPin* Pin, const FString& Value)
	{
		// Compares digit strings instead of parsing, so numbers far beyond 64 bits are judged
		// without overflow. For example, "-2147483649" on an int pin is negative, its digits
		// "2147483649" have the limit's length and compare above "2147483648", so it is out of
		// range.
		const FName Category = Pin->PinType.PinCategory;
		const bool bInt64 = Category == UEdGraphSchema_K2::PC_Int64;
		if (Category != UEdGraphSchema_K2::PC_Int && !bInt64)
		{
			return FString();
		}
		FString Digits = Value.TrimStartAndEnd();
		const bool bNegative = Digits.StartsWith(TEXT("-"));
		if (bNegative || Digits.StartsWith(TEXT("+")))
		{
			Digits.RightChopInline(1);
		}
		// Leading zeros are stripped but one digit always stays: "+0007" becomes "7" and "000"
		// becomes "0".
		while (Digits.Len() > 1 && Digits[0] == TEXT('0'))
		{
			Digits.RightChopInline(1);
		}
		const TCHAR* const Limit = bInt64 ? (bNegative ? TEXT("9223372036854775808") : TEXT("9223372036854775807"))
										  : (bNegative ? TEXT("2147483648") : TEXT("2147483647"));
		const int32 LimitLen = FCString::Strlen(Limit);
		// Among digit strings of equal length, comparing text gives the same order as comparing
		// numbers.
		const bool bInRange = Digits.Len() < LimitLen || (Digits.Len() == LimitLen && FCString::Strcmp(*Digits, Limit) <= 0);
		return bInRange ? FString()
						: FString::Printf(TEXT("%s is outside the range of a %s (%s to %s)"), *Value, bInt64 ? TEXT("64-bit integer") : TEXT("32-bit integer"),
							  bInt64 ? TEXT("-9223372036854775808") : TEXT("-2147483648"), bInt64 ? TEXT("9223372036854775807") : TEXT("2147483647"));
	}

	/** Why Value cannot be Pin's default (empty when it can); loads the object an object-like pin names. */
	FString CheckPinDefault(const UEdGraphSchema_K2* Schema, const UEdGraphPin* Pin, const FString& Value, UObject*& OutObject)
	{
		// Cleared first, so no caller ever sees an object left from an earlier call.
		OutObject = nullptr;
		const bool bObjectLike = IsObjectLikePin(Pin);
		// An empty value, or "None" in any letter case, clears an object pin: nothing is loaded
		// and OutObject stays null.
		if (bObjectLike && !Value.IsEmpty() && !Value.Equals(TEXT("None"), ESearchCase::IgnoreCase))
		{
			OutObject = LoadObject<UObject>(nullptr, *Value);
			if (OutObject == nullptr)
			{
				return FString::Printf(TEXT("Object not found: '%s' (expected a full object path, or 'None' to clear)"), *Value);
			}
		}
		// Without a K2 schema only the object lookup above is checked.
		if (Schema == nullptr)
		{
			return FString();
		}
		// Text pins are validated as FText with an empty string value, the way the schema stores
		// them.
		if (Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Text)
		{
			return Schema->IsPinDefaultValid(Pin, FString(), nullptr, FText::FromString(Value));
		}
		if (bObjectLike)
		{
			return Schema->IsPinDefaultValid(Pin, FString(), OutObject, FText::GetEmpty());
		}
		const FString Reason = Schema->IsPinDefaultValid(Pin, Value, nullptr, FText::GetEmpty());
		// The range check runs only after the schema accepts the value, so it sees only
		// well-formed whole numbers.
		return Reason.IsEmpty() ? CheckIntegerRange(Pin, Value) : Reason;
	}

	bool RunSetPinDefault(FEditBatch& Batch, const FJsonObject& Operation, FJsonObject& Result)
	{
		const FString NodeName = ReadString(Operation, TEXT("node"));
		const FString PinName = ReadString(Operation, TEXT("pin"));
		const FString Value = ReadString(Operation, TEXT("value"));
		UEdGraphNode* Node = Batch.FindNode(NodeName);
		if (Node == nullptr)
		{
			return Fail(Result, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Node not found: %s"), *NodeName), {DescribeHint});
		}
		UEdGraphPin* Pin = Node->FindPin(PinName, EGPD_Input);
		if (Pin == nullptr)
		{
			return Fail(Result, TEXT("PIN_NOT_FOUND"), FString::Printf(TEXT("Pin not found: %s.%s (input)"), *NodeName, *PinName), {PinHint});
		}
		// Null for a graph whose schema is not K2; the value is then written raw below.
		const UEdGraphSchema_K2* Schema = Cast<const UEdGraphSchema_K2>(Batch.Graph->GetSchema());
		UObject* Object = nullptr;
		const FString Reason = CheckPinDefault(Schema, Pin, Value, Object);
		if (!Reason.IsEmpty())
		{
			return Fail(Result, TEXT("INVALID_DEFAULT"), FString::Printf(TEXT("Invalid default for %s.%s: %s"), *NodeName, *PinName, *Reason),
				{FString::Printf(TEXT("Pin type is '%s' \u2014 format the value to match. Struct pins use parenthesized literals, e.g. LinearColor: "
									  "(R=1.000000,G=0.000000,B=0.000000,A=1.000000)"),
					*Pin->PinType.PinCategory.ToString())});
		}

		// The pin is marked before anything is written, so the transaction records the old
		// default.
		Pin->Modify();
		const FString Previous = Pin->GetDefaultAsString();
		if (Schema == nullptr)
		{
			Pin->DefaultValue = Value;
		}
		else if (Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Text)
		{
			Schema->TrySetDefaultText(*Pin, FText::FromString(Value), true);
		}
		else if (IsObjectLikePin(Pin))
		{
			Schema->TrySetDefaultObject(*Pin, Object, true);
		}
		else
		{
			Schema->TrySetDefaultValue(*Pin, Value, true);
		}
		Result.SetBoolField(TEXT("success"), true);
		Result.SetStringField(TEXT("previous_value"), Previous);
		// Read back from the pin, so it shows what the schema actually stored, which may be
		// formatted differently from Value.
		Result.SetStringField(TEXT("new_value"), Pin->GetDefaultAsString());
		return true;
	}

	/** The property a dotted path names on Node, and the address of its value; null with a reason when it does not resolve. */
	FProperty* ResolvePropertyPath(UEdGraphNode* Node, const FString& Path, void*& OutValue, FString& OutReason)
	{
		// Empty segments are dropped, so "Node..Alpha" parses as "Node" and "Alpha". An empty path
		// gives no parts, and the function returns null with an empty reason.
		TArray<FString> Parts;
		Path.ParseIntoArray(Parts, TEXT("."), true);
		const UStruct* Struct = Node->GetClass();
		void* Container = Node;
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			FProperty* Property = Struct ? Struct->FindPropertyByName(FName(*Parts[Index])) : nullptr;
			if (Property == nullptr)
			{
				OutReason = FString::Printf(TEXT("Property '%s' not found on %s"), *Parts[Index],
					Index == 0 ? *Node->GetClass()->GetName() : *Parts[Index - 1]);
				return nullptr;
			}
			// Container starts as the node and moves into each struct's memory. For "Node.Alpha",
			// "Node" resolves on the node's class, Container becomes that struct's storage, and
			// "Alpha" resolves inside it and is returned with its address.
			void* Value = Property->ContainerPtrToValuePtr<void>(Container);
			if (Index == Parts.Num() - 1)
			{
				OutValue = Value;
				return Property;
			}
			const FStructProperty* StructProperty = CastField<FStructProperty>(Property);
			if (StructProperty == nullptr)
			{
				OutReason = FString::Printf(TEXT("Property '%s' is not a struct; cannot descend into '%s'"), *Parts[Index], *Parts[Index + 1]);
				return nullptr;
			}
			Container = Value;
			Struct = StructProperty->Struct;
		}
		// Reached only when the path had no segments.
		return nullptr;
	}

	bool RunSetNodeProperty(FEditBatch& Batch, const FJsonObject& Operation, FJsonObject& Result)
	{
		const FString NodeName = ReadString(Operation, TEXT("node"));
		const FString Path = ReadString(Operation, TEXT("property"));
		const FString Value = ReadString(Operation, TEXT("value"));
		UEdGraphNode* Node = Batch.FindNode(NodeName);
		if (Node == nullptr)
		{
			return Fail(Result, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Node not found: %s"), *NodeName));
		}
		if (Path.IsEmpty())
		{
			return Fail(Result, TEXT("MISSING_FIELD"), TEXT("'property' is required for set_node_property"));
		}
		void* Address = nullptr;
		FString Reason;
		FProperty* Property = ResolvePropertyPath(Node, Path, Address, Reason);
		if (Property == nullptr)
		{
			return Fail(Result, TEXT("PROPERTY_NOT_FOUND"), Reason.IsEmpty() ? FString::Printf(TEXT("Property path '%s' did not resolve"), *Path) : Reason,
				{PropertyHint});
		}

		// A custom event's name is a member's name: the one check of member names decides a rename.
		UK2Node_CustomEvent* const RenamedEvent = Path.Equals(TEXT("CustomFunctionName"), ESearchCase::IgnoreCase) ? Cast<UK2Node_CustomEvent>(Node) : nullptr;
		if (RenamedEvent)
		{
			// A name held by another member refuses the rename before the node is modified.
			if (const TOptional<SorvanixMemberNames::FMember> Holder = Batch.GetMemberNames().FindHolder(Value, Node))
			{
				return Fail(Result, TEXT("INVALID_NAME"), SorvanixMemberNames::MakeRefusal(Value, Holder.GetValue()));
			}
		}
		else
		{
			// Another property of a node may be what names a member (an event's reference).
			Batch.MemberNames.Reset();
		}
		// Taken before the import, so the index can move the event from its old name to its new
		// one.
		const FString HeldName = RenamedEvent ? RenamedEvent->GetFunctionName().ToString() : FString();
		Node->Modify();
		// Kept exactly, so a refused value puts back the very value that was there.
		const FString Previous = SorvanixValueText::ExportValue(Property, Address, Node);
		FImportErrorText Errors;
		// Returns null when the text does not parse; any other complaint goes into Errors.
		const TCHAR* Imported = Property->ImportText_Direct(*Value, Address, Node, 0, &Errors);
		// Checked only after a clean import; a non-empty result counts as a refusal just as a
		// parse error does.
		const FString Merged = Imported && Errors.Text.IsEmpty() ? SorvanixValueText::FindMergedElements(Property, Value, Address) : FString();
		if (Imported == nullptr || !Errors.Text.IsEmpty() || !Merged.IsEmpty())
		{
			// A refused import may have written part of the value; the node keeps what it had.
			Property->ImportText_Direct(*Previous, Address, Node, 0);
			const FString Why = !Merged.IsEmpty() ? Merged : Errors.Text.IsEmpty() ? FString(TEXT("value did not parse for this property type")) : Errors.Text;
			return Fail(Result, TEXT("INVALID_PROPERTY_VALUE"), FString::Printf(TEXT("Could not set %s.%s = '%s': %s"), *NodeName, *Path, *Value, *Why));
		}
		// Rebuilds the node's pins from the new property values.
		Node->ReconstructNode();
		// Tells the index the new name, so a later rename in the same batch sees it as taken.
		if (RenamedEvent && Batch.MemberNames.IsSet())
		{
			Batch.MemberNames->Rename(RenamedEvent, HeldName, RenamedEvent->GetFunctionName().ToString());
		}
		const FString Current = SorvanixValueText::ExportValue(Property, Address, Node);
		Result.SetBoolField(TEXT("success"), true);
		Result.SetStringField(TEXT("property"), Path);
		Result.SetStringField(TEXT("previous_value"), Previous);
		Result.SetStringField(TEXT("new_value"), Current);
		return true;
	}

	bool RunSetPinVisibility(FEditBatch& Batch, const FJsonObject& Operation, FJsonObject& Result)
	{
		const FString NodeName = ReadString(Operation, TEXT("node"));
		const FString PropertyName = ReadString(Operation, TEXT("property"));
		bool bVisible = true;
		// Read before the node lookup; when the field is absent, bVisible keeps its default of
		// true.
		const TSharedPtr<FJsonValue> Visible = Operation.TryGetField(TEXT("visible"));
		UEdGraphNode* Node = Batch.FindNode(NodeName);
		if (Node == nullptr)
		{
			return Fail(Result, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Node not found: %s"), *NodeName));
		}
		// A "visible" that reads as neither would show the pin whatever was meant.
		if (Visible.IsValid() && !Visible->TryGetBool(bVisible))
		{
			return Fail(Result, TEXT("INVALID_VALUE"), TEXT("'visible' must be true or false"));
		}
		UAnimGraphNode_Base* AnimNode = Cast<UAnimGraphNode_Base>(Node);
		if (AnimNode == nullptr)
		{
			return Fail(Result, TEXT("NOT_AN_ANIM_NODE"),
				FString::Printf(TEXT("set_pin_visibility only applies to animation nodes; '%s' is a %s"), *NodeName, *Node->GetClass()->GetName()));
		}
		if (PropertyName.IsEmpty())
		{
			return Fail(Result, TEXT("MISSING_FIELD"), TEXT("'property' is required for set_pin_visibility"));
		}
		TArray<FString> Available;
		FOptionalPinFromProperty* Entry = nullptr;
		// Available gathers names only up to the match; on a miss it has listed every entry for
		// the error message.
		for (FOptionalPinFromProperty& Candidate : AnimNode->ShowPinForProperties)
		{
			Available.Add(Candidate.PropertyName.ToString());
			if (Candidate.PropertyName.ToString().Equals(PropertyName, ESearchCase::IgnoreCase))
			{
				Entry = &Candidate;
				break;
			}
		}
		if (Entry == nullptr)
		{
			return Fail(Result, TEXT("PROPERTY_NOT_FOUND"), FString::Printf(TEXT("No toggleable pin property '%s' on '%s'. Available: %s"), *PropertyName,
				*NodeName, Available.Num() > 0 ? *FString::Join(Available, TEXT(", ")) : TEXT("(none)")));
		}
		// A pin that cannot toggle may still be set to the state it already has; only an actual
		// change is refused.
		if (!Entry->bCanToggleVisibility && Entry->bShowPin != bVisible)
		{
			return Fail(Result, TEXT("PIN_NOT_TOGGLEABLE"), FString::Printf(TEXT("Pin '%s' on '%s' cannot toggle visibility"), *PropertyName, *NodeName));
		}
		AnimNode->Modify();
		Entry->bShowPin = bVisible;
		AnimNode->ReconstructNode();
		Result.SetBoolField(TEXT("success"), true);
		Result.SetStringField(TEXT("property"), PropertyName);
		Result.SetBoolField(TEXT("visible"), bVisible);
		return true;
	}

	/**
	 * Tells the batch's index of member names what a deleted node takes with it: an event its name.
	 * A node that holds graphs (a collapsed graph, a state machine) takes theirs and whatever they
	 * hold, which the index is made again for.
	 */
	void ForgetDeletedMembers(FEditBatch& Batch, const UEdGraphNode* Node)
	{
		// With no index there is nothing to correct; the next use builds it fresh from the
		// Blueprint.
		if (!Batch.MemberNames.IsSet())
		{
			return;
		}
		if (const UK2Node_Event* Event = Cast<UK2Node_Event>(Node))
		{
			Batch.MemberNames->Remove(Event->GetFunctionName().ToString(), Event);
		}
		bool bHoldsGraph = false;
		// Only the node's direct inner objects are checked, because nested objects are excluded.
		ForEachObjectWithOuter(Node, [&bHoldsGraph](UObject* Inner) { bHoldsGraph = bHoldsGraph || Inner->IsA<UEdGraph>(); }, false);
		if (bHoldsGraph)
		{
			// Dropped, to be rebuilt from the Blueprint on next use, since the graphs take names
			// the index cannot list one by one.
			Batch.MemberNames.Reset();
		}
	}

	bool RunDeleteNode(FEditBatch& Batch, const FJsonObject& Operation, FJsonObject& Result)
	{
		const FString NodeName = ReadString(Operation, TEXT("node"));
		UEdGraphNode* Node = Batch.FindNode(NodeName);
		if (Node == nullptr)
		{
			return Fail(Result, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Node not found: %s"), *NodeName), {DescribeHint});
		}
		// Entries, tunnels, result and entry nodes of animation graphs hold the graph together.
		if (!Node->CanUserDeleteNode())
		{
			return Fail(Result, TEXT("NODE_NOT_DELETABLE"), FString::Printf(TEXT("Node '%s' cannot be deleted (the editor does not allow it)"), *NodeName));
		}
		// Both records are updated before RemoveNode, while the node still has its name and its
		// outer.
		Batch.ForgetNode(Node);
		ForgetDeletedMembers(Batch, Node);
		FBlueprintEditorUtils::RemoveNode(Batch.Blueprint, Node, false);
		return true;
	}

	/** Runs one operation into Result; false when it failed. */
	bool RunOperation(FEditBatch& Batch, const FJsonObject& Operation, FJsonObject& Result)
	{
		FString Action;
		if (!Operation.TryGetStringField(TEXT("action"), Action) || Action.IsEmpty())
		{
			return Fail(Result, TEXT("MISSING_FIELD"), TEXT("'action' field is required"));
		}
		// Echoed first, so each entry in the results identifies its operation even when it fails.
		Result.SetStringField(TEXT("action"), Action);
		bool bSucceeded = false;
		if (Action.Equals(TEXT("connect"), ESearchCase::IgnoreCase) || Action.Equals(TEXT("disconnect"), ESearchCase::IgnoreCase))
		{
			// Connect and disconnect share one path; the flag tells them apart.
			bSucceeded = RunConnection(Batch, Operation, Action.Equals(TEXT("connect"), ESearchCase::IgnoreCase), Result);
		}
		else if (Action.Equals(TEXT("set_pin_default"), ESearchCase::IgnoreCase))
		{
			// These handlers set "success" themselves and return directly; connect, disconnect and
			// delete leave it to the block below.
			return RunSetPinDefault(Batch, Operation, Result);
		}
		else if (Action.Equals(TEXT("delete_node"), ESearchCase::IgnoreCase))
		{
			bSucceeded = RunDeleteNode(Batch, Operation, Result);
		}
		else if (Action.Equals(TEXT("set_node_property"), ESearchCase::IgnoreCase))
		{
			return RunSetNodeProperty(Batch, Operation, Result);
		}
		else if (Action.Equals(TEXT("set_pin_visibility"), ESearchCase::IgnoreCase))
		{
			return RunSetPinVisibility(Batch, Operation, Result);
		}
		else
		{
			return Fail(Result, TEXT("UNKNOWN_ACTION"), FString::Printf(TEXT("Unknown action: %s"), *Action),
				{TEXT("Valid actions: connect, disconnect, set_pin_default, set_node_property, set_pin_visibility, delete_node")});
		}
		if (bSucceeded)
		{
			Result.SetBoolField(TEXT("success"), true);
		}
		return bSucceeded;
	}

	/** The reply of a batch that was kept: compiled, saved, with the compiler's messages and the graph warnings. */
	TSharedPtr<FJsonObject> FinishKeptBatch(const FEditBatch& Batch, const SorvanixAutoSave::FDirtiedPackages& Dirtied, int32 Succeeded, int32 Failed, const TArray<TSharedPtr<FJsonValue>>& Results)
	{
		// Links, defaults and node properties leave the class as it is, and each operation already
		// refreshed the nodes it touched; a deleted node marked the Blueprint structurally modified.
		FBlueprintEditorUtils::MarkBlueprintAsModified(Batch.Blueprint);
		// The Blueprint is compiled only for a kept batch; a rolled-back one returns before this
		// point.
		const FSorvanixCompileOutcome Compiled = SorvanixCompile::CompileBlueprint(Batch.Blueprint, true);
		const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetNumberField(TEXT("operations_succeeded"), Succeeded);
		Data->SetNumberField(TEXT("operations_failed"), Failed);
		Data->SetArrayField(TEXT("results"), Results);
		Data->SetBoolField(TEXT("compile_success"), Compiled.bSuccess);
		Data->SetArrayField(TEXT("compile_messages"), Compiled.Messages);
		SorvanixEditing::SaveAndReport(Batch.Blueprint, Dirtied, *Data);
		// The warnings are collected after the compile and save, so they describe the graph as it
		// was kept.
		TArray<FString> Orphaned = CollectOrphanedNodeWarnings(Batch.Graph);
		if (Orphaned.Num() > 0)
		{
			Data->SetArrayField(TEXT("orphaned_node_warnings"), FSorvanixModule::ToJsonStrings(MoveTemp(Orphaned)));
		}
		TArray<FString> Unreachable = CollectUnreachableExecWarnings(Batch.Graph);
		if (Unreachable.Num() > 0)
		{
			Data->SetArrayField(TEXT("unreachable_node_warnings"), FSorvanixModule::ToJsonStrings(MoveTemp(Unreachable)));
		}
		return Data;
	}

	TSharedPtr<FJsonObject> MakeRolledBackReply(int32 Failed, const TArray<TSharedPtr<FJsonValue>>& Results)
	{
		const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		// Zero because nothing remains; the results array still shows the operations that had
		// succeeded before the rollback.
		Data->SetNumberField(TEXT("operations_succeeded"), 0);
		Data->SetNumberField(TEXT("operations_failed"), Failed);
		Data->SetBoolField(TEXT("rolled_back"), true);
		Data->SetArrayField(TEXT("results"), Results);
		Data->SetStringField(TEXT("message"), FString::Printf(TEXT("atomic mode: %d operation(s) failed; all changes rolled back, graph unchanged. "
																   "Fix the failing operations and resend the full batch."),
												  Failed));
		return Data;
	}
}

// Always returns true; every path, including failures, answers through OnComplete.
bool FSorvanixModule::HandleEditGraph(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixReadBlueprint::FReadTarget Target;
	// ResolveTarget sends its own error reply when it fails.
	if (!SorvanixReadBlueprint::ResolveTarget(Request, OnComplete, true, Target))
	{
		return true;
	}
	const TArray<TSharedPtr<FJsonValue>>* Operations = nullptr;
	if (!Target.Body->TryGetArrayField(TEXT("operations"), Operations) || Operations == nullptr)
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'operations' array is required"), {});
		return true;
	}
	if (!SorvanixEditing::CheckEditableScope(Target.Blueprint, OnComplete))
	{
		return true;
	}
	bool bAtomic = false;
	// Defaults to false: failed operations are reported, and the successful ones are kept.
	Target.Body->TryGetBoolField(TEXT("atomic"), bAtomic);

	FEditBatch Batch;
	Batch.Module = this;
	Batch.BlueprintText = Target.BlueprintText;
	Batch.Blueprint = Target.Blueprint;
	Batch.Graph = Target.Graph;
	// The name index is built once per request; only deletes change it after this.
	Batch.Nodes.Reserve(Batch.Graph->Nodes.Num());
	for (UEdGraphNode* Node : Batch.Graph->Nodes)
	{
		if (Node)
		{
			Batch.Nodes.Add(Node->GetFName(), Node);
		}
	}

	// A wire re-places a parked node and drops its entry; a rolled-back batch wired nothing.
	const FDiffSession* SessionBefore = GetActiveSession();
	// A copy taken before any wire, because a connect can re-place a parked node and remove its
	// entry.
	const TMap<FGuid, FIntPoint> ParkedBefore = SessionBefore ? SessionBefore->ParkedNodes : TMap<FGuid, FIntPoint>();
	SorvanixAutoSave::FDirtiedPackages Dirtied;
	// Opened before the Modify calls below, so that they are recorded in this undo step.
	SorvanixEditing::FEditTransaction Transaction(NSLOCTEXT("Sorvanix", "EditGraph", "Sorvan: Edit Graph"), Batch.Blueprint);
	Batch.Graph->Modify();
	Batch.Blueprint->Modify();
	int32 Succeeded = 0;
	int32 Failed = 0;
	TArray<TSharedPtr<FJsonValue>> Results;
	{
		// Deleted nodes change the Blueprint's structure; it is refreshed once, after the last operation.
		FScopedBlueprintEditBatch EditBatch;
		for (const TSharedPtr<FJsonValue>& Element : *Operations)
		{
			// Null elements are skipped and get no result entry, so "results" can be shorter than
			// "operations".
			if (!Element.IsValid())
			{
				continue;
			}
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// An element that is not an object runs as an empty object, fails with MISSING_FIELD
			// for 'action', and still gets a result entry.
			const TSharedPtr<FJsonObject> Operation = Element->TryGetObject(Object) && Object && Object->IsValid() ? *Object : MakeShared<FJsonObject>();
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			(RunOperation(Batch, *Operation, *Result) ? Succeeded : Failed) += 1;
			Results.Add(MakeShared<FJsonValueObject>(Result));
		}
	}

	if (bAtomic && Failed > 0)
	{
		// Undoes every change of the batch and restores the packages' unsaved-changes flags.
		Transaction.Cancel();
		if (FDiffSession* Session = GetActiveSession())
		{
			// The parked nodes that wires moved are put back in the record, matching the
			// rolled-back graph.
			Session->ParkedNodes = ParkedBefore;
		}
		SendSuccess(OnComplete, MakeRolledBackReply(Failed, Results));
		return true;
	}
	SendSuccess(OnComplete, FinishKeptBatch(Batch, Dirtied, Succeeded, Failed, Results));
	return true;
}
