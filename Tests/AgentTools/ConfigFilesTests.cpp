// Loading the prompts and tool definitions, and the project-context file appended to the prompt.

#include "AgentToolsTestWorld.h"
#include "Shell/SorvanixEmbeddedConfig.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"

#include <filesystem>

using namespace AgentToolsTest;

namespace
{
	FString Asset(const TCHAR* Name)
	{
		FString Text;
		// The disk path points at the plugin's Config folder under the source tree. If loading
		// fails, the expectation records a failure naming the file but the test goes on, so later
		// comparisons against this text fail as well.
		const FString DiskPath = FString(SORVAN_SOURCE_DIR) / TEXT("Plugins/Sorvanix/Config") / Name;
		EXPECT_TRUE(EmbeddedConfig::LoadWithDiskFallback(Name, DiskPath, Text)) << TCHAR_TO_UTF8(Name);
		return Text;
	}

	// This is the exact prompt an agent must hold when no context file is found: the three assets
	// in this order, separated by blank lines. For example, "A", "B" and "C" give "A\n\nB\n\nC".
	FString BasePrompt()
	{
		return Asset(TEXT("system_prompt.txt")) + TEXT("\n\n") + Asset(TEXT("system_prompt_errors.txt")) + TEXT("\n\n") +
			Asset(TEXT("system_prompt_tips.txt"));
	}

	/** A project folder holding the given context files, current while it lives. */
	class FScratchProject
	{
	public:
		// Files are written before the project directory is switched. SetProjectDir comes last, so
		// an agent made after construction looks for its context files in this folder.
		explicit FScratchProject(const TArray<TPair<const TCHAR*, const TCHAR*>>& Files)
			: Folder(SorvanTestTempDir::MakeUnique("sorvan-context"))
		{
			// The trailing slash lets Write, and the Prepare callbacks that receive
			// FPaths::ProjectDir(), append a bare file name.
			Dir = FString(UTF8_TO_TCHAR(Folder.c_str())) + TEXT("/");
			for (const TPair<const TCHAR*, const TCHAR*>& File : Files)
			{
				Write(File.Key, File.Value);
			}
			EnsureWorld();
			FPaths::SetProjectDir(Dir);
		}

		// The previous project directory is restored before the folder is deleted, so no later
		// test sees a removed folder as the project.
		~FScratchProject()
		{
			RestoreProjectDir();
			SorvanTestTempDir::RemoveTree(Folder);
		}

		// UTF-8 without a BOM keeps the file's bytes equal to the text's UTF-8 form.
		// LoadingHappensOncePerAgent also calls this on a live project to change a file after the
		// agent has read it.
		void Write(const TCHAR* Name, const TCHAR* Text) const
		{
			FFileHelper::SaveStringToFile(Text, *(Dir + Name), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		}

	private:
		// This is the path MakeUnique returned, kept so the destructor can remove the whole tree.
		std::string Folder;
		FString Dir;
	};
}

TEST(AgentConfigFiles, PromptsAndDefinitionsComeFromTheAssets)
{
	FScratchProject Project({});
	// The log capture is set up before the agent is made, so the registration lines written while
	// it loads are caught.
	FLogLines Log;
	const TUniquePtr<FSorvanixAgent> Agent = MakeAgent();
	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::SystemPrompt(*Agent), BasePrompt());
	EXPECT_TRUE(FSorvanixAgentTestAccess::SystemPrompt(*Agent).StartsWith(TEXT("## Identity"), ESearchCase::CaseSensitive));
	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::CompactPrompt(*Agent), Asset(TEXT("compact_prompt.txt")));

	TArray<TSharedPtr<FJsonValue>> Core;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Asset(TEXT("tools_core.json"))), Core));
	// The counts are asserted first so the indexed loop below never reads past the agent's core
	// list.
	ASSERT_EQ(FSorvanixAgentTestAccess::CoreTools(*Agent).Num(), Core.Num());
	for (int32 Index = 0; Index < Core.Num(); ++Index)
	{
		// Comparing serialized text checks field order as well as values, entry by entry, in file
		// order.
		EXPECT_TEXT_EQ(JsonToString(FSorvanixAgentTestAccess::CoreTools(*Agent)[Index]->AsObject()), JsonToString(Core[Index]->AsObject()));
	}

	// Every extended definition is registered under its name, with its file's line.
	const TPair<const TCHAR*, const TCHAR*> Files[] = {{TEXT("tools_extended.json"), TEXT("extended")},
		{TEXT("tools_project.json"), TEXT("project")}, {TEXT("tools_material.json"), TEXT("material")},
		{TEXT("tools_widget.json"), TEXT("widget")}, {TEXT("tools_discovery.json"), TEXT("discovery")}};
	// Expected lines follow file order, then each file's tool order. The log must register tools
	// in exactly that sequence.
	TArray<FString> Expected;
	int32 NumDefinitions = 0;
	for (const TPair<const TCHAR*, const TCHAR*>& File : Files)
	{
		TArray<TSharedPtr<FJsonValue>> Tools;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Asset(File.Key)), Tools));
		for (const TSharedPtr<FJsonValue>& Tool : Tools)
		{
			const FString Name = Tool->AsObject()->GetStringField(TEXT("name"));
			EXPECT_TRUE(FSorvanixAgentTestAccess::ExtendedTools(*Agent).Contains(Name)) << TCHAR_TO_UTF8(*Name);
			Expected.Add(FString::Printf(TEXT("Registered %s tool: %s"), File.Value, *Name));
			++NumDefinitions;
		}
	}
	// Together with the Contains checks, an equal count means there are no extra entries. It also
	// means no name repeats across the five files, since a repeated name would leave the map
	// short.
	EXPECT_EQ(FSorvanixAgentTestAccess::ExtendedTools(*Agent).Num(), NumDefinitions);
	// The captured log at Log verbosity must be exactly these registration lines, with nothing
	// else at that level.
	EXPECT_TEXT_EQ(Log.Agent(ELogVerbosity::Log), Expected);
}

TEST(AgentConfigFiles, FirstReadableContextFileIsAppended)
{
	struct FCase
	{
		TArray<TPair<const TCHAR*, const TCHAR*>> Files;
		/** What follows the base prompt. */
		const TCHAR* Appended;
		/** The file the log line names; null when none is loaded. */
		const TCHAR* Logged;
	};
	// The rows show the precedence. SORVAN.md wins over AGENTS.md even when it is empty (the
	// header is appended with nothing after it). CLAUDE.md wins over GEMINI.md and SORVANIX.md.
	// SORVANIX.md is read when it is alone. File text is appended untouched, so "Sorvan rules\n"
	// keeps its newline and "Agents rules" gets none. The lower-case sorvan.md is not taken for
	// SORVAN.md.
	const FCase Cases[] = {
		{{}, TEXT(""), nullptr},
		{{{TEXT("AGENTS.md"), TEXT("Agents rules")}, {TEXT("SORVAN.md"), TEXT("Sorvan rules\n")}},
			TEXT("\n\n## Project Context\nSorvan rules\n"), TEXT("SORVAN.md")},
		{{{TEXT("SORVAN.md"), TEXT("")}, {TEXT("AGENTS.md"), TEXT("Agents rules")}}, TEXT("\n\n## Project Context\n"), TEXT("SORVAN.md")},
		{{{TEXT("AGENTS.md"), TEXT("Agents rules")}}, TEXT("\n\n## Project Context\nAgents rules"), TEXT("AGENTS.md")},
		{{{TEXT("SORVANIX.md"), TEXT("Last")}, {TEXT("GEMINI.md"), TEXT("Gemini")}, {TEXT("CLAUDE.md"), TEXT("Claude")}},
			TEXT("\n\n## Project Context\nClaude"), TEXT("CLAUDE.md")},
		{{{TEXT("SORVANIX.md"), TEXT("Last")}}, TEXT("\n\n## Project Context\nLast"), TEXT("SORVANIX.md")},
		{{{TEXT("sorvan.md"), TEXT("lower case")}}, TEXT(""), nullptr},
	};
	for (int32 Index = 0; Index < int32(std::size(Cases)); ++Index)
	{
		const FCase& Case = Cases[Index];
		// The row index in the trace names the failing row.
		SCOPED_TRACE(Index);
		// Each row gets its own folder and a fresh agent, so no context file carries over from
		// another row.
		FScratchProject Project(Case.Files);
		FLogLines Log;
		const TUniquePtr<FSorvanixAgent> Agent = MakeAgent();
		EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::SystemPrompt(*Agent), BasePrompt() + Case.Appended);
		// Only the context line is checked here; the tool registration lines in the same log are
		// filtered out.
		const TArray<FString> Lines = Log.Agent(ELogVerbosity::Log).FilterByPredicate(
			[](const FString& Line) { return Line.StartsWith(TEXT("Loaded project context"), ESearchCase::CaseSensitive); });
		EXPECT_TEXT_EQ(Lines, Case.Logged ? TArray<FString>{FString(TEXT("Loaded project context from ")) + Case.Logged} : TArray<FString>());
	}
}

// A context file goes to the model with every request: only from inside the project (a link is
// followed and must end inside it too) and only up to 256 KB, and the user is told what was left out.
TEST(AgentConfigFiles, ContextFileOutsideTheProjectIsRefusedAndALargeOneIsCut)
{
	// The outside folder is shared by every row and removed once all rows have run.
	const std::string Outside = SorvanTestTempDir::MakeUnique("sorvan-outside");
	FFileHelper::SaveStringToFile(TEXT("Outside secret"), *(FString(UTF8_TO_TCHAR(Outside.c_str())) / TEXT("rules.md")));
	// This is 307200 one-byte characters, which is why the first cut row reports exactly "300 KB".
	const FString Large = FString::ChrN(300 * 1024, TEXT('a'));
	struct FCase
	{
		const char* Name;
		TFunction<void(const FString& Dir)> Prepare;
		FString Appended;
		const TCHAR* Warning;
	};
	// A symbolic link whose target is outside the project is refused. A hard link is refused even
	// though it sits in the project. A refused SORVAN.md falls through to CLAUDE.md with one
	// warning. A relative link resolved inside the project is read with no warning. Text over 256
	// KB is cut to its first 262144 bytes, while text of exactly that size is kept whole.
	const FCase Cases[] = {
		{ "link out of the project", [&](const FString& Dir) { std::filesystem::create_symlink(Outside + "/rules.md", TCHAR_TO_UTF8(*(Dir + TEXT("AGENTS.md")))); },
			FString(), TEXT("The project context file AGENTS.md leads outside the project folder (to ") },
		{ "second name of a file outside", [&](const FString& Dir) { std::filesystem::create_hard_link(Outside + "/rules.md", TCHAR_TO_UTF8(*(Dir + TEXT("AGENTS.md")))); },
			FString(), TEXT("The project context file AGENTS.md is a file with more than one name (a hard link); it was not read.") },
		{ "refused link, next name read", [&](const FString& Dir) {
			 std::filesystem::create_symlink(Outside + "/rules.md", TCHAR_TO_UTF8(*(Dir + TEXT("SORVAN.md"))));
			 FFileHelper::SaveStringToFile(TEXT("Inside"), *(Dir + TEXT("CLAUDE.md"))); },
			TEXT("\n\n## Project Context\nInside"), TEXT("The project context file SORVAN.md leads outside") },
		{ "link inside the project", [&](const FString& Dir) {
			 std::filesystem::create_directories(TCHAR_TO_UTF8(*(Dir + TEXT("Docs"))));
			 FFileHelper::SaveStringToFile(TEXT("Docs rules"), *(Dir + TEXT("Docs/rules.md")));
			 std::filesystem::create_symlink("Docs/rules.md", TCHAR_TO_UTF8(*(Dir + TEXT("AGENTS.md")))); },
			TEXT("\n\n## Project Context\nDocs rules"), nullptr },
		{ "larger than the cap", [&](const FString& Dir) { FFileHelper::SaveStringToFile(Large, *(Dir + TEXT("AGENTS.md"))); },
			TEXT("\n\n## Project Context\n") + Large.Left(256 * 1024), TEXT("The project context file AGENTS.md is 300 KB; only its first 256 KB go to the model.") },
		{ "a character the cap would split is left out", [&](const FString& Dir) {
			 // Here 262141 'a' bytes are followed by two two-byte é characters and " tail". The
			 // first é fills bytes 262141 to 262142. The second starts at byte 262143, the last
			 // one inside the cap, so it would be split and is dropped. The file's 262150 bytes
			 // are reported as 257 KB.
			 FFileHelper::SaveStringToFile(Large.Left(256 * 1024 - 3) + TEXT("\u00e9\u00e9 tail"), *(Dir + TEXT("AGENTS.md")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM); },
			TEXT("\n\n## Project Context\n") + Large.Left(256 * 1024 - 3) + TEXT("\u00e9"), TEXT("The project context file AGENTS.md is 257 KB;") },
		{ "exactly the cap", [&](const FString& Dir) { FFileHelper::SaveStringToFile(Large.Left(256 * 1024), *(Dir + TEXT("AGENTS.md"))); },
			TEXT("\n\n## Project Context\n") + Large.Left(256 * 1024), nullptr },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FScratchProject Project({});
		// This is the scratch folder that FScratchProject made current, with its trailing slash.
		Case.Prepare(FPaths::ProjectDir());
		FLogLines Log;
		const TUniquePtr<FSorvanixAgent> Agent = MakeAgent();
		EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::SystemPrompt(*Agent), BasePrompt() + Case.Appended);
		// In every row, including the refused ones, none of the outside file's text reaches the
		// prompt.
		EXPECT_FALSE(FSorvanixAgentTestAccess::SystemPrompt(*Agent).Contains(TEXT("Outside secret")));
		const TArray<FString>& Warnings = FSorvanixAgentTestAccess::ConfigWarnings(*Agent);
		// The count is asserted first so Warnings[0] is only read when a warning is expected.
		ASSERT_EQ(Warnings.Num(), Case.Warning ? 1 : 0);
		if (Case.Warning)
		{
			// Only the start is compared because the warning goes on with details, such as the
			// link's target.
			EXPECT_TRUE(Warnings[0].StartsWith(Case.Warning, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
			// Each configuration warning is also logged, and nothing else is logged at Warning
			// level.
			EXPECT_TEXT_EQ(Log.Agent(ELogVerbosity::Warning), Warnings);
		}
	}
	SorvanTestTempDir::RemoveTree(Outside);
}

TEST(AgentConfigFiles, LoadingHappensOncePerAgent)
{
	FScratchProject Project({{TEXT("SORVAN.md"), TEXT("First")}});
	const TUniquePtr<FSorvanixAgent> Agent = MakeAgent();
	const int32 NumCore = FSorvanixAgentTestAccess::CoreTools(*Agent).Num();
	Project.Write(TEXT("SORVAN.md"), TEXT("Changed"));
	// A second load after the file changed keeps the first text and the same core tool count, so
	// calling it again neither rereads the context nor adds the tools twice.
	FSorvanixAgentTestAccess::LoadConfigFiles(*Agent);
	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::SystemPrompt(*Agent), BasePrompt() + TEXT("\n\n## Project Context\nFirst"));
	EXPECT_EQ(FSorvanixAgentTestAccess::CoreTools(*Agent).Num(), NumCore);
}
