#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_MacroInstance.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	/** A pin as "<direction><name>:<category>[]": ">Array Element:wildcard", "<Array:wildcard[]". */
	FString DescribePin(const UEdGraphPin* Pin)
	{
		return FString::Printf(TEXT("%s%s:%s%s"), Pin->Direction == EGPD_Input ? TEXT("<") : TEXT(">"), *Pin->PinName.ToString(), *Pin->PinType.PinCategory.ToString(), Pin->PinType.IsArray() ? TEXT("[]") : TEXT(""));
	}

	struct FMacroCase
	{
		FString Library;
		const TCHAR* Macro;
		TArray<FString> Pins;
	};

	TArray<FMacroCase> MacroCases()
	{
		const FString Std = TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros");
		return {
			{ Std, TEXT("ForEachLoop"), { TEXT("<Exec:exec"), TEXT("<Array:wildcard[]"), TEXT(">LoopBody:exec"), TEXT(">Array Element:wildcard"), TEXT(">Array Index:int"), TEXT(">Completed:exec") } },
			{ Std, TEXT("ForEachLoopWithBreak"), { TEXT("<Exec:exec"), TEXT("<Array:wildcard[]"), TEXT("<Break:exec"), TEXT(">LoopBody:exec"), TEXT(">Array Element:wildcard"), TEXT(">Array Index:int"), TEXT(">Completed:exec") } },
			{ Std, TEXT("ForLoop"), { TEXT("<Exec:exec"), TEXT("<First Index:int"), TEXT("<Last Index:int"), TEXT(">LoopBody:exec"), TEXT(">Index:int"), TEXT(">Completed:exec") } },
			{ Std, TEXT("WhileLoop"), { TEXT("<Exec:exec"), TEXT("<Condition:bool"), TEXT(">LoopBody:exec"), TEXT(">Completed:exec") } },
			{ Std, TEXT("DoOnce"), { TEXT("<Exec:exec"), TEXT("<Reset:exec"), TEXT("<Start Closed:bool"), TEXT(">Completed:exec") } },
			{ Std, TEXT("DoN"), { TEXT("<Enter:exec"), TEXT("<N:int"), TEXT("<Reset:exec"), TEXT(">Exit:exec"), TEXT(">Counter:int") } },
			{ Std, TEXT("Gate"), { TEXT("<Enter:exec"), TEXT("<Open:exec"), TEXT("<Close:exec"), TEXT("<Toggle:exec"), TEXT("<Start Closed:bool"), TEXT(">Exit:exec") } },
			{ Std, TEXT("FlipFlop"), { TEXT("<Exec:exec"), TEXT(">A:exec"), TEXT(">B:exec"), TEXT(">Is A:bool") } },
			{ Std, TEXT("IsValid"), { TEXT("<Exec:exec"), TEXT("<InputObject:object"), TEXT(">Is Valid:exec"), TEXT(">Is Not Valid:exec") } },
			{ TEXT("/Engine/EditorBlueprintResources/ActorMacros.ActorMacros"), TEXT("IsValidActor"), { TEXT("<Exec:exec"), TEXT("<InputActor:object"), TEXT(">Is Valid:exec"), TEXT(">Is Not Valid:exec") } },
			{ TEXT("/Engine/EditorBlueprintResources/ActorComponentMacros.ActorComponentMacros"), TEXT("IsValidComponent"), { TEXT("<Exec:exec"), TEXT("<InputComponent:object"), TEXT(">Is Valid:exec"), TEXT(">Is Not Valid:exec") } },
		};
	}
}

TEST(StandardMacroLibraries, InstancesHaveTheEnginePins)
{
	UBlueprint* User = NewBlueprint();
	ASSERT_NE(User, nullptr);
	for (const FMacroCase& Case : MacroCases())
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Macro).Get());
		UBlueprint* Library = LoadObject<UBlueprint>(nullptr, *Case.Library);
		ASSERT_NE(Library, nullptr);
		EXPECT_EQ(Library->BlueprintType, BPTYPE_MacroLibrary);
		UEdGraph* Macro = nullptr;
		for (UEdGraph* Graph : Library->MacroGraphs)
		{
			Macro = (Graph && Graph->GetName() == Case.Macro) ? Graph : Macro;
		}
		ASSERT_NE(Macro, nullptr);

		FGraphNodeCreator<UK2Node_MacroInstance> Creator(*User->UbergraphPages[0]);
		UK2Node_MacroInstance* Instance = Creator.CreateNode(false);
		Instance->SetMacroGraph(Macro);
		Creator.Finalize();
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Instance->Pins)
		{
			Pins.Add(DescribePin(Pin));
		}
		EXPECT_EQ(Pins, Case.Pins);
	}
	const FCompilerResultsLog Log = Compile(User);
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
}

TEST(StandardMacroLibraries, MacrosAreMenuActionsThatSpawnInstances)
{
	UBlueprint* User = NewBlueprint();
	ASSERT_NE(User, nullptr);
	UBlueprint* Standard = LoadObject<UBlueprint>(nullptr, TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros"));
	ASSERT_NE(Standard, nullptr);
	UBlueprintNodeSpawner* Spawner = FindAction(TEXT("For Each Loop"), Standard);
	ASSERT_NE(Spawner, nullptr);
	UK2Node_MacroInstance* Loop = Cast<UK2Node_MacroInstance>(Spawner->Invoke(User->UbergraphPages[0], FBindingSet(), FVector2D(0.0, 0.0)));
	ASSERT_NE(Loop, nullptr);
	EXPECT_EQ(Loop->GetMacroGraph()->GetName(), FString(TEXT("ForEachLoop")));
	EXPECT_EQ(Loop->GetSourceBlueprint(), Standard);
	EXPECT_NE(Loop->FindPin(TEXT("Array Element"), EGPD_Output), nullptr);
}
