// Validating typical edit_blueprint calls: the argument objects are parsed once, then 100,000 calls
// are validated per iteration, as the agent's dispatch would.

#include "Validation/SorvanixValidation.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <benchmark/benchmark.h>

namespace
{
	// Each timed iteration validates this many calls, and the items-processed figure is built from
	// the same constant.
	constexpr int32 CallsPerIteration = 100000;

	// Five edit_blueprint argument objects cover connect, disconnect, delete_node,
	// set_pin_default, set_node_property and set_pin_visibility, with and without the graph and
	// atomic keys; some pin or property values are a number or a boolean rather than a string.
	const char* const TypicalCalls[] = {
		R"json({"blueprint":"/Game/Characters/BP_Hero","graph":"EventGraph","operations":[
			{"action":"connect","source_node":"K2Node_Event_0","source_pin":"then","target_node":"K2Node_CallFunction_3","target_pin":"execute"},
			{"action":"connect","source_node":"K2Node_CallFunction_3","source_pin":"then","target_node":"K2Node_IfThenElse_1","target_pin":"execute"},
			{"action":"set_pin_default","node":"K2Node_CallFunction_3","pin":"InString","value":"Hello"}]})json",
		R"json({"blueprint":"/Game/Characters/BP_Hero","operations":[
			{"action":"set_pin_default","node":"K2Node_CallFunction_7","pin":"Duration","value":"2.5"},
			{"action":"set_pin_default","node":"K2Node_CallFunction_7","pin":"TextColor","value":"(R=1.000000,G=0.000000,B=0.000000,A=1.000000)"}]})json",
		R"json({"blueprint":"/Game/Blueprints/BP_Door","atomic":true,"operations":[
			{"action":"disconnect","source_node":"K2Node_Event_2","source_pin":"then","target_node":"K2Node_Timeline_0","target_pin":"Play"},
			{"action":"delete_node","node":"K2Node_Timeline_0"},
			{"action":"connect","source_node":"K2Node_Event_2","source_pin":"then","target_node":"K2Node_CallFunction_12","target_pin":"execute"},
			{"action":"connect","source_node":"K2Node_VariableGet_4","source_pin":"DoorMesh","target_node":"K2Node_CallFunction_12","target_pin":"self"},
			{"action":"set_node_property","node":"K2Node_CallFunction_12","property":"bIsPureFunc","value":false}]})json",
		R"json({"blueprint":"/Game/Anim/ABP_Hero","graph":"AnimGraph","operations":[
			{"action":"set_pin_visibility","node":"AnimGraphNode_BlendListByBool_0","property":"bActiveValue","visible":true}]})json",
		R"json({"blueprint":"/Game/Characters/BP_Enemy","operations":[
			{"action":"connect","source_node":"K2Node_Event_0","source_pin":"then","target_node":"K2Node_CallFunction_1","target_pin":"execute"},
			{"action":"connect","source_node":"K2Node_CallFunction_1","source_pin":"then","target_node":"K2Node_CallFunction_2","target_pin":"execute"},
			{"action":"connect","source_node":"K2Node_CallFunction_2","source_pin":"then","target_node":"K2Node_CallFunction_3","target_pin":"execute"},
			{"action":"set_pin_default","node":"K2Node_CallFunction_2","pin":"Delay","value":0.2}]})json",
	};

	// Parses each text once, outside any timing; the result is added even when parsing fails, so
	// the caller checks IsValid on every entry before timing starts.
	TArray<TSharedPtr<FJsonObject>> ParseCalls()
	{
		TArray<TSharedPtr<FJsonObject>> Calls;
		for (const char* Text : TypicalCalls)
		{
			TSharedPtr<FJsonObject> Object;
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Text)), Object);
			Calls.Add(Object);
		}
		return Calls;
	}

	void BM_ValidateEditBlueprint100k(benchmark::State& State)
	{
		// Each benchmark thread calls this itself, so the threads share no parsed objects.
		const TArray<TSharedPtr<FJsonObject>> Calls = ParseCalls();
		// Every call is checked before timing, so a call that does not parse or validate ends the
		// run with an error instead of a misleading measurement.
		for (const TSharedPtr<FJsonObject>& Call : Calls)
		{
			if (!Call.IsValid() || !FSorvanixValidation::ValidateEditBlueprint(Call).bIsValid)
			{
				State.SkipWithError("a typical call does not parse or does not validate");
				return;
			}
		}
		// Built once outside the timed loop, so string construction is not measured.
		const FString ToolName(TEXT("edit_blueprint"));
		for (auto _ : State)
		{
			int32 Valid = 0;
			for (int32 Index = 0; Index < CallsPerIteration; ++Index)
			{
				// Index % Calls.Num() cycles through the five calls, so each is validated 20,000
				// times per iteration; this loop goes through ValidateToolCall with the tool name,
				// not straight to ValidateEditBlueprint.
				Valid += FSorvanixValidation::ValidateToolCall(ToolName, Calls[Index % Calls.Num()]).bIsValid ? 1 : 0;
			}
			// Consuming the count stops the compiler from dropping the validation calls as unused
			// work.
			benchmark::DoNotOptimize(Valid);
		}
		// Reporting 100,000 items per iteration turns the reported rate into validated calls per
		// second.
		State.SetItemsProcessed(State.iterations() * CallsPerIteration);
	}
	BENCHMARK(BM_ValidateEditBlueprint100k)->Unit(benchmark::kMillisecond)->UseRealTime();
	// The same body, timed by wall clock, on four threads at once.
	BENCHMARK(BM_ValidateEditBlueprint100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(4);
}

BENCHMARK_MAIN();
