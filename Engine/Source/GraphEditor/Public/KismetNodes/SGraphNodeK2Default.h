#pragma once

#include "KismetNodes/SGraphNodeK2Base.h"

class UK2Node;

/** The widget a Blueprint node gets when no registered factory makes one for it. */
class SGraphNodeK2Default : public SGraphNodeK2Base
{
public:
	SLATE_BEGIN_ARGS(SGraphNodeK2Default) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs, UK2Node* InNode);
};
