/*
 * Works out which backend the plugin talks to and builds the common parts of every request to it.
 * ResolveBackend picks the address from SORVAN_BACKEND_URL, else from the project settings, and
 * records where it came from; BackendRequestParts uses that source to decide whether the bypass
 * secret header may be added. The host of the address names the credentials file, so each backend
 * keeps its own session, while the machine id file is shared. Nothing is cached, so each call
 * reads the environment and settings again.
 */
#include "SorvanixAuth.h"

#include "HAL/PlatformMisc.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/ScopeLock.h"
#include "Shell/SorvanixModule.h"
#include "SorvanixSettings.h"
#include "Shell/SorvanixUserSettings.h"
#include "UObject/Class.h"

#include <cwctype>

DEFINE_LOG_CATEGORY(LogSorvanixAuth);

namespace SorvanixAuth
{
	const TCHAR* const ProductionUrl = TEXT("https://api.sorvan.invalid");
	const TCHAR* const DevelopmentUrl = TEXT("https://api-dev.sorvan.invalid");

	/** Where the backend address came from: the bypass secret may go only to addresses the user chose. */
	enum class EBackendSource : uint8
	{
		BuiltIn,
		UserEnvironment,
		ProjectCustom,
	};

	// The environment variable wins over every project setting. A Custom choice with an empty
	// CustomUrl falls back to production and stays BuiltIn.
	static FString ResolveBackend(EBackendSource& OutSource)
	{
		const FString FromEnvironment = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_BACKEND_URL"));
		if (!FromEnvironment.IsEmpty())
		{
			OutSource = EBackendSource::UserEnvironment;
			return FromEnvironment;
		}
		OutSource = EBackendSource::BuiltIn;
		// Reads the settings' class default object, so the project's configured values apply, not
		// any instance.
		const USorvanixSettings* Settings = USorvanixSettings::StaticClass()->GetDefaultObject<USorvanixSettings>();
		if (Settings == nullptr)
		{
			return ProductionUrl;
		}
		switch (Settings->Backend)
		{
		case ESorvanixBackend::Development:
			return DevelopmentUrl;
		case ESorvanixBackend::Custom:
			if (!Settings->CustomUrl.IsEmpty())
			{
				OutSource = EBackendSource::ProjectCustom;
				return Settings->CustomUrl;
			}
			return ProductionUrl;
		default:
			return ProductionUrl;
		}
	}

	FString GetBackendUrl()
	{
		EBackendSource Source;
		return ResolveBackend(Source);
	}

	/** The host (and port) of Url: scheme and path removed, trimmed, lower-case. */
	static FString HostKeyOf(FString Url)
	{
		Url.RemoveFromStart(TEXT("https://"), ESearchCase::IgnoreCase);
		Url.RemoveFromStart(TEXT("http://"), ESearchCase::IgnoreCase);
		int32 Slash = INDEX_NONE;
		if (Url.FindChar(TEXT('/'), Slash))
		{
			Url.LeftInline(Slash);
		}
		return Url.TrimStartAndEnd().ToLower();
	}

	FString SanitizeBackendHost()
	{
		return HostKeyOf(GetBackendUrl());
	}

	FString GetCredentialsPath()
	{
		const FString Key = SanitizeBackendHost();
		FString FileName = TEXT("credentials.json");
		if (!Key.IsEmpty() && !Key.Equals(HostKeyOf(ProductionUrl), ESearchCase::IgnoreCase))
		{
			FString Safe;
			for (TCHAR Char : Key)
			{
				// Any character other than a letter, digit, '-' or '.' becomes '-', which keeps
				// ':' and other separators out of the file name.
				const bool bKeep = std::iswalnum(static_cast<wint_t>(Char)) || Char == TEXT('-') || Char == TEXT('.');
				Safe.AppendChar(bKeep ? Char : TEXT('-'));
			}
			FileName = FString::Printf(TEXT("credentials-%s.json"), *Safe);
		}
		FString Path = FSorvanixModule::GetConfigDir();
		Path.PathAppend(*FileName, FileName.Len());
		return Path;
	}

	FString UrlHost(FString Url)
	{
		Url.RemoveFromStart(TEXT("https://"), ESearchCase::IgnoreCase);
		Url.RemoveFromStart(TEXT("http://"), ESearchCase::IgnoreCase);
		int32 End = Url.Len();
		// The host part ends at the earliest of '/', '?' and '#'.
		for (const TCHAR Stop : {TEXT('/'), TEXT('?'), TEXT('#')})
		{
			int32 At = INDEX_NONE;
			if (Url.FindChar(Stop, At))
			{
				End = FMath::Min(End, At);
			}
		}
		Url.LeftInline(End);
		int32 At = INDEX_NONE;
		// The last '@' is used, so every user-info part before it is removed.
		if (Url.FindLastChar(TEXT('@'), At))
		{
			Url.RightChopInline(At + 1);
		}
		// A bracketed IPv6 host keeps what lies inside the brackets: "[::1]:8080" gives "::1";
		// with no closing bracket the result is empty.
		if (Url.StartsWith(TEXT("[")))
		{
			int32 Close = INDEX_NONE;
			return Url.FindChar(TEXT(']'), Close) ? Url.Mid(1, Close - 1).ToLower() : FString();
		}
		if (Url.FindChar(TEXT(':'), At))
		{
			Url.LeftInline(At);
		}
		return Url.ToLower();
	}

	bool IsLoopbackUrl(const FString& Url)
	{
		const FString Host = UrlHost(Url);
		return Host == TEXT("localhost") || Host == TEXT("127.0.0.1") || Host == TEXT("::1");
	}

	FString JoinBackendUrl(const FString& Base, const FString& Path)
	{
		const bool bBaseSlash = Base.EndsWith(TEXT("/"), ESearchCase::CaseSensitive);
		const bool bPathSlash = Path.StartsWith(TEXT("/"), ESearchCase::CaseSensitive);
		// "a/" and "/b" give "a/b"; "a" and "b" give "a/b"; when only one side has the slash the
		// two are simply joined.
		if (bBaseSlash && bPathSlash)
		{
			return Base + Path.RightChop(1);
		}
		return bBaseSlash || bPathSlash ? Base + Path : Base + TEXT("/") + Path;
	}

	FString GetMachineIdPath()
	{
		FString Path = FSorvanixModule::GetConfigDir();
		// 10 is the length of "machine_id".
		Path.PathAppend(TEXT("machine_id"), 10);
		return Path;
	}

	FString GetMachineId()
	{
		const FString Path = GetMachineIdPath();
		FString Stored;
		// The stored id is trimmed; an empty file counts as absent and a new id is made.
		if (FFileHelper::LoadFileToString(Stored, *Path))
		{
			Stored.TrimStartAndEndInline();
			if (!Stored.IsEmpty())
			{
				return Stored;
			}
		}
		const FString Id = FGuid::NewGuid().ToString(EGuidFormats::DigitsWithHyphensLower);
		// When the write fails the new id is still returned but not kept, so the next call makes a
		// different one.
		if (FString Reason; !SorvanixUserData::SaveOwnerOnlyText(Path, Id, &Reason))
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("Failed to persist machine_id at %s: %s"), *Path, *Reason);
		}
		return Id;
	}

	static FString GetPluginVersion()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
		return Plugin.IsValid() ? Plugin->GetDescriptor().VersionName : FString();
	}

	void BuildMachineHint(const TSharedRef<FJsonObject>& Hint)
	{
		// The random machine id tells the service what it needs; the host name would identify the machine.
		Hint->SetStringField(TEXT("machine_id"), GetMachineId());
		Hint->SetStringField(TEXT("os"), TEXT("linux"));
		Hint->SetStringField(TEXT("plugin_version"), GetPluginVersion());
	}

	/** Warns once per process and address about a plain-http backend that is not this machine. */
	static void WarnInsecureOnce(const FString& Url)
	{
		// Function-local statics shared by all callers; the lock guards the set so concurrent
		// callers log at most once per address, and the log itself runs outside the lock.
		static FCriticalSection Lock;
		static TSet<FString> Warned;
		{
			FScopeLock Guard(&Lock);
			if (Warned.Contains(Url))
			{
				return;
			}
			Warned.Add(Url);
		}
		UE_LOG(LogSorvanixAuth, Warning, TEXT("Backend %s is plain http; the deployment bypass secret is not sent to it"), *Url);
	}

	FSorvanixServiceRequest::FParts BackendRequestParts(const FString& Verb, const FString& Path, const FString& Token, bool bWarnInsecure)
	{
		EBackendSource Source;
		const FString Url = ResolveBackend(Source);
		FSorvanixServiceRequest::FParts Parts;
		Parts.Verb = Verb;
		Parts.Url = JoinBackendUrl(Url, Path);
		Parts.Headers.Add({TEXT("Accept"), TEXT("application/json")});
		if (Verb == TEXT("POST"))
		{
			Parts.Headers.Add({TEXT("Content-Type"), TEXT("application/json")});
		}
		if (!Token.IsEmpty())
		{
			// The bearer token goes in Auth, apart from the ordinary headers.
			Parts.Auth = {TEXT("Authorization"), FString::Printf(TEXT("Bearer %s"), *Token)};
		}
		const FString Secret = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_VERCEL_BYPASS"));
		const bool bHttps = Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
		// The secret goes only to https addresses that are built in or come from the environment;
		// a project custom address never gets it, even over https.
		if (!Secret.IsEmpty() && bHttps && Source != EBackendSource::ProjectCustom)
		{
			Parts.Headers.Add({TEXT("x-vercel-protection-bypass"), Secret});
		}
		else if (!Secret.IsEmpty() && !bHttps && bWarnInsecure && !IsLoopbackUrl(Url))
		{
			WarnInsecureOnce(Url);
		}
		return Parts;
	}
}
