// What the key scrubber costs next to the work of the answer it guards. An answer of 20 MB, made as the
// local API makes a conversation's reply (its entries written as the JSON envelope) and then scrubbed
// as that reply leaves, with keys of every kind configured (four providers' and a signed token, and
// short proxy keys of 7 to 15 characters) and with none, for prose, number tables and base64 text; a
// long answer of each kind streamed in pieces of 64 characters as a model's answer reaches the page,
// the same way; the whole reply of the conversation route (its file read and parsed too) of each kind;
// read_source of a 1 MB project file of each kind, window by window; the chat page's load of a
// conversation of each kind, in its scripts of about a megabyte; the scrub
// alone on the same text, whole and streamed in pieces; and an answer that ends in a run of 100,000 or
// 200,000 blanks, streamed. The ratios to read: each "keys:1" row against its "keys:0" row; the rows
// with every kind of key also report it as "x_keyless" (the fastest run with the keys against the
// fastest without, both timed in the row, so that a busy machine skews it less). A process of its
// own: the other scrub benchmarks remember keys for the process.

#include "Agent/SorvanixSessionStorage.h"
#include "Shell/SorvanixModule.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestTempDir.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
	const TArray<FString> FourKeys = {TEXT("sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx"),
		TEXT("sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9Qq3Nn7Mm5Ll1Kk8Jj4Ii"), TEXT("AIzaSyD3x9Q_Lk2vPz8Rw4Tn6Ym1Hc5Jb7Gf0E"),
		TEXT("xai-8Qw4Er6Ty2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry")};

	TArray<FString> KeysFor(const benchmark::State& State)
	{
		return State.range(0) != 0 ? FourKeys : TArray<FString>();
	}

	/** The four keys, a MiniMax token and the short keys local proxies use: every kind the scrub tells apart. */
	TArray<FString> EveryKindFor(const benchmark::State& State)
	{
		if (State.range(0) == 0)
		{
			return {};
		}
		TArray<FString> Keys = FourKeys;
		Keys.Append({TEXT("eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJHcm91cE5hbWUiOiJTb3J2YW4gRGVtbyIsIlVzZXJOYW1lIjoiZGVtbyJ9."
						   "UvImZaYMEtKJGF2VDuiBNgkWb2sRPReNbA_TkB_yOaGglfIPk5VlDPk4C47bIkprJIoekk6P0K4uGpSSozBfGIy2EJAPnjR_rohtxlB3lex0XEw"),
			TEXT("sk-1234"), TEXT("changeme"), TEXT("localproxy"), TEXT("proxy-key-12345")});
		return Keys;
	}

	/** The seconds the fastest of Runs runs of Work took. */
	template <typename FWork>
	double FastestSeconds(int32 Runs, FWork&& Work)
	{
		double Fastest = 1e30;
		for (int32 Run = 0; Run < Runs; ++Run)
		{
			const auto Start = std::chrono::steady_clock::now();
			Work();
			Fastest = std::min(Fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
		}
		return Fastest;
	}

	/**
	 * Runs Work(Keys) as the benchmark's iterations, after one run that makes what the scrub keeps
	 * for a set of keys; with keys, also reports the fastest run with them against the fastest with no
	 * key, as "x_keyless". Both are timed three more times, taking turns, so that each side has as many
	 * tries and a change in the machine's load falls on both.
	 */
	template <typename FWork>
	void RunAgainstKeyless(benchmark::State& State, const TArray<FString>& Keys, FWork&& Work)
	{
		Work(Keys);
		double Fastest = 1e30;
		for (auto _ : State)
		{
			Fastest = std::min(Fastest, FastestSeconds(1, [&]() { Work(Keys); }));
		}
		if (!Keys.IsEmpty())
		{
			double Keyless = 1e30;
			for (int32 Turn = 0; Turn < 3; ++Turn)
			{
				Keyless = std::min(Keyless, FastestSeconds(1, [&]() { Work(TArray<FString>()); }));
				Fastest = std::min(Fastest, FastestSeconds(1, [&]() { Work(Keys); }));
			}
			State.counters["x_keyless"] = Fastest / Keyless;
		}
	}

	/** An answer as models write them: prose, code with literals and numbers, a path, some hex and base64. */
	const FString& AnswerParagraph()
	{
		static const FString Paragraph = TEXT(
			"To fix the spawn logic, open BP_EnemySpawner and replace the Delay node with a timer. Here is the C++ side:\n"
			"```cpp\nvoid AEnemySpawner::BeginPlay()\n{\n\tSuper::BeginPlay();\n\tGetWorldTimerManager().SetTimer(Handle, this, &AEnemySpawner::Spawn, 2.5f, true);\n"
			"\tconst uint8 Mask[] = {0x1f, 0x2e, 0x3d, 0x4c};\n\tint32 Waves[] = {1, 2, 3, 5, 8, 13, 21};\n}\n```\n"
			"The log said: \"LogBlueprint: Warning: /Game/Enemies/BP_Grunt.BP_Grunt_C (id 4f3c2a7d81e4b6c0) has no root\".\n"
			"Its thumbnail is c2FtcGxlIHRodW1ibmFpbCBieXRlcw== and the commit was 9b2e4d61c8a7f035.\n\n");
		return Paragraph;
	}

	FString AnswerOf(int64 Characters)
	{
		FString Text;
		Text.Reserve(int32(Characters + AnswerParagraph().Len()));
		while (Text.Len() < Characters)
		{
			Text += AnswerParagraph();
		}
		return Text;
	}

	/** A table of numbers as a tool prints one: rows of byte values and counts, comma-parted. */
	FString NumberTableOf(int64 Characters)
	{
		FString Text;
		Text.Reserve(int32(Characters + 128));
		for (uint32 Row = 0; Text.Len() < Characters; ++Row)
		{
			for (uint32 Column = 0; Column < 16; ++Column)
			{
				Text += FString::Printf(TEXT("%u, "), (Row * 131 + Column * 37) % 256);
			}
			Text += FString::Printf(TEXT("%u\n"), Row);
		}
		return Text;
	}

	/** Base64 as a picture's data reaches a reply: wrapped at 76 columns, of bytes with no key in them. */
	FString Base64Of(int64 Characters)
	{
		static const TCHAR* const Alphabet = TEXT("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
		FString Text;
		Text.Reserve(int32(Characters + 128));
		uint32 State = 12345;
		while (Text.Len() < Characters)
		{
			for (int32 Column = 0; Column < 76; ++Column)
			{
				State = State * 1103515245u + 12345u;
				Text.AppendChar(Alphabet[(State >> 16) & 63]);
			}
			Text.AppendChar(TEXT('\n'));
		}
		return Text;
	}

	/** The text of one entry of range(1)'s kind: an answer's prose, a number table or base64. */
	FString EntryTextOf(const benchmark::State& State, int64 Characters)
	{
		switch (State.range(1))
		{
		case 1:
			return NumberTableOf(Characters);
		case 2:
			return Base64Of(Characters);
		default:
			return AnswerOf(Characters);
		}
	}

	constexpr int64 TwentyMB = 20 * 1000 * 1000;

	/**
	 * The reply of a conversation of 20 MB as the local API writes it, then scrubbed as it leaves with
	 * keys of every kind (keys:1) or none (keys:0); its entries are prose, number tables or base64 (text:0, 1, 2).
	 */
	void BM_ConversationReply20MB(benchmark::State& State)
	{
		TArray<TSharedPtr<FJsonValue>> Entries;
		const int64 EntryLength = 40 * AnswerParagraph().Len();
		for (int64 Size = 0; Size < TwentyMB; Size += EntryLength)
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("type"), TEXT("assistant_message"));
			Entry->SetStringField(TEXT("text"), EntryTextOf(State, EntryLength));
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		RunAgainstKeyless(State, EveryKindFor(State),
			[&Entries](const TArray<FString>& Keys)
			{
				const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
				Data->SetArrayField(TEXT("entries"), Entries);
				TArray<uint8> Body = FSorvanixModule::WriteSuccessEnvelope(Data);
				// As the server does: the body is scrubbed as it leaves, keys or none.
				SorvanixSecretScrub::ScrubUtf8(Body, Keys);
				benchmark::DoNotOptimize(Body);
			});
	}

	/**
	 * What the local API does for a conversation of 20 MB asked for by id: its file read and parsed,
	 * the reply written, then scrubbed as it leaves, with keys of every kind (keys:1) or none; its
	 * answers are prose, number tables or base64 (text:0, 1, 2).
	 */
	/** A conversation of 20 MB of answers of range(1)'s kind, written as the conversation file of Id. */
	bool WriteConversation(const benchmark::State& State, const FString& Id)
	{
		FString Conversation;
		const int64 EntryLength = 40 * AnswerParagraph().Len();
		for (int64 Size = 0; Size < TwentyMB; Size += EntryLength)
		{
			TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
			Block->SetStringField(TEXT("type"), TEXT("text"));
			Block->SetStringField(TEXT("text"), EntryTextOf(State, EntryLength));
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("type"), TEXT("assistant_message"));
			Entry->SetArrayField(TEXT("content"), {MakeShared<FJsonValueObject>(Block)});
			FString Line;
			FJsonSerializer::Serialize(Entry.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Line));
			Conversation += Line + TEXT("\n");
		}
		return FFileHelper::SaveStringToFile(Conversation, *SorvanixSessionStorage::GetSessionPath(Id));
	}

	/** A scratch project, the current one while it lives, holding the conversation Id of 20 MB of range(1)'s kind. */
	struct FConversationProject
	{
		const std::string Folder;
		bool bReady = false;

		FConversationProject(const benchmark::State& State, const FString& Id)
			: Folder(SorvanTestTempDir::MakeUnique("ScrubCostConversation"))
		{
			FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(Folder.c_str())) / TEXT("Project/"));
			bReady = !Folder.empty() && WriteConversation(State, Id);
		}

		~FConversationProject()
		{
			IFileManager::Get().DeleteDirectory(UTF8_TO_TCHAR(Folder.c_str()), false, true);
		}
	};

	/** RunAgainstKeyless of Work(Id, Keys) over a scratch project that holds the conversation Id. */
	template <typename FWork>
	void RunOverConversation(benchmark::State& State, const FString& Id, FWork&& Work)
	{
		const FConversationProject Project(State, Id);
		if (!Project.bReady)
		{
			State.SkipWithError("cannot write the conversation");
			return;
		}
		RunAgainstKeyless(State, EveryKindFor(State), [&Id, &Work](const TArray<FString>& Keys) { Work(Id, Keys); });
	}

	void BM_SessionReply20MB(benchmark::State& State)
	{
		RunOverConversation(State, TEXT("0f3c2a7d-81e4-4b6c-9b2e-4d61c8a7f035"),
			[](const FString& Id, const TArray<FString>& Keys)
			{
				TArray<TSharedPtr<FJsonValue>> Entries;
				for (const TSharedPtr<FJsonObject>& Entry : SorvanixSessionStorage::LoadAllEntries(Id))
				{
					Entries.Add(MakeShared<FJsonValueObject>(Entry));
				}
				const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
				Data->SetStringField(TEXT("session_id"), Id);
				Data->SetNumberField(TEXT("count"), Entries.Num());
				Data->SetArrayField(TEXT("entries"), MoveTemp(Entries));
				TArray<uint8> Body = FSorvanixModule::WriteSuccessEnvelope(Data);
				SorvanixSecretScrub::ScrubUtf8(Body, Keys);
				benchmark::DoNotOptimize(Body);
			});
	}

	/** A project file of 1 MB of range(1)'s kind, in lines of at most a few thousand characters, under the project's Source folder. */
	bool WriteSourceFile(const benchmark::State& State, const FString& Path)
	{
		const FString Text = EntryTextOf(State, 1000 * 1000);
		FString Lines;
		Lines.Reserve(Text.Len() + Text.Len() / 2000);
		for (int32 At = 0; At < Text.Len(); At += 2000)
		{
			FString Line = Text.Mid(At, 2000).Replace(TEXT("\n"), TEXT(" "), ESearchCase::CaseSensitive);
			Lines += Line + TEXT("\n");
		}
		return FFileHelper::SaveStringToFile(Lines, *Path);
	}

	/**
	 * read_source of a project file of 1 MB (prose, number tables or base64: text:0, 1, 2) as a local
	 * program reads it, window after window of the most lines a call gives: each reply written by the
	 * handler, then scrubbed as it leaves, with keys of every kind (keys:1) or none.
	 */
	void BM_ReadSource1MB(benchmark::State& State)
	{
		const std::string Folder = SorvanTestTempDir::MakeUnique("ScrubCostReadSource");
		FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(Folder.c_str())) / TEXT("Project/"));
		if (Folder.empty() || !WriteSourceFile(State, FPaths::ProjectDir() / TEXT("Source/Bench/Big.h")))
		{
			State.SkipWithError("cannot write the source file");
			return;
		}
		FSorvanixModule Module;
		RunAgainstKeyless(State, EveryKindFor(State),
			[&Module](const TArray<FString>& Keys)
			{
				for (int32 Offset = 0; Offset >= 0;)
				{
					const SorvanTestHandlers::FAnswer Answer = SorvanTestHandlers::Answer(Module, &FSorvanixModule::HandleReadSource,
						SorvanTestHandlers::MakeRequest(FString::Printf(TEXT("{\"mode\":\"raw\",\"file\":\"Bench/Big.h\",\"offset\":%d,\"limit\":500}"), Offset)));
					TArray<uint8> Body = Answer.Response->Body;
					// As the server does: the body is scrubbed as it leaves, keys or none.
					SorvanixSecretScrub::ScrubUtf8(Body, Keys);
					benchmark::DoNotOptimize(Body);
					const FUTF8ToTCHAR Text(reinterpret_cast<const ANSICHAR*>(Body.GetData()), Body.Num());
					const FString Reply(Text.Length(), Text.Get());
					const int32 Next = Reply.Find(TEXT("\"next_offset\":"), ESearchCase::CaseSensitive);
					Offset = Next == INDEX_NONE ? -1 : FCString::Atoi(*Reply + Next + 14);
				}
			});
		IFileManager::Get().DeleteDirectory(UTF8_TO_TCHAR(Folder.c_str()), false, true);
	}

	/**
	 * What the chat page's load of a conversation of 20 MB costs: its file read and parsed, its entries
	 * written as the page's scripts of about a megabyte each, and each script scrubbed as it goes to the
	 * page, with keys of every kind (keys:1) or none; its answers are prose, number tables or base64
	 * (text:0, 1, 2).
	 */
	void BM_ConversationLoadToPage20MB(benchmark::State& State)
	{
		RunOverConversation(State, TEXT("0f3c2a7d-81e4-4b6c-9b2e-4d61c8a7f036"),
			[](const FString& Id, const TArray<FString>& Keys)
			{
				FString Part;
				const auto Send = [&Part, &Keys]()
				{
					benchmark::DoNotOptimize(SorvanixSecretScrub::Scrub(TEXT("window.onSessionLoaded && window.onSessionLoaded(1, [") + Part + TEXT("], true)"), Keys));
					Part.Reset();
				};
				for (const TSharedPtr<FJsonObject>& Entry : SorvanixSessionStorage::LoadAllEntries(Id))
				{
					FString Line;
					FJsonSerializer::Serialize(Entry.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Line));
					Part += (Part.IsEmpty() ? TEXT("") : TEXT(",")) + Line;
					if (Part.Len() > 1024 * 1024)
					{
						Send();
					}
				}
				Send();
			});
	}

	/** The scrub alone of a 20 MB answer, whole. */
	void BM_Scrub20MB(benchmark::State& State)
	{
		const FString Text = AnswerOf(TwentyMB);
		const TArray<FString> Keys = KeysFor(State);
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(SorvanixSecretScrub::Scrub(Text, Keys));
		}
	}

	/** Streams Text through the scrubber in pieces of PieceLength; the characters shown. */
	int64 Stream(const FString& Text, int32 PieceLength, const TArray<FString>& Keys)
	{
		FSorvanixStreamScrub Scrub(Keys);
		int64 Shown = 0;
		const auto Show = [&Shown](const TArray<FSorvanixStreamScrub::FRelease>& Released)
		{
			for (const FSorvanixStreamScrub::FRelease& Piece : Released)
			{
				Shown += Piece.Text.Len();
			}
		};
		for (int32 At = 0; At < Text.Len(); At += PieceLength)
		{
			Show(Scrub.Push(0, Text.Mid(At, PieceLength)));
		}
		Show(Scrub.Flush());
		return Shown;
	}

	/** A 20 MB answer streamed in pieces of range(1) characters, as a model's answer reaches the page. */
	void BM_StreamScrub20MB(benchmark::State& State)
	{
		const FString Text = AnswerOf(TwentyMB);
		const TArray<FString> Keys = KeysFor(State);
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(Stream(Text, int32(State.range(1)), Keys));
		}
	}

	/**
	 * A long answer of 4 MB of range(1)'s kind (prose, number tables, base64) streamed in pieces of 64
	 * characters, as a model's answer reaches the page, with keys of every kind (keys:1) or none.
	 */
	void BM_StreamAnswer4MB(benchmark::State& State)
	{
		const FString Text = EntryTextOf(State, 4 * 1000 * 1000);
		RunAgainstKeyless(State, EveryKindFor(State), [&Text](const TArray<FString>& Keys) { benchmark::DoNotOptimize(Stream(Text, 64, Keys)); });
	}

	/** An answer that ends in range(1) blanks, streamed in pieces of 100 characters. */
	void BM_StreamBlankRun(benchmark::State& State)
	{
		const FString Text = TEXT("Here is the table you asked for:") + FString::ChrN(int32(State.range(1)), TEXT(' '));
		const TArray<FString> Keys = KeysFor(State);
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(Stream(Text, 100, Keys));
		}
	}
}

BENCHMARK(BM_ConversationReply20MB)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionReply20MB)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSource1MB)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationLoadToPage20MB)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scrub20MB)->ArgsProduct({{0, 1}})->ArgNames({"keys"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamScrub20MB)->ArgsProduct({{0, 1}, {100, 4096}})->ArgNames({"keys", "piece"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamAnswer4MB)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"keys", "text"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamBlankRun)->ArgsProduct({{0, 1}, {100000, 200000}})->ArgNames({"keys", "blanks"})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
