/*
 * Reads and writes the user's settings.json under the config folder, and holds the helpers that
 * write user data files owner-only. LoadSettings reads the file through ReadSettingsFile and
 * copies each recognised key into AgentConfig; absent or unusable keys keep their current values.
 * SaveSettings reads the file again first, so keys it does not own survive, then overwrites its
 * own keys and writes through SaveOwnerOnlyText. A file that parses to something other than a JSON
 * object is moved aside, while a file that cannot be read at all is left alone and never written
 * over. Problems go out through ReportWriteOutcome under a file-problem key or a save-problem key.
 */
#include "Shell/SorvanixUserSettings.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

FString GetEnvTrimmed(const TCHAR* Name)
{
	return FPlatformMisc::GetEnvironmentVariable(Name).TrimStartAndEnd();
}

TOptional<bool> ParseBoolValue(const FString& Value)
{
	// Anything outside the two word lists, such as "2" or empty text, gives an unset optional, so
	// callers can tell a bad value from false; " Yes " is trimmed and lowered to "yes" and gives
	// true.
	const FString Word = Value.TrimStartAndEnd().ToLower();
	static const TCHAR* const TrueWords[] = {TEXT("1"), TEXT("true"), TEXT("yes"), TEXT("on")};
	static const TCHAR* const FalseWords[] = {TEXT("0"), TEXT("false"), TEXT("no"), TEXT("off")};
	for (const TCHAR* Candidate : TrueWords)
	{
		if (Word.Equals(Candidate, ESearchCase::IgnoreCase))
		{
			return TOptional<bool>(true);
		}
	}
	for (const TCHAR* Candidate : FalseWords)
	{
		if (Word.Equals(Candidate, ESearchCase::IgnoreCase))
		{
			return TOptional<bool>(false);
		}
	}
	return TOptional<bool>();
}

namespace SorvanixUserData
{
	TArray<uint8> EncodeTextAutoDetect(const FString& Text)
	{
		TArray<uint8> Bytes;
		bool bAllAscii = true;
		// One code unit above 0x7F is enough to switch the whole text to UTF-16.
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			if (static_cast<uint32>(Text[Index]) > 0x7F)
			{
				bAllAscii = false;
				break;
			}
		}
		if (bAllAscii)
		{
			Bytes.Reserve(Text.Len());
			for (int32 Index = 0; Index < Text.Len(); ++Index)
			{
				// Each character fits in one byte, so "ab" becomes two bytes with no byte-order
				// mark.
				Bytes.Add(static_cast<uint8>(Text[Index]));
			}
			return Bytes;
		}
		// Two bytes of mark plus two per UTF-16 unit: "é" (U+00E9) becomes FF FE E9 00.
		Bytes.Reserve(2 + Text.Len() * 2);
		Bytes.Add(0xFF);
		Bytes.Add(0xFE);
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			// Low byte first (little endian); a surrogate pair is written as its two units
			// unchanged.
			const uint16 Unit = static_cast<uint16>(Text[Index]);
			Bytes.Add(static_cast<uint8>(Unit & 0xFF));
			Bytes.Add(static_cast<uint8>(Unit >> 8));
		}
		return Bytes;
	}

	static std::string ToNativePath(const FString& Path)
	{
		FTCHARToUTF8 Converted(*Path);
		return std::string(Converted.Get(), Converted.Length());
	}

	/** Creates every missing folder of Folder, each owner-only; errno tells why it failed. */
	static bool MakeOwnerOnlyTree(const std::string& Folder)
	{
		if (Folder.empty())
		{
			return true;
		}
		struct stat Info;
		if (stat(Folder.c_str(), &Info) == 0)
		{
			// An existing path succeeds only if it is a folder; a plain file there sets ENOTDIR so
			// the caller's reason names it.
			errno = S_ISDIR(Info.st_mode) ? 0 : ENOTDIR;
			return S_ISDIR(Info.st_mode);
		}
		// Parents are made first: "/a/b/c" creates "/a", then "/a/b", then "/a/b/c". Slash > 0
		// stops the recursion at the root.
		const size_t Slash = Folder.find_last_of('/');
		if (Slash != std::string::npos && Slash > 0 && !MakeOwnerOnlyTree(Folder.substr(0, Slash)))
		{
			return false;
		}
		// EEXIST counts as success when the folder appears between stat and mkdir; a folder that
		// already existed keeps its mode here.
		return mkdir(Folder.c_str(), 0700) == 0 || errno == EEXIST;
	}

	bool SaveOwnerOnlyFile(const FString& Path, const TArray<uint8>& Bytes, FString* OutReason)
	{
		const std::string Target = ToNativePath(Path);
		const size_t Slash = Target.find_last_of('/');
		// A path with no slash gives an empty folder, which MakeOwnerOnlyTree accepts without
		// creating anything.
		const std::string Folder = Slash == std::string::npos ? std::string() : Target.substr(0, Slash);
		FSafeFileStatus Status;
		if (!MakeOwnerOnlyTree(Folder))
		{
			Status.Error = ESafeFileError::Failed;
			// errno is taken at once, before a later call can change it.
			Status.SystemError = errno;
		}
		else
		{
			if (!Folder.empty())
			{
				// Only the target's own folder is tightened even when it already existed; parent
				// folders that existed keep their modes.
				chmod(Folder.c_str(), 0700);
			}
			// A fresh owner-only file renamed over the target (a link at its name is replaced, not
			// followed); a file the user made read-only stays as it is.
			SafeFile::FWriteOptions Options;
			Options.Mode = 0600;
			Options.bSync = true;
			if (SafeFile::SaveFile(Path, Bytes.GetData(), Bytes.Num(), &Status, Options))
			{
				return true;
			}
		}
		// Describe reports either the folder failure's errno or SafeFile's own error.
		if (OutReason != nullptr)
		{
			*OutReason = Status.Describe();
		}
		return false;
	}

	bool SaveOwnerOnlyText(const FString& Path, const FString& Text, FString* OutReason)
	{
		return SaveOwnerOnlyFile(Path, EncodeTextAutoDetect(Text), OutReason);
	}
}

FString FSorvanixModule::GetConfigDir()
{
	// Unset HOME means the account's home folder, never the working directory.
	const FString Home = FPlatformProcess::UserHomeDir();
	FString Current = Home;
	Current /= TEXT(".sorvan");
	// .sorvan is preferred. .sorvanix is used only while .sorvan is absent, and when neither
	// exists .sorvan is returned, so a first save creates it.
	if (IFileManager::Get().DirectoryExists(*Current))
	{
		return Current;
	}
	FString Legacy = Home;
	Legacy /= TEXT(".sorvanix");
	if (IFileManager::Get().DirectoryExists(*Legacy))
	{
		return Legacy;
	}
	return Current;
}

FString FSorvanixModule::GetSettingsPath()
{
	FString Path = GetConfigDir();
	Path /= TEXT("settings.json");
	return Path;
}

namespace
{
	/** settings.json is a few hundred bytes; anything far larger is not one. */
	constexpr int64 MaxSettingsFileBytes = 1024 * 1024;

	// Truncated text, or a top-level array such as "[1]", gives null.
	TSharedPtr<FJsonObject> ReadSettingsObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Text);
		if (!FJsonSerializer::Deserialize(Reader, Object) || !Object.IsValid())
		{
			return nullptr;
		}
		return Object;
	}

	/** What reading settings.json found. */
	enum class ESettingsFile : uint8
	{
		// No file at the path: loading keeps the defaults and saving creates the file.
		Missing,
		/** Read and parsed into an object. */
		Read,
		/** Read, but not a JSON object (another program's write, a cut file). */
		NotAnObject,
		/** There, but it could not be read (OutReason says why). */
		Unreadable,
	};

	// At most MaxSettingsFileBytes are loaded. OutReason is set only when loading fails, and
	// OutObject only when it succeeds.
	ESettingsFile ReadSettingsFile(const FString& Path, TSharedPtr<FJsonObject>& OutObject, FString& OutReason)
	{
		FString Text;
		FSafeFileStatus Status;
		if (!SafeFile::LoadFileToString(Text, Path, MaxSettingsFileBytes, &Status))
		{
			OutReason = Status.Describe();
			return Status.Error == ESafeFileError::Missing ? ESettingsFile::Missing : ESettingsFile::Unreadable;
		}
		OutObject = ReadSettingsObject(Text);
		return OutObject.IsValid() ? ESettingsFile::Read : ESettingsFile::NotAnObject;
	}
}

bool FSorvanixModule::MoveUnreadableSettingsAside(FString& OutProblem)
{
	const FString Path = GetSettingsPath();
	// The stamp uses local time to the second, so two moves within one second need the numbered
	// suffixes below.
	const FString Stamp = Path + TEXT(".unreadable-") + FDateTime::Now().ToString(TEXT("%Y%m%d-%H%M%S"));
	FString Aside = Stamp;
	// A name of its own, never one that an earlier unreadable file was moved to.
	for (int32 Index = 2; IFileManager::Get().FileExists(*Aside) && Index < 100; ++Index)
	{
		// Suffixes "-2" to "-99" are tried. If all of them are taken, the loop ends on a name that
		// exists, and the move, told not to replace, fails.
		Aside = FString::Printf(TEXT("%s-%d"), *Stamp, Index);
	}
	if (!IFileManager::Get().Move(*Aside, *Path, false, false))
	{
		OutProblem = FString::Printf(TEXT("%s is not a JSON object and could not be moved aside; it is left as it is, and settings "
			"are not saved until it is fixed or removed."), *Path);
		UE_LOG(LogSorvanix, Warning, TEXT("Could not move the unreadable %s aside; settings are not saved over it"), *Path);
		return false;
	}
	OutProblem = FString::Printf(TEXT("%s is not a JSON object; it was moved to %s."), *Path, *Aside);
	UE_LOG(LogSorvanix, Warning, TEXT("Moved the unreadable settings file to %s"), *Aside);
	return true;
}

void FSorvanixModule::LoadSettings()
{
	TSharedPtr<FJsonObject> Settings;
	FString Reason;
	switch (ReadSettingsFile(GetSettingsPath(), Settings, Reason))
	{
	case ESettingsFile::Missing:
		// No file is the normal first run: defaults stand and nothing is reported.
		return;
	case ESettingsFile::Unreadable:
		UE_LOG(LogSorvanix, Warning, TEXT("Could not read %s: %s"), *GetSettingsPath(), *Reason);
		ReportWriteOutcome(SettingsFileProblemKey, FString::Printf(TEXT("%s could not be read (%s); the settings start from their "
			"defaults and are not saved over it."), *GetSettingsPath(), *Reason));
		return;
	case ESettingsFile::NotAnObject:
	{
		// Never written over: what another program put there stays for the user to look at.
		UE_LOG(LogSorvanix, Warning, TEXT("Failed to parse settings.json"));
		FString Problem;
		// The problem is reported either way; the note about defaults is added only when the file
		// really moved.
		if (MoveUnreadableSettingsAside(Problem))
		{
			Problem += TEXT(" The settings start from their defaults.");
		}
		ReportWriteOutcome(SettingsFileProblemKey, Problem);
		return;
	}
	case ESettingsFile::Read:
		break;
	}

	FString Model;
	// An empty or unknown model keeps AgentConfig.Model as it was.
	if (Settings->TryGetStringField(TEXT("model"), Model) && !Model.IsEmpty())
	{
		const FString Resolved = FSorvanixAgent::ResolveModelAlias(Model);
		if (Resolved.IsEmpty())
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Unknown model '%s' in settings.json, using default"), *Model);
		}
		else
		{
			AgentConfig.Model = Resolved;
		}
	}

	FString Thinking;
	if (Settings->TryGetStringField(TEXT("thinking_mode"), Thinking) && !Thinking.IsEmpty())
	{
		// No check is made here; the mode is whatever StringToThinkingMode maps the text to.
		AgentConfig.ThinkingMode = FSorvanixAgent::StringToThinkingMode(Thinking);
	}

	int32 Budget = 0;
	// An absent, zero or negative budget keeps the current one.
	if (Settings->TryGetNumberField(TEXT("thinking_budget_tokens"), Budget) && Budget > 0)
	{
		AgentConfig.ThinkingBudgetTokens = Budget;
	}

	FString Effort;
	if (Settings->TryGetStringField(TEXT("effort_level"), Effort) && !Effort.IsEmpty())
	{
		const TOptional<EEffortLevel> Level = FSorvanixAgent::StringToEffortLevel(Effort);
		if (Level.IsSet())
		{
			AgentConfig.EffortLevel = Level.GetValue();
		}
	}

	bool bFlag = false;
	if (Settings->TryGetBoolField(TEXT("fast_mode"), bFlag))
	{
		AgentConfig.bFastMode = bFlag;
	}
	if (Settings->TryGetBoolField(TEXT("onboarding_dismissed"), bFlag))
	{
		AgentConfig.bOnboardingDismissed = bFlag;
	}
	if (Settings->TryGetBoolField(TEXT("codex_notice_seen"), bFlag))
	{
		AgentConfig.bCodexNoticeSeen = bFlag;
	}

	FString PlanEditor;
	// Unlike model, an empty plan_editor is taken as it stands, so a saved empty value clears the
	// field.
	if (Settings->TryGetStringField(TEXT("plan_editor"), PlanEditor))
	{
		AgentConfig.PlanEditor = PlanEditor;
	}
}

bool FSorvanixModule::SaveSettings(FString* OutProblem)
{
	const FString Path = GetSettingsPath();
	FString Problem;

	// Start from the file as it stands so keys written by others survive; a file that is there but
	// cannot be used is never written over.
	TSharedPtr<FJsonObject> Settings;
	FString Reason;
	// Missing and Read fall to default: a missing file leaves Settings null, and a read one gives
	// the object to update.
	switch (ReadSettingsFile(Path, Settings, Reason))
	{
	case ESettingsFile::Unreadable:
		Problem = FString::Printf(TEXT("Settings were not saved: %s could not be read (%s), and it is not written over."), *Path, *Reason);
		break;
	case ESettingsFile::NotAnObject:
	{
		FString AsideProblem;
		const bool bMoved = MoveUnreadableSettingsAside(AsideProblem);
		// The aside result goes out under the file-problem key even when the move worked, so the
		// user learns where the file went.
		ReportWriteOutcome(SettingsFileProblemKey, AsideProblem);
		if (!bMoved)
		{
			Problem = FString::Printf(TEXT("Settings were not saved: %s"), *AsideProblem);
		}
		break;
	}
	default:
		break;
	}
	if (!Problem.IsEmpty())
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Failed to save settings to %s"), *Path);
		return FinishSettingsSave(Problem, OutProblem);
	}
	// Settings is still null here for a missing file, and after a file was moved aside.
	if (!Settings.IsValid())
	{
		Settings = MakeShared<FJsonObject>();
	}

	// Only these keys are overwritten; any other key read from the file is written back unchanged.
	Settings->SetStringField(TEXT("model"), AgentConfig.Model);
	Settings->SetStringField(TEXT("thinking_mode"), FSorvanixAgent::ThinkingModeToString(AgentConfig.ThinkingMode));
	Settings->SetNumberField(TEXT("thinking_budget_tokens"), AgentConfig.ThinkingBudgetTokens);
	Settings->SetStringField(TEXT("effort_level"), FSorvanixAgent::EffortLevelToString(AgentConfig.EffortLevel));
	Settings->SetBoolField(TEXT("fast_mode"), AgentConfig.bFastMode);
	Settings->SetBoolField(TEXT("onboarding_dismissed"), AgentConfig.bOnboardingDismissed);
	Settings->SetBoolField(TEXT("codex_notice_seen"), AgentConfig.bCodexNoticeSeen);
	Settings->SetStringField(TEXT("plan_editor"), AgentConfig.PlanEditor);

	FString Text;
	const TSharedRef<TJsonWriter<TCHAR>> Writer = TJsonWriterFactory<TCHAR>::Create(&Text);
	FJsonSerializer::Serialize(Settings.ToSharedRef(), Writer);

	if (SorvanixUserData::SaveOwnerOnlyText(Path, Text, &Reason))
	{
		UE_LOG(LogSorvanix, Log, TEXT("Saved settings to %s"), *Path);
	}
	else
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Failed to save settings to %s"), *Path);
		// AgentConfig in memory keeps the new values; only the file is stale.
		Problem = FString::Printf(TEXT("Settings were not saved to %s: %s. The change holds until the editor closes."), *Path, *Reason);
	}
	return FinishSettingsSave(Problem, OutProblem);
}

bool FSorvanixModule::FinishSettingsSave(const FString& Problem, FString* OutProblem)
{
	// This is also called with empty text after a successful save, so the save-problem key is
	// updated every time; the result is true only when Problem is empty.
	ReportWriteOutcome(SettingsSaveProblemKey, Problem);
	if (OutProblem != nullptr)
	{
		*OutProblem = Problem;
	}
	return Problem.IsEmpty();
}
