#pragma once

#include "Validation/SorvanixValidation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace SorvanixValidationTest
{
	/** (field, message) in UTF-8, in the order the validator reported them. */
	typedef std::vector<std::pair<std::string, std::string>> FErrorList;

	/** One row of a validator table: a tool name, its arguments as JSON text, the expected errors. */
	struct FToolCase
	{
		const char* Tool;
		/** JSON text of the argument object; null stands for a missing argument object. */
		const char* Args;
		FErrorList Expected;
	};

	TSharedPtr<FJsonObject> ParseObject(const char* Json);
	FErrorList ErrorsOf(const FValidationResult& Result);

	/** Runs every row through the agent's dispatch and compares errors and validity. */
	void RunToolCases(const std::vector<FToolCase>& Cases);
}
