#pragma once

#include "CoreTypes.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace SorvanTestConversations
{
	/**
	 * Writes a conversation file of Entries entries into the project's conversation folder, as the
	 * editor would have kept it: a user's message and the assistant's answer with a tool call, in turn
	 * (about 200 bytes an entry). Reading it back parses every entry.
	 */
	inline void WriteConversation(const std::filesystem::path& Project, const std::string& SessionId, int32 Entries)
	{
		const std::filesystem::path Sessions = Project / "Saved" / "Sorvanix" / "sessions";
		std::filesystem::create_directories(Sessions);
		std::ofstream File(Sessions / (SessionId + ".jsonl"));
		for (int32 Entry = 0; Entry < Entries; ++Entry)
		{
			const std::string Index = std::to_string(Entry);
			File << (Entry % 2 == 0 ? R"({"type":"message","role":"user","content":[{"type":"text","text":"Message )" + Index + R"( about the graph"}]})"
									: R"({"type":"message","role":"assistant","content":[{"type":"text","text":"Answer )" + Index +
										  R"("},{"type":"tool_use","id":"toolu_)" + Index + R"(","name":"describe_graph","input":{"blueprint":"/Game/A","graph":"EventGraph","limit":10}}]})")
				 << "\n";
		}
	}
}
