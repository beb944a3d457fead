// Compiled by ctest, never linked: each SORVAN_GUARD_CASE must be refused by the deleted comparison
// helpers in SorvanTestStrings.h, and the allowed case must compile with the same flags.
#include "SorvanTestStrings.h"

void Check()
{
	const FString Text = TEXT("Locomotion");
	const TArray<FString> Texts = {Text};
#if SORVAN_GUARD_CASE == 0
	EXPECT_TEXT_EQ(Text, TEXT("Locomotion"));
	EXPECT_TEXT_NE(Text, TEXT("LOCOMOTION"));
	EXPECT_TEXT_EQ(Texts, TArray<FString>({TEXT("Locomotion")}));
	EXPECT_TEXT_EQ(FName(TEXT("Idle")), FName(TEXT("Idle")));
	EXPECT_EQ(Text.Len(), 10);
	EXPECT_NE(Texts.Num(), 0);
	EXPECT_EQ(FName(TEXT("Idle")), FName(TEXT("Idle")));
#elif SORVAN_GUARD_CASE == 1
	EXPECT_EQ(Text, FString(TEXT("LOCOMOTION")));
#elif SORVAN_GUARD_CASE == 2
	EXPECT_EQ(Text, TEXT("LOCOMOTION"));
#elif SORVAN_GUARD_CASE == 3
	ASSERT_EQ(static_cast<const TCHAR*>(TEXT("LOCOMOTION")), Text);
#elif SORVAN_GUARD_CASE == 4
	EXPECT_NE(Text, TEXT("LOCOMOTION"));
#elif SORVAN_GUARD_CASE == 5
	ASSERT_NE(TEXT("LOCOMOTION"), Text);
#elif SORVAN_GUARD_CASE == 6
	EXPECT_EQ(Texts, TArray<FString>({TEXT("LOCOMOTION")}));
#elif SORVAN_GUARD_CASE == 7
	EXPECT_NE(Texts, Texts);
#endif
}
