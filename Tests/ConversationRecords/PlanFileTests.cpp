#include "Agent/SorvanixPlanFile.h"

#include "SorvanTestStrings.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

namespace
{
	TSharedPtr<FJsonValue> Todo(const TCHAR* Content, const TCHAR* Status = nullptr)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("content"), Content);
		if (Status)
		{
			Object->SetStringField(TEXT("status"), Status);
		}
		return MakeShared<FJsonValueObject>(Object);
	}

	struct FSlugCase
	{
		const char* Title;
		const char* Slug;
	};

	class SlugifyTest : public ::testing::TestWithParam<FSlugCase>
	{
	};
}

TEST_P(SlugifyTest, GivesTheSlug)
{
	EXPECT_TEXT_EQ(FSorvanixPlanFile::Slugify(FromUtf8(GetParam().Title)), FromUtf8(GetParam().Slug));
}

INSTANTIATE_TEST_SUITE_P(Titles, SlugifyTest, ::testing::Values(
	FSlugCase{"Hello World Blueprint", "hello_world_blueprint"},
	FSlugCase{"  -- Hello!!World --  ", "hello_world"},
	FSlugCase{"", "plan"},
	FSlugCase{"---!!!---", "plan"},
	FSlugCase{"Phase 2 of 10 Steps", "phase_2_of_10_steps"},
	FSlugCase{"Über Plan", "Über_plan"},
	FSlugCase{"Line\nBreak\tTab", "line_break_tab"},
	// A letter outside the basic plane is a pair of surrogates: neither half counts as a letter.
	FSlugCase{"a\xF0\x9F\x98\x80" "b", "a_b"},
	// Capped at 64 characters, and the cut leaves no trailing separator.
	FSlugCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
		"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
	FSlugCase{"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk lmnop",
		"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk"}));

TEST(PlanFileTest, FileNameJoinsSlugAndHash)
{
	EXPECT_TEXT_EQ(FSorvanixPlanFile::MakeFileName(TEXT("hello_world_blueprint"), TEXT("8d454f27")),
		TEXT("hello_world_blueprint_8d454f27.plan.md"));
}

// The names the agent gives plan files are told from every other name a plans folder may hold.
TEST(PlanFileTest, PlanFileNamesAreExactlyTheOnesTheAgentGives)
{
	for (const TCHAR* Title : {TEXT("Hello World Blueprint"), TEXT("---!!!---"), TEXT("Caf\u00e9 2")})
	{
		const FString Name = FSorvanixPlanFile::MakeFileName(FSorvanixPlanFile::Slugify(Title), TEXT("8d454f27"));
		EXPECT_TRUE(FSorvanixPlanFile::IsPlanFileName(Name)) << TCHAR_TO_UTF8(*Name);
	}
	for (const TCHAR* Name : {TEXT("launch.desktop"), TEXT("build.sh"), TEXT("notes.md"), TEXT("x_8d454f27.plan.md.desktop"), TEXT("_8d454f27.plan.md"),
			 TEXT("x_8D454F27.plan.md"), TEXT("x_8d454f2.plan.md"), TEXT("x-8d454f27.plan.md"), TEXT("a b_8d454f27.plan.md"), TEXT(".x_8d454f27.plan.md"),
			 TEXT("x_8d454f27.PLAN.MD"), TEXT("../x_8d454f27.plan.md"), TEXT("8d454f27.plan.md")})
	{
		EXPECT_FALSE(FSorvanixPlanFile::IsPlanFileName(Name)) << TCHAR_TO_UTF8(Name);
	}
}

TEST(PlanFileTest, DocumentHoldsFrontMatterTodosAndBody)
{
	const FString Text = FSorvanixPlanFile::BuildMarkdown(TEXT("My Plan"), TEXT("A short description."),
		TEXT("Step 1: do the thing."), {Todo(TEXT("Design the system"), TEXT("Completed")), Todo(TEXT("Implement it"), TEXT("pending"))},
		TEXT("my_plan"), TEXT("2026-06-08T00:00:00Z"));
	EXPECT_TEXT_EQ(Text, TEXT("---\ntitle: My Plan\nslug: my_plan\ncreated: 2026-06-08T00:00:00Z\n---\n\n# My Plan\n\n"
		"A short description.\n\n## To-dos\n- [x] Design the system\n- [ ] Implement it\n\n## Plan\nStep 1: do the thing."));
}

TEST(PlanFileTest, DocumentSectionsByInput)
{
	struct FCase
	{
		const char* Name;
		FString Description;
		TArray<TSharedPtr<FJsonValue>> Todos;
		FString Title;
		FString Expected;
	};
	const FString Head = TEXT("---\ntitle: T\nslug: s\ncreated: c\n---\n\n# T");
	const FCase Cases[] = {
		{"no description, no to-dos", TEXT(""), {}, TEXT("T"), Head + TEXT("\n\n## Plan\nB")},
		{"unusable to-dos still open the section", TEXT(""),
			{Todo(TEXT("Valid entry")), MakeShared<FJsonValueString>(TEXT("plain")), MakeShared<FJsonValueObject>(MakeShared<FJsonObject>())},
			TEXT("T"), Head + TEXT("\n\n## To-dos\n- [ ] Valid entry\n\n## Plan\nB")},
		{"line breaks of the title collapse", TEXT(""), {}, TEXT("T\r\n\nX"),
			TEXT("---\ntitle: T X\nslug: s\ncreated: c\n---\n\n# T X\n\n## Plan\nB")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_TEXT_EQ(FSorvanixPlanFile::BuildMarkdown(Case.Title, Case.Description, TEXT("B"), Case.Todos, TEXT("s"), TEXT("c")),
			Case.Expected);
	}
}

TEST(PlanFileTest, PlanReadyEventKeepsValuesAndTodosUnfiltered)
{
	const TSharedPtr<FJsonObject> Event = FSorvanixPlanFile::BuildPlanReadyEvent(TEXT("My Blueprint Plan"), TEXT(""),
		TEXT("Body"), {Todo(TEXT("a")), MakeShared<FJsonValueString>(TEXT("b"))}, TEXT("/p/x.plan.md"), TEXT("my_blueprint_plan"));
	TArray<FString> Keys;
	Event->Values.GetKeys(Keys);
	EXPECT_TEXT_EQ(Keys, (TArray<FString>{TEXT("type"), TEXT("plan"), TEXT("title"), TEXT("description"), TEXT("file_path"),
		TEXT("slug"), TEXT("todos")}));
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("type")), TEXT("plan_ready"));
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("plan")), TEXT("Body"));
	EXPECT_TEXT_EQ(Event->GetStringField(TEXT("file_path")), TEXT("/p/x.plan.md"));
	EXPECT_EQ(Event->GetArrayField(TEXT("todos")).Num(), 2);
}
