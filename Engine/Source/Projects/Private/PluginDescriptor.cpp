/*
 * Reads plugin and project descriptors from JSON text or from a file. Each Load reads the file
 * into a string and hands it to Read, which parses one top-level object and copies known fields.
 * Every failure returns false and, when OutFailReason is given, stores a message there.
 */
#include "PluginDescriptor.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Internationalization/Text.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	// Every failure path in the file reports through here, so a null OutFailReason simply drops
	// the message.
	void SetReason(FText* OutFailReason, const FString& Reason)
	{
		if (OutFailReason)
		{
			*OutFailReason = FText::FromString(Reason);
		}
	}

	TSharedPtr<FJsonObject> ParseObject(const FString& Text, FText* OutFailReason)
	{
		TSharedPtr<FJsonObject> Object;
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		// Fails both on a parse error and when the parsed value is not an object; the message
		// comes from the reader.
		if (!FJsonSerializer::Deserialize(Reader, Object) || !Object.IsValid())
		{
			SetReason(OutFailReason, FString::Printf(TEXT("Failed to read descriptor: %s"), *Reader->GetErrorMessage()));
			return nullptr;
		}
		return Object;
	}

	bool LoadText(const FString& FileName, FString& OutText, FText* OutFailReason)
	{
		if (!FFileHelper::LoadFileToString(OutText, *FileName))
		{
			SetReason(OutFailReason, FString::Printf(TEXT("Failed to open descriptor file '%s'"), *FileName));
			return false;
		}
		return true;
	}
}

bool FPluginDescriptor::Load(const FString& FileName, FText* OutFailReason)
{
	FString Text;
	// The && skips Read when the file could not be loaded, so only one reason is set.
	return LoadText(FileName, Text, OutFailReason) && Read(Text, OutFailReason);
}

bool FPluginDescriptor::Read(const FString& Text, FText* OutFailReason)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Text, OutFailReason);
	if (!Object.IsValid())
	{
		return false;
	}
	// The file version is the one required field, read from "FileVersion" or, when that is absent,
	// "PluginFileVersion". Every other key below may be missing without error.
	if (!Object->TryGetNumberField(TEXT("FileVersion"), FileVersion) && !Object->TryGetNumberField(TEXT("PluginFileVersion"), FileVersion))
	{
		SetReason(OutFailReason, TEXT("Plugin descriptor has no file version"));
		return false;
	}
	Object->TryGetNumberField(TEXT("Version"), Version);
	Object->TryGetStringField(TEXT("VersionName"), VersionName);
	Object->TryGetStringField(TEXT("FriendlyName"), FriendlyName);
	Object->TryGetStringField(TEXT("Description"), Description);
	Object->TryGetStringField(TEXT("Category"), Category);
	Object->TryGetStringField(TEXT("CreatedBy"), CreatedBy);
	Object->TryGetStringField(TEXT("CreatedByURL"), CreatedByURL);
	Object->TryGetStringField(TEXT("DocsURL"), DocsURL);
	Object->TryGetStringField(TEXT("SupportURL"), SupportURL);
	Object->TryGetStringField(TEXT("EngineVersion"), EngineVersion);
	Object->TryGetBoolField(TEXT("CanContainContent"), bCanContainContent);
	Object->TryGetBoolField(TEXT("IsBetaVersion"), bIsBetaVersion);
	Object->TryGetBoolField(TEXT("IsExperimentalVersion"), bIsExperimentalVersion);
	Object->TryGetBoolField(TEXT("Installed"), bInstalled);

	bool bEnabledByDefault = false;
	// A three-way value: Unspecified when the key is absent, so the plugin manager's Refresh can
	// choose by plugin type instead.
	EnabledByDefault = Object->TryGetBoolField(TEXT("EnabledByDefault"), bEnabledByDefault)
		? (bEnabledByDefault ? EPluginEnabledByDefault::Enabled : EPluginEnabledByDefault::Disabled)
		: EPluginEnabledByDefault::Unspecified;

	// Cleared first so a second Read does not append to the previous module list. The first bad
	// entry stops the loop, leaving the modules read before it in place.
	Modules.Reset();
	const TArray<TSharedPtr<FJsonValue>>* ModuleValues = nullptr;
	if (Object->TryGetArrayField(TEXT("Modules"), ModuleValues))
	{
		for (const TSharedPtr<FJsonValue>& Value : *ModuleValues)
		{
			const TSharedPtr<FJsonObject> ModuleObject = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
			FModuleDescriptor Module;
			if (!ModuleObject.IsValid())
			{
				SetReason(OutFailReason, TEXT("Plugin descriptor has a module entry that is not an object"));
				return false;
			}
			if (!Module.Read(*ModuleObject, OutFailReason))
			{
				return false;
			}
			Modules.Add(Module);
		}
	}
	return true;
}

bool FProjectDescriptor::Load(const FString& FileName, FText* OutFailReason)
{
	FString Text;
	return LoadText(FileName, Text, OutFailReason) && Read(Text, OutFailReason);
}

bool FProjectDescriptor::Read(const FString& Text, FText* OutFailReason)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Text, OutFailReason);
	if (!Object.IsValid())
	{
		return false;
	}
	// Unlike a plugin descriptor, a project file without a file version is accepted.
	Object->TryGetNumberField(TEXT("FileVersion"), FileVersion);
	Object->TryGetStringField(TEXT("EngineAssociation"), EngineAssociation);
	Object->TryGetStringField(TEXT("Category"), Category);
	Object->TryGetStringField(TEXT("Description"), Description);

	Plugins.Reset();
	const TArray<TSharedPtr<FJsonValue>>* PluginValues = nullptr;
	if (Object->TryGetArrayField(TEXT("Plugins"), PluginValues))
	{
		for (const TSharedPtr<FJsonValue>& Value : *PluginValues)
		{
			const TSharedPtr<FJsonObject> PluginObject = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
			FPluginReferenceDescriptor Reference;
			// Each entry must be an object with a non-empty Name; "Enabled" is optional.
			if (!PluginObject.IsValid() || !PluginObject->TryGetStringField(TEXT("Name"), Reference.Name) || Reference.Name.IsEmpty())
			{
				SetReason(OutFailReason, TEXT("Project descriptor has a plugin entry without a name"));
				return false;
			}
			PluginObject->TryGetBoolField(TEXT("Enabled"), Reference.bEnabled);
			Plugins.Add(Reference);
		}
	}
	return true;
}

const FPluginReferenceDescriptor* FProjectDescriptor::FindPluginReference(const FString& PluginName) const
{
	// Case-insensitive; returns the first match, or null when the project does not list the
	// plugin.
	return Plugins.FindByPredicate([&PluginName](const FPluginReferenceDescriptor& Reference) { return Reference.Name.Equals(PluginName, ESearchCase::IgnoreCase); });
}
