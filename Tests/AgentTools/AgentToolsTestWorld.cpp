/*
 * Builds a shared editor world for agent tool tests and provides helpers that run on it.
 * EnsureWorld's setup runs once. It mounts the source tree's engine content, mounts a scratch game
 * content folder, copies the demo project's content into it, and sets that folder's parent as the
 * project directory, which a function-local static keeps. Agents are built on one static module
 * with their config files loaded. Tool results are parsed with any "<tool_use_error>" wrapper
 * removed, and events and agent log lines are collected under a lock or a capture device. The
 * world-dependent accessors call EnsureWorld first, so no setup order is required.
 */
#include "AgentToolsTestWorld.h"

#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Misc/PackageName.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"

#include <filesystem>

namespace AgentToolsTest
{
	namespace
	{
		// A function-local static lets the StartOnce setup store the path and later calls read it
		// back without a global.
		FString& ProjectDirStorage()
		{
			static FString Dir;
			return Dir;
		}
	}

	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]()
			{
				const FString SourceDir(SORVAN_SOURCE_DIR);
				FPackageName::RegisterMountPoint(TEXT("/Engine/"), SourceDir / TEXT("Engine/Content"));
				const FString ContentDir = SorvanTestContent::MountScratchGameContent("sorvan-agent-tools");
				// The recursive option copies the sample's whole content tree into the scratch
				// content folder.
				std::filesystem::copy(std::filesystem::path(TCHAR_TO_UTF8(*(SourceDir / TEXT("Samples/DemoProject/Content")))),
					std::filesystem::path(TCHAR_TO_UTF8(*ContentDir)), std::filesystem::copy_options::recursive);
				// GetPath removes the last path segment, so the project directory is the parent of
				// the content folder, with "/" appended.
				ProjectDirStorage() = FPaths::GetPath(ContentDir) + TEXT("/");
				FPaths::SetProjectDir(ProjectDirStorage());
			});
	}

	// A test that opens another folder changes the global project directory; this puts the stored
	// scratch path back.
	void RestoreProjectDir()
	{
		EnsureWorld();
		FPaths::SetProjectDir(ProjectDirStorage());
	}

	FString GetProjectDir()
	{
		EnsureWorld();
		return ProjectDirStorage();
	}

	FSorvanixModule& GetModule()
	{
		EnsureWorld();
		// One module serves the whole process and is built only after the world exists; every
		// agent from MakeAgent shares it.
		static FSorvanixModule Module;
		return Module;
	}

	TUniquePtr<FSorvanixAgent> MakeAgent()
	{
		TUniquePtr<FSorvanixAgent> Agent = MakeUnique<FSorvanixAgent>(GetModule(), FSorvanixAgentConfig());
		FSorvanixAgentTestAccess::LoadConfigFiles(*Agent);
		return Agent;
	}

	TSharedPtr<FJsonObject> ParseObject(const FString& Json)
	{
		TSharedPtr<FJsonObject> Object;
		// The return value of Deserialize is ignored; for text that fails to parse or is not an
		// object, Object stays null and callers check IsValid.
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Object);
		return Object;
	}

	TSharedPtr<FJsonObject> ParseResult(const FString& Result)
	{
		FString Text = Result;
		const FString Open = TEXT("<tool_use_error>");
		const FString Close = TEXT("</tool_use_error>");
		// A result is unwrapped only when it both starts and ends with the tags, matched case
		// sensitively; otherwise it is parsed as it is.
		if (Text.StartsWith(Open, ESearchCase::CaseSensitive) && Text.EndsWith(Close, ESearchCase::CaseSensitive))
		{
			// For "<tool_use_error>{}</tool_use_error>" the text is 35 characters long, so Mid
			// starts at 16 and takes 35 - 16 - 17 = 2 characters, giving "{}".
			Text = Text.Mid(Open.Len(), Text.Len() - Open.Len() - Close.Len());
		}
		return ParseObject(Text);
	}

	FString ErrorCode(const FString& Result)
	{
		const TSharedPtr<FJsonObject> Envelope = ParseResult(Result);
		const TSharedPtr<FJsonObject>* Error = nullptr;
		FString Code;
		// If the envelope does not parse, has no "error" object, or lacks an "error_code" string,
		// Code stays empty.
		if (Envelope.IsValid() && Envelope->TryGetObjectField(TEXT("error"), Error) && Error)
		{
			(*Error)->TryGetStringField(TEXT("error_code"), Code);
		}
		return Code;
	}

	FString Execute(FSorvanixAgent& Agent, const FString& Name, const FString& ArgsJson)
	{
		return FSorvanixAgentTestAccess::ExecuteTool(Agent, Name, ParseObject(ArgsJson));
	}

	void FEventLog::Add(const FString& Type, const FString& Json)
	{
		// The lock keeps the two arrays the same length and in step, because Add can run on the
		// tool's thread while the test reads.
		std::lock_guard<std::mutex> Lock(Mutex);
		EventTypes.Add(Type);
		EventJsons.Add(Json);
	}

	TArray<FString> FEventLog::Types() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// The copy is made under the lock, so the caller can iterate over it while events keep
		// arriving.
		return EventTypes;
	}

	TArray<FString> FEventLog::Jsons() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return EventJsons;
	}

	void RecordEvents(FSorvanixAgent& Agent, TSharedRef<FEventLog> Log)
	{
		// The lambda holds the shared log by value, so the log stays alive for as long as the
		// agent can still call it.
		FSorvanixAgentTestAccess::SetOnEvent(Agent,
			FSorvanixAgentEvent::CreateLambda([Log](const FString& Type, const FString& Json) { Log->Add(Type, Json); }));
	}

	FLogLines::FLogLines()
	{
		GLog->AddOutputDevice(&Device);
	}

	FLogLines::~FLogLines()
	{
		GLog->RemoveOutputDevice(&Device);
	}

	TArray<FString> FLogLines::Agent(ELogVerbosity::Type Verbosity) const
	{
		// Flush first so that lines still queued in GLog reach the capture device before
		// filtering.
		GLog->Flush();
		TArray<FString> Lines;
		for (const FCapturedLogLine& Line : Device.GetLines())
		{
			// VerbosityMask strips flag bits, so a line matches on its level alone.
			if (Line.Category == FName(TEXT("LogSorvanixAgent")) && (Line.Verbosity & ELogVerbosity::VerbosityMask) == Verbosity)
			{
				Lines.Add(Line.Text);
			}
		}
		return Lines;
	}
}
