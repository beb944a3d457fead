/*
 * Tests the material read tools: describe_material returns a material's or function's whole graph,
 * and material_overview returns its settings and parameters. Each test builds assets with the
 * MaterialTest helpers and sends a JSON body to a handler through MaterialTest::Call. It then
 * picks fields out of the reply's data with Records and Entry. FWorkingCopyEditor is registered as
 * the material editor so that one test can check that reads and edits reach the open editor's
 * copy, and that replies still name the asset.
 */
#include "Engine/Texture.h"
#include "IMaterialEditor.h"
#include "MaterialTestWorld.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MaterialEditingLibrary.h"
#include "Templates/Casts.h"

#include <gtest/gtest.h>

namespace
{
	using MaterialTest::FReply;

	// Wraps the path in a {"material":"<path>"} body for the describe handler; Overview below does
	// the same for the overview handler.
	FReply Describe(const FString& Material)
	{
		return MaterialTest::Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT("{\"material\":\"%s\"}"), *Material));
	}

	FReply Overview(const FString& Material)
	{
		return MaterialTest::Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT("{\"material\":\"%s\"}"), *Material));
	}

	// Returns the first record in the List array whose "name" equals Name. Returns null when
	// nothing matches or the list is absent, because Records then yields an empty array. FString
	// equality ignores case.
	TSharedPtr<FJsonObject> Entry(const FReply& Reply, const TCHAR* List, const TCHAR* Name)
	{
		for (const TSharedPtr<FJsonObject>& Record : MaterialTest::Records(Reply, List))
		{
			if (Record->GetStringField(TEXT("name")) == Name)
			{
				return Record;
			}
		}
		return nullptr;
	}

	/** An editor that works on its own copy of the material, as the material editor does until the user applies. */
	class FWorkingCopyEditor final : public IMaterialEditor
	{
	public:
		// Asset is the only object reported by GetEditingObjects, while GetMaterialInterface hands
		// back Copy. The working-copy test depends on this split: it expects edits to land in Copy
		// and the asset to stay empty.
		FWorkingCopyEditor(UObject* Asset, UMaterial* InCopy)
			: Copy(InCopy)
		{
			Editing.Add(Asset);
		}
		virtual FName GetEditorName() const override { return FName(TEXT("MaterialEditor")); }
		virtual void FocusWindow(UObject*) override {}
		virtual bool CloseWindow() override { return true; }
		virtual const TArray<UObject*>& GetEditingObjects() const override { return Editing; }
		virtual double GetLastActivationTime() const override { return 0.0; }
		virtual UMaterialInterface* GetMaterialInterface() const override { return Copy; }
		// Each of the three refresh hooks bumps Refreshes, so a test can count the notifications
		// one edit sends; a single node creation is expected to make 3.
		virtual void UpdateMaterialAfterGraphChange() override { ++Refreshes; }
		virtual void NotifyExternalMaterialChange() override { ++Refreshes; }
		virtual void ForceRefreshExpressionPreviews() override { ++Refreshes; }

		UMaterial* Copy;
		TArray<UObject*> Editing;
		int32 Refreshes = 0;
	};

	TEST(DescribeMaterial, AFunctionByItsPackagePathWithItsInterfaceAndGraph)
	{
		UMaterialFunction* Function = MaterialTest::NewFunction(TEXT("MF_Read"));
		// Builds Input -> Multiply -> Output inside the function, which gives three expressions
		// for both the graph list and the overview's count.
		auto* Input = Cast<UMaterialExpressionFunctionInput>(UMaterialEditingLibrary::CreateMaterialExpressionInFunction(Function, UMaterialExpressionFunctionInput::StaticClass()));
		auto* Multiply = Cast<UMaterialExpressionMultiply>(UMaterialEditingLibrary::CreateMaterialExpressionInFunction(Function, UMaterialExpressionMultiply::StaticClass()));
		auto* Output = Cast<UMaterialExpressionFunctionOutput>(UMaterialEditingLibrary::CreateMaterialExpressionInFunction(Function, UMaterialExpressionFunctionOutput::StaticClass()));
		Input->Description = TEXT("Colour in");
		Multiply->A.Connect(0, Input);
		Output->A.Connect(0, Multiply);

		const FReply Described = Describe(TEXT("/Game/MaterialTests/MF_Read"));
		ASSERT_EQ(Described.Status, 200) << TCHAR_TO_UTF8(*Described.Body);
		EXPECT_TEXT_EQ(Described.DataText(TEXT("type")), TEXT("material_function"));
		// A function reply is expected to carry neither a material description nor an editor_open
		// flag, unlike a base material, which reports editor_open.
		EXPECT_FALSE(Described.Data()->HasField(TEXT("description")));
		EXPECT_FALSE(Described.Data()->HasField(TEXT("editor_open")));
		const TSharedPtr<FJsonObject> In = MaterialTest::Records(Described, TEXT("function_inputs"))[0];
		EXPECT_TEXT_EQ(In->GetStringField(TEXT("id")), Input->GetName());
		// No input type is set, so this is the type the reply shows for a new function input.
		EXPECT_TEXT_EQ(In->GetStringField(TEXT("input_type")), TEXT("FunctionInput_Vector3"));
		EXPECT_TEXT_EQ(In->GetStringField(TEXT("description")), TEXT("Colour in"));
		EXPECT_FALSE(MaterialTest::Records(Described, TEXT("function_outputs"))[0]->HasField(TEXT("description")));
		EXPECT_EQ(MaterialTest::Records(Described, TEXT("expressions")).Num(), 3);

		// The overview gives only expression_count, 3 here, and leaves out the expression list
		// that describe returns.
		const FReply Summary = Overview(TEXT("/Game/MaterialTests/MF_Read"));
		EXPECT_EQ(Summary.Data()->GetNumberField(TEXT("expression_count")), 3);
		EXPECT_FALSE(Summary.Data()->HasField(TEXT("expressions")));
	}

	TEST(DescribeMaterial, RootConnectionsFollowTheTableOrderAndNameTheOutput)
	{
		UMaterial* Material = MaterialTest::NewMaterial(TEXT("M_Roots"));
		auto* Tint = MaterialTest::Add<UMaterialExpressionVectorParameter>(Material);
		auto* One = MaterialTest::Add<UMaterialExpressionConstant>(Material);
		// Wired in the reverse of the table's order.
		Material->FrontMaterial.Connect(0, One);
		Material->Displacement.Connect(0, One);
		Material->EmissiveColor.Connect(0, Tint);
		// Output index 2 of the vector parameter is expected to read back as "G", while
		// connections from output 0 read "None".
		Material->Anisotropy.Connect(2, Tint);

		const FReply Reply = Describe(Material->GetPathName());
		TArray<FString> Order;
		for (const TSharedPtr<FJsonObject>& Root : MaterialTest::Records(Reply, TEXT("root_connections")))
		{
			Order.Add(Root->GetStringField(TEXT("property")) + TEXT(":") + Root->GetStringField(TEXT("from_output")));
		}
		// Whatever the wiring order, the reply lists root connections in this fixed property
		// order.
		EXPECT_TEXT_EQ(FString::Join(Order, TEXT(",")), TEXT("Anisotropy:G,EmissiveColor:None,Displacement:None,FrontMaterial:None"));
		// No editor was opened for this material, so the flag is present and false.
		EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("editor_open")));
	}

	TEST(MaterialOverview, InstanceValuesBesideTheParentsAndOverrideState)
	{
		UMaterial* Base = MaterialTest::NewMaterial(TEXT("M_ParamBase"));
		auto* Rough = MaterialTest::Add<UMaterialExpressionScalarParameter>(Base);
		Rough->ParameterName = TEXT("Rough");
		Rough->DefaultValue = 1.0f;
		// Keeps the default parameter name "Param" and has no texture, so its value below is
		// expected to be JSON null.
		MaterialTest::Add<UMaterialExpressionTextureSampleParameter2D>(Base);
		auto* Switch = MaterialTest::Add<UMaterialExpressionStaticSwitchParameter>(Base);
		Switch->ParameterName = TEXT("UseDetail");
		UMaterialInstanceConstant* Instance = MaterialTest::NewInstance(TEXT("MI_Param"), Base);
		// Only Rough is overridden; the static switch keeps its parent's value.
		Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Rough")), 0.3f);
		// Made with a null parent, so its overview has no parent field and no inherited
		// parameters.
		UMaterialInstanceConstant* Orphan = MaterialTest::NewInstance(TEXT("MI_Orphan"), nullptr);

		const FReply Reply = Overview(Instance->GetPathName());
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("type")), TEXT("material_instance"));
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("parent")), Base->GetPathName());
		const TSharedPtr<FJsonObject> Scalar = Entry(Reply, TEXT("scalar_parameters"), TEXT("Rough"));
		ASSERT_TRUE(Scalar.IsValid());
		EXPECT_NEAR(Scalar->GetNumberField(TEXT("value")), 0.3, 1e-4);
		// The instance's 0.3 is reported next to the base default of 1.0 as parent_value.
		EXPECT_TRUE(Scalar->GetBoolField(TEXT("overridden")));
		EXPECT_NEAR(Scalar->GetNumberField(TEXT("parent_value")), 1.0, 1e-4);
		const TSharedPtr<FJsonObject> Texture = Entry(Reply, TEXT("texture_parameters"), TEXT("Param"));
		ASSERT_TRUE(Texture.IsValid());
		EXPECT_TRUE(Texture->TryGetField(TEXT("value"))->IsNull());
		EXPECT_FALSE(Entry(Reply, TEXT("static_switch_parameters"), TEXT("UseDetail"))->GetBoolField(TEXT("overridden")));

		const FReply Lone = Overview(Orphan->GetPathName());
		EXPECT_FALSE(Lone.Data()->HasField(TEXT("parent")));
		EXPECT_EQ(MaterialTest::Records(Lone, TEXT("scalar_parameters")).Num(), 0);

		const FReply OfBase = Overview(Base->GetPathName());
		EXPECT_TEXT_EQ(OfBase.DataText(TEXT("shading_model")), TEXT("MSM_DefaultLit"));
		EXPECT_TEXT_EQ(OfBase.DataText(TEXT("blend_mode")), TEXT("BLEND_Opaque"));
		// On a base material, parameter entries have no "overridden" field, and a list with no
		// entries comes back empty.
		EXPECT_FALSE(Entry(OfBase, TEXT("scalar_parameters"), TEXT("Rough"))->HasField(TEXT("overridden")));
		EXPECT_EQ(MaterialTest::Records(OfBase, TEXT("vector_parameters")).Num(), 0);
	}

	TEST(MaterialOverview, AnEmptyShadingModelSetReadsNone)
	{
		UMaterial* Material = MaterialTest::NewMaterial(TEXT("M_NoModel"));
		// A default-constructed shading model field holds no models, and the overview renders that
		// as "None".
		Material->ShadingModels = FMaterialShadingModelField();
		EXPECT_TEXT_EQ(Overview(Material->GetPathName()).DataText(TEXT("shading_model")), TEXT("None"));
	}

	TEST(ReadMaterial, RefusalsCarryTheirStatus)
	{
		UMaterial* Base = MaterialTest::NewMaterial(TEXT("M_RefusedBase"));
		UMaterialInstanceConstant* Instance = MaterialTest::NewInstance(TEXT("MI_Refused"), Base);
		// Each case pairs a handler and body with the expected HTTP-like status and error code. An
		// instance sent to describe is refused with 422, while a blank path counts as not found.
		const struct
		{
			FSorvanixModule::FToolHandler Handler;
			FString Body;
			int32 Status;
			const TCHAR* Code;
		} Cases[] = {
			{&FSorvanixModule::HandleDescribeMaterial, TEXT("{\"material\":\"/Game/Nope/M_Nope\"}"), 404, TEXT("MATERIAL_NOT_FOUND")},
			{&FSorvanixModule::HandleMaterialOverview, TEXT("{\"material\":\"   \"}"), 404, TEXT("MATERIAL_NOT_FOUND")},
			{&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT("{\"material\":\"%s\"}"), *Instance->GetPathName()), 422, TEXT("NOT_A_BASE_MATERIAL")},
			{&FSorvanixModule::HandleDescribeMaterial, TEXT("{}"), 400, TEXT("MISSING_FIELD")},
			{&FSorvanixModule::HandleMaterialOverview, TEXT("not json"), 400, TEXT("INVALID_JSON")},
		};
		for (const auto& Case : Cases)
		{
			const FReply Reply = MaterialTest::Call(Case.Handler, Case.Body);
			// Prints the body on failure to show which case broke.
			EXPECT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(*Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		}
	}

	TEST(MaterialWorkingCopy, ReadsAndEditsGoToTheOpenEditorsCopyAndRepliesNameTheAsset)
	{
		UMaterial* Asset = MaterialTest::NewMaterial(TEXT("M_Open"));
		UMaterial* Copy = MaterialTest::NewMaterial(TEXT("M_Open_WorkingCopy"));
		MaterialTest::Add<UMaterialExpressionTime>(Copy);
		UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
		TSharedPtr<FWorkingCopyEditor> Editor;
		// While registered, this factory makes every opened material editor an FWorkingCopyEditor
		// over Copy. Editor is captured by reference so the test can read Refreshes afterwards.
		Editors->RegisterEditorFactory(UMaterial::StaticClass(), [&](UObject* Opened) {
			Editor = MakeShared<FWorkingCopyEditor>(Opened, Copy);
			return TSharedPtr<IAssetEditorInstance>(Editor);
		});
		ASSERT_TRUE(Editors->OpenEditorForAsset(Asset));

		const FReply Described = Describe(Asset->GetPathName());
		EXPECT_TRUE(Described.Data()->GetBoolField(TEXT("editor_open")));
		EXPECT_TEXT_EQ(Described.DataText(TEXT("material")), Asset->GetPathName());
		// The single Time node comes from the copy; the asset itself has no expressions.
		EXPECT_EQ(MaterialTest::Records(Described, TEXT("expressions")).Num(), 1);
		const FReply Created = MaterialTest::Call(&FSorvanixModule::HandleCreateMaterialExpression,
			FString::Printf(TEXT("{\"material\":\"%s\",\"node\":\"Multiply\"}"), *Asset->GetPathName()));
		EXPECT_EQ(Created.Status, 200);
		// The new Multiply went into the copy (now 2 nodes) while the asset still has 0, even
		// though the request named the asset.
		EXPECT_EQ(Copy->GetExpressions().Num(), 2);
		EXPECT_EQ(Asset->GetExpressions().Num(), 0);
		EXPECT_EQ(Editor->Refreshes, 3);

		Editors->CloseAllEditorsForAsset(Asset);
		// Unregistering before reopening makes the next open use the host's own editor for the
		// asset.
		Editors->UnregisterEditorFactory(UMaterial::StaticClass());
		// The host's plain asset view holds no copy: the asset itself is read.
		ASSERT_TRUE(Editors->OpenEditorForAsset(Asset));
		const FReply Plain = Describe(Asset->GetPathName());
		EXPECT_FALSE(Plain.Data()->GetBoolField(TEXT("editor_open")));
		// Zero expressions here shows the asset was read, not the copy.
		EXPECT_EQ(MaterialTest::Records(Plain, TEXT("expressions")).Num(), 0);
		Editors->CloseAllEditorsForAsset(Asset);
	}
}
