/*
 * Loads, once per agent, everything read from the plugin's Config folder through
 * EmbeddedConfig::LoadWithDiskFallback: the system prompt with its errors and tips sections, the
 * compaction prompt, the project context, and the tool definitions. The system prompt is built up
 * in order: its base text, then each optional section, then the first project context file that
 * reads. Core tools are kept as a parsed array, while extended tools are registered one by one
 * under their "name" field.
 */
#include "Agent/SorvanixAgent.h"
#include "Chat/SorvanixProjectContext.h"
#include "Shell/SorvanixEmbeddedConfig.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	// One optional tool-definition file, read after the core tools.
	struct FExtendedToolFile
	{
		// Asset name, also joined to the Config folder to make the disk path.
		const TCHAR* Asset;
		/** The word of its registration line. */
		const TCHAR* Kind;
		/** Only the main extended file is worth a line when it is missing. */
		bool bLogWhenMissing;
	};

	// Files are read, and their tools registered, in this order.
	const FExtendedToolFile ExtendedToolFiles[] = {
		{TEXT("tools_extended.json"), TEXT("extended"), true},
		{TEXT("tools_project.json"), TEXT("project"), false},
		{TEXT("tools_material.json"), TEXT("material"), false},
		{TEXT("tools_widget.json"), TEXT("widget"), false},
		{TEXT("tools_discovery.json"), TEXT("discovery"), false},
	};

	/** The plugin's Config folder: its library lies in Binaries/<Platform> under the plugin folder. */
	FString GetPluginConfigDir()
	{
		const FString Library = FModuleManager::Get().GetModuleFilename(TEXT("Sorvanix"));
		// The three GetPath calls strip the file name, the platform folder and Binaries, so
		// ".../Sorvanix/Binaries/Win64/lib" gives ".../Sorvanix/Config".
		return FPaths::GetPath(FPaths::GetPath(FPaths::GetPath(Library))) / TEXT("Config");
	}

	bool ParseToolArray(const FString& Text, TArray<TSharedPtr<FJsonValue>>& OutTools)
	{
		// Succeeds only when the text's top level is a JSON array.
		return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), OutTools);
	}

	void AppendSection(FString& Prompt, const TCHAR* Asset, const FString& ConfigDir)
	{
		FString Text;
		// A missing section is skipped silently; a present one follows a blank line.
		if (EmbeddedConfig::LoadWithDiskFallback(Asset, ConfigDir / Asset, Text))
		{
			Prompt += TEXT("\n\n") + Text;
		}
	}
}

void FSorvanixAgent::LoadConfigFiles()
{
	// Once loaded, later calls keep the prompts and tools already held.
	if (bConfigLoaded)
	{
		return;
	}
	const FString ConfigDir = GetPluginConfigDir();

	const FString SystemPromptPath = ConfigDir / TEXT("system_prompt.txt");
	// A failure is logged, but the sections and project context are still appended to whatever
	// SystemPrompt holds.
	if (!EmbeddedConfig::LoadWithDiskFallback(TEXT("system_prompt.txt"), SystemPromptPath, SystemPrompt))
	{
		UE_LOG(LogSorvanixAgent, Error, TEXT("Failed to load system prompt from %s"), *SystemPromptPath);
	}
	AppendSection(SystemPrompt, TEXT("system_prompt_errors.txt"), ConfigDir);
	AppendSection(SystemPrompt, TEXT("system_prompt_tips.txt"), ConfigDir);

	const FString CompactPromptPath = ConfigDir / TEXT("compact_prompt.txt");
	if (!EmbeddedConfig::LoadWithDiskFallback(TEXT("compact_prompt.txt"), CompactPromptPath, CompactPrompt))
	{
		UE_LOG(LogSorvanixAgent, Warning, TEXT("Failed to load compact prompt from %s"), *CompactPromptPath);
	}

	// Tried in this order in the project folder; the first that reads ends the search.
	ConfigWarnings.Reset();
	for (const TCHAR* ContextFile : FSorvanixProjectContext::GetContextFileNames())
	{
		FString Context;
		FString Warning;
		const FSorvanixProjectContext::EReadStatus Status =
			FSorvanixProjectContext::ReadContextFile(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()), ContextFile, Context, Warning);
		if (!Warning.IsEmpty())
		{
			UE_LOG(LogSorvanixAgent, Warning, TEXT("%s"), *Warning);
			ConfigWarnings.Add(Warning);
		}
		if (Status == FSorvanixProjectContext::EReadStatus::Read)
		{
			SystemPrompt += TEXT("\n\n## Project Context\n") + Context;
			UE_LOG(LogSorvanixAgent, Log, TEXT("Loaded project context from %s"), ContextFile);
			break;
		}
	}

	const FString CorePath = ConfigDir / TEXT("tools_core.json");
	FString CoreText;
	if (EmbeddedConfig::LoadWithDiskFallback(TEXT("tools_core.json"), CorePath, CoreText))
	{
		TArray<TSharedPtr<FJsonValue>> Tools;
		if (ParseToolArray(CoreText, Tools))
		{
			// A parse failure leaves CoreTools as it was, with no log line.
			CoreTools = MoveTemp(Tools);
		}
	}
	else
	{
		UE_LOG(LogSorvanixAgent, Error, TEXT("Failed to load core tools from %s"), *CorePath);
	}

	for (const FExtendedToolFile& File : ExtendedToolFiles)
	{
		const FString Path = ConfigDir / File.Asset;
		FString Text;
		TArray<TSharedPtr<FJsonValue>> Tools;
		if (!EmbeddedConfig::LoadWithDiskFallback(File.Asset, Path, Text))
		{
			if (File.bLogWhenMissing)
			{
				UE_LOG(LogSorvanixAgent, Log, TEXT("No extended tools file found at %s (this is OK)"), *Path);
			}
			continue;
		}
		// A file that does not parse is skipped without a log line.
		if (!ParseToolArray(Text, Tools))
		{
			continue;
		}
		for (const TSharedPtr<FJsonValue>& Tool : Tools)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			FString Name;
			// Entries that are not objects, or lack a non-empty string "name", are not registered.
			if (Tool.IsValid() && Tool->TryGetObject(Object) && Object && Object->IsValid() &&
				(*Object)->TryGetStringField(TEXT("name"), Name) && !Name.IsEmpty())
			{
				ExtendedTools.Add(Name, Tool);
				UE_LOG(LogSorvanixAgent, Log, TEXT("Registered %s tool: %s"), File.Kind, *Name);
			}
		}
	}
	bConfigLoaded = true;
}
