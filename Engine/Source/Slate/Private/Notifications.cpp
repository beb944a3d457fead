/*
 * Implements notifications, message dialogs and the clipboard entirely in memory. A message dialog
 * shows nothing: each call is recorded, and its answer comes from a queue filled by
 * PushScriptedAnswer, or from a cautious default once the queue is empty. Tests can read the
 * recorded dialogs back and reset them. The dialog records and the clipboard string each sit
 * behind their own lock.
 */
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Misc/MessageDialog.h"
#include "Misc/ScopeLock.h"

// A fire-and-forget item expires once its age reaches fade-in plus expire time: with 0.5 and 3
// seconds, it expires at 3.5. Other items never expire here.
void SNotificationItem::AdvanceTime(float DeltaTime)
{
	Age += DeltaTime;
	if (Info.bFireAndForget && Age >= Info.FadeInDuration + Info.ExpireDuration)
	{
		bExpired = true;
	}
}

FSlateNotificationManager& FSlateNotificationManager::Get()
{
	static FSlateNotificationManager Instance;
	return Instance;
}

TSharedPtr<SNotificationItem> FSlateNotificationManager::AddNotification(const FNotificationInfo& Info)
{
	TSharedRef<SNotificationItem> Item = SNew(SNotificationItem);
	Item->SetInfo(Info);
	Notifications.Add(Item);
	return Item;
}

// Expired items stop ageing but stay in the list; nothing here removes them.
void FSlateNotificationManager::Tick(float DeltaTime)
{
	for (const TSharedRef<SNotificationItem>& Item : Notifications)
	{
		if (!Item->IsExpired())
		{
			Item->AdvanceTime(DeltaTime);
		}
	}
}

namespace
{
	struct FMessageDialogRecording
	{
		FCriticalSection Lock;
		TArray<FRecordedMessageDialog> Dialogs;
		TArray<EAppReturnType::Type> ScriptedAnswers;
	};

	FMessageDialogRecording& DialogRecording()
	{
		static FMessageDialogRecording Recording;
		return Recording;
	}

	// Ok for a plain message, No for every yes/no variant, and Cancel for any other type.
	EAppReturnType::Type SafeAnswer(EAppMsgType::Type MessageType)
	{
		switch (MessageType)
		{
		case EAppMsgType::Ok:
			return EAppReturnType::Ok;
		case EAppMsgType::YesNo:
		case EAppMsgType::YesNoYesAllNoAll:
		case EAppMsgType::YesNoYesAll:
			return EAppReturnType::No;
		default:
			return EAppReturnType::Cancel;
		}
	}

	struct FClipboard
	{
		FCriticalSection Lock;
		FString Text;
	};

	FClipboard& Clipboard()
	{
		static FClipboard Instance;
		return Instance;
	}
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, const FText& Message)
{
	return Open(MessageType, Message, FText::GetEmpty());
}

// Scripted answers are used first in, first out, one per dialog, whatever the dialog's type. An
// answer queued for a yes/no box is therefore taken by whichever dialog opens next.
EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, const FText& Message, const FText& Title)
{
	FMessageDialogRecording& Recording = DialogRecording();
	FScopeLock ScopeLock(&Recording.Lock);
	FRecordedMessageDialog Dialog;
	Dialog.MessageType = MessageType;
	Dialog.Message = Message;
	Dialog.Title = Title;
	if (Recording.ScriptedAnswers.Num() > 0)
	{
		Dialog.Answer = Recording.ScriptedAnswers[0];
		Recording.ScriptedAnswers.RemoveAt(0);
	}
	else
	{
		Dialog.Answer = SafeAnswer(MessageType);
	}
	Recording.Dialogs.Add(Dialog);
	return Dialog.Answer;
}

void FMessageDialog::PushScriptedAnswer(EAppReturnType::Type Answer)
{
	FMessageDialogRecording& Recording = DialogRecording();
	FScopeLock ScopeLock(&Recording.Lock);
	Recording.ScriptedAnswers.Add(Answer);
}

// Returns a copy, so callers can read it after the lock is released.
TArray<FRecordedMessageDialog> FMessageDialog::GetRecordedDialogs()
{
	FMessageDialogRecording& Recording = DialogRecording();
	FScopeLock ScopeLock(&Recording.Lock);
	return Recording.Dialogs;
}

// Clears both the recorded dialogs and any unused scripted answers.
void FMessageDialog::ResetRecording()
{
	FMessageDialogRecording& Recording = DialogRecording();
	FScopeLock ScopeLock(&Recording.Lock);
	Recording.Dialogs.Reset();
	Recording.ScriptedAnswers.Reset();
}

// A null string empties the clipboard.
void FPlatformApplicationMisc::ClipboardCopy(const TCHAR* Str)
{
	FScopeLock ScopeLock(&Clipboard().Lock);
	Clipboard().Text = Str != nullptr ? FString(Str) : FString();
}

void FPlatformApplicationMisc::ClipboardPaste(FString& Dest)
{
	FScopeLock ScopeLock(&Clipboard().Lock);
	Dest = Clipboard().Text;
}
