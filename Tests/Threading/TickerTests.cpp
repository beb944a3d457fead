/*
 * Drives an FTSTicker with hand-picked frame times, so each expectation follows from summed deltas
 * and not from a real clock. A fresh fixture per test gives each test its own empty ticker. The
 * tests cover firing after a delay, removal by returning false, removal and addition from inside a
 * delegate, and removal from another thread.
 */
#include "Containers/Ticker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
	// A private ticker per test, driven with fake frame times.
	class FTickerTest : public ::testing::Test
	{
	protected:
		// Constructed anew for each test, so tickers added in one test never fire in another.
		FTSTicker Ticker;
	};

	TEST_F(FTickerTest, DelayedTickerFiresAtItsDelayAndThenEveryDelay)
	{
		std::vector<float> Deltas;
		Ticker.AddTicker(TEXT("Every half second"), 0.5f, [&Deltas](float DeltaTime)
		{
			Deltas.push_back(DeltaTime);
			return true;
		});

		Ticker.Tick(0.2f);
		Ticker.Tick(0.2f);
		EXPECT_TRUE(Deltas.empty()) << "0.4 s is before the delay";
		// Accumulated time reaches 0.2 + 0.2 + 0.2 = 0.6 s, past the 0.5 s delay, so this tick
		// fires once.
		Ticker.Tick(0.2f);
		ASSERT_EQ(Deltas.size(), 1u);
		EXPECT_FLOAT_EQ(Deltas[0], 0.2f) << "the delegate gets the frame's delta time";
		Ticker.Tick(0.3f);
		EXPECT_EQ(Deltas.size(), 1u) << "next fire is 0.5 s after the last one";
		// 0.3 + 0.3 = 0.6 s since the last fire passes 0.5 s again.
		Ticker.Tick(0.3f);
		EXPECT_EQ(Deltas.size(), 2u);
	}

	TEST_F(FTickerTest, TickerWithoutDelayFiresEveryTickUntilItReturnsFalse)
	{
		int32 Calls = 0;
		FTickerDelegate Delegate;
		Delegate.BindLambda([&Calls](float)
		{
			++Calls;
			// True on calls one and two, false on the third, so six frames give exactly three
			// calls.
			return Calls < 3;
		});
		FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(Delegate);
		EXPECT_TRUE(Handle.IsValid());
		for (int32 Frame = 0; Frame < 6; ++Frame)
		{
			Ticker.Tick(0.016f);
		}
		EXPECT_EQ(Calls, 3);
		EXPECT_FALSE(Handle.IsValid());
		EXPECT_EQ(Ticker.Num(), 0);
	}

	TEST_F(FTickerTest, RemovalAndAdditionInsideATickAreSafe)
	{
		int32 FirstCalls = 0;
		int32 SecondCalls = 0;
		int32 AddedCalls = 0;
		FTSTicker::FDelegateHandle Second;
		FTSTicker::FDelegateHandle Self;

		// The first ticker removes the second (due in the same tick), itself, and adds a new one.
		Self = Ticker.AddTicker(TEXT("First"), 0.0f, [&](float)
		{
			++FirstCalls;
			// Second is assigned after First is added, so by the time this runs inside Tick it
			// holds a live handle.
			FTSTicker::RemoveTicker(Second);
			FTSTicker::RemoveTicker(Self);
			Ticker.AddTicker(TEXT("Added"), 0.0f, [&AddedCalls](float)
			{
				++AddedCalls;
				return true;
			});
			return true;
		});
		Second = Ticker.AddTicker(TEXT("Second"), 0.0f, [&SecondCalls](float)
		{
			++SecondCalls;
			return true;
		});

		Ticker.Tick(0.1f);
		EXPECT_EQ(FirstCalls, 1);
		EXPECT_EQ(SecondCalls, 0) << "removed before its turn in the same tick";
		EXPECT_EQ(AddedCalls, 0) << "a ticker added during Tick waits for the next one";

		Ticker.Tick(0.1f);
		EXPECT_EQ(FirstCalls, 1) << "removed itself, though it returned true";
		EXPECT_EQ(AddedCalls, 1);
		EXPECT_EQ(Ticker.Num(), 1);
	}

	TEST_F(FTickerTest, RemovingFromAnotherThreadStopsFurtherCalls)
	{
		int32 Calls = 0;
		FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(TEXT("Counted"), 0.0f, [&Calls](float)
		{
			++Calls;
			return true;
		});
		Ticker.Tick(0.1f);
		// The lambda holds its own copy of the handle; the later IsValid check on the test's copy
		// expects the removal to show through it.
		std::thread Remover([Handle] { FTSTicker::RemoveTicker(Handle); });
		Remover.join();
		Ticker.Tick(0.1f);
		EXPECT_EQ(Calls, 1);
		EXPECT_FALSE(Handle.IsValid());
	}
}
