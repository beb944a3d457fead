/*
 * Tests the material editing handlers. HandleEditMaterial runs a batch of operations
 * (set_property, connect, disconnect, delete_node) and reports one record per operation, while
 * HandleCreateMaterialExpression adds single nodes. Edit wraps a material path and an operations
 * array into a request body, and FTinted builds a three-node material whose Wire batch is the
 * common first edit. Tests inspect the graph through the expression pointers and compare Describe
 * text to prove that rollback and undo restore the exact state. They compare undo depth to prove
 * that refused or rolled-back requests leave no undo step. Each parameterised case runs one
 * operation and then a connect that must still succeed.
 */
#include "MaterialTestWorld.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialExpressions.h"
#include "SorvanTestContent.h"
#include "Templates/Casts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	using MaterialTest::FReply;

	// Operations is inserted as raw JSON text, so callers pass a JSON array string; "atomic" is
	// sent every time, false unless asked.
	FReply Edit(const UMaterial* Material, const FString& Operations, bool bAtomic = false)
	{
		return MaterialTest::Call(&FSorvanixModule::HandleEditMaterial,
			FString::Printf(TEXT("{\"material\":\"%s\",\"atomic\":%s,\"operations\":%s}"), *Material->GetPathName(), bAtomic ? TEXT("true") : TEXT("false"), *Operations));
	}

	/** A vector and a scalar parameter multiplied into base colour, with a spare constant. */
	struct FTinted
	{
		UMaterial* Material = nullptr;
		UMaterialExpressionConstant3Vector* Colour = nullptr;
		UMaterialExpressionScalarParameter* Strength = nullptr;
		UMaterialExpressionMultiply* Multiply = nullptr;

		// The nodes are made unconnected, and Wire supplies the links.
		explicit FTinted(const TCHAR* Name)
		{
			Material = MaterialTest::NewMaterial(Name);
			Colour = MaterialTest::Add<UMaterialExpressionConstant3Vector>(Material, -400, 0);
			Strength = MaterialTest::Add<UMaterialExpressionScalarParameter>(Material, -400, 200);
			Multiply = MaterialTest::Add<UMaterialExpressionMultiply>(Material, -200, 0);
		}

		// Sets the colour to red, feeds the colour into A and the scalar into B of the multiply,
		// then the multiply into BaseColor; every node is addressed by its object name.
		FString Wire() const
		{
			return FString::Printf(TEXT(R"([{"action":"set_property","node":"%s","property":"Constant","value":[1,0,0]},
				{"action":"connect","from_node":"%s","to_node":"%s","to_input":"A"},
				{"action":"connect","from_node":"%s","to_node":"%s","to_input":"B"},
				{"action":"connect","from_node":"%s","to_property":"BaseColor"}])"),
				*Colour->GetName(), *Colour->GetName(), *Multiply->GetName(), *Strength->GetName(), *Multiply->GetName(), *Multiply->GetName());
		}
	};

	TEST(EditMaterial, ABatchMultipliesAVectorIntoBaseColourAndCompilesClean)
	{
		FTinted Tinted(TEXT("M_Batch"));
		const FReply Reply = Edit(Tinted.Material, Tinted.Wire());
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("failures")), 0);
		EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compiled")));
		EXPECT_EQ(Tinted.Material->BaseColor.Expression, Tinted.Multiply);
		EXPECT_EQ(Tinted.Multiply->A.Expression, Tinted.Colour);
		// The three values sent become RGB, and alpha stays 1.
		EXPECT_EQ(Tinted.Colour->Constant, FLinearColor(1, 0, 0, 1));
	}

	TEST(EditMaterial, LaterOperationsFindExpressionsInAnyLetterCaseAndNotOnceDeleted)
	{
		FTinted Tinted(TEXT("M_Names"));
		const FString Colour = Tinted.Colour->GetName();
		// The first connect uses the colour's name in upper case and the multiply's name in lower
		// case; after the delete, the same colour name must no longer resolve.
		const FString Operations = FString::Printf(TEXT(R"([{"action":"connect","from_node":"%s","to_node":"%s","to_input":"A"},
			{"action":"delete_node","node":"%s"},
			{"action":"connect","from_node":"%s","to_node":"%s","to_input":"B"},
			{"action":"connect","from_node":"%s","to_node":"%s","to_input":"B"}])"),
			*Colour.ToUpper(), *Tinted.Multiply->GetName().ToLower(), *Colour, *Colour, *Tinted.Multiply->GetName(), *Tinted.Strength->GetName(), *Tinted.Multiply->GetName());
		const FReply Reply = Edit(Tinted.Material, Operations);
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		const TArray<TSharedPtr<FJsonValue>> Records = Reply.Data()->GetArrayField(TEXT("operations"));
		ASSERT_EQ(Records.Num(), 4);
		EXPECT_TRUE(Records[0]->AsObject()->GetBoolField(TEXT("success")));
		EXPECT_TRUE(Records[1]->AsObject()->GetBoolField(TEXT("success")));
		// The error quotes the name as the operation sent it.
		EXPECT_TEXT_EQ(Records[2]->AsObject()->GetStringField(TEXT("error")), FString::Printf(TEXT("from_node '%s' not found"), *Colour));
		EXPECT_TRUE(Records[3]->AsObject()->GetBoolField(TEXT("success")));
		EXPECT_EQ(Tinted.Multiply->B.Expression, Tinted.Strength);
		// Deleting the colour node also cleared the multiply's A input that the first operation
		// had set.
		EXPECT_EQ(Tinted.Multiply->A.Expression, nullptr);
	}

	TEST(EditMaterial, AnAtomicFailureLeavesTheMaterialIdenticalAndNoUndoStep)
	{
		FTinted Tinted(TEXT("M_Atomic"));
		// Wiring first gives the batch below links to remove and a colour node to delete.
		ASSERT_EQ(Edit(Tinted.Material, Tinted.Wire()).Status, 200);
		const FString Before = MaterialTest::Describe(Tinted.Material);
		const int32 Depth = MaterialTest::GetUndoDepth();
		// Every kind of change, then a failure: all of it must go.
		const FString Operations = FString::Printf(TEXT(R"([{"action":"set_property","node":"%s","property":"DefaultValue","value":0.25},
			{"action":"disconnect","to_property":"BaseColor"},
			{"action":"connect","from_node":"%s","to_node":"%s","to_input":"B"},
			{"action":"delete_node","node":"%s"},
			{"action":"connect","from_node":"Nope","to_property":"Roughness"}])"),
			*Tinted.Strength->GetName(), *Tinted.Colour->GetName(), *Tinted.Multiply->GetName(), *Tinted.Colour->GetName());
		// With atomic set, the failing last operation takes back the four changes before it, and
		// the reply reports status rolled_back with applied false.
		const FReply Reply = Edit(Tinted.Material, Operations, true);
		ASSERT_EQ(Reply.Status, 200);
		EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("applied")));
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("status")), TEXT("rolled_back"));
		EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("failures")), 1);
		EXPECT_FALSE(Reply.Data()->HasField(TEXT("compile_errors")));
		EXPECT_TEXT_EQ(MaterialTest::Describe(Tinted.Material), Before);
		// Checked directly as well as through Describe: the 0.25 that was set was taken back,
		// leaving the value at 0.
		EXPECT_EQ(Tinted.Strength->DefaultValue, 0.0f);
		// Equal depth means the rolled-back batch left no undo transaction.
		EXPECT_EQ(MaterialTest::GetUndoDepth(), Depth);
	}

	// Two batches make two undo steps: undo returns first to the wired state and then to the fresh
	// nodes, and redo replays them in the same order.
	TEST(EditMaterial, UndoRestoresABatchExactlyAndRedoReappliesIt)
	{
		FTinted Tinted(TEXT("M_Undo"));
		const FString Before = MaterialTest::Describe(Tinted.Material);
		ASSERT_EQ(Edit(Tinted.Material, Tinted.Wire()).Status, 200);
		const FString ForwardWithDelete = FString::Printf(TEXT(R"([{"action":"delete_node","node":"%s"}])"), *Tinted.Strength->GetName());
		const FString Wired = MaterialTest::Describe(Tinted.Material);
		ASSERT_EQ(Edit(Tinted.Material, ForwardWithDelete).Status, 200);
		const FString Deleted = MaterialTest::Describe(Tinted.Material);

		ASSERT_TRUE(MaterialTest::Undo());
		EXPECT_TEXT_EQ(MaterialTest::Describe(Tinted.Material), Wired);
		ASSERT_TRUE(MaterialTest::Undo());
		EXPECT_TEXT_EQ(MaterialTest::Describe(Tinted.Material), Before);
		ASSERT_TRUE(MaterialTest::Redo());
		EXPECT_TEXT_EQ(MaterialTest::Describe(Tinted.Material), Wired);
		ASSERT_TRUE(MaterialTest::Redo());
		EXPECT_TEXT_EQ(MaterialTest::Describe(Tinted.Material), Deleted);
	}

	struct FOperationCase
	{
		// Used by the instantiation's name generator to name each instance in the test output.
		const char* Label;
		/** The operation; {A} {M} {C} stand for the Add, Multiply and Constant expressions' ids. */
		const TCHAR* Operation;
		/** Empty when it must succeed, else the whole error text ({M} replaced). */
		const TCHAR* Error;
	};

	class EditMaterialOperation : public ::testing::TestWithParam<FOperationCase>
	{
	};

	TEST_P(EditMaterialOperation, RecordsItsOutcomeAndTheBatchGoesOn)
	{
		// Every instance needs its own material, so the counter gives the names M_Op1, M_Op2 and
		// so on.
		static int32 Counter = 0;
		UMaterial* Material = MaterialTest::NewMaterial(FString::Printf(TEXT("M_Op%d"), ++Counter));
		auto* Multiply = MaterialTest::Add<UMaterialExpressionMultiply>(Material);
		auto* Constant = MaterialTest::Add<UMaterialExpressionConstant>(Material);
		auto* Mask = MaterialTest::Add<UMaterialExpressionComponentMask>(Material);
		// Replaces {M}, {C} and {K} with the names of the multiply, the constant and the component
		// mask, in both the operation text and the expected error.
		auto Fill = [&](const TCHAR* Text) {
			return FString(Text).Replace(TEXT("{M}"), *Multiply->GetName()).Replace(TEXT("{C}"), *Constant->GetName()).Replace(TEXT("{K}"), *Mask->GetName());
		};
		// The operation under test is followed by connecting the constant to Metallic, so every
		// case also shows that the batch goes on after its outcome.
		const FReply Reply = Edit(Material, FString::Printf(TEXT("[%s,{\"action\":\"connect\",\"from_node\":\"%s\",\"to_property\":\"Metallic\"}]"),
			*Fill(GetParam().Operation), *Constant->GetName()));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		const TArray<TSharedPtr<FJsonObject>> Records = MaterialTest::Records(Reply, TEXT("operations"));
		ASSERT_EQ(Records.Num(), 2);
		const FString Expected = Fill(GetParam().Error);
		// An empty expected error means the operation must succeed; TryGet leaves Error empty when
		// a record has no error field.
		EXPECT_EQ(Records[0]->GetBoolField(TEXT("success")), Expected.IsEmpty());
		FString Error;
		Records[0]->TryGetStringField(TEXT("error"), Error);
		EXPECT_TEXT_EQ(Error, Expected);
		EXPECT_TRUE(Records[1]->GetBoolField(TEXT("success")));
		EXPECT_EQ(Material->Metallic.Expression, Constant);
	}

	// "EmptyToPropertyWins" shows that to_property is used over to_node even when it is empty.
	// "FromOutputIndexOutOfRange" shows that a constant has only output 0. "UnnamedInputListed"
	// shows that a component mask's single input has an empty name.
	INSTANTIATE_TEST_SUITE_P(Actions, EditMaterialOperation,
		::testing::Values(FOperationCase{"NotAnObject", TEXT("5"), TEXT("operation is not an object")},
			FOperationCase{"UnknownAction", TEXT(R"({"action":"move_node"})"), TEXT("unknown action 'move_node'")},
			FOperationCase{"ActionInUpperCase", TEXT(R"({"action":"CONNECT","from_node":"{C}","to_node":"{M}","to_input":"b"})"), TEXT("")},
			FOperationCase{"FromNodeFirst", TEXT(R"({"action":"connect","from_node":"Nope","to_node":"Nope"})"), TEXT("from_node 'Nope' not found")},
			FOperationCase{"EmptyToPropertyWins", TEXT(R"({"action":"connect","from_node":"{C}","to_property":"","to_node":"{M}"})"), TEXT("unknown material property ''")},
			FOperationCase{"FromOutputByIndex", TEXT(R"({"action":"connect","from_node":"{K}","from_output":0,"to_node":"{M}","to_input":"A"})"), TEXT("")},
			FOperationCase{"FromOutputIndexOutOfRange", TEXT(R"({"action":"connect","from_node":"{C}","from_output":3,"to_node":"{M}","to_input":"A"})"),
				TEXT("'from_output' must be between 0 and 0 (got 3)")},
			FOperationCase{"PropertyInLowerCase", TEXT(R"({"action":"connect","from_node":"{C}","to_property":"basecolor"})"), TEXT("")},
			FOperationCase{"RejectedInput", TEXT(R"({"action":"connect","from_node":"{C}","to_node":"{M}","to_input":"Z"})"),
				TEXT("connection rejected (to_input='Z'). Valid inputs on '{M}': [0] \"A\", [1] \"B\". Verify from_output and value types too.")},
			FOperationCase{"UnnamedInputListed", TEXT(R"({"action":"disconnect","to_node":"{K}","to_input":"X"})"),
				TEXT("input 'X' not found on '{K}'. Valid inputs: [0] \"\" (unnamed \u2014 pass to_input:\"\")")},
			FOperationCase{"DisconnectOfAnOpenInput", TEXT(R"({"action":"disconnect","to_node":"{M}"})"), TEXT("")},
			FOperationCase{"NodeBeforeValue", TEXT(R"({"action":"set_property","node":"Nope","property":"R"})"), TEXT("node 'Nope' not found")},
			FOperationCase{"ValueRequired", TEXT(R"({"action":"set_property","node":"{C}","property":"R"})"), TEXT("'value' is required for set_property")},
			FOperationCase{"UnsupportedKindGoesOn", TEXT(R"({"action":"set_property","node":"{C}","property":"Nope","value":1})"),
				TEXT("'MaterialExpressionConstant' has no property 'Nope'")},
			FOperationCase{"DeleteUnknown", TEXT(R"({"action":"delete_node","node":"Nope"})"), TEXT("node 'Nope' not found")}),
		[](const ::testing::TestParamInfo<FOperationCase>& Info) { return std::string(Info.param.Label); });

	TEST(EditMaterial, RequestRefusals)
	{
		UMaterial* Base = MaterialTest::NewMaterial(TEXT("M_EditRefusals"));
		// Made in an /Engine/ package, so an edit of it is refused as out of scope.
		UMaterial* Outside = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(TEXT("/Engine/MaterialTests/M_Engine"), UMaterial::StaticClass()));
		const struct
		{
			// A missing material field and an empty operations list are both MISSING_FIELD (400),
			// an unknown path is 404, and the /Engine/ material is 403.
			FString Body;
			int32 Status;
			const TCHAR* Code;
		} Cases[] = {
			{TEXT("{\"operations\":[{}]}"), 400, TEXT("MISSING_FIELD")},
			{FString::Printf(TEXT("{\"material\":\"%s\",\"operations\":[]}"), *Base->GetPathName()), 400, TEXT("MISSING_FIELD")},
			{TEXT("{\"material\":\"/Game/Nope\",\"operations\":[{}]}"), 404, TEXT("MATERIAL_NOT_FOUND")},
			{FString::Printf(TEXT("{\"material\":\"%s\",\"operations\":[{\"action\":\"delete_node\"}]}"), *Outside->GetPathName()), 403, TEXT("OUT_OF_SCOPE")},
		};
		for (const auto& Case : Cases)
		{
			const FReply Reply = MaterialTest::Call(&FSorvanixModule::HandleEditMaterial, Case.Body);
			EXPECT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(*Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		}
	}

	// The engine keys parameters by name without letter case: a parameter name another parameter
	// holds in another case is refused, by create and by rename; the very same name is one parameter
	// shared by both nodes, as the editor allows.
	TEST(MaterialParameterNames, DifferingOnlyInLetterCaseAreRefused)
	{
		UMaterial* Material = MaterialTest::NewMaterial(TEXT("M_ParameterNames"));
		auto Create = [&](const TCHAR* Name) {
			return MaterialTest::Call(&FSorvanixModule::HandleCreateMaterialExpression,
				FString::Printf(TEXT("{\"material\":\"%s\",\"node\":\"ScalarParameter\",\"parameter_name\":\"%s\"}"), *Material->GetPathName(), Name));
		};
		const FReply First = Create(TEXT("Rough"));
		ASSERT_EQ(First.Status, 200);
		// The expected message quotes the first node's id and the name it already holds.
		const FString Held = FString::Printf(TEXT("the material already has the parameter 'Rough' (node %s); ")
			TEXT("parameter names that differ only in letter case are one parameter to the engine, so use 'Rough' to share it or another name"), *First.DataText(TEXT("id")));
		// The same name in the same case is accepted, and both nodes share one parameter.
		const FReply Shared = Create(TEXT("Rough"));
		ASSERT_EQ(Shared.Status, 200) << TCHAR_TO_UTF8(*Shared.Body);
		// The depth is taken after the accepted create, so only the refused creates are measured.
		const int32 Depth = MaterialTest::GetUndoDepth();
		for (const TCHAR* Name : {TEXT("rough"), TEXT("ROUGH")})
		{
			const FReply Refused = Create(Name);
			EXPECT_EQ(Refused.Status, 400);
			EXPECT_TEXT_EQ(Refused.ErrorCode(), TEXT("INVALID_NAME"));
			EXPECT_TEXT_EQ(Refused.ErrorMessage(), FString::Printf(TEXT("Invalid name '%s': %s"), Name, *Held));
		}
		EXPECT_EQ(MaterialTest::GetUndoDepth(), Depth);
		// Two nodes remain, so the refused creates added none.
		EXPECT_EQ(Material->GetExpressions().Num(), 2);

		// The second node's rename to "rOUGH" is refused in its record while the request still
		// returns 200, because the first node holds "Rough".
		const FReply Renamed = MaterialTest::Call(&FSorvanixModule::HandleEditMaterial, FString::Printf(TEXT("{\"material\":\"%s\",\"operations\":[")
			TEXT("{\"action\":\"set_property\",\"node\":\"%s\",\"property\":\"ParameterName\",\"value\":\"rOUGH\"}]}"),
			*Material->GetPathName(), *Shared.DataText(TEXT("id"))));
		ASSERT_EQ(Renamed.Status, 200) << TCHAR_TO_UTF8(*Renamed.Body);
		const TSharedPtr<FJsonObject> Record = Renamed.Data()->GetArrayField(TEXT("operations"))[0]->AsObject();
		EXPECT_FALSE(Record->GetBoolField(TEXT("success")));
		EXPECT_TEXT_EQ(Record->GetStringField(TEXT("error")), TEXT("Invalid name 'rOUGH': ") + Held);
		TArray<FName> Names;
		UMaterialEditingLibrary::GetScalarParameterNames(Material, Names);
		// Both nodes still make up a single scalar parameter.
		EXPECT_EQ(Names.Num(), 1);
	}

	TEST(CreateMaterialExpression, MakesTheNodeOrRefusesWithoutAnUndoStep)
	{
		UMaterial* Material = MaterialTest::NewMaterial(TEXT("M_Create"));
		auto Create = [&](const FString& Extra) {
			return MaterialTest::Call(&FSorvanixModule::HandleCreateMaterialExpression, FString::Printf(TEXT("{\"material\":\"%s\",%s}"), *Material->GetPathName(), *Extra));
		};
		// 12.7 comes back as 12, so the position is stored as a whole number.
		const FReply Scalar = Create(TEXT("\"node\":\"ScalarParameter\",\"parameter_name\":\"Rough\",\"pos_x\":12.7"));
		ASSERT_EQ(Scalar.Status, 200);
		EXPECT_TEXT_EQ(Scalar.DataText(TEXT("parameter_name")), TEXT("Rough"));
		EXPECT_EQ(Scalar.Data()->GetNumberField(TEXT("pos_x")), 12);
		// A name on a node that holds none is ignored: the node is made and the reply carries no name.
		const FReply Named = Create(TEXT("\"node\":\"Multiply\",\"parameter_name\":\"Rough\""));
		ASSERT_EQ(Named.Status, 200);
		EXPECT_TEXT_EQ(Named.DataText(TEXT("class")), TEXT("Multiply"));
		EXPECT_FALSE(Named.Data()->HasField(TEXT("parameter_name")));

		const int32 Depth = MaterialTest::GetUndoDepth();
		// An unknown node class gives 422, with similarly named classes listed as suggestions.
		const FReply Unknown = Create(TEXT("\"node\":\"Texture\""));
		EXPECT_EQ(Unknown.Status, 422);
		EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Unknown.Error(), TEXT("suggestions"))[0],
			TEXT("Did you mean: TextureSample, TextureSampleParameter2D, TextureObjectParameter, TextureObject, TextureCoordinate"));
		// A position that is no finite whole-number-sized number is refused, never placed at 0.
		for (const TCHAR* Position : {TEXT("1e12"), TEXT("\"1e39\""), TEXT("\"1e999\""), TEXT("1e999"), TEXT("\"abc\""), TEXT("true"), TEXT("null"), TEXT("[1]")})
		{
			EXPECT_EQ(Create(FString::Printf(TEXT("\"node\":\"Add\",\"pos_y\":%s"), Position)).Status, 400) << TCHAR_TO_UTF8(Position);
		}
		// None of the refused creates left an undo step.
		EXPECT_EQ(MaterialTest::GetUndoDepth(), Depth);
		EXPECT_EQ(Material->GetExpressions().Num(), 2) << "the scalar parameter and the multiply";
	}
}
