#pragma once

#include "CoreMinimal.h"

namespace EAppMsgType
{
	enum Type : uint8
	{
		Ok,
		YesNo,
		OkCancel,
		YesNoCancel,
		CancelRetryContinue,
		YesNoYesAllNoAll,
		YesNoYesAllNoAllCancel,
		YesNoYesAll,
	};
}

namespace EAppReturnType
{
	enum Type : uint8
	{
		No,
		Yes,
		YesAll,
		NoAll,
		Cancel,
		Ok,
		Retry,
		Continue,
	};
}

/** One dialog that was opened. */
struct FRecordedMessageDialog
{
	EAppMsgType::Type MessageType = EAppMsgType::Ok;
	FText Message;
	FText Title;
	EAppReturnType::Type Answer = EAppReturnType::Ok;
};

/**
 * A modal message box. Headless, no one can answer: each dialog is recorded and answered with the next
 * scripted answer, or with the choice that changes nothing (Ok for a plain message, else No or Cancel).
 */
class FMessageDialog
{
public:
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message);
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message, const FText& Title);

	/** Queues the answer of a coming dialog. */
	static void PushScriptedAnswer(EAppReturnType::Type Answer);
	static TArray<FRecordedMessageDialog> GetRecordedDialogs();
	/** Forgets recorded dialogs and unused answers. */
	static void ResetRecording();
};
