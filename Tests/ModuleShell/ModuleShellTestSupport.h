/*
 * Gives the module-shell tests a common fixture and helpers. FModuleShellTest makes each test a
 * fresh temporary HOME with a non-ASCII name, unsets the module's environment variables so the
 * tests see its defaults, and captures log lines that tests later filter by category and
 * verbosity. TearDown detaches the capture, restores the project folder and deletes the home.
 * FScriptedModule adds two tool handlers to the module: one records each request and may answer
 * with a scripted JSON text, the other always sends a 404 error. Byte-level file helpers and
 * re-exported network and game-thread utilities complete the set.
 */
#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "HAL/PlatformMisc.h"
#include "HttpServerResponse.h"
#include "Shell/SorvanixModule.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "SorvanTestFakeMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include "SorvanTestEnvironment.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

namespace ModuleShellTest
{

	// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string,
	// because the stream iterators then give an empty range.
	inline std::string ReadFileBytes(const std::string& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
	}

	// Creates any missing parent folders first, so tests can write deep paths under a fresh home,
	// then replaces the file's content rather than appending to it.
	inline void WriteFileBytes(const std::string& Path, const std::string& Bytes)
	{
		std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
		std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
		Out << Bytes;
	}

	using SorvanTestTempDir::ModeOf;

	/** A fresh HOME (with a non-ASCII name) and a clean set of the module's variables. */
	class FModuleShellTest : public ::testing::Test
	{
	protected:
		// The order matters: the game thread and the previous project folder are recorded before
		// anything changes, and HOME is set before any test code can resolve paths under it.
		void SetUp() override
		{
			FGameThread::SetCurrentThreadAsGameThread();
			ProjectDirBefore = FPaths::ProjectDir();
			HomeNative = SorvanTestTempDir::MakeUnique("shell-дом-家");
			// A failed temp-folder creation stops SetUp here, so no test runs against the real
			// home.
			ASSERT_FALSE(HomeNative.empty());
			Home = FromUtf8(HomeNative);
			Env.Set("HOME", HomeNative);
			// Each variable is unset so a developer's own keys, port or eval settings cannot leak
			// into the defaults that tests expect, such as the missing-key warning or the 30-day
			// retention.
			for (const char* Name : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "MINIMAX_API_KEY", "SORVANIX_CODEX_PROXY_URL",
					 "SORVANIX_CODEX_PROXY_KEY", "SORVANIX_EVAL_MODEL", "SORVANIX_EVAL_THINKING", "SORVANIX_EVAL_THINKING_MODE",
					 "SORVANIX_EVAL_THINKING_BUDGET_TOKENS", "SORVANIX_EVAL_THINKING_BUDGET", "SORVANIX_EVAL_EFFORT",
					 "SORVANIX_EVAL_EFFORT_LEVEL", "SORVANIX_EVAL_FAST_MODE", "SORVANIX_FAST_MODE", "SORVANIX_PORT",
					 "SORVANIX_SERVER_TOKEN", "SORVANIX_SESSION_RETENTION_DAYS"})
			{
				Env.Set(Name, std::nullopt);
			}
			// Capture starts only after the environment is prepared, so every line a test inspects
			// comes from the test body itself.
			GLog->AddOutputDevice(&Log);
		}

		void TearDown() override
		{
			// The capture device is detached first, because it belongs to this fixture and GLog
			// must not keep a pointer to it after the test.
			GLog->RemoveOutputDevice(&Log);
			// A test may make a folder under its home the project; the next one must not write there.
			FPaths::SetProjectDir(ProjectDirBefore);
			SorvanTestTempDir::RemoveTree(HomeNative);
		}

		/** Texts logged in Category at Verbosity, in order. */
		std::vector<std::string> Lines(const TCHAR* Category, ELogVerbosity::Type Verbosity) const
		{
			// Masking with VerbosityMask drops flag bits carried in the verbosity, so a warning
			// still compares equal to ELogVerbosity::Warning.
			std::vector<std::string> Out;
			for (const FCapturedLogLine& Line : Log.GetLines())
			{
				if (Line.Category == FName(Category) && (Line.Verbosity & ELogVerbosity::VerbosityMask) == Verbosity)
				{
					Out.push_back(ToUtf8(Line.Text));
				}
			}
			return Out;
		}

		// The module's warnings in log order, the usual thing a test compares against.
		std::vector<std::string> Warnings() const
		{
			return Lines(TEXT("LogSorvanix"), ELogVerbosity::Warning);
		}

		/** The program's fake maker's service, emptied, as the backend (with no bypass secret); null when it cannot start. */
		FSorvanFakeMaker* UseFakeMakerBackend()
		{
			// Reset empties the shared service so earlier tests leave nothing behind; the backend
			// URL then points the code under test at it, and the bypass variable is unset so no
			// header secret is sent.
			FSorvanFakeMaker* Service = FSorvanFakeMaker::Shared();
			if (Service == nullptr || !Service->Reset())
			{
				return nullptr;
			}
			Env.Set("SORVAN_BACKEND_URL", ToUtf8(Service->BaseUrl()));
			Env.Set("SORVAN_VERCEL_BYPASS", std::nullopt);
			return Service;
		}

		// Holds the process environment changes the fixture and tests make; Set with std::nullopt
		// unsets a variable.
		FScopedEnvironment Env;
		// Every log line written while it is attached, read by Lines, Warnings and the tests.
		FCaptureOutputDevice Log;
		// The home path as native UTF-8 for std::filesystem and expected log texts; Home is the
		// same path as an FString.
		std::string HomeNative;
		FString Home;
		FString ProjectDirBefore;
	};

/** A module whose one extra handler answers a scripted text and records what it was given. */
	class FScriptedModule : public FSorvanixModule
	{
	public:
		// Counts each call and records the calling thread, the body bytes, the verb and the path,
		// so a test can check what reached the handler and on which thread; it returns true even
		// when bAnswer is false and OnComplete is never called, which lets a test leave a request
		// without a reply.
		bool AnswerScripted(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
		{
			++Calls;
			HandlerThread = std::this_thread::get_id();
			// The body is copied byte for byte with its length, so embedded zero bytes and
			// non-UTF-8 data survive unchanged.
			ReceivedBody.assign(reinterpret_cast<const char*>(Request.Body.GetData()), Request.Body.Num());
			ReceivedVerb = Request.Verb;
			ReceivedPath = Request.RelativePath.GetPath();
			if (bAnswer)
			{
				OnComplete(FHttpServerResponse::Create(FromUtf8(Reply), TEXT("application/json")));
			}
			return true;
		}
	
		// Always answers 404 with a fixed code and a message holding a non-ASCII character, so
		// tests can check how errors and their encoding reach the client.
		bool AnswerError(const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
		{
			SendError(OnComplete, 404, TEXT("ASSET_NOT_FOUND"), TEXT("No asset 'Ü'"), {});
			return true;
		}
	
		// The cast turns a pointer to a member of this subclass into the module's handler type, so
		// these methods can be registered like the module's own handlers.
		static FToolHandler Scripted() { return static_cast<FToolHandler>(&FScriptedModule::AnswerScripted); }
		static FToolHandler Error() { return static_cast<FToolHandler>(&FScriptedModule::AnswerError); }
	
		std::string Reply;
		bool bAnswer = true;
		// Atomic so the test thread can read the count while the handler runs on another thread.
		std::atomic<int> Calls{0};
		std::thread::id HandlerThread;
		std::string ReceivedBody;
		// The initial values show whether the handler ran: ReceivedPath stays "unset" until a
		// request is recorded.
		EHttpServerRequestVerbs ReceivedVerb = EHttpServerRequestVerbs::VERB_POST;
		FString ReceivedPath = TEXT("unset");
	};
	

	using SorvanTestNet::FindFreePort;

	/** A loopback socket listening on Port (to make the port unbindable); -1 on failure. */
	int ListenOn(int Port);

	using SorvanTestGameThread::RunWhilePumping;
}
