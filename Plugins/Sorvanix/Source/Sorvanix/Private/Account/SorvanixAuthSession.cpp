/*
 * Keeps the signed-in session as a small JSON file at the per-backend credentials path.
 * SaveSession writes it owner-only, LoadSession reads it back and drops any token that is unfit
 * for a header, and ClearSession deletes it. Every call resolves the path again, so a change of
 * backend also changes which file is used.
 */
#include "SorvanixAuth.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUserSettings.h"

namespace SorvanixAuth
{
	bool IsHeaderSafe(const FString& Text)
	{
		return !SorvanixToolArgs::HasControlCharacter(Text);
	}

	bool SaveSession(const FSorvanixAuthSession& Session, FString* OutReason)
	{
		// An empty token is refused before anything is written, so an existing file stays
		// untouched.
		if (Session.Token.IsEmpty())
		{
			if (OutReason != nullptr)
			{
				*OutReason = TEXT("the service sent no session token");
			}
			return false;
		}
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("token"), Session.Token);
		Object->SetStringField(TEXT("machine_id"), Session.MachineId);
		Object->SetStringField(TEXT("user_id"), Session.UserId);
		Object->SetStringField(TEXT("email"), Session.Email);
		Object->SetStringField(TEXT("display_name"), Session.DisplayName);
		FString Text;
		if (!FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR>::Create(&Text)))
		{
			if (OutReason != nullptr)
			{
				*OutReason = TEXT("the session could not be put into text");
			}
			return false;
		}
		const FString Path = GetCredentialsPath();
		FString Reason;
		if (!SorvanixUserData::SaveOwnerOnlyText(Path, Text, &Reason))
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("Failed to write %s: %s"), *Path, *Reason);
			if (OutReason != nullptr)
			{
				*OutReason = Reason;
			}
			return false;
		}
		return true;
	}

	bool LoadSession(FSorvanixAuthSession& OutSession)
	{
		OutSession = FSorvanixAuthSession();
		FString Text;
		// OutSession is already reset, so a missing or unreadable file leaves it empty and returns
		// false.
		if (!FFileHelper::LoadFileToString(Text, *GetCredentialsPath()))
		{
			return false;
		}
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object) || !Object.IsValid())
		{
			return false;
		}
		// A missing field leaves its member empty; only the token decides success.
		Object->TryGetStringField(TEXT("token"), OutSession.Token);
		Object->TryGetStringField(TEXT("machine_id"), OutSession.MachineId);
		Object->TryGetStringField(TEXT("user_id"), OutSession.UserId);
		Object->TryGetStringField(TEXT("email"), OutSession.Email);
		Object->TryGetStringField(TEXT("display_name"), OutSession.DisplayName);
		if (!IsHeaderSafe(OutSession.Token))
		{
			// Stored before such tokens were refused: it is never sent.
			OutSession.Token.Reset();
		}
		// True only for a usable token; the user fields may still be empty.
		return !OutSession.Token.IsEmpty();
	}

	bool HasSession()
	{
		// Checks only that the file exists, so this can be true while LoadSession fails, for
		// example for a corrupt file or one without a token.
		return IFileManager::Get().FileExists(*GetCredentialsPath());
	}

	bool ClearSession()
	{
		const FString Path = GetCredentialsPath();
		IFileManager& FileManager = IFileManager::Get();
		// A file that is already absent counts as cleared.
		return !FileManager.FileExists(*Path) || FileManager.Delete(*Path, false, true, false);
	}

	bool Logout()
	{
		return ClearSession();
	}
}
