// Widget Blueprints inside Widget Blueprints: editing an inner one rebuilds the instances the outer
// ones hold, a nesting that would contain itself is refused, and an outer one loads without its inner
// one having been loaded first.

#include "Blueprint/WidgetTree.h"
#include "Components/PanelWidget.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"
#include "Templates/Casts.h"
#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprint.h"

#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

namespace
{
	// Returns the long package name of the Blueprint's outermost object; the tests pass it as an
	// add_widget or replace_widget "class", so the widget placed is an instance of that Blueprint.
	FString PackageOf(const UWidgetBlueprint* Blueprint)
	{
		return Blueprint->GetOutermost()->GetName();
	}

	// Dereferences WidgetTree and RootWidget without checks, so the Blueprint must already have a
	// root widget; the name it returns is used as the parent for top-level adds.
	FString RootOf(const UWidgetBlueprint* Blueprint)
	{
		return Blueprint->WidgetTree->RootWidget->GetName();
	}

	/** Places an instance of Inner into Outer's root under Name, expecting success. */
	void Nest(const UWidgetBlueprint* Outer, const UWidgetBlueprint* Inner, const TCHAR* Name)
	{
		// The name and paths are spliced into the JSON unescaped, so only plain names without
		// quotes or backslashes fit here.
		EditOk(Outer, FString::Printf(TEXT(R"([{"action":"add_widget","class":"%s","name":"%s","parent":"%s"}])"), *PackageOf(Inner), Name, *RootOf(Outer)));
	}

	/** The reply's one record: failed with CIRCULAR_REFERENCE, and nothing was added. */
	void ExpectCircularRefusal(const FReply& Reply, const UWidgetBlueprint* Into, const UWidgetBlueprint* Placed)
	{
		// A refusal still answers status 200, because the batch itself ran and its one record
		// failed; the ASSERT only leaves this helper, so a bad status skips the record checks but
		// not the caller's later checks.
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), TEXT("CIRCULAR_REFERENCE"));
		// The message must name both Blueprints, the one being placed and the one it would go
		// into.
		EXPECT_TEXT_CONTAINS(Text(Result(Reply), TEXT("message")), Placed->GetName());
		EXPECT_TEXT_CONTAINS(Text(Result(Reply), TEXT("message")), Into->GetName());
	}
}

TEST(NestedWidgetBlueprints, EditingAnInnerOneRebuildsWhatTheOuterOnesHold)
{
	// Three Blueprints with the same default root; distinct names keep their packages apart from
	// other tests.
	UWidgetBlueprint* Inner = MakeWidgetBlueprint(TEXT("WBP_DeepInner"));
	UWidgetBlueprint* Middle = MakeWidgetBlueprint(TEXT("WBP_DeepMiddle"));
	UWidgetBlueprint* Outer = MakeWidgetBlueprint(TEXT("WBP_DeepOuter"));
	// Inner goes into Middle and Middle into Outer, and Inner also goes straight into Outer, so
	// Outer holds Inner both one and two levels down.
	Nest(Middle, Inner, TEXT("InnerHere"));
	Nest(Outer, Middle, TEXT("MiddleHere"));
	Nest(Outer, Inner, TEXT("InnerToo"));

	// A variable widget gives each inner class a new member, so its instances need a new layout.
	EditOk(Inner, FString::Printf(TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"Label","parent":"%s","is_variable":true}])"), *RootOf(Inner)));
	// Middle changes after it already holds an Inner instance, and Outer holds a Middle instance,
	// so each level of nesting has a class that changed under it.
	EditOk(Middle, FString::Printf(TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"Caption","parent":"%s","is_variable":true}])"), *RootOf(Middle)));
	// This edit on Outer touches only InnerToo; the reply carries no save_error field when saving
	// Outer after the inner classes changed went through.
	const FReply Reply = EditOk(Outer, TEXT(R"([{"action":"set_widget_property","name":"InnerToo","properties":{"RenderOpacity":0.5}}])"));
	EXPECT_FALSE(Reply.Data()->HasField(TEXT("save_error"))) << TCHAR_TO_UTF8(*Reply.Body);

	// Each holder paired with the widget name of an instance it holds; together the pairs cover
	// every placed instance of Inner and Middle.
	for (const TPair<const UWidgetBlueprint*, const TCHAR*>& Held : {TPair<const UWidgetBlueprint*, const TCHAR*>(Middle, TEXT("InnerHere")),
			 TPair<const UWidgetBlueprint*, const TCHAR*>(Outer, TEXT("MiddleHere")), TPair<const UWidgetBlueprint*, const TCHAR*>(Outer, TEXT("InnerToo"))})
	{
		const UWidget* Instance = FindWidget(Held.Key, Held.Value);
		ASSERT_NE(Instance, nullptr) << TCHAR_TO_UTF8(Held.Value);
		EXPECT_FALSE(Instance->IsGarbage()) << TCHAR_TO_UTF8(Held.Value);
		// Inner instances must have Label and Middle instances must have Caption; the lookup
		// succeeds only if the instance's class has the member added after the instance was
		// placed.
		EXPECT_NE(Instance->GetClass()->FindPropertyByName(Instance->GetClass() == Inner->GeneratedClass ? TEXT("Label") : TEXT("Caption")), nullptr);
		// The slot and the panel both point at the living instance.
		ASSERT_NE(Instance->Slot, nullptr);
		// A slot still pointing at an old instance would fail here even when FindWidget returns
		// the new one.
		EXPECT_EQ(Instance->Slot->Content, Instance);
		EXPECT_TEXT_EQ(Instance->GetParent()->GetName(), RootOf(Held.Key));
	}
	// The opacity set in the last edit must survive on the instance that was rebuilt.
	EXPECT_FLOAT_EQ(FindWidget(Outer, TEXT("InnerToo"))->RenderOpacity, 0.5f);
	// The whole outer Blueprint reads back as text (what saving it does).
	FString Exported;
	// Text export walks every object under Outer; finding MiddleHere shows the nested instance is
	// reachable from the export.
	ObjectText::ExportObject(Outer, Exported);
	EXPECT_TEXT_CONTAINS(Exported, TEXT("MiddleHere"));
}

TEST(NestedWidgetBlueprints, RefusesANestingThatWouldContainItself)
{
	UWidgetBlueprint* P = MakeWidgetBlueprint(TEXT("WBP_CycleP"));
	UWidgetBlueprint* Q = MakeWidgetBlueprint(TEXT("WBP_CycleQ"));
	UWidgetBlueprint* R = MakeWidgetBlueprint(TEXT("WBP_CycleR"));
	// P sits in Q and Q in R, so placing P, Q or R into P would make P contain itself zero, one or
	// two levels down.
	Nest(Q, P, TEXT("PInQ"));
	Nest(R, Q, TEXT("QInR"));
	struct FCase
	{
		const TCHAR* Label;
		UWidgetBlueprint* Into;
		UWidgetBlueprint* Placed;
	};
	const FCase Cases[] = {
		{TEXT("into itself"), P, P},
		{TEXT("one deep"), P, Q},
		{TEXT("two deep"), P, R},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Label));
		// The add carries no name, and the snapshot must match afterwards, so the refusal has to
		// come before anything in the tree is touched.
		const FString Before = Snapshot(Case.Into);
		// Edit rather than EditOk, since the record is expected to fail.
		ExpectCircularRefusal(Edit(Case.Into, FString::Printf(TEXT(R"([{"action":"add_widget","class":"%s","parent":"%s"}])"), *PackageOf(Case.Placed), *RootOf(Case.Into))),
			Case.Into, Case.Placed);
		EXPECT_TEXT_EQ(Snapshot(Case.Into), Before);
	}
	// Replacing a widget with a class that holds the Blueprint is the same nesting.
	EditOk(P, FString::Printf(TEXT(R"([{"action":"add_widget","class":"Border","name":"Frame","parent":"%s"}])"), *RootOf(P)));
	// R holds Q, which holds P, so turning Frame into an R would put P inside itself two levels
	// down; Frame must still be a Border afterwards.
	ExpectCircularRefusal(Edit(P, FString::Printf(TEXT(R"([{"action":"replace_widget","name":"Frame","class":"%s"}])"), *PackageOf(R))), P, R);
	EXPECT_TEXT_EQ(FindWidget(P, TEXT("Frame"))->GetClass()->GetName(), TEXT("Border"));
}

TEST(NestedWidgetBlueprints, AnOuterOneLoadsItsInnerOnesFirst)
{
	UWidgetBlueprint* Inner = MakeWidgetBlueprint(TEXT("WBP_LoadInner"));
	UWidgetBlueprint* Middle = MakeWidgetBlueprint(TEXT("WBP_LoadMiddle"));
	UWidgetBlueprint* Outer = MakeWidgetBlueprint(TEXT("WBP_LoadOuter"));
	Nest(Middle, Inner, TEXT("InnerHere"));
	// Only the chain Inner in Middle in Outer is built here; the loader has to reach Inner through
	// Middle.
	Nest(Outer, Middle, TEXT("MiddleHere"));

	// The three files under a root of their own: none of their objects exists in memory there.
	const FSorvanScopedTempDir Folder("sorvan-nested-load");
	ASSERT_TRUE(Folder.IsValid());
	const FString Root = TEXT("/NestedLoad/");
	for (const UWidgetBlueprint* Blueprint : {Inner, Middle, Outer})
	{
		FString Text;
		// Each package file is read as a string, and every "/Game/" reference is rewritten to the
		// new root, so the copies point at one another rather than at the originals still in
		// memory.
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *FPackageName::LongPackageNameToFilename(PackageOf(Blueprint), FPackageName::GetAssetPackageExtension())));
		Text.ReplaceInline(TEXT("/Game/"), *Root, ESearchCase::CaseSensitive);
		// The files go under Folder/WidgetTests, so once the mount maps Root to Folder their
		// package names become /NestedLoad/WidgetTests/<name>.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *(Folder.Path / TEXT("WidgetTests") / Blueprint->GetName() + TEXT(".uasset"))));
	}
	FPackageName::RegisterMountPoint(Root, Folder.Path + TEXT("/"));

	const FString OuterPath = Root + TEXT("WidgetTests/") + Outer->GetName();
	// Only Outer is loaded by name; Middle and Inner can come in only through the references
	// inside Outer's file.
	UPackage* Loaded = LoadPackage(nullptr, *OuterPath, LOAD_None);
	// The mount is removed before any ASSERT can return, so a failed check leaves no mount point
	// registered for later tests.
	FPackageName::UnRegisterMountPoint(Root, Folder.Path + TEXT("/"));
	ASSERT_NE(Loaded, nullptr);
	const UWidgetBlueprint* LoadedOuter = Cast<UWidgetBlueprint>(Loaded->FindAssetInPackage());
	ASSERT_NE(LoadedOuter, nullptr);
	const UWidget* LoadedMiddle = FindWidget(LoadedOuter, TEXT("MiddleHere"));
	ASSERT_NE(LoadedMiddle, nullptr);
	// The class path must lie under the new root, which shows Middle's class came from the copied
	// file and not from the /Game original.
	EXPECT_TEXT_EQ(LoadedMiddle->GetClass()->GetPathName(), Root + TEXT("WidgetTests/") + Middle->GetName() + TEXT(".") + Middle->GetName() + TEXT("_C"));
	// Goes from the loaded class back to its Blueprint so that Middle's own tree can be searched.
	const UWidgetBlueprint* LoadedMiddleBlueprint = Cast<UWidgetBlueprint>(UBlueprint::GetBlueprintFromClass(LoadedMiddle->GetClass()));
	ASSERT_NE(LoadedMiddleBlueprint, nullptr);
	const UWidget* LoadedInner = FindWidget(LoadedMiddleBlueprint, TEXT("InnerHere"));
	ASSERT_NE(LoadedInner, nullptr);
	EXPECT_TEXT_EQ(LoadedInner->GetClass()->GetName(), Inner->GetName() + TEXT("_C"));
}

TEST(NestedWidgetBlueprints, SavingAnOuterOneSavesTheInnerOneItNames)
{
	UWidgetBlueprint* Inner = MakeWidgetBlueprint(TEXT("WBP_UnsavedInner"));
	UWidgetBlueprint* Outer = MakeWidgetBlueprint(TEXT("WBP_UnsavedOuter"));
	// The inner one exists only in memory, as if its file had never been written.
	const FString InnerFile = FPackageName::LongPackageNameToFilename(PackageOf(Inner), FPackageName::GetAssetPackageExtension());
	// Deleting the file leaves Inner only in memory; the ASSERT also requires that the file
	// existed beforehand.
	ASSERT_TRUE(IFileManager::Get().Delete(*InnerFile));
	Inner->GetOutermost()->SetDirtyFlag(true);

	// Outer now names Inner's package, so saving Outer after this edit involves an Inner that has
	// no file.
	const FReply Reply = EditOk(Outer, FString::Printf(TEXT(R"([{"action":"add_widget","class":"%s","name":"Nested","parent":"%s"}])"), *PackageOf(Inner), *RootOf(Outer)));
	EXPECT_FALSE(Reply.Data()->HasField(TEXT("save_error"))) << TCHAR_TO_UTF8(*Reply.Body);
	// The package must be on disk again and no longer dirty, meaning the edit on Outer also wrote
	// Inner.
	EXPECT_TRUE(FPackageName::DoesPackageExist(PackageOf(Inner)));
	EXPECT_FALSE(Inner->GetOutermost()->IsDirty());
}
