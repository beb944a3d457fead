/*
 * Adds, changes and deletes the transitions of the request's state machine. Each operation reads
 * and checks its keys into FTransitionSettings before touching the graph, then applies them and
 * lists applied and ignored keys in the operation's record. Endpoints and transitions are found
 * through the request's FStateMachineIndex as candidates and then confirmed by exact name
 * comparison. Adds and deletes report to the index so that later operations of the same batch see
 * the change. A bad number fails the operation, while a non-boolean flag or an unknown blend mode
 * is only listed as ignored.
 */
#include "SorvanixStateMachineOps.h"

#include "AnimStateNodes.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "Animation/AlphaBlend.h"
#include "Animation/AnimBlueprint.h"
#include "Dom/JsonObject.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "SorvanixAnimationTools.h"
#include "Reading/SorvanixTransitionText.h"
#include "Shell/SorvanixValueText.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using SorvanixAnimationTools::EKeyRead;

	/** The transition settings an operation asks for, read and checked before anything changes. */
	struct FTransitionSettings
	{
		// Each setting stays unset when its key is absent, so ApplyTransitionSettings leaves that
		// property as it is.
		TOptional<float> CrossfadeDuration;
		TOptional<int32> PriorityOrder;
		TOptional<EAlphaBlendOption> BlendMode;
		TOptional<bool> bAutomaticRule;
		TOptional<float> AutomaticRuleTriggerTime;
		TOptional<bool> bBidirectional;
		TOptional<bool> bDisabled;
		// Applied holds "key=value" text for the record's properties_applied; Ignored holds keys
		// that were present but not used, each with its reason.
		TArray<FString> Applied;
		TArray<FString> Ignored;
	};

	// Tries the text as given and then with the enum's type prefix, so both the bare and the
	// qualified spelling of a blend option are found; unset when neither names a value.
	TOptional<EAlphaBlendOption> FindBlendMode(const FString& Text)
	{
		const UEnum* Enum = StaticEnum<EAlphaBlendOption>();
		int64 Value = Enum->GetValueByNameString(Text);
		if (Value == INDEX_NONE)
		{
			Value = Enum->GetValueByNameString(TEXT("EAlphaBlendOption::") + Text);
		}
		return Value == INDEX_NONE ? TOptional<EAlphaBlendOption>() : TOptional<EAlphaBlendOption>((EAlphaBlendOption)Value);
	}

	// A present key that is not a boolean is listed as ignored instead of failing the operation,
	// unlike a bad number in ReadNumber.
	void ReadFlag(const FJsonObject& Keys, const TCHAR* Key, TOptional<bool>& Out, FTransitionSettings& Settings)
	{
		bool bValue = false;
		if (Keys.TryGetBoolField(Key, bValue))
		{
			Out = bValue;
			Settings.Applied.Add(FString::Printf(TEXT("%s=%s"), Key, bValue ? TEXT("true") : TEXT("false")));
		}
		else if (Keys.HasField(Key))
		{
			Settings.Ignored.Add(FString::Printf(TEXT("%s (not a boolean)"), Key));
		}
	}

	/** A number key; false with OutError for a value that is not finite or out of range. */
	bool ReadNumber(const FJsonObject& Keys, const TCHAR* Key, bool bInteger, double Min, double& OutValue, bool& bOutPresent, FString& OutError)
	{
		float Float = 0.0f;
		int32 Int = 0;
		// Only Valid counts as present; a missing key leaves bOutPresent false and still returns
		// true, so callers skip that setting.
		const EKeyRead Read = bInteger ? SorvanixAnimationTools::ReadInt(Keys, Key, Int) : SorvanixAnimationTools::ReadFloat(Keys, Key, Float);
		bOutPresent = Read == EKeyRead::Valid;
		OutValue = bInteger ? (double)Int : (double)Float;
		// Min is compared after conversion to double: a crossfade_duration of -0.5 fails against
		// its floor of 0, while priority_order's floor is the lowest int32, so only an unreadable
		// value can fail it.
		if (Read == EKeyRead::Invalid || (bOutPresent && OutValue < Min))
		{
			OutError = SorvanixAnimationTools::MakeInvalidNumberMessage(Key);
			return false;
		}
		return true;
	}

	// Stops at the first bad number with OutError naming that key; Out may by then hold settings
	// already read, but every caller fails without applying them.
	bool ReadTransitionSettings(const FJsonObject& Keys, FTransitionSettings& Out, FString& OutError)
	{
		double Value = 0.0;
		bool bPresent = false;
		if (!ReadNumber(Keys, TEXT("crossfade_duration"), false, 0.0, Value, bPresent, OutError))
		{
			return false;
		}
		if (bPresent)
		{
			Out.CrossfadeDuration = (float)Value;
			Out.Applied.Add(TEXT("crossfade_duration=") + SorvanixValueText::FormatNumber(Out.CrossfadeDuration.GetValue()));
		}
		if (!ReadNumber(Keys, TEXT("priority_order"), true, -2147483648.0, Value, bPresent, OutError))
		{
			return false;
		}
		if (bPresent)
		{
			Out.PriorityOrder = (int32)Value;
			Out.Applied.Add(FString::Printf(TEXT("priority_order=%d"), (int32)Value));
		}
		FString BlendText;
		// A blend_mode that is absent, not text or empty is neither applied nor listed as ignored.
		if (Keys.TryGetStringField(TEXT("blend_mode"), BlendText) && !BlendText.IsEmpty())
		{
			// An unknown name leaves BlendMode unset, so the property keeps its value and the text
			// goes to Ignored instead of failing the operation.
			Out.BlendMode = FindBlendMode(BlendText);
			(Out.BlendMode.IsSet() ? Out.Applied : Out.Ignored).Add(FString::Printf(Out.BlendMode.IsSet() ? TEXT("blend_mode=%s") : TEXT("blend_mode=%s (no such blend mode)"), *BlendText));
		}
		ReadFlag(Keys, TEXT("automatic_rule"), Out.bAutomaticRule, Out);
		// The floor here is so low that negative trigger times pass; in practice only an
		// unreadable value fails.
		if (!ReadNumber(Keys, TEXT("automatic_rule_trigger_time"), false, -3.4e38, Value, bPresent, OutError))
		{
			return false;
		}
		if (bPresent)
		{
			Out.AutomaticRuleTriggerTime = (float)Value;
			Out.Applied.Add(TEXT("automatic_rule_trigger_time=") + SorvanixValueText::FormatNumber(Out.AutomaticRuleTriggerTime.GetValue()));
		}
		ReadFlag(Keys, TEXT("bidirectional"), Out.bBidirectional, Out);
		ReadFlag(Keys, TEXT("disabled"), Out.bDisabled, Out);
		// This key is never applied; its presence only adds a note to Ignored.
		if (Keys.HasField(TEXT("min_time_before_reentry")))
		{
			Out.Ignored.Add(TEXT("min_time_before_reentry=unsupported (requires UE 5.7+)"));
		}
		return true;
	}

	// Writes only the settings that are set. Callers call Modify beforehand: on the machine for an
	// add, on the transition for a change.
	void ApplyTransitionSettings(const FTransitionSettings& Settings, UAnimStateTransitionNode* Transition)
	{
		if (Settings.CrossfadeDuration) { Transition->CrossfadeDuration = *Settings.CrossfadeDuration; }
		if (Settings.PriorityOrder) { Transition->PriorityOrder = *Settings.PriorityOrder; }
		if (Settings.BlendMode) { Transition->BlendMode = *Settings.BlendMode; }
		if (Settings.bAutomaticRule) { Transition->bAutomaticRuleBasedOnSequencePlayerInState = *Settings.bAutomaticRule; }
		if (Settings.AutomaticRuleTriggerTime) { Transition->AutomaticRuleTriggerTime = *Settings.AutomaticRuleTriggerTime; }
		if (Settings.bBidirectional) { Transition->Bidirectional = *Settings.bBidirectional; }
		if (Settings.bDisabled) { Transition->bDisabled = *Settings.bDisabled; }
	}

	void AddIgnored(FStateMachineOp& Op, const FTransitionSettings& Settings)
	{
		if (Settings.Ignored.Num() > 0)
		{
			Op.Record.SetStringField(TEXT("properties_ignored"), FString::Join(Settings.Ignored, TEXT(", ")));
		}
	}

	/** A state, conduit or alias of that name; transitions are never endpoints. */
	UAnimStateNodeBase* FindEndpoint(FStateMachineRequest& Request, const FString& Name)
	{
		// The index yields candidates only; the type test and the case-insensitive comparison
		// decide, and the first match in node order wins when names repeat.
		for (UAnimStateNodeBase* State : Request.Index.StatesNamed(Request.Machine, Name))
		{
			if (!State->IsA(UAnimStateTransitionNode::StaticClass()) && State->GetStateName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return State;
			}
		}
		return nullptr;
	}

	FString EndName(const UAnimStateNodeBase* State)
	{
		return State ? State->GetStateName() : FString();
	}

	TArray<UAnimStateTransitionNode*> FindTransitionsBetween(FStateMachineRequest& Request, const FString& From, const FString& To)
	{
		TArray<UAnimStateTransitionNode*> Found;
		// The transitions whose ends read alike in an address hold every one whose ends bear these names.
		for (UAnimStateTransitionNode* Transition : Request.Index.TransitionsBetween(Request.Machine, From, To))
		{
			// A missing end reads as an empty name, so such a transition never matches here,
			// because From and To are always non-empty.
			if (EndName(Transition->GetPreviousState()).Equals(From, ESearchCase::IgnoreCase) && EndName(Transition->GetNextState()).Equals(To, ESearchCase::IgnoreCase))
			{
				Found.Add(Transition);
			}
		}
		return Found;
	}

	/** The transition an operation names by node name, or by its two states and a 0-based index; null after failing the operation. */
	UAnimStateTransitionNode* FindNamedTransition(FStateMachineOp& Op)
	{
		UEdGraph* Machine = Op.Request.Machine;
		FString NodeName;
		// A "transition" key takes priority, and from, to and index are then not read. It is
		// matched against node object names, not state names, and a node of another type fails as
		// not found.
		if (Op.GetText(TEXT("transition"), NodeName))
		{
			if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Machine->FindNodeByName(NodeName)))
			{
				return Transition;
			}
			Op.Fail(TEXT("TRANSITION_NOT_FOUND"), FString::Printf(TEXT("No transition node named '%s'"), *NodeName));
			return nullptr;
		}
		FString From;
		FString To;
		if (!Op.GetText(TEXT("from"), From) || !Op.GetText(TEXT("to"), To))
		{
			Op.Fail(TEXT("MISSING_FIELD"), FString::Printf(TEXT("%s needs either 'transition' or both 'from' and 'to'"), *Op.Keys.GetStringField(TEXT("action"))));
			return nullptr;
		}
		int32 Index = 0;
		// A missing index leaves 0, the first candidate; only an unreadable value fails.
		if (SorvanixAnimationTools::ReadInt(Op.Keys, TEXT("index"), Index) == EKeyRead::Invalid)
		{
			Op.Fail(TEXT("INVALID_VALUE"), SorvanixAnimationTools::MakeInvalidNumberMessage(TEXT("index")));
			return nullptr;
		}
		const TArray<UAnimStateTransitionNode*> Candidates = FindTransitionsBetween(Op.Request, From, To);
		// Negative or too large indexes fail here: with two transitions A -> B, index 2 fails with
		// "(found 2)".
		if (!Candidates.IsValidIndex(Index))
		{
			Op.Fail(TEXT("TRANSITION_NOT_FOUND"), FString::Printf(TEXT("No transition %s -> %s at index %d (found %d)"), *From, *To, Index, Candidates.Num()));
			return nullptr;
		}
		return Candidates[Index];
	}

	FString RuleGraphAddress(const FStateMachineOp& Op, const UAnimStateTransitionNode* Transition)
	{
		// The machine's address, "/", then the bound graph's name; empty when there is no bound
		// graph, and callers then leave the key out.
		return Transition->BoundGraph ? FString::Printf(TEXT("%s/%s"), *Op.Request.Address, *Transition->BoundGraph->GetName()) : FString();
	}
}

namespace SorvanixStateMachine
{
	bool AddTransition(FStateMachineOp& Op)
	{
		UAnimationStateMachineGraph* Machine = Op.Request.Machine;
		FString From;
		FString To;
		// The ends and the settings are all checked before Modify, so a refused add leaves the
		// graph unchanged.
		if (!Op.GetText(TEXT("from"), From) || !Op.GetText(TEXT("to"), To))
		{
			return Op.Fail(TEXT("MISSING_FIELD"), TEXT("'from' and 'to' are required for add_transition"));
		}
		UAnimStateNodeBase* FromNode = FindEndpoint(Op.Request, From);
		UAnimStateNodeBase* ToNode = FindEndpoint(Op.Request, To);
		if (FromNode == nullptr || ToNode == nullptr)
		{
			// The message names only the ends that were not found.
			return Op.Fail(TEXT("STATE_NOT_FOUND"), FString::Printf(TEXT("Transition endpoint(s) not found: %s%s"),
				FromNode ? TEXT("") : *FString::Printf(TEXT("from '%s' "), *From), ToNode ? TEXT("") : *FString::Printf(TEXT("to '%s'"), *To)));
		}
		FTransitionSettings Settings;
		FString Error;
		if (!ReadTransitionSettings(Op.Keys, Settings, Error))
		{
			return Op.Fail(TEXT("INVALID_VALUE"), Error);
		}
		Machine->Modify();
		FEdGraphSchemaAction_NewStateNode Placement;
		Placement.NodeTemplate = NewObject<UAnimStateTransitionNode>(Machine, NAME_None, RF_Transactional);
		// The node the placement returns is the one used from here on; a null result fails with
		// CREATE_FAILED.
		UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Placement.PerformAction(Machine, nullptr, FVector2D(0.0, 0.0), false));
		if (Transition == nullptr)
		{
			return Op.Fail(TEXT("CREATE_FAILED"), TEXT("Failed to create transition"));
		}
		// Links are made before Index.Added, because the index files a transition under the names
		// of its two ends as they read at that moment.
		Transition->CreateConnections(FromNode, ToNode);
		Op.Request.Index.Added(Machine, Transition);
		ApplyTransitionSettings(Settings, Transition);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("from"), From);
		Op.Record.SetStringField(TEXT("to"), To);
		Op.Record.SetStringField(TEXT("transition"), Transition->GetName());
		const FString GraphAddress = RuleGraphAddress(Op, Transition);
		if (!GraphAddress.IsEmpty())
		{
			Op.Record.SetStringField(TEXT("graph_address"), GraphAddress);
		}
		// The index's list of transitions between these two states, which holds the new one once
		// Added has recorded it, goes along with it; an empty result leaves rule_graph_address
		// out.
		const FString RuleAddress = MakeTransitionAddress(Op.Request.Address, Transition, Op.Request.Index.TransitionsBetween(Machine, FromNode->GetStateName(), ToNode->GetStateName()));
		if (!RuleAddress.IsEmpty())
		{
			Op.Record.SetStringField(TEXT("rule_graph_address"), RuleAddress);
		}
		// An add that set nothing omits properties_applied, whereas SetTransitionProperties writes
		// "(none)".
		if (Settings.Applied.Num() > 0)
		{
			Op.Record.SetStringField(TEXT("properties_applied"), FString::Join(Settings.Applied, TEXT(", ")));
		}
		AddIgnored(Op, Settings);
		return true;
	}

	bool SetTransitionProperties(FStateMachineOp& Op)
	{
		// FindNamedTransition has already written the failure record when it returns null.
		UAnimStateTransitionNode* Transition = FindNamedTransition(Op);
		if (Transition == nullptr)
		{
			return false;
		}
		FTransitionSettings Settings;
		FString Error;
		// Settings are read before Transition->Modify, so a bad number leaves the transition
		// untouched.
		if (!ReadTransitionSettings(Op.Keys, Settings, Error))
		{
			return Op.Fail(TEXT("INVALID_VALUE"), Error);
		}
		Transition->Modify();
		ApplyTransitionSettings(Settings, Transition);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("transition"), Transition->GetName());
		const FString GraphAddress = RuleGraphAddress(Op, Transition);
		if (!GraphAddress.IsEmpty())
		{
			Op.Record.SetStringField(TEXT("graph_address"), GraphAddress);
		}
		Op.Record.SetStringField(TEXT("properties_applied"), Settings.Applied.Num() > 0 ? FString::Join(Settings.Applied, TEXT(", ")) : FString(TEXT("(none)")));
		AddIgnored(Op, Settings);
		return true;
	}

	bool DeleteTransition(FStateMachineOp& Op)
	{
		UAnimStateTransitionNode* Transition = FindNamedTransition(Op);
		if (Transition == nullptr)
		{
			return false;
		}
		// The name is taken first because the node is removed from the graph below.
		const FString Name = Transition->GetName();
		// The index is told before RemoveNode, while the transition's ends are still linked, since
		// it takes the transition out from under its end names.
		Op.Request.Index.Removing(Op.Request.Machine, Transition);
		FBlueprintEditorUtils::RemoveNode(Op.Request.Blueprint, Transition, true);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("deleted_transition"), Name);
		return true;
	}
}
