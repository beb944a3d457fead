#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixWorkQueue.h"
#include "Shell/SorvanixLeftovers.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixLoadReport.h"
#include "Telemetry/SorvanixTelemetry.h"
#include "Updates/SorvanixUpdater.h"
#include "EdGraphUtilities.h"
#include "Review/SorvanixDiffNodeFactory.h"
#include "Review/SorvanixReviewGraph.h"
#include "Misc/ScopeLock.h"

#include "BlueprintEditorModule.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CString.h"
#include "Modules/ModuleManager.h"
#include "Agent/SorvanixAgent.h"
#include "Layout/SorvanixLayoutCommands.h"
#include "Shell/SorvanixEditorIntegration.h"
#include "Shell/SorvanixStyle.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "ToolMenus.h"
#include "Shell/SorvanixServerAuth.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Shell/SorvanixUserSettings.h"
#include "Account/SorvanixKeyStore.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixProjectFile.h"
#include "Chat/SorvanixBridge.h"

DEFINE_LOG_CATEGORY(LogSorvanix);

FSorvanixModule::FSorvanixModule()
{
	// Tool replies say what a package load lost or why it failed; the engine tells that to the log only.
	SorvanixLoadReport::Watch();
}

FSorvanixModule::~FSorvanixModule() = default;

IMPLEMENT_MODULE(FSorvanixModule, Sorvanix)

FSorvanixModule& FSorvanixModule::Get()
{
	return FModuleManager::LoadModuleChecked<FSorvanixModule>(TEXT("Sorvanix"));
}

const TArray<FString>& FSorvanixModule::GetAllowedSourceExtensions()
{
	static const TArray<FString> Extensions = {TEXT(".h"), TEXT(".cpp"), TEXT(".inl"), TEXT(".cs")};
	return Extensions;
}

TWeakPtr<bool, ESPMode::ThreadSafe> FSorvanixModule::GetAliveToken() const
{
	FScopeLock Lock(&AliveFlagLock);
	return AliveFlag;
}

void FSorvanixModule::StartupModule()
{
	// First, before any key is read; it stays after shut-down, as the remembered keys do.
	SorvanixSecretScrub::InstallOutgoingFilter();
	UE_LOG(LogSorvanix, Log, TEXT("Sorvan starting up..."));
	{
		FScopeLock Lock(&AliveFlagLock);
		AliveFlag = MakeShared<bool>(false);
	}
	SorvanixUpdater::CleanupPendingUpdate();

	SweepExpiredConversations();
	UE_LOG(LogSorvanix, Log, TEXT("Removed %d temporary file(s) left by interrupted saves"),
		SorvanixLeftovers::RemoveInterruptedSaveFiles(FPaths::ProjectDir()));
	if (const int32 Removed = FSorvanixAgent::RemoveOrphanedRequestFiles(FSorvanixAgent::GetRequestFolder(),
			FPaths::ConvertRelativePathToFull(FPaths::ProjectDir())))
	{
		UE_LOG(LogSorvanix, Log, TEXT("Removed %d request file(s) left by model calls that did not end"), Removed);
	}
	LoadProviderKeys();
	LoadSettings();
	ApplyEvalOverrides();

	UE_LOG(LogSorvanix, Log, TEXT("Sorvan ready: model=%s, thinking=%s"), *AgentConfig.Model,
		*FSorvanixAgent::ThinkingModeToString(AgentConfig.ThinkingMode));
	UE_LOG(LogSorvanix, Log, TEXT("Settings: budget=%d, effort=%s"), AgentConfig.ThinkingBudgetTokens,
		*FSorvanixAgent::EffortLevelToString(AgentConfig.EffortLevel));

	SorvanixServerAuth::Initialize();
	ReportWriteOutcome(TokenFileProblemKey, SorvanixServerAuth::GetTokenFileProblem());
	StartHttpServer();

	FSorvanixStyle::Initialize();
	FSorvanixLayoutCommands::Register();
	RegisterTabSpawner();
	// Page calls of every chat panel's web view reach its bridge.
	USorvanixBridge::InstallInvoker();
	UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(this, &FSorvanixModule::RegisterMenus));

	FBlueprintEditorModule& BlueprintEditorModule = FModuleManager::LoadModuleChecked<FBlueprintEditorModule>(TEXT("Kismet"));
	TabsForEditorHandle = BlueprintEditorModule.OnRegisterTabsForEditor().AddRaw(this, &FSorvanixModule::HandleRegisterTabsForEditor);
	LayoutExtensionsHandle = BlueprintEditorModule.OnRegisterLayoutExtensions().AddRaw(this, &FSorvanixModule::HandleRegisterLayoutExtensions);

	DiffNodeFactory = MakeShared<FSorvanixDiffNodeFactory>();
	FEdGraphUtilities::RegisterVisualNodeFactory(DiffNodeFactory);
	SorvanixReviewGraph::KeepMarkersOutOfSavedFiles();
	LoadDiffStates();
	SorvanixTelemetry::Initialize();
}

namespace
{
	/**
	 * The conversations the review state file names: their changes await a decision (or the review of a
	 * run the editor did not see end), which only their pages reach. Read before the state is loaded.
	 */
	TSet<FString> ConversationsUnderReview()
	{
		TSet<FString> Ids;
		FString Text;
		TSharedPtr<FJsonObject> Root;
		const TSharedPtr<FJsonObject>* Sessions = nullptr;
		if (SorvanixProjectFile::LoadOwnText(FSorvanixModule::GetDiffStatePath(), FSorvanixModule::MaxDiffStateBytes, Text)
			&& FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) && Root.IsValid() && Root->TryGetObjectField(TEXT("sessions"), Sessions))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Sessions)->Values)
			{
				Ids.Add(Member.Key);
			}
		}
		return Ids;
	}
}

void FSorvanixModule::SweepExpiredConversations()
{
	const FString Value = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_SESSION_RETENTION_DAYS"));
	int32 Days = SorvanixSessionStorage::DefaultRetentionDays;
	if (!SorvanixSessionStorage::ParseRetentionDays(Value, Days))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("SORVANIX_SESSION_RETENTION_DAYS=%s not numeric; using default 30"), *Value);
	}
	const FSweepResult Result = SorvanixSessionStorage::SweepExpiredSessions(SorvanixSessionStorage::GetSessionsDir(), Days, ConversationsUnderReview());
	UE_LOG(LogSorvanix, Log, TEXT("Session sweep: deleted=%d, kept=%d, rechmodded=%d (retention=%dd)"), Result.Deleted,
		Result.Kept, Result.Rechmodded, Days);
}

void FSorvanixModule::ShutdownModule()
{
	UE_LOG(LogSorvanix, Log, TEXT("Sorvan shutting down..."));
	// First, so that pending asynchronous completions and waiting in-process callers see the module gone.
	{
		FScopeLock Lock(&AliveFlagLock);
		AliveFlag.Reset();
	}
	// A job running in slices (a rename, a save) finishes: stopped half-way it would leave packages
	// half fixed up in memory and a batch of files not yet in place. Calls waiting behind it see the module gone.
	SorvanixWorkQueue::RunToCompletion();
	SorvanixTelemetry::Shutdown();
	ShutDownApiRun();
	ShutDownChatRun();

	PanelBrowsers.Empty();
	USorvanixBridge::RemoveInvoker();

	FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(SorvanixEditorIntegration::PanelTabId);

	if (FBlueprintEditorModule* BlueprintEditorModule = FModuleManager::GetModulePtr<FBlueprintEditorModule>(TEXT("Kismet")))
	{
		if (TabsForEditorHandle.IsValid())
		{
			BlueprintEditorModule->OnRegisterTabsForEditor().Remove(TabsForEditorHandle);
		}
		if (LayoutExtensionsHandle.IsValid())
		{
			BlueprintEditorModule->OnRegisterLayoutExtensions().Remove(LayoutExtensionsHandle);
		}
	}

	if (DiffNodeFactory.IsValid())
	{
		FEdGraphUtilities::UnregisterVisualNodeFactory(DiffNodeFactory);
		DiffNodeFactory.Reset();
	}

	UToolMenus::UnRegisterStartupCallback(this);
	UToolMenus::UnregisterOwner(this);

	FSorvanixLayoutCommands::Unregister();
	FSorvanixStyle::Shutdown();

	StopHttpServer();
}

/**
 * One provider's key: the environment variable wins (untrimmed, as the user set it); otherwise the
 * encrypted key file. A key file shadowed by the variable is named in a warning and left alone, but
 * its key is remembered all the same: files the user keeps may hold it, and it must not leave in them.
 */
static FString LoadProviderKey(const TCHAR* EnvVar, bool (*LoadStored)(FString&), bool (*HasStored)(), const TCHAR* IgnoredWarning)
{
	FString Stored;
	LoadStored(Stored);
	SorvanixSecretScrub::RememberSecret(Stored);
	const FString Key = FPlatformMisc::GetEnvironmentVariable(EnvVar);
	if (Key.IsEmpty())
	{
		return Stored;
	}
	if (HasStored())
	{
		UE_LOG(LogSorvanix, Warning, TEXT("%s"), IgnoredWarning);
	}
	return Key;
}

/** The two files older versions left a key in as plain text, in the order they are read. */
static void GetLegacyKeyPaths(FString& OutPrimary, FString& OutSecondary)
{
	OutPrimary = FSorvanixModule::GetConfigDir();
	OutPrimary.PathAppend(TEXT("credentials"), 11);
	OutSecondary = FPlatformMisc::GetEnvironmentVariable(TEXT("HOME"));
	OutSecondary.PathAppend(TEXT(".sorvanix"), 9);
	OutSecondary.PathAppend(TEXT("credentials"), 11);
}

/** The key an older version left in plain text, trimmed; empty when there is none. */
static FString ReadLegacyAnthropicKey()
{
	FString Primary;
	FString Secondary;
	GetLegacyKeyPaths(Primary, Secondary);
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *Primary))
	{
		FFileHelper::LoadFileToString(Text, *Secondary);
	}
	return Text.TrimStartAndEnd();
}

/** Moves a key left in plain text by older versions into the encrypted store; empty when there is none. */
static FString MigrateLegacyAnthropicKey()
{
	FString Primary;
	FString Secondary;
	GetLegacyKeyPaths(Primary, Secondary);
	const FString Text = ReadLegacyAnthropicKey();
	// The plain files go only once the encrypted copy is safely written.
	if (Text.IsEmpty() || !SorvanixKeyStore::SaveAnthropicKey(Text))
	{
		return FString();
	}
	IFileManager::Get().Delete(*Primary, false, true, true);
	IFileManager::Get().Delete(*Secondary, false, true, true);
	UE_LOG(LogSorvanix, Log, TEXT("Migrated plaintext API key to encrypted keystore"));
	return Text;
}

void FSorvanixModule::LoadProviderKeys()
{
	AgentConfig.AnthropicApiKey = LoadProviderKey(TEXT("ANTHROPIC_API_KEY"), &SorvanixKeyStore::LoadAnthropicKey,
		&SorvanixKeyStore::HasAnthropicKey,
		TEXT("ANTHROPIC_API_KEY env var is set; ignoring stored Anthropic key. Unset the env var to use the key from /login."));
	if (AgentConfig.AnthropicApiKey.IsEmpty())
	{
		AgentConfig.AnthropicApiKey = MigrateLegacyAnthropicKey();
	}
	else
	{
		// Shadowed, the plain file stays where it is; its key is still the user's.
		SorvanixSecretScrub::RememberSecret(ReadLegacyAnthropicKey());
	}
	if (AgentConfig.AnthropicApiKey.IsEmpty())
	{
		UE_LOG(LogSorvanix, Warning, TEXT("No API key found (checked ANTHROPIC_API_KEY env var and encrypted keystore)"));
	}

	AgentConfig.OpenAIApiKey = LoadProviderKey(TEXT("OPENAI_API_KEY"), &SorvanixKeyStore::LoadOpenAIKey,
		&SorvanixKeyStore::HasOpenAIKey,
		TEXT("OPENAI_API_KEY env var is set; ignoring stored OpenAI key. Unset the env var to use the key from /login."));

	const FString ProxyUrl = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_CODEX_PROXY_URL"));
	if (!ProxyUrl.IsEmpty())
	{
		AgentConfig.CodexProxyUrl = ProxyUrl;
	}
	const FString ProxyKey = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_CODEX_PROXY_KEY"));
	if (!ProxyKey.IsEmpty())
	{
		AgentConfig.CodexProxyKey = ProxyKey;
	}

	AgentConfig.MinimaxApiKey = LoadProviderKey(TEXT("MINIMAX_API_KEY"), &SorvanixKeyStore::LoadMinimaxKey,
		&SorvanixKeyStore::HasMinimaxKey,
		TEXT("MINIMAX_API_KEY env var is set; ignoring stored MiniMax key. Unset the env var to use the key from /login."));
	for (const FString& Key : AgentConfig.ServiceKeys())
	{
		SorvanixSecretScrub::RememberSecret(Key);
	}
}

/** The first of the two names that holds a value, trimmed; empty when neither does. */
static FString GetEnvTrimmedEither(const TCHAR* Name, const TCHAR* Alternative)
{
	FString Value = GetEnvTrimmed(Name);
	if (Value.IsEmpty() && Alternative)
	{
		Value = GetEnvTrimmed(Alternative);
	}
	return Value;
}

void FSorvanixModule::ApplyEvalOverrides()
{
	const FString Model = GetEnvTrimmed(TEXT("SORVANIX_EVAL_MODEL"));
	if (!Model.IsEmpty())
	{
		const FString Resolved = FSorvanixAgent::ResolveModelAlias(Model);
		if (Resolved.IsEmpty())
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Ignoring unknown SORVANIX_EVAL_MODEL='%s'"), *Model);
		}
		else
		{
			AgentConfig.Model = Resolved;
			UE_LOG(LogSorvanix, Log, TEXT("Eval model override: SORVANIX_EVAL_MODEL=%s resolved to %s"), *Model, *Resolved);
		}
	}

	// Unlike settings.json, an unknown word here is refused: a misspelt override must not go unnoticed.
	const FString Thinking = GetEnvTrimmedEither(TEXT("SORVANIX_EVAL_THINKING"), TEXT("SORVANIX_EVAL_THINKING_MODE"));
	if (!Thinking.IsEmpty())
	{
		const FString Word = Thinking.ToLower();
		TOptional<EThinkingMode> Mode;
		if (Word == TEXT("disabled") || Word == TEXT("off") || Word == TEXT("none"))
		{
			Mode = EThinkingMode::Disabled;
		}
		else if (Word == TEXT("enabled") || Word == TEXT("budget"))
		{
			Mode = EThinkingMode::Enabled;
		}
		else if (Word == TEXT("adaptive"))
		{
			Mode = EThinkingMode::Adaptive;
		}
		if (Mode.IsSet())
		{
			AgentConfig.ThinkingMode = Mode.GetValue();
			UE_LOG(LogSorvanix, Log, TEXT("Eval thinking override: %s"), *FSorvanixAgent::ThinkingModeToString(AgentConfig.ThinkingMode));
		}
		else
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Ignoring unknown SORVANIX_EVAL_THINKING='%s' (expected disabled, enabled, or adaptive)"), *Thinking);
		}
	}

	const FString Budget = GetEnvTrimmedEither(TEXT("SORVANIX_EVAL_THINKING_BUDGET_TOKENS"), TEXT("SORVANIX_EVAL_THINKING_BUDGET"));
	if (!Budget.IsEmpty())
	{
		const int32 Tokens = FCString::Atoi(*Budget);
		if (Tokens >= 1)
		{
			AgentConfig.ThinkingBudgetTokens = Tokens;
			UE_LOG(LogSorvanix, Log, TEXT("Eval thinking budget override: %d"), Tokens);
		}
		else
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Ignoring invalid SORVANIX_EVAL_THINKING_BUDGET_TOKENS='%s'"), *Budget);
		}
	}

	const FString Effort = GetEnvTrimmedEither(TEXT("SORVANIX_EVAL_EFFORT"), TEXT("SORVANIX_EVAL_EFFORT_LEVEL"));
	if (!Effort.IsEmpty())
	{
		const TOptional<EEffortLevel> Level = FSorvanixAgent::StringToEffortLevel(Effort);
		if (Level.IsSet())
		{
			AgentConfig.EffortLevel = Level.GetValue();
			UE_LOG(LogSorvanix, Log, TEXT("Eval effort override: %s"), *FSorvanixAgent::EffortLevelToString(AgentConfig.EffortLevel));
		}
		else
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Ignoring unknown SORVANIX_EVAL_EFFORT='%s' (expected low, medium, high, xhigh, or max)"), *Effort);
		}
	}

	const FString FastMode = GetEnvTrimmed(TEXT("SORVANIX_EVAL_FAST_MODE"));
	if (!FastMode.IsEmpty())
	{
		const TOptional<bool> bFast = ParseBoolValue(FastMode);
		if (bFast.IsSet())
		{
			AgentConfig.bFastMode = bFast.GetValue();
			UE_LOG(LogSorvanix, Log, TEXT("Eval fast mode override: %s"), AgentConfig.bFastMode ? TEXT("true") : TEXT("false"));
		}
		else
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Ignoring invalid SORVANIX_EVAL_FAST_MODE='%s' (expected true/false)"), *FastMode);
		}
	}

	// Only ever switches fast mode on.
	const TOptional<bool> bForceFast = ParseBoolValue(GetEnvTrimmed(TEXT("SORVANIX_FAST_MODE")));
	if (bForceFast.IsSet() && bForceFast.GetValue())
	{
		AgentConfig.bFastMode = true;
		UE_LOG(LogSorvanix, Log, TEXT("Fast mode force-enabled via SORVANIX_FAST_MODE (2x token pricing)"));
	}
}
