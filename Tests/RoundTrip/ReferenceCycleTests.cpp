// Package files that close a loop of references the tools never make: a Blueprint whose parent is
// itself or one of its children, material instances that are each other's parent, a material
// function that calls itself, widget trees that hold themselves. Each load runs in a child process
// with a deadline: a hang or a crash fails the row instead of the suite. The loop is broken where the
// file closes it (the reference cleared), the read names it as a loss, and a second read, a compile
// and a reload still answer.

#include "RoundTripWorld.h"

#include "Dom/JsonObject.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialFunction.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"
#include "SorvanTestDeadline.h"
#include "Templates/Casts.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
	using RoundTrip::FReply;

	int32 NextCase()
	{
		static int32 Counter = 0;
		return ++Counter;
	}

	FString AssetName(const FString& Package)
	{
		return FPackageName::GetLongPackageAssetName(Package);
	}

	FString ObjectPath(const FString& Package)
	{
		return Package + TEXT(".") + AssetName(Package);
	}

	/** Replaces the line of the file that starts with Prefix (blanks before it kept) by Prefix and Value. */
	void RewriteLine(const FString& Package, const FString& Prefix, const FString& Value)
	{
		TArray<FString> Lines;
		RoundTrip::FileText(Package).ParseIntoArray(Lines, TEXT("\n"), false);
		bool bFound = false;
		for (FString& Line : Lines)
		{
			if (Line.TrimStart().StartsWith(Prefix, ESearchCase::CaseSensitive))
			{
				Line = Line.Left(Line.Len() - Line.TrimStart().Len()) + Prefix + Value;
				bFound = true;
			}
		}
		ASSERT_TRUE(bFound) << TCHAR_TO_UTF8(*Prefix) << " in " << TCHAR_TO_UTF8(*Package);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString::Join(Lines, TEXT("\n")), *RoundTrip::PackageFile(Package), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	}

	/** Unloads the packages, as a restart would, so the next look-up reads their files. */
	void Unload(const TArray<FString>& Packages)
	{
		for (const FString& Package : Packages)
		{
			if (UPackage* Loaded = FindPackage(nullptr, *Package))
			{
				UnloadPackage(Loaded);
			}
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	// Blueprints

	FString NewActorBlueprint(const FString& Folder, const TCHAR* Name)
	{
		const FString Package = Folder + TEXT("/") + Name;
		UPackage* Outer = CreatePackage(*Package);
		UClass* Actor = FindObject<UClass>(nullptr, TEXT("/Script/Engine.Actor"));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, Outer, FName(Name), BPTYPE_Normal);
		check(Blueprint && SorvanTestContent::SaveAssetPackage(Blueprint));
		return Package;
	}

	FString GeneratedClassText(const FString& Package)
	{
		return FString::Printf(TEXT("\"/Script/Engine.BlueprintGeneratedClass'%s.%s_C'\""), *Package, *AssetName(Package));
	}

	/** Blueprints each of whose parent is the next one's class, the last one's the first's: a ring of Count. */
	TArray<FString> BlueprintParentRing(int32 Count)
	{
		const FString Folder = FString::Printf(TEXT("/Game/Cycles/Parents%d"), NextCase());
		TArray<FString> Packages;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Packages.Add(NewActorBlueprint(Folder, *FString::Printf(TEXT("BP_Ring%c"), TCHAR('A' + Index))));
		}
		Unload(Packages);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			RewriteLine(Packages[Index], TEXT("ParentClass="), GeneratedClassText(Packages[(Index + 1) % Count]));
		}
		return Packages;
	}

	/** Replaces every From in the package's file by To. */
	void ReplaceInFile(const FString& Package, const FString& From, const FString& To)
	{
		const FString Text = RoundTrip::FileText(Package);
		ASSERT_TRUE(Text.Contains(From, ESearchCase::CaseSensitive)) << Utf8(From) << " in " << Utf8(Text);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text.Replace(*From, *To, ESearchCase::CaseSensitive), *RoundTrip::PackageFile(Package), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	}

	/** Interface Blueprints each of which implements the next one's class, the last one the first's: a ring of Count. */
	TArray<FString> InterfaceRing(int32 Count)
	{
		TArray<FString> Packages;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Packages.Add(RoundTrip::CopySample(TEXT("/Game/Blueprints/BPI_Interactable")));
		}
		Unload(Packages);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			ReplaceInFile(Packages[Index], TEXT("\n   BlueprintGuid="),
				FString::Printf(TEXT("\n   ImplementedInterfaces=((Interface=%s))\n   BlueprintGuid="), *GeneratedClassText(Packages[(Index + 1) % Count])));
		}
		return Packages;
	}

	// Material instances

	FString InstanceText(const FString& Package)
	{
		return FString::Printf(TEXT("\"/Script/Engine.MaterialInstanceConstant'%s'\""), *ObjectPath(Package));
	}

	/** Material instances each of whose parent is the next one, the last one's the first: a ring of Count. */
	TArray<FString> InstanceParentRing(int32 Count)
	{
		TArray<FString> Packages;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Packages.Add(RoundTrip::NewMaterialInstance());
		}
		Unload(Packages);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			RewriteLine(Packages[Index], TEXT("Parent="), InstanceText(Packages[(Index + 1) % Count]));
		}
		return Packages;
	}

	// Material functions

	/** A saved material function whose output comes from a call of Called, or from a constant when Called is empty. */
	FString NewFunction(const FString& Called)
	{
		const FString Package = FString::Printf(TEXT("/Game/Cycles/MF_Loop%d"), NextCase());
		UMaterialFunction* Function = Cast<UMaterialFunction>(SorvanTestContent::MakeAssetInPackage(Package, UMaterialFunction::StaticClass()));
		UMaterialExpression* Output = UMaterialEditingLibrary::CreateMaterialExpressionInFunction(Function, UMaterialExpressionFunctionOutput::StaticClass());
		// One name in every function: a call that names another function's output names this one's once the path is changed.
		Output->Rename(TEXT("Out"));
		UMaterialExpression* Source = nullptr;
		if (Called.IsEmpty())
		{
			Source = UMaterialEditingLibrary::CreateMaterialExpressionInFunction(Function, UMaterialExpressionConstant::StaticClass());
		}
		else
		{
			UMaterialExpressionMaterialFunctionCall* Call = Cast<UMaterialExpressionMaterialFunctionCall>(
				UMaterialEditingLibrary::CreateMaterialExpressionInFunction(Function, UMaterialExpressionMaterialFunctionCall::StaticClass()));
			Call->SetMaterialFunction(LoadObject<UMaterialFunction>(nullptr, *ObjectPath(Called)));
			Source = Call;
		}
		check(UMaterialEditingLibrary::ConnectMaterialExpressions(Source, FString(), Output, FString()));
		check(SorvanTestContent::SaveAssetPackage(Function));
		return Package;
	}

	/**
	 * Material functions each of which calls the next, the last one the first: a ring of Count,
	 * then a material that calls the first (the compile of a call follows the functions it calls).
	 */
	TArray<FString> FunctionCallRing(int32 Count)
	{
		const FString Leaf = NewFunction(FString());
		TArray<FString> Packages;
		FString Called = Leaf;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Called = NewFunction(Called);
			Packages.Insert(Called, 0);
		}
		const FString MaterialPackage = FString::Printf(TEXT("/Game/Cycles/M_CallsLoop%d"), NextCase());
		UMaterial* Material = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(MaterialPackage, UMaterial::StaticClass()));
		UMaterialExpressionMaterialFunctionCall* Call = Cast<UMaterialExpressionMaterialFunctionCall>(
			UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionMaterialFunctionCall::StaticClass()));
		Call->SetMaterialFunction(LoadObject<UMaterialFunction>(nullptr, *ObjectPath(Packages[0])));
		check(UMaterialEditingLibrary::ConnectMaterialProperty(Call, FString(), MP_BaseColor));
		check(SorvanTestContent::SaveAssetPackage(Material));
		Packages.Add(MaterialPackage);
		Packages.Add(Leaf);
		Unload(Packages);
		// The last function of the chain called the leaf: it calls the first instead.
		ReplaceInFile(Packages[Count - 1], ObjectPath(Leaf), ObjectPath(Packages[0]));
		return Packages;
	}

	// Widget Blueprints

	FString WidgetClassPath(const FString& Package)
	{
		return FString::Printf(TEXT("%s_C"), *ObjectPath(Package));
	}

	FReply AddWidget(const FString& Package, const FString& Class, const TCHAR* Name)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"add_widget","class":"%s","name":"%s","parent":"%s"}]})"),
			*Package, *Class, Name, *RoundTrip::RootWidgetName(Package)));
	}

	/** Widget Blueprints each of which holds a widget of the next one, the last one of the first: a ring of Count. */
	TArray<FString> WidgetHoldingRing(int32 Count)
	{
		TArray<FString> Packages;
		for (int32 Index = 0; Index <= Count; ++Index)
		{
			Packages.Add(RoundTrip::NewWidgetBlueprint());
		}
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FReply Added = AddWidget(Packages[Index], AssetName(Packages[Index + 1]), TEXT("Held"));
			check(!RoundTrip::MarksFailure(Added));
			RoundTrip::SaveIfDirty(Packages[Index]);
		}
		const FString Spare = Packages.Pop();
		Unload(Packages);
		Unload({Spare});
		// The last one held the spare: it holds the first instead.
		ReplaceInFile(Packages[Count - 1], WidgetClassPath(Spare), WidgetClassPath(Packages[0]));
		return Packages;
	}

	/** A Widget Blueprint whose box's slot holds the canvas the box is in: the canvas holds itself. */
	TArray<FString> PanelHoldingItself()
	{
		const FString Package = RoundTrip::NewWidgetBlueprint();
		check(!RoundTrip::MarksFailure(AddWidget(Package, TEXT("VerticalBox"), TEXT("Box"))));
		RoundTrip::SaveIfDirty(Package);
		const FString Root = RoundTrip::RootWidgetName(Package);
		Unload({Package});
		ReplaceInFile(Package, FString::Printf(TEXT("Content=\"/Script/UMG.VerticalBox'%s:WidgetTree.Box'\""), *ObjectPath(Package)),
			FString::Printf(TEXT("Content=\"/Script/UMG.CanvasPanel'%s:WidgetTree.%s'\""), *ObjectPath(Package), *Root));
		return {Package};
	}

	// Components and structures

	/** A copy of the sample actor Blueprint whose mesh component's node holds the root's node as its child. */
	TArray<FString> ComponentHoldingItsRoot()
	{
		const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
		Unload({Package});
		const FString Nodes = FString::Printf(TEXT("%s:SimpleConstructionScript"), *ObjectPath(Package));
		ReplaceInFile(Package, TEXT("InternalVariableName=\"Mesh\""),
			FString::Printf(TEXT("InternalVariableName=\"Mesh\"\n         ChildNodes=(\"/Script/Engine.SCS_Node'%s.SCS_Node_0'\")"), *Nodes));
		return {Package};
	}

	/**
	 * Structures each of which has a member of the next one's type, the last one of the first's (a
	 * ring of Count), and a copy of the sample child actor whose variable has the first one's type.
	 */
	TArray<FString> StructureRing(int32 Count)
	{
		TArray<FString> Structures;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Structures.Add(RoundTrip::CopySample(TEXT("/Game/Blueprints/S_DemoLoadout")));
		}
		const FString Blueprint = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoChildActor"));
		Unload(Structures);
		Unload({Blueprint});
		for (int32 Index = 0; Index < Count; ++Index)
		{
			ReplaceInFile(Structures[Index], TEXT("ToolTip=\"\",bDontEditOnInstance=False))"), FString::Printf(TEXT("ToolTip=\"\",bDontEditOnInstance=False),(VarName=\"Inner_2_0123456789ABCDEF0123456789ABCDEF\","
				"VarGuid=0123456789ABCDEF0123456789ABCDEF,FriendlyName=\"Inner\",DefaultValue=\"\",Category=\"struct\",SubCategory=\"None\","
				"SubCategoryObject=\"/Script/Engine.UserDefinedStruct'%s'\",ContainerType=None,ToolTip=\"\",bDontEditOnInstance=False))"), *ObjectPath(Structures[(Index + 1) % Count])));
		}
		ReplaceInFile(Blueprint, ObjectPath(TEXT("/Game/Blueprints/S_DemoLoadout")), ObjectPath(Structures[0]));
		TArray<FString> Packages = {Blueprint};
		Packages.Append(Structures);
		return Packages;
	}

	// Reading

	FReply BlueprintOverview(const FString& Package)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleBlueprintOverview, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Package));
	}

	FReply CompileBlueprint(const TArray<FString>& Packages)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Packages[0]));
	}

	FReply MaterialOverview(const FString& Package)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT(R"({"material":"%s"})"), *Package));
	}

	FReply DescribeMaterial(const FString& Package)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Package));
	}

	FReply SetInstanceParameter(const TArray<FString>& Packages)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleSetMaterialInstanceParameter,
			FString::Printf(TEXT(R"({"instance":"%s","parameters":[{"type":"scalar","name":"Rough","value":0.25}]})"), *Packages[0]));
	}

	/** Compiles the material that calls the ring (after the functions in the list). */
	FReply CompileCallingMaterial(const TArray<FString>& Packages)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleCompileMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Packages[Packages.Num() - 2]));
	}

	FReply WidgetOverview(const FString& Package)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleWidgetOverview, FString::Printf(TEXT(R"({"widget":"%s"})"), *Package));
	}

	FReply DescribeWidget(const TArray<FString>& Packages)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleDescribeWidget, FString::Printf(TEXT(R"({"widget":"%s"})"), *Packages[0]));
	}

	/**
	 * One kind of loop in files: what makes it (the asset read first comes first), what reads it,
	 * the words of the loss the read names, and which package keeps that loss (the one whose load
	 * closes the loop: the first to load, or the one a class-taking object of which cannot wait).
	 */
	struct FCycleCase
	{
		const char* Name;
		std::function<TArray<FString>()> Make;
		std::function<FReply(const FString&)> Read;
		/** A step that follows the references further: a compile, an edit. */
		std::function<FReply(const TArray<FString>&)> Use;
		const TCHAR* LossWords;
		/** -1: a package no tool reads (a structure), so only the read that loads it names the loss. */
		int32 Holder = 0;
	};

	/** What the child reports: the first read, a read of the package that keeps the loss, and the step after them, each "status<RS>body". */
	std::string ReadInChild(const FCycleCase& Case, const TArray<FString>& Packages)
	{
		const FReply First = Case.Read(Packages[0]);
		const FReply Second = Case.Read(Packages[FMath::Max(Case.Holder, 0)]);
		const FReply Used = Case.Use(Packages);
		return Utf8(FString::Printf(TEXT("%d\x1e%s\x1e%d\x1e%s\x1e%d\x1e%s"), First.Status, *First.Body, Second.Status, *Second.Body, Used.Status, *Used.Body));
	}
}

TEST(ReferenceCycles, ALoopInFilesIsBrokenAtLoadAndNamedWithoutAHangOrACrash)
{
	RoundTrip::EnsureWorld();
	const FCycleCase Cases[] = {
		{"Blueprint whose parent is itself", []() { return BlueprintParentRing(1); }, BlueprintOverview, CompileBlueprint, TEXT("its parent class")},
		{"two Blueprints each other's parent", []() { return BlueprintParentRing(2); }, BlueprintOverview, CompileBlueprint, TEXT("its parent class")},
		{"three Blueprints in a ring of parents", []() { return BlueprintParentRing(3); }, BlueprintOverview, CompileBlueprint, TEXT("its parent class")},
		{"interface Blueprint that implements itself", []() { return InterfaceRing(1); }, BlueprintOverview, CompileBlueprint, TEXT("its interface")},
		{"two interface Blueprints that implement each other", []() { return InterfaceRing(2); }, BlueprintOverview, CompileBlueprint, TEXT("its interface")},
		{"material instance whose parent is itself", []() { return InstanceParentRing(1); }, MaterialOverview, SetInstanceParameter, TEXT("its parent")},
		{"two material instances each other's parent", []() { return InstanceParentRing(2); }, MaterialOverview, SetInstanceParameter, TEXT("its parent")},
		{"three material instances in a ring of parents", []() { return InstanceParentRing(3); }, MaterialOverview, SetInstanceParameter, TEXT("its parent")},
		{"material function that calls itself", []() { return FunctionCallRing(1); }, DescribeMaterial, CompileCallingMaterial, TEXT("its function")},
		{"two material functions that call each other", []() { return FunctionCallRing(2); }, DescribeMaterial, CompileCallingMaterial, TEXT("its function")},
		{"Widget Blueprint that holds itself", []() { return WidgetHoldingRing(1); }, WidgetOverview, DescribeWidget, TEXT("(object Held) is made by a package")},
		{"two Widget Blueprints that hold each other", []() { return WidgetHoldingRing(2); }, WidgetOverview, DescribeWidget, TEXT("(object Held) is made by a package"), 1},
		{"a panel that holds itself", PanelHoldingItself, WidgetOverview, DescribeWidget, TEXT("its content")},
		{"a component that holds its own root", ComponentHoldingItsRoot, BlueprintOverview, CompileBlueprint, TEXT("its child node")},
		{"a structure that holds itself", []() { return StructureRing(1); }, BlueprintOverview, CompileBlueprint, TEXT("its member Inner's structure"), -1},
		{"two structures that hold each other", []() { return StructureRing(2); }, BlueprintOverview, CompileBlueprint, TEXT("its member Inner's structure"), -1},
	};
	for (const FCycleCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TArray<FString> Packages = Case.Make();
		ASSERT_GT(Packages.Num(), 0);
		const SorvanTestDeadline::FOutcome Outcome = SorvanTestDeadline::Run([&Case, &Packages]() { return ReadInChild(Case, Packages); });
		if (!Outcome.bFinished)
		{
			ADD_FAILURE() << Outcome.Describe();
			continue;
		}
		const FString Text = UTF8_TO_TCHAR(Outcome.Text.c_str());
		TArray<FString> Parts;
		Text.ParseIntoArray(Parts, TEXT("\x1e"), false);
		ASSERT_EQ(Parts.Num(), 6) << Outcome.Text;
		// Read, read again (the loss is named again), then the step that follows the references.
		EXPECT_TEXT_EQ(Parts[0], TEXT("200"));
		EXPECT_TEXT_CONTAINS(Parts[1], Case.LossWords);
		EXPECT_TEXT_CONTAINS(Parts[1], TEXT("closes a loop of references"));
		EXPECT_TEXT_EQ(Parts[2], TEXT("200"));
		if (Case.Holder >= 0)
		{
			EXPECT_TEXT_CONTAINS(Parts[3], Case.LossWords);
		}
		EXPECT_TEXT_EQ(Parts[4], TEXT("200")) << TCHAR_TO_UTF8(*Parts[5]);
		Unload(Packages);
	}
}

// The compile follows a call into its function's body: a loop of calls made in memory (no file
// keeps one past its load) ends in an error instead of a compile without end.
TEST(ReferenceCycles, TheMaterialCompileRefusesAFunctionThatCallsItself)
{
	RoundTrip::EnsureWorld();
	const FString FunctionPackage = NewFunction(NewFunction(FString()));
	UMaterialFunction* Function = LoadObject<UMaterialFunction>(nullptr, *ObjectPath(FunctionPackage));
	ASSERT_NE(Function, nullptr);
	UMaterialExpressionMaterialFunctionCall* Inner = nullptr;
	for (UMaterialExpression* Expression : Function->GetExpressions())
	{
		Inner = Inner ? Inner : Cast<UMaterialExpressionMaterialFunctionCall>(Expression);
	}
	ASSERT_NE(Inner, nullptr);
	Inner->SetMaterialFunction(Function);
	ASSERT_TRUE(UMaterialEditingLibrary::ConnectMaterialExpressions(Inner, FString(), Function->GetExpressions()[0], FString()));
	UMaterial* Material = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(FString::Printf(TEXT("/Game/Cycles/M_CallsItself%d"), NextCase()), UMaterial::StaticClass()));
	UMaterialExpressionMaterialFunctionCall* Outer = Cast<UMaterialExpressionMaterialFunctionCall>(
		UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionMaterialFunctionCall::StaticClass()));
	Outer->SetMaterialFunction(Function);
	ASSERT_TRUE(UMaterialEditingLibrary::ConnectMaterialProperty(Outer, FString(), MP_BaseColor));

	const SorvanTestDeadline::FOutcome Outcome = SorvanTestDeadline::Run([Material]() {
		Material->ForceRecompileForRendering();
		const FMaterialResource* Resource = Material->GetMaterialResource(ERHIFeatureLevel::SM5);
		return Resource ? Utf8(FString::Join(Resource->CompileErrors, TEXT("\n"))) : std::string("no resource");
	});
	ASSERT_TRUE(Outcome.bFinished) << Outcome.Describe();
	EXPECT_NE(Outcome.Text.find("calls itself"), std::string::npos) << Outcome.Text;
}

// The tools never make a loop: an interface Blueprint cannot implement itself, nor an interface that
// implements it.
TEST(ReferenceCycles, AnInterfaceThatWouldImplementItselfIsRefused)
{
	RoundTrip::EnsureWorld();
	const TArray<FString> Pair = {RoundTrip::CopySample(TEXT("/Game/Blueprints/BPI_Interactable")), RoundTrip::CopySample(TEXT("/Game/Blueprints/BPI_Interactable"))};
	const auto AddInterface = [](const FString& Blueprint, const FString& Interface) {
		return RoundTrip::Call(&FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"add_interface","interface":"%s"}]})"), *Blueprint, *Interface));
	};
	ASSERT_FALSE(RoundTrip::MarksFailure(AddInterface(Pair[0], Pair[1])));
	const SorvanTestDeadline::FOutcome Outcome = SorvanTestDeadline::Run([&Pair, &AddInterface]() {
		const FReply Self = AddInterface(Pair[0], Pair[0]);
		const FReply Back = AddInterface(Pair[1], Pair[0]);
		const FReply Compiled = CompileBlueprint({Pair[1]});
		return Utf8(FString::Printf(TEXT("%s\x1e%s\x1e%d"), *Self.Body, *Back.Body, Compiled.Status));
	});
	ASSERT_TRUE(Outcome.bFinished) << Outcome.Describe();
	TArray<FString> Parts;
	FString(UTF8_TO_TCHAR(Outcome.Text.c_str())).ParseIntoArray(Parts, TEXT("\x1e"), false);
	ASSERT_EQ(Parts.Num(), 3) << Outcome.Text;
	EXPECT_TEXT_CONTAINS(Parts[0], TEXT("CIRCULAR_REFERENCE"));
	EXPECT_TEXT_CONTAINS(Parts[1], TEXT("CIRCULAR_REFERENCE"));
	EXPECT_TEXT_EQ(Parts[2], TEXT("200"));
}
