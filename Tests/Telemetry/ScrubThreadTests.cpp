// The key scrub on many threads at once, as the editor runs it (log lines, the local API's replies,
// a run's streamed answer), while another thread remembers keys: each thread's key sets, the shared
// caches of what a set of keys needs and the count of remembered keys are read without a lock, so
// every answer must still be the one a single thread gets. A process of its own: the keys it
// remembers stay remembered for the process.

#include "Scrub/SorvanixSecretScrub.h"

#include "SorvanTestKeySpellings.h"
#include "SorvanTestScrubStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
	const std::string LongKey = "sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5";
	const std::string OtherKey = "sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9";
	const std::string ShortKey = "sk-1234";

	FString Text(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	/**
	 * Three sets of as many keys, each sharing one with the others, so that each thread's last set and
	 * the caches change hands at every text.
	 */
	std::vector<TArray<FString>> KeySets()
	{
		return {{Text(LongKey), Text(ShortKey)}, {Text(OtherKey), Text(ShortKey)}, {Text(LongKey), Text(OtherKey)}};
	}

	/** Texts that quote each key in each spelling it is echoed in, beside ordinary text. */
	std::vector<FString> Texts()
	{
		std::vector<FString> Out;
		for (const std::string& Key : {LongKey, OtherKey, ShortKey})
		{
			std::string Quoting = "Before the key. ";
			for (const std::string& Spelling : SorvanTestKeySpellings::EchoedSpellings(Key))
			{
				Quoting += "It is " + Spelling + " there; 0x1f, 13, c2FtcGxl==\n";
			}
			Out.push_back(Text(Quoting));
		}
		Out.push_back(Text("An answer with no key: BP_Enemy spawns every 2.5 s; 115, 107, 45 and 0x73 0x6b.\n"));
		return Out;
	}

	/** The text's UTF-8 scrubbed in small windows, as the local API scrubs a reply, read back as text. */
	FString ScrubbedBody(const FString& Whole, const TArray<FString>& Keys)
	{
		const FTCHARToUTF8 Utf8(*Whole);
		TArray<uint8> Body(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		SorvanixSecretScrub::ScrubUtf8(Body, Keys, 256);
		return FString(FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Body.GetData()), Body.Num()).Length(),
			FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Body.GetData()), Body.Num()).Get());
	}
}

TEST(ScrubThreadTest, ScrubsOnManyThreadsWhileKeysAreRememberedAnswerAsOneThreadDoes)
{
	const std::vector<TArray<FString>> Sets = KeySets();
	const std::vector<FString> Inputs = Texts();
	// What one thread gets for each set and text, before any other thread runs.
	std::vector<std::vector<FString>> Expected(Sets.size());
	for (size_t Set = 0; Set < Sets.size(); ++Set)
	{
		for (const FString& Input : Inputs)
		{
			Expected[Set].push_back(SorvanixSecretScrub::Scrub(Input, Sets[Set]));
		}
	}
	ASSERT_FALSE(Expected[0][0].Contains(Text(LongKey)));
	ASSERT_TRUE(Expected[1][0].Contains(Text(LongKey))) << "a set without the key leaves it";
	ASSERT_TRUE(Expected[2][2].Contains(Text(ShortKey))) << "a set without the key leaves it";

	constexpr int32 Readers = 4;
	constexpr int32 Rounds = 6;
	std::atomic<int32> Wrong{0};
	std::atomic<int32> Checked{0};
	std::atomic<bool> bReadersDone{false};
	std::vector<std::thread> Threads;
	for (int32 Reader = 0; Reader < Readers; ++Reader)
	{
		Threads.emplace_back([&, Reader]()
		{
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				for (size_t Step = 0; Step < Sets.size() * Inputs.size(); ++Step)
				{
					// Each reader walks the sets in its own order, so that the threads disagree on the last set.
					const size_t Set = (Step + Reader) % Sets.size();
					const size_t Input = Step / Sets.size();
					const FString& Want = Expected[Set][Input];
					const bool bSame = SorvanixSecretScrub::Scrub(Inputs[Input], Sets[Set]) == Want && SorvanTestScrubStream::Streamed(Inputs[Input], Sets[Set], 64) == Want
						&& ScrubbedBody(Inputs[Input], Sets[Set]) == Want;
					Wrong += bSame ? 0 : 1;
					++Checked;
				}
			}
		});
	}
	// Keys remembered meanwhile, none of which stands in the texts: every answer stays as it was.
	Threads.emplace_back([&]()
	{
		for (int32 Index = 0; Index < 3 && !bReadersDone; ++Index)
		{
			SorvanixSecretScrub::RememberSecret(FString::Printf(TEXT("xq-remembered-%d-Hk7Pw2Mv9Lc4Tz8Rb3Ny6Qf1"), Index));
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	});
	for (int32 Reader = 0; Reader < Readers; ++Reader)
	{
		Threads[Reader].join();
	}
	bReadersDone = true;
	Threads.back().join();
	EXPECT_EQ(Checked.load(), Readers * Rounds * int32(Sets.size() * Inputs.size()));
	EXPECT_EQ(Wrong.load(), 0) << "a scrub on one thread answered otherwise than a single thread";
}
