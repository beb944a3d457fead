/*
 * Builds tables of editor-tool requests and runs each table through RoundTrip::RunCases, one gtest
 * per tool family: state machine, montage and sequence, blend space, material and graph. Each case
 * carries a label, an asset kind, a pointer to the FSorvanixModule handler and a JSON body whose
 * {asset}, {name} or {node} placeholders are left unfilled. It also carries the text expected in a
 * refusal, which is empty when the request should succeed. FRows fixes the list, asset kind and
 * handler so each row only adds a label and a body. The small builders (Batch, GraphOps,
 * PinDefault, NodeProperty, PrintNodeText, InsertNode) assemble those bodies. Three further tests
 * call handlers directly: parameter nodes keep their names, material instances are made under
 * their names or refused, and pasted nodes that name missing classes, structs, enums or macros
 * keep that reference through compile, export, save and reload.
 */
#include "RoundTripTable.h"

#include <gtest/gtest.h>

// Every mutating operation of the state-machine, animation, material and graph tools, with
// ordinary and edge names and numbers, through a save and a reload.
namespace
{
	using namespace RoundTrip;

	/** Doubles a float cannot hold, for the values kept as doubles. */
	const TArray<FString>& DoubleEdgeNumbers()
	{
		// Static, so the array is built once and each call returns the same one. Only the double
		// pin cases use it, because a float pin could not hold these values.
		static const TArray<FString> Numbers = {TEXT("0.1"), TEXT("1.7976931348623157e308"), TEXT("-4.9406564584124654e-324"), TEXT("123456789.12345679")};
		return Numbers;
	}

	// Looks only at a leading minus sign. "-4.9406564584124654e-324" counts as negative and "0.1"
	// does not; a number with a leading space or a plus sign would not count.
	bool IsNegative(const FString& Number)
	{
		// The edge-number filters below rely on this to drop numbers a field refuses, such as
		// negative crossfades and play rates.
		return Number.StartsWith(TEXT("-"));
	}

	// Cuts the text to its first 24 characters so labels stay short; a 248-character name yields a
	// 24-character tag. The conversion's temporary buffer is copied into the returned std::string
	// before the temporary is destroyed.
	std::string Tag(const FString& Text)
	{
		return TCHAR_TO_UTF8(*Text.Left(24));
	}

	/** Names kept as text or values: every plain and value-only name. */
	TArray<FString> KeptTexts()
	{
		// Starts from the plain names and appends the value-only ones; duplicates between the two
		// lists are not removed, so such a name would produce two cases with the same label.
		TArray<FString> Texts = PlainNames();
		// The appended names come after the plain ones, so case order, and with it label order,
		// follows the two lists in turn.
		Texts.Append(ValueOnlyNames());
		return Texts;
	}

	/** Adds cases to one list under one asset kind and one tool. */
	struct FRows
	{
		// Held by reference: the FRows must not outlive the vector it fills, which here is a local
		// of the same builder function.
		std::vector<FCase>& Cases;
		// Every row added through this FRows gets this asset kind.
		EAsset Kind;
		// Every row added through this FRows is sent to this handler.
		FHandler Handler;

		// Declared const yet appends, because const applies to the struct and not to the vector
		// its reference member points at. Leaving Refused empty gives a case with no refusal text,
		// meaning the request should succeed.
		void Add(const std::string& Label, const FString& Body, const FString& Refused = FString()) const
		{
			Cases.push_back({Label, Kind, Handler, Body, Refused});
		}
	};

	std::vector<FCase> StateMachineCases()
	{
		std::vector<FCase> Cases;
		// All state-machine rows, including the naming cases, go to this one handler.
		const FHandler Machine = &FSorvanixModule::HandleManageStateMachine;
		const FRows Rows{Cases, EAsset::AnimBlueprint, Machine};
		// Wraps one or more comma-separated operation objects into a batch keyed by MachineKey, so
		// each row only writes its operations.
		const auto Ops = [](const FString& Operations) { return Batch(MachineKey, Operations); };

		// The body carries a {name} placeholder and INVALID_NAME as the refusal text, so
		// AddNamingCases can derive the name cases from one template.
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey,
			TEXT(R"({"action":"add_state_alias","name":"{name}","aliased_states":["Idle","WalkRun"]})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey,
			TEXT(R"({"action":"add_state_machine","name":"{name}","state_machine":"AnimGraph"})"), TEXT("INVALID_NAME"));
		// A global alias lists no aliased_states at all, unlike the naming template above.
		Rows.Add("add_state_alias global", Ops(TEXT(R"({"action":"add_state_alias","name":"ToAny","global":true})")));
		// One listed state exists and one does not; the whole operation is expected to be refused,
		// not applied to Idle alone.
		Rows.Add("add_state_alias of a missing state", Ops(TEXT(R"({"action":"add_state_alias","name":"Partial","aliased_states":["Idle","Nowhere"]})")), TEXT("STATE_NOT_FOUND"));

		Rows.Add("add_transition plain", Ops(TEXT(R"({"action":"add_transition","from":"Idle","to":"Jump"})")));
		// Sets every transition key at once, with priority_order at the int32 minimum, so one save
		// and reload covers all of them.
		Rows.Add("add_transition every setting", Ops(TEXT(R"({"action":"add_transition","from":"Jump","to":"Idle","crossfade_duration":0.25,"priority_order":-2147483648,)"
													   R"("blend_mode":"Cubic","automatic_rule":true,"automatic_rule_trigger_time":0.5,"bidirectional":true,"disabled":true})")));
		// The int32 maximum; one past it is refused further down.
		Rows.Add("add_transition priority at the top", Ops(TEXT(R"({"action":"add_transition","from":"Jump","to":"Idle","priority_order":2147483647})")));
		// Each edge number feeds two cases. A crossfade gets only the non-negative numbers, since
		// a negative crossfade is refused below, while the trigger time takes every number.
		for (const FString& Number : EdgeNumbers())
		{
			if (!IsNegative(Number))
			{
				Rows.Add("add_transition crossfade " + Tag(Number),
					Ops(FString::Printf(TEXT(R"({"action":"add_transition","from":"Idle","to":"Jump","crossfade_duration":%s})"), *Number)));
			}
			Rows.Add("set_transition_properties trigger time " + Tag(Number),
				Ops(FString::Printf(TEXT(R"({"action":"set_transition_properties","from":"Idle","to":"WalkRun","automatic_rule":true,"automatic_rule_trigger_time":%s})"), *Number)));
		}
		// Only values below zero are refused; zero itself is not tested here.
		Rows.Add("add_transition crossfade below zero", Ops(TEXT(R"({"action":"add_transition","from":"Idle","to":"Jump","crossfade_duration":-1})")), TEXT("INVALID_VALUE"));
		// 1e39 is above the largest float (about 3.4e38), so it is refused rather than saturated.
		Rows.Add("add_transition crossfade past float", Ops(TEXT(R"({"action":"add_transition","from":"Idle","to":"Jump","crossfade_duration":1e39})")), TEXT("INVALID_VALUE"));
		// 2147483648 is one more than the int32 maximum used above.
		Rows.Add("add_transition priority past int", Ops(TEXT(R"({"action":"add_transition","from":"Idle","to":"Jump","priority_order":2147483648})")), TEXT("INVALID_VALUE"));
		Rows.Add("add_transition from nowhere", Ops(TEXT(R"({"action":"add_transition","from":"Nowhere","to":"Jump"})")), TEXT("STATE_NOT_FOUND"));

		// Names the transition by its node rather than by its from and to states, and pairs a
		// value with nine significant digits with a positive priority.
		Rows.Add("set_transition_properties by node", Ops(TEXT(R"({"action":"set_transition_properties","transition":"AnimStateTransitionNode_1","crossfade_duration":0.123456789,)"
															   R"("priority_order":7,"blend_mode":"Sinusoidal","bidirectional":true,"disabled":true})")));
		// Names a transition node that does not exist.
		Rows.Add("set_transition_properties of no transition", Ops(TEXT(R"({"action":"set_transition_properties","transition":"Nope","disabled":true})")), TEXT("TRANSITION_NOT_FOUND"));

		Rows.Add("delete_transition by node", Ops(TEXT(R"({"action":"delete_transition","transition":"AnimStateTransitionNode_1"})")));
		// With from and to given, index chooses among several transitions between the same pair;
		// index 0 is the first.
		Rows.Add("delete_transition by states", Ops(TEXT(R"({"action":"delete_transition","from":"Idle","to":"WalkRun","index":0})")));
		// Index 2 is expected to be past the transitions between Idle and WalkRun, so the case is
		// refused.
		Rows.Add("delete_transition past the last index", Ops(TEXT(R"({"action":"delete_transition","from":"Idle","to":"WalkRun","index":2})")), TEXT("TRANSITION_NOT_FOUND"));

		Rows.Add("set_entry_state", Ops(TEXT(R"({"action":"set_entry_state","state":"WalkRun"})")));
		// The entry state may be a conduit as well as a plain state.
		Rows.Add("set_entry_state to a conduit", Ops(TEXT(R"({"action":"set_entry_state","state":"Airborne"})")));
		Rows.Add("set_entry_state of no state", Ops(TEXT(R"({"action":"set_entry_state","state":"Nowhere"})")), TEXT("STATE_NOT_FOUND"));

		Rows.Add("delete_state", Ops(TEXT(R"({"action":"delete_state","state":"Jump"})")));
		// Deleting covers a conduit and an alias as well as a plain state.
		Rows.Add("delete_state conduit", Ops(TEXT(R"({"action":"delete_state","state":"Airborne"})")));
		Rows.Add("delete_state alias", Ops(TEXT(R"({"action":"delete_state","state":"AnyState"})")));
		Rows.Add("delete_state of no state", Ops(TEXT(R"({"action":"delete_state","state":"Nowhere"})")), TEXT("STATE_NOT_FOUND"));
		// The new name contains spaces.
		Rows.Add("rename_state conduit", Ops(TEXT(R"({"action":"rename_state","state":"Airborne","new_name":"In the Air"})")));
		return Cases;
	}

	// A full object path used by every montage and composite segment.
	const TCHAR* const RunAnimation = TEXT("/Game/Characters/AS_Run.AS_Run");

	std::vector<FCase> MontageAndSequenceCases()
	{
		std::vector<FCase> Cases;
		const FHandler Animation = &FSorvanixModule::HandleManageAnimation;
		// Montage and Sequence share one list and one handler and differ only in asset kind, so
		// the same request can be checked against both.
		const FRows Montage{Cases, EAsset::Montage, Animation};
		const FRows Sequence{Cases, EAsset::AnimSequence, Animation};
		// Animation batches are keyed by "asset" rather than by a machine key.
		const auto Ops = [](const FString& Operations) { return Batch(TEXT("asset"), Operations); };
		// The smallest add_segment. It is prefixed to later batches so a segment exists before
		// sections or notifies are added.
		const FString Segment = FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s"})"), RunAnimation);

		// The empty slot string is taken to mean the default slot, not an unknown one that would
		// be refused.
		Montage.Add("add_segment every key", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","slot":"","start_time":0.1,"end_time":0.5,)"
																	  R"("play_rate":1.5,"loop_count":3,"insert_at":0})"), RunAnimation)));
		for (const FString& Number : EdgeNumbers())
		{
			// Each edge number is used as a play rate; negative ones must be refused with
			// INVALID_VALUE, the rest accepted.
			Montage.Add("add_segment play rate " + Tag(Number),
				Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","play_rate":%s})"), RunAnimation, *Number)), IsNegative(Number) ? TEXT("INVALID_VALUE") : TEXT(""));
			// Only non-negative numbers below 0.5 are used as start times; 0.1 qualifies, while
			// the largest edge numbers are left out.
			if (!IsNegative(Number) && FCString::Atod(*Number) < 0.5)
			{
				Montage.Add("add_segment start time " + Tag(Number),
					Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","start_time":%s})"), RunAnimation, *Number)));
			}
		}
		// Loop count at the int32 maximum.
		Montage.Add("add_segment loop count at the top", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","loop_count":2147483647})"), RunAnimation)));
		// An end_time of 5 is expected to lie past the end of the run animation, so the case is
		// refused as a range error.
		Montage.Add("add_segment past the animation's end", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","end_time":5})"), RunAnimation)), TEXT("INVALID_RANGE"));
		Montage.Add("add_segment of no animation", Ops(TEXT(R"({"action":"add_segment","animation":"/Game/Characters/AS_None.AS_None"})")), TEXT("ANIM_NOT_FOUND"));
		// The slot track is added earlier in the same batch, so the segment finds it; the slot
		// name contains a space and a CJK character.
		Montage.Add("add_segment into a named slot", Ops(FString::Printf(TEXT(R"({"action":"add_slot_track","slot_name":"Upper 名"},{"action":"add_segment","animation":"%s","slot":"Upper 名"})"), RunAnimation)));
		Montage.Add("add_segment into no slot", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","slot":"Nope"})"), RunAnimation)), TEXT("SLOT_NOT_FOUND"));
		// Two segments go in and index 0 is removed, so one segment remains in DefaultSlot.
		Montage.Add("remove_segment", Ops(Segment + TEXT(",") + Segment + TEXT(R"(,{"action":"remove_segment","slot":"DefaultSlot","index":0})")));
		// On a fresh asset with no segment, removing index 0 is refused as SLOT_NOT_FOUND rather
		// than as an index error.
		Montage.Add("remove_segment past the last", Ops(TEXT(R"({"action":"remove_segment","slot":"DefaultSlot","index":0})")), TEXT("SLOT_NOT_FOUND"));

		// A segment and then the sections Start at 0 and Loop at 0.4; later cases append
		// operations to this prefix.
		const FString TwoSections = Segment + TEXT(R"(,{"action":"add_section","name":"Start","start_time":0},{"action":"add_section","name":"Loop","start_time":0.4})");
		// A section may name itself as its next section.
		Montage.Add("add_section with its next", Ops(Segment + TEXT(R"(,{"action":"add_section","name":"Start","start_time":0,"next_section":"Start"})")));
		Montage.Add("add_section with a missing next", Ops(TEXT(R"({"action":"add_section","name":"Start","start_time":0,"next_section":"Gone"})")), TEXT("SECTION_NOT_FOUND"));
		// A loop count must be whole: 2.5 is refused.
		Montage.Add("add_segment of loop count 2.5", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","loop_count":2.5})"), RunAnimation)), TEXT("INVALID_VALUE"));
		// A play rate of exactly zero is refused, even though zero is not negative.
		Montage.Add("add_segment of play rate 0", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","play_rate":0})"), RunAnimation)), TEXT("INVALID_VALUE"));
		// For each name a third section is added at 0.6 and Start is linked to it. The name goes
		// through JsonText each time it is placed between quotes.
		for (const FString& Name : KeptTexts())
		{
			Montage.Add("set_section_next " + Tag(Name),
				Ops(TwoSections + FString::Printf(TEXT(R"(,{"action":"add_section","name":"%s","start_time":0.6},{"action":"set_section_next","section":"Start","next_section":"%s"})"),
					*JsonText(Name), *JsonText(Name))));
		}
		// Links Start to Loop, then clears the link by giving an empty next_section.
		Montage.Add("set_section_next cleared", Ops(TwoSections + TEXT(R"(,{"action":"set_section_next","section":"Start","next_section":"Loop"},{"action":"set_section_next","section":"Start","next_section":""})")));
		Montage.Add("set_section_next of no section", Ops(TEXT(R"({"action":"set_section_next","section":"Nope","next_section":"Loop"})")), TEXT("SECTION_NOT_FOUND"));
		Montage.Add("remove_section", Ops(TwoSections + TEXT(R"(,{"action":"remove_section","name":"Start"})")));
		// Removes a section that another section still links to, which must still save and reload
		// cleanly.
		Montage.Add("remove_section linked to", Ops(TwoSections + TEXT(R"(,{"action":"set_section_next","section":"Loop","next_section":"Start"},{"action":"remove_section","name":"Start"})")));
		Montage.Add("remove_section of no section", Ops(TEXT(R"({"action":"remove_section","name":"Nope"})")), TEXT("SECTION_NOT_FOUND"));

		Montage.Add("add_notify of a class", Ops(Segment + TEXT(R"(,{"action":"add_notify","notify_class":"AnimNotify_PlaySound","time":0.2,"track":2})")));
		// A notify-state class takes a duration as well as a time.
		Montage.Add("add_notify of a state class", Ops(Segment + TEXT(R"(,{"action":"add_notify","notify_class":"AnimNotifyState_Trail","time":0.1,"duration":0.123456789})")));
		Montage.Add("remove_notify by index", Ops(Segment + TEXT(R"(,{"action":"add_notify","name":"A","time":0.1},{"action":"add_notify","name":"B","time":0.3},{"action":"remove_notify","index":0})")));
		// Two notifies share the name A and differ only in time, so removal must match both name
		// and time to take the one at 0.3.
		Montage.Add("remove_notify by name and time", Ops(Segment + TEXT(R"(,{"action":"add_notify","name":"A","time":0.1},{"action":"add_notify","name":"A","time":0.3},{"action":"remove_notify","name":"A","time":0.3})")));
		// No segment or notify exists on the fresh asset, so the name cannot match.
		Montage.Add("remove_notify of no notify", Ops(TEXT(R"({"action":"remove_notify","name":"Nope"})")), TEXT("NOTIFY_NOT_FOUND"));

		for (const FString& Name : KeptTexts())
		{
			// Each kept name becomes a notify name on a plain sequence at 0.25.
			Sequence.Add("sequence add_notify name " + Tag(Name), Ops(FString::Printf(TEXT(R"({"action":"add_notify","name":"%s","time":0.25})"), *JsonText(Name))));
		}
		for (const FString& Number : EdgeNumbers())
		{
			// Sequence times and durations are limited to non-negative numbers below 0.7; a time
			// of 3 is refused as past the end just below.
			if (!IsNegative(Number) && FCString::Atod(*Number) < 0.7)
			{
				Sequence.Add("sequence add_notify time " + Tag(Number), Ops(FString::Printf(TEXT(R"({"action":"add_notify","name":"Step","time":%s})"), *Number)));
				Sequence.Add("sequence add_notify duration " + Tag(Number),
					Ops(FString::Printf(TEXT(R"({"action":"add_notify","notify_class":"AnimNotifyState_Trail","time":0.1,"duration":%s})"), *Number)));
			}
		}
		// A trailing space makes the notify name invalid here, although the same text is accepted
		// below as an axis name.
		Sequence.Add("sequence add_notify 'Trail '", Ops(TEXT(R"({"action":"add_notify","name":"Trail ","time":0.25})")), TEXT("INVALID_NAME"));
		Sequence.Add("sequence add_notify past its end", Ops(TEXT(R"({"action":"add_notify","name":"Late","time":3})")), TEXT("INVALID_VALUE"));
		Sequence.Add("sequence remove_notify", Ops(TEXT(R"({"action":"add_notify","name":"A","time":0.1},{"action":"add_notify","name":"B","time":0.2},{"action":"remove_notify","name":"B"})")));
		// Segments belong to montages and composites, so a sequence refuses the request by asset
		// type.
		Sequence.Add("sequence add_segment", Ops(Segment), TEXT("WRONG_ASSET_TYPE"));

		const FRows Composite{Cases, EAsset::Composite, Animation};
		// A composite takes the same segment keys as a montage; the play rate here is the tiny
		// 1e-07.
		Composite.Add("composite add_segment every key", Ops(FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","start_time":0.123456789,"end_time":0.5,)"
																			   R"("play_rate":1e-07,"loop_count":2,"insert_at":0})"), RunAnimation)));
		// Composite segments are addressed by index alone, with no slot; index 1 is the second of
		// the two added.
		Composite.Add("composite remove_segment", Ops(Segment + TEXT(",") + Segment + TEXT(R"(,{"action":"remove_segment","index":1})")));
		// On an empty composite the error is an index error, where a montage reports a missing
		// slot.
		Composite.Add("composite remove_segment of none", Ops(TEXT(R"({"action":"remove_segment","index":0})")), TEXT("INDEX_OUT_OF_RANGE"));
		Composite.Add("composite add_notify", Ops(Segment + TEXT(R"(,{"action":"add_notify","name":"Step","time":0.123456789})")));
		// Sections belong only to montages, so a composite refuses add_section by asset type.
		Composite.Add("composite add_section", Ops(TEXT(R"({"action":"add_section","name":"A","start_time":0})")), TEXT("WRONG_ASSET_TYPE"));
		return Cases;
	}

	std::vector<FCase> BlendSpaceCases()
	{
		std::vector<FCase> Cases;
		const FHandler Animation = &FSorvanixModule::HandleManageAnimation;
		// Two-dimensional and one-dimensional blend spaces share the list and the handler.
		const FRows TwoD{Cases, EAsset::BlendSpace, Animation};
		const FRows OneD{Cases, EAsset::BlendSpace1D, Animation};
		const auto Ops = [](const FString& Operations) { return Batch(TEXT("asset"), Operations); };
		const FString Walk = TEXT("/Game/Characters/AS_Walk.AS_Walk");

		TArray<FString> AxisNames = KeptTexts();
		// "Trail " with its trailing space is added on purpose; as an axis name it is expected to
		// be accepted.
		AxisNames.Add(TEXT("Trail "));
		for (const FString& Name : AxisNames)
		{
			// Each name is set on the y axis.
			TwoD.Add("set_axis name " + Tag(Name), Ops(FString::Printf(TEXT(R"({"action":"set_axis","axis":"y","name":"%s"})"), *JsonText(Name))));
		}
		// Sets every axis key at once on x.
		TwoD.Add("set_axis every key", Ops(TEXT(R"({"action":"set_axis","axis":"x","name":"Pace","min":-100,"max":900,"grid_divisions":12,"snap":true,"wrap":true})")));
		for (const FString& Number : EdgeNumbers())
		{
			// Builds a non-empty range around each number. A non-negative N gives min -N and max N
			// (0.1 gives -0.1 to 0.1); a negative N gives min N and max 1.
			const FString Max = IsNegative(Number) ? FString(TEXT("1")) : Number;
			const FString Min = IsNegative(Number) ? Number : TEXT("-") + Number;
			TwoD.Add("set_axis range " + Tag(Number), Ops(FString::Printf(TEXT(R"({"action":"set_axis","axis":"y","min":%s,"max":%s})"), *Min, *Max)));
			// Clear of the sample at (0, 0), which a position closer than the engine's tolerance would repeat.
			const double Value = FCString::Atod(*Number);
			// Only numbers from 0 to 600 are used as an x position; 700 is refused below as past
			// the axis.
			if (Value >= 0.0 && Value <= 600.0)
			{
				TwoD.Add("add_sample x " + Tag(Number), Ops(FString::Printf(TEXT(R"({"action":"add_sample","animation":"%s","x":%s,"y":90})"), *Walk, *Number)));
			}
			// The same filter for y, from -180 to 180.
			if (Value >= -180.0 && Value <= 180.0)
			{
				TwoD.Add("add_sample y " + Tag(Number), Ops(FString::Printf(TEXT(R"({"action":"add_sample","animation":"%s","x":300,"y":%s})"), *Walk, *Number)));
			}
		}
		// Grid divisions at the int32 maximum.
		TwoD.Add("set_axis grid at the top", Ops(TEXT(R"({"action":"set_axis","axis":"x","grid_divisions":2147483647})")));
		// min equal to max is an empty range and is refused.
		TwoD.Add("set_axis empty range", Ops(TEXT(R"({"action":"set_axis","axis":"x","min":5,"max":5})")), TEXT("INVALID_RANGE"));
		// The largest float as a position is expected to be rejected as a sample.
		TwoD.Add("add_sample at the float limit", Ops(FString::Printf(TEXT(R"({"action":"add_sample","animation":"%s","x":3.4028234e38,"y":0})"), *Walk)), TEXT("SAMPLE_REJECTED"));
		TwoD.Add("add_sample past the axis", Ops(FString::Printf(TEXT(R"({"action":"add_sample","animation":"%s","x":700,"y":0})"), *Walk)), TEXT("SAMPLE_REJECTED"));
		// Sets values at nine significant digits and at 1e-07 on the first sample.
		TwoD.Add("edit_sample", Ops(TEXT(R"({"action":"edit_sample","index":0,"x":0.123456789,"y":-1e-07})")));
		// Index 3 is expected to be past the samples the asset holds.
		TwoD.Add("edit_sample of no sample", Ops(TEXT(R"({"action":"edit_sample","index":3,"x":1})")), TEXT("INDEX_OUT_OF_RANGE"));
		TwoD.Add("remove_sample", Ops(TEXT(R"({"action":"remove_sample","index":0})")));

		OneD.Add("1D set_axis", Ops(TEXT(R"({"action":"set_axis","axis":"x","name":"Speed \u540d","min":0,"max":800.5,"grid_divisions":8})")));
		// A 1D blend space has no y axis.
		OneD.Add("1D set_axis y", Ops(TEXT(R"({"action":"set_axis","axis":"y","min":0,"max":10})")), TEXT("INVALID_AXIS"));
		OneD.Add("1D add_sample", Ops(FString::Printf(TEXT(R"({"action":"add_sample","animation":"%s","x":0.123456789})"), *Walk)));
		OneD.Add("1D edit_sample", Ops(TEXT(R"({"action":"edit_sample","index":1,"x":150.123456789})")));
		OneD.Add("1D remove_sample", Ops(TEXT(R"({"action":"remove_sample","index":1})")));
		return Cases;
	}

	std::vector<FCase> MaterialCases()
	{
		std::vector<FCase> Cases;
		// Four row sets target material assets through different handlers; only Instance works on
		// a material instance asset.
		const FRows Edit{Cases, EAsset::ParameterMaterial, &FSorvanixModule::HandleEditMaterial};
		const FRows Settings{Cases, EAsset::ParameterMaterial, &FSorvanixModule::HandleManageMaterial};
		const FRows Create{Cases, EAsset::ParameterMaterial, &FSorvanixModule::HandleCreateMaterialExpression};
		const FRows Instance{Cases, EAsset::MaterialInstance, &FSorvanixModule::HandleSetMaterialInstanceParameter};
		// Material edit batches are keyed by "material".
		const auto Ops = [](const FString& Operations) { return Batch(TEXT("material"), Operations); };
		// The value is inserted as raw JSON, so string values must already carry their quotes, as
		// the name and texture cases below do.
		const auto SetProperty = [](const TCHAR* Node, const TCHAR* Property, const FString& Value)
		{
			return FString::Printf(TEXT(R"({"action":"set_property","node":"%s","property":"%s","value":%s})"), Node, Property, *Value);
		};

		Edit.Add("connect nodes", Ops(TEXT(R"({"action":"connect","from_node":"AlbedoNode","from_output":"RGB","to_node":"MultiplyNode","to_input":"B"})")));
		// from_output may also be given as a numeric index.
		Edit.Add("connect by output index", Ops(TEXT(R"({"action":"connect","from_node":"AlbedoNode","from_output":3,"to_node":"MultiplyNode","to_input":"B"})")));
		// Connects to a material property rather than a node input.
		Edit.Add("connect to a property", Ops(TEXT(R"({"action":"connect","from_node":"TintNode","to_property":"EmissiveColor"})")));
		// This handler reports plain messages, so the expected refusal is message text rather than
		// a code.
		Edit.Add("connect to no input", Ops(TEXT(R"({"action":"connect","from_node":"AlbedoNode","to_node":"MultiplyNode","to_input":"Nope"})")), TEXT("connection rejected"));
		Edit.Add("disconnect a property", Ops(TEXT(R"({"action":"disconnect","to_property":"Roughness"})")));
		Edit.Add("disconnect an input", Ops(TEXT(R"({"action":"disconnect","to_node":"MultiplyNode","to_input":"A"})")));
		Edit.Add("delete_node", Ops(TEXT(R"({"action":"delete_node","node":"MultiplyNode"})")));
		Edit.Add("delete_node of no node", Ops(TEXT(R"({"action":"delete_node","node":"Nope"})")), TEXT("not found"));
		for (const FString& Number : EdgeNumbers())
		{
			Edit.Add("set_property slider " + Tag(Number), Ops(SetProperty(TEXT("RoughNode"), TEXT("SliderMax"), Number)));
			// The colour array puts the edge number in its first and last components, with 1e-07
			// and 0 between them.
			Edit.Add("set_property colour " + Tag(Number), Ops(SetProperty(TEXT("TintNode"), TEXT("DefaultValue"), FString::Printf(TEXT("[%s,1e-07,0,%s]"), *Number, *Number))));
		}
		for (const FString& Name : KeptTexts())
		{
			Edit.Add("set_property parameter name " + Tag(Name), Ops(SetProperty(TEXT("RoughNode"), TEXT("ParameterName"), TEXT("\"") + JsonText(Name) + TEXT("\""))));
			Edit.Add("set_property group " + Tag(Name), Ops(SetProperty(TEXT("TintNode"), TEXT("Group"), TEXT("\"") + JsonText(Name) + TEXT("\""))));
		}
		// The int32 minimum; the two cases after it cover the maximum and one past it.
		Edit.Add("set_property int at the bottom", Ops(SetProperty(TEXT("RoughNode"), TEXT("SortPriority"), TEXT("-2147483648"))));
		Edit.Add("set_property int at the top", Ops(SetProperty(TEXT("RoughNode"), TEXT("SortPriority"), TEXT("2147483647"))));
		// A bool default is set with a JSON true, not a string.
		Edit.Add("set_property bool", Ops(SetProperty(TEXT("DetailNode"), TEXT("DefaultValue"), TEXT("true"))));
		Edit.Add("set_property texture", Ops(SetProperty(TEXT("AlbedoNode"), TEXT("Texture"), TEXT("\"/Game/Textures/T_DemoGrid.T_DemoGrid\""))));
		// A quoted string given to a numeric property is refused.
		Edit.Add("set_property number as text", Ops(SetProperty(TEXT("RoughNode"), TEXT("DefaultValue"), TEXT("\"abc\""))), TEXT("must be a number"));
		Edit.Add("set_property bool as text", Ops(SetProperty(TEXT("DetailNode"), TEXT("DefaultValue"), TEXT("\"yes\""))), TEXT("'value' must be true or false for property 'DefaultValue'"));
		// The refusal text names the exact int32 bounds.
		Edit.Add("set_property int past its range", Ops(SetProperty(TEXT("RoughNode"), TEXT("SortPriority"), TEXT("2147483648"))), TEXT("must be between -2147483648 and 2147483647"));
		// Replace inserts "atomic":true before the "operations" key of the batch Batch builds. The
		// first set succeeds and the second names an unknown property, so the whole batch must be
		// undone and report rolled_back.
		Edit.Add("atomic batch with a failure",
			Batch(TEXT("material"), SetProperty(TEXT("RoughNode"), TEXT("DefaultValue"), TEXT("0.5")) + TEXT(",") + SetProperty(TEXT("RoughNode"), TEXT("Nope"), TEXT("1")))
				.Replace(TEXT(R"("operations")"), TEXT(R"("atomic":true,"operations")"), ESearchCase::CaseSensitive),
			TEXT("rolled_back"));

		// These single-setting requests carry the asset placeholder themselves rather than going
		// through Batch.
		Settings.Add("blend mode", TEXT(R"({"material":"{asset}","blend_mode":"Masked"})"));
		Settings.Add("shading model", TEXT(R"({"material":"{asset}","shading_model":"Unlit"})"));
		Settings.Add("domain", TEXT(R"({"material":"{asset}","domain":"PostProcess"})"));
		Settings.Add("two sided", TEXT(R"({"material":"{asset}","two_sided":true})"));

		// Puts the new node's position at the int32 maximum and minimum.
		Create.Add("create_material_expression at the corners", TEXT(R"({"material":"{asset}","node":"Multiply","pos_x":2147483647,"pos_y":-2147483648})"));
		for (const FString& Name : KeptTexts())
		{
			Create.Add("create_material_expression parameter " + Tag(Name),
				FString::Printf(TEXT(R"({"material":"{asset}","node":"ScalarParameter","parameter_name":"%s","pos_x":-300})"), *JsonText(Name)));
		}
		Create.Add("create_material_expression texture parameter", TEXT(R"({"material":"{asset}","node":"TextureSampleParameter2D","parameter_name":"Detail"})"));
		Create.Add("create_material_expression switch parameter", TEXT(R"({"material":"{asset}","node":"StaticSwitchParameter","parameter_name":"Wet"})"));
		// A parameter name on a node that is not a parameter is still accepted.
		Create.Add("create_material_expression name on no parameter", TEXT(R"({"material":"{asset}","node":"Multiply","parameter_name":"Gain"})"));
		Create.Add("create_material_expression of no kind", TEXT(R"({"material":"{asset}","node":"Qwxzz"})"), TEXT("UNKNOWN_NODE_TYPE"));
		// 1e10 is past the int32 range, so the position field is refused.
		Create.Add("create_material_expression past int", TEXT(R"({"material":"{asset}","node":"Add","pos_x":1e10})"), TEXT("INVALID_FIELD"));

		// Builds a request with a single parameter; the value is raw JSON, as in SetProperty.
		const auto Parameter = [](const TCHAR* Type, const TCHAR* Name, const FString& Value)
		{
			return FString::Printf(TEXT(R"({"instance":"{asset}","parameters":[{"type":"%s","name":"%s","value":%s}]})"), Type, Name, *Value);
		};
		for (const FString& Number : EdgeNumbers())
		{
			Instance.Add("instance scalar " + Tag(Number), Parameter(TEXT("scalar"), TEXT("Rough"), Number));
			// The vector value as a four-element array, with the edge number in its first and last
			// places.
			Instance.Add("instance vector " + Tag(Number), Parameter(TEXT("vector"), TEXT("Tint"), FString::Printf(TEXT("[%s,0,1,%s]"), *Number, *Number)));
		}
		// A vector given as an object with r, g and b but no alpha is accepted.
		Instance.Add("instance vector of three", Parameter(TEXT("vector"), TEXT("Tint"), TEXT(R"({"r":0.25,"g":0.5,"b":0.75})")));
		Instance.Add("instance texture", Parameter(TEXT("texture"), TEXT("Albedo"), TEXT("\"/Game/Textures/T_DemoGrid.T_DemoGrid\"")));
		Instance.Add("instance switch on", Parameter(TEXT("switch"), TEXT("UseDetail"), TEXT("true")));
		Instance.Add("instance switch off", Parameter(TEXT("switch"), TEXT("UseDetail"), TEXT("false")));
		// 1e39 is past the float range; the refusal says so with a "must be between" message.
		Instance.Add("instance scalar past float", Parameter(TEXT("scalar"), TEXT("Rough"), TEXT("1e39")), TEXT("must be between"));
		Instance.Add("instance of no parameter", Parameter(TEXT("scalar"), TEXT("Nope"), TEXT("1")), TEXT("declares no scalar parameter"));
		Instance.Add("instance switch as text", Parameter(TEXT("switch"), TEXT("UseDetail"), TEXT("\"yes\"")), TEXT("'value' must be true or false"));
		// A switch accepts only a JSON bool; the number 1 is refused like the string "yes".
		Instance.Add("instance switch as a number", Parameter(TEXT("switch"), TEXT("UseDetail"), TEXT("1")), TEXT("'value' must be true or false"));
		return Cases;
	}

	/** An edit_graph batch on one graph of {asset}. */
	FString GraphOps(const TCHAR* Graph, const FString& Operations)
	{
		// {asset} is left in place; the graph name may be a path such as
		// AnimGraph/Locomotion/Idle.
		return FString::Printf(TEXT(R"({"blueprint":"{asset}","graph":"%s","operations":[%s]})"), Graph, *Operations);
	}

	FString PinDefault(const TCHAR* Node, const TCHAR* Pin, const FString& Value)
	{
		// The value always goes in as a JSON string, escaped by JsonText, even for numbers and
		// bools; the handler must parse it for the pin's type.
		return FString::Printf(TEXT(R"({"action":"set_pin_default","node":"%s","pin":"%s","value":"%s"})"), Node, Pin, *JsonText(Value));
	}

	FString NodeProperty(const TCHAR* Node, const TCHAR* Property, const FString& Value)
	{
		// As with PinDefault, the value is sent as an escaped string whatever the property's type.
		return FString::Printf(TEXT(R"({"action":"set_node_property","node":"%s","property":"%s","value":"%s"})"), Node, Property, *JsonText(Value));
	}

	/** A print node in the paste form the import takes, with a text and a number default. */
	FString PrintNodeText(const FString& Text, const FString& Duration)
	{
		// The text is escaped for the paste's quoted DefaultValue, and the whole paste is later
		// escaped again by JsonText at the call sites. The pin ids are fixed, so each paste is
		// complete on its own.
		return FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"PastedPrint\"\n"
									"   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\n"
									"   NodePosX=1400\n"
									"   NodeGuid=GUID_PASTED\n"
									"   CustomProperties Pin (PinId=LINK_EXEC,PinName=\"execute\",PinType.PinCategory=\"exec\")\n"
									"   CustomProperties Pin (PinId=LINK_THEN,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n"
									"   CustomProperties Pin (PinId=LINK_STR,PinName=\"InString\",PinType.PinCategory=\"string\",DefaultValue=\"%s\")\n"
									"   CustomProperties Pin (PinId=LINK_DUR,PinName=\"Duration\",PinType.PinCategory=\"real\",PinType.PinSubCategory=\"float\",DefaultValue=\"%s\")\n"
									"End Object\n"),
			*Text.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")), *Duration);
	}

	/** An insert_node request for the event graph of {asset}; the new node is the case's {node}. */
	FPreparation InsertNode(const TCHAR* MenuName)
	{
		// Pairs the insert handler with a body whose node value is the name shown in the node
		// menu, such as "integer + integer".
		return {&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT(R"({"blueprint":"{asset}","node":"%s"})"), MenuName)};
	}

	/**
	 * Int, object and class input pins, which no sample graph shows: each case first inserts a node
	 * that has one (and gives an object pin a value, so a refusal that cleared it would show).
	 */
	void AddPinKindCases(std::vector<FCase>& Cases)
	{
		const FHandler Edit = &FSorvanixModule::HandleEditGraph;
		// Every pin-kind case edits the EventGraph of an actor-graph asset. The sixth field is
		// left empty and the preparation steps are moved in, so they run before the case's own
		// request.
		const auto Add = [&Cases, Edit](const std::string& Label, const TCHAR* Pin, const FString& Value, const FString& Refused, std::vector<FPreparation> Prepare)
		{
			Cases.push_back({Label, EAsset::ActorGraphs, Edit, GraphOps(TEXT("EventGraph"), PinDefault(TEXT("{node}"), Pin, Value)), Refused, FString(), std::move(Prepare)});
		};
		const TCHAR* const Texture = TEXT("/Game/Textures/T_DemoGrid.T_DemoGrid");
		// Sum only inserts the integer-addition node, whose A pin is an int.
		const std::vector<FPreparation> Sum = {InsertNode(TEXT("integer + integer"))};
		// Named inserts the node, then sets its Object pin to the texture, so a refused case can
		// be checked for leaving that value alone.
		const std::vector<FPreparation> Named = {InsertNode(TEXT("Get Display Name")),
			{&FSorvanixModule::HandleEditGraph, GraphOps(TEXT("EventGraph"), PinDefault(TEXT("{node}"), TEXT("Object"), Texture))}};
		// OfClass likewise inserts the node and gives its ActorClass pin Pawn first.
		const std::vector<FPreparation> OfClass = {InsertNode(TEXT("Get Actor Of Class")),
			{&FSorvanixModule::HandleEditGraph, GraphOps(TEXT("EventGraph"), PinDefault(TEXT("{node}"), TEXT("ActorClass"), TEXT("/Script/Engine.Pawn")))}};

		// The int32 bounds and an ordinary value are all accepted.
		for (const TCHAR* Number : {TEXT("2147483647"), TEXT("-2147483648"), TEXT("7")})
		{
			Add("set_pin_default int " + Tag(Number), TEXT("A"), Number, FString(), Sum);
		}
		// One past either int32 bound, a fraction, plain text and exponent form are all refused
		// for an int pin.
		for (const TCHAR* Number : {TEXT("2147483648"), TEXT("-2147483649"), TEXT("1.5"), TEXT("abc"), TEXT("1e3")})
		{
			Add("set_pin_default int refused " + Tag(Number), TEXT("A"), Number, TEXT("INVALID_DEFAULT"), Sum);
		}

		Add("set_pin_default object asset", TEXT("Object"), TEXT("/Game/Characters/AS_Run.AS_Run"), FString(), Named);
		Add("set_pin_default object native", TEXT("Object"), TEXT("/Script/Engine.Actor"), FString(), Named);
		// "None" clears an object pin.
		Add("set_pin_default object cleared", TEXT("Object"), TEXT("None"), FString(), Named);
		Add("set_pin_default object missing", TEXT("Object"), TEXT("/Game/Nowhere/T_Missing.T_Missing"), TEXT("INVALID_DEFAULT"), Named);
		// A bare asset name without its package path is refused.
		Add("set_pin_default object bare name", TEXT("Object"), TEXT("T_DemoGrid"), TEXT("INVALID_DEFAULT"), Named);

		Add("set_pin_default class native", TEXT("ActorClass"), TEXT("/Script/Engine.Character"), FString(), OfClass);
		Add("set_pin_default class of a Blueprint", TEXT("ActorClass"), TEXT("/Game/Blueprints/BP_DemoCharacter.BP_DemoCharacter_C"), FString(), OfClass);
		// An empty value clears a class pin, where an object pin is cleared with "None".
		Add("set_pin_default class cleared", TEXT("ActorClass"), TEXT(""), FString(), OfClass);
		Add("set_pin_default class missing", TEXT("ActorClass"), TEXT("/Game/Nowhere/BP_Missing.BP_Missing_C"), TEXT("INVALID_DEFAULT"), OfClass);
		// A native class that is not an actor is refused on a pin that wants an actor class.
		Add("set_pin_default class of no actor", TEXT("ActorClass"), TEXT("/Script/Engine.Texture2D"), TEXT("INVALID_DEFAULT"), OfClass);
		// An object's path is refused where a class is wanted.
		Add("set_pin_default class given an object", TEXT("ActorClass"), Texture, TEXT("INVALID_DEFAULT"), OfClass);
	}

	std::vector<FCase> GraphCases()
	{
		std::vector<FCase> Cases;
		// Graph cases use six row sets over two asset kinds and four handlers.
		const FRows Edit{Cases, EAsset::ActorGraphs, &FSorvanixModule::HandleEditGraph};
		const FRows AnimEdit{Cases, EAsset::AnimBlueprint, &FSorvanixModule::HandleEditGraph};
		const FRows Insert{Cases, EAsset::ActorGraphs, &FSorvanixModule::HandleInsertNode};
		const FRows AnimInsert{Cases, EAsset::AnimBlueprint, &FSorvanixModule::HandleInsertNode};
		const FRows Inject{Cases, EAsset::ActorGraphs, &FSorvanixModule::HandleInjectT3D};
		const FRows Layout{Cases, EAsset::ActorGraphs, &FSorvanixModule::HandleLayoutGraph};
		const TCHAR* const Events = TEXT("EventGraph");
		const TCHAR* const IdleGraph = TEXT("AnimGraph/Locomotion/Idle");
		// The print node most of the pin and property cases edit.
		const TCHAR* const Print = TEXT("K2Node_CallFunction_8");

		Edit.Add("connect", GraphOps(Events, TEXT(R"({"action":"connect","source_node":"K2Node_IfThenElse_5","source_pin":"else","target_node":"K2Node_MacroInstance_2","target_pin":"Exec"})")));
		// A bool data pin cannot be wired into an exec pin.
		Edit.Add("connect across types", GraphOps(Events, TEXT(R"({"action":"connect","source_node":"K2Node_VariableGet_7","source_pin":"bIsActive","target_node":"K2Node_MacroInstance_2","target_pin":"Exec"})")),
			TEXT("CONNECTION_FAILED"));
		Edit.Add("disconnect", GraphOps(Events, TEXT(R"({"action":"disconnect","source_node":"K2Node_Event_28","source_pin":"then","target_node":"K2Node_IfThenElse_5","target_pin":"execute"})")));
		Edit.Add("delete_node", GraphOps(Events, TEXT(R"({"action":"delete_node","node":"K2Node_VariableGet_9"})")));
		Edit.Add("delete_node of no node", GraphOps(Events, TEXT(R"({"action":"delete_node","node":"Nope"})")), TEXT("NODE_NOT_FOUND"));

		Edit.Add("set_pin_default bool", GraphOps(Events, PinDefault(Print, TEXT("bPrintToScreen"), TEXT("false"))));
		// Only true and false are taken as bool defaults; "maybe" is refused.
		Edit.Add("set_pin_default bool not a bool", GraphOps(Events, PinDefault(Print, TEXT("bPrintToScreen"), TEXT("maybe"))), TEXT("INVALID_DEFAULT"));
		Edit.Add("set_pin_default float not a number", GraphOps(Events, PinDefault(Print, TEXT("Duration"), TEXT("abc"))), TEXT("INVALID_DEFAULT"));
		// Each edge number goes into a float pin, a double pin and the red channel of a colour
		// pin, whose default is written in struct text form.
		for (const FString& Number : EdgeNumbers())
		{
			Edit.Add("set_pin_default float " + Tag(Number), GraphOps(Events, PinDefault(Print, TEXT("Duration"), Number)));
			Edit.Add("set_pin_default double " + Tag(Number), GraphOps(Events, PinDefault(TEXT("K2Node_CallFunction_9"), TEXT("Amount"), Number)));
			Edit.Add("set_pin_default colour " + Tag(Number),
				GraphOps(Events, PinDefault(Print, TEXT("TextColor"), FString::Printf(TEXT("(R=%s,G=1e-07,B=0.000000,A=1.000000)"), *Number))));
		}
		// The numbers only a double can hold go only into the double pin.
		for (const FString& Number : DoubleEdgeNumbers())
		{
			Edit.Add("set_pin_default double " + Tag(Number), GraphOps(Events, PinDefault(TEXT("K2Node_CallFunction_9"), TEXT("Amount"), Number)));
		}
		for (const FString& Name : KeptTexts())
		{
			Edit.Add("set_pin_default name " + Tag(Name), GraphOps(Events, PinDefault(Print, TEXT("Key"), Name)));
			// Text defaults are set on a function's result node in the GetPrompt graph, with
			// quotes and a newline appended to each name.
			Edit.Add("set_pin_default text " + Tag(Name), GraphOps(TEXT("GetPrompt"), PinDefault(TEXT("K2Node_FunctionResult_3"), TEXT("Prompt"), Name + TEXT(" \"said\"\n"))));
		}

		// Appends the int, object and class pin cases to the same list.
		AddPinKindCases(Cases);

		// Both position properties are set in one batch, at the int32 maximum and minimum.
		Edit.Add("set_node_property moves a node", GraphOps(Events, NodeProperty(Print, TEXT("NodePosX"), TEXT("2147483647")) + TEXT(",") + NodeProperty(Print, TEXT("NodePosY"), TEXT("-2147483648"))));
		// The comment holds a quote, a newline, two non-ASCII characters and a trailing backslash,
		// all passed through JsonText.
		Edit.Add("set_node_property comment", GraphOps(Events, NodeProperty(Print, TEXT("NodeComment"), TEXT("Say \"hi\"\n\u00e9 \u540d\\"))));
		// "True" with a capital T is accepted for a bool property.
		Edit.Add("set_node_property bool", GraphOps(Events, NodeProperty(Print, TEXT("bCommentBubbleVisible"), TEXT("True"))));
		Edit.Add("set_node_property not a number", GraphOps(Events, NodeProperty(Print, TEXT("NodePosY"), TEXT("abc"))), TEXT("INVALID_PROPERTY_VALUE"));
		for (const FString& Number : EdgeNumbers())
		{
			// The property is a dotted path into the animation node's inner struct.
			AnimEdit.Add("set_node_property anim float " + Tag(Number), GraphOps(IdleGraph, NodeProperty(TEXT("AnimGraphNode_SequencePlayer_2"), TEXT("Node.PlayRate"), Number)));
		}
		// Each kept name is set as the player's group name in the Idle state graph.
		for (const FString& Name : KeptTexts())
		{
			AnimEdit.Add("set_node_property anim name " + Tag(Name), GraphOps(IdleGraph, NodeProperty(TEXT("AnimGraphNode_SequencePlayer_2"), TEXT("Node.GroupName"), Name)));
		}
		AnimEdit.Add("set_pin_visibility shown", GraphOps(IdleGraph, TEXT(R"({"action":"set_pin_visibility","node":"AnimGraphNode_SequencePlayer_2","property":"PlayRate","visible":true})")));
		// A string for visible is refused with its own message rather than being read as truthy.
		AnimEdit.Add("set_pin_visibility neither shown nor hidden", GraphOps(IdleGraph, TEXT(R"({"action":"set_pin_visibility","node":"AnimGraphNode_SequencePlayer_2","property":"PlayRate","visible":"maybe"})")),
			TEXT("'visible' must be true or false"));
		AnimEdit.Add("set_pin_visibility of no pin", GraphOps(IdleGraph, TEXT(R"({"action":"set_pin_visibility","node":"AnimGraphNode_SequencePlayer_2","property":"Nope","visible":true})")),
			TEXT("PROPERTY_NOT_FOUND"));

		Insert.Add("insert_node", TEXT(R"({"blueprint":"{asset}","node":"Branch"})"));
		// connect_from wires the new node's input from the else pin of an existing branch node.
		Insert.Add("insert_node wired", TEXT(R"({"blueprint":"{asset}","node":"Print String","connect_from":{"node":"K2Node_IfThenElse_5","pin":"else"}})"));
		Insert.Add("insert_node in a function", TEXT(R"({"blueprint":"{asset}","graph":"ApplyDamage","node":"Print String"})"));
		Insert.Add("insert_node of no node", TEXT(R"({"blueprint":"{asset}","node":"Qwxzz"})"), TEXT("NODE_NOT_FOUND"));
		// The graph path reaches a state's graph inside the anim blueprint's state machine.
		AnimInsert.Add("insert_node in a state", TEXT(R"({"blueprint":"{asset}","graph":"AnimGraph/Locomotion/Idle","node":"Two Way Blend"})"));

		for (const FString& Text : KeptTexts())
		{
			// Each kept name becomes the print node's text, with a fixed duration of 2.0.
			Inject.Add("inject_t3d text " + Tag(Text), FString::Printf(TEXT(R"({"blueprint":"{asset}","t3d":"%s"})"), *JsonText(PrintNodeText(Text, TEXT("2.0")))));
		}
		for (const FString& Number : EdgeNumbers())
		{
			// Each edge number becomes the print node's duration, with the text fixed to x.
			Inject.Add("inject_t3d number " + Tag(Number), FString::Printf(TEXT(R"({"blueprint":"{asset}","t3d":"%s"})"), *JsonText(PrintNodeText(TEXT("x"), Number))));
		}
		// auto_layout also lays out the pasted node.
		Inject.Add("inject_t3d laid out", FString::Printf(TEXT(R"({"blueprint":"{asset}","auto_layout":true,"t3d":"%s"})"), *JsonText(PrintNodeText(TEXT("x"), TEXT("1.0")))));
		// Pin records without PinId are refused as invalid paste text.
		Inject.Add("inject_t3d without pins' ids", TEXT(R"({"blueprint":"{asset}","t3d":"Begin Object Class=/Script/BlueprintGraph.K2Node_IfThenElse Name=\"B\"\n   CustomProperties Pin (PinName=\"execute\")\nEnd Object\n"})"),
			TEXT("INVALID_T3D"));

		Layout.Add("layout_graph whole", TEXT(R"({"blueprint":"{asset}","graph":"EventGraph"})"));
		// Only the two named nodes are laid out.
		Layout.Add("layout_graph some nodes", TEXT(R"({"blueprint":"{asset}","graph":"EventGraph","nodes":["K2Node_Event_35","K2Node_CallFunction_9"]})"));
		Layout.Add("layout_graph rerouted and grouped", TEXT(R"({"blueprint":"{asset}","graph":"EventGraph","reroute":true,"group":true})"));
		// Naming a node the graph lacks refuses the whole layout.
		Layout.Add("layout_graph of no node", TEXT(R"({"blueprint":"{asset}","graph":"EventGraph","nodes":["Nope"]})"), TEXT("NODE_NOT_FOUND"));
		return Cases;
	}
}

TEST(GraphToolRoundTrip, StateMachineOperationsComeBackExactlyOrLeaveTheFile)
{
	// RunCases receives the whole table; how each case is saved, reloaded and compared lies in
	// RunCases.
	RoundTrip::RunCases(StateMachineCases());
}

TEST(GraphToolRoundTrip, MontageAndSequenceOperationsComeBackExactlyOrLeaveTheFile)
{
	RoundTrip::RunCases(MontageAndSequenceCases());
}

TEST(GraphToolRoundTrip, BlendSpaceOperationsComeBackExactlyOrLeaveTheFile)
{
	RoundTrip::RunCases(BlendSpaceCases());
}

TEST(GraphToolRoundTrip, MaterialOperationsComeBackExactlyOrLeaveTheFile)
{
	RoundTrip::RunCases(MaterialCases());
}

TEST(GraphToolRoundTrip, GraphOperationsComeBackExactlyOrLeaveTheFile)
{
	RoundTrip::RunCases(GraphCases());
}

// A parameter node made with a name carries it, whatever its kind: the reply names it, and the
// material lists it before and after a reload.
TEST(GraphToolRoundTrip, ParameterNodesOfEveryKindKeepTheNameTheyWereMadeWith)
{
	using namespace RoundTrip;
	// A fresh material is made for each kind, so one kind's node cannot satisfy another kind's
	// check.
	for (const TCHAR* Kind : {TEXT("ScalarParameter"), TEXT("VectorParameter"), TEXT("StaticSwitchParameter"), TEXT("TextureSampleParameter2D")})
	{
		// Each failure is tagged with the kind that produced it.
		SCOPED_TRACE(TCHAR_TO_UTF8(Kind));
		const FAssetUnderTest Asset = MakeAsset(EAsset::ParameterMaterial);
		const FReply Made = Call(&FSorvanixModule::HandleCreateMaterialExpression,
			FString::Printf(TEXT(R"({"material":"%s","node":"%s","parameter_name":"Made \u540d"})"), *Asset.Path, Kind));
		// ASSERT ends the whole test on failure, so later kinds do not run once one creation is
		// refused.
		ASSERT_FALSE(MarksFailure(Made)) << TCHAR_TO_UTF8(*Made.Body);
		// The reply must carry the name exactly, including the non-ASCII character.
		EXPECT_TEXT_EQ(Made.Envelope->GetObjectField(TEXT("data"))->GetStringField(TEXT("parameter_name")), TEXT("Made \u540d"));
		// Saved first so the read-back reflects the written package.
		SaveIfDirty(Asset.Package);
		// Searches for the name in quotes and with case kept, so a partial or case-folded match
		// does not pass.
		EXPECT_TRUE(ReadBack(EAsset::ParameterMaterial, Asset).Body.Contains(TEXT("\"Made \u540d\""), ESearchCase::CaseSensitive));
		FString Error;
		// The reload must report no error, and the name must still be listed afterwards.
		ReloadAndResave(Asset.Package, Error);
		EXPECT_TEXT_EQ(Error, TEXT(""));
		EXPECT_TRUE(ReadBack(EAsset::ParameterMaterial, Asset).Body.Contains(TEXT("\"Made \u540d\""), ESearchCase::CaseSensitive));
	}
}

// A new material instance is made under the name it was given and read back the same after a
// reload, or refused with nothing written.
TEST(GraphToolRoundTrip, MaterialInstancesAreMadeUnderTheirNameOrRefused)
{
	using namespace RoundTrip;
	// All instances share this one parent material.
	const FAssetUnderTest Parent = MakeAsset(EAsset::ParameterMaterial);
	const auto Make = [&Parent](const FString& Name)
	{
		return Call(&FSorvanixModule::HandleCreateMaterialInstance,
			FString::Printf(TEXT(R"({"name":"%s","path":"/Game/RoundTrip","parent":"%s"})"), *JsonText(Name), *Parent.Path));
	};
	// A plain name, one with German and CJK characters, and 248 Ms; 249 Ms is refused below, so
	// 248 is the longest name accepted here.
	for (const FString& Name : {FString(TEXT("MI_Plain")), FString(TEXT("MI_Gr\u00f6\u00dfe_\u540d")), FString::ChrN(248, TEXT('M'))})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Name.Left(24)));
		const FReply Made = Make(Name);
		ASSERT_FALSE(MarksFailure(Made)) << TCHAR_TO_UTF8(*Made.Body);
		// The package name repeats the instance name, so the expected object path is Package.Name.
		const FString Package = TEXT("/Game/RoundTrip/") + Name;
		EXPECT_TEXT_EQ(Made.Envelope->GetObjectField(TEXT("data"))->GetStringField(TEXT("asset_path")), Package + TEXT(".") + Name);
		SaveIfDirty(Package);
		// Built by hand because the instance was made by the handler, not by MakeAsset; the third
		// field is left empty.
		const FAssetUnderTest Instance{Package, Package + TEXT(".") + Name, FString()};
		const FReply Before = ReadBack(EAsset::MaterialInstance, Instance);
		// Shows the instance points at its parent.
		EXPECT_TRUE(Before.Body.Contains(Parent.Path, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Before.Body);
		FString Error;
		// Reloading and resaving must give back the same file text as before.
		EXPECT_TEXT_EQ(ReloadAndResave(Package, Error), FileText(Package));
		EXPECT_TEXT_EQ(Error, TEXT(""));
		// Compares the whole read-back body from before and after the reload.
		EXPECT_TEXT_EQ(ReadBack(EAsset::MaterialInstance, Instance).Body, Before.Body);
	}
	TArray<FString> Refused = RefusedNames();
	// One M more than the longest accepted name.
	Refused.Add(FString::ChrN(249, TEXT('M')));
	for (const FString& Name : Refused)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Name.Left(24)));
		const FReply Reply = Make(Name);
		// Each refused name must leave no loaded package and no file, so a refusal writes nothing.
		EXPECT_TRUE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_FALSE(IsLoaded(TEXT("/Game/RoundTrip/") + Name));
		EXPECT_TEXT_EQ(FileText(TEXT("/Game/RoundTrip/") + Name), TEXT(""));
	}
}

namespace
{
	struct FMissingReferenceCase
	{
		// Also used as the suffix of each instantiated test's name.
		const char* Name;
		// The last dot-separated part of this path, plus _7, becomes the pasted node's name.
		const TCHAR* NodeClass;
		/** The node's property line naming what the project lacks, as the engine writes it. */
		const TCHAR* Line;
		// The missing object's path, which must appear in the paste reply, the compile error and
		// the saved file.
		const TCHAR* Path;
		/** The node's title while the reference is missing; null where the title does not come from it. */
		const TCHAR* Title;
		/** What the text written back holds; the line itself when null. */
		const TCHAR* Kept = nullptr;
	};

	/** A class pin's record whose default object is the missing Blueprint class. */
	const TCHAR* const GoneClassPin = TEXT("CustomProperties Pin (PinId=9A8B7C6D5E4F30211203948576A5B4C3,PinName=\"{pin}\",PinType.PinCategory=\"class\",DefaultObject=\"/Game/Missing/BP_Gone.BP_Gone_C\")");
	// For pin records only the DefaultObject part is expected back, not the whole pin line with
	// its id.
	const TCHAR* const KeptDefault = TEXT("DefaultObject=\"/Game/Missing/BP_Gone.BP_Gone_C\"");

	// Substituted for each {class} in a case's line.
	const TCHAR* const GoneClass = TEXT("\"/Script/Engine.BlueprintGeneratedClass'/Game/Missing/BP_Gone.BP_Gone_C'\"");

	// Fifteen node kinds. The pin-based ones use {pin:...} lines with KeptDefault, and those whose
	// title does not come from the reference have a null Title.
	const FMissingReferenceCase MissingReferenceCases[] = {
		{"DynamicCast", TEXT("/Script/BlueprintGraph.K2Node_DynamicCast"), TEXT("TargetType={class}"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), TEXT("Cast To BP_Gone")},
		{"ClassDynamicCast", TEXT("/Script/BlueprintGraph.K2Node_ClassDynamicCast"), TEXT("TargetType={class}"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), TEXT("Cast To BP_Gone Class")},
		{"MakeStruct", TEXT("/Script/BlueprintGraph.K2Node_MakeStruct"), TEXT("StructType=\"/Script/Engine.UserDefinedStruct'/Game/Missing/S_Gone.S_Gone'\""), TEXT("/Game/Missing/S_Gone.S_Gone"), TEXT("Make S_Gone")},
		{"BreakStruct", TEXT("/Script/BlueprintGraph.K2Node_BreakStruct"), TEXT("StructType=\"/Script/Engine.UserDefinedStruct'/Game/Missing/S_Gone.S_Gone'\""), TEXT("/Game/Missing/S_Gone.S_Gone"), TEXT("Break S_Gone")},
		{"SwitchEnum", TEXT("/Script/BlueprintGraph.K2Node_SwitchEnum"), TEXT("Enum=\"/Script/Engine.UserDefinedEnum'/Game/Missing/E_Gone.E_Gone'\""), TEXT("/Game/Missing/E_Gone.E_Gone"), TEXT("Switch on E_Gone")},
		{"EnumLiteral", TEXT("/Script/BlueprintGraph.K2Node_EnumLiteral"), TEXT("Enum=\"/Script/Engine.UserDefinedEnum'/Game/Missing/E_Gone.E_Gone'\""), TEXT("/Game/Missing/E_Gone.E_Gone"), TEXT("Literal enum E_Gone")},
		{"CallFunction", TEXT("/Script/BlueprintGraph.K2Node_CallFunction"), TEXT("FunctionReference=(MemberParent={class},MemberName=\"OpenDoor\")"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr},
		{"InterfaceMessage", TEXT("/Script/BlueprintGraph.K2Node_Message"), TEXT("FunctionReference=(MemberParent=\"/Script/Engine.BlueprintGeneratedClass'/Game/Missing/BPI_Gone.BPI_Gone_C'\",MemberName=\"Interact\")"), TEXT("/Game/Missing/BPI_Gone.BPI_Gone_C"), nullptr},
		{"VariableGet", TEXT("/Script/BlueprintGraph.K2Node_VariableGet"), TEXT("VariableReference=(MemberParent={class},MemberName=\"Health\")"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr},
		{"VariableSet", TEXT("/Script/BlueprintGraph.K2Node_VariableSet"), TEXT("VariableReference=(MemberParent={class},MemberName=\"Health\")"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr},
		{"SpawnActorFromClass", TEXT("/Script/BlueprintGraph.K2Node_SpawnActorFromClass"), TEXT("{pin:Class}"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr, KeptDefault},
		{"ConstructObjectFromClass", TEXT("/Script/BlueprintGraph.K2Node_GenericCreateObject"), TEXT("{pin:Class}"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr, KeptDefault},
		{"CreateWidget", TEXT("/Script/UMGEditor.K2Node_CreateWidget"), TEXT("{pin:Class}"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr, KeptDefault},
		{"GetClassDefaults", TEXT("/Script/BlueprintGraph.K2Node_GetClassDefaults"), TEXT("{pin:InClass}"), TEXT("/Game/Missing/BP_Gone.BP_Gone_C"), nullptr, KeptDefault},
		{"MacroInstance", TEXT("/Script/BlueprintGraph.K2Node_MacroInstance"), TEXT("MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Game/Missing/BPML_Gone.BPML_Gone:Retry'\",GraphBlueprint=\"/Script/Engine.Blueprint'/Game/Missing/BPML_Gone.BPML_Gone'\",GraphGuid=5F3C2A1B9D8E4F706A1B2C3D4E5F6071)"), TEXT("/Game/Missing/BPML_Gone.BPML_Gone:Retry"), TEXT("Retry")},
	};

	// Empty: each test reads its case through GetParam.
	class FMissingReferenceTest : public ::testing::TestWithParam<FMissingReferenceCase>
	{
	};

	std::string ToStd(const FString& Text)
	{
		return TCHAR_TO_UTF8(*Text);
	}

	// Turns each \" in the JSON reply into a plain quote, so expected texts containing quotes can
	// be matched against the encoded body.
	FString ReplyText(const FReply& Reply)
	{
		return Reply.Body.Replace(TEXT("\\\""), TEXT("\""), ESearchCase::CaseSensitive);
	}
}

// A node record naming a class, struct, enum, macro or member parent the project lacks keeps what it
// named: the paste names it, the node's title and compile error name it, the text written back holds the
// same line, and a save and a reload keep the file byte for byte.
TEST_P(FMissingReferenceTest, NodeKeepsTheMissingReferenceItNamed)
{
	// Every case starts from a fresh copy of the actor sample, so cases do not see each other's
	// pasted nodes.
	const FMissingReferenceCase& Case = GetParam();
	EnsureWorld();
	const FString Package = CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
	// Only {class} is replaced here; lines without it, such as the struct and enum ones, pass
	// through unchanged.
	FString Line = FString(Case.Line).Replace(TEXT("{class}"), GoneClass, ESearchCase::CaseSensitive);
	FString PinName;
	// A {pin:Name} line stands for a whole class pin record. "{pin:Class}" has length 11, so
	// Mid(5, 5) gives "Class", which is put into GoneClassPin.
	if (Line.StartsWith(TEXT("{pin:")))
	{
		PinName = Line.Mid(5, Line.Len() - 6);
		Line = FString(GoneClassPin).Replace(TEXT("{pin}"), *PinName, ESearchCase::CaseSensitive);
	}
	// With no Kept given, the whole property line is expected back.
	const FString Kept = Case.Kept ? FString(Case.Kept) : Line;
	int32 Dot = INDEX_NONE;
	// When the class path has no dot, Dot stays INDEX_NONE (-1) and Mid(0) takes the whole string.
	FString(Case.NodeClass).FindLastChar(TEXT('.'), Dot);
	const FString NodeName = FString(Case.NodeClass).Mid(Dot + 1) + TEXT("_7");
	// A one-object paste holding just the line that names the missing reference.
	const FString Text = FString::Printf(TEXT("Begin Object Class=%s Name=\"%s\"\n   %s\nEnd Object\n"), Case.NodeClass, *NodeName, *Line);

	const FReply Pasted = Call(&FSorvanixModule::HandleInjectT3D, FString::Printf(TEXT(R"({"blueprint":"%s","t3d":"%s"})"), *Package, *JsonText(Text)));
	// The paste must succeed; the assertion stops this case before compiling if it does not.
	ASSERT_EQ(Pasted.Status, 200) << ToStd(Pasted.Body);
	EXPECT_TEXT_CONTAINS(ReplyText(Pasted), FString::Printf(TEXT("(%s), which this editor does not have: "), Case.Path));
	EXPECT_TEXT_CONTAINS(ReplyText(Pasted), TEXT("keeps the reference"));

	// The compile error names the path. Where Title is set, the title comes first, as in "Cast To
	// BP_Gone refers to '...' (".
	const FString Named = FString::Printf(TEXT("refers to '%s' ("), Case.Path);
	const FReply Compiled = Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Package));
	EXPECT_TEXT_CONTAINS(ReplyText(Compiled), Case.Title ? FString(Case.Title) + TEXT(" ") + Named : Named);

	const auto Exported = [&Package]()
	{
		// strip is false so the exported text keeps the lines under test.
		return ReplyText(Call(&FSorvanixModule::HandleExportT3D, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","strip":false})"), *Package)));
	};
	EXPECT_TEXT_CONTAINS(Exported(), Kept);

	SaveIfDirty(Package);
	// Read once after saving so the reload can be compared with these exact bytes.
	const FString Saved = FileText(Package);
	EXPECT_TEXT_CONTAINS(Saved, Case.Path);
	FString Error;
	// Reloading and resaving must reproduce the saved file byte for byte.
	EXPECT_TEXT_EQ(ReloadAndResave(Package, Error), Saved) << ToStd(Error);
	// The reference must still be exported after the reload.
	EXPECT_TEXT_CONTAINS(Exported(), Kept);
}

// Each case's Name becomes the test-name suffix, as in
// NodeKinds/FMissingReferenceTest.NodeKeepsTheMissingReferenceItNamed/DynamicCast; the names use
// only letters, as gtest requires.
INSTANTIATE_TEST_SUITE_P(NodeKinds, FMissingReferenceTest, ::testing::ValuesIn(MissingReferenceCases),
	[](const ::testing::TestParamInfo<FMissingReferenceCase>& Info) { return std::string(Info.param.Name); });
