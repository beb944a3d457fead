#pragma once

#include "CoreTypes.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace SorvanTestConversations
{
	/** What every reader says of the conversation WriteTooLargeConversation makes. */
	constexpr const char* TooLargeProblem = "This conversation is too large to open: its file holds 300.0 MB, and Sorvan reads conversations of up to 256 MB.";

	/**
	 * A conversation file of 300 MB, over what the editor reads, that takes no disk space: a user's
	 * message, then zeros.
	 */
	inline bool WriteTooLargeConversation(const std::string& Path)
	{
		std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
		std::ofstream(Path) << R"({"type":"user_message","content":"Long ago"})" "\n";
		std::error_code Error;
		std::filesystem::resize_file(Path, 300ull * 1024 * 1024, Error);
		return !Error;
	}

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
