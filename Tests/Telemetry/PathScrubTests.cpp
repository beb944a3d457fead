#include "Telemetry/SorvanixTelemetry.h"

#include "Scrub/SorvanixSecretScrub.h"

#include "HAL/PlatformProcess.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "SorvanTestKeySpellings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SorvanixTelemetry;

namespace
{
	struct FScrubCase
	{
		const TCHAR* Text;
		const TCHAR* Expected;
	};

	const TCHAR* const ProjectRoot = TEXT("/Users/ada1/projects/MyProject/");
	const TCHAR* const HomeRoot = TEXT("/Users/ada1");

	const FScrubCase GoldenCases[] = {
		{TEXT(""), TEXT("")},
		{TEXT("compile failed: pin 'execute' not found on node K2Node_0"), TEXT("compile failed: pin 'execute' not found on node K2Node_0")},
		{TEXT("Failed to read /Users/ada1/projects/MyProject/Saved/Logs/foo.log"), TEXT("Failed to read <ProjectDir>/Saved/Logs/foo.log")},
		{TEXT("Cannot open /Users/ada1/Downloads/sample.uasset"), TEXT("Cannot open <Home>//Downloads/sample.uasset")},
		{TEXT("Failed to load session file: ../../../../../../bel2/projects/Foo/Saved/sessions/abc.jsonl"),
			TEXT("Failed to load session file: <Home>/projects/Foo/Saved/sessions/abc.jsonl")},
		{TEXT("Cannot read /Users/bel2/secret/file.txt"), TEXT("Cannot read <Home>/secret/file.txt")},
		{TEXT("stat failed on /home/dev/code/MyProject/Saved/foo"), TEXT("stat failed on <Home>/code/MyProject/Saved/foo")},
		{TEXT("Win path: C:\\Users\\cid3\\Projects\\Foo\\Saved\\log.txt"), TEXT("Win path: <Home>\\Projects\\Foo\\Saved\\log.txt")},
		{TEXT("Path C:/Users/cid3/AppData/Local/foo"), TEXT("Path C:<Home>/AppData/Local/foo")},
		{TEXT("copy /Users/bel2/a.txt -> /Users/bel2/b.txt failed"), TEXT("copy <Home>/a.txt -> <Home>/b.txt failed")},
		{TEXT("one level ../bel2/x stays"), TEXT("one level ../bel2/x stays")},
		{TEXT("{\"path\":\"/Users/dov4/foo.txt\"}"), TEXT("{\"path\":\"<Home>/foo.txt\"}")},
		{TEXT("/Users/Bel2/a and /users/bel2/b"), TEXT("<Home>/a and <Home>/b")},
		{TEXT("lower /users/eve/x is no account folder"), TEXT("lower /users/eve/x is no account folder")},
	};

	template <int32 Num>
	void ExpectScrubbedWithTheSampleRoots(const FScrubCase (&Cases)[Num])
	{
		for (const FScrubCase& Case : Cases)
		{
			EXPECT_TEXT_EQ(SanitizePathsWithRoots(Case.Text, ProjectRoot, HomeRoot), FString(Case.Expected)) << TCHAR_TO_UTF8(Case.Text);
		}
	}

	TEST(PathScrubTest, GoldenTableWithTheSampleRoots)
	{
		ExpectScrubbedWithTheSampleRoots(GoldenCases);
	}

	// A folder named on its own, with no separator after it, is scrubbed too, but only where its name ends.
	TEST(PathScrubTest, RootsWithoutASeparatorAfterThem)
	{
		const FScrubCase ProjectCases[] = {
			{TEXT("the project at /Users/ada1/projects/MyProject"), TEXT("the project at <ProjectDir>")},
			{TEXT("open /Users/ada1/projects/MyProject."), TEXT("open <ProjectDir>.")},
			{TEXT("(\"/users/ADA1/projects/myproject\")"), TEXT("(\"<ProjectDir>\")")},
			{TEXT("C:\\x /Users/ada1/projects/MyProject\\Saved"), TEXT("C:\\x <ProjectDir>\\Saved")},
			{TEXT("/Users/ada1/projects/MyProject2/x"), TEXT("<Home>//projects/MyProject2/x")},
			{TEXT("/Users/ada1/projects/MyProject.v2"), TEXT("<Home>//projects/MyProject.v2")},
		};
		ExpectScrubbedWithTheSampleRoots(ProjectCases);
		// A home root held with its separator is matched without it as well.
		const TCHAR* const SlashedHome = TEXT("/srv/people/ada1/");
		EXPECT_TEXT_EQ(SanitizePathsWithRoots(TEXT("home is /srv/people/ada1, see /srv/people/ada1/x"), FString(), SlashedHome),
			FString(TEXT("home is <Home>, see <Home>/x")));
	}

	TEST(PathScrubTest, EmptyRootsLeaveThePatternsToCatchAccountFolders)
	{
		EXPECT_TEXT_EQ(SanitizePathsWithRoots(TEXT("read /Users/eli5/foo"), FString(), FString()), FString(TEXT("read <Home>/foo")));
	}

	// Every string leaf is scrubbed as a value: a path written with JSON escapes in the serialised text
	// (a slash as "\/", a quote inside the value) is still found, and keys and non-strings stay as they are.
	TEST(PathScrubTest, JsonLeavesAreScrubbedAsValues)
	{
		const FString Home = FPlatformProcess::UserHomeDir();
		TSharedPtr<FJsonObject> Inner = MakeShared<FJsonObject>();
		Inner->SetStringField(TEXT("text"), Home + TEXT("/notes \"quoted\" /home/zed/x"));
		TArray<TSharedPtr<FJsonValue>> Blocks{MakeShared<FJsonValueObject>(Inner), MakeShared<FJsonValueNumber>(3)};
		TSharedPtr<FJsonObject> Report = MakeShared<FJsonObject>();
		Report->SetArrayField(TEXT("blocks"), Blocks);
		Report->SetBoolField(TEXT("flag"), true);

		const TSharedPtr<FJsonObject> Scrubbed = SanitizeJsonObject(Report);
		const TArray<TSharedPtr<FJsonValue>>& Out = Scrubbed->GetArrayField(TEXT("blocks"));
		ASSERT_EQ(Out.Num(), 2);
		EXPECT_TEXT_EQ(Out[0]->AsObject()->GetStringField(TEXT("text")), FString(TEXT("<Home>//notes \"quoted\" <Home>/x")));
		EXPECT_EQ(Out[1]->AsNumber(), 3);
		EXPECT_TRUE(Scrubbed->GetBoolField(TEXT("flag")));
		// The original is left alone: a report handed on is never changed.
		EXPECT_TRUE(Inner->GetStringField(TEXT("text")).StartsWith(Home));
	}

	// A service echoes a key in whatever spelling its error path gives it; each is found, alone or mixed,
	// and replaced whole, while texts that only look like part of a key stay as they are.
	TEST(SecretScrubTest, EverySpellingOfAKeyIsReplacedWhole)
	{
		const FString Key = TEXT("sk-ant-9Zq_x1");
		const FScrubCase Cases[] = {
			{TEXT("bad key sk-ant-9Zq_x1."), TEXT("bad key [redacted].")},
			{TEXT("key=sk%2Dant%2D9Zq_x1&x=1"), TEXT("key=[redacted]&x=1")},
			{TEXT("key=sk%2dant%2d9Zq%5fx1"), TEXT("key=[redacted]")},
			{TEXT("%73%6B%2D%61%6E%74%2D%39%5A%71%5F%78%31"), TEXT("[redacted]")},
			{TEXT("twice encoded sk%252Dant%252D9Zq_x1"), TEXT("twice encoded [redacted]")},
			{TEXT("{\"message\":\"sk\\u002dant\\u002D9Zq_x1\"}"), TEXT("{\"message\":\"[redacted]\"}")},
			{TEXT("logged JSON in JSON sk\\\\u002dant-9Zq_x1"), TEXT("logged JSON in JSON [redacted]")},
			{TEXT("\\u0073k-ant-9Zq\\u005Fx1 and again sk-ant-9Zq_x1"), TEXT("[redacted] and again [redacted]")},
			{TEXT("prefix only sk-ant-9Zq_x"), TEXT("prefix only sk-ant-9Zq_x")},
			// A key too short for pieces is matched as it is written: another letter case is another text.
			{TEXT("other letter case SK-ANT-9ZQ_X1"), TEXT("other letter case SK-ANT-9ZQ_X1")},
			{TEXT("a stray % and \\ and %2 and \\u00"), TEXT("a stray % and \\ and %2 and \\u00")},
		};
		for (const FScrubCase& Case : Cases)
		{
			EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Case.Text, {Key}), FString(Case.Expected));
		}
		// A key that holds another is replaced whole, and a value shorter than any key is never taken for one.
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("sk-ant-9Zq_x1-longer"), {Key, TEXT("sk-ant-9Zq_x1-longer")}), FString(TEXT("[redacted]")));
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("abc%2Dd"), {TEXT("c-d")}), FString(TEXT("abc%2Dd")));
	}

	// The spellings a service's error page, a header echo or an encoder gives a key: inside base64 or
	// base64url text at each byte alignment, padded or not; as HTML character references; upper-cased
	// and percent-encoded in either case. Each leaves no character that carries a bit of the key; what
	// only encodes the bytes around it stays, and near misses are left alone.
	TEST(SecretScrubTest, EncodedSpellingsOfAKeyLeaveNothingOfIt)
	{
		using namespace SorvanTestKeySpellings;
		const std::string Key = "sk-ant-api03-Zq9_x1~~?>?>Lw8Rt2Vb6Nc4";
		ASSERT_NE(Base64(Key, false, true), Base64(Key, true, true)) << "the key's two base64 spellings must differ for the test to tell them apart";
		const std::string Upper = UpperCase(Key);
		const std::string PercentMixed = PercentEncoded(Upper);
		struct FCase
		{
			std::string Text;
			std::string Expected;
		};
		std::vector<FCase> Cases;
		for (const bool bUrl : {false, true})
		{
			for (const bool bPadded : {false, true})
			{
				// The key's first byte at each place of a group of three: what encodes only the bytes before it stays.
				for (const std::string& Before : {std::string(), std::string("u"), std::string("user:")})
				{
					const std::string Encoded = Base64(Before + Key, bUrl, bPadded);
					Cases.push_back({"Basic " + Encoded + " was refused", "Basic " + Encoded.substr(0, Before.size() * 8 / 6) + "[redacted] was refused"});
				}
				const std::string Around = Base64(Key + "\n", bUrl, bPadded);
				EXPECT_EQ(SorvanixSecretScrub::Scrub(UTF8_TO_TCHAR(Around.c_str()), {UTF8_TO_TCHAR(Key.c_str())}).Find(TEXT("[redacted]")), 0) << Around;
			}
		}
		Cases.push_back({"error: " + CharacterReferences(Key, false), "error: [redacted]"});
		Cases.push_back({"error: " + CharacterReferences(Key, true), "error: [redacted]"});
		Cases.push_back({"<p>key &#0115;" + Key.substr(1) + "</p>", "<p>key [redacted]</p>"});
		Cases.push_back({"echoed " + Upper + ".", "echoed [redacted]."});
		Cases.push_back({"key=" + PercentMixed + "&x=1", "key=[redacted]&x=1"});
		// Near misses stay: a byte of the key changed every few (so that no piece of it is left), a
		// reference without its ";" before too little of the key to be a piece, the key cut short of one.
		const std::string Other = Base64("sk-anu-api04-Zq9_y1~~?>!>Lw7Rt2Vc6Nc5", false, true);
		Cases.push_back({Other, Other});
		Cases.push_back({"&#115" + Key.substr(1, 14), "&#115" + Key.substr(1, 14)});
		Cases.push_back({Key.substr(0, 15) + " ends early", Key.substr(0, 15) + " ends early"});
		for (const FCase& Case : Cases)
		{
			EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(UTF8_TO_TCHAR(Case.Text.c_str()), {UTF8_TO_TCHAR(Key.c_str())}), FString(UTF8_TO_TCHAR(Case.Expected.c_str())))
				<< Case.Text;
		}
	}

	// A remembered key leaves every report text, in any spelling, before the cut.
	TEST(SecretScrubTest, RememberedKeysLeaveReportTexts)
	{
		SorvanixSecretScrub::RememberSecret(TEXT("sk-remembered-77f1"));
		EXPECT_TEXT_EQ(SanitizePathsWithRoots(TEXT("401: sk%2Dremembered%2D77f1 from /home/zed/x"), FString(), FString()),
			FString(TEXT("401: [redacted] from <Home>/x")));
		TSharedPtr<FJsonObject> Report = MakeShared<FJsonObject>();
		Report->SetStringField(TEXT("error"), TEXT("key sk\\u002Dremembered-77f1"));
		EXPECT_TEXT_EQ(SanitizeJsonObject(Report)->GetStringField(TEXT("error")), FString(TEXT("key [redacted]")));
	}
}
