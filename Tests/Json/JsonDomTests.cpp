#include "JsonTestUtils.h"

#include "Async/Async.h"
#include "HAL/UnrealMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#ifdef SORVAN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif
#if defined(SORVAN_ADDRESS_SANITIZER) || defined(SORVAN_THREAD_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

using JsonTest::Condensed;
using JsonTest::ParseObject;

namespace
{
	TSharedPtr<FJsonValue> Str(const TCHAR* Text) { return MakeShared<FJsonValueString>(Text); }
	TSharedPtr<FJsonValue> Num(double Value) { return MakeShared<FJsonValueNumber>(Value); }
	TSharedPtr<FJsonValue> Bool(bool bValue) { return MakeShared<FJsonValueBoolean>(bValue); }
}

TEST(JsonValue, CoercionsTable)
{
	struct FCase
	{
		const char* Name;
		TSharedPtr<FJsonValue> Value;
		bool bStringOk;
		const char* String;
		bool bNumberOk;
		double Number;
		bool bBoolOk;
		bool bBool;
		bool bInt32Ok;
		int32 Int32;
	};
	const FCase Cases[] = {
		{"numeric string", Str(TEXT("12.5")), true, "12.5", true, 12.5, false, false, true, 13},
		{"word string", Str(TEXT("abc")), true, "abc", false, 0, false, false, false, 0},
		{"empty string", Str(TEXT("")), true, "", false, 0, false, false, false, 0},
		{"string true", Str(TEXT("true")), true, "true", false, 0, true, true, false, 0},
		{"string FALSE", Str(TEXT("FALSE")), true, "FALSE", false, 0, true, false, false, 0},
		{"string 1", Str(TEXT("1")), true, "1", true, 1, true, true, true, 1},
		{"string 0", Str(TEXT("0")), true, "0", true, 0, true, false, true, 0},
		{"string yes", Str(TEXT("yes")), true, "yes", false, 0, false, false, false, 0},
		{"integral number", Num(3), true, "3", true, 3, true, true, true, 3},
		{"zero", Num(0), true, "0", true, 0, true, false, true, 0},
		{"fraction", Num(0.1), true, "0.1", true, 0.1, true, true, true, 0},
		{"half rounds away from zero", Num(2.5), true, "2.5", true, 2.5, true, true, true, 3},
		{"negative half", Num(-2.5), true, "-2.5", true, -2.5, true, true, true, -3},
		{"beyond int32", Num(3e9), true, "3000000000", true, 3e9, true, true, false, 0},
		{"int32 max", Num(2147483647.0), true, "2147483647", true, 2147483647.0, true, true, true, 2147483647},
		{"int32 min", Num(-2147483648.0), true, "-2147483648", true, -2147483648.0, true, true, true, MIN_int32},
		{"true", Bool(true), true, "true", true, 1, true, true, true, 1},
		{"false", Bool(false), true, "false", true, 0, true, false, true, 0},
		{"null", MakeShared<FJsonValueNull>(), false, "", false, 0, false, false, false, 0},
		{"array", MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>()), false, "", false, 0, false, false, false, 0},
		{"object", MakeShared<FJsonValueObject>(MakeShared<FJsonObject>()), false, "", false, 0, false, false, false, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FJsonValue& Value = *Case.Value;
		FString Text;
		EXPECT_EQ(Value.TryGetString(Text), Case.bStringOk);
		EXPECT_EQ(ToUtf8(Value.AsString()), Case.String);
		double Number = -1;
		EXPECT_EQ(Value.TryGetNumber(Number), Case.bNumberOk);
		EXPECT_EQ(Value.AsNumber(), Case.Number);
		bool bBool = false;
		EXPECT_EQ(Value.TryGetBool(bBool), Case.bBoolOk);
		EXPECT_EQ(Value.AsBool(), Case.bBool);
		int32 Int32 = -99;
		EXPECT_EQ(Value.TryGetNumber(Int32), Case.bInt32Ok);
		if (Case.bInt32Ok)
		{
			EXPECT_EQ(Int32, Case.Int32);
		}
	}
}

TEST(JsonValue, IntegerRangesPerType)
{
	uint32 Unsigned = 0;
	EXPECT_TRUE(Num(3e9)->TryGetNumber(Unsigned));
	EXPECT_EQ(Unsigned, 3000000000u);
	EXPECT_FALSE(Num(-1)->TryGetNumber(Unsigned));
	EXPECT_FALSE(Num(4294967296.0)->TryGetNumber(Unsigned));
	uint8 Byte = 0;
	EXPECT_TRUE(Num(255)->TryGetNumber(Byte));
	EXPECT_FALSE(Num(256)->TryGetNumber(Byte));
	int64 Wide = 0;
	EXPECT_TRUE(Num(-9223372036854775808.0)->TryGetNumber(Wide));
	EXPECT_EQ(Wide, MIN_int64);
	EXPECT_FALSE(Num(9223372036854775808.0)->TryGetNumber(Wide));
	EXPECT_FALSE(Num(std::numeric_limits<double>::quiet_NaN())->TryGetNumber(Wide));
	uint64 WideUnsigned = 0;
	EXPECT_TRUE(Num(18446744073709549568.0)->TryGetNumber(WideUnsigned));
	EXPECT_FALSE(Num(18446744073709551616.0)->TryGetNumber(WideUnsigned));
	float Single = 0;
	EXPECT_TRUE(Str(TEXT("0.25"))->TryGetNumber(Single));
	EXPECT_EQ(Single, 0.25f);
}

TEST(JsonValue, AccessorsOfOtherKindsGiveEmptyValues)
{
	const TSharedPtr<FJsonValue> Text = Str(TEXT("x"));
	EXPECT_EQ(Text->AsArray().Num(), 0);
	EXPECT_FALSE(Text->AsObject().IsValid());
	EXPECT_TRUE(MakeShared<FJsonValueNull>()->IsNull());
	EXPECT_FALSE(Text->IsNull());
}

TEST(JsonValue, CompareEqualIsDeep)
{
	const TSharedPtr<FJsonObject> A = ParseObject(TEXT("{\"x\":[1,\"Text\",{\"y\":null}],\"b\":true}"));
	const TSharedPtr<FJsonObject> SameOtherOrder = ParseObject(TEXT("{\"B\":true,\"x\":[1,\"text\",{\"y\":null}]}"));
	const TSharedPtr<FJsonObject> Different = ParseObject(TEXT("{\"x\":[1,\"Text\",{\"y\":0}],\"b\":true}"));
	const TSharedPtr<FJsonObject> Longer = ParseObject(TEXT("{\"x\":[1,\"Text\",{\"y\":null}],\"b\":true,\"c\":1}"));
	const FJsonValueObject ValueA(A);
	EXPECT_TRUE(FJsonValue::CompareEqual(ValueA, FJsonValueObject(SameOtherOrder)));
	EXPECT_FALSE(FJsonValue::CompareEqual(ValueA, FJsonValueObject(Different)));
	EXPECT_FALSE(FJsonValue::CompareEqual(ValueA, FJsonValueObject(Longer)));
	EXPECT_FALSE(FJsonValue::CompareEqual(FJsonValueNumber(1), FJsonValueString(TEXT("1"))));
}

TEST(JsonObject, KeysIgnoreCaseAndKeepTheirPlace)
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("blueprint"), TEXT("/Game/A"));
	Object->SetNumberField(TEXT("limit"), 5);
	Object->SetBoolField(TEXT("reroute"), true);

	EXPECT_TRUE(Object->HasField(TEXT("Blueprint")));
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("BLUEPRINT"))), "/Game/A");
	EXPECT_EQ(Object->GetIntegerField(TEXT("Limit")), 5);

	// Replacing a member keeps its position among the others.
	Object->SetNumberField(TEXT("blueprint"), 7);
	Object->SetStringField(TEXT("limit"), TEXT("ten"));
	EXPECT_EQ(Condensed(Object), "{\"blueprint\":7,\"limit\":\"ten\",\"reroute\":true}");

	Object->RemoveField(TEXT("LIMIT"));
	Object->SetField(TEXT("tail"), MakeShared<FJsonValueNull>());
	EXPECT_EQ(Condensed(Object), "{\"blueprint\":7,\"reroute\":true,\"tail\":null}");
}

TEST(JsonObject, FieldPresenceAndTypedReaders)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(TEXT("{\"n\":null,\"s\":\"2\",\"num\":4.5,\"arr\":[\"a\",1,true],\"bad\":[\"a\",{}],\"obj\":{\"k\":1}}"));
	ASSERT_TRUE(Object.IsValid());

	// A JSON null is a value: the key is present.
	EXPECT_TRUE(Object->HasField(TEXT("n")));
	EXPECT_TRUE(Object->HasTypedField<EJson::Null>(TEXT("N")));
	EXPECT_FALSE(Object->HasField(TEXT("missing")));
	EXPECT_FALSE(Object->HasTypedField<EJson::String>(TEXT("num")));
	EXPECT_FALSE(Object->TryGetField(TEXT("missing")).IsValid());
	EXPECT_EQ(Object->GetField<EJson::None>(TEXT("missing"))->Type, EJson::Null);
	EXPECT_EQ(Object->GetField<EJson::String>(TEXT("num"))->Type, EJson::Null);

	// Missing or mistyped members read as empty values.
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("missing"))), "");
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("n"))), "");
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("num"))), "4.5");
	EXPECT_EQ(Object->GetNumberField(TEXT("s")), 2.0);
	EXPECT_EQ(Object->GetIntegerField(TEXT("num")), 4);
	EXPECT_FALSE(Object->GetBoolField(TEXT("missing")));
	EXPECT_EQ(Object->GetArrayField(TEXT("obj")).Num(), 0);
	EXPECT_FALSE(Object->GetObjectField(TEXT("arr")).IsValid());
	EXPECT_EQ(Object->GetObjectField(TEXT("OBJ"))->GetIntegerField(TEXT("k")), 1);

	double Number = 0;
	EXPECT_TRUE(Object->TryGetNumberField(TEXT("s"), Number));
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("n"), Number));
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("arr"), Number));
	int32 Whole = 0;
	EXPECT_TRUE(Object->TryGetNumberField(TEXT("num"), Whole));
	EXPECT_EQ(Whole, 5);
	FString Text;
	EXPECT_TRUE(Object->TryGetStringField(TEXT("num"), Text));
	EXPECT_FALSE(Object->TryGetStringField(TEXT("obj"), Text));
	bool bFlag = true;
	EXPECT_FALSE(Object->TryGetBoolField(TEXT("s"), bFlag));

	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	EXPECT_TRUE(Object->TryGetArrayField(TEXT("Arr"), Array));
	EXPECT_EQ(Array->Num(), 3);
	EXPECT_FALSE(Object->TryGetArrayField(TEXT("s"), Array));
	const TSharedPtr<FJsonObject>* Inner = nullptr;
	EXPECT_TRUE(Object->TryGetObjectField(TEXT("obj"), Inner));
	TSharedPtr<FJsonObject> InnerCopy;
	EXPECT_FALSE(Object->TryGetObjectField(TEXT("arr"), InnerCopy));

	TArray<FString> Strings;
	EXPECT_TRUE(Object->TryGetStringArrayField(TEXT("arr"), Strings));
	ASSERT_EQ(Strings.Num(), 3);
	EXPECT_EQ(ToUtf8(Strings[1]), "1");
	EXPECT_EQ(ToUtf8(Strings[2]), "true");
	TArray<FString> Refused;
	EXPECT_FALSE(Object->TryGetStringArrayField(TEXT("bad"), Refused));
}

TEST(JsonObject, NullObjectIsStoredAsJsonNull)
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetObjectField(TEXT("data"), nullptr);
	EXPECT_TRUE(Object->HasTypedField<EJson::Null>(TEXT("data")));
	EXPECT_EQ(Condensed(Object), "{\"data\":null}");
}

// The look-only accessor points into the stored value and refuses kinds that only convert to text.
TEST(JsonObject, StringFieldRefPointsAtStoredTextOnly)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(TEXT("{\"s\":\"caf\\u00e9\",\"num\":4.5,\"flag\":true,\"n\":null,\"arr\":[\"x\"]}"));
	ASSERT_TRUE(Object.IsValid());
	const FString* Text = nullptr;
	ASSERT_TRUE(Object->TryGetStringFieldRef(TEXT("S"), Text));
	EXPECT_EQ(ToUtf8(*Text), "caf\xC3\xA9");
	EXPECT_EQ(Text, Object->Values.Find(TEXT("s"))->Get()->TryGetStringRef());
	for (const TCHAR* Name : {TEXT("num"), TEXT("flag"), TEXT("n"), TEXT("arr"), TEXT("missing")})
	{
		const FString* Other = nullptr;
		EXPECT_FALSE(Object->TryGetStringFieldRef(Name, Other)) << ToUtf8(Name);
		EXPECT_EQ(Other, nullptr);
	}
	EXPECT_EQ(Object->GetArrayField(TEXT("arr"))[0]->TryGetStringRef()->Len(), 1);
}

// Values and objects live in per-thread pooled storage: trees built on one thread and released on
// others, while those threads build their own, must keep every value intact.
TEST(JsonObject, TreesSurviveBeingFreedOnOtherThreads)
{
	constexpr int32 NumThreads = 4;
	constexpr int32 NumTrees = 300;
	std::vector<TSharedPtr<FJsonObject>> Made[NumThreads];
	std::vector<std::thread> Makers;
	for (int32 Thread = 0; Thread < NumThreads; ++Thread)
	{
		Makers.emplace_back([&Made, Thread]()
		{
			for (int32 Tree = 0; Tree < NumTrees; ++Tree)
			{
				Made[Thread].push_back(ParseObject(FString::Printf(TEXT("{\"t\":%d,\"i\":%d,\"a\":[1,\"two\",{\"k\":[3]}]}"), Thread, Tree)));
			}
		});
	}
	for (std::thread& Maker : Makers)
	{
		Maker.join();
	}
	std::vector<std::thread> Freers;
	for (int32 Thread = 0; Thread < NumThreads; ++Thread)
	{
		// Each thread frees another thread's trees and builds fresh ones from the recycled storage.
		Freers.emplace_back([&Made, Thread]()
		{
			std::vector<TSharedPtr<FJsonObject>>& Trees = Made[(Thread + 1) % NumThreads];
			for (int32 Tree = 0; Tree < NumTrees; ++Tree)
			{
				const TSharedPtr<FJsonObject>& Victim = Trees[size_t(Tree)];
				if (Victim->GetIntegerField(TEXT("t")) != (Thread + 1) % NumThreads || Victim->GetIntegerField(TEXT("i")) != Tree)
				{
					ADD_FAILURE() << "tree changed before it was freed";
					return;
				}
				Trees[size_t(Tree)] = ParseObject(FString::Printf(TEXT("{\"t\":%d,\"i\":%d,\"a\":[4,\"five\"]}"), -1 - Thread, Tree));
			}
		});
	}
	for (std::thread& Freer : Freers)
	{
		Freer.join();
	}
	for (int32 Thread = 0; Thread < NumThreads; ++Thread)
	{
		const int32 Owner = (NumThreads + Thread - 1) % NumThreads;
		for (int32 Tree = 0; Tree < NumTrees; ++Tree)
		{
			const TSharedPtr<FJsonObject>& Fresh = Made[Thread][size_t(Tree)];
			ASSERT_EQ(Fresh->GetIntegerField(TEXT("t")), -1 - Owner);
			ASSERT_EQ(Fresh->GetIntegerField(TEXT("i")), Tree);
			ASSERT_EQ(ToUtf8(Fresh->GetArrayField(TEXT("a"))[1]->AsString()), "five");
		}
	}
}

namespace
{
	/** Heap bytes in use over every arena: small blocks and mapped big ones. */
	/** What the heap has handed out; a sanitizer's allocator replaces the C library's and keeps its own count. */
	int64 HeapInUse()
	{
#if defined(SORVAN_ADDRESS_SANITIZER) || defined(SORVAN_THREAD_SANITIZER)
		return int64(__sanitizer_get_current_allocated_bytes());
#else
		const struct mallinfo2 Info = mallinfo2();
		return int64(Info.uordblks) + int64(Info.hblkhd);
#endif
	}

	/** A document of 100,000 objects of a few values each (tens of megabytes of pooled blocks). */
	TSharedPtr<FJsonObject> ParseBigDocument()
	{
		FString Text = TEXT("{\"entries\":[");
		for (int32 Entry = 0; Entry < 100000; ++Entry)
		{
			Text += FString::Printf(TEXT("%s{\"type\":\"message\",\"index\":%d,\"content\":[{\"text\":\"entry\"}]}"), Entry > 0 ? TEXT(",") : TEXT(""), Entry);
		}
		return ParseObject(Text + TEXT("]}"));
	}
}

// What a big document took goes back to the heap at the engine's memory trim once the document is
// freed, whether the thread that parsed it or another one frees it: a conversation read once does
// not stay resident for the rest of the session.
TEST(JsonBlockPool, ATrimGivesBackWhatAFreedDocumentTook)
{
	for (const bool bFreedByParser : {true, false})
	{
		FMemory::Trim();
		const int64 Before = HeapInUse();
		TSharedPtr<FJsonObject> Document;
		int64 Parsed = 0;
		std::thread Parser([&]()
		{
			Document = ParseBigDocument();
			Parsed = HeapInUse() - Before;
			if (bFreedByParser)
			{
				Document.Reset();
			}
		});
		Parser.join();
		Document.Reset();
		FMemory::Trim();
		const int64 Kept = HeapInUse() - Before;
		EXPECT_GT(Parsed, 16 * 1024 * 1024) << "the document is big enough to tell";
		EXPECT_LT(Kept, 2 * 1024 * 1024) << (bFreedByParser ? "freed by the thread that parsed it: " : "freed by another thread: ") << Kept << " bytes kept of " << Parsed;
	}
}

namespace
{
	/**
	 * Makes 200,000 values and frees them so that the last frees, which the freeing thread keeps in its
	 * own lists, are one value in 200 spread over every chunk the values took; the heap bytes they took.
	 */
	int64 MakeAndFreeScattered()
	{
		const int64 Before = HeapInUse();
		std::vector<TSharedPtr<FJsonValue>> Values;
		Values.reserve(200000);
		for (int32 Index = 0; Index < 200000; ++Index)
		{
			Values.push_back(MakeShared<FJsonValueNumber>(Index));
		}
		const int64 Took = HeapInUse() - Before;
		for (size_t Index = 0; Index < Values.size(); ++Index)
		{
			if (Index % 200 != 0)
			{
				Values[Index].Reset();
			}
		}
		Values.clear();
		return Took;
	}

	/** What the heap still holds of Before's count after trims, once it is below Bound or after some seconds of trims. */
	int64 KeptAfterTrims(int64 Before, int64 Bound)
	{
		int64 Kept = 0;
		for (int32 Attempt = 0; Attempt < 100; ++Attempt)
		{
			FMemory::Trim();
			Kept = HeapInUse() - Before;
			if (Kept < Bound)
			{
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return Kept;
	}
}

// The few blocks a thread keeps in its own lists for reuse pin every chunk they lie in. A pool worker
// that waits for its next task, and the thread that trims, hand them on, so that a trim gives back the
// chunks: the memory of a finished agent run or request does not stay with the thread that ran it.
TEST(JsonBlockPool, ATrimGivesBackChunksPinnedByAThreadsKeptBlocks)
{
	constexpr int64 Bound = 1024 * 1024;
	const std::pair<const char*, std::function<int64()>> Freers[] = {
		{"the thread that trims", &MakeAndFreeScattered},
		{"a worker of the thread pool", []() { return Async(EAsyncExecution::ThreadPool, &MakeAndFreeScattered).Get(); }},
		{"a worker of the large thread pool", []() { return Async(EAsyncExecution::LargeThreadPool, &MakeAndFreeScattered).Get(); }},
	};
	for (const auto& [Freer, MakeAndFree] : Freers)
	{
		FMemory::Trim();
		const int64 Before = HeapInUse();
		const int64 Took = MakeAndFree();
		const int64 Kept = KeptAfterTrims(Before, Bound);
		EXPECT_GT(Took, 8 * 1024 * 1024) << "the values are many enough to tell";
		EXPECT_LT(Kept, Bound) << "freed by " << Freer << ": " << Kept << " bytes kept of " << Took;
	}
}

// The pool keeps freed blocks for reuse; under AddressSanitizer they are poisoned meanwhile, so a value
// used after it was freed is reported. Other builds have nothing to look at.
TEST(JsonValue, FreedValuesArePoisonedUnderAddressSanitizer)
{
#ifdef SORVAN_ADDRESS_SANITIZER
	TSharedPtr<FJsonValue> Value = Str(TEXT("gone"));
	const FJsonValue* Freed = Value.Get();
	Value.Reset();
	EXPECT_TRUE(__asan_address_is_poisoned(Freed));
	const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("next"), TEXT("reused"));
	EXPECT_TEXT_EQ(Object->GetStringField(TEXT("next")), TEXT("reused"));
#else
	GTEST_SKIP() << "meaningful under AddressSanitizer only (Scripts/sanitize.sh)";
#endif
}

// The pool keeps its chunks until a trim, and the links of its free lists sit in poisoned blocks, where a
// leak checker does not look: a chunk whose blocks were all freed must still count as reachable, or a
// sanitizer run reports the pool's own storage as leaked. Here every free list starts in the first
// chunk, so the other chunks are reached through poisoned links alone.
TEST(JsonValue, FreedChunksStayReachableForLeakChecks)
{
#ifdef SORVAN_ADDRESS_SANITIZER
	std::thread Worker([]()
	{
		constexpr size_t Anchors = 100;
		constexpr size_t FreesPerList = 511;
		std::vector<TSharedPtr<FJsonValue>> Values;
		for (int32 Index = 0; Index < 60000; ++Index)
		{
			Values.push_back(Num(Index));
		}
		size_t Next = Values.size() / 2;
		for (size_t Anchor = 0; Anchor < Anchors && Next < Values.size(); ++Anchor)
		{
			for (size_t Freed = 0; Freed < FreesPerList && Next < Values.size(); ++Freed)
			{
				Values[Next++].Reset();
			}
			Values[Anchor].Reset();
		}
		Values.clear();
	});
	Worker.join();
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
	GTEST_SKIP() << "meaningful under AddressSanitizer only (Scripts/sanitize.sh)";
#endif
}
