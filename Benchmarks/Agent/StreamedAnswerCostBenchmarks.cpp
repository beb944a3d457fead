// What the key scrub costs where the user meets a streamed answer: a whole run reads a 4 MB answer
// from the mock model service in pieces of 64 characters (curl's output parsed as the provider's
// stream), shows the page every piece scrubbed (and each script scrubbed again as it leaves for the
// page) and writes the conversation file. The answer is prose, number tables or base64. The keyless
// rows run with no key known to the process; the rows with keys configure every kind the scrub tells
// apart (three providers' long keys, a signed token, a local proxy's short key, and short keys the
// editor remembers) and report "x_keyless": their fastest run against the fastest keyless run of the
// same text. A process of its own: a key once configured is remembered for the process.

#include "Agent/SorvanixAgent.h"
#include "Chat/SorvanixScriptText.h"
#include "Shell/SorvanixModule.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestTempDir.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace
{
	constexpr size_t AnswerBytes = 4 * 1000 * 1000;
	constexpr int32 PieceChars = 64;
	constexpr int32 Runs = 3;

	/** A paragraph as models write them, JSON-escaped as the mock's script carries it. */
	std::string ProseOf(size_t Bytes)
	{
		const std::string Paragraph =
			"To fix the spawn logic, open BP_EnemySpawner and replace the Delay node with a timer. Here is the C++ side:\\n"
			"```cpp\\nvoid AEnemySpawner::BeginPlay()\\n{\\n\\tSuper::BeginPlay();\\n\\tGetWorldTimerManager().SetTimer(Handle, this, &AEnemySpawner::Spawn, 2.5f, true);\\n"
			"\\tconst uint8 Mask[] = {0x1f, 0x2e, 0x3d, 0x4c};\\n}\\n```\\n"
			"Its thumbnail is c2FtcGxlIHRodW1ibmFpbCBieXRlcw== and the commit was 9b2e4d61c8a7f035.\\n\\n";
		std::string Text;
		while (Text.size() < Bytes)
		{
			Text += Paragraph;
		}
		return Text;
	}

	/** Rows of byte values and counts, comma-parted, as a tool prints a table. */
	std::string NumberTableOf(size_t Bytes)
	{
		std::string Text;
		for (uint32 Row = 0; Text.size() < Bytes; ++Row)
		{
			for (uint32 Column = 0; Column < 16; ++Column)
			{
				Text += std::to_string((Row * 131 + Column * 37) % 256) + ", ";
			}
			Text += std::to_string(Row) + "\\n";
		}
		return Text;
	}

	/** Base64 of bytes with no key in them, wrapped at 76 columns, as a picture's data comes. */
	std::string Base64Of(size_t Bytes)
	{
		static const char* const Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string Text;
		uint32 State = 12345;
		while (Text.size() < Bytes)
		{
			for (int32 Column = 0; Column < 76; ++Column)
			{
				State = State * 1103515245u + 12345u;
				Text += Alphabet[(State >> 16) & 63];
			}
			Text += "\\n";
		}
		return Text;
	}

	std::string AnswerOfKind(int64 Kind)
	{
		return Kind == 1 ? NumberTableOf(AnswerBytes) : Kind == 2 ? Base64Of(AnswerBytes) : ProseOf(AnswerBytes);
	}

	FSorvanixModule& BenchModule()
	{
		static FSorvanixModule Module;
		return Module;
	}

	bool UseRunFolder()
	{
		static const std::string Folder = SorvanTestTempDir::MakeUnique("StreamedAnswerCost");
		if (Folder.empty())
		{
			return false;
		}
		FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(Folder.c_str())) / TEXT("Project/"));
		IFileManager::Get().MakeDirectory(*(FPaths::ProjectSavedDir() / TEXT("Sorvanix")), true);
		return true;
	}

	/** Every kind of key, or none at all. */
	void ConfigureKeys(FSorvanixAgentConfig& Config, bool bKeys)
	{
		Config.AnthropicApiKey = bKeys ? TEXT("sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx") : TEXT("");
		Config.OpenAIApiKey = bKeys ? TEXT("sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9Qq3Nn7Mm5Ll1Kk8Jj4Ii") : TEXT("");
		Config.MinimaxApiKey = bKeys ? TEXT("eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJHcm91cE5hbWUiOiJTb3J2YW4gRGVtbyIsIlVzZXJOYW1lIjoiZGVtbyJ9."
										 "UvImZaYMEtKJGF2VDuiBNgkWb2sRPReNbA_TkB_yOaGglfIPk5VlDPk4C47bIkprJIoekk6P0K4uGpSSozBfGIy2EJAPnjR_rohtxlB3lex0XEw")
									 : TEXT("");
		Config.CodexProxyKey = bKeys ? TEXT("sk-1234") : TEXT("");
		if (bKeys)
		{
			// Keys the user saved for other routes, which the editor remembers.
			for (const TCHAR* const Remembered : {TEXT("changeme"), TEXT("localproxy"), TEXT("proxy-key-12345")})
			{
				SorvanixSecretScrub::RememberSecret(Remembered);
			}
		}
	}

	/** One whole run of the answer of Kind; the seconds it took, or a negative number when it failed. */
	double RunSeconds(const std::string& Answer, bool bKeys)
	{
		FSorvanMockModels* const Mock = FSorvanMockModels::Shared();
		const std::string Reply = "[{\"kind\":\"anthropic_stream\",\"chunk\":" + std::to_string(PieceChars) + ",\"blocks\":[{\"type\":\"text\",\"text\":\"" + Answer
			+ "\"}],\"usage\":{\"input_tokens\":1000,\"output_tokens\":1000000}}]";
		if (Mock == nullptr || !Mock->Reset() || !Mock->Script(Reply))
		{
			return -1;
		}
		FSorvanixAgentConfig Config;
		Config.Model = TEXT("claude-sonnet-4-20250514");
		Config.ApiBaseUrl = Mock->BaseUrl();
		Config.MaxTokens = 4096;
		Config.MaxRetries = 0;
		ConfigureKeys(Config, bKeys);
		TUniquePtr<FSorvanixAgent> Agent = MakeUnique<FSorvanixAgent>(BenchModule(), Config);
		const TArray<FString> Keys = Config.ServiceKeys();
		int64 Shown = 0;
		FSorvanixAgentEvent Events;
		Events.BindLambda([&Shown, &Keys](const FString& Type, const FString& Json)
		{
			// As the page's sink sends it: one guarded script, scrubbed as it leaves.
			const FString Script = SorvanixScriptText::GuardedCall(TEXT("onAgentEvent"),
				FString::Printf(TEXT("'%s', %s, '%s'"), *SorvanixScriptText::EscapeJsString(Type), *Json, TEXT("bench")));
			Shown += SorvanixSecretScrub::Scrub(Script, Keys).Len();
		});
		const auto Start = std::chrono::steady_clock::now();
		Agent->RunTask(TEXT("Show me the data."), Events, FString(), FString());
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		return Shown >= int64(AnswerBytes) * 9 / 10 ? Seconds : -1;
	}

	/** The fastest of Runs runs, or a negative number when one failed. */
	double FastestRun(const std::string& Answer, bool bKeys)
	{
		double Fastest = 1e30;
		for (int32 Run = 0; Run < Runs; ++Run)
		{
			const double Seconds = RunSeconds(Answer, bKeys);
			if (Seconds < 0)
			{
				return -1;
			}
			Fastest = std::min(Fastest, Seconds);
		}
		return Fastest;
	}

	/** The fastest keyless run of each kind, measured once, before any key is known to the process. */
	double KeylessSeconds(int64 Kind)
	{
		static double Measured[3] = {0, 0, 0};
		if (Measured[Kind] == 0 && SorvanixSecretScrub::MarkNow().NumRemembered == 0)
		{
			Measured[Kind] = FastestRun(AnswerOfKind(Kind), false);
		}
		return Measured[Kind];
	}

	/** The answer of range(1)'s kind (prose, number tables, base64) with every kind of key (keys:1) or none. */
	void BM_StreamedAnswerOfEachKind(benchmark::State& State)
	{
		if (!UseRunFolder() || FSorvanMockModels::Shared() == nullptr)
		{
			State.SkipWithError("run folder or mock model service not available");
			return;
		}
		const bool bKeys = State.range(0) != 0;
		const int64 Kind = State.range(1);
		const double Keyless = KeylessSeconds(Kind);
		if (Keyless <= 0)
		{
			State.SkipWithError("the keyless run failed, or ran after a key was configured");
			return;
		}
		const std::string Answer = AnswerOfKind(Kind);
		double Fastest = 1e30;
		for (auto _ : State)
		{
			const double Seconds = bKeys ? FastestRun(Answer, true) : Keyless;
			if (Seconds < 0)
			{
				State.SkipWithError("the run did not show the whole answer");
				return;
			}
			Fastest = std::min(Fastest, Seconds);
			State.SetIterationTime(Seconds);
		}
		if (bKeys)
		{
			State.counters["x_keyless"] = Fastest / Keyless;
		}
	}
	// Every keyless row first: once a row configures keys, they stay known to the process.
	BENCHMARK(BM_StreamedAnswerOfEachKind)->ArgsProduct({{0}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
	BENCHMARK(BM_StreamedAnswerOfEachKind)->ArgsProduct({{1}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK_MAIN();
