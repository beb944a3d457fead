#include "Chat/SorvanixBridge.h"
#include "Async/Async.h"
#include "Chat/SorvanixProviderKeys.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Modules/ModuleManager.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"
#include "Chat/SSorvanixPanel.h"
#include "Account/SSorvanixSettingsDialog.h"
#include "Account/SorvanixAuth.h"
#include "Account/SorvanixKeyStore.h"
#include "Telemetry/SorvanixTelemetry.h"
#include "Updates/SorvanixUpdater.h"
#include "Chat/SorvanixProjectContext.h"
#include "Chat/SorvanixScriptText.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformApplicationMisc.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixPlanFile.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixProjectFile.h"
#include "Shell/SorvanixPictures.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Shell/SorvanixServer.h"
#include "Shell/SorvanixServerAuth.h"
#include "Agent/SorvanixSessionStorage.h"
#include "UObject/Class.h"
#include "WebBrowserModule.h"

IMPLEMENT_CLASS(USorvanixBridge, TEXT("/Script/Sorvanix"), CLASS_None)

/** A conversation on its way to the page: the scripts of its parts, once read, and the next to send. */
struct FSorvanixSessionLoad
{
	int32 Request = 0;
	TArray<FString> Scripts;
	int32 Next = 0;
};

void USorvanixBridge::StaticRegisterFields(FClassRegistrar&)
{
}

bool USorvanixBridge::bAutoUpdateChecked = false;

USorvanixBridge::~USorvanixBridge()
{
	OwnerPanel.Reset();
}

namespace SorvanixBridgeCalls
{
	/**
	 * Kinds of parameters and results; arguments must carry exactly these JSON types. A picture is a
	 * string result holding a picture's base64, stripped to its pixels.
	 */
	enum class EKind : uint8 { None, String, Bool, Int, Picture };

	/** The arguments of one call, already checked against the table. */
	struct FArgs
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		FString S(int32 Index) const { return Values[Index]->AsString(); }
		bool B(int32 Index) const { return Values[Index]->AsBool(); }
		int32 I(int32 Index) const { return static_cast<int32>(Values[Index]->AsNumber()); }
	};

	using FCall = TFunction<FString(USorvanixBridge&, const FArgs&)>;

	struct FFunction
	{
		const TCHAR* Name;
		TArray<EKind> Params;
		EKind Result;
		FCall Call;
	};

	FString QuoteJson(const FString& Text)
	{
		FString Out;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		TArray<TSharedPtr<FJsonValue>> One = {MakeShared<FJsonValueString>(Text)};
		FJsonSerializer::Serialize(One, Writer);
		// "[...]" around the one value.
		return Out.Mid(1, Out.Len() - 2);
	}

	FString Bool(bool bValue) { return bValue ? TEXT("true") : TEXT("false"); }

	FString Condensed(const TArray<TSharedPtr<FJsonValue>>& Array)
	{
		FString Out;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Array, Writer);
		return Out;
	}

	FString Condensed(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Object, Writer);
		return Out;
	}

	TSharedPtr<SSorvanixPanel> Panel(USorvanixBridge& Bridge) { return Bridge.OwnerPanel.Pin(); }

	/** Runs a script in the owning panel when it still exists; answers to gone pages are dropped. */
	void Push(const TWeakPtr<SSorvanixPanel>& Weak, const FString& Script)
	{
		if (const TSharedPtr<SSorvanixPanel> Pinned = Weak.Pin())
		{
			Pinned->ExecuteJS(Script);
		}
	}

	/** A pasted image's base64 text: the largest image the image route serves, with room for line breaks. */
	constexpr int64 MaxClipboardBase64Bytes = SorvanixServer::MaxClipboardImageBytes / 3 * 4 + SorvanixServer::MaxClipboardImageBytes / 8;
	/** The page's tab state is a short list of conversation tabs. */
	constexpr int64 MaxTabStateBytes = 4 * 1024 * 1024;
	/** A plan file the agent wrote. */
	constexpr int64 MaxPlanFileBytes = 4 * 1024 * 1024;

	FString TabStatePath() { return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("tabs.json"); }
	/** The key under which the pages show that tabs.json could not be written. */
	const TCHAR* const TabStateProblemKey = TEXT("tabs");
	FString PlansDir() { return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("plans")); }

	/**
	 * The real path of a project file to hand to another program (the system's opener), or empty: a
	 * regular file reached from the project through no link, with no second name. The opener is given
	 * that real path, never the text that was checked.
	 */
	FString ResolveFileToOpen(const FString& Path)
	{
		const FString Root = SorvanixProjectFile::GetRoot();
		const FString Real = SafeFile::RealPath(Path);
		FSafeFileStatus Status;
		if (Real.IsEmpty() || !SafeFile::IsReachedWithoutLinks(Path, Root) || !SafeFile::OpenRead(Real, &Status, Root))
		{
			return FString();
		}
		return Real;
	}

	/**
	 * The real path of a plan file the agent wrote, or empty: a file named as the agent names plans,
	 * directly in the plans folder, and fit to open. The path comes from a conversation file, which a
	 * project handed over may carry, so nothing else there (a script, a desktop entry) is opened or read.
	 */
	FString ResolvePlanFile(const FString& Path)
	{
		const FString Real = ResolveFileToOpen(Path);
		const bool bPlan = !Real.IsEmpty() && FSorvanixPlanFile::IsPlanFileName(FPaths::GetCleanFilename(Real))
			&& FPaths::GetPath(Real).Equals(SafeFile::RealPath(PlansDir()), ESearchCase::CaseSensitive);
		return bPlan ? Real : FString();
	}

	/** Applies the change to the live configuration; with bSave writes settings.json, OutProblem saying what was not saved. */
	bool ApplyConfig(const TFunctionRef<void(FSorvanixAgentConfig&)> Change, bool bSave, FString* OutProblem = nullptr)
	{
		FSorvanixModule& Module = FSorvanixModule::Get();
		FSorvanixAgentConfig Copy = Module.AgentConfig;
		Change(Copy);
		Module.AgentConfig = Copy;
		return !bSave || Module.SaveSettings(OutProblem);
	}

	/**
	 * The answer of a settings call: "value", the setting as it now is (empty for a refused value,
	 * which changes nothing), "saved", whether settings.json holds it, and "error", why not.
	 */
	FString SettingAnswer(const TSharedPtr<FJsonValue>& Value, bool bSaved, const FString& Error)
	{
		const TSharedRef<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetField(TEXT("value"), Value);
		Answer->SetBoolField(TEXT("saved"), bSaved);
		if (!bSaved)
		{
			Answer->SetStringField(TEXT("error"), Error);
		}
		return QuoteJson(Condensed(Answer));
	}

	/** Applies and saves the change; answers with Value and whether it was saved. */
	FString ApplySetting(const TFunctionRef<void(FSorvanixAgentConfig&)> Change, const TSharedPtr<FJsonValue>& Value)
	{
		FString Problem;
		const bool bSaved = ApplyConfig(Change, true, &Problem);
		return SettingAnswer(Value, bSaved, Problem);
	}

	FString RefusedSetting(const FString& Error)
	{
		return SettingAnswer(MakeShared<FJsonValueString>(FString()), false, Error);
	}

	void DeleteLegacyKeyFiles()
	{
		IFileManager::Get().Delete(*(FSorvanixModule::GetConfigDir() / TEXT("credentials")), false, true, true);
		IFileManager::Get().Delete(*(FPlatformMisc::GetEnvironmentVariable(TEXT("HOME")) / TEXT(".sorvanix") / TEXT("credentials")), false, true, true);
	}

	/**
	 * Saves the key the configured model's route sends in that provider's key file; true when it is
	 * saved, OutReason saying why not.
	 */
	bool SaveKeyOf(SorvanixProviderKeys::EKeyOwner Owner, const FString& Key, FString& OutReason)
	{
		using SorvanixProviderKeys::EKeyOwner;
		switch (Owner)
		{
		case EKeyOwner::OpenAI: return SorvanixKeyStore::SaveOpenAIKey(Key, &OutReason);
		case EKeyOwner::Minimax: return SorvanixKeyStore::SaveMinimaxKey(Key, &OutReason);
		// The proxy has no key file: its key lives in this session's configuration, as its variable's does.
		case EKeyOwner::CodexProxy:
			OutReason = TEXT("The Codex proxy key is used until the editor closes: it has no key file (set SORVANIX_CODEX_PROXY_KEY to keep it)");
			return false;
		default: return SorvanixKeyStore::SaveAnthropicKey(Key, &OutReason);
		}
	}

	/**
	 * Stores the key and puts it into effect; answers as the settings calls do, with an empty "value"
	 * (a key is never echoed): "saved" only when its file holds it, else "error" says why.
	 */
	FString SetApiKey(const FString& RawKey)
	{
		const FString Key = RawKey.TrimStartAndEnd();
		if (Key.IsEmpty())
		{
			return RefusedSetting(TEXT("The key is empty"));
		}
		const SorvanixProviderKeys::FRequiredKey Required = SorvanixProviderKeys::DescribeRequiredKey(FSorvanixModule::Get().AgentConfig.Model);
		FString Reason;
		const bool bSaved = SaveKeyOf(Required.Owner, Key, Reason);
		if (!bSaved && Required.Owner != SorvanixProviderKeys::EKeyOwner::CodexProxy)
		{
			return RefusedSetting(Reason);
		}
		if (Required.Owner == SorvanixProviderKeys::EKeyOwner::Anthropic)
		{
			DeleteLegacyKeyFiles();
		}
		ApplyConfig([&Required, &Key](FSorvanixAgentConfig& Config) { SorvanixProviderKeys::KeyField(Config, Required.Owner) = Key; }, false);
		// From now on the key is one of the user's: every path out scrubs it, before any run uses it.
		SorvanixSecretScrub::RememberSecret(Key);
		return SettingAnswer(MakeShared<FJsonValueString>(FString()), bSaved, Reason);
	}

	/** True when no stored key of the model's provider is left. */
	bool ClearApiKey()
	{
		using SorvanixProviderKeys::EKeyOwner;
		const SorvanixProviderKeys::FRequiredKey Required = SorvanixProviderKeys::DescribeRequiredKey(FSorvanixModule::Get().AgentConfig.Model);
		bool bCleared = true;
		switch (Required.Owner)
		{
		case EKeyOwner::OpenAI: bCleared = SorvanixKeyStore::ClearOpenAIKey(); break;
		case EKeyOwner::Minimax: bCleared = SorvanixKeyStore::ClearMinimaxKey(); break;
		case EKeyOwner::CodexProxy: break;
		default: bCleared = SorvanixKeyStore::ClearAnthropicKey(); DeleteLegacyKeyFiles(); break;
		}
		// A key file that stays brings its key back at the next start: the live key stays with it.
		if (!bCleared)
		{
			return false;
		}
		// The environment's key takes the stored key's place again.
		const FString FromEnvironment = FPlatformMisc::GetEnvironmentVariable(Required.Variable);
		ApplyConfig([&Required, &FromEnvironment](FSorvanixAgentConfig& Config) { SorvanixProviderKeys::KeyField(Config, Required.Owner) = FromEnvironment; }, false);
		return true;
	}

	/** The decimal reading of a budget text: sign, digits up to the first other character, clamped to int32. */
	int32 ReadBudget(const FString& Text)
	{
		int32 Index = 0;
		while (Index < Text.Len() && FChar::IsWhitespace(Text[Index])) { ++Index; }
		bool bNegative = false;
		if (Index < Text.Len() && (Text[Index] == TEXT('+') || Text[Index] == TEXT('-')))
		{
			bNegative = Text[Index] == TEXT('-');
			++Index;
		}
		int64 Value = 0;
		for (; Index < Text.Len() && FChar::IsDigit(Text[Index]); ++Index)
		{
			Value = FMath::Min<int64>(Value * 10 + (Text[Index] - TEXT('0')), int64(MAX_int32) + 1);
		}
		Value = bNegative ? -Value : Value;
		return static_cast<int32>(FMath::Clamp<int64>(Value, MIN_int32, MAX_int32));
	}

	FString SetThinkingMode(const FString& Mode)
	{
		FString ModeText = Mode;
		FString BudgetText;
		Mode.Split(TEXT(","), &ModeText, &BudgetText);
		const int32 Budget = ReadBudget(BudgetText);
		const EThinkingMode Thinking = FSorvanixAgent::StringToThinkingMode(ModeText);
		return ApplySetting([Thinking, Budget](FSorvanixAgentConfig& Config)
		{
			Config.ThinkingMode = Thinking;
			if (Budget >= 1)
			{
				Config.ThinkingBudgetTokens = Budget;
			}
		}, MakeShared<FJsonValueString>(FSorvanixAgent::ThinkingModeToString(Thinking)));
	}

	FString SetFastMode(const FString& State)
	{
		const FString Word = State.TrimStartAndEnd().ToLower();
		const bool bOn = Word == TEXT("on") || Word == TEXT("true") || Word == TEXT("1");
		const bool bOff = Word == TEXT("off") || Word == TEXT("false") || Word == TEXT("0");
		if (!bOn && !bOff)
		{
			return RefusedSetting(FString::Printf(TEXT("Fast mode is on or off, not '%s'"), *State));
		}
		return ApplySetting([bOn](FSorvanixAgentConfig& Config) { Config.bFastMode = bOn; }, MakeShared<FJsonValueString>(bOn ? TEXT("on") : TEXT("off")));
	}

	FString SetEffortLevel(const FString& Text)
	{
		const TOptional<EEffortLevel> Level = FSorvanixAgent::StringToEffortLevel(Text.TrimStartAndEnd().ToLower());
		if (!Level.IsSet())
		{
			return RefusedSetting(FString::Printf(TEXT("Unknown effort level '%s'"), *Text));
		}
		return ApplySetting([&Level](FSorvanixAgentConfig& C) { C.EffortLevel = Level.GetValue(); },
			MakeShared<FJsonValueString>(FSorvanixAgent::EffortLevelToString(Level.GetValue())));
	}

	FString SetModel(const FString& Alias)
	{
		const FString Id = FSorvanixAgent::ResolveModelAlias(Alias);
		if (Id.IsEmpty())
		{
			return RefusedSetting(FString::Printf(TEXT("Unknown model '%s'"), *Alias));
		}
		return ApplySetting([&Id](FSorvanixAgentConfig& C) { C.Model = Id; }, MakeShared<FJsonValueString>(Id));
	}

	/**
	 * Where the local API listens and where its clients find the token: "running", "address",
	 * "token_file", and "token_error" when the file does not hold this start's token.
	 */
	FString GetLocalApiStatus()
	{
		const FSorvanixModule& Module = FSorvanixModule::Get();
		const TSharedRef<FJsonObject> Status = MakeShared<FJsonObject>();
		Status->SetBoolField(TEXT("running"), Module.bServerRunning);
		Status->SetStringField(TEXT("address"), FString::Printf(TEXT("http://127.0.0.1:%d/"), Module.HttpPort));
		Status->SetStringField(TEXT("token_file"), SorvanixServerAuth::GetTokenPath());
		if (!SorvanixServerAuth::GetTokenFileProblem().IsEmpty())
		{
			Status->SetStringField(TEXT("token_error"), SorvanixServerAuth::GetTokenFileProblem());
		}
		return QuoteJson(Condensed(Status));
	}

	FString GetAvailableModels()
	{
		TArray<TSharedPtr<FJsonValue>> Rows;
		for (const FSorvanixAgent::FModelAliasInfo& Row : FSorvanixAgent::GetAvailableModels())
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("alias"), Row.Alias);
			Object->SetStringField(TEXT("model_id"), Row.ModelId);
			Object->SetStringField(TEXT("display_name"), Row.DisplayName);
			Object->SetNumberField(TEXT("context_window"), Row.ContextWindow);
			Object->SetStringField(TEXT("tier"), Row.Tier);
			Object->SetStringField(TEXT("recommended_effort"), Row.RecommendedEffort);
			Rows.Add(MakeShared<FJsonValueObject>(Object));
		}
		return QuoteJson(Condensed(Rows));
	}
}

namespace SorvanixBridgeCalls
{
	FString SearchAssets(const FString& Query, const FString& TypeFilter)
	{
		TArray<FAssetData> Assets;
		FSorvanixModule::QueryAssets(Query, TypeFilter, 50, Assets);
		TArray<TSharedPtr<FJsonValue>> Rows;
		for (const FAssetData& Asset : Assets)
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("path"), Asset.GetObjectPathString());
			Object->SetStringField(TEXT("name"), Asset.AssetName.ToString());
			Object->SetStringField(TEXT("class"), Asset.AssetClassPath.GetAssetName().ToString());
			Rows.Add(MakeShared<FJsonValueObject>(Object));
		}
		return QuoteJson(Condensed(Rows));
	}

	FString ReadImageBase64(const FString& Filename)
	{
		if (Filename.IsEmpty() || Filename.Contains(TEXT("..")) || Filename.Contains(TEXT("/")) || Filename.Contains(TEXT("\\")) || Filename.Contains(TEXT(":")))
		{
			return QuoteJson(FString());
		}
		// Only the module's own regular file, as the image route serves it: a link planted there, or a
		// linked folder on the way, is not read.
		const FString Folder = SorvanixServer::GetClipboardDir();
		FString Text;
		FSafeFileStatus Status;
		if (!SorvanixProjectFile::LoadOwnText(Folder / (Filename + TEXT(".b64")), MaxClipboardBase64Bytes, Text, &Status))
		{
			if (Status.Error == ESafeFileError::TooLarge || Status.Error == ESafeFileError::NotRegular)
			{
				UE_LOG(LogSorvanix, Warning, TEXT("ReadImageBase64: %s.b64 is %s"), *Filename, *Status.Describe());
			}
			return QuoteJson(FString());
		}
		// The page shows it, and may send it on: with its pixels only.
		FString Stripped;
		FString MediaType;
		FString Problem;
		if (!SorvanixPictures::StripBase64(Text.TrimStartAndEnd(), Stripped, MediaType, Problem))
		{
			UE_LOG(LogSorvanix, Warning, TEXT("ReadImageBase64: %s.b64 cannot be read: %s"), *Filename, *Problem);
			return QuoteJson(FString());
		}
		return QuoteJson(Stripped);
	}

	FString ListSessions()
	{
		TArray<TSharedPtr<FJsonValue>> Rows;
		for (const FSessionSummary& Summary : SorvanixSessionStorage::ListSessions(50))
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("id"), Summary.Id);
			Object->SetStringField(TEXT("title"), Summary.Title);
			Object->SetStringField(TEXT("blueprint"), Summary.Blueprint);
			Object->SetStringField(TEXT("model"), Summary.Model);
			Object->SetStringField(TEXT("created"), Summary.Created.ToIso8601());
			Object->SetStringField(TEXT("modified"), Summary.Modified.ToIso8601());
			Object->SetNumberField(TEXT("cost_usd"), Summary.CostUsd);
			Object->SetNumberField(TEXT("turn_count"), Summary.TurnCount);
			Object->SetNumberField(TEXT("input_tokens"), Summary.InputTokens);
			Object->SetNumberField(TEXT("output_tokens"), Summary.OutputTokens);
			Object->SetBoolField(TEXT("saved"), Summary.bSaved);
			// A Delete asks what becomes of a review awaiting a decision, and says what one rejected loses.
			if (const TSharedPtr<FJsonObject> Review = FSorvanixModule::Get().DescribeReviewForDelete(Summary.Id))
			{
				Object->SetObjectField(TEXT("review"), Review);
			}
			Rows.Add(MakeShared<FJsonValueObject>(Object));
		}
		return QuoteJson(Condensed(Rows));
	}

	/**
	 * The entry as the page replays it: a pasted picture is only counted there, so the copy of a user
	 * message drops the pictures' data (older conversations keep it inline) and keeps their names.
	 */
	TSharedPtr<FJsonValue> EntryForPage(const TSharedPtr<FJsonObject>& Entry)
	{
		const TArray<TSharedPtr<FJsonValue>>* Images = nullptr;
		if (!Entry->TryGetArrayField(TEXT("images"), Images) || Images->Num() == 0)
		{
			return MakeShared<FJsonValueObject>(Entry);
		}
		TArray<TSharedPtr<FJsonValue>> Shown;
		for (const TSharedPtr<FJsonValue>& Image : *Images)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			const TSharedRef<FJsonObject> Copy = MakeShared<FJsonObject>();
			if (Image.IsValid() && Image->TryGetObject(Object))
			{
				*Copy = **Object;
				Copy->RemoveField(TEXT("data"));
			}
			Shown.Add(MakeShared<FJsonValueObject>(Copy));
		}
		const TSharedRef<FJsonObject> Copy = MakeShared<FJsonObject>(*Entry);
		Copy->SetArrayField(TEXT("images"), MoveTemp(Shown));
		return MakeShared<FJsonValueObject>(Copy);
	}

	/** Characters of entries in one part: handing a part over costs the game thread a few milliseconds. */
	constexpr int32 SessionPartChars = 1024 * 1024;

	/**
	 * "window.onSessionLoaded(request, [entries], more)" for consecutive runs of entries of about
	 * SessionPartChars each (an entry longer than that is a part of its own); more is false on the last,
	 * which carries {"problem": why} when the conversation could not be read.
	 */
	TArray<FString> SessionPartScripts(int32 Request, const SorvanixSessionStorage::FConversationEntries& Loaded)
	{
		TArray<FString> Bodies;
		FString Body;
		for (const TSharedPtr<FJsonObject>& Entry : Loaded.Entries)
		{
			const FString Text = Condensed(TArray<TSharedPtr<FJsonValue>>{EntryForPage(Entry)}).Mid(1).LeftChop(1);
			if (!Body.IsEmpty() && Body.Len() + Text.Len() > SessionPartChars)
			{
				Bodies.Add(MoveTemp(Body));
				Body.Reset();
			}
			Body += (Body.IsEmpty() ? TEXT("") : TEXT(",")) + Text;
		}
		Bodies.Add(MoveTemp(Body));
		FString Facts;
		if (!Loaded.Problem.IsEmpty())
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("problem"), Loaded.Problem);
			Facts = TEXT(", ") + Condensed(Object);
		}
		TArray<FString> Scripts;
		for (int32 Index = 0; Index < Bodies.Num(); ++Index)
		{
			const bool bLast = Index + 1 == Bodies.Num();
			Scripts.Add(SorvanixScriptText::GuardedCall(TEXT("onSessionLoaded"),
				FString::Printf(TEXT("%d, [%s], %s%s"), Request, *Bodies[Index], bLast ? TEXT("false") : TEXT("true"), bLast ? *Facts : TEXT(""))));
		}
		return Scripts;
	}

	/** Runs the load's next part in the page; the load ends with its last part. */
	void SendNextSessionPart(USorvanixBridge& Bridge)
	{
		const TSharedPtr<FSorvanixSessionLoad> Load = Bridge.SessionLoad;
		if (!Load.IsValid() || Load->Next >= Load->Scripts.Num())
		{
			return;
		}
		const FString Script = MoveTemp(Load->Scripts[Load->Next++]);
		Push(Bridge.OwnerPanel, Script);
		if (Load->Next >= Load->Scripts.Num())
		{
			Bridge.SessionLoad.Reset();
		}
	}

	/**
	 * The page has the part of that request it was sent: the next one follows. Parts go one at a time,
	 * so a page that reads slowly is never handed more of a conversation than it can read; a number that
	 * is not the current load's (a load the page left) sends nothing.
	 */
	void NextSessionPart(USorvanixBridge& Bridge, int32 Request)
	{
		if (Bridge.SessionLoad.IsValid() && Bridge.SessionLoad->Request == Request)
		{
			SendNextSessionPart(Bridge);
		}
	}

	/**
	 * A conversation may be hundreds of megabytes: it is read off the game thread, and the page gets its
	 * entries through window.onSessionLoaded(request, entries, more), in parts of about a megabyte, each
	 * once the page has the one before (NextSessionPart). The call answers at once with
	 * {"pending": request}; the conversation becomes the current one now, and an earlier load of this
	 * page sends no more.
	 * The read takes the conversation as it is now, but for a chat run of it under way, and the page is
	 * told where that is among the run scripts it gets (window.onSessionLoadStarted(request)): what it
	 * hears after that, and the run under way, it draws after what the read gives, so nothing said during
	 * a load is lost or drawn twice, whatever ends first.
	 */
	FString LoadSession(USorvanixBridge& Bridge, const FString& SessionId)
	{
		FString Id;
		if (!SorvanixSessionStorage::NormalizeSessionId(SessionId, Id))
		{
			return QuoteJson(TEXT("[]"));
		}
		static int32 LastRequest = 0;
		const int32 Request = ++LastRequest;
		const TSharedRef<FSorvanixSessionLoad> Load = MakeShared<FSorvanixSessionLoad>();
		Load->Request = Request;
		Bridge.SessionLoad = Load;
		const TWeakObjectPtr<USorvanixBridge> WeakBridge(&Bridge);
		const TWeakPtr<FSorvanixSessionLoad> WeakLoad = Load;
		FSorvanixModule& Module = FSorvanixModule::Get();
		Module.SetCurrentSessionId(Id);
		Push(Bridge.OwnerPanel, SorvanixScriptText::GuardedCall(TEXT("onSessionLoadStarted"), FString::FromInt(Request)));
		SorvanixSessionStorage::LoadEntriesInBackground(Id, Module.GetAliveToken(), Module.ConversationBytesForPage(Id),
			[WeakBridge, WeakLoad, Request](SorvanixSessionStorage::FConversationEntries&& Loaded)
		{
			TArray<FString> Scripts = SessionPartScripts(Request, Loaded);
			return TFunction<void()>([WeakBridge, WeakLoad, Scripts = MoveTemp(Scripts)]() mutable
			{
				USorvanixBridge* Bridge = WeakBridge.Get();
				const TSharedPtr<FSorvanixSessionLoad> Load = WeakLoad.Pin();
				if (Bridge != nullptr && Load.IsValid() && Bridge->SessionLoad == Load)
				{
					Load->Scripts = MoveTemp(Scripts);
					SendNextSessionPart(*Bridge);
				}
			});
		});
		return QuoteJson(FString::Printf(TEXT("{\"pending\":%d}"), Request));
	}

	/**
	 * Written by a fresh file renamed over tabs.json, through real folders of the project only: a link
	 * never leads the write elsewhere, and scrubbed of keys. Answers whether it was saved; every page
	 * hears when it was not.
	 */
	FString SaveTabState(const FString& Json)
	{
		const FString Path = FPaths::ConvertRelativePathToFull(TabStatePath());
		FString Reason;
		// Tab titles are taken from messages: a key in one is not stored.
		const bool bSaved = SorvanixScrubSinks::SaveOwnerOnlyFile(Path, Json, &Reason);
		const FString Problem = bSaved ? FString()
			: FString::Printf(TEXT("The open conversation tabs could not be saved to %s: %s. They will not reopen after a restart."), *Path, *Reason);
		// Every page shares tabs.json: each is told. (Without the module loaded there is no page to tell.)
		if (FSorvanixModule* Module = FModuleManager::GetModulePtr<FSorvanixModule>(TEXT("Sorvanix")))
		{
			Module->ReportWriteOutcome(TabStateProblemKey, Problem);
		}
		const TSharedRef<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetBoolField(TEXT("saved"), bSaved);
		if (!bSaved)
		{
			Answer->SetStringField(TEXT("error"), Problem);
		}
		return QuoteJson(Condensed(Answer));
	}

	FString LoadTabState()
	{
		FString Text;
		const bool bRead = SorvanixProjectFile::LoadOwnText(TabStatePath(), MaxTabStateBytes, Text);
		return QuoteJson(bRead ? Text : FString());
	}

	/**
	 * The page shows another conversation (empty for a new chat): its panel follows it, and so does
	 * the module's current conversation while no run is active (a run keeps its own until it ends).
	 */
	void ShowConversation(USorvanixBridge& Bridge, const FString& SessionId)
	{
		// A conversation still on its way to the page is no longer wanted there.
		Bridge.SessionLoad.Reset();
		FSorvanixModule& Module = FSorvanixModule::Get();
		if (!Module.IsAnyAgentRunActive())
		{
			Module.SetCurrentSessionId(SessionId);
		}
		if (const TSharedPtr<SSorvanixPanel> Pinned = Panel(Bridge))
		{
			Pinned->SetViewedSession(SessionId);
		}
	}

	void BuildPlan(USorvanixBridge& Bridge, const FString& FilePath)
	{
		FString Plan;
		const FString PlanFile = ResolvePlanFile(FilePath);
		if (PlanFile.IsEmpty() || !SorvanixProjectFile::LoadText(PlanFile, MaxPlanFileBytes, Plan))
		{
			UE_LOG(LogTemp, Warning, TEXT("BuildPlan: could not read plan file %s"), *FilePath);
			return;
		}
		if (const TSharedPtr<SSorvanixPanel> Pinned = Panel(Bridge))
		{
			Pinned->SendMessage(TEXT("Implement this approved plan. The plan file is at ") + FilePath + TEXT(".\n\n") + Plan, TEXT("[]"), TEXT("[]"));
		}
	}

	/** No source-code accessor is present in this editor: plan files open with the system's handler. */
	void OpenPlanInEditor(const FString& FilePath)
	{
		const FString PlanFile = ResolvePlanFile(FilePath);
		if (!PlanFile.IsEmpty())
		{
			FPlatformProcess::LaunchURL(*SSorvanixPanel::FileUrl(PlanFile), nullptr, nullptr);
		}
	}

	FString ProjectDir() { return FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()); }

	void OpenIfExists(const FString& Path)
	{
		const FString File = Path.IsEmpty() ? FString() : ResolveFileToOpen(Path);
		if (!File.IsEmpty())
		{
			FPlatformProcess::LaunchURL(*SSorvanixPanel::FileUrl(File), nullptr, nullptr);
		}
	}

	FString InitProjectContext()
	{
		const FSorvanixProjectContext::FInitResult Result = FSorvanixProjectContext::InitProjectContext(ProjectDir());
		if (Result.Status != FSorvanixProjectContext::EInitStatus::Failed)
		{
			OpenIfExists(ProjectDir() / TEXT("AGENTS.md"));
		}
		return QuoteJson(FSorvanixProjectContext::InitResultToJson(Result));
	}

	FString ImportSources(const FString& SelectedIdsJson)
	{
		TArray<FString> Ids;
		TArray<TSharedPtr<FJsonValue>> Values;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(SelectedIdsJson), Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : Values)
			{
				FString Id;
				if (Value.IsValid() && Value->TryGetString(Id) && !Id.IsEmpty())
				{
					Ids.Add(Id);
				}
			}
		}
		const FSorvanixProjectContext::FInitResult Result = FSorvanixProjectContext::ImportSelected(ProjectDir(), Ids);
		if (Result.Status != FSorvanixProjectContext::EInitStatus::Failed)
		{
			OpenIfExists(Result.Target);
		}
		return QuoteJson(FSorvanixProjectContext::InitResultToJson(Result));
	}

	FString LoginStartJson(const SorvanixAuth::FStartResult& Result)
	{
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		if (Result.bSuccess)
		{
			Object->SetStringField(TEXT("code"), Result.Code);
			Object->SetStringField(TEXT("confirm_number"), Result.ConfirmNumber);
			Object->SetStringField(TEXT("verification_url"), Result.VerificationUrl);
			Object->SetNumberField(TEXT("expires_in_seconds"), Result.ExpiresInSeconds);
			Object->SetNumberField(TEXT("poll_interval_seconds"), Result.PollIntervalSeconds);
		}
		else
		{
			Object->SetStringField(TEXT("error"), Result.Error);
		}
		return Condensed(Object);
	}

	void PollLogin(USorvanixBridge& Bridge, const FString& Code)
	{
		const TWeakPtr<SSorvanixPanel> Weak = Bridge.OwnerPanel;
		if (Code.IsEmpty())
		{
			Push(Weak, TEXT("window.onSorvanLoginPollResult && window.onSorvanLoginPollResult({status:'error',error:'missing code'})"));
			return;
		}
		SorvanixAuth::PollOnce(Code, [Weak](const SorvanixAuth::FPollResult& Result)
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			using SorvanixAuth::EPollStatus;
			switch (Result.Status)
			{
			case EPollStatus::Pending: Object->SetStringField(TEXT("status"), TEXT("pending")); break;
			case EPollStatus::Claimed:
				if (FString Reason; !SorvanixAuth::SaveSession(Result.Session, &Reason))
				{
					// Every use of the sign-in reads its file: one that was not written is no sign-in.
					Object->SetStringField(TEXT("status"), TEXT("error"));
					Object->SetStringField(TEXT("error"), FString::Printf(TEXT("the sign-in was approved, but %s could not be written: %s."),
						*SorvanixAuth::GetCredentialsPath(), *Reason));
					break;
				}
				Object->SetStringField(TEXT("status"), TEXT("claimed"));
				Object->SetStringField(TEXT("email"), Result.Session.Email);
				Object->SetStringField(TEXT("display_name"), Result.Session.DisplayName);
				SorvanixAuth::ValidateSession([Weak](SorvanixAuth::EValidateResult, const FSorvanixAuthSession&)
				{
					if (const TSharedPtr<SSorvanixPanel> Pinned = Weak.Pin())
					{
						Pinned->SendInitialState();
					}
				});
				break;
			case EPollStatus::NotFound: Object->SetStringField(TEXT("status"), TEXT("not_found")); break;
			case EPollStatus::Expired: Object->SetStringField(TEXT("status"), TEXT("expired")); break;
			default:
				Object->SetStringField(TEXT("status"), TEXT("error"));
				Object->SetStringField(TEXT("error"), Result.Error);
				break;
			}
			Push(Weak, SorvanixScriptText::GuardedCall(TEXT("onSorvanLoginPollResult"), Condensed(Object)));
		});
	}

	void CheckForUpdate(USorvanixBridge& Bridge)
	{
		const TWeakPtr<SSorvanixPanel> Weak = Bridge.OwnerPanel;
		SorvanixUpdater::CheckForUpdate([Weak](const FUpdateCheckResult& Result)
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("current"), Result.Current);
			Object->SetStringField(TEXT("latest"), Result.Latest);
			Object->SetBoolField(TEXT("hasUpdate"), Result.bHasUpdate);
			Object->SetBoolField(TEXT("hasMatchingAsset"), Result.bHasMatchingAsset);
			Object->SetStringField(TEXT("url"), Result.Url);
			Object->SetNumberField(TEXT("size"), static_cast<double>(Result.Size));
			Object->SetStringField(TEXT("notes"), Result.Notes);
			Object->SetStringField(TEXT("error"), Result.Error);
			FString Text;
			FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
			Push(Weak, SorvanixScriptText::GuardedCall(TEXT("onUpdateCheckResult"), Text));
		});
	}

	void InstallUpdate(USorvanixBridge& Bridge, const FString& AssetURL)
	{
		const TWeakPtr<SSorvanixPanel> Weak = Bridge.OwnerPanel;
		SorvanixUpdater::InstallUpdate(AssetURL, [Weak](bool bOk, const FString& Error)
		{
			Push(Weak, FString::Printf(TEXT("window.onUpdateInstallResult && window.onUpdateInstallResult({ok:%s,error:'%s'})"),
				bOk ? TEXT("true") : TEXT("false"), *SorvanixScriptText::EscapeJsString(Error)));
		});
	}

	void AcceptTelemetryConsent(USorvanixBridge& Bridge)
	{
		const TWeakPtr<SSorvanixPanel> Weak = Bridge.OwnerPanel;
		SorvanixAuth::AcceptTelemetryConsent([Weak](bool bOk)
		{
			if (const TSharedPtr<SSorvanixPanel> Pinned = Weak.Pin())
			{
				if (bOk)
				{
					Pinned->SendInitialState();
				}
				Pinned->ExecuteJS(SorvanixScriptText::GuardedCall(TEXT("onTelemetryConsentResult"), Bool(bOk)));
			}
		});
	}

	FString OpenAsset(const FString& AssetPath);

	FString Decide(USorvanixBridge& Bridge, const FString& PageConversationId, ESorvanixReviewDecision Decision)
	{
		const TSharedPtr<SSorvanixPanel> Pinned = Panel(Bridge);
		return QuoteJson(Pinned ? Pinned->DecideReview(PageConversationId, Decision) : FString());
	}

	FString DeleteSession(USorvanixBridge& Bridge, const FString& SessionId, const FString& ReviewChoice)
	{
		TOptional<ESorvanixReviewDecision> Choice;
		if (ReviewChoice.Equals(TEXT("accept"), ESearchCase::CaseSensitive))
		{
			Choice = ESorvanixReviewDecision::Accept;
		}
		else if (ReviewChoice.Equals(TEXT("reject"), ESearchCase::CaseSensitive))
		{
			Choice = ESorvanixReviewDecision::Reject;
		}
		const TSharedPtr<SSorvanixPanel> Pinned = Panel(Bridge);
		const FSorvanixModule::FConversationDeletion Deletion = FSorvanixModule::Get().DeleteConversationFor(SessionId, Pinned.Get(), Choice);
		const TSharedRef<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetBoolField(TEXT("deleted"), Deletion.bDeleted);
		Answer->SetStringField(TEXT("note"), Deletion.Note);
		// A review that became pending after the page listed the conversation: its next Delete asks.
		const TSharedPtr<FJsonObject> Review = Deletion.bDeleted ? nullptr : FSorvanixModule::Get().DescribeReviewForDelete(SessionId);
		if (Review.IsValid())
		{
			Answer->SetObjectField(TEXT("review"), Review);
		}
		return Condensed(Answer);
	}
}

FString SorvanixBridgeCalls::OpenAsset(const FString& AssetPath)
{
	if (GEditor == nullptr)
	{
		return Bool(false);
	}
	FString Path = AssetPath.TrimStartAndEnd();
	if (!Path.StartsWith(TEXT("/")))
	{
		return Bool(false);
	}
	if (!Path.Contains(TEXT(".")))
	{
		const FString Last = FPaths::GetCleanFilename(Path);
		if (!Last.IsEmpty())
		{
			Path += TEXT(".") + Last;
		}
	}
	const FAssetData Asset = FModuleManager::LoadModuleChecked<FAssetRegistryModule>(TEXT("AssetRegistry")).Get().GetAssetByObjectPath(FSoftObjectPath(Path));
	if (!Asset.IsValid())
	{
		UE_LOG(LogTemp, Verbose, TEXT("OpenAsset: no asset at '%s'"), *Path);
		return Bool(false);
	}
	UObject* Object = Asset.GetAsset();
	UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
	return Bool(Object != nullptr && Editors != nullptr && Editors->OpenEditorForAsset(Object));
}

namespace SorvanixBridgeCalls
{
	using E = EKind;

	/** Every page function, alphabetical as registered; names are matched ignoring case. */
	const TArray<FFunction>& Table()
	{
		static const TArray<FFunction> Functions = {
			// Run actions name the page's conversation and answer what the page shows when they were refused.
			{TEXT("Abort"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->StopRun(A.S(0)) : FString()); }},
			// Review decisions name the page's conversation too, and answer why they were refused.
			{TEXT("AcceptChanges"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { return Decide(B, A.S(0), ESorvanixReviewDecision::Accept); }},
			{TEXT("AcceptTelemetryConsent"), {}, E::None, [](USorvanixBridge& B, const FArgs&) { AcceptTelemetryConsent(B); return FString(); }},
			{TEXT("AnswerQuestion"), {E::String, E::String, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->AnswerQuestion(A.S(0), A.S(1), A.S(2)) : FString()); }},
			{TEXT("AutoCheckForUpdate"), {}, E::None, [](USorvanixBridge& B, const FArgs&)
				{
					if (!USorvanixBridge::bAutoUpdateChecked)
					{
						USorvanixBridge::bAutoUpdateChecked = true;
						CheckForUpdate(B);
					}
					return FString();
				}},
			{TEXT("BeginSorvanLogin"), {}, E::None, [](USorvanixBridge& B, const FArgs&)
				{
					const TWeakPtr<SSorvanixPanel> Weak = B.OwnerPanel;
					SorvanixAuth::BeginDeviceLogin([Weak](const SorvanixAuth::FStartResult& Result) { Push(Weak, SorvanixScriptText::GuardedCall(TEXT("onSorvanLoginResult"), LoginStartJson(Result))); });
					return FString();
				}},
			{TEXT("BuildPlan"), {E::String}, E::None, [](USorvanixBridge& B, const FArgs& A) { BuildPlan(B, A.S(0)); return FString(); }},
			{TEXT("CheckForUpdate"), {}, E::None, [](USorvanixBridge& B, const FArgs&) { CheckForUpdate(B); return FString(); }},
			{TEXT("ClearApiKey"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { return Bool(ClearApiKey()); }},
			// {deleted, note}: why the conversation was kept (in use, or its review awaits the choice of
			// "accept" or "reject"), or what its deletion did with the review.
			{TEXT("DeleteSession"), {E::String, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { return DeleteSession(B, A.S(0), A.S(1)); }},
			{TEXT("DismissOnboarding"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return ApplySetting([](FSorvanixAgentConfig& C) { C.bOnboardingDismissed = true; }, MakeShared<FJsonValueBoolean>(true)); }},
			{TEXT("EditQueued"), {E::String, E::String, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->EditQueued(A.S(0), A.S(1), A.S(2)) : FString()); }},
			{TEXT("EnqueueMessage"), {E::String, E::String, E::String}, E::None, [](USorvanixBridge& B, const FArgs& A) { if (auto P = Panel(B)) { P->QueueMessage(A.S(0), A.S(1), A.S(2)); } else { FSorvanixModule::Get().EnqueueMessage(A.S(0), A.S(1), A.S(2)); } return FString(); }},
			{TEXT("GetActiveBlueprintPath"), {}, E::String, [](USorvanixBridge& B, const FArgs&) { const auto P = Panel(B); return QuoteJson(P ? P->FocusedBlueprintPath : FString()); }},
			{TEXT("GetAvailableModels"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return GetAvailableModels(); }},
			{TEXT("GetClipboard"), {}, E::String, [](USorvanixBridge&, const FArgs&) { FString Text; FPlatformApplicationMisc::ClipboardPaste(Text); return QuoteJson(Text); }},
			{TEXT("GetClipboardImage"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FString()); }},
			{TEXT("GetCodexEnvWarning"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FString()); }},
			{TEXT("GetEffortLevel"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FSorvanixAgent::EffortLevelToString(FSorvanixModule::Get().AgentConfig.EffortLevel)); }},
			{TEXT("GetFastMode"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FSorvanixModule::Get().AgentConfig.bFastMode ? TEXT("on") : TEXT("off")); }},
			{TEXT("GetImportSources"), {}, E::String, [](USorvanixBridge&, const FArgs&)
				{
					return QuoteJson(FSorvanixProjectContext::SourcesToJson(FSorvanixProjectContext::DetectSources(ProjectDir()),
						FSorvanixProjectContext::FindExistingTarget(ProjectDir()), FSorvanixModule::Get().AgentConfig.bOnboardingDismissed));
				}},
			{TEXT("GetLocalApiStatus"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return GetLocalApiStatus(); }},
			{TEXT("GetModel"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FSorvanixModule::Get().AgentConfig.Model); }},
			{TEXT("GetPlanEditor"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FSorvanixModule::Get().AgentConfig.PlanEditor); }},
			{TEXT("GetProjectContextStatus"), {}, E::String, [](USorvanixBridge&, const FArgs&)
				{
					return QuoteJson(FSorvanixProjectContext::StatusToJson(FSorvanixProjectContext::ScanProjectRoot(ProjectDir()), FSorvanixModule::Get().AgentConfig.bOnboardingDismissed));
				}},
			{TEXT("GetQueueJson"), {}, E::String, [](USorvanixBridge& B, const FArgs&) { const auto P = Panel(B); return QuoteJson(P ? P->GetQueueJson() : FString(TEXT("[]"))); }},
			{TEXT("GetServerStatus"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { return Bool(FSorvanixModule::Get().bServerRunning); }},
			{TEXT("GetSessionEmail"), {}, E::String, [](USorvanixBridge&, const FArgs&) { FSorvanixAuthSession S; return QuoteJson(SorvanixAuth::LoadSession(S) ? S.Email : FString()); }},
			{TEXT("GetSourceCodeEditors"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(TEXT("[]")); }},
			{TEXT("GetThinkingBudgetTokens"), {}, E::Int, [](USorvanixBridge&, const FArgs&) { return FString::FromInt(FSorvanixModule::Get().AgentConfig.ThinkingBudgetTokens); }},
			{TEXT("GetThinkingMode"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FSorvanixAgent::ThinkingModeToString(FSorvanixModule::Get().AgentConfig.ThinkingMode)); }},
			{TEXT("GetWriteProblems"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return QuoteJson(FSorvanixModule::Get().GetWriteProblemsJson()); }},
			{TEXT("HasApiKey"), {}, E::Bool, [](USorvanixBridge&, const FArgs&)
				{
					return Bool(SorvanixProviderKeys::HasRequiredKey(FSorvanixModule::Get().AgentConfig));
				}},
			{TEXT("HasSorvanSession"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { FSorvanixAuthSession S; return Bool(SorvanixAuth::LoadSession(S) && !S.Token.IsEmpty()); }},
			{TEXT("ImportSources"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return ImportSources(A.S(0)); }},
			{TEXT("InitProjectContext"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return InitProjectContext(); }},
			{TEXT("InstallUpdate"), {E::String}, E::None, [](USorvanixBridge& B, const FArgs& A) { InstallUpdate(B, A.S(0)); return FString(); }},
			{TEXT("IsCodexNoticeSeen"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { return Bool(FSorvanixModule::Get().AgentConfig.bCodexNoticeSeen); }},
			{TEXT("IsTelemetryConsented"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { return Bool(SorvanixTelemetry::HasConsented()); }},
			{TEXT("IsTelemetryConsentKnown"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { return Bool(SorvanixTelemetry::IsConsentKnown()); }},
			{TEXT("ListSessions"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return ListSessions(); }},
			{TEXT("LoadSession"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { return LoadSession(B, A.S(0)); }},
			{TEXT("LoadTabState"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return LoadTabState(); }},
			{TEXT("MarkCodexNoticeSeen"), {}, E::String, [](USorvanixBridge&, const FArgs&) { return ApplySetting([](FSorvanixAgentConfig& C) { C.bCodexNoticeSeen = true; }, MakeShared<FJsonValueBoolean>(true)); }},
			{TEXT("MoveQueued"), {E::String, E::Int, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->MoveQueued(A.S(0), A.I(1), A.S(2)) : FString()); }},
			{TEXT("NewSession"), {}, E::None, [](USorvanixBridge& B, const FArgs&) { ShowConversation(B, FString()); return FString(); }},
			{TEXT("NextSessionPart"), {E::Int}, E::None, [](USorvanixBridge& B, const FArgs& A) { NextSessionPart(B, A.I(0)); return FString(); }},
			{TEXT("OpenAsset"), {E::String}, E::Bool, [](USorvanixBridge&, const FArgs& A) { return OpenAsset(A.S(0)); }},
			{TEXT("OpenInBrowser"), {E::String}, E::None, [](USorvanixBridge&, const FArgs& A)
				{
					if (SSorvanixPanel::IsWebAddress(A.S(0)))
					{
						UE_LOG(LogSorvanixPanel, Log, TEXT("Opening %s in the system browser"), *A.S(0));
						FPlatformProcess::LaunchURL(*A.S(0), nullptr, nullptr);
					}
					return FString();
				}},
			{TEXT("OpenPlanInEditor"), {E::String, E::String}, E::None, [](USorvanixBridge&, const FArgs& A) { OpenPlanInEditor(A.S(0)); return FString(); }},
			{TEXT("OpenSettings"), {}, E::None, [](USorvanixBridge&, const FArgs&) { SSorvanixSettingsDialog::Open(); return FString(); }},
			{TEXT("PollSorvanLogin"), {E::String}, E::None, [](USorvanixBridge& B, const FArgs& A) { PollLogin(B, A.S(0)); return FString(); }},
			{TEXT("ReadImageBase64"), {E::String}, E::Picture, [](USorvanixBridge&, const FArgs& A) { return ReadImageBase64(A.S(0)); }},
			{TEXT("ReapplyChanges"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { return Decide(B, A.S(0), ESorvanixReviewDecision::Reapply); }},
			{TEXT("RejectChanges"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { return Decide(B, A.S(0), ESorvanixReviewDecision::Reject); }},
			{TEXT("RemoveQueued"), {E::String, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->RemoveQueued(A.S(0), A.S(1)) : FString()); }},
			{TEXT("RequestDiffState"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->RequestDiffState(A.S(0)) : FString()); }},
			// False when the editor refused (unsaved work), so the page can say so instead of waiting for a restart.
			{TEXT("RestartEditor"), {}, E::Bool, [](USorvanixBridge&, const FArgs&) { return Bool(SorvanixUpdater::RestartEditor()); }},
			{TEXT("RetryRun"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->RetryRun(A.S(0)) : FString()); }},
			{TEXT("SaveTabState"), {E::String}, E::String, [](USorvanixBridge& B, const FArgs& A)
				{
					if (auto P = Panel(B))
					{
						P->NoteOpenConversations(A.S(0));
					}
					return SaveTabState(A.S(0));
				}},
			{TEXT("SearchAssets"), {E::String, E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return SearchAssets(A.S(0), A.S(1)); }},
			{TEXT("SendMessage"), {E::String, E::Bool}, E::None, [](USorvanixBridge& B, const FArgs& A) { if (auto P = Panel(B)) { P->SendMessageWithContext(A.S(0), A.B(1), FString()); } return FString(); }},
			{TEXT("SendMessageWithImages"), {E::String, E::Bool, E::String}, E::None, [](USorvanixBridge& B, const FArgs& A) { if (auto P = Panel(B)) { P->SendMessageWithContext(A.S(0), A.B(1), A.S(2)); } return FString(); }},
			{TEXT("SendMessageWithRefs"), {E::String, E::String, E::String}, E::None, [](USorvanixBridge& B, const FArgs& A) { if (auto P = Panel(B)) { P->SendMessage(A.S(0), A.S(1), A.S(2)); } return FString(); }},
			{TEXT("SetApiKey"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return SetApiKey(A.S(0)); }},
			{TEXT("SetClipboard"), {E::String}, E::None, [](USorvanixBridge&, const FArgs& A) { FPlatformApplicationMisc::ClipboardCopy(*A.S(0)); return FString(); }},
			{TEXT("SetEffortLevel"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return SetEffortLevel(A.S(0)); }},
			{TEXT("SetFastMode"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return SetFastMode(A.S(0)); }},
			{TEXT("SetModel"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return SetModel(A.S(0)); }},
			{TEXT("SetPlanEditor"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { const FString Name = A.S(0); return ApplySetting([&Name](FSorvanixAgentConfig& C) { C.PlanEditor = Name; }, MakeShared<FJsonValueString>(Name)); }},
			{TEXT("SetSessionId"), {E::String}, E::None, [](USorvanixBridge& B, const FArgs& A)
				{
					// A text that names no conversation is refused: the page is on no conversation, so
					// nothing it sends goes into the one it showed before.
					FString Id;
					ShowConversation(B, SorvanixSessionStorage::NormalizeSessionId(A.S(0), Id) ? Id : FString());
					return FString();
				}},
			{TEXT("SetThinkingMode"), {E::String}, E::String, [](USorvanixBridge&, const FArgs& A) { return SetThinkingMode(A.S(0)); }},
			{TEXT("SorvanLogout"), {}, E::None, [](USorvanixBridge&, const FArgs&) { SorvanixAuth::Logout(); return FString(); }},
			{TEXT("SteerNow"), {E::String, E::String, E::String, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->SteerNow(A.S(0), A.S(1), A.S(2), A.S(3)) : FString()); }},
			{TEXT("SteerQueued"), {E::String, E::String}, E::String, [](USorvanixBridge& B, const FArgs& A) { const auto P = Panel(B); return QuoteJson(P ? P->SteerQueued(A.S(0), A.S(1)) : FString()); }},
		};
		return Functions;
	}

	bool MatchesKind(const TSharedPtr<FJsonValue>& Value, EKind Kind)
	{
		if (!Value.IsValid())
		{
			return false;
		}
		switch (Kind)
		{
		case EKind::String: return Value->Type == EJson::String;
		case EKind::Bool: return Value->Type == EJson::Boolean;
		case EKind::Int:
		{
			double Number = 0.0;
			return Value->Type == EJson::Number && Value->TryGetNumber(Number) && FMath::FloorToDouble(Number) == Number && Number >= MIN_int32 && Number <= MAX_int32;
		}
		default: return false;
		}
	}
}

bool USorvanixBridge::Invoke(const FString& Name, const TArray<FString>& JsonArguments, FString& OutResult, FString& OutError)
{
	using namespace SorvanixBridgeCalls;
	OutResult.Empty();
	const FFunction* Function = Table().FindByPredicate([&Name](const FFunction& Entry) { return Name.Equals(Entry.Name, ESearchCase::IgnoreCase); });
	if (Function == nullptr)
	{
		OutError = FString::Printf(TEXT("Unknown function: %s"), *Name);
		return false;
	}
	if (JsonArguments.Num() != Function->Params.Num())
	{
		OutError = FString::Printf(TEXT("%s takes %d arguments, %d given"), Function->Name, Function->Params.Num(), JsonArguments.Num());
		return false;
	}
	FArgs Args;
	for (int32 Index = 0; Index < JsonArguments.Num(); ++Index)
	{
		TArray<TSharedPtr<FJsonValue>> One;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[") + JsonArguments[Index] + TEXT("]")), One) || One.Num() != 1
			|| !MatchesKind(One[0], Function->Params[Index]))
		{
			OutError = FString::Printf(TEXT("%s: argument %d has the wrong type"), Function->Name, Index + 1);
			return false;
		}
		Args.Values.Add(One[0]);
	}
	// Every answer goes to the page through here: no function has to remember the keys. A picture
	// is stripped to its pixels where it is read, and a cut in its base64 would only break it.
	const FString Answer = Function->Call(*this, Args);
	OutResult = Function->Result == EKind::Picture ? Answer : SSorvanixPanel::ScrubForPage(Answer);
	return true;
}

TArray<FString> USorvanixBridge::GetFunctionNames()
{
	TArray<FString> Names;
	for (const SorvanixBridgeCalls::FFunction& Function : SorvanixBridgeCalls::Table())
	{
		Names.Add(FString(Function.Name).ToLower());
	}
	return Names;
}

void USorvanixBridge::InstallInvoker()
{
	IWebBrowserModule::Get().GetSingleton()->SetObjectInvoker([](UObject* Object, const FString& Function, const TArray<FString>& Args, FString& OutResult)
	{
		USorvanixBridge* Bridge = Cast<USorvanixBridge>(Object);
		FString Error;
		if (Bridge == nullptr || !Bridge->Invoke(Function, Args, OutResult, Error))
		{
			UE_LOG(LogSorvanixPanel, Warning, TEXT("Refused page call %s: %s"), *Function, Error.IsEmpty() ? TEXT("not a bridge") : *Error);
			return false;
		}
		return true;
	});
}

void USorvanixBridge::RemoveInvoker()
{
	IWebBrowserModule::Get().GetSingleton()->SetObjectInvoker(nullptr);
}
