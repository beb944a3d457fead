/*
 * Checks that the HTTP routes of the tool server answer the same as the handlers called
 * in-process, and how a failed package save shows in a manage_blueprint reply. The first test
 * sends each case's body both as a POST to a test module server and through Call, then compares
 * the status and the exact body bytes. The second test makes the copied Blueprint's package file
 * read-only around one batch and restores it right after. Both tests start from CopySample, so
 * each works on its own fresh, saved copy under /Game/StructureTests.
 */
#include "StructureTestWorld.h"

#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Misc/PackageName.h"
#include "SorvanTestModuleServer.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace StructureTest;

// The routes answer exactly what the in-process calls answer, failures and statuses included.
TEST(StructureRoutes, HttpAndInProcessCallsAgree)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	FSorvanTestModuleServer Server("structure-home");
	const FString Path = Copy->GetPathName();
	struct FCase
	{
		const char* Route;
		FSorvanixModule::FToolHandler Handler;
		FString Body;
	};
	// The cases mix a found and a not-found operation in one batch, a Blueprint path that does not
	// exist, and BPFL_DemoLibrary given to the components tool, so error statuses and error bodies
	// are compared as well as successes.
	const FCase Cases[] = {
		{"/api/v1/manage_blueprint", &FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\": \"get_class_default\", \"property\": \"JumpMaxCount\"}, {\"action\": \"get_class_default\"}]}"), *Path)},
		{"/api/v1/manage_components", &FSorvanixModule::HandleManageComponents,
			FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\": \"get_animation\", \"name\": \"Mesh\"}, {\"action\": \"get_component_property\", \"name\": \"Nope\"}]}"), *Path)},
		{"/api/v1/manage_blueprint", &FSorvanixModule::HandleManageBlueprint, TEXT("{\"blueprint\": \"/Game/Nowhere/BP_None\", \"operations\": []}")},
		{"/api/v1/manage_components", &FSorvanixModule::HandleManageComponents, TEXT("{\"blueprint\": \"/Game/Blueprints/BPFL_DemoLibrary\", \"operations\": []}")},
	};
	for (const FCase& Case : Cases)
	{
		// Both sides are compared as UTF-8 bytes, so any difference in whitespace, key order or
		// escaping between the route and the in-process reply fails the case.
		const std::pair<int, std::string> OverHttp = Server.Post(Case.Route, ToUtf8(Case.Body));
		const FReply InProcess = Call(Case.Handler, Case.Body);
		EXPECT_EQ(OverHttp.first, InProcess.Status) << Case.Route;
		EXPECT_EQ(OverHttp.second, ToUtf8(InProcess.Body)) << Case.Route;
	}
}

// A save that fails is reported in the reply; the change stays in memory.
TEST(StructureRoutes, ReadOnlyPackageFileIsReportedAsNotSaved)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	const FString File = FPackageName::LongPackageNameToFilename(Copy->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	// 0444 leaves the package file readable but not writable, so the save after the batch fails;
	// the assertion stops the test if chmod fails, because the checks below would then prove
	// nothing.
	ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*File), 0444), 0);
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[{\"action\": \"add_variable\", \"name\": \"Kept\", \"type\": \"bool\"}]"));
	::chmod(TCHAR_TO_UTF8(*File), 0644);
	ASSERT_TRUE(Reply.Data().IsValid()) << ToUtf8(Reply.Body);
	ASSERT_TRUE(Reply.Data()->HasField(TEXT("saved"))) << ToUtf8(Reply.Body);
	EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("saved")));
	EXPECT_TEXT_CONTAINS(Reply.DataText(TEXT("save_error")), TEXT("read-only"));
	// The package stays dirty and the variable is found, so the batch was applied in memory even
	// though it was not written to disk.
	EXPECT_TRUE(Copy->GetOutermost()->IsDirty());
	EXPECT_NE(FBlueprintEditorUtils::FindNewVariableIndex(Copy, FName(TEXT("Kept"))), INDEX_NONE);
}
