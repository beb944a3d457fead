#include "Shell/SorvanixServerAuth.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HttpServerResponse.h"
#include "Misc/Guid.h"
#include "Misc/SafeFile.h"
#include "Misc/ScopeLock.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUserSettings.h"

#include <cstring>

DEFINE_LOG_CATEGORY(LogSorvanixServerAuth);

namespace
{
	// Written at start-up on the game thread; read there and by the local API's threads, which check
	// each request before its body is read.
	FCriticalSection GTokenLock;
	FString GToken;
	bool GbInitialized = false;

	FString MakeRandomToken()
	{
		// Each GUID comes from the platform's secure random source; 32 bytes give 64 hex digits.
		uint8 Bytes[32];
		const FGuid First = FGuid::NewGuid();
		const FGuid Second = FGuid::NewGuid();
		const uint32 FirstWords[4] = {First.A, First.B, First.C, First.D};
		const uint32 SecondWords[4] = {Second.A, Second.B, Second.C, Second.D};
		std::memcpy(Bytes, FirstWords, 16);
		std::memcpy(Bytes + 16, SecondWords, 16);
		FString Token;
		Token.Reserve(64);
		for (const uint8 Byte : Bytes)
		{
			Token += FString::Printf(TEXT("%02x"), Byte);
		}
		return Token;
	}

	void Refuse(const FHttpResultCallback& OnComplete, EHttpServerResponseCodes Code, const TCHAR* ErrorCode, const TCHAR* Message)
	{
		OnComplete(FHttpServerResponse::Error(Code, ErrorCode, Message));
	}

	/** Takes the token for the rest of the process (game thread). */
	void SetToken(const FString& Token)
	{
		FScopeLock Lock(&GTokenLock);
		GToken = Token;
		GbInitialized = true;
	}

	/** Why local clients cannot read this start's token from the file; empty when they can. Game thread. */
	FString GTokenFileProblem;

	/**
	 * A token file of an earlier start would let every client that reads it meet 401 with no word why:
	 * it is removed, and the sentence says what clients find.
	 */
	FString DescribeUnwrittenTokenFile(const FString& Path, const FString& Reason)
	{
		const bool bWasThere = IFileManager::Get().FileExists(*Path);
		FSafeFileStatus Removal;
		const bool bRemoved = SafeFile::DeleteFile(Path, &Removal, FString(), true);
		if (bRemoved && bWasThere)
		{
			UE_LOG(LogSorvanixServerAuth, Log, TEXT("Removed the token file of an earlier start: %s"), *Path);
		}
		const FString Left = bRemoved ? FString()
			: FString::Printf(TEXT("; what is there could not be removed either (%s) and holds no valid token"), *Removal.Describe());
		return FString::Printf(TEXT("The local API's token could not be written to %s (%s), so local clients cannot connect with it%s."), *Path,
			*Reason, *Left);
	}

	/** Compares over the whole length so the time taken says nothing about where a guess goes wrong. */
	bool EqualsConstantTime(const FString& Presented, const FString& Expected)
	{
		if (Presented.Len() != Expected.Len())
		{
			return false;
		}
		uint32 Difference = 0;
		for (int32 Index = 0; Index < Expected.Len(); ++Index)
		{
			Difference |= static_cast<uint32>(Presented[Index]) ^ static_cast<uint32>(Expected[Index]);
		}
		return Difference == 0;
	}
}

namespace SorvanixServerAuth
{
	void Initialize()
	{
		if (GbInitialized)
		{
			return;
		}
		const FString FromEnvironment = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_SERVER_TOKEN"));
		if (!FromEnvironment.IsEmpty())
		{
			SetToken(FromEnvironment);
			UE_LOG(LogSorvanixServerAuth, Log, TEXT("Using SORVANIX_SERVER_TOKEN from environment"));
			return;
		}

		const FString Token = MakeRandomToken();
		const FString Path = GetTokenPath();
		FString Reason;
		if (SorvanixUserData::SaveOwnerOnlyText(Path, Token, &Reason))
		{
			UE_LOG(LogSorvanixServerAuth, Log, TEXT("Wrote per-launch token to %s"), *Path);
		}
		else
		{
			UE_LOG(LogSorvanixServerAuth, Warning, TEXT("Failed to persist server token to %s (auth will still work for in-process callers)"), *Path);
			GTokenFileProblem = DescribeUnwrittenTokenFile(Path, Reason);
		}
		SetToken(Token);
	}

	bool CheckRequest(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		if (const TArray<FString>* Origins = Request.Headers.Find(TEXT("Origin")))
		{
			for (const FString& Origin : *Origins)
			{
				if (!Origin.IsEmpty())
				{
					Refuse(OnComplete, EHttpServerResponseCodes::Forbidden, TEXT("origin_forbidden"),
						TEXT("Browser-originated requests are not allowed"));
					return false;
				}
			}
		}
		bool bInitialized = false;
		bool bMatches = false;
		{
			FScopeLock Lock(&GTokenLock);
			bInitialized = GbInitialized && !GToken.IsEmpty();
			const TArray<FString>* Presented = Request.Headers.Find(TEXT("X-Sorvan-Token"));
			bMatches = bInitialized && Presented && !Presented->IsEmpty() && EqualsConstantTime((*Presented)[0], GToken);
		}
		if (!bInitialized)
		{
			Refuse(OnComplete, EHttpServerResponseCodes::ServerError, TEXT("auth_not_initialized"),
				TEXT("Server token not initialized"));
			return false;
		}
		if (!bMatches)
		{
			Refuse(OnComplete, EHttpServerResponseCodes::Denied, TEXT("unauthorized"),
				TEXT("Missing or invalid X-Sorvan-Token header"));
			return false;
		}
		return true;
	}

	const FString& GetToken()
	{
		return GToken;
	}

	const FString& GetTokenFileProblem()
	{
		return GTokenFileProblem;
	}

	FString GetTokenPath()
	{
		FString Path = FSorvanixModule::GetConfigDir();
		Path.PathAppend(TEXT("server_token"), 12);
		return Path;
	}

	void ResetForTesting()
	{
		FScopeLock Lock(&GTokenLock);
		GToken.Empty();
		GbInitialized = false;
		GTokenFileProblem.Empty();
	}
}
