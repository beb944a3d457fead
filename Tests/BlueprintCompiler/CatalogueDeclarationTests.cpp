#include "BlueprintTestWorld.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestStrings.h"
#include "UObject/ObjectCatalogue.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

// The catalogue declares engine functions as data. Each one is checked here against a table of the
// engine's documented declarations (Fixtures/EngineDeclarations.txt), written independently of the
// catalogue: its kind (pure, callable or event), and every pin a call node gets, in order, with its
// type, whether it is passed by reference and whether it is advanced. A line reads
//     GameplayStatics.GetCurrentLevelName callable (WorldContextObject object:Object, adv bRemovePrefixString bool, return string)
// with "out" before an output parameter, "ref" before a by-reference input and "return" for the
// return value. Container functions show their wildcard pins as the engine exposes them.

namespace
{
	FString DescribeType(const FEdGraphPinType& Type);

	FString DescribeTerminal(const FName Category, const FName SubCategory, const UObject* SubObject)
	{
		if (Category == UEdGraphSchema_K2::PC_Real)
		{
			return SubCategory.ToString();
		}
		if (SubObject == nullptr)
		{
			return Category.ToString();
		}
		return Category.ToString() + TEXT(":") + SubObject->GetName();
	}

	FString DescribeType(const FEdGraphPinType& Type)
	{
		const FString Element = DescribeTerminal(Type.PinCategory, Type.PinSubCategory, Type.PinSubCategoryObject);
		switch (Type.ContainerType)
		{
		case EPinContainerType::Array:
			return FString::Printf(TEXT("array<%s>"), *Element);
		case EPinContainerType::Set:
			return FString::Printf(TEXT("set<%s>"), *Element);
		case EPinContainerType::Map:
			return FString::Printf(TEXT("map<%s,%s>"), *Element,
				*DescribeTerminal(Type.PinValueType.TerminalCategory, Type.PinValueType.TerminalSubCategory, Type.PinValueType.TerminalSubCategoryObject));
		default:
			return Element;
		}
	}

	FString DescribePin(const UEdGraphPin* Pin)
	{
		const FString Type = DescribeType(Pin->PinType);
		if (Pin->PinName == UEdGraphSchema_K2::PN_ReturnValue && Pin->Direction == EGPD_Output)
		{
			return TEXT("return ") + Type;
		}
		FString Words;
		Words += Pin->bAdvancedView ? TEXT("adv ") : TEXT("");
		Words += Pin->Direction == EGPD_Output ? TEXT("out ") : TEXT("");
		Words += Pin->Direction == EGPD_Input && Pin->PinType.bIsReference ? TEXT("ref ") : TEXT("");
		return Words + Pin->PinName.ToString() + TEXT(" ") + Type;
	}

	/** The declaration line of a catalogue function as a call node shows it. */
	FString DescribeFunction(UEdGraph* Graph, const UClass* Class, UFunction* Function)
	{
		FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
		UK2Node_CallFunction* Node = Creator.CreateNode(false);
		Node->SetFromFunction(Function);
		Creator.Finalize();
		const TCHAR* Kind = Function->HasAnyFunctionFlags(FUNC_BlueprintEvent) ? TEXT("event") : Function->HasAnyFunctionFlags(FUNC_BlueprintPure) ? TEXT("pure") : TEXT("callable");
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->PinType.PinCategory != UEdGraphSchema_K2::PC_Exec && Pin->PinName != UEdGraphSchema_K2::PN_Self)
			{
				Pins.Add(DescribePin(Pin));
			}
		}
		Graph->RemoveNode(Node);
		return FString::Printf(TEXT("%s.%s %s (%s)"), *Class->GetName(), *Function->GetName(), Kind, *FString::Join(Pins, TEXT(", ")));
	}

	/** The table: declaration lines by "Class.Function"; '#' starts a comment line. */
	TMap<FString, FString> LoadDeclarationTable()
	{
		TMap<FString, FString> Table;
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures/EngineDeclarations.txt")));
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, true);
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			if (!Trimmed.IsEmpty() && !Trimmed.StartsWith(TEXT("#")))
			{
				FString Key;
				FString Rest;
				Trimmed.Split(TEXT(" "), &Key, &Rest);
				Table.Add(Key, Trimmed);
			}
		}
		return Table;
	}

	/** "Class.Function" for every function the engine catalogue files declare, with its class's package. */
	TArray<TPair<FString, FString>> ReadCatalogueFunctions()
	{
		TArray<TPair<FString, FString>> Functions;
		const FString Directory = FObjectCatalogue::GetDefaultDirectory();
		TArray<FString> Files;
		IFileManager::Get().FindFiles(Files, *Directory, TEXT("json"));
		Files.Sort();
		for (const FString& File : Files)
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *FPaths::Combine(Directory, FPaths::GetCleanFilename(File)));
			TSharedPtr<FJsonObject> Document;
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Document) || !Document.IsValid())
			{
				ADD_FAILURE() << "unreadable catalogue file " << FTCHARToUTF8(*File).Get();
				continue;
			}
			const FString Package = Document->GetStringField(TEXT("Package"));
			const TArray<TSharedPtr<FJsonValue>>* Classes = nullptr;
			if (!Document->TryGetArrayField(TEXT("Classes"), Classes))
			{
				continue;
			}
			for (const TSharedPtr<FJsonValue>& ClassValue : *Classes)
			{
				const TSharedPtr<FJsonObject> Class = ClassValue->AsObject();
				const TArray<TSharedPtr<FJsonValue>>* ClassFunctions = nullptr;
				if (!Class->TryGetArrayField(TEXT("Functions"), ClassFunctions))
				{
					continue;
				}
				for (const TSharedPtr<FJsonValue>& Function : *ClassFunctions)
				{
					Functions.Emplace(Package + TEXT(".") + Class->GetStringField(TEXT("Name")), Function->AsObject()->GetStringField(TEXT("Name")));
				}
			}
		}
		return Functions;
	}
}

TEST(CatalogueDeclarations, EveryCatalogueFunctionMatchesTheEngineDeclaration)
{
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	TMap<FString, FString> Table = LoadDeclarationTable();
	ASSERT_GT(Table.Num(), 0);
	const TArray<TPair<FString, FString>> Functions = ReadCatalogueFunctions();
	for (const TPair<FString, FString>& Entry : Functions)
	{
		const UClass* Class = FindObject<UClass>(nullptr, *Entry.Key);
		UFunction* Function = Class ? Class->FindFunctionByName(FName(*Entry.Value), EIncludeSuperFlag::ExcludeSuper) : nullptr;
		if (Function == nullptr)
		{
			ADD_FAILURE() << "the catalogue declares " << FTCHARToUTF8(*(Entry.Key + TEXT(".") + Entry.Value)).Get() << " but it did not load";
			continue;
		}
		const FString Key = Class->GetName() + TEXT(".") + Function->GetName();
		const FString Actual = DescribeFunction(Graph, Class, Function);
		const FString* Declared = Table.Find(Key);
		if (Declared == nullptr)
		{
			ADD_FAILURE() << "not in the engine's declarations: " << FTCHARToUTF8(*Actual).Get();
			continue;
		}
		EXPECT_TEXT_EQ(Actual, *Declared);
		Table.Remove(Key);
	}
	// A declaration the catalogue lacks is a function a pasted engine graph would miss.
	for (const TPair<FString, FString>& Missing : Table)
	{
		ADD_FAILURE() << "declared by the engine but missing from the catalogue: " << FTCHARToUTF8(*Missing.Value).Get();
	}
}
