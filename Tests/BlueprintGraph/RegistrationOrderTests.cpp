// Runs in its own executable: graph node classes register before the object world is started,
// which is the order a program gets when its first use of reflection is a node class.
#include "CoreMinimal.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphNode_Comment.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

TEST(GraphRegistrationOrder, CoreStructMembersAreReflectedWhateverRegistersFirst)
{
	UClass* Comment = UEdGraphNode_Comment::StaticClass();
	InitCoreUObject();

	const FStructProperty* Color = CastField<FStructProperty>(Comment->FindPropertyByName(FName(TEXT("CommentColor"))));
	ASSERT_NE(Color, nullptr);
	EXPECT_EQ(Color->Struct, TBaseStructure<FLinearColor>::Get());
	const FStructProperty* Guid = CastField<FStructProperty>(UEdGraphNode::StaticClass()->FindPropertyByName(FName(TEXT("NodeGuid"))));
	ASSERT_NE(Guid, nullptr);
	EXPECT_EQ(Guid->Struct, TBaseStructure<FGuid>::Get());

	struct FCase
	{
		UScriptStruct* Struct;
		const TCHAR* Path;
	};
	const FCase Cases[] = {
		{TBaseStructure<FGuid>::Get(), TEXT("/Script/CoreUObject.Guid")},
		{TBaseStructure<FLinearColor>::Get(), TEXT("/Script/CoreUObject.LinearColor")},
		{TBaseStructure<FColor>::Get(), TEXT("/Script/CoreUObject.Color")},
	};
	UPackage* Script = FindPackage(nullptr, TEXT("/Script/CoreUObject"));
	ASSERT_NE(Script, nullptr);
	for (const FCase& Case : Cases)
	{
		EXPECT_TEXT_EQ(Case.Struct->GetPathName(), FString(Case.Path));
		EXPECT_EQ(FindObject<UScriptStruct>(nullptr, Case.Path), Case.Struct);
		int32 SameName = 0;
		ForEachObjectWithOuter(Script, [&](UObject* Inner) { SameName += Inner->GetFName() == Case.Struct->GetFName() ? 1 : 0; }, false);
		EXPECT_EQ(SameName, 1) << FTCHARToUTF8(Case.Path).Get();
	}

	// The colour travels through the node's text form.
	UEdGraphNode_Comment* Node = NewObject<UEdGraphNode_Comment>();
	Node->CommentColor = FLinearColor(0.25f, 0.5f, 0.75f, 1.0f);
	FString Text;
	Color->ExportTextItem_InContainer(Text, Node, nullptr, nullptr, PPF_None);
	EXPECT_TEXT_EQ(Text, FString(TEXT("(R=0.250000,G=0.500000,B=0.750000,A=1.000000)")));
}
