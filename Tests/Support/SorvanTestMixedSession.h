#pragma once

// A long session of every request kind through the local API, as a user's hours in the editor make
// it: Blueprint edits, pastes and compiles, material, widget and animation edits, reads and searches,
// an asset duplicated, renamed, moved and deleted, and every fifth round an agent run in a new
// conversation that edits the Blueprint and is left unreviewed, as a user who never presses Accept
// leaves it.

#include "SorvanTestBlueprintRequests.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace SorvanTestMixedSession
{
	using SorvanTestBlueprintRequests::FPost;

	/** Gives the model service its replies for the next run; false when it did not take them. */
	using FScriptModel = std::function<bool(const std::string& Replies)>;

	const char* const SessionMaterial = "/Game/Session/M_Session";
	const char* const SessionWidget = "/Game/Session/WBP_Session";
	const char* const SessionMontage = "/Game/Characters/AM_JumpLand";
	const char* const SessionAnimBlueprint = "/Game/Characters/ABP_Character";
	const char* const CopiedAsset = "/Game/Blueprints/BP_DemoDoor";
	/** A run every this many rounds. */
	constexpr int RoundsPerRun = 5;

	/** Sends Body to Route and adds a failure (status, or "success": false at any depth) to Failures; the reply. */
	inline std::string Expect(const FPost& Post, const std::string& Route, const std::string& Body, std::vector<std::string>& Failures)
	{
		const std::pair<int, std::string> Reply = Post(Route, Body);
		if (Reply.first != 200 || Reply.second.find("\"success\": false") != std::string::npos)
		{
			Failures.push_back(Route + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
		}
		return Reply.second;
	}

	/** The material and the Widget Blueprint the rounds edit, made once before the session. */
	inline void MakeSessionAssets(const FPost& Post, std::vector<std::string>& Failures)
	{
		Expect(Post, "/api/v1/create_asset", R"({"asset_type":"Material","name":"M_Session","path":"/Game/Session"})", Failures);
		Expect(Post, "/api/v1/create_asset", R"({"asset_type":"WidgetBlueprint","name":"WBP_Session","path":"/Game/Session"})", Failures);
	}

	/** The value of the first "Key": "..." in a reply, or empty. */
	inline std::string FirstTextOf(const std::string& Reply, const std::string& Key)
	{
		const std::string Quoted = "\"" + Key + "\": \"";
		const size_t At = Reply.find(Quoted);
		return At == std::string::npos ? std::string() : Reply.substr(At + Quoted.size(), Reply.find('"', At + Quoted.size()) - At - Quoted.size());
	}

	/**
	 * The round's work on the other asset kinds, each change saved and undone by a later request of
	 * the same round: an expression added to the material, set, wired and deleted; a widget added,
	 * set and removed; a notify added to the montage and removed; a state added to the animation
	 * Blueprint's state machine and deleted.
	 */
	inline void OtherAssetKindsRound(const FPost& Post, int Round, std::vector<std::string>& Failures)
	{
		const std::string Material = std::string("{\"material\":\"") + SessionMaterial + "\"";
		const std::string Expression = FirstTextOf(Expect(Post, "/api/v1/create_material_expression", Material + R"(,"node":"Constant"})", Failures), "id");
		Expect(Post, "/api/v1/edit_material", Material + R"(,"operations":[{"action":"set_property","node":")" + Expression + R"(","property":"R","value":")" +
			std::to_string(Round % 10) + R"(.5"},{"action":"connect","from_node":")" + Expression + R"(","to_property":"Roughness"}]})", Failures);
		Expect(Post, "/api/v1/edit_material", Material + R"(,"operations":[{"action":"delete_node","node":")" + Expression + "\"}]}", Failures);

		const std::string Widget = std::string("{\"widget\":\"") + SessionWidget + "\"";
		const std::string Label = "Label" + std::to_string(Round);
		Expect(Post, "/api/v1/edit_widget", Widget + R"(,"operations":[{"action":"add_widget","class":"TextBlock","name":")" + Label +
			R"(","parent":"CanvasPanel_0"},{"action":"set_widget_property","name":")" + Label + R"(","properties":{"RenderOpacity":0.5}}]})", Failures);
		Expect(Post, "/api/v1/edit_widget", Widget + R"(,"operations":[{"action":"remove_widget","name":")" + Label + "\"}]}", Failures);

		const std::string Montage = std::string("{\"asset\":\"") + SessionMontage + "\"";
		const std::string Notify = "Step" + std::to_string(Round);
		Expect(Post, "/api/v1/manage_animation", Montage + R"(,"operations":[{"action":"add_notify","name":")" + Notify + R"(","time":0.1}]})", Failures);
		Expect(Post, "/api/v1/manage_animation", Montage + R"(,"operations":[{"action":"remove_notify","name":")" + Notify + R"(","time":0.1}]})", Failures);

		const std::string Machine = std::string("{\"blueprint\":\"") + SessionAnimBlueprint + R"(","state_machine":"AnimGraph/Locomotion")";
		const std::string State = "Session" + std::to_string(Round);
		Expect(Post, "/api/v1/manage_state_machine", Machine + R"(,"operations":[{"action":"add_state","name":")" + State + "\"}]}", Failures);
		Expect(Post, "/api/v1/manage_state_machine", Machine + R"(,"operations":[{"action":"delete_state","state":")" + State + "\"}]}", Failures);
	}

	/** Reads and searches of every kind: assets, references, a class, a source file, the log, the material and the widget. */
	inline void ReadsRound(const FPost& Post, std::vector<std::string>& Failures)
	{
		Expect(Post, "/api/v1/search_assets", R"({"query":"Door"})", Failures);
		Expect(Post, "/api/v1/get_references", std::string(R"({"asset_path":")") + CopiedAsset + "\"}", Failures);
		Expect(Post, "/api/v1/inspect_class", R"({"class_name":"Actor"})", Failures);
		Expect(Post, "/api/v1/read_source", R"({"scope":"engine","file":"Source/Core/Public/Internationalization/Regex.h"})", Failures);
		Expect(Post, "/api/v1/read_logs", R"({"lines":50})", Failures);
		Expect(Post, "/api/v1/material_overview", std::string(R"({"material":")") + SessionMaterial + "\"}", Failures);
		Expect(Post, "/api/v1/widget_overview", std::string(R"({"widget":")") + SessionWidget + "\"}", Failures);
	}

	/** The model's replies for a run that moves five nodes of Blueprint's graph, then answers. */
	inline std::string AgentRunScript(const std::string& Blueprint, const std::vector<std::string>& Prints, int Round)
	{
		std::string Moves;
		for (int Move = 0; Move < 5; ++Move)
		{
			Moves += std::string(Move > 0 ? "," : "") + R"({"action":"set_node_property","node":")" + Prints[(Round * 5 + Move * 31) % Prints.size()] +
				R"(","property":"NodePosY","value":")" + std::to_string(Round * 8 + Move) + "\"}";
		}
		return R"([{"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_session)" + std::to_string(Round) + R"(","name":"edit_blueprint","input":{"blueprint":")" +
			Blueprint + R"(","graph":"EventGraph","operations":[)" + Moves + R"(]}}]},{"kind":"anthropic_stream","blocks":[{"type":"text","text":"Moved them."}]}])";
	}

	/** A conversation id of the session's Round, in the GUID form the API takes. */
	inline std::string ConversationOfRound(int Round)
	{
		char Id[40];
		std::snprintf(Id, sizeof(Id), "5e551011-0000-4000-8000-%012d", Round);
		return Id;
	}

	/** An agent run through the local API in a conversation of its own, which edits Blueprint and is left for review. */
	inline void AgentRun(const FPost& Post, const FScriptModel& ScriptModel, const std::string& Blueprint, const std::vector<std::string>& Prints, int Round,
		std::vector<std::string>& Failures)
	{
		if (!ScriptModel(AgentRunScript(Blueprint, Prints, Round)))
		{
			Failures.push_back("the model's replies for the run of round " + std::to_string(Round) + " were not taken");
			return;
		}
		const std::pair<int, std::string> Reply = Post("/api/v1/agent/run", R"({"input":"Move a few nodes.","session_id":")" + ConversationOfRound(Round) + "\"}");
		if (Reply.first != 200 || Reply.second.find("\"status\":\"completed\"") == std::string::npos)
		{
			Failures.push_back("agent run of round " + std::to_string(Round) + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
		}
	}

	/**
	 * One round of the session on Blueprint (whose graph holds the nodes Prints names): the Blueprint
	 * round (description, moves, a value, a paste and its deletion, a compile, a copy renamed, moved
	 * and deleted, timed), the other asset kinds, the reads, and every fifth round an agent run
	 * (none without ScriptModel).
	 */
	inline SorvanTestBlueprintRequests::FAssetTimings MixedSessionRound(const FPost& Post, const FScriptModel& ScriptModel, const std::string& Blueprint,
		const std::vector<std::string>& Prints, int Round, std::vector<std::string>& Failures, const SorvanTestBlueprintRequests::FLastRequestVisits& LastVisits = nullptr)
	{
		const SorvanTestBlueprintRequests::FAssetTimings Timings =
			SorvanTestBlueprintRequests::MixedBlueprintRound(Post, Blueprint, Prints, CopiedAsset, Round, Failures, LastVisits);
		OtherAssetKindsRound(Post, Round, Failures);
		ReadsRound(Post, Failures);
		if (ScriptModel && Round % RoundsPerRun == RoundsPerRun - 1)
		{
			AgentRun(Post, ScriptModel, Blueprint, Prints, Round, Failures);
		}
		return Timings;
	}
}
