#pragma once

// Blueprint editing through the local API as a long session does it: pastes of many nodes and their
// deletion again (the clipboard text of a chain of reroute knots, the names a paste's reply lists), and
// a round of every Blueprint request kind with an asset copied, renamed, moved and deleted, timed, and
// that asset cycle alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace SorvanTestBlueprintRequests
{
	/** A PinId of the chain's text: unique to the knot, its side and the chain's Tag. */
	inline std::string KnotPinId(int Knot, int Side, int Tag)
	{
		char Id[40];
		std::snprintf(Id, sizeof(Id), "%08X%08X%08X%08X", 0x484F5354, Knot, Side, Tag);
		return Id;
	}

	/**
	 * The clipboard text of Knots linked knots in a row at height Y, as a JSON string (quotes
	 * included), ready for the "t3d" field of a paste.
	 */
	inline std::string KnotChainJson(int Knots, int Y = -2000, int Tag = 0x0BEEF)
	{
		std::string Text;
		for (int Knot = 0; Knot < Knots; ++Knot)
		{
			const std::string In = Knot > 0 ? "LinkedTo=(K2Node_Knot_" + std::to_string(Knot - 1) + " " + KnotPinId(Knot - 1, 1, Tag) + ",)," : "";
			const std::string Out = Knot < Knots - 1 ? "LinkedTo=(K2Node_Knot_" + std::to_string(Knot + 1) + " " + KnotPinId(Knot + 1, 0, Tag) + ",)," : "";
			Text += "Begin Object Class=/Script/BlueprintGraph.K2Node_Knot Name=\\\"K2Node_Knot_" + std::to_string(Knot) + "\\\"\\r\\n   NodePosX=" +
				std::to_string(Knot * 64) + "\\r\\n   NodePosY=" + std::to_string(Y) + "\\r\\n" +
				"   CustomProperties Pin (PinId=" + KnotPinId(Knot, 0, Tag) + ",PinName=\\\"InputPin\\\",PinType.PinCategory=\\\"exec\\\"," + In + ")\\r\\n" +
				"   CustomProperties Pin (PinId=" + KnotPinId(Knot, 1, Tag) + ",PinName=\\\"OutputPin\\\",Direction=\\\"EGPD_Output\\\",PinType.PinCategory=\\\"exec\\\"," + Out +
				")\\r\\nEnd Object\\r\\n";
		}
		return "\"" + Text + "\"";
	}

	/** The names of the knots a paste's reply lists under "imported_nodes", each once, in its order. */
	inline std::vector<std::string> PastedKnotNames(const std::string& Reply)
	{
		std::vector<std::string> Names;
		const std::string Key = "\"name\": \"";
		const size_t List = Reply.find("\"imported_nodes\"");
		for (size_t At = List; At != std::string::npos;)
		{
			// Each node's object comes first with its name; its pins follow with names of their own.
			const size_t Name = Reply.find(Key, At);
			if (Name == std::string::npos)
			{
				break;
			}
			const size_t End = Reply.find('"', Name + Key.size());
			const std::string Found = Reply.substr(Name + Key.size(), End - Name - Key.size());
			if (Found.rfind("K2Node_Knot", 0) == 0 && std::find(Names.begin(), Names.end(), Found) == Names.end())
			{
				Names.push_back(Found);
			}
			At = End;
		}
		return Names;
	}

	/** The operations of an edit that deletes the named nodes, as a JSON array. */
	inline std::string DeleteOperationsJson(const std::vector<std::string>& Names)
	{
		std::string Operations;
		for (const std::string& Name : Names)
		{
			Operations += std::string(Operations.empty() ? "" : ",") + R"({"action":"delete_node","node":")" + Name + "\"}";
		}
		return "[" + Operations + "]";
	}

	/** Sends a POST to the local API: the route, the body; the status (0 when nothing came back) and the reply. */
	using FPost = std::function<std::pair<int, std::string>(const std::string& Route, const std::string& Body)>;

	/**
	 * How long a round's rename, move and delete of a copy took, in milliseconds, and how many
	 * objects the host's walks visited for each (-1 when not read).
	 */
	struct FAssetTimings
	{
		double RenameMs = 0.0;
		double MoveMs = 0.0;
		double DeleteMs = 0.0;
		double RenameVisited = -1.0;
		double MoveVisited = -1.0;
		double DeleteVisited = -1.0;
	};

	/** How many objects the host's walks visited for the request it answered last; -1 when unknown. */
	using FLastRequestVisits = std::function<double()>;

	/**
	 * Knots pasted into the graph and deleted again by one edit; a failure is added to Failures with
	 * the route and reply.
	 */
	inline void PasteAndDelete(const FPost& Post, const std::string& Blueprint, int Knots, std::vector<std::string>& Failures)
	{
		const std::string Graph = "{\"blueprint\":\"" + Blueprint + R"(","graph":"EventGraph")";
		const std::pair<int, std::string> Pasted = Post("/api/v1/inject_t3d", Graph + ",\"t3d\":" + KnotChainJson(Knots) + "}");
		const std::vector<std::string> Names = PastedKnotNames(Pasted.second);
		if (Pasted.first != 200 || Names.size() != size_t(Knots))
		{
			Failures.push_back("inject_t3d " + std::to_string(Pasted.first) + " with " + std::to_string(Names.size()) + " knots: " + Pasted.second.substr(0, 300));
			return;
		}
		const std::pair<int, std::string> Deleted = Post("/api/v1/edit_graph", Graph + ",\"operations\":" + DeleteOperationsJson(Names) + "}");
		if (Deleted.first != 200 || Deleted.second.find("\"success\": false") != std::string::npos)
		{
			Failures.push_back("edit_graph (delete) " + std::to_string(Deleted.first) + ": " + Deleted.second.substr(0, 300));
		}
	}

	/** Posts Body to Route; a reply that is not a success is added to Failures with the route and reply. */
	inline void ExpectSuccess(const FPost& Post, const std::string& Route, const std::string& Body, std::vector<std::string>& Failures)
	{
		const std::pair<int, std::string> Reply = Post(Route, Body);
		if (Reply.first != 200 || Reply.second.find("\"success\": false") != std::string::npos)
		{
			Failures.push_back(Route + " " + std::to_string(Reply.first) + ": " + Reply.second.substr(0, 300));
		}
	}

	/**
	 * Copies of the small asset Copied renamed, moved and deleted (each timed, and its objects visited
	 * read when LastVisits is given); the renamed and moved copies are then deleted too, as a user
	 * tidies up, so the project holds no more assets after the cycle than before it. A failure is
	 * added to Failures with the route and reply.
	 */
	inline FAssetTimings AssetCycle(const FPost& Post, const std::string& Copied, int Round, std::vector<std::string>& Failures, const FLastRequestVisits& LastVisits = nullptr)
	{
		const auto Expect = [&](const std::string& Route, const std::string& Body) { ExpectSuccess(Post, Route, Body, Failures); };
		const auto Timed = [&](const std::string& Body, double& OutVisited)
		{
			const auto Started = std::chrono::steady_clock::now();
			Expect("/api/v1/manage_asset", Body);
			const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count();
			OutVisited = LastVisits ? LastVisits() : -1.0;
			return Ms;
		};
		// Three copies, as a rename or move leaves a redirector behind that a delete would count as a referencer.
		const std::string Folder = Copied.substr(0, Copied.rfind('/'));
		const auto CopyNamed = [&](const char* Purpose)
		{
			const std::string Name = "Session" + std::string(Purpose) + std::to_string(Round);
			Expect("/api/v1/manage_asset", R"({"action":"duplicate","asset_path":")" + Copied + R"(","new_name":")" + Name + "\"}");
			return Folder + "/" + Name;
		};
		FAssetTimings Timings;
		const std::string Renamed = CopyNamed("Renamed");
		const std::string RenamedTo = "SessionRenamedTo" + std::to_string(Round);
		Timings.RenameMs = Timed(R"({"action":"rename","asset_path":")" + Renamed + R"(","new_name":")" + RenamedTo + "\"}", Timings.RenameVisited);
		const std::string Moved = CopyNamed("Moved");
		Timings.MoveMs = Timed(R"({"action":"move","asset_path":")" + Moved + R"(","new_path":"/Game/SessionMoved"})", Timings.MoveVisited);
		const std::string Deleted = CopyNamed("Deleted");
		Timings.DeleteMs = Timed(R"({"action":"delete","asset_path":")" + Deleted + "\"}", Timings.DeleteVisited);
		Expect("/api/v1/manage_asset", R"({"action":"delete","asset_path":")" + Folder + "/" + RenamedTo + "\"}");
		Expect("/api/v1/manage_asset", R"({"action":"delete","asset_path":"/Game/SessionMoved/)" + Moved.substr(Moved.rfind('/') + 1) + "\"}");
		return Timings;
	}

	/**
	 * One round of a mixed Blueprint session on Blueprint, whose graph holds the nodes Prints names:
	 * a description, ten nodes moved and a value set (each saved), 150 knots pasted and deleted, a
	 * compile, and an asset cycle of the small asset Copied.
	 */
	inline FAssetTimings MixedBlueprintRound(const FPost& Post, const std::string& Blueprint, const std::vector<std::string>& Prints, const std::string& Copied, int Round,
		std::vector<std::string>& Failures, const FLastRequestVisits& LastVisits = nullptr)
	{
		const std::string Graph = "{\"blueprint\":\"" + Blueprint + R"(","graph":"EventGraph")";
		const auto Expect = [&](const std::string& Route, const std::string& Body) { ExpectSuccess(Post, Route, Body, Failures); };
		std::string Moves;
		for (int Move = 0; Move < 10; ++Move)
		{
			Moves += std::string(Move > 0 ? "," : "") + R"({"action":"set_node_property","node":")" + Prints[(Round * 10 + Move * 97) % Prints.size()] +
				R"(","property":"NodePosX","value":")" + std::to_string(Round * 16 + Move) + "\"}";
		}
		Expect("/api/v1/describe_graph", Graph + "}");
		Expect("/api/v1/edit_graph", Graph + ",\"operations\":[" + Moves + "]}");
		Expect("/api/v1/edit_graph", Graph + R"(,"operations":[{"action":"set_pin_default","node":")" + Prints[(Round * 7) % Prints.size()] +
			R"(","pin":"Duration","value":")" + std::to_string(Round) + ".5\"}]}");
		PasteAndDelete(Post, Blueprint, 150, Failures);
		Expect("/api/v1/compile", "{\"blueprint\":\"" + Blueprint + "\"}");
		return AssetCycle(Post, Copied, Round, Failures, LastVisits);
	}

	/** The median of some timings (0 for none). */
	inline double Median(std::vector<double> Values)
	{
		if (Values.empty())
		{
			return 0.0;
		}
		std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
		return Values[Values.size() / 2];
	}
}
