/*
 * Helpers for table-driven validator tests. ParseObject turns fixture JSON text into an object,
 * and ErrorsOf flattens a result's errors into UTF-8 (field, message) pairs. RunToolCases sends
 * each row through FSorvanixValidation::ValidateToolCall and compares errors and validity.
 */
#include "ValidationTestHelpers.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace SorvanixValidationTest
{

	TSharedPtr<FJsonObject> ParseObject(const char* Json)
	{
		// A null fixture gives a null object, which RunToolCases passes on as a missing argument
		// object.
		if (Json == nullptr)
		{
			return nullptr;
		}
		TSharedPtr<FJsonObject> Object;
		const bool bParsed = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Json)), Object);
		EXPECT_TRUE(bParsed) << "bad fixture JSON: " << Json;
		return Object;
	}

	FErrorList ErrorsOf(const FValidationResult& Result)
	{
		FErrorList Errors;
		for (const FValidationError& Error : Result.Errors)
		{
			Errors.emplace_back(ToUtf8(Error.Field), ToUtf8(Error.Message));
		}
		return Errors;
	}

	void RunToolCases(const std::vector<FToolCase>& Cases)
	{
		for (const FToolCase& Case : Cases)
		{
			SCOPED_TRACE(std::string(Case.Tool) + " " + (Case.Args != nullptr ? Case.Args : "<null>"));
			const FValidationResult Result = FSorvanixValidation::ValidateToolCall(FromUtf8(Case.Tool), ParseObject(Case.Args));
			EXPECT_EQ(ErrorsOf(Result), Case.Expected);
			// A row with no expected errors must come out valid, and any expected error must make
			// it invalid.
			EXPECT_EQ(Result.bIsValid, Case.Expected.empty());
		}
	}
}
